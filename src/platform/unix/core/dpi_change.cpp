// A new DPI under windows that already exist. Each top-level window hears of it as the
// platform tells a per-monitor-aware window that moved to a monitor of another DPI: its
// descendants WM_DPICHANGED_BEFOREPARENT, the window WM_DPICHANGED with a suggested
// rectangle (its handling lays it out again), then the descendants
// WM_DPICHANGED_AFTERPARENT. Then every window of it is drawn anew.
#include <algorithm>

#include "window_core.h"

namespace unixwin {
namespace {
int Scale(int pixels, int to, int from) {
    const long long product = static_cast<long long>(pixels) * to;
    return static_cast<int>(product >= 0 ? (product + from / 2) / from
                                         : (product - from / 2) / from);
}

void AddDescendants(HWND window, std::vector<HWND>& family) {
    Window* w = LookUpWindow(window);
    if (!w) return;
    const std::vector<HWND> children = w->children;
    for (HWND child : children) {
        family.push_back(child);
        AddDescendants(child, family);
    }
}

void SendToEach(const std::vector<HWND>& windows, UINT message) {
    for (HWND window : windows) {
        if (IsLive(window)) SendMessageW(window, message, 0, 0);
    }
}

// The window grown by the change, its top-left where it is: where a window goes on the
// desktop is the front end's to say (InputWindowMoved), not the core's.
RECT SuggestedRect(const Window& w, int to) {
    const RECT rect = WindowScreenRect(w);
    return RECT{rect.left, rect.top, rect.left + Scale(rect.right - rect.left, to, w.dpi),
                rect.top + Scale(rect.bottom - rect.top, to, w.dpi)};
}

void ChangeDpiOf(HWND topLevel, int to) {
    std::vector<HWND> family;
    AddDescendants(topLevel, family);
    SendToEach(family, WM_DPICHANGED_BEFOREPARENT);
    Window* w = LookUpWindow(topLevel);
    if (!w) return;
    RECT suggested = SuggestedRect(*w, to);
    SendMessageW(topLevel, WM_DPICHANGED, MAKEWPARAM(to, to), reinterpret_cast<LPARAM>(&suggested));
    SendToEach(family, WM_DPICHANGED_AFTERPARENT);
    family.insert(family.begin(), topLevel);
    for (HWND window : family) {
        if (Window* member = LookUpWindow(window)) {
            member->dpi = to;
            NotifyChanged(window);
        }
    }
}
}  // namespace

void SetDpi(int dpi) {
    const int to = std::clamp(dpi, MinimumDpi, MaximumDpi);
    if (to == Core().dpi) return;
    Core().dpi = to;
    const std::vector<HWND> topLevels = Core().topLevels;
    for (HWND topLevel : topLevels) {
        const Window* w = LookUpWindow(topLevel);
        if (w && w->dpi != to) ChangeDpiOf(topLevel, to);
    }
}

HFONT MakeDialogFont() {
    Core().fontPixels.push_back(DialogFontPixels());
    return reinterpret_cast<HFONT>(static_cast<std::uintptr_t>(Core().fontPixels.size()));
}

int FontPixels(HFONT font) {
    const std::size_t index = reinterpret_cast<std::uintptr_t>(font);
    const std::vector<int>& fonts = Core().fontPixels;
    return index == 0 || index > fonts.size() ? 0 : fonts[index - 1];
}

}  // namespace unixwin
