// What changed in the windows since the bus was last served, as AT-SPI's events: a
// screen reader speaks from them, and clients that cache states and names keep them
// true by them. Compared on the few things the events are about, read from the views.
#include <string>
#include <vector>

#include "atspi_bus.h"
#include "controls.h"
#include "frontend.h"

namespace unixwin {
namespace {
constexpr char kObjectEvents[] = "org.a11y.atspi.Event.Object";
// A bus that stopped reading keeps what is sent to it here: past this, events are dropped
// rather than held without end.
constexpr long kMostQueuedBytes = 1 << 20;

// What one window looked like at one serve. The defaults matter: a window that is no combo box
// keeps selection -1 and dropped false, and one that is no trackbar keeps position 0, so comparing
// two looks at it never raises those events.
struct Seen {
    HWND handle = nullptr;
    bool visible = false, focused = false, active = false;
    std::u16string text;
    int selection = -1;
    bool dropped = false;
    int position = 0;
};

// The look that the next one is compared with. An empty list could also mean that no dialog was
// open, so looked tells whether there has been a first look at all.
std::vector<Seen> last;
bool looked = false;

Seen Look(HWND window, const WindowView& view) {
    Seen seen;
    seen.handle = window;
    seen.visible = view.visible;
    seen.focused = view.focused;
    seen.active = view.active;
    seen.text = view.text;
    ComboBoxView combo;
    TrackbarView trackbar;
    if (view.kind == WindowKind::comboBox && ViewComboBox(window, combo)) {
        seen.selection = combo.selection;
        seen.dropped = combo.dropped;
    } else if (view.kind == WindowKind::trackbar && ViewTrackbar(window, trackbar)) {
        seen.position = trackbar.position;
    }
    return seen;
}

// The dialogs and their controls, in the tree's order.
std::vector<Seen> LookAtAll() {
    std::vector<Seen> all;
    for (HWND top : TopLevelWindows()) {
        WindowView view;
        // A top-level window that is no dialog is passed over together with its children.
        if (!ViewWindow(top, view) || view.kind != WindowKind::dialog) continue;
        all.push_back(Look(top, view));
        for (HWND child : ChildWindows(top)) {
            if (ViewWindow(child, view)) all.push_back(Look(child, view));
        }
    }
    return all;
}

}  // namespace

bool OutgoingFull() {
    return dbus_connection_get_outgoing_size(Atspi().connection) > kMostQueuedBytes;
}

void SendUnlessFull(DBusMessage* message) {
    if (!OutgoingFull()) dbus_connection_send(Atspi().connection, message, nullptr);
}

namespace {
// The result points into the list, so it holds only until that list is changed or replaced.
const Seen* Find(const std::vector<Seen>& all, HWND handle) {
    for (const Seen& seen : all) {
        if (seen.handle == handle) return &seen;
    }
    return nullptr;
}

// One event: the signal's detail, two numbers and a value, and no further properties.
template <typename Append>
void Emit(const Node& node, const char* interface, const char* member, const char* detail,
          std::int32_t one, std::int32_t two, Append appendValue) {
    const std::string path = PathOf(node);
    DBusMessage* signal = dbus_message_new_signal(path.c_str(), interface, member);
    if (!signal) return;
    DBusMessageIter iter, properties;
    dbus_message_iter_init_append(signal, &iter);
    dbus_message_iter_append_basic(&iter, DBUS_TYPE_STRING, &detail);
    dbus_message_iter_append_basic(&iter, DBUS_TYPE_INT32, &one);
    dbus_message_iter_append_basic(&iter, DBUS_TYPE_INT32, &two);
    appendValue(&iter);
    dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "{sv}", &properties);
    dbus_message_iter_close_container(&iter, &properties);
    SendUnlessFull(signal);
    dbus_message_unref(signal);
}

// An event with nothing to tell still needs its variant, so it carries the integer 0.
void NoValue(DBusMessageIter* iter) {
    const std::int32_t zero = 0;
    AppendVariant(iter, DBUS_TYPE_INT32, &zero);
}

void StateChanged(const Node& node, const char* state, bool on) {
    Emit(node, kObjectEvents, "StateChanged", state, on ? 1 : 0, 0, NoValue);
}

Node WindowNode(HWND window) {
    return {NodeKind::window, window, -1};
}

// The event is sent from the default Node and carries the dialog as a reference in its value. The
// index is looked up only for a dialog that appears; a removal gives 0.
void DialogShown(const Seen& now, bool shown) {
    const Node dialog = WindowNode(now.handle);
    Emit(Node{}, kObjectEvents, "ChildrenChanged", shown ? "add" : "remove",
         shown ? IndexInParent(dialog) : 0, 0, [&](DBusMessageIter* iter) {
             DBusMessageIter variant;
             dbus_message_iter_open_container(iter, DBUS_TYPE_VARIANT, "(so)", &variant);
             AppendReference(&variant, dialog);
             dbus_message_iter_close_container(iter, &variant);
         });
}

void Activated(const Seen& now) {
    const Node dialog = WindowNode(now.handle);
    StateChanged(dialog, "active", now.active);
    const std::string name = NameOf(dialog, Atspi().applicationName);
    Emit(dialog, "org.a11y.atspi.Event.Window", now.active ? "Activate" : "Deactivate", "", 0, 0,
         [&](DBusMessageIter* iter) {
             // libdbus takes the address of the string pointer, hence the local variable. It
             // copies the text while appending, so name need only live through Emit.
             const char* text = name.c_str();
             AppendVariant(iter, DBUS_TYPE_STRING, &text);
         });
}

void Renamed(const Seen& now) {
    const Node node = WindowNode(now.handle);
    const std::string name = NameOf(node, Atspi().applicationName);
    Emit(node, kObjectEvents, "PropertyChange", "accessible-name", 0, 0,
         [&](DBusMessageIter* iter) {
             const char* text = name.c_str();
             AppendVariant(iter, DBUS_TYPE_STRING, &text);
         });
}

void Focused(const Seen& now) {
    const Node node = WindowNode(now.handle);
    StateChanged(node, "focused", now.focused);
    // Losing the focus is told by the state change alone; the separate Focus event is for the
    // gain.
    if (now.focused) Emit(node, "org.a11y.atspi.Event.Focus", "Focus", "", 0, 0, NoValue);
}

// The combo box's change comes first: a reader speaks the new entry from it. A reader
// takes a combo box's selection change as the focus moving to its entry: one without the
// focus (turned by the wheel, picked through the bus) tells its entries' states alone, and
// the focus stays where it is. A closed list is not on the screen, and a change told of it
// has a reader move into it; an opened one is where the user is, and is told.
void Selected(const Seen& before, const Seen& now) {
    Renamed(now);
    if (now.focused || now.dropped)
        Emit(WindowNode(now.handle), kObjectEvents, "SelectionChanged", "", 0, 0, NoValue);
    if (before.selection >= 0)
        StateChanged({NodeKind::item, now.handle, before.selection}, "selected", false);
    if (now.selection >= 0)
        StateChanged({NodeKind::item, now.handle, now.selection}, "selected", true);
    if (now.dropped)
        Emit({NodeKind::list, now.handle, -1}, kObjectEvents, "SelectionChanged", "", 0, 0,
             NoValue);
}

// Expanded and collapsed are separate states, so both are sent with opposite values, and the
// list's own visibility follows the dropped state.
void Dropped(const Seen& now) {
    const Node combo = WindowNode(now.handle);
    StateChanged(combo, "expanded", now.dropped);
    StateChanged(combo, "collapsed", !now.dropped);
    const Node list{NodeKind::list, now.handle, -1};
    StateChanged(list, "visible", now.dropped);
    StateChanged(list, "showing", now.dropped);
}

void Moved(const Seen& now) {
    Emit(WindowNode(now.handle), kObjectEvents, "PropertyChange", "accessible-value", 0, 0,
         [&](DBusMessageIter* iter) {
             // The position is an int, but the variant is declared a double and libdbus reads as
             // many bytes as the type says, so it is converted first.
             const double value = now.position;
             AppendVariant(iter, DBUS_TYPE_DOUBLE, &value);
         });
}
}  // namespace

