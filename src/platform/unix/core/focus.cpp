// Keyboard focus, activation of top-level windows and mouse capture, with the
// messages the platform sends for each change.
#include "window_core.h"

namespace unixwin {

HWND MoveFocus(HWND window) {
    CoreState& core = Core();
    const HWND previous = core.focus;
    if (previous == window) return previous;
    core.focus = window;
    // Like the platform, GetFocus already answers the new window during WM_KILLFOCUS.
    if (IsLive(previous)) SendMessageW(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
    if (core.focus == window && IsLive(window))
        SendMessageW(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    NotifyChanged(window ? window : previous);
    return previous;
}

void DeactivateTopLevel(HWND window) {
    CoreState& core = Core();
    if (core.active != window) return;
    core.active = nullptr;
    SendMessageW(window, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
    if (IsAncestorOrSelf(window, core.focus)) MoveFocus(nullptr);
    NotifyChanged(window);
}

// The default handling of WM_ACTIVATE gives the focus out: to the window itself, or
// for a dialog to its remembered or first tab-stop control.
void ActivateTopLevel(HWND window, WORD how) {
    CoreState& core = Core();
    window = TopLevelOf(window);
    if (!window || core.active == window) return;
    const HWND previous = core.active;
    if (previous) DeactivateTopLevel(previous);
    core.active = window;
    SendMessageW(window, WM_ACTIVATE, MAKEWPARAM(how, 0), reinterpret_cast<LPARAM>(previous));
    NotifyChanged(window);
}

HWND FocusedWindow() {
    return IsLive(Core().focus) ? Core().focus : nullptr;
}

HWND ActiveWindow() {
    return IsLive(Core().active) ? Core().active : nullptr;
}

}  // namespace unixwin

using namespace unixwin;

HWND WINAPI SetFocus(HWND window) {
    if (!window) return MoveFocus(nullptr);
    Window* w = LookUpWindow(window);
    if (!w || (w->style & WS_DISABLED)) return nullptr;
    const HWND previous = Core().focus;
    const HWND top = TopLevelOf(window);
    if (Core().active != top) ActivateTopLevel(top, WA_ACTIVE);
    if (!IsLive(window)) return nullptr;
    MoveFocus(window);
    return previous;
}

HWND WINAPI GetFocus() {
    return FocusedWindow();
}

HWND WINAPI GetActiveWindow() {
    return ActiveWindow();
}

HWND WINAPI SetCapture(HWND window) {
    CoreState& core = Core();
    const HWND previous = core.capture;
    if (!IsLive(window)) return previous;
    core.capture = window;
    if (previous && previous != window && IsLive(previous))
        SendMessageW(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
    return previous;
}

BOOL WINAPI ReleaseCapture() {
    CoreState& core = Core();
    const HWND previous = core.capture;
    core.capture = nullptr;
    if (IsLive(previous)) SendMessageW(previous, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND WINAPI GetCapture() {
    return IsLive(Core().capture) ? Core().capture : nullptr;
}
