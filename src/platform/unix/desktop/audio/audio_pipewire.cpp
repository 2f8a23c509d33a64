// The PipeWire route: a native stream, so that the graph may run at the small quantum the
// stream asks for (PipeWire's PulseAudio server holds its clients to 256 frames or more).
// The stream renders on PipeWire's real-time data thread; this thread runs the main loop.
#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "audio_libraries.h"
#include "audio_route.h"
#include "pipewire_client.h"

namespace {
constexpr int kChannels = 2;
constexpr int kFrameBytes = kChannels * sizeof(float);
// The graph's cycle the stream asks for, in periods. One 64-frame period (1.33 ms) missed
// cycles on an idle or busy machine a few times a minute and woke the process 750 times a
// second while silent; two meet the latency goal with room (see bench/README.md).
constexpr int kCyclePeriods = kPipeWireCyclePeriods;
// A stream not playing this long after it was made will not play: PipeWire took it, but
// nothing links it to an output (no session manager runs), or the server does not answer.
// The next route is tried then. A session manager links a new stream within milliseconds.
constexpr int kLinkWaitSeconds = 1;
// Once PipeWire has linked a stream of ours, it has a session manager; after a restart
// that one starts beside the server, and on a busy machine took more than a second to
// link again (the PulseAudio route then played, through PipeWire's PulseAudio server, at
// its 256-frame cycle).
constexpr int kRelinkWaitSeconds = 10;
// A session manager that has no output for the stream refuses it with an error, such as
// one that sees the stream before the outputs while it starts: the stream is made again
// this long after, until the link wait is over.
constexpr long kAskAgainNs = 100L * 1000 * 1000;
// An underrun doubles the cycle asked, up to 1024 frames (21.3 ms).
constexpr int kGrowth = 2;

struct Route {
    AudioOutput* output = nullptr;
    pw_main_loop* loop = nullptr;
    pw_stream* stream = nullptr;
    spa_source* wakeEvent = nullptr;
    // To make the stream again after a refusal.
    pw_core* core = nullptr;
    spa_hook* streamListener = nullptr;
    spa_source* askAgainTimer = nullptr;
    bool askingAgain = false;
    char refusal[64] = "";
    // The data thread's word that an underrun came; the timer of the next step shorter.
    spa_source* underrunEvent = nullptr;
    spa_source* shortenTimer = nullptr;
    // The cycle asked for follows the underruns: AudioBuffer's frames. The main loop's.
    AudioBuffer buffer;
    int askedFrames = 0;
    // The data thread's: the cycle the graph ran last.
    uint32_t cycleFrames = 0;
    AudioRouteEnd end = AudioRouteEnd::lost;
    bool playing = false;
    bool unlinked = false;
    // The graph's position after the last cycle rendered; a jump means missed cycles.
    uint64_t nextTicks = 0;
};

void Wake(void* data) {
    Route* route = static_cast<Route*>(data);
    pw_loop_signal_event(pw_main_loop_get_loop(route->loop), route->wakeEvent);
}

// On the main loop. A nudge wakes it too; only a stop ends the loop, as the stream plays on
// while the renderer rests.
void OnWake(void* data, uint64_t) {
    Route* route = static_cast<Route*>(data);
    if (!route->output->stopping) return;
    route->end = AudioRouteEnd::stopped;
    pw_main_loop_quit(route->loop);
}

void OnLinkWaitOver(void* data, uint64_t) {
    Route* route = static_cast<Route*>(data);
    if (route->playing) return;
    route->unlinked = true;
    pw_main_loop_quit(route->loop);
}

// A change of the graph's cycle waits until nothing sounds (AudioQuiet): inside held chords
// one change in about twenty dropped a cycle (see bench/README.md). An underrun has lost its
// cycle already, so a longer cycle is taken up at it: a held chord never falls quiet. Until
// then the loop looks again every 10 ms; for a step shorter that falls due while a note
// sounds, every second.
constexpr std::int64_t kQuietPollNs = 10000000;
constexpr std::int64_t kRecheckNs = 1000000000;

void ArmTimer(Route* route, std::int64_t atNs) {
    timespec value{static_cast<time_t>(atNs / 1000000000), static_cast<long>(atNs % 1000000000)};
    timespec none{};
    pw_loop_update_timer(pw_main_loop_get_loop(route->loop), route->shortenTimer, &value, &none,
                         true);
}

void AskLatency(Route* route, int frames) {
    char latency[32];
    std::snprintf(latency, sizeof latency, "%d/%d", frames, route->output->settings.sampleRate);
    const spa_dict_item items[] = {SPA_DICT_ITEM_INIT(PW_KEY_NODE_LATENCY, latency)};
    const spa_dict dict = SPA_DICT_INIT(items, 1);
    pw_stream_update_properties(route->stream, &dict);
}

// On the main loop: a longer cycle after an underrun, a shorter one after a clean stretch,
// each taken up once nothing sounds, or at an underrun.
void FollowMachine(Route* route) {
    if (!route->stream || !route->playing) return;
    AudioOutput* output = route->output;
    const std::int64_t now = AudioNowNs();
    const bool quiet = AudioQuiet(output);
    const int frames = AudioBufferDecide(&route->buffer, now,
                                         output->underruns.load(std::memory_order_relaxed), quiet);
    if (frames != route->askedFrames && AudioBufferTakeUpNow(route->buffer, quiet)) {
        route->askedFrames = frames;
        AskLatency(route, frames);
        AudioBufferApplied(&route->buffer, now);
        AudioBufferAsked(output, frames);
    }
    const std::int64_t due = AudioBufferShorteningDue(route->buffer);
    if (frames != route->askedFrames)
        ArmTimer(route, now + kQuietPollNs);
    else if (due)
        ArmTimer(route, due > now ? due : now + kRecheckNs);
}

void OnUnderrunEvent(void* data, uint64_t) {
    FollowMachine(static_cast<Route*>(data));
}

void OnShortenTimer(void* data, uint64_t) {
    FollowMachine(static_cast<Route*>(data));
}

// From the data thread: no lock, one write to an eventfd.
void Underrun(Route* route) {
    AudioUnderrun(route->output);
    pw_loop_signal_event(pw_main_loop_get_loop(route->loop), route->underrunEvent);
}

void OnCoreError(void* data, uint32_t id, int, int res, const char*) {
    Route* route = static_cast<Route*>(data);
    if (PipeWireConnectionBroke(id, res)) pw_main_loop_quit(route->loop);
}

void OnStateChanged(void* data, pw_stream_state, pw_stream_state state, const char* error) {
    Route* route = static_cast<Route*>(data);
    if (state == PW_STREAM_STATE_STREAMING && !route->playing) {
        route->playing = true;
        route->output->pipewireLinked = true;
        AudioBufferStart(&route->buffer,
                         AudioBufferPolicyFor(route->output, route->askedFrames, kGrowth),
                         AudioNowNs(), route->output->underruns.load());
        AudioBufferAsked(route->output, route->askedFrames);
        AudioPlaying(route->output, "pipewire");
    }
    if (route->askingAgain) return;
    if (state == PW_STREAM_STATE_ERROR && !route->playing) {
        std::snprintf(route->refusal, sizeof route->refusal, "%s", error ? error : "");
        route->askingAgain = true;
        timespec pause{0, kAskAgainNs}, once{0, 0};
        pw_loop_update_timer(pw_main_loop_get_loop(route->loop), route->askAgainTimer, &pause,
                             &once, false);
        return;
    }
    if (state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED)
        pw_main_loop_quit(route->loop);
}

// On the data thread, once a cycle: no locks, no allocation.
void OnProcess(void* data) {
    Route* route = static_cast<Route*>(data);
    AudioOutput* output = route->output;
    pw_buffer* buffer = pw_stream_dequeue_buffer(route->stream);
    if (!buffer) {
        Underrun(route);
        return;
    }
    spa_data& plane = buffer->buffer->datas[0];
    if (!plane.data) {
        pw_stream_queue_buffer(route->stream, buffer);
        return;
    }
    uint32_t frames = plane.maxsize / kFrameBytes;
    if (buffer->requested && buffer->requested < frames)
        frames = static_cast<uint32_t>(buffer->requested);
    pw_time time{};
    if (pw_stream_get_time_n(route->stream, &time, sizeof time) == 0 && time.rate.denom) {
        if (route->nextTicks && time.ticks > route->nextTicks) Underrun(route);
        route->nextTicks = time.ticks + frames;
    }
    if (frames != route->cycleFrames) {
        route->cycleFrames = frames;
        output->grantedFrames.store(static_cast<int>(frames), std::memory_order_relaxed);
    }
    // The stream plays on while the renderer rests: paused, it would leave the graph's
    // quantum to the other streams (up to 2048 frames), and the first note after a
    // silence took 46 to 83 ms, measured.
    AudioRender(output, static_cast<float*>(plane.data), static_cast<int>(frames));
    plane.chunk->offset = 0;
    plane.chunk->stride = kFrameBytes;
    plane.chunk->size = frames * kFrameBytes;
    pw_stream_queue_buffer(route->stream, buffer);
}

const pw_stream_events kStreamEvents = [] {
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = OnStateChanged;
    events.process = OnProcess;
    return events;
}();

const pw_core_events kCoreEvents = [] {
    pw_core_events events{};
    events.version = PW_VERSION_CORE_EVENTS;
    events.error = OnCoreError;
    return events;
}();

pw_properties* StreamProperties(const AudioOutputSettings& settings, int frames) {
    char latency[32];
    std::snprintf(latency, sizeof latency, "%d/%d", frames, settings.sampleRate);
    return pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback",
                             PW_KEY_MEDIA_ROLE, kPipeWireMediaRole, PW_KEY_APP_NAME,
                             kPipeWireAppName, PW_KEY_APP_ICON_NAME, kPipeWireIconName,
                             PW_KEY_NODE_NAME, "fenu", PW_KEY_NODE_DESCRIPTION, "Fenu",
                             PW_KEY_MEDIA_NAME, "Fenu", PW_KEY_NODE_LATENCY, latency, nullptr);
}

