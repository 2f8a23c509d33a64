// The pointer: its events gathered until each frame, then handed on in order (moves
// merged where nothing lies between), in the core's pixels; the cursor from the theme.
#include <X11/Xcursor/Xcursor.h>
#include <linux/input-event-codes.h>

#include <pixman.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "viewporter-client-protocol.h"
#include "wayland_state.h"

namespace {
using unixwin::PointerButton;

constexpr int kWheelDelta = 120;
// A notch of a wheel without discrete steps scrolls this far (libinput's figure).
constexpr double kWheelValuePerNotch = 10.0;
constexpr int kCursorSize = 24;

void Add(WaylandInput input) {
    WaylandState& w = Wayland();
    // Only the latest place of the pointer matters, but a press or release between two
    // moves keeps its place among them.
    if (input.kind == WaylandInputKind::pointerMove && !w.pointerFrame.empty() &&
        w.pointerFrame.back().kind == WaylandInputKind::pointerMove &&
        w.pointerFrame.back().window == input.window &&
        w.pointerFrame.back().onList == input.onList) {
        w.pointerFrame.back() = input;
        return;
    }
    w.pointerFrame.push_back(input);
}

WaylandInput At(WaylandInputKind kind) {
    WaylandState& w = Wayland();
    WaylandInput input;
    input.kind = kind;
    if (WaylandSurface* s = WaylandSurfaceFor(w.pointerFocus)) {
        input.window = s->handle;
        input.onList = s->isList;
    }
    input.x = w.pointerX;
    input.y = w.pointerY;
    return input;
}

// An arrow of the program's own, for a desktop with no cursor theme installed (a bare
// machine, a minimal session): without one the pointer would vanish over the window. In
// units of a 24-unit cursor: a black arrow in a white outline, its tip the hotspot.
struct ArrowPoint {
    double x, y;
};
constexpr ArrowPoint kArrowOutline[] = {{1, 1},     {1, 19},     {5.2, 15.4}, {8, 21.6},
                                        {11, 20.4}, {8.4, 14.6}, {14, 14.6}};
constexpr ArrowPoint kArrowInside[] = {{2.2, 3.8},  {2.2, 16.2}, {5.6, 13.2}, {8.5, 19.8},
                                       {9.6, 19.3}, {6.9, 13.4}, {11.2, 13.4}};

// The arrow's seven corners as triangles: the head a fan from the tip, the tail a quad.
void FillArrow(pixman_image_t* into, const ArrowPoint (&p)[7], double scale, pixman_color_t color) {
    const int corners[5][3] = {{0, 1, 2}, {0, 2, 5}, {0, 5, 6}, {2, 3, 4}, {2, 4, 5}};
    pixman_triangle_t triangles[5];
    for (int t = 0; t < 5; ++t) {
        pixman_point_fixed_t* points[3] = {&triangles[t].p1, &triangles[t].p2, &triangles[t].p3};
        for (int k = 0; k < 3; ++k) {
            points[k]->x = pixman_double_to_fixed(p[corners[t][k]].x * scale);
            points[k]->y = pixman_double_to_fixed(p[corners[t][k]].y * scale);
        }
    }
    pixman_image_t* solid = pixman_image_create_solid_fill(&color);
    pixman_composite_triangles(PIXMAN_OP_OVER, solid, into, PIXMAN_a8, 0, 0, 0, 0, 5, triangles);
    pixman_image_unref(solid);
}

// The arrow, the first image of it, at the theme's size nearest the one asked (the whole
// theme, every cursor's every frame, held about half a megabyte of shared memory for it);
// the program's own arrow where no theme has one.
void LoadCursor() {
    WaylandState& w = Wayland();
    w.cursorTried = true;
    const char* size = std::getenv("XCURSOR_SIZE");
    const int units = size && std::atoi(size) > 0 ? std::atoi(size) : kCursorSize;
    const char* theme = std::getenv("XCURSOR_THEME");
    XcursorImage* image = nullptr;
    for (const char* name : {"left_ptr", "default"}) {
        if ((image = XcursorLibraryLoadImage(name, theme, WaylandPixelSize(units)))) break;
    }
    const int pixels = WaylandPixelSize(units);
    const int imageWidth = image ? static_cast<int>(image->width) : pixels;
    const int imageHeight = image ? static_cast<int>(image->height) : pixels;
    // At an integer scale a buffer's size must be a multiple of it; at a fractional one the
    // buffer is of scale 1, shown through the viewport at its size in units.
    const int whole = WaylandFractional() ? 1 : w.scale / 120;
    const int width = (imageWidth + whole - 1) / whole * whole;
    const int height = (imageHeight + whole - 1) / whole * whole;
    WaylandBuffer* b = WaylandMakeBuffer(width, height, true);
    if (b) {
        // Both are premultiplied ARGB, one 32-bit word a pixel.
        auto* to = static_cast<std::uint32_t*>(b->data);
        std::memset(to, 0, b->size);
        if (image) {
            for (int row = 0; row < imageHeight; ++row)
                std::memcpy(to + row * width, image->pixels + row * imageWidth, imageWidth * 4);
            w.cursorHotX = static_cast<int>(image->xhot);
            w.cursorHotY = static_cast<int>(image->yhot);
        } else {
            const double scale = static_cast<double>(pixels) / kCursorSize;
            FillArrow(b->image, kArrowOutline, scale, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF});
            FillArrow(b->image, kArrowInside, scale, {0, 0, 0, 0xFFFF});
            w.cursorHotX = w.cursorHotY = static_cast<int>(scale);
        }
        if (!w.cursorSurface) {
            w.cursorSurface = wl_compositor_create_surface(w.compositor);
            if (WaylandFractional())
                w.cursorViewport = wp_viewporter_get_viewport(w.viewporter, w.cursorSurface);
        }
        if (w.cursorViewport) {
            wp_viewport_set_destination(w.cursorViewport, WaylandLogicalSize(width),
                                        WaylandLogicalSize(height));
        } else {
            wl_surface_set_buffer_scale(w.cursorSurface, whole);
        }
        wl_surface_attach(w.cursorSurface, b->buffer, 0, 0);
        wl_surface_damage_buffer(w.cursorSurface, 0, 0, width, height);
        wl_surface_commit(w.cursorSurface);
        // The surface shows the new image from this commit on: the old one can go.
        WaylandFreeBuffer(w.cursor);
        w.cursor = b;
    }
    if (image) XcursorImageDestroy(image);
}

