// Key to sound, end to end through a real sound server, for bench/key_to_sound.py: presses
// a key through XTest (or writes a note line to another synth's input), and watches the
// null sink's monitor for the note's first audible sample. Also plays a long run of chords
// and counts the gaps inside them. Prints figures; fails only when it cannot run.
//
// usage: fenu_sound_probe pipewire|pulse x11|fd:N latency PRESSES PAUSE_MS
//        fenu_sound_probe pipewire|pulse x11|fd:N soak SECONDS [PAUSE_MS]
//        fenu_sound_probe pipewire|pulse x11|fd:N serve
// serve starts the capture, prints "ready" once its blocks come, then runs the lines
// "latency PRESSES PAUSE_MS", "soak SECONDS PAUSE_MS" and "hold SECONDS" read from its input, each
// answered by its figures and a line "end": the capture then joins the graph once, before
// the stream it measures, and disturbs it no more.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "probe_capture.h"
#include "probe_times.h"

namespace {
// -60 dBFS: well above the servers' silence (exact zeros) and below any note's attack.
constexpr float kAudible = 1e-3f;
// Inside a held chord, 1 ms below -80 dBFS is a gap.
constexpr float kSilent = 1e-4f;
constexpr int kGapFrames = 48;

// Shared with the capture thread.
std::atomic<bool> armed{false};
std::atomic<std::int64_t> onsetNs{0};
std::atomic<std::int64_t> lastLoudNs{0};
std::atomic<bool> expectSound{false};
std::atomic<long> gaps{0};
std::atomic<long> checkedFrames{0};
std::atomic<int> longestGap{0};
int quietRun = 0;  // the capture thread's alone
// Where the first gaps ended, in ms of CLOCK_MONOTONIC, for the stream's own underrun times.
constexpr int kMaxGapTimes = 256;
double gapEndMs[kMaxGapTimes];
std::atomic<int> gapTimes{0};
std::atomic<long> blocks{0};

void OnBlock(void*, const float* samples, int frames, std::int64_t arrivalNs) {
    blocks.fetch_add(1);
    float peak = 0.0f;
    const bool checking = expectSound.load();
    for (int i = 0; i < frames; ++i) {
        const float level = std::max(std::fabs(samples[2 * i]), std::fabs(samples[2 * i + 1]));
        peak = std::max(peak, level);
        if (!checking) continue;
        if (level < kSilent) {
            ++quietRun;
        } else {
            if (quietRun >= kGapFrames) {
                gaps.fetch_add(1);
                longestGap = std::max(longestGap.load(), quietRun);
                const int index = gapTimes.load();
                if (index < kMaxGapTimes) {
                    gapEndMs[index] = (arrivalNs + i * 1000000000LL / 48000) / 1e6;
                    gapTimes.store(index + 1);
                }
            }
            quietRun = 0;
        }
    }
    if (checking)
        checkedFrames.fetch_add(frames);
    else
        quietRun = 0;
    if (peak >= kAudible) {
        lastLoudNs = arrivalNs;
        bool wasArmed = true;
        if (armed.compare_exchange_strong(wasArmed, false)) onsetNs = arrivalNs;
    }
}

// Where the notes go: the X server (Fenu's window has the focus) or a synth's input.
struct Target {
    Display* display = nullptr;
    int fd = -1;
    int program = 16;
};

// Fenu's keys A..L, the JIS keys after them, and the black keys' row.
const int kKeycodes[] = {38, 39, 40, 41, 42, 43, 44, 45, 46, 47,
                         48, 51, 25, 27, 28, 30, 31, 32, 34, 35};
int NoteOf(int keycode) {
    static const int kNotes[] = {57, 59, 60, 62, 64, 65, 67, 69, 71, 72,
                                 74, 76, 58, 61, 63, 66, 68, 70, 73, 75};
    for (int i = 0; i < 20; ++i)
        if (kKeycodes[i] == keycode) return kNotes[i];
    return 60;
}

void Line(const Target& target, const char* text) {
    const ssize_t ignored = write(target.fd, text, std::strlen(text));
    (void)ignored;
}

void Key(const Target& target, int keycode, bool down) {
    if (target.display) {
        XTestFakeKeyEvent(target.display, keycode, down, 0);
        XFlush(target.display);
        return;
    }
    char text[48];
    if (down)
        std::snprintf(text, sizeof text, "noteon 0 %d 127\n", NoteOf(keycode));
    else
        std::snprintf(text, sizeof text, "noteoff 0 %d\n", NoteOf(keycode));
    Line(target, text);
}

// One program step up or down, as a program line. Fenu's instrument is picked from its
// list by bench/key_to_sound.py meanwhile, with the mouse.
void Program(Target& target, int step) {
    target.program += step;
    if (target.display) return;
    char text[32];
    std::snprintf(text, sizeof text, "prog 0 %d\n", target.program);
    Line(target, text);
}

bool WaitSilence(int quietMs, int limitMs) {
    const std::int64_t limit = NowNs() + limitMs * 1000000LL;
    while (NowNs() < limit) {
        if (NowNs() - lastLoudNs.load() > quietMs * 1000000LL) return true;
        SleepMs(5);
    }
    return false;
}

int Latency(Target& target, int presses, int pauseMs) {
    std::vector<double> ms;
    int missed = 0;
    for (int i = 0; i < presses; ++i) {
        if (!WaitSilence(100, 4000)) {
            std::fprintf(stderr, "probe: no silence to press into\n");
            return 1;
        }
        // Spread the presses over the server's cycle.
        SleepMs(pauseMs + static_cast<int>(std::rand() % 37));
        onsetNs = 0;
        armed = true;
        const std::int64_t pressNs = NowNs();
        Key(target, 40, true);
        const std::int64_t limit = pressNs + 1000000000LL;
        while (armed && NowNs() < limit) SleepMs(1);
        if (armed.exchange(false)) {
            ++missed;
        } else {
            ms.push_back((onsetNs.load() - pressNs) / 1e6);
            // With its moment (ms of CLOCK_MONOTONIC), for the stream's own underrun times.
            std::printf("press %d %.3f ms at %.1f\n", i, ms.back(), pressNs / 1e6);
        }
        SleepMs(80);
        Key(target, 40, false);
    }
    if (ms.empty()) return 1;
    std::printf("latency n %zu missed %d median %.2f p99 %.2f min %.2f max %.2f mean %.2f ms\n",
                ms.size(), missed, Percentile(ms, 0.5), Percentile(ms, 0.99),
                *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()),
                [&] {
                    double sum = 0;
                    for (double v : ms) sum += v;
                    return sum / ms.size();
                }());
    return 0;
}

