// Physical keys (Linux input codes, as evdev and Wayland's wl_keyboard number them) to the
// virtual keys and scan codes a Japanese (JIS) keyboard layout gives on Windows. By
// physical place, so the same key plays the same note whatever layout is active. Both
// desktop front ends read it: an X keycode is the code + 8.
#pragma once

struct PhysicalKey {
    unsigned char virtualKey;  // 0: a key the platform does not report
    unsigned char scanCode;
    bool extended;  // lParam bit 24: the right-hand and navigation-block twins
};

// numLock picks the digits of the keypad over its navigation keys.
PhysicalKey PhysicalKeyFromEvdev(unsigned code, bool numLock);

// A key of the numeric keypad (a Linux input code): no note is there, and a screen
// reader's commands are. (Xlib has a macro of the keypad's keysyms named IsKeypadKey.)
bool IsOnKeypad(unsigned code);
