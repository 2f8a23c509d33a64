// The AT-SPI interfaces each object answers: Accessible, Component, and by kind
// Application, Value (the slider), Selection and Action (a combo box). Reads come from the
// views; the three actions go through the controls' messages as the user's input would.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "atspi_bus.h"
#include "controls.h"
#include "frontend.h"

namespace unixwin {
namespace {
// The names are compared by content with strcmp, as a caller's copy has its own address. An
// interface added here needs a case in Has, a place in InterfacesOf's list, a branch in AnswerCall
// and, for its properties, entries in both PropertyNames and AppendProperty.
constexpr char kAccessible[] = "org.a11y.atspi.Accessible";
constexpr char kApplication[] = "org.a11y.atspi.Application";
constexpr char kComponent[] = "org.a11y.atspi.Component";
constexpr char kValue[] = "org.a11y.atspi.Value";
constexpr char kSelection[] = "org.a11y.atspi.Selection";
constexpr char kAction[] = "org.a11y.atspi.Action";
constexpr char kProperties[] = "org.freedesktop.DBus.Properties";
// Not known to Has: the cache answers at a path of its own, before an object is looked up.
constexpr char kCache[] = "org.a11y.atspi.Cache";
constexpr char kPress[] = "press";
constexpr char kAtspiVersion[] = "2.1";

// These arrive from the caller as a plain number. InCoordinates tests for window and parent alone,
// so an unknown value is handled as the screen's.
enum { kCoordsScreen = 0, kCoordsWindow = 1, kCoordsParent = 2 };
enum { kLayerWidget = 3, kLayerWindow = 7 };

// Moves all four edges alike, so the size stays. Callers pass an origin negated to make a place
// relative to it: a left edge of 130 shifted by -100 becomes 30.
void Shift(RECT* rect, int dx, int dy) {
    rect->left += dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom += dy;
}

// Decides which interfaces an object answers. AnswerCall, the property calls and InterfacesOf all
// ask here, so what is advertised and what is answered stay the same. An empty or unknown name
// gives false.
bool Has(const Node& node, const char* interface) {
    if (!std::strcmp(interface, kAccessible) || !std::strcmp(interface, kProperties)) return true;
    if (!std::strcmp(interface, kApplication)) return node.kind == NodeKind::application;
    if (!std::strcmp(interface, kComponent)) return node.kind != NodeKind::application;
    // The kind is tested first, so the control check is made only for window nodes. A combo box's
    // list therefore has Selection, by its kind, but no Action.
    const bool combo = node.kind == NodeKind::window && IsComboBox(node.window);
    if (!std::strcmp(interface, kValue))
        return node.kind == NodeKind::window && IsTrackbar(node.window);
    if (!std::strcmp(interface, kSelection)) return combo || node.kind == NodeKind::list;
    if (!std::strcmp(interface, kAction)) return combo;
    return false;
}

// The pointers are to constants that live as long as the program, so the vector can be returned
// and its names appended later. Properties is left out of the list although Has accepts it for
// every object.
std::vector<const char*> InterfacesOf(const Node& node) {
    std::vector<const char*> found;
    for (const char* i : {kAccessible, kApplication, kComponent, kValue, kSelection, kAction})
        if (Has(node, i)) found.push_back(i);
    return found;
}

// libdbus takes a string as the address of a char pointer, so the pointer needs a variable of its
// own. The text is copied into the message during the call.
void AppendString(DBusMessageIter* iter, const std::string& text) {
    const char* value = text.c_str();
    dbus_message_iter_append_basic(iter, DBUS_TYPE_STRING, &value);
}

// Stands for "no object" where a reply must still hold a reference, such as a child index out of
// range or a point outside the object.
void AppendNull(DBusMessageIter* iter) {
    AppendReference(iter, Atspi().uniqueName.c_str(), kNullPath);
}

// An object without a parent in the program's own tree refers to the desktop, under the name and
// path kept in the bus state, instead of to an object of this connection.
void AppendParent(DBusMessageIter* iter, const Node& node) {
    Node parent;
    if (ParentOf(node, &parent)) return AppendReference(iter, parent);
    const AtspiBus& a = Atspi();
    AppendReference(iter, a.desktopName.c_str(), a.desktopPath.c_str());
}

// ---- what the controls show ----

bool Combo(const Node& node, ComboBoxView* view) {
    // A list node carries the window of its combo box, so Selection works the same through either.
    // Item and application nodes are refused before their window is used.
    return (node.kind == NodeKind::window || node.kind == NodeKind::list) &&
           ViewComboBox(node.window, *view);
}

bool Slider(const Node& node, TrackbarView* view) {
    return node.kind == NodeKind::window && ViewTrackbar(node.window, *view);
}

// Any name but the first three falls through to the position, so the caller must have checked the
// name. A slider that gives no view reads as 0.
double SliderValue(const Node& node, const char* property) {
    TrackbarView view;
    if (!Slider(node, &view)) return 0;
    if (!std::strcmp(property, "MinimumValue")) return view.minimum;
    if (!std::strcmp(property, "MaximumValue")) return view.maximum;
    if (!std::strcmp(property, "MinimumIncrement"))
        return static_cast<double>(SendMessageW(node.window, TBM_GETLINESIZE, 0, 0));
    return view.position;
}

// ---- actions, as the user's input would make them ----

// As a drag of the thumb ends: the position, then the end of the move.
bool SetSliderValue(const Node& node, double value) {
    TrackbarView view;
    // The finite check has to come before the rounding: clamp lets a NaN through, and lround has
    // no defined result for it. Values out of range are not refused but moved to the nearest end:
    // on a range of 0 to 100, 150 sets 100, and 2.5 sets 3.
    if (!Slider(node, &view) || !std::isfinite(value)) return false;
    const int position = static_cast<int>(
        std::lround(std::clamp(value, double(view.minimum), double(view.maximum))));
    HWND slider = node.window;
    // TBM_SETPOS moves the thumb without telling the parent, hence the two scroll messages after
    // it. The position is set first, so that a parent which reads the control on hearing of the
    // move finds the new value.
    SendMessageW(slider, TBM_SETPOS, TRUE, position);
    const LPARAM from = reinterpret_cast<LPARAM>(slider);
    SendMessageW(GetParent(slider), WM_HSCROLL,
                 MAKEWPARAM(TB_THUMBPOSITION, static_cast<WORD>(position)), from);
    SendMessageW(GetParent(slider), WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), from);
    Atspi().acted = true;
    return true;
}

// As a pick from the list: an opened list closes first, so that the parent acts on a
// closed control; the parent hears of a new selection, and of none when the entry was
// already selected.
bool SelectEntry(const Node& node, int entry) {
    // The bounds check also refuses the -1 that Selection passes when the call held no index;
    // CB_SETCURSEL would take -1 as a request to clear the selection.
    ComboBoxView view;
    if (!Combo(node, &view) || entry < 0 || entry >= static_cast<int>(view.items.size()))
        return false;
    HWND combo = node.window;
    if (view.dropped) {
        SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
        Atspi().acted = true;
    }
    // Still true, since the entry asked for is the selected one. The comparison uses the view
    // taken before the list was closed.
    if (entry == view.selection) return true;
    // CB_SETCURSEL sends no notification of its own, so CBN_SELCHANGE is sent by hand, and only
    // after the selection has changed, as the parent may read it from the control.
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
    SendMessageW(GetParent(combo), WM_COMMAND,
                 MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(combo)), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(combo));
    Atspi().acted = true;
    return true;
}

