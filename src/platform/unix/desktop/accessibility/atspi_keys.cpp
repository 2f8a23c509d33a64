// Keys to the registry's device event controller, as toolkits hand them over: a screen
// reader hears keys only this way, for its commands and its key echo. A key the program
// plays has reached it before it is handed over, and nothing waits for the registry's
// answer: a registry that is slow, stopped or gone changes nothing for the player, and past
// the bus's bound the key is dropped here. A key the program plays nothing for that a
// reader's commands are on (the keypad's) waits for the answer, a bounded time, and
// reaches the program only if no reader consumed it, as toolkits withhold such keys: a
// reader's flat review moves down a line with the keypad's Page Up, which in the program
// would also raise the volume.
#include <time.h>

#include <cstring>

#include "accessibility.h"
#include "atspi_bus.h"

namespace unixwin {
namespace {
constexpr char kController[] = "/org/a11y/atspi/registry/deviceeventcontroller";
// AT-SPI's event types of a key.
constexpr std::uint32_t kKeyPressed = 0, kKeyReleased = 1;
// A reader answers at once (Orca within a few ms): past this the key goes to the program
// unanswered, and no key waits again until the registry has answered one.
constexpr int kAnswerWithinMs = 50;
constexpr int kMostWithheld = 16;

struct WithheldKey {
    KeyInput input;
    std::uint32_t keycode = 0;
    DBusPendingCall* pending = nullptr;
    long long dueMs = 0;
    int answer = -1;  // -1 none yet, 0 not consumed, 1 consumed
};

// In the order the keys came.
WithheldKey withheld[kMostWithheld];
int withheldCount = 0;
// The registry answered the last key that waited, or has answered one since.
bool registryAnswers = true;
// The one unanswered call that asks whether a registry that missed its answer answers again.
DBusPendingCall* probe = nullptr;
// A press a reader consumed: its repeats and its release are the reader's too.
bool consumedPress[256];

long long NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// The names toolkits give the keysyms that have two: a reader echoes keys by these.
const char* ToolkitName(const char* name) {
    static const char* const kAliases[][2] = {{"Prior", "Page_Up"},
                                              {"Next", "Page_Down"},
                                              {"KP_Prior", "KP_Page_Up"},
                                              {"KP_Next", "KP_Page_Down"}};
    for (const auto& alias : kAliases)
        if (!std::strcmp(name, alias[0])) return alias[1];
    return name;
}

// A key's text is what it types when it is one character; a keysym's name otherwise.
bool TypesText(const char* text) {
    const auto first = static_cast<unsigned char>(text[0]);
    if (!first) return false;
    const std::size_t length = first < 0x80 ? 1 : first < 0xE0 ? 2 : first < 0xF0 ? 3 : 4;
    return std::strlen(text) == length;
}

DBusMessage* NotifyCall(const AccessibilityKey& key) {
    DBusMessage* call =
        dbus_message_new_method_call("org.a11y.atspi.Registry", kController,
                                     "org.a11y.atspi.DeviceEventController", "NotifyListenersSync");
    if (!call) return nullptr;
    const std::uint32_t type = key.pressed ? kKeyPressed : kKeyReleased;
    const auto keysym = static_cast<std::int32_t>(key.keysym);
    // The registry takes the event as toolkits send it, (uinnisb), the keycode and the
    // modifiers in 16 bits; its introspection's (uiuuisb) it refuses as invalid arguments.
    const auto keycode = static_cast<std::int16_t>(key.keycode);
    const auto modifiers = static_cast<std::int16_t>(key.modifiers);
    const auto timestamp = static_cast<std::int32_t>(key.timeMs);
    const char* text = ToolkitName(key.text);
    const dbus_bool_t isText = TypesText(key.text);
    DBusMessageIter iter, event;
    dbus_message_iter_init_append(call, &iter);
    dbus_message_iter_open_container(&iter, DBUS_TYPE_STRUCT, nullptr, &event);
    dbus_message_iter_append_basic(&event, DBUS_TYPE_UINT32, &type);
    dbus_message_iter_append_basic(&event, DBUS_TYPE_INT32, &keysym);
    dbus_message_iter_append_basic(&event, DBUS_TYPE_INT16, &keycode);
    dbus_message_iter_append_basic(&event, DBUS_TYPE_INT16, &modifiers);
    dbus_message_iter_append_basic(&event, DBUS_TYPE_INT32, &timestamp);
    dbus_message_iter_append_basic(&event, DBUS_TYPE_STRING, &text);
    dbus_message_iter_append_basic(&event, DBUS_TYPE_BOOLEAN, &isText);
    dbus_message_iter_close_container(&iter, &event);
    return call;
}

bool Consumed(DBusPendingCall* pending) {
    DBusMessage* reply = dbus_pending_call_steal_reply(pending);
    dbus_bool_t consumed = FALSE;
    if (reply && dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN)
        dbus_message_get_args(reply, nullptr, DBUS_TYPE_BOOLEAN, &consumed, DBUS_TYPE_INVALID);
    if (reply) dbus_message_unref(reply);
    return consumed == TRUE;
}

void OnAnswer(DBusPendingCall* pending, void* data) {
    auto* key = static_cast<WithheldKey*>(data);
    key->answer = Consumed(pending) ? 1 : 0;
    registryAnswers = true;
}

void OnProbeAnswer(DBusPendingCall* pending, void*) {
    if (pending != probe) return;
    dbus_pending_call_unref(probe);
    probe = nullptr;
    registryAnswers = true;
}

void Forget(DBusPendingCall*& pending) {
    if (!pending) return;
    dbus_pending_call_cancel(pending);
    dbus_pending_call_unref(pending);
    pending = nullptr;
}

void Give(const KeyInput& input) {
    InputKey(input);
    Atspi().acted = true;
}

// A press goes to the program unless consumed; its repeats and release follow it.
void Decide(WithheldKey& key, bool consumed) {
    const std::uint32_t slot = key.keycode & 0xFF;
    if (key.input.down && !key.input.repeat) consumedPress[slot] = consumed;
    if (!consumedPress[slot]) Give(key.input);
    if (!key.input.down) consumedPress[slot] = false;
}

// Gives the keys answered or overdue, in order; all of them, unanswered as not consumed,
// when all is set.
void GiveWaiting(bool all) {
    const long long now = NowMs();
    int given = 0;
    for (; given < withheldCount; ++given) {
        WithheldKey& key = withheld[given];
        if (key.answer < 0 && !all) {
            if (now < key.dueMs) break;
            registryAnswers = false;
        }
        Decide(key, key.answer == 1);
        Forget(key.pending);
    }
    // Their pending calls point at their places: each moves with its key.
    for (int i = given; i < withheldCount && given; ++i) {
        WithheldKey& to = withheld[i - given];
        to = withheld[i];
        withheld[i].pending = nullptr;
        if (to.pending) dbus_pending_call_set_notify(to.pending, OnAnswer, &to, nullptr);
    }
    withheldCount -= given;
}
}  // namespace

void GiveWithheldKeys(bool all) {
    GiveWaiting(all);
    if (all) Forget(probe);
}

int AccessibilityTimeoutMs() {
    if (!withheldCount) return -1;
    const long long left = withheld[0].dueMs - NowMs();
    return left > 0 ? static_cast<int>(left) : 0;
}

bool AccessibilityKeyEvent(const AccessibilityKey& key, const KeyInput* held) {
    AtspiBus& a = Atspi();
    DBusMessage* call = a.connection && a.registered ? NotifyCall(key) : nullptr;
    WithheldKey now;
    if (held) now.input = *held;
    now.keycode = key.keycode;
    if (!held || !call || !registryAnswers || OutgoingFull()) {
        // Told without waiting; when the registry missed an answer, one call at a time
        // asks whether it answers again.
        if (call && !registryAnswers && !probe && !OutgoingFull() &&
            dbus_connection_send_with_reply(a.connection, call, &probe, DBUS_TIMEOUT_INFINITE) &&
            probe) {
            dbus_pending_call_set_notify(probe, OnProbeAnswer, nullptr, nullptr);
        } else if (call) {
            dbus_message_set_no_reply(call, TRUE);
            SendUnlessFull(call);
        }
        if (call) dbus_message_unref(call);
        if (!held) return false;
        // Behind the keys still waiting, never before them.
        GiveWaiting(true);
        Decide(now, false);
        return true;
    }
    if (withheldCount == kMostWithheld) GiveWaiting(true);
    WithheldKey& slot = withheld[withheldCount];
    slot = now;
    slot.dueMs = NowMs() + kAnswerWithinMs;
    const bool sent =
        dbus_connection_send_with_reply(a.connection, call, &slot.pending, DBUS_TIMEOUT_INFINITE) &&
        slot.pending;
    dbus_message_unref(call);
    if (!sent) {
        GiveWaiting(true);
        Decide(slot, false);
        return true;
    }
    dbus_pending_call_set_notify(slot.pending, OnAnswer, &slot, nullptr);
    ++withheldCount;
    return false;
}

}  // namespace unixwin
