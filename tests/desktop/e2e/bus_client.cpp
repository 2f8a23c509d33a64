// A hostile client of the accessibility bus, of the tests' own: forges the bus's signals,
// floods an application with calls (reading the replies, or never reading anything),
// asks one query at a time while others flood, and sends one call of any size. Prints one
// line of results, "word number ...", and ends.
//
// usage: fenu_bus_client ADDRESS DEST COMMAND ...
//   forge COUNT            COUNT NameOwnerChanged signals saying that org.a11y.atspi.Registry
//                          is now this client, sent to DEST; then one call to DEST, answered
//                          once DEST has taken them all: "forged N"
//   calls COUNT PATH [N]   COUNT GetChildren calls on PATH, up to N (16) waiting at a time,
//                          every reply read: "replies R errors E seconds S"
//   deaf SECONDS PATH      GetChildren calls on PATH written as fast as the bus takes them
//                          for SECONDS, never reading the socket; then what came for it read
//                          until a second passes without any (30 s at most): "sent N
//                          replies R refused E others O" (E: errors from DEST, O: from the bus)
//   query SECONDS PATH     one Properties.Get of PATH's Name at a time, each waited for (20 s
//                          at most), every 10 ms for SECONDS: "queries N answered A median M
//                          max X" (milliseconds)
//   big BYTES PATH         one Properties.Get whose property name is BYTES long, its answer
//                          waited for 10 s: "answer NAME length L seconds S" (NAME: the
//                          error's, or "return"; L: the first string's length)
// PATH is an object path, or "instruments" for the instrument list (the dialog's second
// control's list, found by walking from the root).
#include <dbus/dbus.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

constexpr char kRoot[] = "/org/a11y/atspi/accessible/root";
DBusConnection* connection = nullptr;
std::string dest;

double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

DBusMessage* GetChildren(const std::string& path) {
    DBusMessage* call = dbus_message_new_method_call(dest.c_str(), path.c_str(),
                                                     "org.a11y.atspi.Accessible", "GetChildren");
    return call;
}

// The path of the index-th child of path, waited for.
std::string Child(const std::string& path, int index) {
    DBusMessage* call = GetChildren(path);
    DBusMessage* reply =
        dbus_connection_send_with_reply_and_block(connection, call, 10000, nullptr);
    dbus_message_unref(call);
    std::string found;
    DBusMessageIter iter, array, reference;
    if (reply && dbus_message_iter_init(reply, &iter) &&
        dbus_message_iter_get_arg_type(&iter) == DBUS_TYPE_ARRAY) {
        dbus_message_iter_recurse(&iter, &array);
        for (int i = 0; dbus_message_iter_get_arg_type(&array) == DBUS_TYPE_STRUCT; ++i) {
            if (i == index) {
                dbus_message_iter_recurse(&array, &reference);
                dbus_message_iter_next(&reference);
                const char* child = nullptr;
                dbus_message_iter_get_basic(&reference, &child);
                found = child;
                break;
            }
            dbus_message_iter_next(&array);
        }
    }
    if (reply) dbus_message_unref(reply);
    return found;
}

std::string Resolve(const std::string& path) {
    if (path != "instruments") return path;
    std::string at = kRoot;
    for (int index : {0, 1, 0}) {
        at = Child(at, index);
        if (at.empty()) {
            std::fprintf(stderr, "fenu_bus_client: no instrument list\n");
            std::exit(1);
        }
    }
    return at;
}

DBusMessage* NameQuery(const std::string& path, const std::string& property) {
    DBusMessage* call =
        dbus_message_new_method_call(dest.c_str(), path.c_str(), DBUS_INTERFACE_PROPERTIES, "Get");
    const char* interface = "org.a11y.atspi.Accessible";
    const char* name = property.c_str();
    dbus_message_append_args(call, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name,
                             DBUS_TYPE_INVALID);
    return call;
}

int Forge(long count) {
    const char* registry = "org.a11y.atspi.Registry";
    const char* before = "";
    const char* now = dbus_bus_get_unique_name(connection);
    long sent = 0;
    for (; sent < count; ++sent) {
        DBusMessage* signal =
            dbus_message_new_signal(DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "NameOwnerChanged");
        dbus_message_set_destination(signal, dest.c_str());
        dbus_message_append_args(signal, DBUS_TYPE_STRING, &registry, DBUS_TYPE_STRING, &before,
                                 DBUS_TYPE_STRING, &now, DBUS_TYPE_INVALID);
        const bool ok = dbus_connection_send(connection, signal, nullptr);
        dbus_message_unref(signal);
        if (!ok) break;
    }
    dbus_connection_flush(connection);
    // Answered once DEST has taken every signal before it: the bus keeps one sender's
    // messages to one destination in order.
    DBusMessage* call = NameQuery(kRoot, "Name");
    DBusMessage* reply =
        dbus_connection_send_with_reply_and_block(connection, call, 20000, nullptr);
    dbus_message_unref(call);
    if (reply) dbus_message_unref(reply);
    std::printf("forged %ld\n", reply ? sent : 0);
    return 0;
}

