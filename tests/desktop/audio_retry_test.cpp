#include "audio_retry.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {
using std::chrono::milliseconds;
using std::chrono::seconds;

// The rounds a search makes in [from, to), rounds themselves taking no time.
struct Rounds {
    int count = 0;
    milliseconds longestPause{0};
};

Rounds RoundsBetween(milliseconds from, milliseconds to) {
    Rounds rounds;
    for (milliseconds at{0}; at < to;) {
        const milliseconds pause = AudioRetryPause(at);
        if (at >= from) {
            ++rounds.count;
            if (pause > rounds.longestPause) rounds.longestPause = pause;
        }
        at += pause;
    }
    return rounds;
}

struct Window {
    const char* what;
    milliseconds from, to;
    int fewestRounds, mostRounds;
    milliseconds longestPause;
};

TEST(AudioRetry, QuickAfterALossThenAtMostOneRoundEveryFewSeconds) {
    const Window windows[] = {
        // A restart is found within a round's pause of the server being back.
        {"the first 2 s", milliseconds(0), seconds(2), 15, 40, milliseconds(100)},
        {"the third second", seconds(2), seconds(3), 8, 20, milliseconds(100)},
        // Waiting costs a round every few seconds, and finds a late server in as many.
        {"30 s from the first minute", seconds(30), seconds(60), 6, 10, seconds(5)},
        {"an hour later", seconds(3600), seconds(3630), 6, 6, seconds(5)},
    };
    for (const Window& w : windows) {
        const Rounds rounds = RoundsBetween(w.from, w.to);
        EXPECT_GE(rounds.count, w.fewestRounds) << w.what;
        EXPECT_LE(rounds.count, w.mostRounds) << w.what;
        EXPECT_LE(rounds.longestPause, w.longestPause) << w.what;
    }
}
}  // namespace
