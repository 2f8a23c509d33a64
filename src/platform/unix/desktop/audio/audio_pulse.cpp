// The PulseAudio route, for desktops whose server is PulseAudio itself: an asynchronous
// stream with explicit buffer sizes, rendered on this thread, which runs the main loop.
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "audio_libraries.h"
#include "audio_route.h"

namespace {
constexpr int kChannels = 2;
constexpr int kFrameBytes = kChannels * sizeof(float);
// The server asks for more in quarters of the target fill (half periods of a target of two
// periods): the note then waits less for the next request, at the same fill (measured:
// median 4.8 ms against 5.6 with halves, as many underruns).
constexpr int kTargetPeriods = 2;
constexpr int kRequestsPerPeriod = 2;
// The target a stream starts with, in periods: 768 frames (16 ms). With a chord held on an
// idle machine the server itself stalled shorter fills now and then, lone stall after lone
// stall (2.7, 5.3 and 10.7 ms; a client playing silence on it as well); this one and 21.3 ms
// held every idle minute measured (see bench/README.md). The first note after a silence does not
// wait for it: the stream is flushed and uncorked for it. A note while another sounds does.
constexpr int kStartPeriods = 12;
// An underrun takes the target straight to the ceiling (21.3 ms): every fill between
// underran again within a minute of chords, idle or busy, on the machine measured (see
// bench/README.md), so each step between would cost one more click.
constexpr int kGrowth = 8;

struct Route {
    AudioOutput* output = nullptr;
    pa_mainloop* loop = nullptr;
    pa_stream* stream = nullptr;
    bool failed = false;
    bool playing = false;
    // The stream is corked while the renderer rests.
    bool corked = false;
    // The target fill follows the underruns: AudioBuffer's frames.
    AudioBuffer buffer;
    int askedFrames = 0;
};

// The target fill, and requests of half a period: a quarter of the target.
pa_buffer_attr Attributes(int targetFrames) {
    const uint32_t target = static_cast<uint32_t>(targetFrames * kFrameBytes);
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<uint32_t>(-1);
    attributes.tlength = target;
    attributes.prebuf = static_cast<uint32_t>(-1);
    attributes.minreq = target / (kTargetPeriods * kRequestsPerPeriod);
    attributes.fragsize = static_cast<uint32_t>(-1);
    return attributes;
}

void NoteGranted(pa_stream* stream, AudioOutput* output) {
    if (const pa_buffer_attr* granted = pa_stream_get_buffer_attr(stream))
        output->grantedFrames.store(static_cast<int>(granted->tlength / kFrameBytes));
}

void OnBufferSet(pa_stream* stream, int success, void* data) {
    if (success) NoteGranted(stream, static_cast<Route*>(data)->output);
}

// A longer target after an underrun, a shorter one after a clean stretch, at once: a
// change drops nothing queued (a longer target makes the server ask for more, a shorter
// one makes it wait while the fill plays down; measured, no gap beside 30 changes inside
// held chords).
void FollowMachine(Route* route) {
    if (!route->playing || !route->stream) return;
    AudioOutput* output = route->output;
    const int frames = AudioBufferDecide(&route->buffer, AudioNowNs(),
                                         output->underruns.load(std::memory_order_relaxed), true);
    if (frames == route->askedFrames) return;
    route->askedFrames = frames;
    const pa_buffer_attr attributes = Attributes(frames);
    if (pa_operation* set =
            pa_stream_set_buffer_attr(route->stream, &attributes, OnBufferSet, route))
        pa_operation_unref(set);
    AudioBufferApplied(&route->buffer, AudioNowNs());
    AudioBufferAsked(output, frames);
}

void Wake(void* data) {
    // The one call of the loop that other threads may make.
    pa_mainloop_wakeup(static_cast<Route*>(data)->loop);
}

void OnContextState(pa_context* context, void* data) {
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED)
        static_cast<Route*>(data)->failed = true;
}

void OnStreamState(pa_stream* stream, void* data) {
    Route* route = static_cast<Route*>(data);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_READY && !route->playing) {
        route->playing = true;
        NoteGranted(stream, route->output);
        AudioBufferAsked(route->output, route->askedFrames);
        AudioPlaying(route->output, "pulseaudio");
    }
    if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) route->failed = true;
}

void OnUnderflow(pa_stream*, void* data) {
    AudioUnderrun(static_cast<Route*>(data)->output);
}

// Fills what the server asks for, in the server's own memory.
void OnWrite(pa_stream* stream, size_t bytes, void* data) {
    AudioOutput* output = static_cast<Route*>(data)->output;
    while (bytes >= kFrameBytes) {
        void* memory = nullptr;
        size_t size = bytes;
        if (pa_stream_begin_write(stream, &memory, &size) < 0 || !memory) return;
        const int frames = static_cast<int>(size / kFrameBytes);
        AudioRender(output, static_cast<float*>(memory), frames);
        pa_stream_write(stream, memory, frames * kFrameBytes, nullptr, 0, PA_SEEK_RELATIVE);
        bytes -= frames * kFrameBytes;
    }
}

