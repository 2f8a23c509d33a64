// The scale the windows are drawn at. Where the compositor offers fractional scales (and a
// viewport to show a buffer at another size), its preferred scale for the dialog wins: the
// buffers are of scale 1, drawn at the core's DPI for that scale. Elsewhere the largest
// integer scale of the outputs the dialog is on, as the buffers' scale. When it changes the
// core gets the new DPI and every surface and the cursor are drawn again at it.
#include <algorithm>
#include <numeric>

#include "fractional-scale-v1-client-protocol.h"
#include "metrics.h"
#include "wayland_state.h"

namespace {
constexpr int kWhole = 120;  // the fractional protocol's unit: 120ths

int CeilDiv(long a, long b) {
    return static_cast<int>(a >= 0 ? (a + b - 1) / b : -((-a) / b));
}
int FloorDiv(long a, long b) {
    return static_cast<int>(a >= 0 ? a / b : -((-a + b - 1) / b));
}

WaylandOutput* OutputFor(wl_output* output) {
    for (WaylandOutput& o : Wayland().outputs) {
        if (o.output == output) return &o;
    }
    return nullptr;
}

// An output's scale as its mode's pixels over its logical size (1.5 for 1500 pixels
// shown as 1000 units), where both are known; its integer scale otherwise.
int OutputScale(const WaylandOutput& o) {
    if (WaylandFractional() && o.logicalWidth > 0 && o.width > 0) {
        const int wide = std::max(o.width, o.height),
                  logical = std::max(o.logicalWidth, o.logicalHeight);
        return std::max(kWhole, (wide * kWhole + logical / 2) / logical);
    }
    return o.scale * kWhole;
}

int WantedScale() {
    WaylandState& w = Wayland();
    const WaylandSurface* dialog = WaylandSurfaceForWindow(nullptr, false);
    if (WaylandFractional()) {
        // Before its first configure the surface is shown nowhere, and what the compositor
        // prefers for it then (1 under one compositor) is no output's.
        if (dialog && dialog->configured && dialog->preferredScale > 0)
            return dialog->preferredScale;
        return dialog && dialog->surface ? w.scale : WaylandStartScale();
    }
    if (!dialog || dialog->entered.empty()) return WaylandStartScale();
    int scale = kWhole;
    for (wl_output* output : dialog->entered) {
        if (const WaylandOutput* o = OutputFor(output)) scale = std::max(scale, o->scale * kWhole);
    }
    return scale;
}

void OnEnter(void*, wl_surface* surface, wl_output* output) {
    WaylandSurface* s = WaylandSurfaceFor(surface);
    if (!s || std::find(s->entered.begin(), s->entered.end(), output) != s->entered.end()) return;
    s->entered.push_back(output);
    WaylandScaleMayHaveChanged();
}
void OnLeave(void*, wl_surface* surface, wl_output* output) {
    WaylandSurface* s = WaylandSurfaceFor(surface);
    if (!s) return;
    s->entered.erase(std::remove(s->entered.begin(), s->entered.end(), output), s->entered.end());
    // Shown on none for a moment (between outputs): keep the scale it has.
    if (!s->entered.empty()) WaylandScaleMayHaveChanged();
}
// Bound at version 4: no preferred buffer scale or transform comes.
const wl_surface_listener kSurfaceListener = {OnEnter, OnLeave};

void OnPreferredScale(void*, wp_fractional_scale_v1* fractional, std::uint32_t scale) {
    for (WaylandSurface& s : Wayland().surfaces) {
        if (s.fractional != fractional) continue;
        s.preferredScale = std::max(kWhole, static_cast<int>(scale));
        WaylandScaleMayHaveChanged();
        return;
    }
}
const wp_fractional_scale_v1_listener kFractionalListener = {OnPreferredScale};
}  // namespace

bool WaylandFractional() {
    const WaylandState& w = Wayland();
    return w.fractionalScale && w.viewporter;
}

int WaylandStartScale() {
    int scale = kWhole;
    for (const WaylandOutput& o : Wayland().outputs) scale = std::max(scale, OutputScale(o));
    return scale;
}

void WaylandScaleMayHaveChanged() {
    WaylandState& w = Wayland();
    if (!w.scaleFollows) return;
    const int scale = WantedScale();
    if (scale == w.scale) return;
    w.scale = scale;
    // The screen is the output the dialog is on, in its pixels, the core's at this scale.
    const WaylandOutput* on = w.outputs.empty() ? nullptr : &w.outputs[0];
    if (const WaylandSurface* dialog = WaylandSurfaceForWindow(nullptr, false)) {
        for (wl_output* output : dialog->entered) {
            if (const WaylandOutput* o = OutputFor(output)) on = o;
        }
    }
    if (on && on->width > 0) unixwin::SetScreenSize(on->width, on->height);
    // The core lays its windows out again at the new DPI; the labels' face follows it.
    unixwin::SetDpi(96 * scale / kWhole);
    WaylandCloseFont();
    WaylandOpenFont(unixwin::DialogFontPixels());
    for (WaylandSurface& s : w.surfaces) s.needsPaint = true;
    WaylandDropCursor();
    w.dirty = true;
}

void WaylandWatchSurfaceScale(WaylandSurface& s) {
    WaylandState& w = Wayland();
    wl_surface_add_listener(s.surface, &kSurfaceListener, nullptr);
    if (!WaylandFractional()) return;
    s.fractional =
        wp_fractional_scale_manager_v1_get_fractional_scale(w.fractionalScale, s.surface);
    wp_fractional_scale_v1_add_listener(s.fractional, &kFractionalListener, nullptr);
}

void WaylandForgetOutput(wl_output* output) {
    for (WaylandSurface& s : Wayland().surfaces) {
        s.entered.erase(std::remove(s.entered.begin(), s.entered.end(), output), s.entered.end());
    }
}

// Sizes and places are rounded to units whose pixels at the scale are whole (even ones at
// 1.5, multiples of 4 at 1.25), so that a buffer is shown pixel for pixel rather than
// squeezed into a fraction of a pixel less, and a popup lies a whole number of pixels from
// its parent however the compositor rounds the parent's place; where that step would be
// large, single units.
namespace {
int WholeStep() {
    const int step = kWhole / std::gcd(Wayland().scale, kWhole);
    return step <= 4 ? step : 1;
}
}  // namespace

int WaylandLogicalSize(int pixels) {
    const int step = WholeStep();
    const int logical = std::max(1, CeilDiv(static_cast<long>(pixels) * kWhole, Wayland().scale));
    return CeilDiv(logical, step) * step;
}
int WaylandLogicalPlace(int pixels) {
    const int step = WholeStep();
    return FloorDiv(FloorDiv(static_cast<long>(pixels) * kWhole, Wayland().scale), step) * step;
}
int WaylandLogicalFloor(int pixels) {
    return FloorDiv(static_cast<long>(pixels) * kWhole, Wayland().scale);
}
int WaylandLogicalCeil(int pixels) {
    return CeilDiv(static_cast<long>(pixels) * kWhole, Wayland().scale);
}
// Rounded up: the buffer covers the size (whole for sizes from WaylandLogicalSize).
int WaylandPixelSize(int logical) {
    return CeilDiv(static_cast<long>(logical) * Wayland().scale, kWhole);
}
int WaylandPixelFloor(int logical) {
    return FloorDiv(static_cast<long>(logical) * Wayland().scale, kWhole);
}
