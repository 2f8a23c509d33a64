// Text between UTF-8 (X11 titles, ALSA port names) and the platform's UTF-16.
#include <gtest/gtest.h>

#include "utf8_text.h"

namespace {
// Each row converts UTF-8 under a limit counted in UTF-16 units, not bytes or characters, so a
// character above U+FFFF uses two of them.
TEST(DesktopText, Utf8ToUtf16) {
    struct Case {
        const char* utf8;
        std::size_t maxUnits;
        std::u16string expected;
    };
    // Thirty digits plus U+1F3B9 would need 32 units, so the whole pair is dropped and 30 remain.
    // A broken sequence yields one U+FFFD however many bytes it had: E3 82 before z gives one and
    // keeps the z, as does the encoded surrogate ED A0 80.
    const Case cases[] = {
        {"Midi Through Port-0", 31, u"Midi Through Port-0"},
        {"", 31, u""},
        {"シンセ", 31, u"シンセ"},
        {"\xC3\xA9t\xC3\xA9", 31, u"été"},
        {"\xF0\x9F\x8E\xB9 keys", 31, u"\U0001F3B9 keys"},
        // Cut to the device name's 31 units, never inside a character.
        {"0123456789012345678901234567890123", 31, u"0123456789012345678901234567890"},
        {"012345678901234567890123456789\xF0\x9F\x8E\xB9", 31, u"012345678901234567890123456789"},
        {"ab", 1, u"a"},
        // Malformed bytes stand as replacement characters.
        {"a\xFFz", 31, u"a\uFFFDz"},
        {"a\xE3\x82z", 31, u"a\uFFFDz"},
        {"\xED\xA0\x80", 31, u"\uFFFD"},
        {"\xC3", 31, u"\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(Utf16FromUtf8(c.utf8, c.maxUnits), c.expected);
    }
}

TEST(DesktopText, Utf16ToUtf8) {
    struct Case {
        std::u16string utf16;
        std::string expected;
    };
    // D83C lacks its low half and DFB9 its high half; each becomes EF BF BD, the UTF-8 form of
    // U+FFFD, and the x after D83C survives.
    const Case cases[] = {
        {u"Fenu", "Fenu"},
        {u"", ""},
        {u"生のグランドピアノ", "生のグランドピアノ"},
        {u"\u00E9", "\xC3\xA9"},
        {u"\U0001F3B9", "\xF0\x9F\x8E\xB9"},
        {std::u16string(1, u'\xD83C') + u"x", "\xEF\xBF\xBDx"},
        {std::u16string(1, u'\xDFB9'), "\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8FromUtf16(c.utf16), c.expected);
    }
}
}  // namespace
