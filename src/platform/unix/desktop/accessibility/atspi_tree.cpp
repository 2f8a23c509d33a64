#include "atspi_tree.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "controls.h"
#include "frontend.h"
#include "utf8_text.h"

namespace unixwin {
namespace {
// The decimal window handle follows the final letter directly, as in w4660.
constexpr char kPrefix[] = "/org/a11y/atspi/accessible/w";

bool View(HWND window, WindowView* view) {
    // A default node has no window, so null is turned away here before the lookup.
    return window && ViewWindow(window, *view);
}

// Top-level dialogs the user can see; the opened lists belong to their combo boxes.
std::vector<HWND> ShownDialogs() {
    std::vector<HWND> shown;
    // The order of the top-level windows is kept, and it becomes the dialogs' index under the
    // application.
    for (HWND top : TopLevelWindows()) {
        WindowView view;
        if (View(top, &view) && view.visible && view.kind == WindowKind::dialog)
            shown.push_back(top);
    }
    return shown;
}

int CountOf(HWND combo) {
    ComboBoxView view;
    // Zero for a window that is no combo box, so loops over entries do nothing and range checks
    // refuse every index.
    return ViewComboBox(combo, view) ? static_cast<int>(view.items.size()) : 0;
}

void Set(std::uint32_t bits[2], int state) {
    // States are numbered across both words: state 37 is bit 5 of bits[1], as 37 / 32 = 1 and 37 %
    // 32 = 5. A number outside 0 to 63 would write past the array.
    bits[state / 32] |= 1u << (state % 32);
}

// A window the user can reach: enabled, and shown with its ancestors.
void WindowStates(const WindowView& view, std::uint32_t bits[2]) {
    if (!(view.style & WS_DISABLED)) {
        Set(bits, state::enabled);
        Set(bits, state::sensitive);
    }
    if (view.visible) {
        Set(bits, state::visible);
        Set(bits, state::showing);
    }
}

// Whether the entry is among the rows the opened list shows.
bool EntryShown(const ComboBoxView& combo, int item) {
    // With topIndex 3 and 5 visible entries, items 3 to 7 are shown and item 8 is not.
    return combo.dropped && item >= combo.topIndex && item < combo.topIndex + combo.visibleEntries;
}
}  // namespace

bool operator==(const Node& a, const Node& b) {
    // The entry number counts for windows and lists too, so nodes of those kinds match only when
    // they carry the same filler value there, which ChildrenOf sets to -1.
    return a.kind == b.kind && a.window == b.window && a.item == b.item;
}

bool IsComboBox(HWND window) {
    WindowView view;
    return View(window, &view) && view.kind == WindowKind::comboBox;
}

bool IsTrackbar(HWND window) {
    WindowView view;
    return View(window, &view) && view.kind == WindowKind::trackbar;
}

std::string PathOf(const Node& node) {
    if (node.kind == NodeKind::application) return kRootPath;
    // Large enough for the longest path: 28 characters of prefix, up to 20 digits of handle, and
    // "/list/i" with an int.
    char path[96];
    const auto handle =
        static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(node.window));
    switch (node.kind) {
    case NodeKind::list:
        std::snprintf(path, sizeof path, "%s%llu/list", kPrefix, handle);
        break;
    case NodeKind::item:
        // Entry 2 of the combo box with handle 4660 ends in w4660/list/i2. Digits and letters are
        // all that D-Bus allows in a path element besides the underscore.
        std::snprintf(path, sizeof path, "%s%llu/list/i%d", kPrefix, handle, node.item);
        break;
    default:
        std::snprintf(path, sizeof path, "%s%llu", kPrefix, handle);
        break;
    }
    return path;
}

