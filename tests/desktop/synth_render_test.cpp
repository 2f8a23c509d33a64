// The built-in synth rendered offline, with no audio driver: what a key press and the
// port's volume and reset calls do to the samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <future>
#include <thread>
#include <vector>

#include "synth_engine.h"
#include "synth_soundfont.h"

namespace {
constexpr int kRate = 48000;
constexpr int kBlock = 64;
// About -60 dB of full scale: below it nobody hears a note start.
constexpr float kAudible = 1e-3f;
// What the synth's effects leave in an idle output: far below any bit of 24-bit audio.
constexpr float kSilence = 1e-6f;

std::uint32_t NoteOn(int note, int velocity) {
    return 0x90u | note << 8 | velocity << 16;
}
std::uint32_t Program(int program) {
    return 0xC0u | program << 8;
}

struct Rendered {
    std::vector<float> left, right;
};

// The synth renders in blocks counted from its creation, whatever lengths the caller
// asks for; the tests keep count to know where the next block starts.
long framesRendered = 0;

Rendered Render(SynthEngine* synth, int frames) {
    Rendered out{std::vector<float>(frames), std::vector<float>(frames)};
    SynthRender(synth, frames, out.left.data(), out.right.data());
    framesRendered += frames;
    return out;
}

float Peak(const Rendered& r) {
    float peak = 0;
    for (size_t i = 0; i < r.left.size(); ++i)
        peak = std::max({peak, std::fabs(r.left[i]), std::fabs(r.right[i])});
    return peak;
}

double Rms(const Rendered& r) {
    double sum = 0;
    for (size_t i = 0; i < r.left.size(); ++i)
        sum += r.left[i] * r.left[i] + r.right[i] * r.right[i];
    return std::sqrt(sum / (2.0 * r.left.size()));
}

int FirstAudibleFrame(const Rendered& r) {
    for (size_t i = 0; i < r.left.size(); ++i)
        if (std::fabs(r.left[i]) > kAudible || std::fabs(r.right[i]) > kAudible)
            return static_cast<int>(i);
    return -1;
}

class SynthRenderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        synth = SynthCreate(SynthSettings{}, FindGeneralMidiSoundFont());
        framesRendered = 0;
        ASSERT_NE(synth, nullptr) << "no General MIDI soundfont: run scripts/setup.sh";
    }
    void TearDown() override {
        SynthDestroy(synth);
    }
    SynthEngine* synth = nullptr;
};

TEST_F(SynthRenderTest, IsSilentBeforeAnyNote) {
    EXPECT_LT(Peak(Render(synth, kRate / 10)), kSilence);
}

// A note-on takes effect at the synth's next 64-frame block, wherever in the block it
// arrives; then only the sample's own attack stands between the key and the sound.
TEST_F(SynthRenderTest, NoteOnIsAudibleFromTheNextBlockPlusTheAttack) {
    constexpr int kPianoAttackFrames = 96;
    for (int offset : {0, 1, 17, 63}) {
        SCOPED_TRACE(offset);
        SynthReset(synth);
        Render(synth, kRate / 2 + offset);  // lets the previous note's echo die away
        const int untilNextBlock = static_cast<int>((kBlock - framesRendered % kBlock) % kBlock);
        SynthShortMessage(synth, NoteOn(60, 127));
        const Rendered r = Render(synth, kRate / 10);
        const int first = FirstAudibleFrame(r);
        ASSERT_GE(first, untilNextBlock);
        EXPECT_LE(first, untilNextBlock + kPianoAttackFrames);
        EXPECT_LE(first, kBlock + kPianoAttackFrames);
    }
}

// Velocity 0 is the note-off the system sends. An organ holds its note for as long as
// the key is down, so only the release can silence it.
TEST_F(SynthRenderTest, VelocityZeroReleasesTheNote) {
    SynthShortMessage(synth, Program(19));
    SynthShortMessage(synth, NoteOn(60, 127));
    const double held = Rms(Render(synth, kRate / 2));
    ASSERT_GT(held, 0.01);
    SynthShortMessage(synth, NoteOn(60, 0));
    Render(synth, kRate);  // release and echo
    EXPECT_EQ(SynthActiveVoices(synth), 0);
    EXPECT_LT(Rms(Render(synth, kRate / 10)), held / 1000);
}

TEST_F(SynthRenderTest, HeldOrganKeepsSoundingWithoutRelease) {
    SynthShortMessage(synth, Program(19));
    SynthShortMessage(synth, NoteOn(60, 127));
    const double held = Rms(Render(synth, kRate / 2));
    Render(synth, kRate);
    EXPECT_GT(Rms(Render(synth, kRate / 10)), held / 4);
}

Rendered NoteWithProgram(SynthEngine* synth, int program) {
    SynthShortMessage(synth, Program(program));
    SynthShortMessage(synth, NoteOn(60, 100));
    Rendered r = Render(synth, kRate / 4);
    SynthReset(synth);
    Render(synth, kRate);
    return r;
}

