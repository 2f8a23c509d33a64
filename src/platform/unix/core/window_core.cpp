/*
 * Keeps the tree of windows: creates them, finds them by handle, works out their screen
 * rectangles, runs their procedures and destroys them. All of this shares the one CoreState that
 * Core returns, whose windows map owns each live window. Parents and children refer to each other
 * by handle, so code looks a handle up again after running a procedure, and null means the window
 * is gone. Destruction moves a window from that map to the destroyed list, which
 * FreeDestroyedWindows empties once no procedure is running.
 */
#include "window_core.h"

#include <algorithm>

namespace unixwin {
namespace {
// Handles count up from here and are never handed out twice, so a stale handle can
// never reach a newer window. Small enough to survive a trip through 32 bits.
constexpr std::uintptr_t kFirstWindowHandle = 0x10010;
constexpr std::uintptr_t kWindowHandleStep = 4;
// The first windows get 0x10010, 0x10014 and so on. ResetWindowCore does not rewind this, so
// handles from before a reset stay dead after it.
std::uintptr_t nextWindowHandle = kFirstWindowHandle;

std::uintptr_t Key(HWND handle) {
    return reinterpret_cast<std::uintptr_t>(handle);
}

// Relies on the parent still being live, which holds because SendFinalDestroy removes children
// before their parent.
void Unlink(Window& window) {
    std::vector<HWND>* siblings = &Core().topLevels;
    if (Window* parent = LookUpWindow(window.parent)) siblings = &parent->children;
    siblings->erase(std::remove(siblings->begin(), siblings->end(), window.handle),
                    siblings->end());
}

void SendDestroy(HWND handle) {
    SendMessageW(handle, WM_DESTROY, 0, 0);
    // Looked up only after the message, because the handler may have changed the tree.
    Window* window = LookUpWindow(handle);
    if (!window) return;
    // A copy, since a handler that creates or destroys a child would change the vector under the
    // loop.
    const std::vector<HWND> children = window->children;
    for (HWND child : children) {
        if (Window* c = LookUpWindow(child)) {
            // Set before the child hears WM_DESTROY, so a DestroyWindow on it from a handler
            // returns FALSE instead of starting a second teardown.
            c->destroying = true;
            SendDestroy(child);
        }
    }
}

// Children go first, as the platform sends WM_NCDESTROY.
void SendFinalDestroy(HWND handle) {
    Window* window = LookUpWindow(handle);
    if (!window) return;
    const std::vector<HWND> children = window->children;
    for (HWND child : children) SendFinalDestroy(child);
    SendMessageW(handle, WM_NCDESTROY, 0, 0);
    window = LookUpWindow(handle);
    if (!window) return;
    Unlink(*window);
    auto found = Core().windows.find(Key(handle));
    // The window is kept alive here because callers further up the stack may still hold a pointer
    // to it. Once the map entry is erased, LookUpWindow no longer finds it.
    Core().destroyed.push_back(std::move(found->second));
    Core().windows.erase(found);
}
}  // namespace

CoreState& Core() {
    static CoreState core;
    return core;
}

Window* LookUpWindow(HWND handle) {
    if (!handle) return nullptr;
    auto found = Core().windows.find(Key(handle));
    return found == Core().windows.end() ? nullptr : found->second.get();
}

bool IsLive(HWND handle) {
    return LookUpWindow(handle) != nullptr;
}

HWND CreateCoreWindow(const WindowClassInfo& windowClass, HWND parent, DWORD style,
                      const RECT& rect, int controlId, const std::u16string& text) {
    auto window = std::make_unique<Window>();
    HWND handle = reinterpret_cast<HWND>(nextWindowHandle);
    nextWindowHandle += kWindowHandleStep;
    window->handle = handle;
    window->parent = parent;
    window->windowClass = windowClass.windowClass;
    // Only the address is kept, so the class info must outlive the window.
    window->classInfo = &windowClass;
    window->procedure = windowClass.procedure;
    window->style = style;
    window->rect = rect;
    window->controlId = controlId;
    window->text = text;
    window->dpi = Core().dpi;
    // Runs before the window enters the map, so LookUpWindow does not find the handle yet and init
    // must work on the reference it is given.
    if (windowClass.init) windowClass.init(*window);
    // With a null parent, or one no longer live, the window joins the top levels.
    if (Window* p = LookUpWindow(parent)) {
        p->children.push_back(handle);
    } else {
        Core().topLevels.push_back(handle);
    }
    Core().windows[Key(handle)] = std::move(window);
    NotifyChanged(handle);
    return handle;
}

// A window's rect is relative to its parent's client area. ClientOrigin calls back into this
// function for the parent, so the sum climbs to the top level: at 96 DPI, a child at left 10 in a
// framed dialog at left 100 lands at 100 + 3 + 10 = 113.
RECT WindowScreenRect(const Window& window) {
    RECT rect = window.rect;
    if (Window* parent = LookUpWindow(window.parent)) {
        const POINT origin = ClientOrigin(*parent);
        rect.left += origin.x;
        rect.right += origin.x;
        rect.top += origin.y;
        rect.bottom += origin.y;
    }
    return rect;
}

// The frame a style draws around the client area.
RECT ClientScreenRect(const Window& window) {
    RECT rect = WindowScreenRect(window);
    int frame = 0;
    if ((window.style & WS_DLGFRAME) ||
        (window.windowClass == WindowClass::dialog && (window.style & DS_MODALFRAME))) {
        frame = DialogFrame();
    } else if (window.style & WS_BORDER) {
        frame = BorderSize();
    }
    rect.left += frame;
    rect.right -= frame;
    rect.bottom -= frame;
    // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so both bits are compared; a border alone
    // must not count as a caption. At 96 DPI a captioned window's client area starts 3 + 20 = 23
    // pixels down.
    rect.top += frame + ((window.style & WS_CAPTION) == WS_CAPTION ? CaptionHeight() : 0);
    return rect;
}

POINT ClientOrigin(const Window& window) {
    const RECT client = ClientScreenRect(window);
    return POINT{client.left, client.top};
}

bool PointInRect(const RECT& rect, int x, int y) {
    // The right and bottom edges are outside, so adjoining rectangles never both claim a point.
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

// Gives null only when the handle itself is not live.
HWND TopLevelOf(HWND handle) {
    Window* window = LookUpWindow(handle);
    while (window && window->parent) {
        Window* parent = LookUpWindow(window->parent);
        if (!parent) break;
        window = parent;
    }
    return window ? window->handle : nullptr;
}

// A null handle is not found and gives false, so DestroyWindow can pass in an empty capture or
// focus.
bool IsAncestorOrSelf(HWND ancestor, HWND handle) {
    for (Window* window = LookUpWindow(handle); window; window = LookUpWindow(window->parent)) {
        if (window->handle == ancestor) return true;
    }
    return false;
}

bool IsShown(HWND handle) {
    Window* window = LookUpWindow(handle);
    if (!window) return false;
    for (; window; window = LookUpWindow(window->parent)) {
        if (!(window->style & WS_VISIBLE)) return false;
    }
    return true;
}

LRESULT RunProcedure(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!procedure) return 0;
    // Procedures send messages of their own, so this is a count and not a flag. While it is above
    // zero, FreeDestroyedWindows releases nothing.
    ++Core().procedureDepth;
    const LRESULT result = procedure(window, message, wParam, lParam);
    --Core().procedureDepth;
    return result;
}

void FreeDestroyedWindows() {
    // A message loop run from inside a procedure also gets here, and must not free windows that
    // the outer calls still use.
    if (Core().procedureDepth == 0) Core().destroyed.clear();
}

void NotifyChanged(HWND window) {
    const FrontEnd& frontEnd = Core().frontEnd;
    if (frontEnd.windowChanged) frontEnd.windowChanged(frontEnd.context, window);
}

// Drops the windows without sending them any message. It frees them at once and zeroes the
// procedure depth, so it must not be called from inside a window procedure.
void ResetWindowCore() {
    CoreState& core = Core();
    core.windows.clear();
    core.destroyed.clear();
    core.topLevels.clear();
    core.procedureDepth = 0;
    core.posted.clear();
    core.input.clear();
    core.quitPending = false;
    core.quitCode = 0;
    core.time = 0;
    core.focus = core.active = core.capture = nullptr;
    core.keysAtInput.fill(false);
    core.keysAtMessage.fill(false);
    core.keysToggled.fill(false);
    for (bool& button : core.buttons) button = false;
    core.cursor = POINT{};
    core.screenWidth = DefaultScreenWidth;
    core.screenHeight = DefaultScreenHeight;
    core.dpi = DefaultDpi;
    core.frontEnd = FrontEnd{};
    core.acceleratorTables.clear();
    core.icons.clear();
    core.fontPixels.clear();
}

void SetFrontEnd(const FrontEnd* frontEnd) {
    // The struct is copied, so the caller's need not outlive the call; null puts back a default
    // one.
    Core().frontEnd = frontEnd ? *frontEnd : FrontEnd{};
}

}  // namespace unixwin

