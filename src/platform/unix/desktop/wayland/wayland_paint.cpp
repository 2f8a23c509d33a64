// The dialog and the opened list, drawn as the X11 front end draws them, at the core's
// metrics (which follow the output's scale), into a buffer of the window's pixels.
#include <algorithm>

#include "controls.h"
#include "metrics.h"
#include "wayland_state.h"

namespace {
using unixwin::ComboBoxView;
using unixwin::TrackbarView;
using unixwin::WindowKind;
using unixwin::WindowView;

constexpr pixman_color_t Rgb(unsigned rgb) {
    return {static_cast<std::uint16_t>((rgb >> 16 & 0xFF) * 0x101),
            static_cast<std::uint16_t>((rgb >> 8 & 0xFF) * 0x101),
            static_cast<std::uint16_t>((rgb & 0xFF) * 0x101), 0xFFFF};
}

// The X11 front end's colours.
struct Colors {
    pixman_color_t face = Rgb(0xF0F0F0), shadow = Rgb(0xA0A0A0), darkShadow = Rgb(0x696969),
                   highlight = Rgb(0xFFFFFF), window = Rgb(0xFFFFFF), text = Rgb(0x000000),
                   selection = Rgb(0x0078D7), selectionText = Rgb(0xFFFFFF), focus = Rgb(0x000000),
                   arrow = Rgb(0x404040);
};
const Colors kColors;

struct Box {
    int x, y, w, h;
};

Box Inset(Box b, int by) {
    return {b.x + by, b.y + by, b.w - 2 * by, b.h - 2 * by};
}

void Fill(pixman_image_t* image, const pixman_color_t& color, Box b) {
    if (b.w <= 0 || b.h <= 0) return;
    const pixman_box32_t box{b.x, b.y, b.x + b.w, b.y + b.h};
    pixman_image_fill_boxes(PIXMAN_OP_SRC, image, &color, 1, &box);
}

int Px(int pixelsAt96) {
    return unixwin::ScaleForDpi(pixelsAt96);
}

void Frame(pixman_image_t* image, const pixman_color_t& topLeft, const pixman_color_t& bottomRight,
           Box b, int width) {
    Fill(image, topLeft, {b.x, b.y, b.w - width, width});
    Fill(image, topLeft, {b.x, b.y, width, b.h - width});
    Fill(image, bottomRight, {b.x, b.y + b.h - width, b.w, width});
    Fill(image, bottomRight, {b.x + b.w - width, b.y, width, b.h});
}

void Edge(pixman_image_t* image, Box b, const pixman_color_t& outerTopLeft,
          const pixman_color_t& outerBottomRight, const pixman_color_t& innerTopLeft,
          const pixman_color_t& innerBottomRight) {
    const int outer = std::max(1, unixwin::EdgeSize() / 2);
    const int inner = std::max(1, unixwin::EdgeSize() - outer);
    Frame(image, outerTopLeft, outerBottomRight, b, outer);
    Frame(image, innerTopLeft, innerBottomRight, Inset(b, outer), inner);
}

void Sunken(pixman_image_t* image, Box b) {
    Edge(image, b, kColors.shadow, kColors.highlight, kColors.darkShadow, kColors.face);
}

void Raised(pixman_image_t* image, Box b) {
    Fill(image, kColors.face, b);
    Edge(image, b, kColors.highlight, kColors.darkShadow, kColors.face, kColors.shadow);
}

void FocusFrame(pixman_image_t* image, Box b) {
    const int dot = unixwin::BorderSize();
    for (int x = b.x; x < b.x + b.w; x += 2 * dot) {
        Fill(image, kColors.focus, {x, b.y, dot, dot});
        Fill(image, kColors.focus, {x, b.y + b.h - dot, dot, dot});
    }
    for (int y = b.y; y < b.y + b.h; y += 2 * dot) {
        Fill(image, kColors.focus, {b.x, y, dot, dot});
        Fill(image, kColors.focus, {b.x + b.w - dot, y, dot, dot});
    }
}

void Arrow(pixman_image_t* image, Box b, bool down) {
    const int rows = std::max(Px(2), std::min({Px(4), b.w / 2, b.h / 2}));
    const int cx = b.x + b.w / 2, top = b.y + (b.h - rows) / 2;
    for (int row = 0; row < rows; ++row) {
        const int half = down ? rows - 1 - row : row;
        Fill(image, kColors.arrow, {cx - half, top + row, 2 * half + 1, 1});
    }
}

void Text(pixman_image_t* image, const pixman_color_t& color, Box b, const std::u16string& text) {
    WaylandDrawText(image, color, b.x, b.y, b.w, b.h, text);
}

Box Relative(const RECT& r, const WaylandSurface& s) {
    return {r.left - s.coreX, r.top - s.coreY, r.right - r.left, r.bottom - r.top};
}

void PaintComboBox(pixman_image_t* image, const WaylandSurface& s, const WindowView& view,
                   const ComboBoxView& combo) {
    Box b = Relative(view.rect, s);
    b.h = std::min(b.h, unixwin::ComboClosedHeight());
    Sunken(image, b);
    const Box inside = Inset(b, unixwin::EdgeSize());
    Fill(image, kColors.window, inside);
    const int arrowWidth = std::min(unixwin::ScrollBarWidth(), inside.w);
    const Box button{inside.x + inside.w - arrowWidth, inside.y, arrowWidth, inside.h};
    Raised(image, button);
    Arrow(image, Inset(button, Px(2)), true);
    const int border = unixwin::BorderSize();
    const Box field{inside.x + border, inside.y + border, inside.w - arrowWidth - 2 * border,
                    inside.h - 2 * border};
    const Box label{field.x + Px(2), field.y, field.w - Px(2), field.h};
    const bool hasText = combo.selection >= 0 && combo.selection < int(combo.items.size());
    const std::u16string text = hasText ? combo.items[combo.selection] : std::u16string();
    if (view.focused && !combo.dropped) {
        Fill(image, kColors.selection, field);
        Text(image, kColors.selectionText, label, text);
        FocusFrame(image, field);
    } else {
        Text(image, kColors.text, label, text);
    }
}

void PaintTrackbar(pixman_image_t* image, const WaylandSurface& s, const WindowView& view,
                   const TrackbarView& bar) {
    Sunken(image, Relative(bar.channel, s));
    Raised(image, Relative(bar.thumb, s));
    if (bar.dragging) Fill(image, kColors.shadow, Inset(Relative(bar.thumb, s), Px(3)));
    if (view.focused) FocusFrame(image, Relative(view.rect, s));
}

void PaintDialog(const WaylandSurface& s, pixman_image_t* image) {
    Fill(image, kColors.face, {0, 0, s.width, s.height});
    for (HWND child : unixwin::ChildWindows(s.handle)) {
        WindowView view;
        if (!unixwin::ViewWindow(child, view) || !view.visible) continue;
        ComboBoxView combo;
        TrackbarView bar;
        if (view.kind == WindowKind::comboBox && unixwin::ViewComboBox(child, combo)) {
            PaintComboBox(image, s, view, combo);
        } else if (view.kind == WindowKind::trackbar && unixwin::ViewTrackbar(child, bar)) {
            PaintTrackbar(image, s, view, bar);
        }
    }
}

void PaintScrollBar(pixman_image_t* image, Box bar, const ComboBoxView& combo) {
    Fill(image, kColors.face, bar);
    const int button = std::min(bar.w, bar.h / 2);
    const Box up{bar.x, bar.y, bar.w, button};
    const Box down{bar.x, bar.y + bar.h - button, bar.w, button};
    Raised(image, up);
    Arrow(image, Inset(up, Px(3)), false);
    Raised(image, down);
    Arrow(image, Inset(down, Px(3)), true);
    const int track = bar.h - 2 * button;
    const int total = static_cast<int>(combo.items.size());
    if (track <= 0 || total <= 0) return;
    const int thumb = std::max(Px(8), track * combo.visibleEntries / total);
    const int room = std::max(1, total - combo.visibleEntries);
    const int offset = (track - thumb) * std::min(combo.topIndex, room) / room;
    Raised(image, {bar.x, bar.y + button + offset, bar.w, thumb});
}

// On the layout the list's hit test uses, so that each pixel shows the entry it picks.
void PaintList(const WaylandSurface& s, pixman_image_t* image) {
    ComboBoxView combo;
    if (!unixwin::ViewComboBox(s.handle, combo)) return;
    const pixman_color_t clear{0, 0, 0, 0};
    Fill(image, clear, {0, 0, s.width, s.height});
    const Box all = Relative(s.content, s);
    Fill(image, kColors.window, all);
    Frame(image, kColors.darkShadow, kColors.darkShadow, all, unixwin::ComboListFrame());
    const int total = static_cast<int>(combo.items.size());
    const bool scrolls = total > combo.visibleEntries;
    const unixwin::ComboListParts parts = unixwin::LayOutComboList(s.content, scrolls);
    const int marked = combo.hotIndex >= 0 ? combo.hotIndex : combo.selection;
    for (int row = 0; row < combo.visibleEntries; ++row) {
        const int index = combo.topIndex + row;
        if (index >= total) break;
        const Box line = Relative(unixwin::ComboListRow(parts, row), s);
        const bool hot = index == marked;
        if (hot) Fill(image, kColors.selection, line);
        Text(image, hot ? kColors.selectionText : kColors.text,
             {line.x + Px(2), line.y, line.w - Px(2), line.h}, combo.items[index]);
    }
    if (scrolls) PaintScrollBar(image, Relative(parts.scrollBar, s), combo);
}
}  // namespace

void WaylandPaint(WaylandSurface& s, pixman_image_t* image) {
    if (s.isList) {
        PaintList(s, image);
    } else {
        PaintDialog(s, image);
    }
}
