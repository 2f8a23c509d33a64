#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "jack_server.h"
#include "synth_engine.h"
#include "synth_soundfont.h"

namespace {
// A folder of its own for each test's files: CTest runs these tests side by side, and other
// builds on the machine run them too, so a fixed name in the temporary folder is shared.
class TempFolder {
  public:
    TempFolder() {
        std::string pattern = ::testing::TempDir() + "fenu_synth_XXXXXX";
        if (mkdtemp(pattern.data())) path_ = pattern;
        EXPECT_FALSE(path_.empty()) << "no temporary folder";
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    std::string operator/(const char* name) const {
        return path_ + "/" + name;
    }

  private:
    std::string path_;
};

// The real soundfont's bytes, read once: the cases copy and spoil it many times.
const std::vector<char>& GoodSoundFont() {
    static const std::vector<char> bytes = [] {
        std::ifstream in(FindGeneralMidiSoundFont(), std::ios::binary | std::ios::ate);
        std::vector<char> all(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)));
        in.seekg(0);
        in.read(all.data(), static_cast<std::streamsize>(all.size()));
        return all;
    }();
    return bytes;
}

void Write(const std::string& path, const std::vector<char>& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
}

std::string MakeFile(const TempFolder& folder, const char* name) {
    const std::string path = folder / name;
    Write(path, {});
    return path;
}

// The head of a real soundfont and nothing after it: its header promises far more.
std::string MakeCutSoundFont(const TempFolder& folder) {
    std::vector<char> bytes = GoodSoundFont();
    bytes.resize(std::min<std::size_t>(bytes.size(), 4096));
    const std::string path = folder / "cut.sf2";
    Write(path, bytes);
    return path;
}

// A whole soundfont whose preset headers are not where its table says: it looks like
// one until it loads.
std::string MakeDamagedSoundFont(const TempFolder& folder) {
    std::vector<char> bytes = GoodSoundFont();
    const char kPresets[] = "phdr";
    auto at = std::search(bytes.begin(), bytes.end(), kPresets, kPresets + 4);
    if (at != bytes.end()) std::copy(kPresets, kPresets + 4, at + 1);
    const std::string path = folder / "damaged.sf2";
    Write(path, bytes);
    return path;
}

TEST(SoundFontSearch, FindsDebiansGeneralMidiSoundFont) {
    const char* path = FindGeneralMidiSoundFont();
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(access(path, R_OK), 0);
}

TEST(SoundFontSearch, AFileThatIsNoSoundFontGivesNoSynth) {
    const TempFolder folder;
    const std::string empty = MakeFile(folder, "empty.sf2");
    EXPECT_EQ(SynthCreate(SynthSettings{}, empty.c_str()), nullptr);
    EXPECT_EQ(SynthCreate(SynthSettings{}, nullptr), nullptr);
}

TEST(SoundFontSearch, ASoundFontCutShortGivesNoSynth) {
    const TempFolder folder;
    const std::string cut = MakeCutSoundFont(folder);
    EXPECT_EQ(SynthCreate(SynthSettings{}, cut.c_str()), nullptr);
}

