// Physical keys to virtual keys: the twenty playing keys by keycode, whatever X layout
// is active, and the keys the accelerators and the controls need.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <map>
#include <vector>

#include "performance/key_map.h"
#include "x11_keycodes.h"

namespace {
// The physical keys of a JIS keyboard, left to right, as evdev numbers them.
TEST(X11Keycodes, TheTwentyKeysPlayTheScaleInOrder) {
    const unsigned whiteKeys[] = {38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 51};
    const unsigned blackKeys[] = {25, 27, 28, 30, 31, 32, 34, 35};
    const int whiteNotes[] = {57, 59, 60, 62, 64, 65, 67, 69, 71, 72, 74, 76};
    const int blackNotes[] = {58, 61, 63, 66, 68, 70, 73, 75};
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(whiteKeys[i]);
        EXPECT_EQ(NoteForKey(X11KeyFromKeycode(whiteKeys[i], false).virtualKey), whiteNotes[i]);
    }
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(blackKeys[i]);
        EXPECT_EQ(NoteForKey(X11KeyFromKeycode(blackKeys[i], false).virtualKey), blackNotes[i]);
    }
}

TEST(X11Keycodes, NoOtherKeyPlays) {
    int playing = 0;
    for (unsigned keycode = 0; keycode < 256; ++keycode) {
        for (bool numLock : {false, true}) {
            if (NoteForKey(X11KeyFromKeycode(keycode, numLock).virtualKey)) ++playing;
        }
    }
    EXPECT_EQ(playing, 2 * 20);
}

TEST(X11Keycodes, KeysTheProgramAndItsControlsUse) {
    struct Case {
        unsigned keycode;
        bool numLock;
        unsigned char virtualKey;
        unsigned char scanCode;
        bool extended;
    };
    const Case cases[] = {
        {9, false, 0x1B, 0x01, false},   // Esc closes
        {112, false, 0x21, 0x49, true},  // Page Up
        {117, false, 0x22, 0x51, true},  // Page Down
        {81, false, 0x21, 0x49, false},  // keypad 9 without Num Lock is Page Up too
        {81, true, 0x69, 0x49, false},   // and with it, the digit
        {89, false, 0x22, 0x51, false},
        {111, false, 0x26, 0x48, true},  // arrows, Home, End for the lists
        {116, false, 0x28, 0x50, true},
        {113, false, 0x25, 0x4B, true},
        {114, false, 0x27, 0x4D, true},
        {110, false, 0x24, 0x47, true},
        {115, false, 0x23, 0x4F, true},
        {50, false, 0x10, 0x2A, false},  // modifiers for the accelerators
        {62, false, 0x10, 0x36, false},
        {37, false, 0x11, 0x1D, false},
        {105, false, 0x11, 0x1D, true},
        {64, false, 0x12, 0x38, false},
        {108, false, 0x12, 0x38, true},
        {70, false, 0x73, 0x3E, false},  // F4, for Alt+F4
        {38, true, 'A', 0x1E, false},    // letters ignore Num Lock
        {97, false, 0xE2, 0x73, false},  // the JIS ro and yen keys
        {132, false, 0xDC, 0x7D, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keycode);
        const X11Key key = X11KeyFromKeycode(c.keycode, c.numLock);
        EXPECT_EQ(key.virtualKey, c.virtualKey);
        EXPECT_EQ(key.scanCode, c.scanCode);
        EXPECT_EQ(key.extended, c.extended);
    }
}

TEST(X11Keycodes, KeycodesOutsideTheKeyboardGiveNothing) {
    for (unsigned keycode : {0u, 1u, 8u, 255u, 1000u}) {
        EXPECT_EQ(X11KeyFromKeycode(keycode, false).virtualKey, 0) << keycode;
    }
}

// One physical key is one virtual key: only the twins Windows itself merges (Shift, Ctrl,
// Alt, Enter, the keypad's navigation and the ISO/JIS extra key) share a code, told
// apart by scan code or the extended bit.
TEST(X11Keycodes, NoTwoKeysLookAlike) {
    std::map<std::pair<int, int>, unsigned> seen;
    for (unsigned keycode = 0; keycode < 256; ++keycode) {
        const X11Key key = X11KeyFromKeycode(keycode, true);
        if (!key.virtualKey) continue;
        const auto id = std::make_pair(key.virtualKey, key.scanCode << 1 | key.extended);
        EXPECT_EQ(seen.count(id), 0u) << keycode << " looks like " << seen[id];
        seen[id] = keycode;
    }
}
}  // namespace

// Which physical key each keycode of a keymap stands for: by keycode for a keyboard's own
// keymap (names of places), whatever the layout types; by what it types for a virtual
// keyboard's made-up one, as wtype uploads (its first character at keycode 9, <K1>).
TEST(X11Keycodes, KeymapsWithAndWithoutPhysicalPlaces) {
    struct Case {
        const char* what;
        std::vector<X11KeymapKey> keymap;
        std::map<unsigned, unsigned> places;  // keycode: the JIS key it stands for
    };
    const std::vector<X11KeymapKey> jp = {{9, "ESC", XK_Escape},      {38, "AC01", XK_a},
                                          {47, "AC10", XK_semicolon}, {48, "AC11", XK_colon},
                                          {34, "AD11", XK_at},        {132, "AE13", XK_backslash}};
    const std::vector<X11KeymapKey> us = {{9, "ESC", XK_Escape},
                                          {38, "AC01", XK_a},
                                          {47, "AC10", XK_semicolon},
                                          {48, "AC11", XK_apostrophe},
                                          {34, "AD11", XK_bracketleft}};
    // AZERTY: the key at A's place types q, and a types at Q's place.
    const std::vector<X11KeymapKey> fr = {
        {9, "ESC", XK_Escape}, {38, "AC01", XK_q}, {24, "AD01", XK_a}, {47, "AC10", XK_m}};
    const Case cases[] = {
        {"jp", jp, {{9, 9}, {38, 38}, {47, 47}, {48, 48}, {34, 34}, {132, 132}, {200, 200}}},
        {"us", us, {{9, 9}, {38, 38}, {47, 47}, {48, 48}, {34, 34}}},
        {"fr", fr, {{9, 9}, {38, 38}, {24, 24}, {47, 47}}},
        {"wtype a", {{9, "K1", XK_a}}, {{9, 38}, {10, 0}, {38, 0}}},
        {"wtype ;", {{9, "K1", XK_semicolon}}, {{9, 47}}},
        {"wtype -k Escape", {{9, "K1", XK_Escape}}, {{9, 9}}},
        {"wtype aZ@:",
         {{9, "K1", XK_a}, {10, "K2", XK_Z}, {11, "K3", XK_at}, {12, "K4", XK_colon}},
         {{9, 38}, {10, 52}, {11, 34}, {12, 48}}},
        {"a keysym no JIS key types",
         {{9, "K1", XK_eacute}, {10, "K2", XK_Return}},
         {{9, 0}, {10, 36}}},
        {"no names at all", {{9, "", XK_k}}, {{9, 45}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unsigned char places[256];
        X11KeyPlaces(c.keymap.data(), static_cast<int>(c.keymap.size()), places);
        for (const auto& [keycode, place] : c.places) {
            SCOPED_TRACE(keycode);
            EXPECT_EQ(places[keycode], place);
        }
    }
}
