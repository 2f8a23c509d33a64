// What a window does with a message its own procedure leaves alone.
#include "text.h"
#include "window_core.h"

using namespace unixwin;

LRESULT WINAPI DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = LookUpWindow(window);
    if (!w) return 0;
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageW(window, WM_CLOSE, 0, 0);
        return 0;
    case WM_SYSKEYDOWN:
        // Alt+F4 asks the top-level window to close, as its close box does.
        if (wParam == VK_F4 && (lParam & (LPARAM{1} << 29)))
            PostMessageW(TopLevelOf(window), WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_MOUSEWHEEL:
        // A window that does not scroll passes the wheel to its parent.
        if (w->parent) return SendMessageW(w->parent, message, wParam, lParam);
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE) MoveFocus(window);
        return 0;
    case WM_GETTEXT:
        return CopyText(w->text, reinterpret_cast<LPWSTR>(lParam), static_cast<int>(wParam));
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(w->text.size());
    case WM_SETTEXT:
        w->text = TextFrom(reinterpret_cast<LPCWSTR>(lParam));
        NotifyChanged(window);
        return TRUE;
    case WM_SETICON: {
        HICON& slot = wParam == ICON_BIG ? w->bigIcon : w->smallIcon;
        const HICON previous = slot;
        slot = reinterpret_cast<HICON>(lParam);
        NotifyChanged(window);
        return reinterpret_cast<LRESULT>(previous);
    }
    case WM_GETICON:
        return reinterpret_cast<LRESULT>(wParam == ICON_BIG ? w->bigIcon : w->smallIcon);
    }
    return 0;
}
