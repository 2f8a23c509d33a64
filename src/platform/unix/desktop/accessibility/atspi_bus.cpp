// Finding the accessibility bus and registering with its registry, all without waiting:
// every question is sent with a pending reply that a later serve picks up, so that a bus
// that is slow or stopped never holds a key.
#include <poll.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "accessibility.h"
#include "atspi_bus.h"

namespace unixwin {
namespace {
constexpr char kRegistry[] = "org.a11y.atspi.Registry";

// The session bus, only while it is asked where the accessibility bus is.
DBusConnection* session = nullptr;
bool sessionDone = false;

void Drop(DBusConnection*& connection) {
    if (!connection) return;
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
    connection = nullptr;
}

// Takes the reply, or the error that came instead.
using Answer = void (*)(DBusMessage* reply);

bool Returned(DBusMessage* reply) {
    return dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN;
}

void OnReply(DBusPendingCall* pending, void* data) {
    DBusMessage* reply = dbus_pending_call_steal_reply(pending);
    dbus_pending_call_unref(pending);
    if (!reply) return;
    reinterpret_cast<Answer>(data)(reply);
    dbus_message_unref(reply);
}

// Sends the call and has answer take the reply in a later serve. A call never answered
// leaves the accessibility off, and the program as it was.
void Ask(DBusConnection* connection, DBusMessage* call, Answer answer) {
    DBusPendingCall* pending = nullptr;
    if (call &&
        dbus_connection_send_with_reply(connection, call, &pending, DBUS_TIMEOUT_INFINITE) &&
        pending)
        dbus_pending_call_set_notify(pending, OnReply, reinterpret_cast<void*>(answer), nullptr);
    if (call) dbus_message_unref(call);
}

DBusMessage* Hello() {
    return dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS,
                                        "Hello");
}

void OnEmbedded(DBusMessage* reply) {
    DBusMessageIter iter, reference;
    if (!Returned(reply) || !dbus_message_iter_init(reply, &iter) ||
        dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_STRUCT)
        return;
    dbus_message_iter_recurse(&iter, &reference);
    const char* name = nullptr;
    const char* path = nullptr;
    if (dbus_message_iter_get_arg_type(&reference) != DBUS_TYPE_STRING) return;
    dbus_message_iter_get_basic(&reference, &name);
    dbus_message_iter_next(&reference);
    if (dbus_message_iter_get_arg_type(&reference) != DBUS_TYPE_OBJECT_PATH) return;
    dbus_message_iter_get_basic(&reference, &path);
    AtspiBus& a = Atspi();
    a.desktopName = name;
    a.desktopPath = path;
    a.registered = true;
    ForgetChanges();
}

void Embed() {
    AtspiBus& a = Atspi();
    DBusMessage* embed =
        dbus_message_new_method_call(kRegistry, kRootPath, "org.a11y.atspi.Socket", "Embed");
    if (!embed) return;
    DBusMessageIter iter;
    dbus_message_iter_init_append(embed, &iter);
    AppendReference(&iter, a.uniqueName.c_str(), kRootPath);
    Ask(a.connection, embed, OnEmbedded);
}

// A registry that started again (it ended, and a client's call brought it back) knows no
// application: it hears of this one again.
void WatchRegistry() {
    DBusMessage* match = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
                                                      DBUS_INTERFACE_DBUS, "AddMatch");
    if (!match) return;
    const char* rule =
        "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
        "member='NameOwnerChanged',arg0='org.a11y.atspi.Registry'";
    dbus_message_append_args(match, DBUS_TYPE_STRING, &rule, DBUS_TYPE_INVALID);
    dbus_message_set_no_reply(match, TRUE);
    dbus_connection_send(Atspi().connection, match, nullptr);
    dbus_message_unref(match);
}

DBusHandlerResult OnSignal(DBusConnection*, DBusMessage* message, void*) {
    const char* name = nullptr;
    const char* before = nullptr;
    const char* now = nullptr;
    if (dbus_message_is_signal(message, DBUS_INTERFACE_DBUS, "NameOwnerChanged") &&
        dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &before,
                              DBUS_TYPE_STRING, &now, DBUS_TYPE_INVALID) &&
        !std::strcmp(name, kRegistry) && *now && !Atspi().uniqueName.empty())
        Embed();
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

void OnAccessibilityHello(DBusMessage* reply) {
    const char* name = nullptr;
    if (!Returned(reply) ||
        !dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID))
        return;
    AtspiBus& a = Atspi();
    a.uniqueName = name;
    dbus_bus_set_unique_name(a.connection, name);
    WatchRegistry();
    Embed();
}

DBusHandlerResult OnMessage(DBusConnection* connection, DBusMessage* message, void*) {
    return AnswerCall(connection, message);
}

