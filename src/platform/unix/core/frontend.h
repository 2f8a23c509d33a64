// The window core's boundary with a front end (headless for tests, X11 for the desktop).
// A front end owns the event source and the pixels; the core owns windows, focus, the
// message queue and the controls. Input goes in through the Input* calls; what there is
// to draw comes out through the read-only views. All calls come from the one thread
// that runs WinMain.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "win32_api.h"

namespace unixwin {

struct FrontEnd {
    // GetMessageW calls this when no message waits. Deliver input with the Input* calls
    // (waiting for it if need be) and return true; return false when no input will ever
    // come again, and GetMessageW then fails with -1.
    bool (*waitForInput)(void* context) = nullptr;
    // Something a front end draws changed: a window appeared, moved, was shown, hidden or
    // destroyed, changed its text, icon, font, focus or control state, or was laid out
    // again at a new DPI (then every window of it is reported). May be null.
    void (*windowChanged)(void* context, HWND window) = nullptr;
    void* context = nullptr;
};

// The core keeps a copy; nullptr removes the front end.
void SetFrontEnd(const FrontEnd* frontEnd);

// ---- Input in ----

struct KeyInput {
    std::uint8_t virtualKey = 0;  // the Windows virtual-key code (VK_*, 'A'..'Z', '0'..'9')
    std::uint16_t scanCode = 0;   // set-1 scan code, bits 16-23 of lParam
    bool down = true;
    bool extended = false;  // bit 24 of lParam
    // An auto-repeat key-down. The core also treats a key-down of a key it already
    // holds as a repeat.
    bool repeat = false;
};
// Posts WM_KEYDOWN/WM_KEYUP to the focused window, or WM_SYSKEYDOWN/WM_SYSKEYUP while
// Alt is held or when nothing has the focus (then to the active window).
void InputKey(const KeyInput& key);

enum class PointerButton { left, right, middle };
// Screen pixels. Mouse messages go to the window holding the capture, else to the
// visible window under the point; a press on an inactive top-level window activates it.
void InputPointerMove(int x, int y);
void InputPointerButton(PointerButton button, bool pressed, int x, int y);
// WHEEL_DELTA (120) per notch, up positive; to the capture, else the window under the point.
void InputPointerWheel(int delta, int x, int y);
// The pointer left the front end's hands with no button release to come (its window went
// away, another client took the pointer): the buttons are up, and the capture ends with
// WM_CAPTURECHANGED, as when the platform takes the capture away.
void InputPointerGrabLost();

// The close box or the window manager's close request: WM_SYSCOMMAND SC_CLOSE.
void InputCloseRequest(HWND window);
// The desktop gave a top-level window the input focus, or took it away.
void InputActivate(HWND window, bool active);

// The desktop put a top-level window somewhere else (its window manager placed it, the
// user moved it): its client area's top-left is now there, in screen pixels.
void InputWindowMoved(HWND window, int clientLeft, int clientTop);

// ---- Geometry ----

// The screen the windows are placed on (DS_CENTER centres on it); 1024 x 768 at start.
void SetScreenSize(int width, int height);
// The screen's dots per inch, which every metric follows (see metrics.h): 96 at start,
// kept within 96..480. Before the first window it only sets the metrics. Windows that
// exist are laid out again at once, each top-level window as the platform does when one
// moves to a monitor of another DPI: its top-left stays where it is (moving it is the
// front end's call, through InputWindowMoved), its size, its controls, their font, lists
// and icons become what a window made at that DPI has, and every window of it is
// reported through windowChanged. An opened list stays open and a drag goes on. The
// screen's size stays as SetScreenSize last gave it: set that too if the scale changed it.
void SetDpi(int dpi);

// ---- Read-only state for painting ----

enum class WindowKind { dialog, comboBox, trackbar, other };

struct WindowView {
    HWND handle = nullptr;
    HWND parent = nullptr;
    WindowKind kind = WindowKind::other;
    int controlId = 0;
    std::uint32_t style = 0;
    RECT rect{};        // screen pixels
    RECT clientRect{};  // screen pixels
    std::u16string text;
    int fontPixels = 0;    // the pixel size of the font WM_SETFONT gave it; 0 for none
    bool visible = false;  // itself and every ancestor shown
    bool focused = false;
    bool active = false;  // for top-level windows
};

struct IconView {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;  // rows top first, 0xAARRGGBB
};

// Top-level windows in creation order, then a window's children in creation order.
std::vector<HWND> TopLevelWindows();
std::vector<HWND> ChildWindows(HWND parent);
// Each is false when the handle names no live window of that kind.
bool ViewWindow(HWND window, WindowView& view);
bool ViewWindowIcon(HWND window, bool big, IconView& view);
HWND FocusedWindow();
HWND ActiveWindow();

// ---- Between runs ----

// Forgets every window, message, key and button state, capture, accelerator table and
// icon without sending a message, removes the front end and puts the screen size and DPI
// back to their starting values. Handles given out before stay stale: none is ever reused.
void ResetWindowCore();

}  // namespace unixwin
