// Finding the accessibility bus and registering with its registry, all without waiting:
// every question is sent with a pending reply that a later serve picks up, so that a bus
// that is slow or stopped never holds a key.
#include <poll.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

#include "accessibility.h"
#include "atspi_bus.h"

namespace unixwin {
namespace {
constexpr char kRegistry[] = "org.a11y.atspi.Registry";
// No message a client or the registry sends here is near this: one that says it is larger
// is refused by libdbus from its header, which closes the connection (a stream cannot skip
// a message), rather than read whole; the connection is then opened again.
constexpr long kLargestMessage = 1 << 20;
// Replies waiting to be written to one client: past this its calls are refused with an
// error without text (a client that reads has a few calls waiting at a time, far below).
// The bus reads this side a few kilobytes at a time while it hands on small calls as fast,
// so a flood of calls whose replies are large fills the socket, and then this queue; the
// errors are smaller than the calls, and leave faster than the calls come. Past twice this
// (the errors too pile up) its calls are dropped.
constexpr long kMostQueuedForOne = 64 << 10;
// All clients' replies and errors together: past this (the bus hardly reads) calls are
// dropped unanswered. Under the events' megabyte (atspi_events.cpp): replies never crowd
// out an event.
constexpr long kMostQueuedReplies = 640 << 10;
// Time a serve spends reading and answering before it lets the loop take its input.
constexpr auto kServeBudget = std::chrono::milliseconds(1);

// The session bus, only while it is asked where the accessibility bus is.
DBusConnection* session = nullptr;
bool sessionDone = false;
// Where the accessibility bus was found, to connect again when the connection is lost.
std::string accessibilityAddress;

// The registration, one whichever way the registry starts: the registry's unique name as
// the bus last told it, the one that answered the Embed, and the one that was named when
// the Embed waiting now was asked.
struct Registration {
    std::string owner, embeddedWith, askedWhile;
    bool asking = false;
};
Registration registration;

// The socket's two watches: handled one at a time, the writing one writes without reading.
DBusWatch* readWatch = nullptr;
DBusWatch* writeWatch = nullptr;

// Replies waiting in the connection's queue, by client: each reply carries its count, taken
// off when libdbus has written it and frees it.
std::unordered_map<std::string, long> queuedFor;
long queuedReplies = 0;
unsigned connectionCount = 0;
dbus_int32_t replySlot = -1;

struct Queued {
    std::string to;
    long bytes;
    unsigned connection;
};

void Written(void* data) {
    const std::unique_ptr<Queued> queued(static_cast<Queued*>(data));
    if (queued->connection != connectionCount) return;
    queuedReplies -= queued->bytes;
    const auto found = queuedFor.find(queued->to);
    if (found != queuedFor.end() && (found->second -= queued->bytes) <= 0) queuedFor.erase(found);
}

// A call whose reply would wait behind too many others. Refused rather than dropped while
// the bus reads: a call never answered stays in the bus as a reply it waits for, for
// minutes, and slows every reply it hands on.
enum class Crowding { none, refuse, drop };

Crowding Crowded(DBusMessage* call) {
    if (dbus_message_get_type(call) != DBUS_MESSAGE_TYPE_METHOD_CALL ||
        dbus_message_get_no_reply(call))
        return Crowding::none;
    if (queuedReplies > kMostQueuedReplies) return Crowding::drop;
    const char* sender = dbus_message_get_sender(call);
    const auto found = sender ? queuedFor.find(sender) : queuedFor.end();
    const long queued = found != queuedFor.end() ? found->second : 0;
    if (queued > 2 * kMostQueuedForOne) return Crowding::drop;
    return queued > kMostQueuedForOne ? Crowding::refuse : Crowding::none;
}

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

void Embed();

// Asks again when a registry took the name after the one asked: a registry that started
// again while the Embed waited, or one that failed to answer while another was coming.
void EmbedAgainIfNewer(const std::string& answered) {
    const Registration& r = registration;
    if (!r.asking && !r.owner.empty() && r.owner != answered) Embed();
}

void OnEmbedded(DBusMessage* reply) {
    Registration& r = registration;
    r.asking = false;
    DBusMessageIter iter, reference;
    if (!Returned(reply) || !dbus_message_iter_init(reply, &iter) ||
        dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_STRUCT) {
        EmbedAgainIfNewer(r.askedWhile);
        return;
    }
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
    const char* sender = dbus_message_get_sender(reply);
    r.embeddedWith = sender ? sender : "";
    EmbedAgainIfNewer(r.embeddedWith);
}

void Embed() {
    AtspiBus& a = Atspi();
    DBusMessage* embed =
        dbus_message_new_method_call(kRegistry, kRootPath, "org.a11y.atspi.Socket", "Embed");
    if (!embed) return;
    DBusMessageIter iter;
    dbus_message_iter_init_append(embed, &iter);
    AppendReference(&iter, a.uniqueName.c_str(), kRootPath);
    registration.asking = true;
    registration.askedWhile = registration.owner;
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

// Believed only from the bus itself: any client may send a signal of that name to this one.
// A registry that takes the name while the Embed waits gets that Embed (the bus held it for
// the registry it was starting), and one that has this application is not asked again.
DBusHandlerResult OnSignal(DBusConnection*, DBusMessage* message, void*) {
    const char* name = nullptr;
    const char* before = nullptr;
    const char* now = nullptr;
    const char* sender = dbus_message_get_sender(message);
    if (dbus_message_is_signal(message, DBUS_INTERFACE_DBUS, "NameOwnerChanged") && sender &&
        !std::strcmp(sender, DBUS_SERVICE_DBUS) &&
        dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &before,
                              DBUS_TYPE_STRING, &now, DBUS_TYPE_INVALID) &&
        !std::strcmp(name, kRegistry)) {
        Registration& r = registration;
        r.owner = now;
        if (*now && !Atspi().uniqueName.empty() && !r.asking && r.embeddedWith != now) Embed();
    }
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
    switch (Crowded(message)) {
    case Crowding::none:
        return AnswerCall(connection, message);
    case Crowding::refuse:
        if (DBusMessage* error =
                dbus_message_new_error(message, DBUS_ERROR_LIMITS_EXCEEDED, nullptr)) {
            SendReply(connection, error);
            dbus_message_unref(error);
        }
        break;
    case Crowding::drop:
        break;
    }
    return DBUS_HANDLER_RESULT_HANDLED;
}

dbus_bool_t AddWatch(DBusWatch* watch, void*) {
    if (dbus_watch_get_flags(watch) & DBUS_WATCH_READABLE) readWatch = watch;
    if (dbus_watch_get_flags(watch) & DBUS_WATCH_WRITABLE) writeWatch = watch;
    return TRUE;
}

void RemoveWatch(DBusWatch* watch, void*) {
    if (watch == readWatch) readWatch = nullptr;
    if (watch == writeWatch) writeWatch = nullptr;
}

void OpenAccessibilityBus(const char* address) {
    AtspiBus& a = Atspi();
    if (a.connection) return;
    DBusError error;
    dbus_error_init(&error);
    a.connection = dbus_connection_open_private(address, &error);
    dbus_error_free(&error);
    if (!a.connection) return;
    accessibilityAddress = address;
    ++connectionCount;
    queuedFor.clear();
    queuedReplies = 0;
    registration = Registration{};
    dbus_connection_set_exit_on_disconnect(a.connection, FALSE);
    dbus_connection_set_max_message_size(a.connection, kLargestMessage);
    // Only noted: a serve handles the socket's watches itself.
    dbus_connection_set_watch_functions(a.connection, AddWatch, RemoveWatch, nullptr, nullptr,
                                        nullptr);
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

// Writes what waits as far as the socket takes it now, without reading.
void Write(DBusConnection* connection) {
    while (writeWatch && dbus_connection_has_messages_to_send(connection)) {
        const long before = dbus_connection_get_outgoing_size(connection);
        dbus_watch_handle(writeWatch, DBUS_WATCH_WRITABLE);
        // Not a whole message more: the socket is full (or the authentication waits).
        if (dbus_connection_get_outgoing_size(connection) >= before) break;
    }
}

// The accessibility bus's connection: writes as far as the socket takes it, then reads
// (a few kilobytes at a time, as libdbus does), answers what came and writes the answers,
// again and again until nothing more has come or the serve's time is spent. Ends on a
// dispatch, as Pump does. False when the connection is gone.
bool PumpAccessibility(DBusConnection* connection) {
    if (!readWatch || !writeWatch) return Pump(connection);
    int fd = -1;
    if (!dbus_connection_get_unix_fd(connection, &fd)) return false;
    const auto end = std::chrono::steady_clock::now() + kServeBudget;
    Write(connection);
    do {
        pollfd socket = {fd, POLLIN, 0};
        if (poll(&socket, 1, 0) <= 0 || !readWatch) break;
        unsigned flags = DBUS_WATCH_READABLE;
        if (socket.revents & POLLHUP) flags |= DBUS_WATCH_HANGUP;
        if (socket.revents & POLLERR) flags |= DBUS_WATCH_ERROR;
        dbus_watch_handle(readWatch, flags);
        while (dbus_connection_dispatch(connection) == DBUS_DISPATCH_DATA_REMAINS) {
        }
        if (!dbus_connection_get_is_connected(connection)) return false;
        Write(connection);
    } while (std::chrono::steady_clock::now() < end);
    return dbus_connection_get_is_connected(connection);
}
}  // namespace

// Sends a reply, counted against its client until libdbus has written it.
void SendReply(DBusConnection* connection, DBusMessage* reply) {
    const char* to = dbus_message_get_destination(reply);
    char* bytes = nullptr;
    int length = 0;
    if (replySlot < 0) dbus_message_allocate_data_slot(&replySlot);
    if (to && replySlot >= 0 && dbus_message_marshal(reply, &bytes, &length)) {
        dbus_free(bytes);
        if (dbus_message_set_data(reply, replySlot, new Queued{to, length, connectionCount},
                                  Written)) {
            queuedFor[to] += length;
            queuedReplies += length;
        }
    }
    dbus_connection_send(connection, reply, nullptr);
}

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
    if (!PumpAccessibility(a.connection)) {
        // Closed by the bus, or on a message too large: a connection that had registered is
        // opened again at the same address; a bus that is gone refuses it, and the room
        // stays off, as does one lost again before it registered.
        const bool again = a.registered;
        const std::string address = accessibilityAddress;
        AccessibilityStop();
        if (again) OpenAccessibilityBus(address.c_str());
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