TEST_F(SynthRenderTest, ViolinSoundsUnlikePiano) {
    const Rendered piano = NoteWithProgram(synth, 0);
    const Rendered violin = NoteWithProgram(synth, 40);
    Rendered difference = piano;
    for (size_t i = 0; i < piano.left.size(); ++i) {
        difference.left[i] -= violin.left[i];
        difference.right[i] -= violin.right[i];
    }
    ASSERT_GT(Rms(piano), 0.001);
    ASSERT_GT(Rms(violin), 0.001);
    EXPECT_GT(Rms(difference), 0.5 * std::min(Rms(piano), Rms(violin)));
}

TEST_F(SynthRenderTest, SameProgramRendersTheSameAgain) {
    const Rendered first = NoteWithProgram(synth, 40);
    const Rendered second = NoteWithProgram(synth, 40);
    EXPECT_NEAR(Rms(first), Rms(second), Rms(first) * 0.01);
}

// Every instrument of the list plays, and so does the drum channel: a program change
// that selected no preset would leave the channel mute.
TEST_F(SynthRenderTest, EveryProgramSoundsAfterASwitchToIt) {
    for (int program = 0; program < 128; ++program) {
        SCOPED_TRACE(program);
        EXPECT_GT(Rms(NoteWithProgram(synth, program)), 0.001);
    }
    SynthShortMessage(synth, 0x99 | 38 << 8 | 100 << 16);  // the drum channel's snare
    EXPECT_GT(Rms(Render(synth, kRate / 4)), 0.001);
}

// Program numbers past 127 arrive as a second byte of 128..255; no channel may go mute.
TEST_F(SynthRenderTest, ProgramPastTheLastStillSounds) {
    for (int program : {127, 128, 200, 255}) {
        SCOPED_TRACE(program);
        EXPECT_GT(Rms(NoteWithProgram(synth, program)), 0.001);
    }
}

double LevelAtVolume(SynthEngine* synth, std::uint32_t word) {
    SynthSetVolume(synth, word);
    SynthShortMessage(synth, NoteOn(60, 100));
    const double level = Rms(Render(synth, kRate / 4));
    SynthReset(synth);
    Render(synth, kRate);
    return level;
}