// Corks the stream while the renderer rests, so that the server asks for nothing. On the
// way back the silence still queued is dropped first, so that the note is next to play.
void ApplyRest(Route* route) {
    if (!route->playing || !route->stream) return;
    const bool rest = AudioResting(route->output);
    if (rest == route->corked) return;
    route->corked = rest;
    if (!rest) {
        if (pa_operation* flush = pa_stream_flush(route->stream, nullptr, nullptr))
            pa_operation_unref(flush);
    }
    if (pa_operation* cork = pa_stream_cork(route->stream, rest ? 1 : 0, nullptr, nullptr))
        pa_operation_unref(cork);
}

// How long the loop may sleep before the next step shorter, in microseconds; -1 for ever.
int ShorteningTimeoutUs(const Route& route) {
    if (!route.playing) return -1;
    const std::int64_t due = AudioBufferShorteningDue(route.buffer);
    if (!due) return -1;
    const std::int64_t wait = (due - AudioNowNs()) / 1000;
    return static_cast<int>(std::clamp<std::int64_t>(wait, 0, 1000000000));
}

pa_proplist* Identity() {
    pa_proplist* list = pa_proplist_new();
    pa_proplist_sets(list, PA_PROP_APPLICATION_NAME, "Fenu");
    pa_proplist_sets(list, PA_PROP_APPLICATION_ICON_NAME, "fenu");
    pa_proplist_sets(list, PA_PROP_MEDIA_ROLE, "music");
    pa_proplist_sets(list, PA_PROP_MEDIA_NAME, "Fenu");
    return list;
}

bool ConnectStream(Route* route, pa_context* context) {
    const AudioOutputSettings& settings = route->output->settings;
    pa_sample_spec format{};
    format.format = PA_SAMPLE_FLOAT32LE;
    format.rate = static_cast<uint32_t>(settings.sampleRate);
    format.channels = kChannels;
    pa_proplist* identity = Identity();
    route->stream = pa_stream_new_with_proplist(context, "Fenu", &format, nullptr, identity);
    pa_proplist_free(identity);
    if (!route->stream) return false;
    pa_stream_set_state_callback(route->stream, OnStreamState, route);
    pa_stream_set_write_callback(route->stream, OnWrite, route);
    pa_stream_set_underflow_callback(route->stream, OnUnderflow, route);
    const AudioBufferPolicy policy = AudioPulseBufferPolicy(route->output);
    const int start = policy.startFrames;
    AudioBufferStart(&route->buffer, policy, AudioNowNs(), route->output->underruns.load());
    route->askedFrames = start;
    const pa_buffer_attr attributes = Attributes(start);
    // No device named: the server picks the default and moves the stream when it changes.
    // Corked from the start while the renderer rests: the server then asks for nothing
    // before the first note.
    route->corked = AudioResting(route->output);
    const auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_UNMUTED | PA_STREAM_NOT_MONOTONIC |
        (route->corked ? PA_STREAM_START_CORKED : 0));
    return pa_stream_connect_playback(route->stream, nullptr, &attributes, flags, nullptr,
                                      nullptr) == 0;
}
}  // namespace

AudioBufferPolicy AudioPulseBufferPolicy(const AudioOutput* output) {
    return AudioBufferPolicyFor(output, output->settings.frames * kStartPeriods, kGrowth);
}

AudioRouteEnd AudioRunPulse(AudioOutput* output, char* why, int whySize) {
    if (!PulseLibraryLoad(why, whySize)) return AudioRouteEnd::unavailable;
    Route route;
    route.output = output;
    route.loop = pa_mainloop_new();
    if (!route.loop) {
        std::snprintf(why, whySize, "no main loop");
        return AudioRouteEnd::unavailable;
    }
    pa_proplist* identity = Identity();
    pa_context* context =
        pa_context_new_with_proplist(pa_mainloop_get_api(route.loop), "Fenu", identity);
    pa_proplist_free(identity);
    AudioRouteEnd end = AudioRouteEnd::unavailable;
    if (!context) {
        std::snprintf(why, whySize, "no context");
    } else if (!AudioSetWake(output, Wake, &route)) {
        // Stopped before the route began: the context was never connected.
        end = AudioRouteEnd::stopped;
        pa_context_unref(context);
    } else {
        pa_context_set_state_callback(context, OnContextState, &route);
        // Never a server of our own: the desktop runs one, or there is none.
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            route.failed = true;
        bool streamAsked = false;
        while (!route.failed && !output->stopping) {
            if (!streamAsked && pa_context_get_state(context) == PA_CONTEXT_READY) {
                streamAsked = true;
                AudioRaisePriority();
                if (!ConnectStream(&route, context)) route.failed = true;
            }
            // Woken for the next step shorter too, which falls due in a rest as well: corked,
            // the stream wakes the loop for nothing else.
            if (pa_mainloop_prepare(route.loop, ShorteningTimeoutUs(route)) < 0 ||
                pa_mainloop_poll(route.loop) < 0 || pa_mainloop_dispatch(route.loop) < 0)
                route.failed = true;
            // Before an uncork: a shorter target due after the rest applies to the note.
            FollowMachine(&route);
            ApplyRest(&route);
        }
        AudioClearWake(output);
        if (output->stopping) {
            end = AudioRouteEnd::stopped;
        } else if (route.playing) {
            end = AudioRouteEnd::lost;
        } else {
            std::snprintf(why, whySize, "%s", pa_strerror(pa_context_errno(context)));
        }
        if (route.stream) {
            pa_stream_disconnect(route.stream);
            pa_stream_unref(route.stream);
        }
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    pa_mainloop_free(route.loop);
    return end;
}
