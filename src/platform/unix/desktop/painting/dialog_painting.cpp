/*
 * Draws the dialog's combo boxes and trackbars, and a combo box's opened list, using only a
 * canvas's two callbacks: filled boxes and lines of text. PaintDialog and PaintList each wrap the
 * canvas and its origin in a Pen, and the helpers turn the core's screen rectangles into canvas
 * boxes through it. Edges, arrows and focus dots all come down to Fill, which drops empty boxes.
 * Nothing is kept between calls, and later fills cover earlier ones, so the order of drawing
 * matters: background, then edge and interior, then text or focus.
 */
#include "dialog_painting.h"

#include <algorithm>

#include "frontend.h"
#include "metrics.h"

namespace painting {

unsigned InkRgb(Ink ink) {
    switch (ink) {
    case Ink::face:
        return 0xF0F0F0;
    case Ink::shadow:
        return 0xA0A0A0;
    case Ink::darkShadow:
        return 0x696969;
    case Ink::highlight:
        return 0xFFFFFF;
    case Ink::window:
        return 0xFFFFFF;
    case Ink::text:
        return 0x000000;
    case Ink::selection:
        return 0x0078D7;
    case Ink::selectionText:
        return 0xFFFFFF;
    case Ink::focus:
        return 0x000000;
    case Ink::arrow:
        return 0x404040;
    }
    // Reached only by a value that is none of the enumerators; it comes out black.
    return 0;
}

namespace {
using unixwin::ComboBoxView;
using unixwin::TrackbarView;
using unixwin::WindowKind;
using unixwin::WindowView;

// A canvas and where its top-left lies among the core's screen points.
struct Pen {
    // Held by reference: a Pen lives on the stack of one paint call and must not outlast the
    // canvas it was given.
    const Canvas& canvas;
    int originX, originY;
};

// Nothing is clamped: a box 4 wide inset by 3 comes out -2 wide, and Fill then skips it.
Box Inset(Box b, int by) {
    return {b.x + by, b.y + by, b.w - 2 * by, b.h - 2 * by};
}

// A RECT's right and bottom lie just outside it, so plain differences give the size. With the
// origin at (100, 50), a RECT of 110, 60, 150, 80 becomes the box 10, 10, 40, 20.
Box Relative(const Pen& pen, const RECT& r) {
    return {r.left - pen.originX, r.top - pen.originY, r.right - r.left, r.bottom - r.top};
}

// Keeps the canvas's promise that fill never sees an empty box, so callers may pass whatever their
// arithmetic gives.
void Fill(const Pen& pen, Ink ink, Box b) {
    if (b.w > 0 && b.h > 0) pen.canvas.fill(pen.canvas.context, ink, b);
}

void Text(const Pen& pen, Ink ink, Box b, const std::u16string& text) {
    if (!text.empty() && b.w > 0) pen.canvas.text(pen.canvas.context, ink, b, text);
}

// Pixels at 96 DPI, as many as they are on this screen.
int Px(int pixelsAt96) {
    return unixwin::ScaleForDpi(pixelsAt96);
}

// A frame `width` pixels thick: top and left in one colour, bottom and right in the
// other, as raised and sunken 3-D edges are drawn.
void Frame(const Pen& pen, Ink topLeft, Ink bottomRight, Box b, int width) {
    // The top and left strips stop `width` short of the far corners, which leaves the top-right
    // and bottom-left corners to the second colour. In a box 10 wide with width 1, the top covers
    // columns 0 to 8 and the right strip all of column 9.
    Fill(pen, topLeft, {b.x, b.y, b.w - width, width});
    Fill(pen, topLeft, {b.x, b.y, width, b.h - width});
    Fill(pen, bottomRight, {b.x, b.y + b.h - width, b.w, width});
    Fill(pen, bottomRight, {b.x + b.w - width, b.y, width, b.h});
}

// A 3-D edge is two frames, together as wide as the edge metric.
void Edge(const Pen& pen, Box b, Ink outerTopLeft, Ink outerBottomRight, Ink innerTopLeft,
          Ink innerBottomRight) {
    // An odd size gives the inner frame the extra pixel: 3 splits into 1 outside and 2 inside. The
    // floor of 1 keeps both frames visible.
    const int outer = std::max(1, unixwin::EdgeSize() / 2);
    const int inner = std::max(1, unixwin::EdgeSize() - outer);
    Frame(pen, outerTopLeft, outerBottomRight, b, outer);
    Frame(pen, innerTopLeft, innerBottomRight, Inset(b, outer), inner);
}

void Sunken(const Pen& pen, Box b) {
    Edge(pen, b, Ink::shadow, Ink::highlight, Ink::darkShadow, Ink::face);
}

void Raised(const Pen& pen, Box b) {
    Fill(pen, Ink::face, b);
    Edge(pen, b, Ink::highlight, Ink::darkShadow, Ink::face, Ink::shadow);
}

// Dotted, every other dot, as the keyboard focus is shown; a dot is a border wide.
void FocusFrame(const Pen& pen, Box b) {
    // Must be at least 1, since both loops advance by twice this and would otherwise never end.
    const int dot = unixwin::BorderSize();
    for (int x = b.x; x < b.x + b.w; x += 2 * dot) {
        Fill(pen, Ink::focus, {x, b.y, dot, dot});
        Fill(pen, Ink::focus, {x, b.y + b.h - dot, dot, dot});
    }
    for (int y = b.y; y < b.y + b.h; y += 2 * dot) {
        Fill(pen, Ink::focus, {b.x, y, dot, dot});
        Fill(pen, Ink::focus, {b.x + b.w - dot, y, dot, dot});
    }
}

// A solid triangle, pointing down or up, centred in b: at 96 DPI rows 7, 5, 3 and 1
// pixels wide.
void Arrow(const Pen& pen, Box b, bool down) {
    // The widest row is 2 * rows - 1 pixels, so holding rows to half the width keeps the triangle
    // inside the box; in a box 6 wide, 3 rows give 5 pixels. The lower bound of Px(2) wins over
    // that in a tiny box.
    const int rows = std::max(Px(2), std::min({Px(4), b.w / 2, b.h / 2}));
    const int cx = b.x + b.w / 2, top = b.y + (b.h - rows) / 2;
    for (int row = 0; row < rows; ++row) {
        // With 4 rows this runs 3, 2, 1, 0 when pointing down and 0, 1, 2, 3 when pointing up; the
        // odd width 2 * half + 1 keeps each row centred on cx.
        const int half = down ? rows - 1 - row : row;
        Fill(pen, Ink::arrow, {cx - half, top + row, 2 * half + 1, 1});
    }
}

void PaintComboBox(const Pen& pen, const WindowView& view, const ComboBoxView& combo) {
    Box b = Relative(pen, view.rect);
    // Only the closed part is drawn here, even if the window's rectangle is taller; the opened
    // list is PaintList's.
    b.h = std::min(b.h, unixwin::ComboClosedHeight());
    Sunken(pen, b);
    const Box inside = Inset(b, unixwin::EdgeSize());
    Fill(pen, Ink::window, inside);
    // Capped so that in a very narrow box the button does not reach out over the left edge.
    const int arrowWidth = std::min(unixwin::ScrollBarWidth(), inside.w);
    const Box button{inside.x + inside.w - arrowWidth, inside.y, arrowWidth, inside.h};
    Raised(pen, button);
    Arrow(pen, Inset(button, Px(2)), true);
    const int border = unixwin::BorderSize();
    // Keeps one border clear on each side, the button's included. With inside 100 wide, a 17 wide
    // button and a border of 1, the field is 81 wide: it covers columns 1 to 81, and the button
    // starts at 83.
    const Box field{inside.x + border, inside.y + border, inside.w - arrowWidth - 2 * border,
                    inside.h - 2 * border};
    const Box label{field.x + Px(2), field.y, field.w - Px(2), field.h};
    // A selection outside the items, such as a negative one, shows an empty field; the focus
    // marking below is drawn all the same.
    const bool hasText = combo.selection >= 0 && combo.selection < int(combo.items.size());
    const std::u16string text = hasText ? combo.items[combo.selection] : std::u16string();
    // While the list is open its marked row shows the choice, so the field goes back to plain
    // text.
    if (view.focused && !combo.dropped) {
        Fill(pen, Ink::selection, field);
        Text(pen, Ink::selectionText, label, text);
        FocusFrame(pen, field);
    } else {
        Text(pen, Ink::text, label, text);
    }
}

void PaintTrackbar(const Pen& pen, const WindowView& view, const TrackbarView& bar) {
    // The thumb comes after the channel because it lies over it.
    Sunken(pen, Relative(pen, bar.channel));
    Raised(pen, Relative(pen, bar.thumb));
    if (bar.dragging) Fill(pen, Ink::shadow, Inset(Relative(pen, bar.thumb), Px(3)));
    if (view.focused) FocusFrame(pen, Relative(pen, view.rect));
}

void PaintScrollBar(const Pen& pen, Box bar, const ComboBoxView& combo) {
    Fill(pen, Ink::face, bar);
    // At most half the height, so the two buttons never overlap in a short bar.
    const int button = std::min(bar.w, bar.h / 2);
    const Box up{bar.x, bar.y, bar.w, button};
    const Box down{bar.x, bar.y + bar.h - button, bar.w, button};
    Raised(pen, up);
    Arrow(pen, Inset(up, Px(3)), false);
    Raised(pen, down);
    Arrow(pen, Inset(down, Px(3)), true);
    const int track = bar.h - 2 * button;
    const int total = static_cast<int>(combo.items.size());
    // Also guards the division by total below.
    if (track <= 0 || total <= 0) return;
    // The thumb's share of the track is the visible share of the entries, but never under Px(8). A
    // track of 100 with 8 of 40 entries visible gives a thumb of 20.
    const int thumb = std::max(Px(8), track * combo.visibleEntries / total);
    // The largest topIndex, kept at 1 or more because it divides below. Continuing the example,
    // room is 32: topIndex 16 puts the thumb at 80 * 16 / 32 = 40, and 32 puts it at 80, flush
    // with the lower button.
    const int room = std::max(1, total - combo.visibleEntries);
    const int offset = (track - thumb) * std::min(combo.topIndex, room) / room;
    Raised(pen, {bar.x, bar.y + button + offset, bar.w, thumb});
}
}  // namespace

void PaintDialog(const Canvas& canvas, HWND dialog, int originX, int originY, int width,
                 int height) {
    const Pen pen{canvas, originX, originY};
    // Already in canvas coordinates, so the origin plays no part; it must precede the children,
    // which it would otherwise cover.
    Fill(pen, Ink::face, {0, 0, width, height});
    for (HWND child : unixwin::ChildWindows(dialog)) {
        WindowView view;
        if (!unixwin::ViewWindow(child, view) || !view.visible) continue;
        ComboBoxView combo;
        TrackbarView bar;
        if (view.kind == WindowKind::comboBox && unixwin::ViewComboBox(child, combo)) {
            PaintComboBox(pen, view, combo);
        } else if (view.kind == WindowKind::trackbar && unixwin::ViewTrackbar(child, bar)) {
            PaintTrackbar(pen, view, bar);
        }
    }
}

// On the layout the list's hit test uses, so that each pixel shows the entry it picks.
void PaintList(const Canvas& canvas, const ComboBoxView& combo, const RECT& listRect, int originX,
               int originY) {
    const Pen pen{canvas, originX, originY};
    const Box all = Relative(pen, listRect);
    Fill(pen, Ink::window, all);
    Frame(pen, Ink::darkShadow, Ink::darkShadow, all, unixwin::ComboListFrame());
    const int total = static_cast<int>(combo.items.size());
    const bool scrolls = total > combo.visibleEntries;
    const unixwin::ComboListParts parts = unixwin::LayOutComboList(listRect, scrolls);
    // The hot entry takes the marking from the selection, so at most one row is highlighted; when
    // both are negative, none is.
    const int marked = combo.hotIndex >= 0 ? combo.hotIndex : combo.selection;
    for (int row = 0; row < combo.visibleEntries; ++row) {
        const int index = combo.topIndex + row;
        // A list with fewer entries than visible rows leaves the rest as plain background.
        if (index >= total) break;
        const Box line = Relative(pen, unixwin::ComboListRow(parts, row));
        const bool hot = index == marked;
        if (hot) Fill(pen, Ink::selection, line);
        Text(pen, hot ? Ink::selectionText : Ink::text,
             {line.x + Px(2), line.y, line.w - Px(2), line.h}, combo.items[index]);
    }
    if (scrolls) PaintScrollBar(pen, Relative(pen, parts.scrollBar), combo);
}

}  // namespace painting