// The reverse of PathOf. The node is overwritten even when the answer is false, so callers must
// not use it then.
bool NodeAt(const char* path, Node* node) {
    *node = Node{};
    if (!std::strcmp(path, kRootPath)) return true;
    const std::size_t prefix = sizeof kPrefix - 1;
    if (std::strncmp(path, kPrefix, prefix) != 0) return false;
    char* rest = nullptr;
    const unsigned long long handle = std::strtoull(path + prefix, &rest, 10);
    // No digit was read, so there is no handle to look up.
    if (rest == path + prefix) return false;
    node->window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(handle));
    WindowView view;
    // The number came from the client and may name no window, so it is looked up before the rest
    // of the path counts.
    if (!View(node->window, &view)) return false;
    if (!*rest) {
        node->kind = NodeKind::window;
        return true;
    }
    if (view.kind != WindowKind::comboBox || std::strncmp(rest, "/list", 5) != 0) return false;
    rest += 5;
    if (!*rest) {
        node->kind = NodeKind::list;
        return true;
    }
    if (std::strncmp(rest, "/i", 2) != 0) return false;
    char* end = nullptr;
    const long item = std::strtol(rest + 2, &end, 10);
    // Needs at least one digit, nothing after it, and an entry that exists now: with 3 entries, i2
    // passes and i3 fails. The range is checked while the number is still a long, so the cast
    // below cannot cut it.
    if (end == rest + 2 || *end || item < 0 || item >= CountOf(node->window)) return false;
    node->kind = NodeKind::item;
    node->item = static_cast<int>(item);
    return true;
}

bool ParentOf(const Node& node, Node* parent) {
    *parent = Node{};
    switch (node.kind) {
    case NodeKind::application:
        return false;
    case NodeKind::window: {
        WindowView view;
        // A window without a parent belongs to the application, which is what the cleared node
        // already means. A window that no longer exists gets the same answer.
        if (View(node.window, &view) && view.parent) {
            parent->kind = NodeKind::window;
            parent->window = view.parent;
        }
        return true;
    }
    case NodeKind::list:
        parent->kind = NodeKind::window;
        parent->window = node.window;
        return true;
    case NodeKind::item:
        parent->kind = NodeKind::list;
        parent->window = node.window;
        return true;
    }
    return false;
}

std::vector<Node> ChildrenOf(const Node& node) {
    std::vector<Node> children;
    switch (node.kind) {
    case NodeKind::application:
        for (HWND dialog : ShownDialogs()) children.push_back({NodeKind::window, dialog, -1});
        break;
    case NodeKind::window:
        // The list is a child whether it is open or closed, and only its states differ. Any child
        // windows of a combo box are not reported.
        if (IsComboBox(node.window)) {
            children.push_back({NodeKind::list, node.window, -1});
            break;
        }
        for (HWND child : ChildWindows(node.window))
            children.push_back({NodeKind::window, child, -1});
        break;
    case NodeKind::list:
        for (int i = 0, n = CountOf(node.window); i < n; ++i)
            children.push_back({NodeKind::item, node.window, i});
        break;
    case NodeKind::item:
        break;
    }
    return children;
}

int IndexInParent(const Node& node) {
    Node parent;
    if (!ParentOf(node, &parent)) return -1;
    // An entry's number is its index, so there is no need to build the whole list of siblings.
    if (node.kind == NodeKind::item) return node.item;
    const std::vector<Node> siblings = ChildrenOf(parent);
    for (std::size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i] == node) return static_cast<int>(i);
    }
    // Reached when the parent does not list the node, as with a hidden dialog, which ShownDialogs
    // leaves out.
    return -1;
}

std::uint32_t RoleOf(const Node& node) {
    switch (node.kind) {
    case NodeKind::application:
        return role::application;
    // A combo box's list is a menu of items, as toolkits give it: a screen reader takes
    // a combo box's menu as part of it, and speaks a new entry alone, where a list of its
    // own would be told with its count first.
    case NodeKind::list:
        return role::menu;
    case NodeKind::item:
        return role::menuItem;
    case NodeKind::window:
        break;
    }
    WindowView view;
    if (!View(node.window, &view)) return role::unknown;
    switch (view.kind) {
    case WindowKind::dialog:
        return role::dialog;
    case WindowKind::comboBox:
        return role::comboBox;
    case WindowKind::trackbar:
        return role::slider;
    case WindowKind::other:
        break;
    }
    return role::unknown;
}

const char* RoleName(std::uint32_t role) {
    switch (role) {
    case role::application:
        return "application";
    case role::dialog:
        return "dialog";
    case role::comboBox:
        return "combo box";
    case role::menu:
        return "menu";
    case role::menuItem:
        return "menu item";
    case role::slider:
        return "slider";
    }
    return "unknown";
}

