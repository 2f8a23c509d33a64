/*
 * Draws a surface into its off-screen buffer, then copies the finished picture to the X window.
 * X11PaintSurface fills a canvas with two callbacks, Fill and Text, and passes the surface's
 * XftDraw as their context, which both cast back. Colours and font come from the shared X11 state.
 */
#include "dialog_painting.h"
#include "x11_state.h"

namespace {
using painting::Box;
using painting::Ink;

const XftColor& Color(Ink ink) {
    const X11Colors& c = X11().colors;
    switch (ink) {
    case Ink::face:
        return c.face;
    case Ink::shadow:
        return c.shadow;
    case Ink::darkShadow:
        return c.darkShadow;
    case Ink::highlight:
        return c.highlight;
    case Ink::window:
        return c.window;
    case Ink::text:
        return c.text;
    case Ink::selection:
        return c.selection;
    case Ink::selectionText:
        return c.selectionText;
    case Ink::focus:
        return c.focus;
    case Ink::arrow:
        return c.arrow;
    }
    return c.text;
}

void Fill(void* context, Ink ink, Box b) {
    XftDrawRect(static_cast<XftDraw*>(context), &Color(ink), b.x, b.y, b.w, b.h);
}

void Text(void* context, Ink ink, Box b, const std::u16string& text) {
    X11State& x = X11();
    // With no font installed at all the program still plays: it only shows no words.
    if (!x.font) return;
    XftDraw* draw = static_cast<XftDraw*>(context);
    XRectangle clip{static_cast<short>(b.x), static_cast<short>(b.y),
                    static_cast<unsigned short>(b.w), static_cast<unsigned short>(b.h)};
    XftDrawSetClipRectangles(draw, 0, 0, &clip, 1);
    const int line = x.font->ascent + x.font->descent;
    // Xft places text by its baseline, so the line is centred first and the ascent added. With b.y
    // 10, b.h 20, ascent 11 and descent 3 the baseline is 10 + 3 + 11 = 24.
    const int baseline = b.y + (b.h - line) / 2 + x.font->ascent;
    XftDrawString16(draw, &Color(ink), x.font, b.x, baseline,
                    reinterpret_cast<const FcChar16*>(text.data()), static_cast<int>(text.size()));
    // The clip belongs to the draw, not to the call: left set, it would cut whatever is painted
    // next.
    XftDrawSetClip(draw, nullptr);
}
}  // namespace

void X11PaintSurface(X11Surface& s) {
    X11State& x = X11();
    if (!s.draw) return;
    painting::Canvas canvas;
    canvas.fill = Fill;
    canvas.text = Text;
    canvas.context = s.draw;
    if (s.isList) {
        unixwin::ComboBoxView combo;
        if (unixwin::ViewComboBox(s.handle, combo))
            painting::PaintList(canvas, combo, combo.listRect, s.coreX, s.coreY);
    } else {
        painting::PaintDialog(canvas, s.handle, s.coreX, s.coreY, s.width, s.height);
    }
    GC gc = DefaultGC(x.display, x.screen);
    XCopyArea(x.display, s.buffer, s.xid, gc, 0, 0, s.width, s.height, 0, 0);
}
