// Real-time sound output to the desktop's sound server: a thread of its own tries the
// routes in order (PipeWire, PulseAudio, then the caller's own fallbacks), keeps the
// stream playing, and finds the server again when it restarts. Nothing here waits on
// the server for longer than a bounded moment.
#pragma once

#include <cstdint>

// Fills frames of interleaved stereo float on the audio thread; must not block or allocate.
// Returns true when it rendered silence and will go on doing so until AudioOutputNudge:
// the stream may then rest, costing no wake-ups, until the next nudge.
using AudioRenderFunction = bool (*)(void* context, float* interleaved, int frames);

// A last-resort output that renders on its own (such as a synth's ALSA or JACK driver).
struct AudioFallback {
    const char* name;
    // True when playing; otherwise writes one short phrase saying why into why.
    bool (*open)(void* context, char* why, int whySize);
    void (*close)(void* context);
};

struct AudioOutputSettings {
    int sampleRate = 48000;
    // The stream's period: what the render function is asked for at a time.
    int frames = 64;
    // How long without an underrun before the stream's buffer, lengthened after one, is
    // shortened a step; 0 for the measured default.
    int cleanMs = 0;
    // Route names to try, comma-separated, from "pipewire", "pulseaudio" and the fallbacks'
    // names; nullptr for all of them in that order.
    const char* routes = nullptr;
    AudioRenderFunction render = nullptr;
    void* context = nullptr;
    const AudioFallback* fallbacks = nullptr;
    int fallbackCount = 0;
    // When the first round outlasts AudioOutputWaitFirstRound's wait and then finds no
    // route, the line it would have given comes here, once, on the output thread.
    void (*sayLater)(const char* line) = nullptr;
};

struct AudioOutput;

// Starts the output thread and returns at once: the output may be nudged from then on.
// nullptr when no thread could be made (reason says so).
AudioOutput* AudioOutputStart(const AudioOutputSettings& settings, char* reason, int reasonSize);

// Waits a bounded moment for the thread's first round. False when that round found no
// route at all; reason then holds one line naming each route and why. A server that does
// not answer in time counts as playing. Either way the thread goes on, and plays when a
// server comes back or comes up later; should a round that outlasted the wait find no route,
// settings.sayLater gets the line.
bool AudioOutputWaitFirstRound(AudioOutput* output, char* reason, int reasonSize);

// Stops the output within a bounded time whatever the server does. Returns false when
// the thread did not end in time: it is then left behind, and the render context must
// stay alive.
bool AudioOutputStop(AudioOutput* output);

// Something may sound soon: a resting stream plays again. From any thread but the audio
// thread; it never waits on the server. Cheap while the stream plays.
void AudioOutputNudge(AudioOutput* output);

// What the stream itself reported, for tests and benchmarks. Times are CLOCK_MONOTONIC.
struct AudioOutputReport {
    char route[16];     // the route playing now or last, "" when none
    int connections;    // streams that reached the playing state
    long underruns;     // the server's or the stream's own reports of running dry
    long renders;       // render calls
    int bufferFrames;   // what the stream asks for now: PulseAudio's target, PipeWire's cycle
    int grantedFrames;  // what the server last said it holds the stream to, 0 if not known
    static constexpr int kMaxChanges = 64;
    int changeCount;  // the latest sizes the streams asked for, starts included, oldest first
    struct Change {
        std::int64_t atNs;
        int frames;
    } changes[kMaxChanges];
    long changesInAll;  // how many were asked in all, those no longer kept too
    static constexpr int kMaxUnderrunTimes = 256;
    int underrunTimeCount;  // the first underruns' moments
    std::int64_t underrunAtNs[kMaxUnderrunTimes];
    long rounds;  // rounds of the routes tried, the first one too
};
void AudioOutputGetReport(AudioOutput* output, AudioOutputReport* report);
