/*
 * Reports whether a configured dialog has been painted.
 */
#include "wayland_frontend.h"
#include "wayland_state.h"

bool WaylandWindowShown() {
    for (const WaylandSurface& s : Wayland().surfaces) {
        // A repaint still waiting makes this false again.
        if (!s.isList && s.configured && !s.needsPaint) return true;
    }
    return false;
}