// A window's own text, as the platform names a window by it; an entry is named by its
// text, and a combo box, which has no label here, by its selected entry's, as toolkits
// name one (a screen reader's flat review reads a control by its name); the slider has
// no name.
std::string NameOf(const Node& node, const std::string& applicationName) {
    switch (node.kind) {
    case NodeKind::application:
        return applicationName;
    case NodeKind::list:
        return "";
    case NodeKind::item: {
        ComboBoxView combo;
        if (!ViewComboBox(node.window, combo) || node.item >= static_cast<int>(combo.items.size()))
            return "";
        return Utf8FromUtf16(combo.items[static_cast<std::size_t>(node.item)]);
    }
    case NodeKind::window:
        break;
    }
    WindowView view;
    if (!View(node.window, &view)) return "";
    if (view.kind == WindowKind::comboBox) {
        ComboBoxView combo;
        if (!ViewComboBox(node.window, combo) || combo.selection < 0 ||
            combo.selection >= static_cast<int>(combo.items.size()))
            return "";
        return Utf8FromUtf16(combo.items[static_cast<std::size_t>(combo.selection)]);
    }
    if (view.kind != WindowKind::dialog) return "";
    return Utf8FromUtf16(view.text);
}

bool HasState(const std::uint32_t bits[2], int state) {
    return (bits[state / 32] >> (state % 32) & 1u) != 0;
}

void StatesOf(const Node& node, std::uint32_t bits[2]) {
    // Cleared before any early return, so the application and vanished windows report an empty set
    // instead of whatever the caller's array held.
    bits[0] = bits[1] = 0;
    if (node.kind == NodeKind::application) return;
    WindowView view;
    if (!View(node.window, &view)) return;
    if (node.kind == NodeKind::list || node.kind == NodeKind::item) {
        ComboBoxView combo;
        if (!ViewComboBox(node.window, combo)) return;
        if (!(view.style & WS_DISABLED)) {
            Set(bits, state::enabled);
            Set(bits, state::sensitive);
        }
        // An open list counts as shown only while its combo box is visible too.
        const bool shown = view.visible && combo.dropped;
        if (node.kind == NodeKind::list) {
            if (shown) {
                Set(bits, state::visible);
                Set(bits, state::showing);
            }
            return;
        }
        // Selectable and selected hold while the list is closed as well, whereas visible and
        // showing depend on the row being on view.
        Set(bits, state::selectable);
        if (node.item == combo.selection) Set(bits, state::selected);
        if (shown && EntryShown(combo, node.item)) {
            Set(bits, state::visible);
            Set(bits, state::showing);
        }
        return;
    }
    WindowStates(view, bits);
    switch (view.kind) {
    case WindowKind::dialog:
        if (view.active) Set(bits, state::active);
        // Dialogs report active and return here, so the focused state below is left to the other
        // windows.
        return;
    case WindowKind::comboBox: {
        ComboBoxView combo;
        const bool dropped = ViewComboBox(node.window, combo) && combo.dropped;
        Set(bits, state::focusable);
        Set(bits, state::expandable);
        Set(bits, state::hasPopup);
        // Exactly one of the two is set, and a failed view counts as collapsed.
        Set(bits, dropped ? state::expanded : state::collapsed);
        break;
    }
    case WindowKind::trackbar:
        Set(bits, state::focusable);
        Set(bits, state::horizontal);
        break;
    case WindowKind::other:
        break;
    }
    if (view.focused) Set(bits, state::focused);
}

// Leaves the rectangle untouched when it returns false, which happens for the application, a
// vanished window, a closed list and an entry scrolled out of view.
bool ExtentsOf(const Node& node, RECT* rect) {
    if (node.kind == NodeKind::application) return false;
    WindowView view;
    if (!View(node.window, &view)) return false;
    if (node.kind == NodeKind::window) {
        *rect = view.rect;
        return true;
    }
    ComboBoxView combo;
    if (!ViewComboBox(node.window, combo) || !combo.dropped) return false;
    if (node.kind == NodeKind::list) {
        *rect = combo.listRect;
        return true;
    }
    if (!EntryShown(combo, node.item)) return false;
    // The second argument tells the layout whether there are more entries than fit: 12 entries
    // with 8 visible give true. Rows count from the top of the view, so entry 5 with topIndex 3 is
    // row 2.
    const ComboListParts parts = LayOutComboList(
        combo.listRect, static_cast<int>(combo.items.size()) > combo.visibleEntries);
    *rect = ComboListRow(parts, node.item - combo.topIndex);
    return true;
}

HWND TopLevelOf(const Node& node) {
    // The application node has no window, so the loop ends at once and null comes back, which
    // InCoordinates takes as nothing to shift by.
    HWND window = node.window;
    WindowView view;
    while (View(window, &view) && view.parent) window = view.parent;
    return window;
}

}  // namespace unixwin
