// The registry's Embed spoken directly with libdbus: what that costs a program to start.
#include <dbus/dbus.h>
#include <sys/resource.h>
#include <time.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static double Ms() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Asks the session bus for the accessibility bus's address, joins that second bus and embeds this
// program there. Each step needs the one before, so the first failure returns false; both method
// calls wait at most 1000 ms.
static bool Register() {
    const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!session || !*session) return false;
    DBusError error;
    dbus_error_init(&error);
    // A connection opened by address has not said Hello yet, so it must be registered before the
    // bus will route its messages.
    DBusConnection* bus = dbus_connection_open_private(session, &error);
    if (!bus || !dbus_bus_register(bus, &error)) {
        dbus_error_free(&error);
        return false;
    }
    DBusMessage* ask =
        dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, ask, 1000, &error);
    dbus_message_unref(ask);
    // This will point into reply, so reply has to stay alive until the second connection is
    // opened.
    const char* address = nullptr;
    if (!reply ||
        !dbus_message_get_args(reply, &error, DBUS_TYPE_STRING, &address, DBUS_TYPE_INVALID)) {
        dbus_error_free(&error);
        return false;
    }
    DBusConnection* a11y = dbus_connection_open_private(address, &error);
    if (!a11y || !dbus_bus_register(a11y, &error)) {
        dbus_error_free(&error);
        return false;
    }
    DBusMessage* embed =
        dbus_message_new_method_call("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root",
                                     "org.a11y.atspi.Socket", "Embed");
    // The bus assigned this name during registration; with the path it forms the one (so) struct
    // sent to Embed.
    const char* name = dbus_bus_get_unique_name(a11y);
    const char* path = "/org/a11y/atspi/accessible/root";
    DBusMessageIter it, st;
    dbus_message_iter_init_append(embed, &it);
    dbus_message_iter_open_container(&it, DBUS_TYPE_STRUCT, nullptr, &st);
    dbus_message_iter_append_basic(&st, DBUS_TYPE_STRING, &name);
    dbus_message_iter_append_basic(&st, DBUS_TYPE_OBJECT_PATH, &path);
    dbus_message_iter_close_container(&it, &st);
    DBusMessage* desktop = dbus_connection_send_with_reply_and_block(a11y, embed, 1000, &error);
    // An error reply or a timeout comes back as null, so a message here means that Embed
    // succeeded.
    return desktop != nullptr;
}

int main(int argc, char** argv) {
    const bool none = argc > 1 && !std::strcmp(argv[1], "none");
    const double before = Ms();
    // With none, Register is not called and the printed line shows 0.
    const bool registered = !none && Register();
    const double after = Ms();
    rusage use;
    getrusage(RUSAGE_SELF, &use);
    std::printf("libdbus registered %d in %.2f ms, max RSS %ld kB\n", registered, after - before,
                use.ru_maxrss);
}
