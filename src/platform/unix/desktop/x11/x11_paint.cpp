#include <algorithm>

#include "controls.h"
#include "metrics.h"
#include "x11_state.h"

namespace {
using unixwin::ComboBoxView;
using unixwin::TrackbarView;
using unixwin::WindowKind;
using unixwin::WindowView;

struct Box {
    int x, y, w, h;
};

Box Inset(Box b, int by) {
    return {b.x + by, b.y + by, b.w - 2 * by, b.h - 2 * by};
}

void Fill(XftDraw* draw, const XftColor& color, Box b) {
    if (b.w > 0 && b.h > 0) XftDrawRect(draw, &color, b.x, b.y, b.w, b.h);
}

// Pixels at 96 DPI, as many as they are on this screen.
int Px(int pixelsAt96) {
    return unixwin::ScaleForDpi(pixelsAt96);
}

// A frame `width` pixels thick: top and left in one colour, bottom and right in the
// other, as raised and sunken 3-D edges are drawn.
void Frame(XftDraw* draw, const XftColor& topLeft, const XftColor& bottomRight, Box b, int width) {
    Fill(draw, topLeft, {b.x, b.y, b.w - width, width});
    Fill(draw, topLeft, {b.x, b.y, width, b.h - width});
    Fill(draw, bottomRight, {b.x, b.y + b.h - width, b.w, width});
    Fill(draw, bottomRight, {b.x + b.w - width, b.y, width, b.h});
}

// A 3-D edge is two frames, together as wide as the edge metric.
void Edge(XftDraw* draw, Box b, const XftColor& outerTopLeft, const XftColor& outerBottomRight,
          const XftColor& innerTopLeft, const XftColor& innerBottomRight) {
    const int outer = std::max(1, unixwin::EdgeSize() / 2);
    const int inner = std::max(1, unixwin::EdgeSize() - outer);
    Frame(draw, outerTopLeft, outerBottomRight, b, outer);
    Frame(draw, innerTopLeft, innerBottomRight, Inset(b, outer), inner);
}

void Sunken(XftDraw* draw, Box b) {
    const X11Colors& c = X11().colors;
    Edge(draw, b, c.shadow, c.highlight, c.darkShadow, c.face);
}

void Raised(XftDraw* draw, Box b) {
    const X11Colors& c = X11().colors;
    Fill(draw, c.face, b);
    Edge(draw, b, c.highlight, c.darkShadow, c.face, c.shadow);
}

// Dotted, every other dot, as the keyboard focus is shown; a dot is a border wide.
void FocusFrame(XftDraw* draw, Box b) {
    const XftColor& c = X11().colors.focus;
    const int dot = unixwin::BorderSize();
    for (int x = b.x; x < b.x + b.w; x += 2 * dot) {
        Fill(draw, c, {x, b.y, dot, dot});
        Fill(draw, c, {x, b.y + b.h - dot, dot, dot});
    }
    for (int y = b.y; y < b.y + b.h; y += 2 * dot) {
        Fill(draw, c, {b.x, y, dot, dot});
        Fill(draw, c, {b.x + b.w - dot, y, dot, dot});
    }
}

// A solid triangle, pointing down or up, centred in b: at 96 DPI rows 7, 5, 3 and 1
// pixels wide.
void Arrow(XftDraw* draw, Box b, bool down) {
    const int rows = std::max(Px(2), std::min({Px(4), b.w / 2, b.h / 2}));
    const int cx = b.x + b.w / 2, top = b.y + (b.h - rows) / 2;
    for (int row = 0; row < rows; ++row) {
        const int half = down ? rows - 1 - row : row;
        Fill(draw, X11().colors.arrow, {cx - half, top + row, 2 * half + 1, 1});
    }
}

void Text(XftDraw* draw, const XftColor& color, Box b, const std::u16string& text) {
    X11State& x = X11();
    // With no font installed at all the program still plays: it only shows no words.
    if (text.empty() || b.w <= 0 || !x.font) return;
    XRectangle clip{static_cast<short>(b.x), static_cast<short>(b.y),
                    static_cast<unsigned short>(b.w), static_cast<unsigned short>(b.h)};
    XftDrawSetClipRectangles(draw, 0, 0, &clip, 1);
    const int line = x.font->ascent + x.font->descent;
    const int baseline = b.y + (b.h - line) / 2 + x.font->ascent;
    XftDrawString16(draw, &color, x.font, b.x, baseline,
                    reinterpret_cast<const FcChar16*>(text.data()), static_cast<int>(text.size()));
    XftDrawSetClip(draw, nullptr);
}

Box Relative(const RECT& r, const X11Surface& s) {
    return {r.left - s.coreX, r.top - s.coreY, r.right - r.left, r.bottom - r.top};
}

void PaintComboBox(XftDraw* draw, const X11Surface& s, const WindowView& view,
                   const ComboBoxView& combo) {
    const X11Colors& c = X11().colors;
    Box b = Relative(view.rect, s);
    b.h = std::min(b.h, unixwin::ComboClosedHeight());
    Sunken(draw, b);
    const Box inside = Inset(b, unixwin::EdgeSize());
    Fill(draw, c.window, inside);
    const int arrowWidth = std::min(unixwin::ScrollBarWidth(), inside.w);
    const Box button{inside.x + inside.w - arrowWidth, inside.y, arrowWidth, inside.h};
    Raised(draw, button);
    Arrow(draw, Inset(button, Px(2)), true);
    const int border = unixwin::BorderSize();
    const Box field{inside.x + border, inside.y + border, inside.w - arrowWidth - 2 * border,
                    inside.h - 2 * border};
    const Box label{field.x + Px(2), field.y, field.w - Px(2), field.h};
    const bool hasText = combo.selection >= 0 && combo.selection < int(combo.items.size());
    const std::u16string text = hasText ? combo.items[combo.selection] : std::u16string();
    if (view.focused && !combo.dropped) {
        Fill(draw, c.selection, field);
        Text(draw, c.selectionText, label, text);
        FocusFrame(draw, field);
    } else {
        Text(draw, c.text, label, text);
    }
}

void PaintTrackbar(XftDraw* draw, const X11Surface& s, const WindowView& view,
                   const TrackbarView& bar) {
    Sunken(draw, Relative(bar.channel, s));
    Raised(draw, Relative(bar.thumb, s));
    if (bar.dragging) Fill(draw, X11().colors.shadow, Inset(Relative(bar.thumb, s), Px(3)));
    if (view.focused) FocusFrame(draw, Relative(view.rect, s));
}

void PaintDialog(X11Surface& s) {
    Fill(s.draw, X11().colors.face, {0, 0, s.width, s.height});
    for (HWND child : unixwin::ChildWindows(s.handle)) {
        WindowView view;
        if (!unixwin::ViewWindow(child, view) || !view.visible) continue;
        ComboBoxView combo;
        TrackbarView bar;
        if (view.kind == WindowKind::comboBox && unixwin::ViewComboBox(child, combo)) {
            PaintComboBox(s.draw, s, view, combo);
        } else if (view.kind == WindowKind::trackbar && unixwin::ViewTrackbar(child, bar)) {
            PaintTrackbar(s.draw, s, view, bar);
        }
    }
}

void PaintScrollBar(XftDraw* draw, Box bar, const ComboBoxView& combo) {
    const X11Colors& c = X11().colors;
    Fill(draw, c.face, bar);
    const int button = std::min(bar.w, bar.h / 2);
    const Box up{bar.x, bar.y, bar.w, button};
    const Box down{bar.x, bar.y + bar.h - button, bar.w, button};
    Raised(draw, up);
    Arrow(draw, Inset(up, Px(3)), false);
    Raised(draw, down);
    Arrow(draw, Inset(down, Px(3)), true);
    const int track = bar.h - 2 * button;
    const int total = static_cast<int>(combo.items.size());
    if (track <= 0 || total <= 0) return;
    const int thumb = std::max(Px(8), track * combo.visibleEntries / total);
    const int room = std::max(1, total - combo.visibleEntries);
    const int offset = (track - thumb) * std::min(combo.topIndex, room) / room;
    Raised(draw, {bar.x, bar.y + button + offset, bar.w, thumb});
}

// On the layout the list's hit test uses, so that each pixel shows the entry it picks.
void PaintList(X11Surface& s) {
    const X11Colors& c = X11().colors;
    ComboBoxView combo;
    if (!unixwin::ViewComboBox(s.handle, combo)) return;
    const Box all{0, 0, s.width, s.height};
    Fill(s.draw, c.window, all);
    Frame(s.draw, c.darkShadow, c.darkShadow, all, unixwin::ComboListFrame());
    const int total = static_cast<int>(combo.items.size());
    const bool scrolls = total > combo.visibleEntries;
    const unixwin::ComboListParts parts = unixwin::LayOutComboList(combo.listRect, scrolls);
    const int marked = combo.hotIndex >= 0 ? combo.hotIndex : combo.selection;
    for (int row = 0; row < combo.visibleEntries; ++row) {
        const int index = combo.topIndex + row;
        if (index >= total) break;
        const Box line = Relative(unixwin::ComboListRow(parts, row), s);
        const bool hot = index == marked;
        if (hot) Fill(s.draw, c.selection, line);
        Text(s.draw, hot ? c.selectionText : c.text,
             {line.x + Px(2), line.y, line.w - Px(2), line.h}, combo.items[index]);
    }
    if (scrolls) PaintScrollBar(s.draw, Relative(parts.scrollBar, s), combo);
}
}  // namespace

void X11PaintSurface(X11Surface& s) {
    X11State& x = X11();
    if (!s.draw) return;
    if (s.isList) {
        PaintList(s);
    } else {
        PaintDialog(s);
    }
    GC gc = DefaultGC(x.display, x.screen);
    XCopyArea(x.display, s.buffer, s.xid, gc, 0, 0, s.width, s.height, 0, 0);
}
