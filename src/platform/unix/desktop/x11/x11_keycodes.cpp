#include "x11_keycodes.h"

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
}  // namespace

X11Key X11KeyFromKeycode(unsigned keycode, bool numLock) {
    for (const Entry& e : kKeys) {
        if (e.keycode != keycode) continue;
        if (e.withoutNumLock && !numLock) return {e.withoutNumLock, e.scanCode, false};
        return {e.virtualKey, e.scanCode, e.extended};
    }
    return {0, 0, false};
}