using namespace unixwin;

BOOL WINAPI IsWindow(HWND window) {
    return IsLive(window) ? TRUE : FALSE;
}

HWND WINAPI GetParent(HWND window) {
    Window* w = LookUpWindow(window);
    return w ? w->parent : nullptr;
}

// WM_DESTROY reaches the window before its children, WM_NCDESTROY the children first.
// Focus and capture leave the window's family before anything is sent.
BOOL WINAPI DestroyWindow(HWND window) {
    Window* w = LookUpWindow(window);
    if (!w || w->destroying) return FALSE;
    w->destroying = true;
    const HWND parent = w->parent;
    CoreState& core = Core();
    if (IsAncestorOrSelf(window, core.capture)) ReleaseCapture();
    if (core.active == window) DeactivateTopLevel(window);
    if (IsAncestorOrSelf(window, core.focus)) MoveFocus(parent);
    // Handlers run by the steps above may have destroyed the parent and this window with it; then
    // there is nothing left to send.
    if (!IsLive(window)) return TRUE;
    SendDestroy(window);
    SendFinalDestroy(window);
    NotifyChanged(window);
    return TRUE;
}

LONG_PTR WINAPI GetWindowLongPtrW(HWND window, int index) {
    Window* w = LookUpWindow(window);
    if (!w) return 0;
    const bool dialog = w->windowClass == WindowClass::dialog;
    switch (index) {
    case GWLP_WNDPROC:
        return reinterpret_cast<LONG_PTR>(w->procedure);
    case GWLP_ID:
        return w->controlId;
    case GWL_STYLE:
        return static_cast<LONG_PTR>(w->style);
    case GWL_EXSTYLE:
        return static_cast<LONG_PTR>(w->exStyle);
    case GWLP_USERDATA:
        return w->userData;
    case GWLP_HWNDPARENT:
        return reinterpret_cast<LONG_PTR>(w->parent);
    case DWLP_MSGRESULT:
        // The DWLP slots exist for dialogs alone; other windows read 0, and SetWindowLongPtrW
        // ignores writes to them.
        return dialog ? w->dialogResult : 0;
    case DWLP_DLGPROC:
        return dialog ? reinterpret_cast<LONG_PTR>(w->dialogProcedure) : 0;
    case DWLP_USER:
        return dialog ? w->dialogUser : 0;
    }
    return 0;
}