// Chords of one to ten keys held about a second, the last key repeating as a held key
// does, a program step every fourth chord among the organs (sustained sounds, so that any
// silence inside a chord is a gap). A pause of a second between chords lets the synth rest
// before each.
int Soak(Target& target, int seconds, int pauseMs) {
    gaps = 0;
    longestGap = 0;
    checkedFrames = 0;
    gapTimes = 0;
    for (int i = 0; i < 16; ++i) Program(target, +1);
    SleepMs(300);
    const std::int64_t end = NowNs() + seconds * 1000000000LL;
    for (int chord = 0; NowNs() < end; ++chord) {
        if (chord % 4 == 3) Program(target, (chord / 4) % 4 < 2 ? +1 : -1);
        const int size = 1 + chord % 10;
        std::vector<int> keys;
        for (int k = 0; k < size; ++k) keys.push_back(kKeycodes[(chord * 7 + k * 3) % 20]);
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        for (int key : keys) Key(target, key, true);
        SleepMs(60);
        expectSound = true;
        for (int repeat = 0; repeat < 25; ++repeat) {
            SleepMs(40);
            if (target.display) Key(target, keys.back(), true);
        }
        expectSound = false;
        for (int key : keys) Key(target, key, false);
        SleepMs(pauseMs);
    }
    SleepMs(200);
    std::printf("soak gaps %ld longest %.2f ms checked %.1f s\n", gaps.load(),
                longestGap.load() / 48.0, checkedFrames.load() / 48000.0);
    std::printf("gap-times");
    for (int i = 0; i < gapTimes.load(); ++i) std::printf(" %.1f", gapEndMs[i]);
    std::printf("\n");
    return 0;
}

