// The window core's own state: the table of windows behind the handles, the message
// queues, focus, activation, capture and key state. Shared by the layer's files, never
// seen by the program or a front end.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "frontend.h"
#include "metrics.h"
#include "win32_api.h"

namespace unixwin {

enum class WindowClass { dialog, comboBox, trackbar };

struct ComboBoxState {
    std::vector<std::u16string> items;
    int selection = -1;
    bool dropped = false;
    // The rows the opened list has room for, from the height the template or SetWindowPos
    // gave the box with its list. Kept as rows, not pixels, so that a new DPI shows the
    // same entries at the new row height, as the same height asked for at that DPI does.
    int listRows = 1;
    int topIndex = 0;
    int hotIndex = -1;
    bool openingPressHeld = false;  // the press that opened the list is not yet released
};

struct TrackbarState {
    int position = 0;
    int minimum = 0;
    int maximum = 100;
    int lineSize = 1;
    int pageSize = 20;
    bool dragging = false;
    int grabOffset = 0;   // from the thumb's centre to the pointer, while dragging
    bool paging = false;  // a click in the channel waits for its release
    int wheelDelta = 0;   // wheel movement short of a notch, as a fine wheel gives it
};

struct Window;

// What a window class gives the core when one of its windows is made: its procedure, the
// set-up it needs, and the part of it drawn outside its rectangle (an opened list) that
// takes the pointer there. The room that owns the class fills it in, so the core never
// needs to know the classes above it.
struct WindowClassInfo {
    WindowClass windowClass;
    WNDPROC procedure;
    void (*init)(Window& window);                      // may be null
    bool (*popupScreenRect)(HWND window, RECT& rect);  // may be null; false when none is shown
};

// Where a dialog's template put a window, in dialog units, so that a new DPI lays it out
// from them again rather than from pixels rounded at the old one.
struct TemplatePlace {
    bool known = false;
    int x = 0, y = 0, cx = 0, cy = 0;
};

struct Window {
    HWND handle = nullptr;
    HWND parent = nullptr;  // null for a top-level window
    std::vector<HWND> children;
    WindowClass windowClass = WindowClass::dialog;
    const WindowClassInfo* classInfo = nullptr;
    WNDPROC procedure = nullptr;
    DLGPROC dialogProcedure = nullptr;
    LRESULT dialogResult = 0;  // DWLP_MSGRESULT
    LONG_PTR dialogUser = 0;   // DWLP_USER
    LONG_PTR userData = 0;     // GWLP_USERDATA
    int controlId = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    RECT rect{};  // in the parent's client coordinates; screen coordinates when top-level
    std::u16string text;
    bool destroying = false;
    HWND savedFocus = nullptr;  // dialogs: the control that gets the focus back
    HICON bigIcon = nullptr;
    HICON smallIcon = nullptr;
    HFONT font = nullptr;  // WM_SETFONT's
    int dpi = DefaultDpi;  // the DPI the window is laid out at
    TemplatePlace templatePlace;
    ComboBoxState combo;
    TrackbarState trackbar;
};

struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;  // rows top first, 0xAARRGGBB
};

struct Icon {
    IconImage loaded;              // the size LoadImageW was asked for
    std::vector<IconImage> group;  // every image of its resource, for other DPIs
};

// The icon as it shows at the current DPI: its loaded size grown by DPI / 96, taken from
// the group's image of that size, else drawn from the nearest larger one (or the largest)
// as the platform stretches an icon it lacks the size of. At 96 DPI, the loaded image.
IconImage IconForDpi(const Icon& icon);

struct CoreState {
    std::map<std::uintptr_t, std::unique_ptr<Window>> windows;  // live ones only
    std::vector<std::unique_ptr<Window>> destroyed;             // freed when no procedure runs
    std::vector<HWND> topLevels;
    int procedureDepth = 0;

    std::deque<MSG> posted;
    std::deque<MSG> input;  // taken after posted messages, as the platform orders them
    bool quitPending = false;
    int quitCode = 0;
    DWORD time = 0;

    HWND focus = nullptr;
    HWND active = nullptr;
    HWND capture = nullptr;
    std::array<bool, 256> keysAtInput{};    // as the front end reported them
    std::array<bool, 256> keysAtMessage{};  // as of the last key message fetched
    std::array<bool, 256> keysToggled{};
    bool buttons[3] = {false, false, false};
    POINT cursor{};

    int screenWidth = DefaultScreenWidth;
    int screenHeight = DefaultScreenHeight;
    int dpi = DefaultDpi;
    FrontEnd frontEnd;

    std::vector<std::vector<ACCEL>> acceleratorTables;
    std::vector<Icon> icons;
    std::vector<int> fontPixels;  // behind each font handle, in the order they were made
};

CoreState& Core();

// The dialog font at the current DPI, as a handle kept until the core is reset. Handles
// are indices from 1, never given out twice.
HFONT MakeDialogFont();
int FontPixels(HFONT font);  // 0 for no font

// The live window behind a handle, or null for a stale or foreign one. Never keep the
// pointer across a call that can run a window procedure: look the handle up again.
Window* LookUpWindow(HWND handle);
bool IsLive(HWND handle);

HWND CreateCoreWindow(const WindowClassInfo& windowClass, HWND parent, DWORD style,
                      const RECT& rect, int controlId, const std::u16string& text);

// Geometry, in screen pixels.
RECT WindowScreenRect(const Window& window);
RECT ClientScreenRect(const Window& window);
POINT ClientOrigin(const Window& window);
bool PointInRect(const RECT& rect, int x, int y);
HWND TopLevelOf(HWND handle);
bool IsAncestorOrSelf(HWND ancestor, HWND handle);
bool IsShown(HWND handle);  // itself and every ancestor visible

// Runs a window procedure, keeping count so destroyed windows are freed only when none
// is on the stack.
LRESULT RunProcedure(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void FreeDestroyedWindows();

void PostCoreMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostInputMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void NotifyChanged(HWND window);

// Focus and activation, with the messages the platform sends.
HWND MoveFocus(HWND window);  // returns the window that had it
void ActivateTopLevel(HWND window, WORD how);
void DeactivateTopLevel(HWND window);

}  // namespace unixwin
