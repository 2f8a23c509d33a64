// The stream buffer's policy on a fake clock: what an underrun and a clean stretch do to
// the size asked, and a fake stream on a machine that turns busy and quiet again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "audio_buffer.h"

namespace {
constexpr std::int64_t kMs = 1000000;
constexpr std::int64_t kS = 1000 * kMs;

AudioBufferPolicy Policy() {
    AudioBufferPolicy policy;
    policy.startFrames = 128;
    policy.ceilingFrames = 1024;
    policy.settleNs = 250 * kMs;
    policy.cleanNs = 45 * kS;
    policy.furtherNs = 5 * kS;
    policy.backOffLimit = 4;
    return policy;
}

// What the buffer asks for after each event: an underrun (or none) at a moment, with or
// without leave to shorten.
struct Event {
    std::int64_t atNs;
    int newUnderruns;
    bool mayShorten;
    int expectFrames;
    int growth = 2;  // the policy's, from the first event
};

struct Case {
    const char* what;
    std::vector<Event> events;
};

// Plays a case's events on a route that takes up each size at once.
void Replay(AudioBuffer* buffer, const std::vector<Event>& events, long underruns) {
    for (const Event& e : events) {
        underruns += e.newUnderruns;
        const int before = buffer->frames;
        EXPECT_EQ(AudioBufferDecide(buffer, e.atNs, underruns, e.mayShorten), e.expectFrames)
            << "at " << e.atNs / kMs << " ms";
        if (buffer->frames != before) AudioBufferApplied(buffer, e.atNs);
    }
}

TEST(AudioBuffer, FollowsUnderrunsAndCleanStretches) {
    const Case cases[] = {
        {"starts short and stays there while clean", {{0, 0, true, 128}, {600 * kS, 0, true, 128}}},
        {"an underrun doubles it, up to the ceiling and no further",
         {{1 * kS, 1, true, 256},
          {2 * kS, 1, true, 512},
          {3 * kS, 2, true, 1024},
          {4 * kS, 1, true, 1024}}},
        {"underruns while the new size settles are the change's own",
         {{1 * kS, 1, true, 256},
          {1 * kS + 100 * kMs, 3, true, 256},
          {1 * kS + 300 * kMs, 1, true, 512}}},
        {"a clean stretch shortens a step, then a step each further while",
         {{1 * kS, 1, true, 256},
          {2 * kS, 1, true, 512},
          {3 * kS, 1, true, 1024},
          {47 * kS, 0, true, 1024},
          {48 * kS, 0, true, 512},
          {52 * kS, 0, true, 512},
          {53 * kS, 0, true, 256},
          {58 * kS, 0, true, 128},
          {600 * kS, 0, true, 128}}},
        {"the clean stretch counts from the last underrun",
         {{1 * kS, 1, true, 256},
          {1 * kS + 300 * kMs, 1, true, 512},
          {46 * kS, 0, true, 512},
          {46 * kS + 300 * kMs, 0, true, 256}}},
        {"a step shorter's own underrun, while it settles, is no failed step",
         {{1 * kS, 1, true, 256},
          {46 * kS, 0, true, 128},
          {46 * kS + 100 * kMs, 1, true, 128},
          {600 * kS, 0, true, 128}}},
        {"an underrun while a step shorter is tried lengthens again, and waits twice as long",
         {{1 * kS, 1, true, 256},
          {2 * kS, 1, true, 512},
          {47 * kS, 0, true, 256},
          {50 * kS, 1, true, 512},
          {139 * kS, 0, true, 512},
          {140 * kS, 0, true, 256}}},
        {"an underrun right after a step shorter doubles the next clean stretch, up to a limit",
         {{1 * kS, 1, true, 256},
          {46 * kS, 0, true, 128},
          {47 * kS, 1, true, 256},
          {136 * kS, 0, true, 256},
          {137 * kS, 0, true, 128},
          {138 * kS, 1, true, 256},
          {317 * kS, 0, true, 256},
          {318 * kS, 0, true, 128},
          {319 * kS, 1, true, 256},
          {498 * kS, 0, true, 256},
          {499 * kS, 0, true, 128}}},
        {"back at the start, the clean stretch is the first again",
         {{1 * kS, 1, true, 256},
          {46 * kS, 0, true, 128},
          {47 * kS, 1, true, 256},
          {137 * kS, 0, true, 128},
          {240 * kS, 1, true, 128},
          {241 * kS, 1, true, 256},
          {286 * kS, 0, true, 128}}},
        {"a route whose every size short of the ceiling underruns goes straight there",
         {{1 * kS, 1, true, 1024, 8}, {46 * kS, 0, true, 512, 8}, {47 * kS, 1, true, 1024, 8}}},
        {"a shorter size waits for leave, and a long wait counts every step owed",
         {{1 * kS, 1, true, 256},
          {2 * kS, 1, true, 512},
          {3 * kS, 1, true, 1024},
          {70 * kS, 0, false, 1024},
          {70 * kS, 0, true, 128}}},
        {"leave given between steps",
         {{1 * kS, 1, true, 256},
          {2 * kS, 1, true, 512},
          {47 * kS, 0, false, 512},
          {48 * kS, 0, true, 256}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AudioBufferPolicy policy = Policy();
        policy.growth = c.events.front().growth;
        AudioBuffer buffer;
        AudioBufferStart(&buffer, policy, 0, 7);
        // Each case begins just after a lone stall, which changes nothing: its first
        // underrun is then a repeated one.
        EXPECT_EQ(AudioBufferDecide(&buffer, 500 * kMs, 8, true), 128);
        Replay(&buffer, c.events, 8);
    }
}

// A route that may change the size only at some moments (PipeWire: between notes): what
// was decided waits, and underruns meanwhile are measured against the size in use.
TEST(AudioBuffer, SizesTakenUpLaterCountFromWhatTheStreamHolds) {
    AudioBuffer buffer;
    AudioBufferStart(&buffer, Policy(), 0, 0);
    EXPECT_EQ(AudioBufferDecide(&buffer, 500 * kMs, 1, false), 128);  // a lone stall
    EXPECT_EQ(AudioBufferDecide(&buffer, 1 * kS, 2, false), 256);
    // Still at 128: another underrun is the same trouble, not a reason for 512.
    EXPECT_EQ(AudioBufferDecide(&buffer, 2 * kS, 3, false), 256);
    AudioBufferApplied(&buffer, 3 * kS);
    EXPECT_EQ(AudioBufferDecide(&buffer, 3 * kS + 100 * kMs, 4, false), 256);
    EXPECT_EQ(AudioBufferDecide(&buffer, 4 * kS, 5, false), 512);
    AudioBufferApplied(&buffer, 4 * kS);
    // A step shorter due but not yet taken up when an underrun comes at 512: 1024.
    EXPECT_EQ(AudioBufferDecide(&buffer, 50 * kS, 5, true), 256);
    EXPECT_EQ(AudioBufferDecide(&buffer, 51 * kS, 6, false), 1024);
}

// A route whose change of size may drop a cycle (PipeWire's) takes up a size only when
// quiet or at an underrun: what the stream holds after each event.
struct HeldEvent {
    std::int64_t atNs;
    int newUnderruns;
    bool quiet;
    int expectHeld;
};

void ReplayOnARouteThatWaits(AudioBuffer* buffer, const std::vector<HeldEvent>& events) {
    long underruns = buffer->underrunsSeen;
    for (const HeldEvent& e : events) {
        underruns += e.newUnderruns;
        const int frames = AudioBufferDecide(buffer, e.atNs, underruns, e.quiet);
        if (frames != buffer->appliedFrames && AudioBufferTakeUpNow(*buffer, e.quiet))
            AudioBufferApplied(buffer, e.atNs);
        EXPECT_EQ(buffer->appliedFrames, e.expectHeld) << "at " << e.atNs / kMs << " ms";
    }
}

TEST(AudioBuffer, ARouteThatWaitsForQuietLengthensAtTheUnderrun) {
    const std::vector<HeldEvent> lone = {{3 * kS, 1, false, 128}};
    auto after = [&](std::vector<HeldEvent> more) {
        more.insert(more.begin(), lone.begin(), lone.end());
        return more;
    };
    const struct {
        const char* what;
        std::vector<HeldEvent> events;
    } cases[] = {
        {"a repeated stall inside a held chord lengthens at its underrun",
         after({{8 * kS, 1, false, 256}, {9 * kS, 0, false, 256}})},
        {"the underruns of the change's own, after it, change nothing",
         after({{8 * kS, 1, false, 256}, {8 * kS + 100 * kMs, 2, false, 256}})},
        {"a stall at the longer size, within the window, lengthens again at once",
         after({{8 * kS, 1, false, 256}, {12 * kS, 1, false, 512}})},
        {"a step shorter due while the chord sounds waits for quiet",
         after({{8 * kS, 1, false, 256}, {60 * kS, 0, false, 256}, {61 * kS, 0, true, 128}})},
        {"a lone stall while a step shorter waits keeps the size, and the stretch restarts",
         after({{8 * kS, 1, false, 256},
                {60 * kS, 0, false, 256},
                {60 * kS + 500 * kMs, 1, false, 256},
                {105 * kS, 0, true, 256},
                {106 * kS, 0, true, 128}})},
        {"quiet at the underrun, as between notes", after({{8 * kS, 1, true, 256}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AudioBuffer buffer;
        AudioBufferStart(&buffer, Policy(), 0, 0);
        ReplayOnARouteThatWaits(&buffer, c.events);
    }
}

// A four-key organ chord held for a minute on a busy machine (it never falls quiet), on the
// route that waits: late wake-ups of 4 ms (more than 128 frames hold, less than 256) at the
// moments a real run underran, 1 ms otherwise, a cycle every 100 ms.
TEST(AudioBuffer, AHeldChordOnABusyMachineLengthensInsideTheChord) {
    const std::int64_t stalls[] = {10000 * kMs, 18300 * kMs, 25400 * kMs, 52900 * kMs};
    AudioBuffer buffer;
    AudioBufferStart(&buffer, AudioBufferPolicy{}, 0, 0);
    long underruns = 0;
    std::vector<std::int64_t> underrunAt;
    std::int64_t longerAt = 0;
    for (std::int64_t now = 0; now <= 60 * kS; now += 100 * kMs) {
        const bool late = std::find(std::begin(stalls), std::end(stalls), now) != std::end(stalls);
        const std::int64_t lateNs = late ? 4 * kMs : 1 * kMs;
        if (lateNs > buffer.appliedFrames * kS / 48000) {
            ++underruns;
            underrunAt.push_back(now / kMs);
        }
        const int frames = AudioBufferDecide(&buffer, now, underruns, false);
        if (frames != buffer.appliedFrames && AudioBufferTakeUpNow(buffer, false)) {
            AudioBufferApplied(&buffer, now);
            if (!longerAt) longerAt = now;
        }
    }
    EXPECT_LE(underruns, 3) << "underruns at " << ::testing::PrintToString(underrunAt) << " ms";
    EXPECT_EQ(longerAt, 18300 * kMs);
    EXPECT_EQ(buffer.appliedFrames, 256);
}

TEST(AudioBuffer, ShorteningDueIsWhenTheNextStepComes) {
    AudioBuffer buffer;
    AudioBufferStart(&buffer, Policy(), 0, 0);
    EXPECT_EQ(AudioBufferShorteningDue(buffer), 0);
    AudioBufferDecide(&buffer, 1 * kS, 1, true);
    EXPECT_EQ(AudioBufferShorteningDue(buffer), 0);
    AudioBufferDecide(&buffer, 2 * kS, 2, true);
    EXPECT_EQ(AudioBufferShorteningDue(buffer), 47 * kS);
    EXPECT_EQ(AudioBufferDecide(&buffer, AudioBufferShorteningDue(buffer) - 1, 2, true), 256);
    EXPECT_EQ(AudioBufferDecide(&buffer, AudioBufferShorteningDue(buffer), 2, true), 128);
    EXPECT_EQ(AudioBufferShorteningDue(buffer), 0);
}

TEST(AudioBuffer, StartAboveTheCeilingNeverShrinksBelowStart) {
    AudioBufferPolicy policy = Policy();
    policy.startFrames = 1536;
    AudioBuffer buffer;
    AudioBufferStart(&buffer, policy, 0, 0);
    EXPECT_EQ(AudioBufferDecide(&buffer, kS, 1, true), 1536);
    EXPECT_EQ(AudioBufferDecide(&buffer, 600 * kS, 1, true), 1536);
}

// One stall now and then (another stream joining the graph, the server reconfiguring) is
// no machine that cannot hold the buffer: only a stall that follows another within the
// policy's window lengthens it, or one at a size that a step shorter is still trying.
TEST(AudioBuffer, OnlyRepeatedStallsLengthen) {
    const Case cases[] = {
        {"a lone underrun changes nothing", {{3 * kS, 1, true, 128}, {600 * kS, 0, true, 128}}},
        {"lone underruns farther apart than the window change nothing",
         {{3 * kS, 1, true, 128}, {14 * kS, 1, true, 128}, {26 * kS, 2, true, 128}}},
        {"a second stall within the window lengthens, a third lengthens again",
         {{3 * kS, 1, true, 128}, {8 * kS, 1, true, 256}, {12 * kS, 1, true, 512}}},
        {"the underruns of one stall are one stall",
         {{3 * kS, 1, true, 128},
          {3 * kS + 13 * kMs, 1, true, 128},
          {3 * kS + 193 * kMs, 2, true, 128},
          {3 * kS + 400 * kMs, 1, true, 256}}},
        {"a lone stall at a longer size keeps it, and the clean stretch counts from it",
         {{1 * kS, 1, true, 128},
          {2 * kS, 1, true, 256},
          {30 * kS, 1, true, 256},
          {47 * kS, 0, true, 256},
          {74 * kS, 0, true, 256},
          {75 * kS, 0, true, 128}}},
        {"one stall at a size a step shorter is trying takes the step back",
         {{1 * kS, 1, true, 128},
          {2 * kS, 1, true, 256},
          {48 * kS, 0, true, 128},
          {60 * kS, 1, true, 256}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AudioBufferPolicy policy = Policy();
        policy.repeatNs = 10 * kS;
        AudioBuffer buffer;
        AudioBufferStart(&buffer, policy, 0, 0);
        Replay(&buffer, c.events, 0);
    }
}

// A stream on a machine whose audio thread is woken late now and then: a cycle is lost
// when the lateness outlasts the buffer. Busy for a minute (up to 8 ms late), then quiet
// (up to 1 ms). The policy as shipped, from the short PulseAudio target (2.7 ms); the
// synth rests every other second.
struct FakeStream {
    AudioBuffer buffer;
    long underruns = 0;
    std::vector<std::int64_t> underrunAt;

    void Cycle(std::int64_t now, std::int64_t lateNs, bool resting) {
        const std::int64_t heldNs = buffer.frames * kS / 48000;
        if (lateNs > heldNs) {
            ++underruns;
            underrunAt.push_back(now);
        }
        const int before = buffer.frames;
        if (AudioBufferDecide(&buffer, now, underruns, resting) != before)
            AudioBufferApplied(&buffer, now);
    }
};

TEST(AudioBuffer, FakeStreamSettlesWhenBusyAndComesBackWhenQuiet) {
    FakeStream stream;
    AudioBufferPolicy shipped;
    shipped.startFrames = 128;
    AudioBufferStart(&stream.buffer, shipped, 0, 0);
    // A late wake-up every 300 ms, lateness cycling through 1..8 ms while busy.
    int turn = 0;
    std::int64_t now = 0;
    for (; now < 60 * kS; now += 300 * kMs)
        stream.Cycle(now, (1 + turn++ % 8) * kMs, (now / kS) % 2 == 0);
    EXPECT_LE(stream.underruns, 3);
    for (std::int64_t at : stream.underrunAt) EXPECT_LT(at, 15 * kS);
    EXPECT_EQ(stream.buffer.frames, 512);  // 10.7 ms holds 8 ms of lateness
    const std::int64_t quietFrom = now;
    bool back = false;
    for (; now < quietFrom + 120 * kS && !back; now += 300 * kMs) {
        stream.Cycle(now, 1 * kMs, (now / kS) % 2 == 0);
        back = stream.buffer.frames == 128;
    }
    EXPECT_TRUE(back);
    // The last underrun came in the first 15 s: within a minute and two further whiles
    // of the quiet machine.
    EXPECT_LE(now - quietFrom, 60 * kS);
    EXPECT_LE(stream.underruns, 3);
}

TEST(AudioBuffer, FakeStreamOnAMachineThatStaysBusyClicksLessAndLess) {
    FakeStream stream;
    AudioBufferPolicy shipped;
    shipped.startFrames = 128;
    AudioBufferStart(&stream.buffer, shipped, 0, 0);
    int turn = 0;
    for (std::int64_t now = 0; now < 30 * 60 * kS; now += 300 * kMs)
        stream.Cycle(now, (1 + turn++ % 8) * kMs, true);
    // Three to climb; then each step shorter fails at once and the stretch doubles: 1, 2,
    // 4, 8, then every 8 minutes.
    std::vector<std::int64_t> late;
    for (std::int64_t at : stream.underrunAt)
        if (at > 15 * kS) late.push_back(at / kS);
    EXPECT_LE(stream.underruns, 3 + 6) << "underruns after the climb: " << late.size();
    ASSERT_GE(late.size(), 2u);
    EXPECT_GE(late[1] - late[0], 115);
}
// A quiet machine where another stream joins the graph every 20 s and costs one cycle (a
// 6 ms stall), for five minutes: each stall is a one-off, and the stream stays short on
// either route's growth.
TEST(AudioBuffer, FakeStreamStaysShortThroughOneOffStalls) {
    for (int growth : {2, 8}) {
        SCOPED_TRACE(growth);
        FakeStream stream;
        AudioBufferPolicy shipped;
        shipped.growth = growth;
        AudioBufferStart(&stream.buffer, shipped, 0, 0);
        for (std::int64_t now = 0; now < 300 * kS; now += 100 * kMs)
            stream.Cycle(now, now % (20 * kS) == 10 * kS ? 6 * kMs : 1 * kMs, true);
        EXPECT_EQ(stream.underruns, 15);
        EXPECT_EQ(stream.buffer.frames, 128);
    }
}
}  // namespace
