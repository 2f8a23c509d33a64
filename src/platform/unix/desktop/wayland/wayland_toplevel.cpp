// The dialog as a plain xdg_toplevel where the compositor offers xdg-decoration and so
// draws the frame itself: libdecor is then never started, and its plugin (cairo, pango,
// their fonts and D-Bus, about 2 MB of a process) is never loaded for a frame it would not
// draw. Should the compositor answer that the client draws its frame after all, the
// dialog is made again through libdecor.
#include <libdecor.h>

#include <cstdlib>

#include "wayland_state.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace {
WaylandSurface* ByToplevelXdg(xdg_surface* xdg) {
    for (WaylandSurface& s : Wayland().surfaces) {
        if (s.toplevelXdg == xdg) return &s;
    }
    return nullptr;
}

WaylandSurface* ByToplevel(xdg_toplevel* toplevel) {
    for (WaylandSurface& s : Wayland().surfaces) {
        if (s.toplevel == toplevel) return &s;
    }
    return nullptr;
}

void OnSurfaceConfigure(void*, xdg_surface* xdg, std::uint32_t serial) {
    xdg_surface_ack_configure(xdg, serial);
    if (WaylandSurface* s = ByToplevelXdg(xdg)) {
        // Shown from now on: the scale the compositor prefers for it counts.
        const bool first = !s->configured;
        s->configured = true;
        s->needsPaint = true;
        if (first) WaylandScaleMayHaveChanged();
    }
    Wayland().dirty = true;
}
const xdg_surface_listener kSurfaceListener = {OnSurfaceConfigure};

// The size is fixed: whatever the compositor suggests, the dialog keeps its own.
void OnToplevelConfigure(void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {}

void OnToplevelClose(void*, xdg_toplevel* toplevel) {
    WaylandSurface* s = ByToplevel(toplevel);
    if (!s) return;
    WaylandInput input;
    input.kind = WaylandInputKind::close;
    input.window = s->handle;
    Wayland().inputs.push_back(input);
}
// Bound at version 2: neither configure_bounds nor wm_capabilities comes.
const xdg_toplevel_listener kToplevelListener = {OnToplevelConfigure, OnToplevelClose, nullptr,
                                                 nullptr};

void OnDecorationConfigure(void*, zxdg_toplevel_decoration_v1*, std::uint32_t mode) {
    if (mode != ZXDG_TOPLEVEL_DECORATION_V1_MODE_CLIENT_SIDE) return;
    // The surfaces are made again, framed by libdecor, at the next sync.
    WaylandState& w = Wayland();
    w.framesOurs = true;
    w.dirty = true;
}
const zxdg_toplevel_decoration_v1_listener kDecorationListener = {OnDecorationConfigure};
}  // namespace

bool WaylandCompositorFrames() {
    const WaylandState& w = Wayland();
    // libdecor's own switch for a frame of the client's, honoured here as it would be.
    const char* forced = std::getenv("LIBDECOR_FORCE_CSD");
    return w.decorationManager && !w.framesOurs && !(forced && std::atoi(forced));
}

void WaylandMakePlainToplevel(WaylandSurface& s, const char* title, int width, int height) {
    WaylandState& w = Wayland();
    s.toplevelXdg = xdg_wm_base_get_xdg_surface(w.wmBase, s.surface);
    xdg_surface_add_listener(s.toplevelXdg, &kSurfaceListener, nullptr);
    s.toplevel = xdg_surface_get_toplevel(s.toplevelXdg);
    xdg_toplevel_add_listener(s.toplevel, &kToplevelListener, nullptr);
    // Asked before the first commit, as the protocol wants.
    s.decoration =
        zxdg_decoration_manager_v1_get_toplevel_decoration(w.decorationManager, s.toplevel);
    zxdg_toplevel_decoration_v1_add_listener(s.decoration, &kDecorationListener, nullptr);
    zxdg_toplevel_decoration_v1_set_mode(s.decoration,
                                         ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
    xdg_toplevel_set_title(s.toplevel, title);
    // The desktop file's name, so that the dock shows its icon.
    xdg_toplevel_set_app_id(s.toplevel, "fenu");
    WaylandSetPlainToplevelSize(s, width, height);
    // Mapped once configured: the first commit carries no buffer.
    wl_surface_commit(s.surface);
}

// Minimum = maximum: no resizing, and a compositor that tiles floats it.
void WaylandSetPlainToplevelSize(WaylandSurface& s, int width, int height) {
    xdg_toplevel_set_min_size(s.toplevel, width, height);
    xdg_toplevel_set_max_size(s.toplevel, width, height);
}

void WaylandDestroyPlainToplevel(WaylandSurface& s) {
    // The decoration goes before its toplevel, the toplevel before its xdg_surface.
    if (s.decoration) zxdg_toplevel_decoration_v1_destroy(s.decoration);
    if (s.toplevel) xdg_toplevel_destroy(s.toplevel);
    if (s.toplevelXdg) xdg_surface_destroy(s.toplevelXdg);
    s.decoration = nullptr;
    s.toplevel = nullptr;
    s.toplevelXdg = nullptr;
}

xdg_surface* WaylandDialogXdgSurface(const WaylandSurface& dialog) {
    return dialog.frame ? libdecor_frame_get_xdg_surface(dialog.frame) : dialog.toplevelXdg;
}
