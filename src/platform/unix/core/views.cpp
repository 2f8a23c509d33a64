// Read-only state of the windows, for a front end to draw and for tests to look at.
#include "window_core.h"

namespace unixwin {
namespace {
WindowKind KindOf(WindowClass windowClass) {
    switch (windowClass) {
    case WindowClass::dialog:
        return WindowKind::dialog;
    case WindowClass::comboBox:
        return WindowKind::comboBox;
    case WindowClass::trackbar:
        return WindowKind::trackbar;
    }
    return WindowKind::other;
}

// An icon handle is a one-based index into the core's icon list: handle 1 is icons[0], and a null
// handle means no icon. The result points at the stored icon, not at a copy.
const Icon* LookUpIcon(HICON icon) {
    const std::size_t index = reinterpret_cast<std::uintptr_t>(icon);
    const auto& icons = Core().icons;
    return index == 0 || index > icons.size() ? nullptr : &icons[index - 1];
}
}  // namespace

// Returns a copy, so the caller can walk it while windows come and go, though handles in it may go
// stale.
std::vector<HWND> TopLevelWindows() {
    return Core().topLevels;
}

std::vector<HWND> ChildWindows(HWND parent) {
    Window* w = LookUpWindow(parent);
    return w ? w->children : std::vector<HWND>{};
}

// Fills the view with rectangles in screen coordinates. If the window is gone it returns false and
// leaves the view untouched.
bool ViewWindow(HWND window, WindowView& view) {
    Window* w = LookUpWindow(window);
    if (!w) return false;
    view.handle = window;
    view.parent = w->parent;
    view.kind = KindOf(w->windowClass);
    view.controlId = w->controlId;
    view.style = w->style;
    view.rect = WindowScreenRect(*w);
    view.clientRect = ClientScreenRect(*w);
    // The text a window shows is what WM_GETTEXT answers: for a combo box its selection.
    view.text.clear();
    if (w->windowClass == WindowClass::comboBox) {
        // A negative selection means none, and the text stays empty.
        if (w->combo.selection >= 0)
            view.text = w->combo.items[static_cast<std::size_t>(w->combo.selection)];
    } else {
        view.text = w->text;
    }
    view.fontPixels = FontPixels(w->font);
    // Takes the ancestors into account, so a visible child of a hidden dialog counts as hidden.
    view.visible = IsShown(window);
    view.focused = FocusedWindow() == window;
    view.active = ActiveWindow() == window;
    return true;
}

bool ViewWindowIcon(HWND window, bool big, IconView& view) {
    Window* w = LookUpWindow(window);
    if (!w) return false;
    const Icon* icon = LookUpIcon(big ? w->bigIcon : w->smallIcon);
    if (!icon) return false;
    // A separate image, so its pixels can be moved into the view without emptying the stored icon.
    IconImage shown = IconForDpi(*icon);
    view.width = shown.width;
    view.height = shown.height;
    view.argb = std::move(shown.argb);
    return true;
}

}  // namespace unixwin
