// What the output thread shares with each route (audio_pipewire.cpp, audio_pulse.cpp).
#pragma once

#include <pthread.h>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "audio_output.h"

enum class AudioRouteEnd { unavailable, lost, stopped };

struct AudioOutput {
    AudioOutputSettings settings;
    std::atomic<bool> stopping{false};
    std::atomic<long> underruns{0};
    std::atomic<long> renders{0};
    std::atomic<int> connections{0};

    // Guards what follows.
    std::mutex lock;
    std::condition_variable changed;
    // A route's way to wake its own loop from another thread; nullptr between routes.
    void (*wake)(void*) = nullptr;
    void* wakeContext = nullptr;
    bool firstRoundDone = false;
    bool started = false;
    bool finished = false;
    char route[16] = "";
    // What the first round found, route by route, when nothing played.
    char reasons[600] = "";
    pthread_t thread{};
};

// Runs one route until it is lost, stopped, or found unavailable (why then says why).
AudioRouteEnd AudioRunPipeWire(AudioOutput* output, char* why, int whySize);
AudioRouteEnd AudioRunPulse(AudioOutput* output, char* why, int whySize);

// A route sets its waker once its loop runs, and clears it before the loop goes. False
// when a stop came first: the route then ends at once.
bool AudioSetWake(AudioOutput* output, void (*wake)(void*), void* context);
void AudioClearWake(AudioOutput* output);
// The stream plays: the start is over, and the report names the route.
void AudioPlaying(AudioOutput* output, const char* route);
// Real-time scheduling for the calling thread where the system grants it; quiet if not.
void AudioRaisePriority();
