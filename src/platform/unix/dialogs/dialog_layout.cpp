/*
 * Turns template places in dialog units into pixel rectangles, and applies them again when the DPI
 * changes. DialogWindowRect measures the outer window and ControlRect a child, both through the
 * same unit conversions. RelayOutDialog therefore gets the new sizes by calling them again with
 * the places kept in each window.
 */
#include "dialog_layout.h"

namespace unixwin {

RECT DialogWindowRect(DWORD style, const TemplatePlace& place, HWND owner) {
    // A throwaway window measures the frame for this style. The template's cx and cy cover the
    // client area alone, so the insets on each side are added: a 300-pixel client with 3-pixel
    // insets left and right gives a width of 306.
    Window probe;
    probe.windowClass = WindowClass::dialog;
    probe.style = style;
    const int clientWidth = DialogUnitsToPixelsX(place.cx);
    const int clientHeight = DialogUnitsToPixelsY(place.cy);
    probe.rect = RECT{0, 0, clientWidth, clientHeight};
    const RECT inset = ClientScreenRect(probe);
    const int width =
        clientWidth + (inset.left - probe.rect.left) + (probe.rect.right - inset.right);
    const int height =
        clientHeight + (inset.top - probe.rect.top) + (probe.rect.bottom - inset.bottom);
    int x = DialogUnitsToPixelsX(place.x);
    int y = DialogUnitsToPixelsY(place.y);
    if (style & DS_CENTER) {
        x = (Core().screenWidth - width) / 2;
        y = (Core().screenHeight - height) / 2;
    } else if (Window* o = LookUpWindow(owner)) {
        const POINT origin = ClientOrigin(*o);
        x += origin.x;
        y += origin.y;
    }
    return RECT{x, y, x + width, y + height};
}

RECT ControlRect(const TemplatePlace& place) {
    const int x = DialogUnitsToPixelsX(place.x);
    const int y = DialogUnitsToPixelsY(place.y);
    return RECT{x, y, x + DialogUnitsToPixelsX(place.cx), y + DialogUnitsToPixelsY(place.cy)};
}

void RelayOutDialog(HWND dialog, POINT topLeft) {
    Window* w = LookUpWindow(dialog);
    if (!w || !w->templatePlace.known) return;
    constexpr UINT kPlaceOnly = SWP_NOZORDER | SWP_NOACTIVATE;
    // Only the size is taken from this rectangle, so the null owner, which affects position alone,
    // does no harm.
    const RECT frame = DialogWindowRect(w->style, w->templatePlace, nullptr);
    // A dialog without a font stays without one. If no font can be made, the old one stays and the
    // controls get no WM_SETFONT.
    const HFONT font = w->font ? MakeDialogFont() : nullptr;
    if (font) w->font = font;
    // Copied so that the loop does not rely on w or its list while SetWindowPos and SendMessageW
    // run window procedures.
    const std::vector<HWND> children = w->children;
    SetWindowPos(dialog, nullptr, topLeft.x, topLeft.y, frame.right - frame.left,
                 frame.bottom - frame.top, kPlaceOnly);
    for (HWND child : children) {
        const Window* c = LookUpWindow(child);
        if (!c || !c->templatePlace.known) continue;
        RECT rect = ControlRect(c->templatePlace);
        // A drop-down combo box's template height counts its opened list, whose rows the
        // box keeps; asked for the closed box's height, it keeps them.
        if (c->windowClass == WindowClass::comboBox) rect.bottom = rect.top + ComboClosedHeight();
        SetWindowPos(child, nullptr, rect.left, rect.top, rect.right - rect.left,
                     rect.bottom - rect.top, kPlaceOnly);
        if (font) SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
}

}  // namespace unixwin
