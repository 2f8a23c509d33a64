#include "x11_keycodes.h"

#include "evdev_keys.h"

#include <X11/keysym.h>

#include <cstring>

namespace {
// What the keys of the JIS layout type, without and with Shift, and a keypad's keys, by
// X keycode: by these a keymap without physical places finds the key each of its keys
// stands for.
struct Typed {
    unsigned long keysym;
    unsigned char keycode;
};

constexpr Typed kTyped[] = {
    {XK_Escape, 9},
    {XK_1, 10},
    {XK_exclam, 10},
    {XK_2, 11},
    {XK_quotedbl, 11},
    {XK_3, 12},
    {XK_numbersign, 12},
    {XK_4, 13},
    {XK_dollar, 13},
    {XK_5, 14},
    {XK_percent, 14},
    {XK_6, 15},
    {XK_ampersand, 15},
    {XK_7, 16},
    {XK_apostrophe, 16},
    {XK_8, 17},
    {XK_parenleft, 17},
    {XK_9, 18},
    {XK_parenright, 18},
    {XK_0, 19},
    {XK_minus, 20},
    {XK_equal, 20},
    {XK_asciicircum, 21},
    {XK_asciitilde, 21},
    {XK_BackSpace, 22},
    {XK_Tab, 23},
    {XK_at, 34},
    {XK_grave, 34},
    {XK_bracketleft, 35},
    {XK_braceleft, 35},
    {XK_Return, 36},
    {XK_Control_L, 37},
    {XK_semicolon, 47},
    {XK_plus, 47},
    {XK_colon, 48},
    {XK_asterisk, 48},
    {XK_Zenkaku_Hankaku, 49},
    {XK_Shift_L, 50},
    {XK_bracketright, 51},
    {XK_braceright, 51},
    {XK_comma, 59},
    {XK_less, 59},
    {XK_period, 60},
    {XK_greater, 60},
    {XK_slash, 61},
    {XK_question, 61},
    {XK_Shift_R, 62},
    {XK_KP_Multiply, 63},
    {XK_Alt_L, 64},
    {XK_space, 65},
    {XK_Caps_Lock, 66},
    {XK_Eisu_toggle, 66},
    {XK_F1, 67},
    {XK_F2, 68},
    {XK_F3, 69},
    {XK_F4, 70},
    {XK_F5, 71},
    {XK_F6, 72},
    {XK_F7, 73},
    {XK_F8, 74},
    {XK_F9, 75},
    {XK_F10, 76},
    {XK_Num_Lock, 77},
    {XK_Scroll_Lock, 78},
    {XK_KP_7, 79},
    {XK_KP_Home, 79},
    {XK_KP_8, 80},
    {XK_KP_Up, 80},
    {XK_KP_9, 81},
    {XK_KP_Prior, 81},
    {XK_KP_Subtract, 82},
    {XK_KP_4, 83},
    {XK_KP_Left, 83},
    {XK_KP_5, 84},
    {XK_KP_Begin, 84},
    {XK_KP_6, 85},
    {XK_KP_Right, 85},
    {XK_KP_Add, 86},
    {XK_KP_1, 87},
    {XK_KP_End, 87},
    {XK_KP_2, 88},
    {XK_KP_Down, 88},
    {XK_KP_3, 89},
    {XK_KP_Next, 89},
    {XK_KP_0, 90},
    {XK_KP_Insert, 90},
    {XK_KP_Decimal, 91},
    {XK_KP_Delete, 91},
    {XK_F11, 95},
    {XK_F12, 96},
    {XK_underscore, 97},
    {XK_Henkan_Mode, 100},
    {XK_Hiragana_Katakana, 101},
    {XK_Muhenkan, 102},
    {XK_KP_Enter, 104},
    {XK_Control_R, 105},
    {XK_KP_Divide, 106},
    {XK_Print, 107},
    {XK_Alt_R, 108},
    {XK_Home, 110},
    {XK_Up, 111},
    {XK_Prior, 112},
    {XK_Left, 113},
    {XK_Right, 114},
    {XK_End, 115},
    {XK_Down, 116},
    {XK_Next, 117},
    {XK_Insert, 118},
    {XK_Delete, 119},
    {XK_Pause, 127},
    {XK_backslash, 132},
    {XK_bar, 132},
    {XK_yen, 132},
    {XK_Super_L, 133},
    {XK_Super_R, 134},
    {XK_Menu, 135},
};

unsigned char KeycodeForKeysym(unsigned long keysym) {
    // Letters are one key whatever their case.
    if (keysym >= XK_A && keysym <= XK_Z) keysym += XK_a - XK_A;
    constexpr unsigned char kLetters[26] = {38, 56, 54, 40, 26, 41, 42, 43, 31, 44, 45, 46, 58,
                                            57, 32, 33, 24, 27, 39, 28, 30, 55, 25, 53, 29, 52};
    if (keysym >= XK_a && keysym <= XK_z) return kLetters[keysym - XK_a];
    for (const Typed& t : kTyped) {
        if (t.keysym == keysym) return t.keycode;
    }
    return 0;
}

// The XKB names of the main block's keys, <AE01> .. <AE13>, <AD01> .. <AD12>, <AC01> ..
// <AC12>, <AB01> .. <AB11>: a keymap that uses them names its keys by their places.
bool IsPlaceName(const char* name) {
    if (std::strlen(name) != 4 || name[0] != 'A') return false;
    if (name[1] != 'E' && name[1] != 'D' && name[1] != 'C' && name[1] != 'B') return false;
    return name[2] >= '0' && name[2] <= '1' && name[3] >= '0' && name[3] <= '9';
}
}  // namespace

void X11KeyPlaces(const X11KeymapKey* keys, int count, unsigned char places[256]) {
    bool physical = false;
    for (int i = 0; i < count && !physical; ++i) physical = IsPlaceName(keys[i].name);
    for (int keycode = 0; keycode < 256; ++keycode) {
        places[keycode] = physical ? static_cast<unsigned char>(keycode) : 0;
    }
    if (physical) return;
    for (int i = 0; i < count; ++i) {
        if (keys[i].keycode < 256) places[keys[i].keycode] = KeycodeForKeysym(keys[i].keysym);
    }
}

// An X keycode is the Linux input code + 8; the table of physical keys is shared with
// the Wayland front end.
X11Key X11KeyFromKeycode(unsigned keycode, bool numLock) {
    if (keycode < 8) return {0, 0, false};
    const PhysicalKey key = PhysicalKeyFromEvdev(keycode - 8, numLock);
    return {key.virtualKey, key.scanCode, key.extended};
}
