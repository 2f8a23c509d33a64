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

// One key of the server's keymap: its keycode, its XKB name (up to four characters, as
// <AC01>, without the brackets) and what it types without modifiers (a keysym, 0 none).
struct X11KeymapKey {
    unsigned keycode;
    char name[5];
    unsigned long keysym;
};

// The key of a JIS keyboard whose place each keycode of the keymap stands for (0 where
// none). A keymap of a physical keyboard names its keys by their places (the XKB names
// of the main block, <AE01> .. <AB10>): its keys are read by keycode, whatever they
// type. A keymap that has no such names (a virtual keyboard's, made up for what it
// types) is read by what its keys type, as the JIS layout types it.
void X11KeyPlaces(const X11KeymapKey* keys, int count, unsigned char places[256]);