// Loaded in the background, the failure shows only later: the synth takes every call,
// plays nothing, and the work after loading learns why.
TEST(SoundFontSearch, ASoundFontFailingInTheBackgroundPlaysSilent) {
    const TempFolder folder;
    const std::string damaged = MakeDamagedSoundFont(folder);
    std::string said;
    bool started = true;
    SynthEngine* synth =
        SynthCreateInBackground(SynthSettings{}, damaged.c_str(), [&](SynthEngine* ready) {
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
    // A note waits for the soundfont, not for the work after it; the destroy waits for both.
    SynthDestroy(synth);
    EXPECT_FALSE(started);
    EXPECT_NE(said.find("soundfont " + damaged + " does not load"), std::string::npos) << said;
}

enum class Kind { good, missing, folder, empty, text, cut, damaged };

// One file of the kind in the folder, named after its place in the list.
std::string Make(const TempFolder& folder, Kind kind, int place) {
    const std::string path = folder / ("candidate" + std::to_string(place) + ".sf2").c_str();
    switch (kind) {
    case Kind::good:
        Write(path, GoodSoundFont());
        break;
    case Kind::missing:
        break;
    case Kind::folder:
        mkdir(path.c_str(), 0755);
        break;
    case Kind::empty:
        Write(path, {});
        break;
    case Kind::text: {
        const char kText[] = "RIFF is a word, not a soundfont\n";
        Write(path, std::vector<char>(kText, kText + sizeof kText - 1));
        break;
    }
    case Kind::cut:
        rename(MakeCutSoundFont(folder).c_str(), path.c_str());
        break;
    case Kind::damaged:
        rename(MakeDamagedSoundFont(folder).c_str(), path.c_str());
        break;
    }
    return path;
}

// What a look at the file, without loading it, tells.
TEST(SoundFontSearch, EachFileIsJudgedWithoutLoadingIt) {
    struct Case {
        Kind kind;
        bool whole, missing;
        const char* said;  // after the path
    };
    const Case cases[] = {
        {Kind::good, true, false, ""},
        {Kind::damaged, true, false, ""},  // only loading it tells
        {Kind::missing, false, true, " cannot be read (No such file or directory)"},
        {Kind::folder, false, false, " cannot be read (Is a directory)"},
        {Kind::empty, false, false, " is not a soundfont"},
        {Kind::text, false, false, " is not a soundfont"},
        {Kind::cut, false, false, " is cut short (4096 of "},
    };
    const TempFolder folder;
    int place = 0;
    for (const Case& c : cases) {
        const std::string path = Make(folder, c.kind, place++);
        SCOPED_TRACE(path);
        char why[512] = "";
        bool missing = !c.missing;
        EXPECT_EQ(SoundFontLooksWhole(path.c_str(), why, sizeof why, &missing), c.whole);
        EXPECT_EQ(missing, c.missing);
        if (!c.whole) {
            EXPECT_NE(std::string(why).find(path + c.said), std::string::npos) << why;
        }
    }
}

// Peak of the first 4096 frames after a middle C.
float PlayedPeak(SynthEngine* synth) {
    std::vector<float> left(4096), right(4096);
    SynthShortMessage(synth, 0x7F3C90);
    SynthRender(synth, 4096, left.data(), right.data());
    SynthReset(synth);
    float peak = 0;
    for (float v : left) peak = std::max(peak, std::abs(v));
    return peak;
}

// The list is tried in order until a soundfont loads; a missing file is no news, any
// other fault is one line naming the file, and the libraries say nothing of their own.
TEST(SoundFontSearch, TheCandidatesAreTriedInOrderUntilOneLoads) {
    enum Outcome { plays, silent, leftOut };
    struct Case {
        std::vector<Kind> files;
        Outcome outcome;
        int blamed;  // the file the line names, -1 for no line
    };
    const Case cases[] = {
        {{Kind::good, Kind::good}, plays, -1},
        {{Kind::missing, Kind::good}, plays, -1},
        {{Kind::cut, Kind::good}, plays, 0},
        {{Kind::damaged, Kind::good}, plays, 0},
        {{Kind::folder, Kind::missing, Kind::good}, plays, 0},
        {{Kind::damaged, Kind::cut, Kind::good}, plays, 0},
        {{Kind::text, Kind::damaged, Kind::good}, plays, 0},
        {{Kind::damaged}, silent, 0},
        {{Kind::cut, Kind::damaged}, silent, 0},
        {{Kind::cut, Kind::folder}, leftOut, 0},
        {{Kind::missing, Kind::missing}, leftOut, -1},
        {{}, leftOut, -1},
    };
    for (const Case& c : cases) {
        const TempFolder folder;
        std::vector<std::string> paths;
        for (Kind kind : c.files)
            paths.push_back(Make(folder, kind, static_cast<int>(paths.size())));
        std::vector<const char*> list;
        for (const std::string& p : paths) list.push_back(p.c_str());
        SCOPED_TRACE(::testing::Message() << "case with " << paths.size() << " files, first "
                                          << (paths.empty() ? "-" : paths[0]));
        std::string note;
        bool noted = false;
        char why[512] = "unchanged";
        testing::internal::CaptureStderr();
        SynthEngine* synth = SynthCreateFromList(
            SynthSettings{}, {list.data(), static_cast<int>(list.size())},
            [&](SynthEngine* ready) {
                char line[512];
                noted = SynthSoundFontNote(ready, line, sizeof line);
                if (noted) note = line;
                // Only a synth with nothing loaded answers at once, without a driver.
                if (c.outcome == silent && !SynthStartAudio(ready, line, sizeof line)) note = line;
            },
            why, sizeof why);
        const float peak = synth ? PlayedPeak(synth) : 0;
        SynthDestroy(synth);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(synth == nullptr, c.outcome == leftOut);
        if (c.outcome == plays) {
            EXPECT_GT(peak, 0.01f);
        } else {
            EXPECT_EQ(peak, 0.0f);
        }
        const std::string line = c.outcome == leftOut ? std::string(why) : note;
        if (c.blamed < 0) {
            EXPECT_FALSE(noted) << note;
            EXPECT_EQ(line, "");
            continue;
        }
        EXPECT_NE(line.find(paths[c.blamed] + " "), std::string::npos) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        const std::string ending = c.outcome == plays    ? "; playing " + paths.back()
                                   : c.outcome == silent ? std::string(", playing silent")
                                                         : std::string();
        EXPECT_NE(line.find(ending), std::string::npos) << line;
    }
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
// The JACK route enters jackd2's library only where a server's socket is there: the library
// can wait for ever on a lock that a killed client left in its shared store.
TEST(SynthAudio, TheJackRouteLooksForTheServersSocketFirst) {
    const std::string name = "fenu-probe-" + std::to_string(getpid());
    const std::string path = "/dev/shm/jack_" + name + "_" + std::to_string(getuid()) + "_0";
    const char* before = getenv("JACK_DEFAULT_SERVER");
    const std::string saved = before ? before : "";
    setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
    unlink(path.c_str());
    EXPECT_FALSE(JackServerListening()) << "nothing at " << path;

    std::ofstream(path) << "not a socket";
    EXPECT_FALSE(JackServerListening()) << "a plain file at " << path;
    unlink(path.c_str());

    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_TRUE(JackServerListening()) << "a socket at " << path;
    close(listener);
    unlink(path.c_str());

    if (before)
        setenv("JACK_DEFAULT_SERVER", saved.c_str(), 1);
    else
        unsetenv("JACK_DEFAULT_SERVER");
}
}  // namespace