bool Press(const Node& node) {
    ComboBoxView view;
    // Narrower than Combo, which also takes the list: only the combo box itself is pressed. The
    // press toggles, so it closes a list that is open.
    if (node.kind != NodeKind::window || !Combo(node, &view)) return false;
    SendMessageW(node.window, CB_SHOWDROPDOWN, view.dropped ? FALSE : TRUE, 0);
    Atspi().acted = true;
    return true;
}

// ---- properties ----

// Appends the property as a variant; false when the object has none of that name.
bool AppendProperty(DBusMessageIter* iter, const Node& node, const char* interface,
                    const char* property) {
    // Nothing is appended when the result is false. Properties depends on this to drop its reply
    // and send an error instead.
    const AtspiBus& a = Atspi();
    // The helpers return true so that a branch can append its value and report success in one
    // statement.
    auto string = [&](const std::string& text) {
        const char* value = text.c_str();
        AppendVariant(iter, DBUS_TYPE_STRING, &value);
        return true;
    };
    auto integer = [&](std::int32_t value) {
        AppendVariant(iter, DBUS_TYPE_INT32, &value);
        return true;
    };
    if (!Has(node, interface)) return false;
    if (!std::strcmp(interface, kAccessible)) {
        if (!std::strcmp(property, "Name")) return string(NameOf(node, a.applicationName));
        // Properties the object has no text for are answered with an empty string, so that a
        // caller gets a value and not an unknown property error.
        if (!std::strcmp(property, "Description") || !std::strcmp(property, "Locale") ||
            !std::strcmp(property, "AccessibleId") || !std::strcmp(property, "HelpText"))
            return string("");
        // Counted from the same list that GetChildAtIndex indexes, so a caller may ask for the
        // indexes from 0 to the count less one.
        if (!std::strcmp(property, "ChildCount"))
            return integer(static_cast<std::int32_t>(ChildrenOf(node).size()));
        // The value is a structure of name and path, so the variant is opened here with its
        // signature and AppendParent fills it.
        if (!std::strcmp(property, "Parent")) {
            DBusMessageIter variant;
            dbus_message_iter_open_container(iter, DBUS_TYPE_VARIANT, "(so)", &variant);
            AppendParent(&variant, node);
            dbus_message_iter_close_container(iter, &variant);
            return true;
        }
        return false;
    }
    if (!std::strcmp(interface, kApplication)) {
        if (!std::strcmp(property, "ToolkitName")) return string(a.applicationName);
        if (!std::strcmp(property, "Version")) return string(a.version);
        if (!std::strcmp(property, "AtspiVersion")) return string(kAtspiVersion);
        if (!std::strcmp(property, "Id")) return integer(a.applicationId);
        return false;
    }
    if (!std::strcmp(interface, kValue)) {
        if (!std::strcmp(property, "Text")) return string("");
        // True only when the name differs from all four. It keeps unknown names from reaching
        // SliderValue, which would answer them with the position.
        if (std::strcmp(property, "MinimumValue") && std::strcmp(property, "MaximumValue") &&
            std::strcmp(property, "MinimumIncrement") && std::strcmp(property, "CurrentValue"))
            return false;
        const double value = SliderValue(node, property);
        AppendVariant(iter, DBUS_TYPE_DOUBLE, &value);
        return true;
    }
    // A combo box has at most one selected entry, and a selection of -1 means none. The test is
    // the one GetSelectedChild makes, so a count of 1 goes with a child at index 0.
    if (!std::strcmp(interface, kSelection) && !std::strcmp(property, "NSelectedChildren")) {
        ComboBoxView view;
        return integer(Combo(node, &view) && view.selection >= 0 ? 1 : 0);
    }
    // Must agree with GetNActions and with index 0 being the one index that DoAction accepts.
    if (!std::strcmp(interface, kAction) && !std::strcmp(property, "NActions")) return integer(1);
    return false;
}