void OpenAccessibilityBus(const char* address) {
    AtspiBus& a = Atspi();
    if (a.connection) return;
    DBusError error;
    dbus_error_init(&error);
    a.connection = dbus_connection_open_private(address, &error);
    dbus_error_free(&error);
    if (!a.connection) return;
    dbus_connection_set_exit_on_disconnect(a.connection, FALSE);
    static const DBusObjectPathVTable objects = {nullptr, OnMessage, nullptr,
                                                 nullptr, nullptr,   nullptr};
    dbus_connection_register_fallback(a.connection, "/org/a11y/atspi", &objects, nullptr);
    dbus_connection_add_filter(a.connection, OnSignal, nullptr, nullptr);
    Ask(a.connection, Hello(), OnAccessibilityHello);
}

void OnBusAddress(DBusMessage* reply) {
    const char* address = nullptr;
    if (Returned(reply) &&
        dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &address, DBUS_TYPE_INVALID) &&
        *address)
        OpenAccessibilityBus(address);
    // Closed after the dispatch that brought this, which is still using it.
    sessionDone = true;
}

// The session bus as the desktop names it, or the systemd user session's own socket; never
// one started for the occasion.
std::string SessionBusAddress() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return address;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return "";
    const std::string socket = std::string(runtime) + "/bus";
    struct stat info;
    if (stat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) return "";
    return "unix:path=" + socket;
}

void AskSessionBus(const std::string& address) {
    DBusError error;
    dbus_error_init(&error);
    session = dbus_connection_open_private(address.c_str(), &error);
    dbus_error_free(&error);
    if (!session) return;
    dbus_connection_set_exit_on_disconnect(session, FALSE);
    // The bus takes Hello before anything else; its answer is not needed here.
    DBusMessage* hello = Hello();
    if (hello) {
        dbus_connection_send(session, hello, nullptr);
        dbus_message_unref(hello);
    }
    Ask(session,
        dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"),
        OnBusAddress);
}

// Writes what waits to be sent, as far as the socket takes it now, reads what came and
// runs its handlers. Nothing is read after the handlers ran: a message read then would
// wait in the connection's queue while the loop polls an empty socket. What the handlers
// sent has the loop poll for writing, and is written by the next serve.
// False when the connection is gone.
bool Pump(DBusConnection* connection) {
    if (!dbus_connection_read_write(connection, 0)) return false;
    while (dbus_connection_dispatch(connection) == DBUS_DISPATCH_DATA_REMAINS) {
    }
    return dbus_connection_get_is_connected(connection);
}
}  // namespace

AtspiBus& Atspi() {
    static AtspiBus bus;
    return bus;
}

void AppendReference(DBusMessageIter* iter, const char* name, const char* path) {
    DBusMessageIter reference;
    dbus_message_iter_open_container(iter, DBUS_TYPE_STRUCT, nullptr, &reference);
    dbus_message_iter_append_basic(&reference, DBUS_TYPE_STRING, &name);
    dbus_message_iter_append_basic(&reference, DBUS_TYPE_OBJECT_PATH, &path);
    dbus_message_iter_close_container(iter, &reference);
}

void AppendReference(DBusMessageIter* iter, const Node& node) {
    const std::string path = PathOf(node);
    AppendReference(iter, Atspi().uniqueName.c_str(), path.c_str());
}

void AppendVariant(DBusMessageIter* iter, int type, const void* value) {
    const char signature[2] = {static_cast<char>(type), 0};
    DBusMessageIter variant;
    dbus_message_iter_open_container(iter, DBUS_TYPE_VARIANT, signature, &variant);
    dbus_message_iter_append_basic(&variant, type, value);
    dbus_message_iter_close_container(iter, &variant);
}

void AccessibilityStart(const AccessibilitySettings& settings) {
    AtspiBus& a = Atspi();
    a.applicationName = settings.applicationName;
    a.version = settings.version;
    a.screenCoordinates = settings.screenCoordinates;
    if (const char* direct = std::getenv("AT_SPI_BUS_ADDRESS"); direct && *direct) {
        OpenAccessibilityBus(direct);
        return;
    }
    const std::string address = SessionBusAddress();
    if (!address.empty()) AskSessionBus(address);
}

int AccessibilityPollFd(short* events) {
    DBusConnection* connection = Atspi().connection ? Atspi().connection : session;
    int fd = -1;
    if (!connection || !dbus_connection_get_unix_fd(connection, &fd)) return -1;
    *events = POLLIN;
    if (dbus_connection_has_messages_to_send(connection)) *events |= POLLOUT;
    return fd;
}

namespace {
void Serve() {
    AtspiBus& a = Atspi();
    if (session && (!Pump(session) || sessionDone)) Drop(session);
    if (!a.connection) return;
    if (!Pump(a.connection)) {
        AccessibilityStop();
        return;
    }
    GiveWithheldKeys(false);
    if (a.registered) ReportChanges();
}
}  // namespace

bool AccessibilityServe() {
    // An action runs the program's handlers inside the dispatch; a message loop of theirs
    // would come back here, and a connection is never dispatched from its own handler.
    static bool serving = false;
    if (serving) return false;
    serving = true;
    Atspi().acted = false;
    Serve();
    serving = false;
    return Atspi().acted;
}

void AccessibilityStop() {
    AtspiBus& a = Atspi();
    GiveWithheldKeys(true);
    Drop(session);
    Drop(a.connection);
    a.registered = false;
    a.uniqueName.clear();
}

}  // namespace unixwin
