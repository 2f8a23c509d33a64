// Where a dialog and its controls go at the current DPI, from their templates' dialog
// units: once when the dialog is made, and again whenever the DPI changes under it.
#pragma once

#include "window_core.h"

namespace unixwin {

// The window's rectangle in screen pixels. DS_CENTER centres on the screen; otherwise
// x, y are dialog units from the owner's client area, or from the screen without one.
RECT DialogWindowRect(DWORD style, const TemplatePlace& place, HWND owner);
// A control's rectangle in its dialog's client pixels.
RECT ControlRect(const TemplatePlace& place);

// WM_DPICHANGED's handling: the dialog takes the size its template gives at the new DPI
// with its top-left at the point given, its controls their template rectangles, and the
// dialog font is made again at the new size and given to each control as creation gives it.
void RelayOutDialog(HWND dialog, POINT topLeft);

}  // namespace unixwin