// One four-key chord (C4 E4 G4 C5) held for the whole time, its last key repeating as a
// held key does: on a sustained sound the output never falls quiet.
int Hold(Target& target, int seconds) {
    gaps = 0;
    longestGap = 0;
    checkedFrames = 0;
    gapTimes = 0;
    const int keys[] = {40, 42, 44, 47};
    for (int key : keys) Key(target, key, true);
    SleepMs(60);
    expectSound = true;
    const std::int64_t end = NowNs() + seconds * 1000000000LL;
    while (NowNs() < end) {
        SleepMs(40);
        if (target.display) Key(target, keys[3], true);
    }
    expectSound = false;
    for (int key : keys) Key(target, key, false);
    SleepMs(200);
    std::printf("hold gaps %ld longest %.2f ms checked %.1f s\n", gaps.load(),
                longestGap.load() / 48.0, checkedFrames.load() / 48000.0);
    std::printf("gap-times");
    for (int i = 0; i < gapTimes.load(); ++i) std::printf(" %.1f", gapEndMs[i]);
    std::printf("\n");
    return 0;
}

// The commands of serve, one a line, until the input ends.
int Serve(Target& target) {
    const std::int64_t limit = NowNs() + 10000000000LL;
    while (blocks.load() == 0 && NowNs() < limit) SleepMs(5);
    if (blocks.load() == 0) {
        std::fprintf(stderr, "probe: the capture got nothing in 10 s\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    char line[128];
    while (std::fgets(line, sizeof line, stdin)) {
        char what[16] = "";
        int count = 0, pauseMs = 150;
        if (std::sscanf(line, "%15s %d %d", what, &count, &pauseMs) < 2) continue;
        int code = 2;
        if (std::strcmp(what, "latency") == 0) code = Latency(target, count, pauseMs);
        if (std::strcmp(what, "soak") == 0) code = Soak(target, count, pauseMs);
        if (std::strcmp(what, "hold") == 0) code = Hold(target, count);
        std::printf("end %d\n", code);
        std::fflush(stdout);
    }
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: see the comment at the top of sound_probe.cpp\n");
        return 2;
    }
    const bool pipewire = std::strcmp(argv[1], "pipewire") == 0;
    Target target;
    if (std::strncmp(argv[2], "fd:", 3) == 0) {
        target.fd = std::atoi(argv[2] + 3);
    } else if (!(target.display = XOpenDisplay(nullptr))) {
        std::fprintf(stderr, "probe: no display\n");
        return 1;
    }
    const bool started = pipewire ? ProbeCaptureStartPipeWire("capture", OnBlock, nullptr)
                                  : ProbeCaptureStartPulse("capture", OnBlock, nullptr);
    if (!started) {
        std::fprintf(stderr, "probe: no capture\n");
        return 1;
    }
    std::srand(11);
    int code = 2;
    if (std::strcmp(argv[3], "serve") == 0) {
        code = Serve(target);
    } else if (std::strcmp(argv[3], "latency") == 0 && argc >= 6) {
        // The capture runs once blocks come, loud or not.
        SleepMs(500);
        code = Latency(target, std::atoi(argv[4]), std::atoi(argv[5]));
    } else if (std::strcmp(argv[3], "soak") == 0) {
        SleepMs(500);
        code = Soak(target, std::atoi(argv[4]), argc >= 6 ? std::atoi(argv[5]) : 150);
    }
    std::fflush(stdout);
    ProbeCaptureStop();
    if (target.display) XCloseDisplay(target.display);
    return code;
}