LONG_PTR WINAPI SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
    Window* w = LookUpWindow(window);
    if (!w) return 0;
    // Read before the switch overwrites it, since the old value is the result.
    const LONG_PTR previous = GetWindowLongPtrW(window, index);
    const bool dialog = w->windowClass == WindowClass::dialog;
    switch (index) {
    case GWLP_WNDPROC:
        // A null procedure is ignored and the current one stays.
        if (value) w->procedure = reinterpret_cast<WNDPROC>(value);
        break;
    case GWLP_ID:
        w->controlId = static_cast<int>(value);
        break;
    case GWL_STYLE:
        w->style = static_cast<DWORD>(value);
        // The style decides visibility and frame, so the front end has to hear of the change.
        NotifyChanged(window);
        break;
    case GWL_EXSTYLE:
        w->exStyle = static_cast<DWORD>(value);
        break;
    case GWLP_USERDATA:
        w->userData = value;
        break;
    case DWLP_MSGRESULT:
        if (dialog) w->dialogResult = value;
        break;
    case DWLP_DLGPROC:
        if (dialog) w->dialogProcedure = reinterpret_cast<DLGPROC>(value);
        break;
    case DWLP_USER:
        if (dialog) w->dialogUser = value;
        break;
    default:
        // Also reached for GWLP_HWNDPARENT, which can be read but not set here.
        return 0;
    }
    return previous;
}

LRESULT WINAPI CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam,
                               LPARAM lParam) {
    // Goes through RunProcedure so that a chained procedure counts towards the depth as well.
    return RunProcedure(procedure, window, message, wParam, lParam);
}

HMODULE WINAPI GetModuleHandleW(LPCWSTR moduleName) {
    // One module: the program and the layer are one executable.
    static int programModule;
    // The static's address serves as a unique handle that is never null; asking for a module by
    // name gives null.
    return moduleName ? nullptr : reinterpret_cast<HMODULE>(&programModule);
}