bool ConnectStream(Route* route, pw_core* core, spa_hook* listener);

void OnAskAgain(void* data, uint64_t) {
    Route* route = static_cast<Route*>(data);
    // Still asking again while the old stream goes, so that its end ends nothing.
    pw_stream_destroy(route->stream);
    route->stream = nullptr;
    *route->streamListener = spa_hook{};
    route->askingAgain = false;
    if (!ConnectStream(route, route->core, route->streamListener)) pw_main_loop_quit(route->loop);
}

bool ConnectStream(Route* route, pw_core* core, spa_hook* listener) {
    const AudioOutputSettings& settings = route->output->settings;
    route->askedFrames = settings.frames * kCyclePeriods;
    route->stream = pw_stream_new(core, "Fenu", StreamProperties(settings, route->askedFrames));
    if (!route->stream) return false;
    pw_stream_add_listener(route->stream, listener, &kStreamEvents, route);
    uint8_t podBuffer[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(podBuffer, sizeof podBuffer);
    spa_audio_info_raw format{};
    format.format = SPA_AUDIO_FORMAT_F32;
    format.rate = static_cast<uint32_t>(settings.sampleRate);
    format.channels = kChannels;
    format.position[0] = SPA_AUDIO_CHANNEL_FL;
    format.position[1] = SPA_AUDIO_CHANNEL_FR;
    const spa_pod* params[1] = {
        spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &format)};
    // No target: the session manager picks the default output, and moves the stream when
    // the default changes.
    const auto flags = static_cast<pw_stream_flags>(
        PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS);
    return pw_stream_connect(route->stream, PW_DIRECTION_OUTPUT, PW_ID_ANY, flags, params, 1) == 0;
}
}  // namespace