// The names GetAll lists for an interface. AppendProperty must answer each of them: GetAll writes
// the name before it asks for the value, and an entry without a value would break the reply. The
// lists are static, so the returned reference stays valid.
const std::vector<const char*>& PropertyNames(const char* interface) {
    static const std::vector<const char*> accessible = {
        "Name", "Description", "Parent", "ChildCount", "Locale", "AccessibleId", "HelpText"};
    static const std::vector<const char*> application = {"ToolkitName", "Version", "AtspiVersion",
                                                         "Id"};
    static const std::vector<const char*> value = {"MinimumValue", "MaximumValue",
                                                   "MinimumIncrement", "CurrentValue", "Text"};
    static const std::vector<const char*> selection = {"NSelectedChildren"};
    static const std::vector<const char*> action = {"NActions"};
    static const std::vector<const char*> none;
    if (!std::strcmp(interface, kAccessible)) return accessible;
    if (!std::strcmp(interface, kApplication)) return application;
    if (!std::strcmp(interface, kValue)) return value;
    if (!std::strcmp(interface, kSelection)) return selection;
    if (!std::strcmp(interface, kAction)) return action;
    // Component ends here: it has no properties, so GetAll answers it with an empty dictionary.
    return none;
}

// ---- replies ----

// The text names what was refused, cut short: it comes from the caller (a property's name,
// a path), which may be of any length.
DBusMessage* Error(DBusMessage* call, const char* name, const char* text) {
    constexpr std::size_t kMostEchoed = 64;
    // Looks at 65 bytes at most, which is enough to tell a text of exactly 64, sent whole, from a
    // longer one, without walking all of it.
    std::size_t length = strnlen(text, kMostEchoed + 1);
    if (length <= kMostEchoed) return dbus_message_new_error(call, name, text);
    // The byte at the cut is the first one dropped. While it is a continuation byte (10xxxxxx) the
    // cut moves back, until it stands before a character's first byte. With a three-byte character
    // at bytes 62 to 64 it goes from 64 to 62 and the whole character is left out. D-Bus takes
    // only valid UTF-8 in strings, so half a character could not be sent.
    length = kMostEchoed;
    // Not inside a character: the text is UTF-8.
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    return dbus_message_new_error(call, name, (std::string(text, length) + "...").c_str());
}

