// The Wayland front end as the desktop program starts and ends it.
#pragma once

#include "frontend.h"

// Connects to the compositor WAYLAND_DISPLAY names (wayland-0 when unset), learns its
// outputs' scale and hands the core the DPI and screen size; false with one line in
// reason when there is no compositor or it lacks what a window needs.
bool WaylandOpen(char* reason, int reasonSize);
// Makes this the core's front end.
void WaylandConnect();
// When fd becomes readable, the program closes as by its close box.
void WaylandCloseWhenReadable(int fd);
// Another source the loop serves while it waits for the compositor (the accessibility
// bus): its descriptor and the poll events it wants (-1 for none), and its work, which
// must not wait; serve returns true when it gave the core something to do.
// key, when set, hears each key event the core got, once the core has taken it, in X's
// terms as the compositor's keymap gives them: keysym, keycode (the evdev code + 8),
// modifier state, the compositor's time, and what the key types (UTF-8), or its keysym's
// name when it types nothing. A keypad key is not given to the core but handed over as
// withheld, for key to give it (true: given now) or a later serve.
struct WaylandAlongside {
    int (*pollFd)(short* events) = nullptr;
    bool (*serve)() = nullptr;
    bool (*key)(bool pressed, unsigned keysym, unsigned keycode, unsigned modifiers,
                unsigned timeMs, const char* text, const unixwin::KeyInput* withheld) = nullptr;
    int (*timeoutMs)() = nullptr;  // when serve is due without any descriptor ready; -1 never
};
void WaylandServeAlongside(const WaylandAlongside& source);
// The dialog has been configured and its first frame committed.
bool WaylandWindowShown();
void WaylandClose();
