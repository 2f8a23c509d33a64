#include "midi/device_selection.h"

#include <gtest/gtest.h>

namespace {

TEST(DeviceNames, OnlyAsciiLettersFoldCase) {
    const struct {
        const char16_t* a;
        const char16_t* b;
        bool equal;
    } cases[] = {
        {u"Synth", u"Synth", true},
        {u"SYNTH Port 1", u"synth port 1", true},
        {u"", u"", true},
        {u"Synth", u"Synth ", false},
        {u"Synth", u"Synt", false},
        {u"Sÿnth", u"SŸnth", false},    // non-ASCII letters must match exactly
        {u"Ｓynth", u"ｓynth", false},  // full-width letters too
        {u"[A]", u"{a}", false},        // neighbours of the letter range do not fold
        {u"@Z", u"`z", false},
        {u"音源", u"音源", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DeviceNamesEqual(c.a, c.b), c.equal);
        EXPECT_EQ(DeviceNamesEqual(c.b, c.a), c.equal);
    }
}

}  // namespace