// The interface in question is an argument here, not the call's own interface, so each branch
// checks it again with Has, directly or through AppendProperty. A null result means an unknown
// member, which AnswerCall turns into an error.
DBusMessage* Properties(DBusMessage* call, const Node& node, const char* member) {
    const char* interface = nullptr;
    const char* property = nullptr;
    if (!std::strcmp(member, "Get")) {
        // The strings read point into the call message: they are not freed here and hold only as
        // long as the call does.
        if (!dbus_message_get_args(call, nullptr, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING,
                                   &property, DBUS_TYPE_INVALID))
            return Error(call, DBUS_ERROR_INVALID_ARGS, "Get takes (ss)");
        // The reply must exist before it is known whether the property does, as AppendProperty
        // writes straight into it. When that fails, the empty reply is released and an error takes
        // its place.
        DBusMessage* reply = dbus_message_new_method_return(call);
        DBusMessageIter iter;
        dbus_message_iter_init_append(reply, &iter);
        if (AppendProperty(&iter, node, interface, property)) return reply;
        dbus_message_unref(reply);
        return Error(call, DBUS_ERROR_UNKNOWN_PROPERTY, property);
    }
    if (!std::strcmp(member, "GetAll")) {
        if (!dbus_message_get_args(call, nullptr, DBUS_TYPE_STRING, &interface, DBUS_TYPE_INVALID))
            return Error(call, DBUS_ERROR_INVALID_ARGS, "GetAll takes (s)");
        DBusMessage* reply = dbus_message_new_method_return(call);
        DBusMessageIter iter, all, entry;
        dbus_message_iter_init_append(reply, &iter);
        dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "{sv}", &all);
        // An interface the object lacks gives an empty dictionary here, where Get answers with an
        // error.
        if (Has(node, interface)) {
            for (const char* name : PropertyNames(interface)) {
                // A dictionary entry is a key followed by its variant, in that order, and must be
                // closed before the next one is opened.
                dbus_message_iter_open_container(&all, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
                dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &name);
                AppendProperty(&entry, node, interface, name);
                dbus_message_iter_close_container(&all, &entry);
            }
        }
        dbus_message_iter_close_container(&iter, &all);
        return reply;
    }
    if (!std::strcmp(member, "Set")) {
        // Read with an iterator, because dbus_message_get_args cannot take a variant. Each
        // argument's type is checked before it is read, as dbus_message_iter_get_basic writes
        // whatever type the message holds into the variable it is given.
        DBusMessageIter iter, variant;
        if (!dbus_message_iter_init(call, &iter) ||
            dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_STRING)
            return Error(call, DBUS_ERROR_INVALID_ARGS, "Set takes (ssv)");
        dbus_message_iter_get_basic(&iter, &interface);
        dbus_message_iter_next(&iter);
        if (dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_STRING)
            return Error(call, DBUS_ERROR_INVALID_ARGS, "Set takes (ssv)");
        dbus_message_iter_get_basic(&iter, &property);
        dbus_message_iter_next(&iter);
        if (dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_VARIANT)
            return Error(call, DBUS_ERROR_INVALID_ARGS, "Set takes (ssv)");
        dbus_message_iter_recurse(&iter, &variant);
        // Both branches below compare this with the type of their variable before they read the
        // value. An integer sent for CurrentValue is therefore refused, not converted.
        const int type = dbus_message_iter_get_arg_type(&variant);
        // Stays false for an unknown property, a value of the wrong type, an object without the
        // interface and a value SetSliderValue refuses; all of them get the same error.
        bool done = false;
        if (!std::strcmp(interface, kValue) && !std::strcmp(property, "CurrentValue") &&
            type == DBUS_TYPE_DOUBLE && Has(node, kValue)) {
            double value = 0;
            dbus_message_iter_get_basic(&variant, &value);
            done = SetSliderValue(node, value);
        } else if (!std::strcmp(interface, kApplication) && !std::strcmp(property, "Id") &&
                   type == DBUS_TYPE_INT32 && Has(node, kApplication)) {
            // Kept as it comes, and given back when the Id property is read.
            dbus_message_iter_get_basic(&variant, &Atspi().applicationId);
            done = true;
        }
        if (!done) return Error(call, DBUS_ERROR_PROPERTY_READ_ONLY, property);
        return dbus_message_new_method_return(call);
    }
    return nullptr;
}