int Calls(long count, const std::string& path, std::size_t window) {
    const auto start = Clock::now();
    std::set<dbus_uint32_t> waiting;
    long sent = 0, replies = 0, errors = 0;
    while ((sent < count || !waiting.empty()) && Since(start) < 120) {
        while (sent < count && waiting.size() < window) {
            DBusMessage* call = GetChildren(path);
            dbus_uint32_t serial = 0;
            dbus_connection_send(connection, call, &serial);
            dbus_message_unref(call);
            waiting.insert(serial);
            ++sent;
        }
        if (!dbus_connection_read_write(connection, 100)) break;
        while (DBusMessage* message = dbus_connection_pop_message(connection)) {
            const int type = dbus_message_get_type(message);
            if ((type == DBUS_MESSAGE_TYPE_METHOD_RETURN || type == DBUS_MESSAGE_TYPE_ERROR) &&
                waiting.erase(dbus_message_get_reply_serial(message)))
                ++(type == DBUS_MESSAGE_TYPE_ERROR ? errors : replies);
            dbus_message_unref(message);
        }
    }
    std::printf("replies %ld errors %ld seconds %.3f\n", replies, errors, Since(start));
    return 0;
}

// Marshalled by libdbus, written straight to the socket: the connection's own queue is never
// used, so nothing that comes back is ever read.
int Deaf(double seconds, const std::string& path) {
    int fd = -1;
    dbus_connection_get_unix_fd(connection, &fd);
    const auto start = Clock::now();
    long sent = 0;
    dbus_uint32_t serial = 1000;
    while (Since(start) < seconds) {
        DBusMessage* call = GetChildren(path);
        dbus_message_set_serial(call, serial++);
        char* bytes = nullptr;
        int length = 0;
        dbus_message_marshal(call, &bytes, &length);
        dbus_message_unref(call);
        int done = 0;
        while (done < length && Since(start) < seconds) {
            pollfd out = {fd, POLLOUT, 0};
            if (poll(&out, 1, 100) <= 0) continue;
            const ssize_t n = write(fd, bytes + done, static_cast<size_t>(length - done));
            if (n > 0)
                done += static_cast<int>(n);
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                break;
        }
        dbus_free(bytes);
        if (done < length) break;
        ++sent;
    }
    long replies = 0, refused = 0, others = 0;
    const auto reading = Clock::now();
    auto last = Clock::now();
    while (Since(last) < 1 && Since(reading) < 30 && dbus_connection_read_write(connection, 100)) {
        while (DBusMessage* message = dbus_connection_pop_message(connection)) {
            const char* sender = dbus_message_get_sender(message);
            if (dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_METHOD_RETURN) {
                ++replies;
            } else if (dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_ERROR) {
                ++(sender && dest == sender ? refused : others);
            }
            dbus_message_unref(message);
            last = Clock::now();
        }
    }
    std::printf("sent %ld replies %ld refused %ld others %ld\n", sent, replies, refused, others);
    return 0;
}

int Query(double seconds, const std::string& path) {
    std::vector<double> ms;
    long asked = 0;
    const auto start = Clock::now();
    while (Since(start) < seconds) {
        DBusMessage* call = NameQuery(path, "Name");
        const auto sent = Clock::now();
        DBusMessage* reply =
            dbus_connection_send_with_reply_and_block(connection, call, 20000, nullptr);
        dbus_message_unref(call);
        ++asked;
        if (reply) {
            ms.push_back(Since(sent) * 1000);
            dbus_message_unref(reply);
        }
        usleep(10000);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("queries %ld answered %zu median %.2f max %.2f\n", asked, ms.size(),
                ms.empty() ? -1.0 : ms[ms.size() / 2], ms.empty() ? -1.0 : ms.back());
    return 0;
}

int Big(long bytes, const std::string& path) {
    DBusMessage* call = NameQuery(path, std::string(static_cast<size_t>(bytes), 'x'));
    const auto start = Clock::now();
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection, call, 10000, &error);
    dbus_message_unref(call);
    if (reply) {
        const char* text = "";
        dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
        const char* name = dbus_message_get_error_name(reply);
        std::printf("answer %s length %zu seconds %.3f\n", name ? name : "return",
                    std::strlen(text), Since(start));
        dbus_message_unref(reply);
    } else {
        std::printf("answer %s length %zu seconds %.3f\n", error.name ? error.name : "none",
                    error.message ? std::strlen(error.message) : 0, Since(start));
    }
    dbus_error_free(&error);
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s ADDRESS DEST COMMAND ARGS...\n", argv[0]);
        return 2;
    }
    DBusError error;
    dbus_error_init(&error);
    connection = dbus_connection_open_private(argv[1], &error);
    if (!connection || !dbus_bus_register(connection, &error)) {
        std::fprintf(stderr, "fenu_bus_client: %s\n", error.message ? error.message : "no bus");
        return 1;
    }
    dbus_connection_set_exit_on_disconnect(connection, FALSE);
    // Our own calls' sizes are the test's to choose.
    dbus_connection_set_max_message_size(connection, 0x7fffffff);
    dbus_connection_set_max_received_size(connection, 0x7fffffff);
    dest = argv[2];
    const std::string command = argv[3];
    const std::string path = argc > 5 ? Resolve(argv[5]) : "";
    int result = 2;
    if (command == "forge")
        result = Forge(std::atol(argv[4]));
    else if (command == "calls" && argc > 5)
        result = Calls(std::atol(argv[4]), path, argc > 6 ? std::atol(argv[6]) : 16);
    else if (command == "deaf" && argc > 5)
        result = Deaf(std::atof(argv[4]), path);
    else if (command == "query" && argc > 5)
        result = Query(std::atof(argv[4]), path);
    else if (command == "big" && argc > 5)
        result = Big(std::atol(argv[4]), path);
    else
        std::fprintf(stderr, "fenu_bus_client: unknown command %s\n", command.c_str());
    std::fflush(stdout);
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
    return result;
}
