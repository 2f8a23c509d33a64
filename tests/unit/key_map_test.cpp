#include "performance/key_map.h"

#include <gtest/gtest.h>

#include <set>

namespace {

struct KeyCase {
    std::uintptr_t virtualKey;
    int note;
};

// The whole JIS assignment, written out independently of the table under test.
constexpr KeyCase kPlayedKeys[] = {
    {'A', 57}, {'W', 58},  {'S', 59},  {'D', 60},  {'R', 61},  {'F', 62},  {'T', 63},
    {'G', 64}, {'H', 65},  {'U', 66},  {'J', 67},  {'I', 68},  {'K', 69},  {'O', 70},
    {'L', 71}, {0xBB, 72}, {0xC0, 73}, {0xBA, 74}, {0xDB, 75}, {0xDD, 76},
};

TEST(KeyMap, EveryPlayedKeyGivesItsNoteOnAndNoteOff) {
    for (const KeyCase& c : kPlayedKeys) {
        SCOPED_TRACE(c.virtualKey);
        const ShortMessage on = 0x007F0090u | (static_cast<ShortMessage>(c.note) << 8);
        const ShortMessage off = 0x00000090u | (static_cast<ShortMessage>(c.note) << 8);
        EXPECT_EQ(MessageForKeyEvent(c.virtualKey, true, false), on);
        EXPECT_EQ(MessageForKeyEvent(c.virtualKey, false, false), off);
    }
}

TEST(KeyMap, TableCoversEachNoteFrom57To76Once) {
    std::set<int> notes;
    std::set<int> keys;
    for (const KeyNote& entry : KeyNoteMap) {
        notes.insert(entry.note);
        keys.insert(entry.virtualKey);
    }
    EXPECT_EQ(notes.size(), 20u);
    EXPECT_EQ(keys.size(), 20u);
    EXPECT_EQ(*notes.begin(), 57);
    EXPECT_EQ(*notes.rbegin(), 76);
}

TEST(KeyMap, DocumentedMessages) {
    EXPECT_EQ(MessageForKeyEvent('D', true, false), 0x007F3C90u);
    EXPECT_EQ(MessageForKeyEvent('D', false, false), 0x00003C90u);
    EXPECT_EQ(MessageForKeyEvent(0xDD, true, false), 0x007F4C90u);  // right bracket
    EXPECT_EQ(MessageForKeyEvent(0xC0, true, false), 0x007F4990u);  // at sign
}

TEST(KeyMap, UnmappedKeysAreSilentBothWays) {
    // E, Y and P stand where a piano has no black key; Q, digits, space, Esc, the keypad
    // and the neighbouring OEM codes of other layouts play nothing.
    const std::uintptr_t silent[] = {'E',  'Y',  'P',  'Q',   '0',         '1',  '9',
                                     ' ',  0x1B, 0x60, 0x69,  0xDE,        0xDC, 0xBC,
                                     0xBE, 0xE2, 'a',  0x141, 0x1000000044};
    for (std::uintptr_t key : silent) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(NoteForKey(key).has_value());
        EXPECT_FALSE(MessageForKeyEvent(key, true, false).has_value());
        EXPECT_FALSE(MessageForKeyEvent(key, false, true).has_value());
    }
}

TEST(KeyMap, RepeatSuppressesOnlyKeyDown) {
    EXPECT_FALSE(MessageForKeyEvent('D', true, true).has_value());
    // The platform sets the flag on every key-up; the note-off must still go out.
    EXPECT_EQ(MessageForKeyEvent('D', false, true), 0x00003C90u);
}

TEST(KeyMap, NoteOffIsANoteOnWithVelocityZero) {
    EXPECT_EQ(NoteOffMessage(60) & 0xF0u, 0x90u);
    EXPECT_EQ(NoteOnMessage(57), 0x007F3990u);
    EXPECT_EQ(NoteOffMessage(76), 0x00004C90u);
}

}  // namespace