// The reply is made first and each branch fills it. An unknown member releases it and returns
// null, for AnswerCall to report.
DBusMessage* Accessible(DBusMessage* call, const Node& node, const char* member) {
    DBusMessage* reply = dbus_message_new_method_return(call);
    DBusMessageIter iter, array;
    dbus_message_iter_init_append(reply, &iter);
    if (!std::strcmp(member, "GetChildAtIndex")) {
        // Without a readable index the -1 stays, fails the range check and gives the null
        // reference instead of an error.
        std::int32_t index = -1;
        dbus_message_get_args(call, nullptr, DBUS_TYPE_INT32, &index, DBUS_TYPE_INVALID);
        const std::vector<Node> children = ChildrenOf(node);
        if (index >= 0 && index < static_cast<std::int32_t>(children.size()))
            AppendReference(&iter, children[static_cast<std::size_t>(index)]);
        else
            AppendNull(&iter);
    } else if (!std::strcmp(member, "GetChildren")) {
        dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "(so)", &array);
        for (const Node& child : ChildrenOf(node)) AppendReference(&array, child);
        dbus_message_iter_close_container(&iter, &array);
    } else if (!std::strcmp(member, "GetIndexInParent")) {
        const std::int32_t index = IndexInParent(node);
        dbus_message_iter_append_basic(&iter, DBUS_TYPE_INT32, &index);
    } else if (!std::strcmp(member, "GetRelationSet")) {
        // An empty array is still opened with its element signature and closed: the reply must
        // have the declared type even with nothing in it.
        dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "(ua(so))", &array);
        dbus_message_iter_close_container(&iter, &array);
    } else if (!std::strcmp(member, "GetRole")) {
        const std::uint32_t role = RoleOf(node);
        dbus_message_iter_append_basic(&iter, DBUS_TYPE_UINT32, &role);
    } else if (!std::strcmp(member, "GetRoleName") ||
               !std::strcmp(member, "GetLocalizedRoleName")) {
        AppendString(&iter, RoleName(RoleOf(node)));
    } else if (!std::strcmp(member, "GetState")) {
        // The states are a set of 64 bits, sent as an array of two 32-bit words in the order
        // StatesOf fills them.
        std::uint32_t bits[2];
        StatesOf(node, bits);
        dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "u", &array);
        for (std::uint32_t word : bits)
            dbus_message_iter_append_basic(&array, DBUS_TYPE_UINT32, &word);
        dbus_message_iter_close_container(&iter, &array);
    } else if (!std::strcmp(member, "GetAttributes")) {
        dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "{ss}", &array);
        dbus_message_iter_close_container(&iter, &array);
    } else if (!std::strcmp(member, "GetApplication")) {
        // The same reference whichever object was asked.
        AppendReference(&iter, Node{});
    } else if (!std::strcmp(member, "GetInterfaces")) {
        dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "s", &array);
        for (const char* name : InterfacesOf(node))
            dbus_message_iter_append_basic(&array, DBUS_TYPE_STRING, &name);
        dbus_message_iter_close_container(&iter, &array);
    } else {
        dbus_message_unref(reply);
        return nullptr;
    }
    return reply;
}

// Where the front end knows only its windows' own places (Wayland), a dialog is its
// surface, the client area the other places are relative to: its frame would lie at
// negative places, which a screen reader takes for off the screen.
bool PlacedExtentsOf(const Node& node, RECT* rect) {
    // All places in this file come through here, the parent's origin in InCoordinates included, so
    // that they share one base. Only a window without a parent is changed, and only when screen
    // places are unknown; the rest keep what ExtentsOf gives.
    if (!ExtentsOf(node, rect)) return false;
    WindowView view;
    if (!Atspi().screenCoordinates && node.kind == NodeKind::window &&
        ViewWindow(node.window, view) && !view.parent)
        *rect = view.clientRect;
    return true;
}

// The rectangle in the coordinates asked for: the screen's (where the front end knows
// them), the top-level window's (its client area, the surface a front end shows), or the
// parent's.
RECT InCoordinates(const Node& node, RECT rect, std::uint32_t coordinates) {
    // Null means that the rectangle stays as it is, which is the answer in screen coordinates.
    HWND relativeTo = nullptr;
    if (coordinates == kCoordsParent) {
        // An object at 130, 250 whose parent begins at 100, 200 is answered as 30, 50. When the
        // parent or its place is unknown, the code goes on below and answers as it would for the
        // screen.
        Node parent;
        RECT parentRect;
        if (ParentOf(node, &parent) && PlacedExtentsOf(parent, &parentRect)) {
            Shift(&rect, -parentRect.left, -parentRect.top);
            return rect;
        }
    }
    // Where the screen's coordinates are unknown, a request for them is answered relative to the
    // top-level window as well. If that window gives no view, the rectangle is left unshifted.
    if (coordinates == kCoordsWindow || !Atspi().screenCoordinates) relativeTo = TopLevelOf(node);
    WindowView top;
    if (relativeTo && ViewWindow(relativeTo, top))
        Shift(&rect, -top.clientRect.left, -top.clientRect.top);
    return rect;
}

