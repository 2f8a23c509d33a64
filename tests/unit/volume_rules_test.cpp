/*
 * Checks the volume arithmetic against tables of worked values: percent to volume word, steps, and
 * cursor to slider position. The tests share no state.
 */
#include "performance/volume_control.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// Both 16-bit halves carry the same level, 65535 * volume / 100 cut down: 50 gives 32767.5, so
// 0x7FFF.
TEST(VolumeRules, VolumeWordExamples) {
    const struct {
        int volume;
        std::uint32_t word;
    } cases[] = {
        {0, 0x00000000u},  {1, 0x028F028Fu},  {33, 0x547A547Au},  {35, 0x59995999u},
        {50, 0x7FFF7FFFu}, {99, 0xFD6FFD6Fu}, {100, 0xFFFFFFFFu},
    };
    for (const auto& c : cases) EXPECT_EQ(VolumeWord(c.volume), c.word) << c.volume;
}

// A step is 5, shortened at the ends: 3 goes down to 0 and 98 up to 100.
TEST(VolumeRules, StepsStopAtTheEnds) {
    const struct {
        int from;
        int up;
        int down;
    } cases[] = {
        {0, 5, 0},    {3, 8, 0},     {5, 10, 0},    {6, 11, 1},     {50, 55, 45},
        {94, 99, 89}, {95, 100, 90}, {98, 100, 93}, {100, 100, 95},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        EXPECT_EQ(VolumeSteppedUp(c.from), c.up);
        EXPECT_EQ(VolumeSteppedDown(c.from), c.down);
    }
}

// The rows fit a channel inset 9 pixels at each side: 100 to 300 leaves 182, so cursor 150 gives
// 41 * 100 / 182 = 22.5, cut to 22. Results outside 0 to 100 are kept.
TEST(VolumeRules, SliderPositionUnderTheCursor) {
    const struct {
        int cursorX;
        int left;
        int right;
        int position;
    } cases[] = {
        {200, 100, 300, 50},
        {109, 100, 300, 0},
        {100, 100, 300, -4},
        {291, 100, 300, 100},
        {300, 100, 300, 104},
        {150, 100, 300, 22},
        // (100 / 161) * 161 is just below 100 in doubles; computing the product first gives 100.
        {170, 0, 179, 99},
        {-50, -100, 100, 22},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cursorX);
        EXPECT_EQ(SliderPositionFromCursor(c.cursorX, c.left, c.right), c.position);
    }
}

// A width of 18 or less leaves no channel to divide by.
TEST(VolumeRules, SliderWithoutAChannelGivesZero) {
    EXPECT_EQ(SliderPositionFromCursor(109, 100, 118), 0);
    EXPECT_EQ(SliderPositionFromCursor(500, 100, 110), 0);
    EXPECT_EQ(SliderPositionFromCursor(500, 100, 100), 0);
    EXPECT_EQ(SliderPositionFromCursor(20, 100, 119), -8900);  // one pixel of channel
}

// The distance here is 4000000000, already too large for an int.
TEST(VolumeRules, FarAwayCursorSaturatesInsteadOfOverflowing) {
    EXPECT_EQ(SliderPositionFromCursor(2000000000, -2000000000, -1999999980), INT_MAX);
    EXPECT_EQ(SliderPositionFromCursor(-2000000000, 2000000000, 2000000020), INT_MIN);
}

}  // namespace
