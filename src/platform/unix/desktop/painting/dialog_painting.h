// The dialog and the opened list as both desktop front ends draw them, at the core's
// metrics, on a canvas of the front end's own: it fills rectangles and draws text, and
// knows the colours by their role.
#pragma once

#include <string>

#include "controls.h"
#include "win32_api.h"

namespace painting {

struct Box {
    int x, y, w, h;
};

// The roles the controls are drawn in; InkRgb gives each its colour.
enum class Ink {
    face,
    shadow,
    darkShadow,
    highlight,
    window,
    text,
    selection,
    selectionText,
    focus,
    arrow
};

// 0xRRGGBB, as the platform's standard controls are coloured.
unsigned InkRgb(Ink ink);

struct Canvas {
    void (*fill)(void* context, Ink ink, Box box) = nullptr;  // box is never empty
    // Text in one line, vertically centred in box and cut at its edges.
    void (*text)(void* context, Ink ink, Box box, const std::u16string& text) = nullptr;
    void* context = nullptr;
};

// The dialog, its background and every visible control, on a canvas of width x height
// whose top-left is the core's screen point (originX, originY).
void PaintDialog(const Canvas& canvas, HWND dialog, int originX, int originY, int width,
                 int height);

// A combo box's opened list, laid out on its list rectangle (screen coordinates) as the
// hit test lays it out, on a canvas whose top-left is the screen point (originX, originY).
void PaintList(const Canvas& canvas, const unixwin::ComboBoxView& combo, const RECT& listRect,
               int originX, int originY);

}  // namespace painting