bool ContainsPoint(const Node& node, std::int32_t x, std::int32_t y, std::uint32_t coordinates) {
    // The rectangle is brought into the point's coordinates, not the point into the rectangle's.
    // Right and bottom edges lie outside: a width from 0 to 10 holds 0 to 9, so two objects that
    // touch do not both claim the shared edge.
    RECT rect;
    if (!PlacedExtentsOf(node, &rect)) return false;
    rect = InCoordinates(node, rect, coordinates);
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

// The deepest showing object under the point.
Node ObjectAt(const Node& node, std::int32_t x, std::int32_t y, std::uint32_t coordinates) {
    // The first showing child that holds the point is followed and its later siblings are not
    // tried, so the order of ChildrenOf decides between overlapping ones. With no such child the
    // object itself is the answer, and the caller has already checked that the point is in it.
    for (const Node& child : ChildrenOf(node)) {
        std::uint32_t bits[2];
        StatesOf(child, bits);
        if (HasState(bits, state::showing) && ContainsPoint(child, x, y, coordinates))
            return ObjectAt(child, x, y, coordinates);
    }
    return node;
}

DBusMessage* Component(DBusMessage* call, const Node& node, const char* member) {
    std::int32_t x = 0, y = 0;
    // Holds when the call's coordinate type can't be read.
    std::uint32_t coordinates = kCoordsScreen;
    DBusMessage* reply = dbus_message_new_method_return(call);
    DBusMessageIter iter, box;
    dbus_message_iter_init_append(reply, &iter);
    RECT rect{};
    // Worked out once for the branches below. Without a place the size and position members answer
    // -1 in each field, since their reply must still have its numbers.
    const bool placed = PlacedExtentsOf(node, &rect);
    // Leaves the structure open so that GetExtents can add two more numbers to it. Whoever calls
    // this must close the box.
    auto pair = [&](std::int32_t a, std::int32_t b) {
        dbus_message_iter_open_container(&iter, DBUS_TYPE_STRUCT, nullptr, &box);
        dbus_message_iter_append_basic(&box, DBUS_TYPE_INT32, &a);
        dbus_message_iter_append_basic(&box, DBUS_TYPE_INT32, &b);
    };
    auto boolean = [&](bool value) {
        // D-Bus reads a boolean as a 32-bit value from the address given, so a C++ bool, which is
        // smaller, is widened first.
        const dbus_bool_t b = value;
        dbus_message_iter_append_basic(&iter, DBUS_TYPE_BOOLEAN, &b);
    };
    if (!std::strcmp(member, "Contains") || !std::strcmp(member, "GetAccessibleAtPoint")) {
        dbus_message_get_args(call, nullptr, DBUS_TYPE_INT32, &x, DBUS_TYPE_INT32, &y,
                              DBUS_TYPE_UINT32, &coordinates, DBUS_TYPE_INVALID);
        // Only two names reach this point, and the first letter tells Contains from
        // GetAccessibleAtPoint.
        if (member[0] == 'C') {
            boolean(ContainsPoint(node, x, y, coordinates));
        } else if (ContainsPoint(node, x, y, coordinates)) {
            AppendReference(&iter, ObjectAt(node, x, y, coordinates));
        } else {
            AppendNull(&iter);
        }
    } else if (!std::strcmp(member, "GetExtents") || !std::strcmp(member, "GetPosition")) {
        dbus_message_get_args(call, nullptr, DBUS_TYPE_UINT32, &coordinates, DBUS_TYPE_INVALID);
        if (placed) rect = InCoordinates(node, rect, coordinates);
        pair(placed ? rect.left : -1, placed ? rect.top : -1);
        // The fourth letter is E in GetExtents and P in GetPosition. A rectangle with left 10, top
        // 20, right 110 and bottom 50 gives 10, 20, 100, 30 for the first and 10, 20 for the
        // second.
        if (member[3] == 'E') {
            const std::int32_t width = placed ? rect.right - rect.left : -1;
            const std::int32_t height = placed ? rect.bottom - rect.top : -1;
            dbus_message_iter_append_basic(&box, DBUS_TYPE_INT32, &width);
            dbus_message_iter_append_basic(&box, DBUS_TYPE_INT32, &height);
        }
        dbus_message_iter_close_container(&iter, &box);
    } else if (!std::strcmp(member, "GetSize")) {
        // Takes no coordinate type: a change of coordinates shifts the rectangle and leaves its
        // size.
        pair(placed ? rect.right - rect.left : -1, placed ? rect.bottom - rect.top : -1);
        dbus_message_iter_close_container(&iter, &box);
    } else if (!std::strcmp(member, "GetLayer")) {
        const std::uint32_t layer = node.kind == NodeKind::window && RoleOf(node) == role::dialog
                                        ? kLayerWindow
                                        : kLayerWidget;
        dbus_message_iter_append_basic(&iter, DBUS_TYPE_UINT32, &layer);
    } else if (!std::strcmp(member, "GetMDIZOrder")) {
        // The variable must be 16 bits wide to match the type named in the append, which reads
        // that many from its address.
        const std::int16_t order = 0;
        dbus_message_iter_append_basic(&iter, DBUS_TYPE_INT16, &order);
    } else if (!std::strcmp(member, "GetAlpha")) {
        const double alpha = 1.0;
        dbus_message_iter_append_basic(&iter, DBUS_TYPE_DOUBLE, &alpha);
    } else if (!std::strcmp(member, "GrabFocus")) {
        std::uint32_t bits[2];
        StatesOf(node, bits);
        // Lists, entries and the application are refused even if their states say focusable, as
        // SetFocus needs a window that stands for the object itself.
        const bool focusable = node.kind == NodeKind::window && HasState(bits, state::focusable);
        if (focusable) {
            SetFocus(node.window);
            Atspi().acted = true;
        }
        boolean(focusable);
    } else if (!std::strcmp(member, "SetExtents") || !std::strcmp(member, "SetPosition") ||
               !std::strcmp(member, "SetSize") || !std::strcmp(member, "ScrollTo") ||
               !std::strcmp(member, "ScrollToPoint")) {
        // Known members that this program does not carry out: the caller hears that nothing was
        // done, not that the method is unknown.
        boolean(false);
    } else {
        dbus_message_unref(reply);
        return nullptr;
    }
    return reply;
}

DBusMessage* Selection(DBusMessage* call, const Node& node, const char* member) {
    ComboBoxView view;
    // Null before a reply is made, so there is nothing to release; AnswerCall reports an unknown
    // method.
    if (!Combo(node, &view)) return nullptr;
    // Read before the member is known. Members without an argument leave it at -1, which the
    // branches that use it treat as no entry.
    std::int32_t index = -1;
    dbus_message_get_args(call, nullptr, DBUS_TYPE_INT32, &index, DBUS_TYPE_INVALID);
    DBusMessage* reply = dbus_message_new_method_return(call);
    DBusMessageIter iter;
    dbus_message_iter_init_append(reply, &iter);
    auto boolean = [&](bool value) {
        const dbus_bool_t b = value;
        dbus_message_iter_append_basic(&iter, DBUS_TYPE_BOOLEAN, &b);
    };
    if (!std::strcmp(member, "GetSelectedChild")) {
        // This index counts the selected children, not the entries, so only 0 can name one. With
        // the fourth entry selected, index 0 gives the item numbered 3 and index 1 gives the null
        // reference.
        if (index == 0 && view.selection >= 0)
            AppendReference(&iter, Node{NodeKind::item, node.window, view.selection});
        else
            AppendNull(&iter);
    } else if (!std::strcmp(member, "SelectChild")) {
        // Answers true as well when the entry was already selected and nothing had to be sent.
        boolean(SelectEntry(node, index));
    } else if (!std::strcmp(member, "IsChildSelected")) {
        // The test for a negative index matters when nothing is selected: the selection is then -1
        // too, and a missing index would match it.
        boolean(index >= 0 && index == view.selection);
    } else if (!std::strcmp(member, "DeselectSelectedChild") || !std::strcmp(member, "SelectAll") ||
               !std::strcmp(member, "ClearSelection") || !std::strcmp(member, "DeselectChild")) {
        // A combo box always keeps one entry selected once it has one.
        boolean(false);
    } else {
        dbus_message_unref(reply);
        return nullptr;
    }
    return reply;
}

DBusMessage* Action(DBusMessage* call, const Node& node, const char* member) {
    // -1 is no action's index, so a call without a readable argument gets an empty name and
    // presses nothing.
    std::int32_t index = -1;
    dbus_message_get_args(call, nullptr, DBUS_TYPE_INT32, &index, DBUS_TYPE_INVALID);
    DBusMessage* reply = dbus_message_new_method_return(call);
    DBusMessageIter iter, array, entry;
    dbus_message_iter_init_append(reply, &iter);
    if (!std::strcmp(member, "GetNActions")) {
        const std::int32_t count = 1;
        dbus_message_iter_append_basic(&iter, DBUS_TYPE_INT32, &count);
    } else if (!std::strcmp(member, "GetName") || !std::strcmp(member, "GetLocalizedName")) {
        AppendString(&iter, index == 0 ? kPress : "");
    } else if (!std::strcmp(member, "GetDescription") || !std::strcmp(member, "GetKeyBinding")) {
        AppendString(&iter, "");
    } else if (!std::strcmp(member, "GetActions")) {
        // One structure of three strings for the single action. The number of strings in the loop
        // must match the (sss) of the signature.
        dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "(sss)", &array);
        dbus_message_iter_open_container(&array, DBUS_TYPE_STRUCT, nullptr, &entry);
        for (const char* text : {kPress, "", ""})
            dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &text);
        dbus_message_iter_close_container(&array, &entry);
        dbus_message_iter_close_container(&iter, &array);
    } else if (!std::strcmp(member, "DoAction")) {
        // The index is tested first, so Press does not run for any other one. The result is false
        // as well when the combo box gives no view.
        const dbus_bool_t done = index == 0 && Press(node);
        dbus_message_iter_append_basic(&iter, DBUS_TYPE_BOOLEAN, &done);
    } else {
        dbus_message_unref(reply);
        return nullptr;
    }
    return reply;
}

