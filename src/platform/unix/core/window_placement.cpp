// Where windows are and whether they show: ShowWindow, SetWindowPos and the rectangles.
#include "window_core.h"

using namespace unixwin;

namespace {
// A mode missing from the list, such as SW_SHOWNA, SW_MINIMIZE or SW_HIDE, gives false, and
// ShowWindow then shows the window without activating it.
bool ShowModeActivates(int showMode) {
    switch (showMode) {
    case SW_SHOWNORMAL:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMAXIMIZED:
    case SW_SHOW:
    case SW_RESTORE:
    case SW_SHOWDEFAULT:
        return true;
    }
    return false;
}

// SW_SHOWMINIMIZED counts here and in ShowModeActivates as well: that window is minimized and
// still becomes the active one.
bool ShowModeMinimizes(int showMode) {
    return showMode == SW_SHOWMINIMIZED || showMode == SW_MINIMIZE ||
           showMode == SW_SHOWMINNOACTIVE;
}
}  // namespace

// The result is the visibility before the call, not success: FALSE comes back both for a stale
// handle and for a window that was hidden until now.
BOOL WINAPI ShowWindow(HWND window, int showMode) {
    Window* w = LookUpWindow(window);
    if (!w) return FALSE;
    const bool wasVisible = (w->style & WS_VISIBLE) != 0;
    const bool show = showMode != SW_HIDE;
    if (show != wasVisible) {
        // Sent before the style bit changes, so the procedure still finds the old visibility in
        // the style. It may also destroy the window, hence the second lookup.
        SendMessageW(window, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
        w = LookUpWindow(window);
        if (!w) return wasVisible ? TRUE : FALSE;
        if (show) {
            w->style |= WS_VISIBLE;
        } else {
            w->style &= ~WS_VISIBLE;
        }
    }
    // Hiding leaves WS_MINIMIZE as it was, while a show mode that does not minimize clears it.
    if (show) {
        if (ShowModeMinimizes(showMode)) {
            w->style |= WS_MINIMIZE;
        } else {
            w->style &= ~WS_MINIMIZE;
        }
    }
    NotifyChanged(window);
    if (!w->parent) {
        if (show && ShowModeActivates(showMode)) {
            ActivateTopLevel(window, WA_ACTIVE);
        } else if (!show) {
            DeactivateTopLevel(window);
        }
    } else if (!show && IsAncestorOrSelf(window, Core().focus)) {
        // A hidden child must not keep the keyboard, whether it has the focus itself or one of its
        // descendants has.
        MoveFocus(w->parent);
    }
    return wasVisible ? TRUE : FALSE;
}

BOOL WINAPI IsWindowVisible(HWND window) {
    return IsShown(window) ? TRUE : FALSE;
}

// The window sees the new place in WM_WINDOWPOSCHANGING first and may change it; a
// drop-down combo box keeps the height of its closed box there.
BOOL WINAPI SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    Window* w = LookUpWindow(window);
    if (!w) return FALSE;
    WINDOWPOS place{window, insertAfter, x, y, cx, cy, flags};
    // The parts the caller wants kept are filled in from the current rectangle, so that the
    // procedure gets a complete place whatever the flags.
    if (flags & SWP_NOMOVE) {
        place.x = w->rect.left;
        place.y = w->rect.top;
    }
    if (flags & SWP_NOSIZE) {
        place.cx = w->rect.right - w->rect.left;
        place.cy = w->rect.bottom - w->rect.top;
    }
    SendMessageW(window, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&place));
    w = LookUpWindow(window);
    if (!w) return FALSE;
    // Built from what the procedure left in place, not from the arguments. RECT holds edges, not
    // sizes: x 10 with cx 50 gives left 10 and right 60.
    w->rect = RECT{place.x, place.y, place.x + place.cx, place.y + place.cy};
    NotifyChanged(window);
    // SW_SHOWNA shows the window without taking the activation from another. With both flags set,
    // it is shown and then hidden.
    if (flags & SWP_SHOWWINDOW) ShowWindow(window, SW_SHOWNA);
    if (flags & SWP_HIDEWINDOW) ShowWindow(window, SW_HIDE);
    SendMessageW(window, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&place));
    return TRUE;
}

BOOL WINAPI GetWindowRect(HWND window, RECT* rect) {
    Window* w = LookUpWindow(window);
    if (!w || !rect) return FALSE;
    *rect = WindowScreenRect(*w);
    return TRUE;
}

BOOL WINAPI GetClientRect(HWND window, RECT* rect) {
    Window* w = LookUpWindow(window);
    if (!w || !rect) return FALSE;
    // Moved to the origin, so only the size survives: a client area from 110 to 410 across gives
    // left 0 and right 300.
    const RECT client = ClientScreenRect(*w);
    *rect = RECT{0, 0, client.right - client.left, client.bottom - client.top};
    return TRUE;
}

int WINAPI GetWindowTextW(HWND window, LPWSTR text, int capacity) {
    if (!text || capacity <= 0) return 0;
    // Ended before the message goes out, so the caller reads an empty string if nothing is
    // written.
    text[0] = 0;
    return static_cast<int>(SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(capacity),
                                         reinterpret_cast<LPARAM>(text)));
}

int WINAPI GetWindowTextLengthW(HWND window) {
    return static_cast<int>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
}

BOOL WINAPI SetWindowTextW(HWND window, LPCWSTR text) {
    return SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}
