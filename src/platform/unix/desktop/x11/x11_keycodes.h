// Physical X keys (evdev keycodes) to the virtual keys and scan codes a Japanese (JIS)
// keyboard layout gives on Windows. By keycode, so the same key plays the same note
// whatever X layout is active.
#pragma once

struct X11Key {
    unsigned char virtualKey;  // 0: a key the platform does not report
    unsigned char scanCode;
    bool extended;  // lParam bit 24: the right-hand and navigation-block twins
};

// numLock picks the digits of the keypad over its navigation keys.
X11Key X11KeyFromKeycode(unsigned keycode, bool numLock);
