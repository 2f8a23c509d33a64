#include "evdev_keys.h"

namespace {
struct Entry {
    unsigned char code;
    unsigned char virtualKey;
    unsigned char scanCode;
    bool extended;
    // The keypad's key when Num Lock is off; 0 elsewhere.
    unsigned char withoutNumLock;
};

// Linux input codes (an X keycode is the code + 8). The punctuation keys follow the JIS
// engravings: 39 is the ;+ key and 40 the :* key, 26 @` and 27 [{, 43 ]} beside Enter.
constexpr Entry kKeys[] = {
    {1, 0x1B, 0x01, false, 0},  // Esc
    {2, '1', 0x02, false, 0},      {3, '2', 0x03, false, 0},      {4, '3', 0x04, false, 0},
    {5, '4', 0x05, false, 0},      {6, '5', 0x06, false, 0},      {7, '6', 0x07, false, 0},
    {8, '7', 0x08, false, 0},      {9, '8', 0x09, false, 0},      {10, '9', 0x0A, false, 0},
    {11, '0', 0x0B, false, 0},     {12, 0xBD, 0x0C, false, 0},  // -=
    {13, 0xDE, 0x0D, false, 0},                                 // ^~
    {14, 0x08, 0x0E, false, 0},                                 // Backspace
    {15, 0x09, 0x0F, false, 0},                                 // Tab
    {16, 'Q', 0x10, false, 0},     {17, 'W', 0x11, false, 0},     {18, 'E', 0x12, false, 0},
    {19, 'R', 0x13, false, 0},     {20, 'T', 0x14, false, 0},     {21, 'Y', 0x15, false, 0},
    {22, 'U', 0x16, false, 0},     {23, 'I', 0x17, false, 0},     {24, 'O', 0x18, false, 0},
    {25, 'P', 0x19, false, 0},     {26, 0xC0, 0x1A, false, 0},  // @`
    {27, 0xDB, 0x1B, false, 0},                                 // [{
    {28, 0x0D, 0x1C, false, 0},                                 // Enter
    {29, 0x11, 0x1D, false, 0},                                 // left Ctrl
    {30, 'A', 0x1E, false, 0},     {31, 'S', 0x1F, false, 0},     {32, 'D', 0x20, false, 0},
    {33, 'F', 0x21, false, 0},     {34, 'G', 0x22, false, 0},     {35, 'H', 0x23, false, 0},
    {36, 'J', 0x24, false, 0},     {37, 'K', 0x25, false, 0},     {38, 'L', 0x26, false, 0},
    {39, 0xBB, 0x27, false, 0},  // ;+
    {40, 0xBA, 0x28, false, 0},  // :*
    {41, 0xF3, 0x29, false, 0},  // hankaku/zenkaku
    {42, 0x10, 0x2A, false, 0},  // left Shift
    {43, 0xDD, 0x2B, false, 0},  // ]}
    {44, 'Z', 0x2C, false, 0},     {45, 'X', 0x2D, false, 0},     {46, 'C', 0x2E, false, 0},
    {47, 'V', 0x2F, false, 0},     {48, 'B', 0x30, false, 0},     {49, 'N', 0x31, false, 0},
    {50, 'M', 0x32, false, 0},     {51, 0xBC, 0x33, false, 0},  // ,<
    {52, 0xBE, 0x34, false, 0},                                 // .>
    {53, 0xBF, 0x35, false, 0},                                 // /?
    {54, 0x10, 0x36, false, 0},  // right Shift (no extended bit, as on Windows)
    {55, 0x6A, 0x37, false, 0},  // keypad *
    {56, 0x12, 0x38, false, 0},  // left Alt
    {57, 0x20, 0x39, false, 0},  // space
    {58, 0x14, 0x3A, false, 0},  // Caps Lock (eisu)
    {59, 0x70, 0x3B, false, 0},    {60, 0x71, 0x3C, false, 0},    {61, 0x72, 0x3D, false, 0},
    {62, 0x73, 0x3E, false, 0},    {63, 0x74, 0x3F, false, 0},    {64, 0x75, 0x40, false, 0},
    {65, 0x76, 0x41, false, 0},    {66, 0x77, 0x42, false, 0},    {67, 0x78, 0x43, false, 0},
    {68, 0x79, 0x44, false, 0},  // F1..F10
    {69, 0x90, 0x45, false, 0},  // Num Lock
    {70, 0x91, 0x46, false, 0},  // Scroll Lock
    {71, 0x67, 0x47, false, 0x24}, {72, 0x68, 0x48, false, 0x26}, {73, 0x69, 0x49, false, 0x21},
    {74, 0x6D, 0x4A, false, 0},    {75, 0x64, 0x4B, false, 0x25}, {76, 0x65, 0x4C, false, 0x0C},
    {77, 0x66, 0x4D, false, 0x27}, {78, 0x6B, 0x4E, false, 0},    {79, 0x61, 0x4F, false, 0x23},
    {80, 0x62, 0x50, false, 0x28}, {81, 0x63, 0x51, false, 0x22}, {82, 0x60, 0x52, false, 0x2D},
    {83, 0x6E, 0x53, false, 0x2E},                              // keypad 0..9 and decimal
    {86, 0xE2, 0x56, false, 0},                                 // the 102nd key of ISO keyboards
    {87, 0x7A, 0x57, false, 0},    {88, 0x7B, 0x58, false, 0},  // F11, F12
    {89, 0xE2, 0x73, false, 0},                                 // \_ ro
    {92, 0x1C, 0x79, false, 0},                                 // henkan
    {93, 0xF2, 0x70, false, 0},                                 // katakana/hiragana
    {94, 0x1D, 0x7B, false, 0},                                 // muhenkan
    {96, 0x0D, 0x1C, true, 0},                                  // keypad Enter
    {97, 0x11, 0x1D, true, 0},                                  // right Ctrl
    {98, 0x6F, 0x35, true, 0},                                  // keypad /
    {99, 0x2C, 0x37, true, 0},                                  // Print Screen
    {100, 0x12, 0x38, true, 0},                                 // right Alt
    {102, 0x24, 0x47, true, 0},    {103, 0x26, 0x48, true, 0},    {104, 0x21, 0x49, true, 0},
    {105, 0x25, 0x4B, true, 0},    {106, 0x27, 0x4D, true, 0},    {107, 0x23, 0x4F, true, 0},
    {108, 0x28, 0x50, true, 0},    {109, 0x22, 0x51, true, 0},    {110, 0x2D, 0x52, true, 0},
    {111, 0x2E, 0x53, true, 0},  // Home Up PageUp Left Right End Down PageDown Insert Delete
    {113, 0xAD, 0x20, true, 0},    {114, 0xAE, 0x2E, true, 0},    {115, 0xAF, 0x30, true, 0},
    {119, 0x13, 0x45, false, 0},  // Pause
    {124, 0xDC, 0x7D, false, 0},  // \| yen
    {125, 0x5B, 0x5B, true, 0},    {126, 0x5C, 0x5C, true, 0},    {127, 0x5D, 0x5D, true, 0},
};
}  // namespace

PhysicalKey PhysicalKeyFromEvdev(unsigned code, bool numLock) {
    for (const Entry& e : kKeys) {
        if (e.code != code) continue;
        if (e.withoutNumLock && !numLock) return {e.withoutNumLock, e.scanCode, false};
        return {e.virtualKey, e.scanCode, e.extended};
    }
    return {0, 0, false};
}

bool IsOnKeypad(unsigned code) {
    return code == 55 || (code >= 71 && code <= 83) || code == 96 || code == 98;
}
