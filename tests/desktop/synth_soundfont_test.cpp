#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "synth_engine.h"
#include "synth_soundfont.h"

namespace {
// A folder of its own for each test's files: CTest runs these tests side by side, and other
// builds on the machine run them too, so a fixed name in the temporary folder is shared.
class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern = ::testing::TempDir() + "fenu_synth_XXXXXX";
        if (mkdtemp(pattern.data())) path_ = pattern + "/";
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    bool Made() const {
        return !path_.empty();
    }
    std::string Path(const char* name) const {
        return path_ + name;
    }
    std::string MakeFile(const char* name) const {
        const std::string path = Path(name);
        std::FILE* f = std::fopen(path.c_str(), "w");
        if (f) std::fclose(f);
        return path;
    }

  private:
    std::string path_;
};

TEST(SoundFontSearch, TakesTheFirstCandidateThatExists) {
    const ScratchFolder scratch;
    ASSERT_TRUE(scratch.Made());
    const std::string present = scratch.MakeFile("present.sf2");
    const std::string other = scratch.MakeFile("other.sf2");
    const std::string absent = scratch.Path("absent.sf2");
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
    const ScratchFolder scratch;
    ASSERT_TRUE(scratch.Made());
    const std::string empty = scratch.MakeFile("empty.sf2");
    EXPECT_EQ(SynthCreate(SynthSettings{}, empty.c_str()), nullptr);
    EXPECT_EQ(SynthCreate(SynthSettings{}, nullptr), nullptr);
}

// The head of a real soundfont and nothing after it: it looks like one until it loads.
std::string MakeCutSoundFont(const ScratchFolder& scratch) {
    std::ifstream whole(FindGeneralMidiSoundFont(), std::ios::binary);
    std::vector<char> head(4096);
    whole.read(head.data(), static_cast<std::streamsize>(head.size()));
    const std::string path = scratch.Path("cut.sf2");
    std::ofstream(path, std::ios::binary).write(head.data(), whole.gcount());
    return path;
}

TEST(SoundFontSearch, ASoundFontCutShortGivesNoSynth) {
    const ScratchFolder scratch;
    ASSERT_TRUE(scratch.Made());
    const std::string cut = MakeCutSoundFont(scratch);
    EXPECT_EQ(SynthCreate(SynthSettings{}, cut.c_str()), nullptr);
}

// Loaded in the background, the failure shows only later: the synth takes every call,
// plays nothing, and the work after loading learns why.
TEST(SoundFontSearch, ASoundFontFailingInTheBackgroundPlaysSilent) {
    const ScratchFolder scratch;
    ASSERT_TRUE(scratch.Made());
    const std::string cut = MakeCutSoundFont(scratch);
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

// A sound server that someone else runs in the usual place would be found: while this
// lives, the sound drivers look in an empty runtime folder of their own.
struct PrivateRuntimeFolder {
    PrivateRuntimeFolder() {
        const char* now = getenv("XDG_RUNTIME_DIR");
        had = now != nullptr;
        if (had) previous = now;
        if (folder.Made()) setenv("XDG_RUNTIME_DIR", folder.Path("").c_str(), 1);
    }
    ~PrivateRuntimeFolder() {
        if (had) {
            setenv("XDG_RUNTIME_DIR", previous.c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
    }
    ScratchFolder folder;
    bool had = false;
    std::string previous;
};

// There is no sound card or sound server on the test machines: every driver fails, the
// reason names each, and the synth still renders.
TEST(SynthAudio, WithoutAnyOutputTheSynthStaysUsable) {
    if (getenv("PULSE_SERVER") || access("/dev/snd", F_OK) == 0)
        GTEST_SKIP() << "sound output present";
    const PrivateRuntimeFolder runtime;
    ASSERT_TRUE(runtime.folder.Made());
    SynthEngine* synth = SynthCreate(SynthSettings{}, FindGeneralMidiSoundFont());
    ASSERT_NE(synth, nullptr);
    char reason[400];
    EXPECT_FALSE(SynthStartAudio(synth, reason, sizeof reason));
    const std::string line = reason;
    EXPECT_EQ(line.find('\n'), std::string::npos);
    for (const char* driver : {"pulseaudio", "alsa", "jack"})
        EXPECT_NE(line.find(driver), std::string::npos) << line;
    SynthShortMessage(synth, 0x7F3C90);
    float left[256], right[256];
    SynthRender(synth, 256, left, right);
    SynthDestroy(synth);
}
}  // namespace