// Called when the registry has answered Embed, so that the next ReportChanges takes a new starting
// look instead of comparing with one from before the registration.
void ForgetChanges() {
    looked = false;
    last.clear();
}

void ReportChanges() {
    std::vector<Seen> now = LookAtAll();
    // Registered after the dialog was shown and focused: a reader hears what a toolkit's
    // window gives it when it appears, the dialog's activation and the focused control.
    if (!looked) {
        looked = true;
        last = now;
        for (Seen& seen : last) seen.active = seen.focused = false;
    }
    // Losing the focus is told before the gain, and the window's activation before both,
    // as a reader expects them.
    for (const Seen& seen : now) {
        const Seen* before = Find(last, seen.handle);
        const bool dialog = !GetParent(seen.handle);
        if (dialog && (before ? before->visible : false) != seen.visible)
            DialogShown(seen, seen.visible);
        if (!before) continue;
        if (dialog && before->active != seen.active) Activated(seen);
        if (dialog && before->text != seen.text) Renamed(seen);
    }
    for (const Seen& seen : now) {
        const Seen* before = Find(last, seen.handle);
        if (before && before->focused && !seen.focused) Focused(seen);
    }
    for (const Seen& seen : now) {
        const Seen* before = Find(last, seen.handle);
        if (seen.focused && !(before && before->focused)) Focused(seen);
        if (!before) continue;
        if (before->selection != seen.selection) Selected(*before, seen);
        if (before->dropped != seen.dropped) Dropped(seen);
        if (before->position != seen.position) Moved(seen);
    }
    last = std::move(now);
}

}  // namespace unixwin
