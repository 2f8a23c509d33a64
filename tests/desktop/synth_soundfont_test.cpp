#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "synth_engine.h"
#include "synth_soundfont.h"

namespace {
std::string MakeFile(const char* name) {
    std::string path = ::testing::TempDir() + name;
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f) std::fclose(f);
    return path;
}

TEST(SoundFontSearch, TakesTheFirstCandidateThatExists) {
    const std::string present = MakeFile("fenu_present.sf2");
    const std::string other = MakeFile("fenu_other.sf2");
    const std::string absent = ::testing::TempDir() + "fenu_absent.sf2";
    unlink(absent.c_str());
    const char* const both[] = {present.c_str(), other.c_str()};
    EXPECT_STREQ(FirstReadableFile(both, 2), present.c_str());
    const char* const skip[] = {absent.c_str(), other.c_str()};
    EXPECT_STREQ(FirstReadableFile(skip, 2), other.c_str());
    const char* const none[] = {absent.c_str()};
    EXPECT_EQ(FirstReadableFile(none, 1), nullptr);
    EXPECT_EQ(FirstReadableFile(none, 0), nullptr);
}

TEST(SoundFontSearch, FindsDebiansGeneralMidiSoundFont) {
    const char* path = FindGeneralMidiSoundFont();
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(access(path, R_OK), 0);
}

TEST(SoundFontSearch, AFileThatIsNoSoundFontGivesNoSynth) {
    const std::string empty = MakeFile("fenu_empty.sf2");
    EXPECT_EQ(SynthCreate(SynthSettings{}, empty.c_str()), nullptr);
    EXPECT_EQ(SynthCreate(SynthSettings{}, nullptr), nullptr);
}

// The head of a real soundfont and nothing after it: it looks like one until it loads.
std::string MakeCutSoundFont() {
    std::ifstream whole(FindGeneralMidiSoundFont(), std::ios::binary);
    std::vector<char> head(4096);
    whole.read(head.data(), static_cast<std::streamsize>(head.size()));
    const std::string path = ::testing::TempDir() + "fenu_cut.sf2";
    std::ofstream(path, std::ios::binary).write(head.data(), whole.gcount());
    return path;
}

TEST(SoundFontSearch, ASoundFontCutShortGivesNoSynth) {
    const std::string cut = MakeCutSoundFont();
    EXPECT_EQ(SynthCreate(SynthSettings{}, cut.c_str()), nullptr);
}

// Loaded in the background, the failure shows only later: the synth takes every call,
// plays nothing, and the work after loading learns why.
TEST(SoundFontSearch, ASoundFontFailingInTheBackgroundPlaysSilent) {
    const std::string cut = MakeCutSoundFont();
    std::string said;
    bool started = true;
    SynthEngine* synth =
        SynthCreateInBackground(SynthSettings{}, cut.c_str(), [&](SynthEngine* ready) {
            char reason[200];
            started = SynthStartAudio(ready, reason, sizeof reason);
            said = reason;
        });
    ASSERT_NE(synth, nullptr);
    SynthSetVolume(synth, 0x7FFF7FFF);
    SynthShortMessage(synth, 0x7F3C90);
    SynthReset(synth);
    SynthShortMessage(synth, 0x7F3C90);
    float left[256], right[256];
    std::fill(left, left + 256, 1.0f);
    std::fill(right, right + 256, 1.0f);
    SynthRender(synth, 256, left, right);
    EXPECT_EQ(*std::max_element(left, left + 256), 0.0f);
    EXPECT_EQ(*std::max_element(right, right + 256), 0.0f);
    EXPECT_EQ(SynthActiveVoices(synth), 0);
    EXPECT_EQ(SynthVolume(synth), 0x7FFF7FFFu);
    EXPECT_FALSE(started);
    EXPECT_NE(said.find("soundfont"), std::string::npos) << said;
    SynthDestroy(synth);
}

// There is no sound card or sound server on the test machines: every route fails, the
// reason names each, and the synth still renders.
TEST(SynthAudio, WithoutAnyOutputTheSynthStaysUsable) {
    if (getenv("PULSE_SERVER") || access("/dev/snd", F_OK) == 0)
        GTEST_SKIP() << "sound output present";
    SynthEngine* synth = SynthCreate(SynthSettings{}, FindGeneralMidiSoundFont());
    ASSERT_NE(synth, nullptr);
    char reason[400];
    EXPECT_FALSE(SynthStartAudio(synth, reason, sizeof reason));
    const std::string line = reason;
    EXPECT_EQ(line.find('\n'), std::string::npos);
    for (const char* driver : {"pipewire", "pulseaudio", "alsa", "jack"})
        EXPECT_NE(line.find(driver), std::string::npos) << line;
    SynthShortMessage(synth, 0x7F3C90);
    float left[256], right[256];
    SynthRender(synth, 256, left, right);
    SynthDestroy(synth);
}
}  // namespace
