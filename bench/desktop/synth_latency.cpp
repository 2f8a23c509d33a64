// Key event to first audible sample through the built-in synth, for the period settings
// the program uses and a few others, and the cost of rendering one period.
//
// A driver renders one period at a time and plays it after the periods already queued:
// a note-on waits for the next period to be rendered (0 to one period), then for the
// synth's 64-frame block and the sample's attack within it, then for the queue ahead of
// it. The first two are measured here by rendering offline exactly as a driver does;
// the queue is periods x period frames by construction.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "synth_engine.h"
#include "synth_soundfont.h"

namespace {
constexpr float kAudible = 1e-3f;
constexpr int kTrials = 200;

struct Figures {
    double minimum = 1e9, mean = 0, maximum = 0;
};

// Frames from the note-on to the first audible output sample, counted in the stream
// the driver plays.
Figures KeyToSound(SynthEngine* synth, int period, std::mt19937& random) {
    std::vector<float> left(period), right(period);
    std::uniform_int_distribution<int> within(0, period - 1);
    Figures f;
    for (int trial = 0; trial < kTrials; ++trial) {
        SynthReset(synth);
        for (int i = 0; i < 8000 / period + 1; ++i)
            SynthRender(synth, period, left.data(), right.data());
        // The key arrives somewhere within the period being played; the next render
        // starts that many frames later.
        const int wait = within(random);
        SynthShortMessage(synth, 0x7F3C90);
        int frames = wait;
        for (bool heard = false; !heard && frames < 48000;) {
            SynthRender(synth, period, left.data(), right.data());
            for (int i = 0; i < period && !heard; ++i, ++frames) {
                heard = std::fabs(left[i]) > kAudible || std::fabs(right[i]) > kAudible;
            }
        }
        SynthShortMessage(synth, 0x003C90);
        f.minimum = std::min<double>(f.minimum, frames);
        f.maximum = std::max<double>(f.maximum, frames);
        f.mean += frames / double(kTrials);
    }
    return f;
}

double RenderMicroseconds(SynthEngine* synth, int period) {
    std::vector<float> left(period), right(period);
    for (int note = 57; note <= 76; ++note) SynthShortMessage(synth, 0x7F0090 | note << 8);
    const int rounds = 2000;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) SynthRender(synth, period, left.data(), right.data());
    const auto end = std::chrono::steady_clock::now();
    SynthReset(synth);
    return std::chrono::duration<double, std::micro>(end - start).count() / rounds;
}
}  // namespace

int main() {
    const SynthSettings chosen;
    const int rate = chosen.sampleRate;
    const auto ms = [rate](double frames) { return 1000.0 * frames / rate; };
    struct Setting {
        int period, periods;
    };
    const Setting settings[] = {
        {chosen.periodFrames, chosen.periods}, {64, 2}, {64, 4}, {128, 3}, {128, 4}};
    std::mt19937 random(5);
    std::printf("key event to first audible sample, %d Hz, piano C4, %d trials each\n", rate,
                kTrials);
    std::printf("%-14s %-28s %-10s %-28s\n", "period x n", "render wait + block + attack", "queue",
                "total min / mean / max");
    for (const Setting& s : settings) {
        SynthSettings wanted = chosen;
        wanted.periodFrames = s.period;
        wanted.periods = s.periods;
        SynthEngine* synth = SynthCreate(wanted, FindGeneralMidiSoundFont());
        if (!synth) {
            std::fprintf(stderr, "no soundfont\n");
            return 1;
        }
        const Figures f = KeyToSound(synth, s.period, random);
        const double queue = double(s.period) * s.periods;
        std::printf(
            "%4d x %d%s %5.0f / %5.1f / %5.0f frames  %5.0f fr   %5.2f / %5.2f / %5.2f ms\n",
            s.period, s.periods, &s == settings ? " (used)" : "       ", f.minimum, f.mean,
            f.maximum, queue, ms(f.minimum + queue), ms(f.mean + queue), ms(f.maximum + queue));
        if (&s == settings) {
            const double us = RenderMicroseconds(synth, s.period);
            std::printf("  rendering one period with 20 notes held: %.1f us of %.0f us (%.1f%%)\n",
                        us, 1e6 * s.period / rate, 100.0 * us / (1e6 * s.period / rate));
        }
        SynthDestroy(synth);
    }
    return 0;
}