AudioRouteEnd AudioRunPipeWire(AudioOutput* output, char* why, int whySize) {
    if (!PipeWireStartLibrary(why, whySize)) return AudioRouteEnd::unavailable;
    Route route;
    route.output = output;
    route.loop = pw_main_loop_new(nullptr);
    if (!route.loop) {
        std::snprintf(why, whySize, "no main loop");
        return AudioRouteEnd::unavailable;
    }
    pw_loop* loop = pw_main_loop_get_loop(route.loop);
    // The data thread that renders runs at real-time priority where the system grants it.
    pw_context* context = PipeWireNewContext(loop, true);
    pw_core* core = context ? pw_context_connect(context, nullptr, 0) : nullptr;
    AudioRouteEnd end = AudioRouteEnd::unavailable;
    if (!core) {
        std::snprintf(why, whySize, "%s", context ? std::strerror(errno) : "no context");
    } else {
        spa_hook coreListener{}, streamListener{};
        pw_core_add_listener(core, &coreListener, &kCoreEvents, &route);
        route.wakeEvent = pw_loop_add_event(loop, OnWake, &route);
        route.core = core;
        route.streamListener = &streamListener;
        route.askAgainTimer = pw_loop_add_timer(loop, OnAskAgain, &route);
        route.underrunEvent = pw_loop_add_event(loop, OnUnderrunEvent, &route);
        route.shortenTimer = pw_loop_add_timer(loop, OnShortenTimer, &route);
        if (!ConnectStream(&route, core, &streamListener)) {
            std::snprintf(why, whySize, "the stream failed to connect");
        } else if (AudioSetWake(output, Wake, &route)) {
            const int waitSeconds = output->pipewireLinked ? kRelinkWaitSeconds : kLinkWaitSeconds;
            timespec linkWait{waitSeconds, 0}, once{0, 0};
            pw_loop_update_timer(loop, pw_loop_add_timer(loop, OnLinkWaitOver, &route), &linkWait,
                                 &once, false);
            pw_main_loop_run(route.loop);
            AudioClearWake(output);
            end = route.end;
            // A stream that never played tells of no working server: the next route may.
            if (end == AudioRouteEnd::lost && !route.playing) {
                if (route.unlinked && route.refusal[0])
                    std::snprintf(why, whySize, "the stream found no output in %d s (%s)",
                                  waitSeconds, route.refusal);
                else if (route.unlinked)
                    std::snprintf(why, whySize, "nothing linked the stream to an output in %d s",
                                  waitSeconds);
                else
                    std::snprintf(why, whySize, "the stream ended before it played");
                end = AudioRouteEnd::unavailable;
            }
        } else {
            end = AudioRouteEnd::stopped;
        }
        if (route.stream) pw_stream_destroy(route.stream);
        pw_core_disconnect(core);
    }
    if (context) pw_context_destroy(context);
    pw_main_loop_destroy(route.loop);
    return end;
}
