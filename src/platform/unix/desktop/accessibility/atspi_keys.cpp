// Keys to the registry's device event controller, as toolkits hand them over: a screen
// reader hears keys only this way, for its commands and its key echo. The key has reached
// the program before it is handed over, and nothing waits for the registry's answer (whether
// a listener consumed it): a registry that is slow, stopped or gone changes nothing for the
// player, and past the bus's bound the key is dropped here.
#include <cstring>

#include "accessibility.h"
#include "atspi_bus.h"

namespace unixwin {
namespace {
constexpr char kController[] = "/org/a11y/atspi/registry/deviceeventcontroller";
// AT-SPI's event types of a key.
constexpr std::uint32_t kKeyPressed = 0, kKeyReleased = 1;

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
}  // namespace

void AccessibilityKeyEvent(const AccessibilityKey& key) {
    AtspiBus& a = Atspi();
    if (!a.connection || !a.registered) return;
    DBusMessage* call =
        dbus_message_new_method_call("org.a11y.atspi.Registry", kController,
                                     "org.a11y.atspi.DeviceEventController", "NotifyListenersSync");
    if (!call) return;
    dbus_message_set_no_reply(call, TRUE);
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
    SendUnlessFull(call);
    dbus_message_unref(call);
}

}  // namespace unixwin
