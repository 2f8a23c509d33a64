// Which desktop front end the program starts with. FENU_FRONTEND=x11 or =wayland forces
// one; otherwise the default below decides.
#pragma once

#include <cstring>

enum class FrontEndChoice {
    x11,
    wayland,
    // Wayland when the compositor WAYLAND_DISPLAY names answers, else X11.
    waylandThenX11,
    unknown,
};

// A Wayland session gets the native front end: sharp at its scale, and no XWayland to
// start for Fenu alone. A session whose compositor does not answer still has X11.
constexpr bool kWaylandByDefault = true;

inline FrontEndChoice ReadFrontEndChoice(const char* forced, const char* waylandDisplay) {
    if (forced && *forced) {
        if (std::strcmp(forced, "x11") == 0) return FrontEndChoice::x11;
        if (std::strcmp(forced, "wayland") == 0) return FrontEndChoice::wayland;
        return FrontEndChoice::unknown;
    }
    if (kWaylandByDefault && waylandDisplay && *waylandDisplay)
        return FrontEndChoice::waylandThenX11;
    return FrontEndChoice::x11;
}
