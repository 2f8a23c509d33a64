// A front end's input events become the queued messages the platform would make of
// them, addressed when they happen, as the platform does.
#include "keyboard_layout.h"
#include "window_core.h"

namespace unixwin {
namespace {
constexpr DWORD kInputTimeStep = 10;  // milliseconds between input events, for MSG.time

// The deepest visible window under the point, and whether the point is in its client
// area. An opened combo box list belongs to its combo box.
HWND WindowAt(int x, int y, bool* inClient) {
    const std::vector<HWND> tops = Core().topLevels;
    for (auto top = tops.rbegin(); top != tops.rend(); ++top) {
        Window* window = LookUpWindow(*top);
        if (!window || !IsShown(*top)) continue;
        for (HWND child : window->children) {
            Window* c = LookUpWindow(child);
            RECT popup;
            if (c && c->classInfo && c->classInfo->popupScreenRect && IsShown(child) &&
                c->classInfo->popupScreenRect(child, popup) && PointInRect(popup, x, y)) {
                *inClient = true;
                return child;
            }
        }
        if (!PointInRect(WindowScreenRect(*window), x, y)) continue;
        if (!PointInRect(ClientScreenRect(*window), x, y)) {
            *inClient = false;
            return *top;
        }
        HWND found = *top;
        for (bool descended = true; descended;) {
            descended = false;
            Window* current = LookUpWindow(found);
            for (auto child = current->children.rbegin(); child != current->children.rend();
                 ++child) {
                Window* c = LookUpWindow(*child);
                if (c && IsShown(*child) && PointInRect(WindowScreenRect(*c), x, y)) {
                    found = *child;
                    descended = true;
                    break;
                }
            }
        }
        *inClient = true;
        return found;
    }
    *inClient = false;
    return nullptr;
}

WPARAM MouseKeyFlags() {
    const CoreState& core = Core();
    WPARAM flags = 0;
    if (core.buttons[0]) flags |= MK_LBUTTON;
    if (core.buttons[1]) flags |= MK_RBUTTON;
    if (core.buttons[2]) flags |= MK_MBUTTON;
    if (core.keysAtInput[VK_SHIFT]) flags |= MK_SHIFT;
    if (core.keysAtInput[VK_CONTROL]) flags |= MK_CONTROL;
    return flags;
}

LPARAM ClientPoint(HWND window, int x, int y) {
    Window* w = LookUpWindow(window);
    const POINT origin = w ? ClientOrigin(*w) : POINT{0, 0};
    return MAKELPARAM(static_cast<WORD>(x - origin.x), static_cast<WORD>(y - origin.y));
}

void Tick(int x, int y) {
    Core().time += kInputTimeStep;
    Core().cursor = POINT{x, y};
}

// Where mouse input goes: the capture, else the window under the point when it is
// in a client area.
HWND MouseTarget(int x, int y) {
    if (HWND capture = GetCapture()) return capture;
    bool inClient = false;
    HWND window = WindowAt(x, y, &inClient);
    return inClient ? window : nullptr;
}
}  // namespace

void InputKey(const KeyInput& key) {
    CoreState& core = Core();
    core.time += kInputTimeStep;
    const BYTE virtualKey = key.virtualKey;
    const BYTE generic = GenericModifierKey(virtualKey);
    // Of two Shift (Ctrl, Alt) keys held, releasing one leaves the modifier down.
    const bool wasDown = RecordKeyState(
        core.keysAtInput, SidedModifierKey(virtualKey, key.scanCode, key.extended), key.down);
    const bool alt = core.keysAtInput[VK_MENU];
    const bool control = core.keysAtInput[VK_CONTROL];

    // Keys go to the focus; with nothing focused, to the active window as system keys.
    bool system = (alt && !control) || generic == VK_MENU || virtualKey == VK_F10;
    HWND target = FocusedWindow();
    if (!target) {
        target = ActiveWindow();
        system = true;
    }
    if (!target) return;

    LPARAM lParam = 1 | (static_cast<LPARAM>(key.scanCode & 0xFF) << 16);
    if (key.extended) lParam |= LPARAM{1} << 24;
    if (system && alt) lParam |= LPARAM{1} << 29;
    if (!key.down || wasDown || key.repeat) lParam |= LPARAM{1} << 30;
    if (!key.down) lParam |= LPARAM{1} << 31;
    const UINT message =
        key.down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    PostInputMessage(target, message, virtualKey, lParam);
}

void InputPointerMove(int x, int y) {
    Tick(x, y);
    if (HWND target = MouseTarget(x, y))
        PostInputMessage(target, WM_MOUSEMOVE, MouseKeyFlags(), ClientPoint(target, x, y));
}

void InputPointerButton(PointerButton button, bool pressed, int x, int y) {
    Tick(x, y);
    const int index = static_cast<int>(button);
    Core().buttons[index] = pressed;
    HWND target = GetCapture();
    if (!target) {
        bool inClient = false;
        HWND under = WindowAt(x, y, &inClient);
        // A press on a window of an inactive top-level window activates it first.
        if (pressed && under && ActiveWindow() != TopLevelOf(under))
            ActivateTopLevel(under, WA_CLICKACTIVE);
        if (inClient && IsLive(under)) target = under;
    }
    if (!target) return;
    static constexpr UINT kDown[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
    static constexpr UINT kUp[] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
    PostInputMessage(target, pressed ? kDown[index] : kUp[index], MouseKeyFlags(),
                     ClientPoint(target, x, y));
}

void InputPointerWheel(int delta, int x, int y) {
    Tick(x, y);
    // As current versions of the platform do by default, the wheel goes to the window
    // under the pointer (or the capture), not to the focus.
    HWND target = MouseTarget(x, y);
    if (!target) return;
    const WPARAM wParam = MAKEWPARAM(static_cast<WORD>(MouseKeyFlags()), static_cast<WORD>(delta));
    PostInputMessage(target, WM_MOUSEWHEEL, wParam,
                     MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
}

void InputPointerGrabLost() {
    CoreState& core = Core();
    for (bool& button : core.buttons) button = false;
    if (GetCapture()) ReleaseCapture();
}

void InputCloseRequest(HWND window) {
    window = TopLevelOf(window);
    if (!window) return;
    Core().time += kInputTimeStep;
    PostInputMessage(
        window, WM_SYSCOMMAND, SC_CLOSE,
        MAKELPARAM(static_cast<WORD>(Core().cursor.x), static_cast<WORD>(Core().cursor.y)));
}

void InputActivate(HWND window, bool active) {
    window = TopLevelOf(window);
    if (!window) return;
    if (active) {
        ActivateTopLevel(window, WA_ACTIVE);
    } else {
        DeactivateTopLevel(window);
    }
}

void InputWindowMoved(HWND window, int clientLeft, int clientTop) {
    Window* w = LookUpWindow(TopLevelOf(window));
    if (!w) return;
    const POINT origin = ClientOrigin(*w);
    const int dx = clientLeft - origin.x, dy = clientTop - origin.y;
    if (dx == 0 && dy == 0) return;
    w->rect = RECT{w->rect.left + dx, w->rect.top + dy, w->rect.right + dx, w->rect.bottom + dy};
    NotifyChanged(w->handle);
}

}  // namespace unixwin

BOOL WINAPI GetCursorPos(POINT* point) {
    if (!point) return FALSE;
    *point = unixwin::Core().cursor;
    return TRUE;
}