// Needs no node, since AnswerCall has already made sure through Has that the object is the
// application. The interface's values, such as Id, are read through Properties.
DBusMessage* Application(DBusMessage* call, const char* member) {
    DBusMessage* reply = dbus_message_new_method_return(call);
    DBusMessageIter iter;
    dbus_message_iter_init_append(reply, &iter);
    // One connection for everything: no bus of the application's own to offer.
    if (!std::strcmp(member, "GetLocale") || !std::strcmp(member, "GetApplicationBusAddress")) {
        AppendString(&iter, "");
        return reply;
    }
    dbus_message_unref(reply);
    return nullptr;
}

// The bulk cache is optional: an empty one has clients ask each object.
DBusMessage* EmptyCache(DBusMessage* call) {
    // The full element signature is given although no element follows, as the type of the array is
    // part of the reply.
    DBusMessage* reply = dbus_message_new_method_return(call);
    DBusMessageIter iter, array;
    dbus_message_iter_init_append(reply, &iter);
    dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "((so)(so)(so)iiassusau)", &array);
    dbus_message_iter_close_container(&iter, &array);
    return reply;
}
}  // namespace

DBusHandlerResult AnswerCall(DBusConnection* connection, DBusMessage* call) {
    // Signals and replies that pass through here are left to the connection's other handlers.
    if (dbus_message_get_type(call) != DBUS_MESSAGE_TYPE_METHOD_CALL)
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    const char* path = dbus_message_get_path(call);
    const char* interface = dbus_message_get_interface(call);
    const char* member = dbus_message_get_member(call);
    if (!path || !member) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    // D-Bus lets a call leave out its interface. The empty string matches none of the names, so
    // such a call ends in the unknown method error, without strcmp being given a null pointer.
    if (!interface) interface = "";
    DBusMessage* reply = nullptr;
    Node node;
    // Tested before NodeAt, as this path belongs to no object in the tree.
    if (!std::strcmp(path, "/org/a11y/atspi/cache")) {
        if (!std::strcmp(interface, kCache) && !std::strcmp(member, "GetItems"))
            reply = EmptyCache(call);
    } else if (!NodeAt(path, &node)) {
        // The path comes from the caller and may be long; Error cuts it short.
        reply = Error(call, DBUS_ERROR_UNKNOWN_OBJECT, path);
    } else if (!std::strcmp(interface, kProperties)) {
        // Goes ahead of the Has check below, because the interface to test is inside the call's
        // arguments and Properties looks at it there.
        reply = Properties(call, node, member);
    } else if (!Has(node, interface)) {
    } else if (!std::strcmp(interface, kAccessible)) {
        reply = Accessible(call, node, member);
    } else if (!std::strcmp(interface, kComponent)) {
        reply = Component(call, node, member);
    } else if (!std::strcmp(interface, kSelection)) {
        reply = Selection(call, node, member);
    } else if (!std::strcmp(interface, kAction)) {
        reply = Action(call, node, member);
    } else if (!std::strcmp(interface, kApplication)) {
        reply = Application(call, member);
    }
    // Reached with null for an unknown member, an interface the object lacks, and anything but
    // GetItems at the cache's path.
    if (!reply) reply = Error(call, DBUS_ERROR_UNKNOWN_METHOD, member);
    // Still null if libdbus had no memory for the error message.
    if (reply) {
        // A caller that wants no reply gets none, but its call has been carried out by now. The
        // reference held here is released either way.
        if (!dbus_message_get_no_reply(call)) SendReply(connection, reply);
        dbus_message_unref(reply);
    }
    // Also after an error: the caller has its answer, and libdbus must not go on to other handlers
    // or add an error of its own.
    return DBUS_HANDLER_RESULT_HANDLED;
}

}  // namespace unixwin
