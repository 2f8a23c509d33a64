// The horizontal trackbar ("msctls_trackbar32"): a thumb on a channel over a range,
// 0..100 unless told otherwise. Every move the user makes is reported to the parent
// as WM_HSCROLL with a TB_ code; positions set by message notify nobody.
#include <algorithm>
#include <cmath>

#include "controls.h"
#include "window_core.h"

namespace unixwin {
namespace {
TrackbarState* StateOf(HWND trackbar) {
    Window* w = LookUpWindow(trackbar);
    return w ? &w->trackbar : nullptr;
}

void Report(HWND trackbar, WORD code) {
    Window* w = LookUpWindow(trackbar);
    if (!w) return;
    const bool carriesPosition = code == TB_THUMBTRACK || code == TB_THUMBPOSITION;
    const WORD position = carriesPosition ? static_cast<WORD>(w->trackbar.position) : 0;
    SendMessageW(w->parent, WM_HSCROLL, MAKEWPARAM(code, position),
                 reinterpret_cast<LPARAM>(trackbar));
}

int Clamp(const TrackbarState& t, long long position) {
    return static_cast<int>(std::clamp<long long>(position, t.minimum, t.maximum));
}

void MoveTo(HWND trackbar, long long position) {
    TrackbarState* t = StateOf(trackbar);
    if (!t) return;
    const int clamped = Clamp(*t, position);
    if (clamped == t->position) return;
    t->position = clamped;
    NotifyChanged(trackbar);
}

int Width(const Window& w) {
    return w.rect.right - w.rect.left;
}

int ChannelLength(const Window& w) {
    return std::max(1, Width(w) - 2 * TrackbarChannelInset());
}

// In the window's own coordinates.
int ThumbCentre(const Window& w) {
    const TrackbarState& t = w.trackbar;
    const int range = std::max(1, t.maximum - t.minimum);
    return TrackbarChannelInset() +
           static_cast<int>(
               std::lround(static_cast<double>(t.position - t.minimum) * ChannelLength(w) / range));
}

long long PositionAt(const Window& w, int x) {
    const TrackbarState& t = w.trackbar;
    const double fraction = static_cast<double>(x - TrackbarChannelInset()) / ChannelLength(w);
    return t.minimum + std::llround(fraction * (t.maximum - t.minimum));
}

struct KeyMove {
    WPARAM key;
    WORD code;
};
constexpr KeyMove kKeyMoves[] = {
    {VK_LEFT, TB_LINEUP},  {VK_UP, TB_LINEUP},     {VK_RIGHT, TB_LINEDOWN}, {VK_DOWN, TB_LINEDOWN},
    {VK_PRIOR, TB_PAGEUP}, {VK_NEXT, TB_PAGEDOWN}, {VK_HOME, TB_TOP},       {VK_END, TB_BOTTOM},
};

bool CodeForKey(WPARAM key, WORD& code) {
    for (const KeyMove& move : kKeyMoves) {
        if (move.key == key) {
            code = move.code;
            return true;
        }
    }
    return false;
}

void OnKeyDown(HWND trackbar, WPARAM key) {
    TrackbarState* t = StateOf(trackbar);
    WORD code;
    if (!t || !CodeForKey(key, code)) return;
    long long target = t->position;
    switch (code) {
    case TB_LINEUP:
        target -= t->lineSize;
        break;
    case TB_LINEDOWN:
        target += t->lineSize;
        break;
    case TB_PAGEUP:
        target -= t->pageSize;
        break;
    case TB_PAGEDOWN:
        target += t->pageSize;
        break;
    case TB_TOP:
        target = t->minimum;
        break;
    case TB_BOTTOM:
        target = t->maximum;
        break;
    }
    MoveTo(trackbar, target);
    Report(trackbar, code);
}

// On the thumb a press starts a drag; beside it, it pages towards the press.
void OnButtonDown(HWND trackbar, int x) {
    if (GetFocus() != trackbar) SetFocus(trackbar);
    Window* w = LookUpWindow(trackbar);
    if (!w) return;
    const int centre = ThumbCentre(*w);
    SetCapture(trackbar);
    w = LookUpWindow(trackbar);
    if (!w) return;
    if (std::abs(x - centre) <= TrackbarThumbHalfWidth()) {
        w->trackbar.dragging = true;
        w->trackbar.grabOffset = x - centre;
        NotifyChanged(trackbar);
        return;
    }
    w->trackbar.paging = true;
    const bool before = x < centre;
    MoveTo(trackbar, static_cast<long long>(w->trackbar.position) +
                         (before ? -w->trackbar.pageSize : w->trackbar.pageSize));
    Report(trackbar, before ? TB_PAGEUP : TB_PAGEDOWN);
}

void OnMouseMove(HWND trackbar, int x) {
    Window* w = LookUpWindow(trackbar);
    if (!w || !w->trackbar.dragging) return;
    MoveTo(trackbar, PositionAt(*w, x - w->trackbar.grabOffset));
    Report(trackbar, TB_THUMBTRACK);
}

// The button's release, or the capture taken away before it came: either ends the drag
// or the paging, and the parent hears the end of it.
void EndTracking(HWND trackbar) {
    TrackbarState* t = StateOf(trackbar);
    if (!t || (!t->dragging && !t->paging)) return;
    const bool dragged = t->dragging;
    t->dragging = false;
    t->paging = false;
    if (GetCapture() == trackbar) ReleaseCapture();
    NotifyChanged(trackbar);
    if (dragged) Report(trackbar, TB_THUMBPOSITION);
    Report(trackbar, TB_ENDTRACK);
}

// The platform's documentation gives the wheel no direction of its own; a notch away
// from the user moves as the Up arrow does (TB_LINEUP, towards the minimum), one line a
// notch, each notch reported.
void OnWheel(HWND trackbar, int delta) {
    TrackbarState* t = StateOf(trackbar);
    if (!t) return;
    t->wheelDelta += delta;
    while (t->wheelDelta >= WHEEL_DELTA || t->wheelDelta <= -WHEEL_DELTA) {
        const bool up = t->wheelDelta > 0;
        t->wheelDelta += up ? -WHEEL_DELTA : WHEEL_DELTA;
        MoveTo(trackbar, static_cast<long long>(t->position) + (up ? -t->lineSize : t->lineSize));
        Report(trackbar, up ? TB_LINEUP : TB_LINEDOWN);
        t = StateOf(trackbar);
        if (!t) return;
    }
}
}  // namespace

bool ViewTrackbar(HWND window, TrackbarView& view) {
    Window* w = LookUpWindow(window);
    if (!w || w->windowClass != WindowClass::trackbar) return false;
    const TrackbarState& t = w->trackbar;
    const RECT rect = WindowScreenRect(*w);
    const int middle = (rect.top + rect.bottom) / 2;
    const int centre = rect.left + ThumbCentre(*w);
    // The channel is 4 pixels high at 96 DPI; the thumb stands 2 pixels inside the window.
    const int channelHalf = ScaleForDpi(2), margin = ScaleForDpi(2);
    view.position = t.position;
    view.minimum = t.minimum;
    view.maximum = t.maximum;
    view.channel = RECT{rect.left + TrackbarChannelInset(), middle - channelHalf,
                        rect.right - TrackbarChannelInset(), middle + channelHalf};
    view.thumb = RECT{centre - TrackbarThumbHalfWidth(), rect.top + margin,
                      centre + TrackbarThumbHalfWidth() + 1, rect.bottom - margin};
    view.dragging = t.dragging;
    return true;
}

LRESULT CALLBACK TrackbarProc(HWND trackbar, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = LookUpWindow(trackbar);
    if (!w) return 0;
    TrackbarState& t = w->trackbar;
    switch (message) {
    case TBM_GETPOS:
        return t.position;
    case TBM_GETRANGEMIN:
        return t.minimum;
    case TBM_GETRANGEMAX:
        return t.maximum;
    case TBM_SETPOS:
        // Clamped to the range, silently: no notification.
        t.position = Clamp(t, static_cast<LONG>(lParam));
        if (wParam) NotifyChanged(trackbar);
        return 0;
    case TBM_SETRANGE:
        t.minimum = static_cast<short>(LOWORD(static_cast<DWORD_PTR>(lParam)));
        t.maximum = static_cast<short>(HIWORD(static_cast<DWORD_PTR>(lParam)));
        t.position = Clamp(t, t.position);
        if (wParam) NotifyChanged(trackbar);
        return 0;
    case TBM_SETPAGESIZE: {
        const int previous = t.pageSize;
        t.pageSize = static_cast<int>(lParam);
        return previous;
    }
    case TBM_GETPAGESIZE:
        return t.pageSize;
    case TBM_SETLINESIZE: {
        const int previous = t.lineSize;
        t.lineSize = static_cast<int>(lParam);
        return previous;
    }
    case TBM_GETLINESIZE:
        return t.lineSize;
    case WM_KEYDOWN:
        OnKeyDown(trackbar, wParam);
        return 0;
    case WM_KEYUP: {
        WORD code;
        if (CodeForKey(wParam, code)) Report(trackbar, TB_ENDTRACK);
        return 0;
    }
    case WM_LBUTTONDOWN:
        OnButtonDown(trackbar, GET_X_LPARAM(lParam));
        return 0;
    case WM_MOUSEMOVE:
        OnMouseMove(trackbar, GET_X_LPARAM(lParam));
        return 0;
    case WM_LBUTTONUP:
        EndTracking(trackbar);
        return 0;
    case WM_CAPTURECHANGED:
        if (reinterpret_cast<HWND>(lParam) != trackbar) EndTracking(trackbar);
        return 0;
    case WM_MOUSEWHEEL:
        OnWheel(trackbar, static_cast<short>(HIWORD(wParam)));
        return 0;
    case WM_DPICHANGED_AFTERPARENT:
        // A drag keeps its capture and its value: the grab keeps the same share of the
        // thumb, so the next move goes on from where the pointer holds it.
        t.grabOffset = static_cast<int>(std::lround(double(t.grabOffset) * Dpi() / w->dpi));
        NotifyChanged(trackbar);
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        NotifyChanged(trackbar);
        return 0;
    }
    return DefWindowProcW(trackbar, message, wParam, lParam);
}

const WindowClassInfo& TrackbarClass() {
    static const WindowClassInfo info{WindowClass::trackbar, TrackbarProc, nullptr, nullptr};
    return info;
}

}  // namespace unixwin
