#include "x11_keycodes.h"

#include <X11/keysym.h>

#include <cstring>

namespace {
struct Entry {
    unsigned char keycode;
    unsigned char virtualKey;
    unsigned char scanCode;
    bool extended;
    // The keypad's key when Num Lock is off; 0 elsewhere.
    unsigned char withoutNumLock;
};

// evdev keycode = Linux input code + 8. The punctuation keys follow the JIS engravings:
// 47 is the ;+ key and 48 the :* key, 34 @` and 35 [{, 51 ]} beside Enter.
constexpr Entry kKeys[] = {
    {9, 0x1B, 0x01, false, 0},  // Esc
    {10, '1', 0x02, false, 0},     {11, '2', 0x03, false, 0},     {12, '3', 0x04, false, 0},
    {13, '4', 0x05, false, 0},     {14, '5', 0x06, false, 0},     {15, '6', 0x07, false, 0},
    {16, '7', 0x08, false, 0},     {17, '8', 0x09, false, 0},     {18, '9', 0x0A, false, 0},
    {19, '0', 0x0B, false, 0},     {20, 0xBD, 0x0C, false, 0},  // -=
    {21, 0xDE, 0x0D, false, 0},                                 // ^~
    {22, 0x08, 0x0E, false, 0},                                 // Backspace
    {23, 0x09, 0x0F, false, 0},                                 // Tab
    {24, 'Q', 0x10, false, 0},     {25, 'W', 0x11, false, 0},     {26, 'E', 0x12, false, 0},
    {27, 'R', 0x13, false, 0},     {28, 'T', 0x14, false, 0},     {29, 'Y', 0x15, false, 0},
    {30, 'U', 0x16, false, 0},     {31, 'I', 0x17, false, 0},     {32, 'O', 0x18, false, 0},
    {33, 'P', 0x19, false, 0},     {34, 0xC0, 0x1A, false, 0},  // @`
    {35, 0xDB, 0x1B, false, 0},                                 // [{
    {36, 0x0D, 0x1C, false, 0},                                 // Enter
    {37, 0x11, 0x1D, false, 0},                                 // left Ctrl
    {38, 'A', 0x1E, false, 0},     {39, 'S', 0x1F, false, 0},     {40, 'D', 0x20, false, 0},
    {41, 'F', 0x21, false, 0},     {42, 'G', 0x22, false, 0},     {43, 'H', 0x23, false, 0},
    {44, 'J', 0x24, false, 0},     {45, 'K', 0x25, false, 0},     {46, 'L', 0x26, false, 0},
    {47, 0xBB, 0x27, false, 0},  // ;+
    {48, 0xBA, 0x28, false, 0},  // :*
    {49, 0xF3, 0x29, false, 0},  // hankaku/zenkaku
    {50, 0x10, 0x2A, false, 0},  // left Shift
    {51, 0xDD, 0x2B, false, 0},  // ]}
    {52, 'Z', 0x2C, false, 0},     {53, 'X', 0x2D, false, 0},     {54, 'C', 0x2E, false, 0},
    {55, 'V', 0x2F, false, 0},     {56, 'B', 0x30, false, 0},     {57, 'N', 0x31, false, 0},
    {58, 'M', 0x32, false, 0},     {59, 0xBC, 0x33, false, 0},  // ,<
    {60, 0xBE, 0x34, false, 0},                                 // .>
    {61, 0xBF, 0x35, false, 0},                                 // /?
    {62, 0x10, 0x36, false, 0},  // right Shift (no extended bit, as on Windows)
    {63, 0x6A, 0x37, false, 0},  // keypad *
    {64, 0x12, 0x38, false, 0},  // left Alt
    {65, 0x20, 0x39, false, 0},  // space
    {66, 0x14, 0x3A, false, 0},  // Caps Lock (eisu)
    {67, 0x70, 0x3B, false, 0},    {68, 0x71, 0x3C, false, 0},    {69, 0x72, 0x3D, false, 0},
    {70, 0x73, 0x3E, false, 0},    {71, 0x74, 0x3F, false, 0},    {72, 0x75, 0x40, false, 0},
    {73, 0x76, 0x41, false, 0},    {74, 0x77, 0x42, false, 0},    {75, 0x78, 0x43, false, 0},
    {76, 0x79, 0x44, false, 0},  // F1..F10
    {77, 0x90, 0x45, false, 0},  // Num Lock
    {78, 0x91, 0x46, false, 0},  // Scroll Lock
    {79, 0x67, 0x47, false, 0x24}, {80, 0x68, 0x48, false, 0x26}, {81, 0x69, 0x49, false, 0x21},
    {82, 0x6D, 0x4A, false, 0},    {83, 0x64, 0x4B, false, 0x25}, {84, 0x65, 0x4C, false, 0x0C},
    {85, 0x66, 0x4D, false, 0x27}, {86, 0x6B, 0x4E, false, 0},    {87, 0x61, 0x4F, false, 0x23},
    {88, 0x62, 0x50, false, 0x28}, {89, 0x63, 0x51, false, 0x22}, {90, 0x60, 0x52, false, 0x2D},
    {91, 0x6E, 0x53, false, 0x2E},                              // keypad 0..9 and decimal
    {94, 0xE2, 0x56, false, 0},                                 // the 102nd key of ISO keyboards
    {95, 0x7A, 0x57, false, 0},    {96, 0x7B, 0x58, false, 0},  // F11, F12
    {97, 0xE2, 0x73, false, 0},                                 // \_ ro
    {100, 0x1C, 0x79, false, 0},                                // henkan
    {101, 0xF2, 0x70, false, 0},                                // katakana/hiragana
    {102, 0x1D, 0x7B, false, 0},                                // muhenkan
    {104, 0x0D, 0x1C, true, 0},                                 // keypad Enter
    {105, 0x11, 0x1D, true, 0},                                 // right Ctrl
    {106, 0x6F, 0x35, true, 0},                                 // keypad /
    {107, 0x2C, 0x37, true, 0},                                 // Print Screen
    {108, 0x12, 0x38, true, 0},                                 // right Alt
    {110, 0x24, 0x47, true, 0},    {111, 0x26, 0x48, true, 0},    {112, 0x21, 0x49, true, 0},
    {113, 0x25, 0x4B, true, 0},    {114, 0x27, 0x4D, true, 0},    {115, 0x23, 0x4F, true, 0},
    {116, 0x28, 0x50, true, 0},    {117, 0x22, 0x51, true, 0},    {118, 0x2D, 0x52, true, 0},
    {119, 0x2E, 0x53, true, 0},  // Home Up PageUp Left Right End Down PageDown Insert Delete
    {121, 0xAD, 0x20, true, 0},    {122, 0xAE, 0x2E, true, 0},    {123, 0xAF, 0x30, true, 0},
    {127, 0x13, 0x45, false, 0},  // Pause
    {132, 0xDC, 0x7D, false, 0},  // \| yen
    {133, 0x5B, 0x5B, true, 0},    {134, 0x5C, 0x5C, true, 0},    {135, 0x5D, 0x5D, true, 0},
};
// What the keys of the JIS layout type, without and with Shift, and a keypad's keys: by
// these a keymap without physical places finds the key each of its keys stands for.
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

X11Key X11KeyFromKeycode(unsigned keycode, bool numLock) {
    for (const Entry& e : kKeys) {
        if (e.keycode != keycode) continue;
        if (e.withoutNumLock && !numLock) return {e.withoutNumLock, e.scanCode, false};
        return {e.virtualKey, e.scanCode, e.extended};
    }
    return {0, 0, false};
}
