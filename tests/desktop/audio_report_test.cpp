// What the output's report says of the sizes its streams asked for, however many there
// were: the size asked now, and the latest changes in the order they came.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "audio_output.h"
#include "audio_route.h"

namespace {
// A stall every few seconds for minutes makes hundreds of changes; the report holds fewer.
TEST(AudioReport, SaysTheSizeAskedNowAndKeepsTheLatestChanges) {
    constexpr int kMax = AudioOutputReport::kMaxChanges;
    for (int asked : {1, 3, kMax, kMax + 1, 150, 10 * kMax + 7}) {
        SCOPED_TRACE(asked);
        AudioOutput output;
        // Sizes that all differ, so that each change is told from its neighbours.
        for (int i = 0; i < asked; ++i) AudioBufferAsked(&output, 128 + i);
        AudioOutputReport report{};
        AudioOutputGetReport(&output, &report);
        EXPECT_EQ(report.bufferFrames, 128 + asked - 1);
        EXPECT_EQ(report.changesInAll, asked);
        const int kept = std::min(asked, kMax);
        ASSERT_EQ(report.changeCount, kept);
        std::vector<int> frames, latest;
        for (int i = 0; i < kept; ++i) {
            frames.push_back(report.changes[i].frames);
            latest.push_back(128 + asked - kept + i);
            if (i) {
                EXPECT_GE(report.changes[i].atNs, report.changes[i - 1].atNs);
            }
        }
        EXPECT_EQ(frames, latest);
    }
}

TEST(AudioReport, NoSizeAskedYet) {
    AudioOutput output;
    AudioOutputReport report{};
    AudioOutputGetReport(&output, &report);
    EXPECT_EQ(report.bufferFrames, 0);
    EXPECT_EQ(report.changeCount, 0);
    EXPECT_EQ(report.changesInAll, 0);
}
}  // namespace
