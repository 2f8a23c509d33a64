// What the output thread shares with each route (audio_pipewire.cpp, audio_pulse.cpp).
#pragma once

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "audio_buffer.h"
#include "audio_output.h"

enum class AudioRouteEnd { unavailable, lost, stopped };

struct AudioOutput {
    AudioOutputSettings settings;
    std::atomic<bool> stopping{false};
    std::atomic<long> underruns{0};
    std::atomic<long> renders{0};
    std::atomic<int> connections{0};
    std::atomic<long> rounds{0};
    std::atomic<std::int64_t> underrunAtNs[AudioOutputReport::kMaxUnderrunTimes]{};
    std::atomic<int> grantedFrames{0};
    // The audio thread's count of frames rendered below kAudioQuietLevel in a row.
    std::atomic<int> quietFrames{0};
    // Raised by each nudge. The audio thread stores the count it saw before a render that
    // said the renderer rests; the stream rests while the two agree, so a nudge that comes
    // during such a render is never lost.
    std::atomic<unsigned> nudges{1};
    // Resting from the start: nothing sounds before the first message.
    std::atomic<unsigned> restingAt{1};
    // The output thread's own: PipeWire has linked a stream of ours before.
    bool pipewireLinked = false;

    // Guards what follows.
    std::mutex lock;
    std::condition_variable changed;
    // A route's way to wake its own loop from another thread, to stop or to look at
    // AudioResting again; nullptr between routes.
    void (*wake)(void*) = nullptr;
    void* wakeContext = nullptr;
    bool firstRoundDone = false;
    // The start stopped waiting before the first round was over.
    bool startWaitOver = false;
    bool started = false;
    bool finished = false;
    char route[16] = "";
    // Every size asked so far; the latest are kept, the oldest overwritten in turn.
    long changeCount = 0;
    AudioOutputReport::Change changes[AudioOutputReport::kMaxChanges]{};
    // What the first round found, route by route, when nothing played.
    char reasons[600] = "";
    pthread_t thread{};
};

inline std::int64_t AudioNowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// The stream ran dry; from any thread, the real-time one too.
inline void AudioUnderrun(AudioOutput* output) {
    const long index = output->underruns.fetch_add(1, std::memory_order_relaxed);
    if (index < AudioOutputReport::kMaxUnderrunTimes)
        output->underrunAtNs[index].store(AudioNowNs(), std::memory_order_relaxed);
}

// Below -40 dBFS for 5 ms (a released note's tail, between chords), nothing sounds that a
// dropped cycle would cut audibly. At -60 dBFS and 10 ms no moment between a minute's
// chords 150 ms apart qualified, and a longer cycle waited out the minute's underruns.
constexpr float kAudioQuietLevel = 1e-2f;
constexpr int kAudioQuietFrames = 240;

// Renders one period on the audio thread; true when the stream may rest.
inline bool AudioRender(AudioOutput* output, float* out, int frames) {
    const unsigned seen = output->nudges.load(std::memory_order_acquire);
    const bool rest = output->settings.render(output->settings.context, out, frames);
    output->renders.fetch_add(1, std::memory_order_relaxed);
    bool loud = false;
    for (int i = 0; !rest && !loud && i < 2 * frames; ++i)
        loud = out[i] > kAudioQuietLevel || out[i] < -kAudioQuietLevel;
    const int quiet = output->quietFrames.load(std::memory_order_relaxed);
    output->quietFrames.store(loud ? 0 : std::min(quiet + frames, 1 << 30),
                              std::memory_order_relaxed);
    if (rest) output->restingAt.store(seen, std::memory_order_release);
    return rest;
}

// Nothing has sounded for a moment: a change that may drop a cycle cuts no note.
inline bool AudioQuiet(AudioOutput* output) {
    return output->quietFrames.load(std::memory_order_relaxed) >= kAudioQuietFrames;
}

// Whether the stream should rest now; the route's own loop applies it.
inline bool AudioResting(AudioOutput* output) {
    return output->restingAt.load(std::memory_order_acquire) ==
           output->nudges.load(std::memory_order_acquire);
}

// Runs one route until it is lost, stopped, or found unavailable (why then says why).
AudioRouteEnd AudioRunPipeWire(AudioOutput* output, char* why, int whySize);
AudioRouteEnd AudioRunPulse(AudioOutput* output, char* why, int whySize);

// A route sets its waker once its loop runs, and clears it before the loop goes. False
// when a stop came first: the route then ends at once.
bool AudioSetWake(AudioOutput* output, void (*wake)(void*), void* context);
void AudioClearWake(AudioOutput* output);
// The stream plays: the start is over, and the report names the route.
void AudioPlaying(AudioOutput* output, const char* route);
// The buffer policy for a new stream on this output: it starts at startFrames, and an
// underrun multiplies it by growth.
AudioBufferPolicy AudioBufferPolicyFor(const AudioOutput* output, int startFrames, int growth);
// The buffer policy of the PulseAudio route's streams: its start and growth.
AudioBufferPolicy AudioPulseBufferPolicy(const AudioOutput* output);
// The stream asks for a buffer of this many frames now, for the report.
void AudioBufferAsked(AudioOutput* output, int frames);
// Real-time scheduling for the calling thread where the system grants it; quiet if not.
void AudioRaisePriority();
