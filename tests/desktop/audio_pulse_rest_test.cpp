// The PulseAudio route's buffer on a quiet machine at rest, a chord held: the server itself
// stalls now and then (a client playing silence on it underran as often), and a stream that
// starts shorter than those stalls clicks, lone stall after lone stall.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "audio_buffer.h"
#include "audio_route.h"

namespace {
constexpr std::int64_t kMs = 1000000;
constexpr std::int64_t kS = 1000 * kMs;

struct Stall {
    std::int64_t atMs;  // from the minute's start
    std::int64_t lengthMs;
};

// Idle minutes of a held chord on the real server: stalls at the moments Fenu's stream
// underran there at 2.7 ms (4 ms long here) and at 5.3 ms (7 ms), and in one minute of five
// two that a 10.7 ms fill did not cover (12 ms). None outlasted 16 ms.
std::vector<Stall> StallsOfMinute(int minute) {
    std::vector<Stall> stalls = {{1600, 4},  {5200, 4},  {17000, 7}, {20100, 4},
                                 {33900, 4}, {39200, 4}, {56400, 4}, {58900, 7}};
    if (minute == 3) {
        stalls.push_back({6000, 12});
        stalls.push_back({13700, 12});
    }
    return stalls;
}

TEST(AudioPulseRest, AQuietServerAtRestCostsNoClickInFiveMinutes) {
    AudioOutput output;  // the shipped settings: 64-frame periods, the measured clean stretch
    AudioBuffer buffer;
    AudioBufferStart(&buffer, AudioPulseBufferPolicy(&output), 0, 0);
    long underruns = 0;
    for (int minute = 0; minute < 5; ++minute) {
        SCOPED_TRACE(minute);
        const std::vector<Stall> stalls = StallsOfMinute(minute);
        std::vector<double> clicks;
        for (std::int64_t ms = 0; ms < 60000; ms += 100) {
            const std::int64_t now = minute * 60 * kS + ms * kMs;
            for (const Stall& stall : stalls) {
                if (stall.atMs == ms && stall.lengthMs * kMs > buffer.appliedFrames * kS / 48000) {
                    ++underruns;
                    clicks.push_back(ms / 1000.0);
                }
            }
            // The route takes up each size at once, corked or playing.
            if (AudioBufferDecide(&buffer, now, underruns, true) != buffer.appliedFrames)
                AudioBufferApplied(&buffer, now);
        }
        EXPECT_TRUE(clicks.empty()) << "underruns at " << ::testing::PrintToString(clicks)
                                    << " s, at " << buffer.appliedFrames << " frames now";
    }
}
}  // namespace
