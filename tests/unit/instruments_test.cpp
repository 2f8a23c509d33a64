/*
 * Pins the program change words and the text of the instrument labels, down to the width of single
 * characters. Chosen labels are compared in full or by position, and a last pass over the whole
 * catalogue checks that labels are distinct, how they begin and the range of their lengths.
 */
#include "performance/instruments.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Returning a string makes EXPECT_EQ compare characters, and allows indexing and searching.
std::u16string Label(int program) {
    return InstrumentCatalogue[program];
}

TEST(Instruments, ProgramChangeMessages) {
    EXPECT_EQ(ProgramChangeMessage(0), 0x000000C0u);
    // Program 40 is 0x28 and sits in the byte above the 0xC0 status.
    EXPECT_EQ(ProgramChangeMessage(40), 0x000028C0u);
    EXPECT_EQ(ProgramChangeMessage(127), 0x00007FC0u);
}

TEST(Instruments, LabelsWhoseExactCharactersMatter) {
    const struct {
        int program;
        const char16_t* label;
    } cases[] = {
        {0, u"生のグランドピアノ"},
        {4, u"電気・ピアノ（DX系）"},
        {5, u"電気・ピアノ（Rhodes系）"},
        {10, u"オルゴール（Music Box）"},
        {40, u"バイオリン（ボーイング）"},
        {64, u"ソプラノサックス（Ｂ♭３）"},
        {67, u"バリトンサックス（Ｅ♭２）"},
        {83, u"シンセ・ソロ音色４（chiff）"},
        {84, u"シンセ・ソロ音色５（charang）"},
        {85, u"シンセ・ソロ音色６（Voice）"},
        {87, u"シンセ・ソロ音色８（ベース+リード）"},
        {88, u"シンセ・多声音色１（new age）"},
        {89, u"シンセ・多声音色２（Warm）"},
        {92, u"シンセ・多声音色５（bowed）"},
        {94, u"シンセ・多声音色７（halo）"},
        {103, u"シンセ・効果音色８（ＳＦ）"},
        {107, u"琴（１３弦の撥弦楽器）"},
        {127, u"ガン・ショット（拳銃の発射音）"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(Label(c.program), std::u16string(c.label));
    }
}

TEST(Instruments, ParenthesesAreFullWidthAndPlusIsHalfWidth) {
    // Six characters, 0 to 5, come before the opening parenthesis.
    EXPECT_EQ(Label(4)[6], u'\uFF08');
    EXPECT_EQ(Label(4).back(), u'\uFF09');
    EXPECT_EQ(Label(64)[10], u'\u266D');  // flat sign
    EXPECT_NE(Label(87).find(u'+'), std::u16string::npos);
    EXPECT_EQ(Label(87).find(u'\uFF0B'), std::u16string::npos);
    // The label spells these letters in full width, so a search for the ASCII pair must fail.
    EXPECT_EQ(Label(103).find(u"SF"), std::u16string::npos);
}

TEST(Instruments, EveryLabelIsPresentDistinctAndWithinLength) {
    size_t shortest = 100;
    size_t longest = 0;
    for (int program = 0; program < InstrumentCount; ++program) {
        const std::u16string label = Label(program);
        shortest = std::min(shortest, label.size());
        longest = std::max(longest, label.size());
        // Comparing only with earlier programs covers each pair once.
        for (int other = 0; other < program; ++other) EXPECT_NE(label, Label(other)) << program;
        // Every label begins with a Japanese character, so typed letters never select one.
        EXPECT_GE(label[0], 0x3000) << program;
    }
    EXPECT_EQ(shortest, 2u);
    EXPECT_EQ(longest, 19u);
    EXPECT_EQ(Label(77), u"尺八");
    EXPECT_EQ(Label(78), u"口笛");
    EXPECT_EQ(Label(122), u"海辺");
}

}  // namespace