void ShowCursor(std::uint32_t serial) {
    WaylandState& w = Wayland();
    if (!w.cursorTried) LoadCursor();
    if (!w.cursor) return;
    wl_pointer_set_cursor(w.pointer, serial, w.cursorSurface, WaylandLogicalFloor(w.cursorHotX),
                          WaylandLogicalFloor(w.cursorHotY));
}

void OnEnter(void*, wl_pointer*, std::uint32_t serial, wl_surface* surface, wl_fixed_t x,
             wl_fixed_t y) {
    WaylandState& w = Wayland();
    // libdecor's frame is its own; only the program's surfaces count.
    if (!WaylandSurfaceFor(surface)) return;
    w.pointerFocus = surface;
    w.pointerEnterSerial = serial;
    w.pointerX = wl_fixed_to_double(x);
    w.pointerY = wl_fixed_to_double(y);
    ShowCursor(serial);
    Add(At(WaylandInputKind::pointerMove));
}

void OnLeave(void*, wl_pointer*, std::uint32_t, wl_surface* surface) {
    WaylandState& w = Wayland();
    if (surface == w.pointerFocus) w.pointerFocus = nullptr;
}

void OnMotion(void*, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
    WaylandState& w = Wayland();
    if (!w.pointerFocus) return;
    w.pointerX = wl_fixed_to_double(x);
    w.pointerY = wl_fixed_to_double(y);
    Add(At(WaylandInputKind::pointerMove));
}

void OnButton(void*, wl_pointer*, std::uint32_t serial, std::uint32_t, std::uint32_t button,
              std::uint32_t state) {
    WaylandState& w = Wayland();
    if (!w.pointerFocus) return;
    WaylandInput input = At(WaylandInputKind::pointerButton);
    input.pressed = state == WL_POINTER_BUTTON_STATE_PRESSED;
    if (input.pressed) input.serial = serial;
    switch (button) {
    case BTN_LEFT:
        input.button = PointerButton::left;
        break;
    case BTN_RIGHT:
        input.button = PointerButton::right;
        break;
    case BTN_MIDDLE:
        input.button = PointerButton::middle;
        break;
    default:
        return;
    }
    Add(input);
}

