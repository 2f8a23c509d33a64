#include "x11_keycodes.h"

#include "evdev_keys.h"

// An X keycode is the Linux input code + 8; the table of physical keys is shared with
// the Wayland front end.
X11Key X11KeyFromKeycode(unsigned keycode, bool numLock) {
    if (keycode < 8) return {0, 0, false};
    const PhysicalKey key = PhysicalKeyFromEvdev(keycode - 8, numLock);
    return {key.virtualKey, key.scanCode, key.extended};
}