TEST_F(SynthRenderTest, VolumeWordScalesTheLevelLinearly) {
    const double full = LevelAtVolume(synth, 0xFFFFFFFF);
    ASSERT_GT(full, 0.001);
    struct Case {
        std::uint32_t word;
        double share;
    };
    const Case cases[] = {
        {0xFFFFFFFF, 1.0},  {0x7FFF7FFF, 0.5},  {0x3FFF3FFF, 0.25},
        {0x547A547A, 0.33}, {0x028F028F, 0.01}, {0x00000000, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_NEAR(LevelAtVolume(synth, c.word) / full, c.share, 0.005);
        EXPECT_EQ(SynthVolume(synth), c.word);
    }
}

TEST_F(SynthRenderTest, VolumeSurvivesReset) {
    const double full = LevelAtVolume(synth, 0xFFFFFFFF);
    SynthSetVolume(synth, 0x7FFF7FFF);
    SynthReset(synth);
    SynthShortMessage(synth, NoteOn(60, 100));
    EXPECT_NEAR(Rms(Render(synth, kRate / 4)) / full, 0.5, 0.005);
    EXPECT_EQ(SynthVolume(synth), 0x7FFF7FFFu);
}

// Notes on several channels, one of them held by the sustain pedal: after the reset no
// voice is left and only the fading echo of the room remains.
TEST_F(SynthRenderTest, ResetSilencesEveryChannel) {
    const std::uint32_t messages[] = {
        Program(48),
        NoteOn(60, 127),
        NoteOn(64, 127),
        0x7F40B3,
        0x93 | 67 << 8 | 127 << 16,  // channel 4, pedal down
        0x99 | 38 << 8 | 127 << 16,  // drums
        0xC5 | 19 << 8,
        0x95 | 72 << 8 | 127 << 16,  // channel 6 organ
    };
    for (std::uint32_t m : messages) SynthShortMessage(synth, m);
    const float sounding = Peak(Render(synth, kRate / 4));
    ASSERT_GT(sounding, 0.01f);
    ASSERT_GT(SynthActiveVoices(synth), 3);

    SynthReset(synth);
    Render(synth, kBlock);
    EXPECT_EQ(SynthActiveVoices(synth), 0);
    Render(synth, kRate / 4);
    EXPECT_LT(Peak(Render(synth, kRate / 10)), sounding / 50);
}

// An organ on channel 4 with the pedal down: a released key keeps sounding until a
// reset lifts the pedal.
TEST_F(SynthRenderTest, ResetLiftsTheSustainPedal) {
    for (bool reset : {false, true}) {
        SCOPED_TRACE(reset);
        SynthShortMessage(synth, 0xC3 | 19 << 8);
        SynthShortMessage(synth, 0x7F40B3);
        if (reset) SynthReset(synth);
        SynthShortMessage(synth, 0x93 | 67 << 8 | 127 << 16);
        Render(synth, kRate / 10);
        SynthShortMessage(synth, 0x93 | 67 << 8);
        Render(synth, kRate);
        EXPECT_EQ(SynthActiveVoices(synth) > 0, !reset);
        SynthReset(synth);
        Render(synth, kRate);
    }
}

TEST_F(SynthRenderTest, WithoutResetTheNotesGoOn) {
    SynthShortMessage(synth, Program(48));
    SynthShortMessage(synth, NoteOn(60, 127));
    const float sounding = Peak(Render(synth, kRate / 4));
    Render(synth, kRate / 4);
    EXPECT_GT(Peak(Render(synth, kRate / 10)), sounding / 10);
}

// Running status and system bytes play nothing and break nothing.
TEST_F(SynthRenderTest, MessagesWithoutChannelMeaningAreIgnored) {
    for (std::uint32_t m : {0x00007F3Cu, 0x000000F8u, 0x000000FFu, 0x00000000u})
        SynthShortMessage(synth, m);
    EXPECT_LT(Peak(Render(synth, kRate / 10)), kSilence);
    EXPECT_EQ(SynthActiveVoices(synth), 0);
}

// The same calls to two synths, rendered side by side; the two must agree to the sample.
class SynthPairTest : public ::testing::Test {
  protected:
    void TearDown() override {
        SynthDestroy(first);
        SynthDestroy(second);
    }
    void SendBoth(std::uint32_t message) {
        SynthShortMessage(first, message);
        SynthShortMessage(second, message);
    }
    void ExpectSameSound(int frames) {
        const Rendered a = Render(first, frames);
        const Rendered b = Render(second, frames);
        ASSERT_GT(Peak(a), kAudible);
        int differing = 0;
        for (int i = 0; i < frames; ++i)
            differing += a.left[i] != b.left[i] || a.right[i] != b.right[i];
        EXPECT_EQ(differing, 0) << "of " << frames << " frames";
    }
    SynthEngine* first = nullptr;
    SynthEngine* second = nullptr;
};

// A synth still loading takes what it is sent meanwhile: the volume, the program and
// the notes come out in the order they were sent, as from a synth loaded beforehand.
TEST_F(SynthPairTest, CallsMadeWhileLoadingTakeEffectInOrder) {
    first = SynthCreate(SynthSettings{}, FindGeneralMidiSoundFont());
    second = SynthCreateInBackground(SynthSettings{}, FindGeneralMidiSoundFont(), {});
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    for (SynthEngine* synth : {first, second}) {
        SynthSetVolume(synth, 0x3FFF3FFF);
        EXPECT_EQ(SynthVolume(synth), 0x3FFF3FFFu);
    }
    SendBoth(Program(40));
    SendBoth(NoteOn(60, 100));
    SendBoth(NoteOn(64, 100));
    ExpectSameSound(kRate / 4);
    for (SynthEngine* synth : {first, second}) SynthSetVolume(synth, 0xFFFFFFFF);
    SendBoth(NoteOn(60, 0));
    ExpectSameSound(kRate / 4);
}

// The work given to the loading thread runs there, once the soundfont is in. A note waits
// for the soundfont only, never for that work, which may wait on a sound server: here the
// work holds until the note has gone through.
TEST(SynthLoading, ANoteWaitsForTheSoundFontNotForTheLoadingWork) {
    std::atomic<bool> done{false};
    std::thread::id where;
    std::promise<void> release;
    std::shared_future<void> noteSent = release.get_future().share();
    SynthEngine* synth =
        SynthCreateInBackground(SynthSettings{}, FindGeneralMidiSoundFont(), [&](SynthEngine*) {
            where = std::this_thread::get_id();
            noteSent.wait();
            done = true;
        });
    ASSERT_NE(synth, nullptr);
    SynthShortMessage(synth, NoteOn(60, 100));
    EXPECT_FALSE(done);
    release.set_value();
    SynthDestroy(synth);
    EXPECT_TRUE(done);
    EXPECT_NE(where, std::this_thread::get_id());
}

// A synth closed before it has played waits for its loading thread, which still uses it.
TEST(SynthLoading, DestroyingWhileLoadingWaitsForTheLoader) {
    bool done = false;
    SynthEngine* synth = SynthCreateInBackground(SynthSettings{}, FindGeneralMidiSoundFont(),
                                                 [&](SynthEngine*) { done = true; });
    ASSERT_NE(synth, nullptr);
    SynthDestroy(synth);
    EXPECT_TRUE(done);
}
}  // namespace
