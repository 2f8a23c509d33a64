// The dialog and the opened list, drawn as the X11 front end draws them, at the core's
// metrics (which follow the output's scale), into a buffer of the window's pixels.
#include "dialog_painting.h"
#include "wayland_state.h"

namespace {
using painting::Box;
using painting::Ink;

pixman_color_t Color(Ink ink) {
    const unsigned rgb = painting::InkRgb(ink);
    return {static_cast<std::uint16_t>((rgb >> 16 & 0xFF) * 0x101),
            static_cast<std::uint16_t>((rgb >> 8 & 0xFF) * 0x101),
            static_cast<std::uint16_t>((rgb & 0xFF) * 0x101), 0xFFFF};
}

void FillColor(pixman_image_t* image, const pixman_color_t& color, Box b) {
    const pixman_box32_t box{b.x, b.y, b.x + b.w, b.y + b.h};
    pixman_image_fill_boxes(PIXMAN_OP_SRC, image, &color, 1, &box);
}

void Fill(void* context, Ink ink, Box b) {
    FillColor(static_cast<pixman_image_t*>(context), Color(ink), b);
}

void Text(void* context, Ink ink, Box b, const std::u16string& text) {
    WaylandDrawText(static_cast<pixman_image_t*>(context), Color(ink), b.x, b.y, b.w, b.h, text);
}
}  // namespace

void WaylandPaint(WaylandSurface& s, pixman_image_t* image) {
    painting::Canvas canvas;
    canvas.fill = Fill;
    canvas.text = Text;
    canvas.context = image;
    if (!s.isList) {
        painting::PaintDialog(canvas, s.handle, s.coreX, s.coreY, s.width, s.height);
        return;
    }
    unixwin::ComboBoxView combo;
    if (!unixwin::ViewComboBox(s.handle, combo)) return;
    // The buffer reaches past the list to the compositor's unit before it: that is clear.
    FillColor(image, pixman_color_t{0, 0, 0, 0}, {0, 0, s.width, s.height});
    painting::PaintList(canvas, combo, s.content, s.coreX, s.coreY);
}