void OnAxis(void*, wl_pointer*, std::uint32_t, std::uint32_t axis, wl_fixed_t value) {
    WaylandState& w = Wayland();
    if (!w.pointerFocus || axis != WL_POINTER_AXIS_VERTICAL_SCROLL) return;
    w.wheelValue += wl_fixed_to_double(value);
    w.wheelSeen = true;
}

void OnAxisDiscrete(void*, wl_pointer*, std::uint32_t axis, std::int32_t discrete) {
    WaylandState& w = Wayland();
    if (!w.pointerFocus || axis != WL_POINTER_AXIS_VERTICAL_SCROLL) return;
    w.wheelDiscrete += discrete;
    w.wheelSeen = true;
}

void OnAxisSource(void*, wl_pointer*, std::uint32_t) {}
void OnAxisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}

// The frame ends a group of events that belong together: they go to the core now, in
// order, the wheel's turn last.
void OnFrame(void*, wl_pointer*) {
    WaylandState& w = Wayland();
    if (w.wheelSeen) {
        // Wayland counts down the screen as positive; the platform's wheel counts up.
        const double notches =
            w.wheelDiscrete ? w.wheelDiscrete : w.wheelValue / kWheelValuePerNotch;
        WaylandInput input = At(WaylandInputKind::pointerWheel);
        input.wheel = -static_cast<int>(std::lround(notches * kWheelDelta));
        if (input.wheel && input.window) w.pointerFrame.push_back(input);
        w.wheelSeen = false;
        w.wheelDiscrete = 0;
        w.wheelValue = 0;
    }
    for (WaylandInput& input : w.pointerFrame) {
        if (input.window) w.inputs.push_back(input);
    }
    w.pointerFrame.clear();
}

// Bound at version 5 at most: no value120 event comes.
const wl_pointer_listener kPointerListener = {OnEnter,        OnLeave, OnMotion,     OnButton,
                                              OnAxis,         OnFrame, OnAxisSource, OnAxisStop,
                                              OnAxisDiscrete, nullptr};
}  // namespace

void WaylandBindPointer() {
    WaylandState& w = Wayland();
    w.pointer = wl_seat_get_pointer(w.seat);
    wl_pointer_add_listener(w.pointer, &kPointerListener, nullptr);
}

// In the core's screen pixels: where the core has the surface, plus the surface-local
// place at the buffers' scale.
bool WaylandDeliverPointer(const WaylandInput& in) {
    WaylandState& w = Wayland();
    const WaylandSurface* s = WaylandSurfaceForWindow(in.window, in.onList);
    if (!s || !s->surface) return false;
    const int x = s->coreX + static_cast<int>(std::floor(in.x * w.scale / 120));
    const int y = s->coreY + static_cast<int>(std::floor(in.y * w.scale / 120));
    switch (in.kind) {
    case WaylandInputKind::pointerMove:
        unixwin::InputPointerMove(x, y);
        return true;
    case WaylandInputKind::pointerButton:
        unixwin::InputPointerButton(in.button, in.pressed, x, y);
        return true;
    case WaylandInputKind::pointerWheel:
        unixwin::InputPointerWheel(in.wheel, x, y);
        return true;
    default:
        return false;
    }
}

void WaylandDropCursor() {
    WaylandState& w = Wayland();
    w.cursorTried = false;
    // Loaded again at once where the pointer is on one of the program's surfaces (until then
    // the surface shows the old image), else at the next enter.
    if (w.pointer && w.pointerFocus) ShowCursor(w.pointerEnterSerial);
}

void WaylandClosePointer() {
    WaylandState& w = Wayland();
    if (w.cursorViewport) wp_viewport_destroy(w.cursorViewport);
    if (w.cursorSurface) wl_surface_destroy(w.cursorSurface);
    WaylandFreeBuffer(w.cursor);
    w.cursorViewport = nullptr;
    if (w.pointer) wl_pointer_destroy(w.pointer);
    w.cursorSurface = nullptr;
    w.cursor = nullptr;
    w.cursorTried = false;
    w.pointer = nullptr;
}
