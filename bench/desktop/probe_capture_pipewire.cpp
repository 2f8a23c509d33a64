/*
 * Records a sink's monitor as 48 kHz stereo float through a PipeWire stream and hands each block
 * to the caller's function. The start function fills the one capture object and connects the
 * stream before it starts the loop, so the callback finds everything set. From then on OnProcess
 * borrows a buffer, passes its samples on and gives it back.
 */
#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>

#include "probe_capture.h"

namespace {
struct Capture {
    pw_thread_loop* loop = nullptr;
    pw_stream* stream = nullptr;
    spa_hook listener{};
    ProbeBlockFunction block = nullptr;
    void* context = nullptr;
} capture;

// The RT_PROCESS flag has this run on the realtime data thread, so the block function must not
// wait.
void OnProcess(void*) {
    pw_buffer* buffer = pw_stream_dequeue_buffer(capture.stream);
    if (!buffer) return;
    const spa_data& plane = buffer->buffer->datas[0];
    pw_time time{};
    pw_stream_get_time_n(capture.stream, &time, sizeof time);
    // The chunk's size is in bytes and a frame is two 4-byte floats: 16384 bytes are 2048 frames.
    if (plane.data && plane.chunk->size) {
        const auto* samples =
            static_cast<const float*>(SPA_PTROFF(plane.data, plane.chunk->offset, void));
        // The graph cycle in which this client got the block: the earliest a client can
        // see it. The sink handed it on at most one quantum before (see bench/README.md).
        capture.block(capture.context, samples, static_cast<int>(plane.chunk->size / 8), time.now);
    }
    // Empty buffers go back too, or the stream would run out of them; samples must not be read
    // after this.
    pw_stream_queue_buffer(capture.stream, buffer);
}

const pw_stream_events kEvents = [] {
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.process = OnProcess;
    return events;
}();
}  // namespace

bool ProbeCaptureStartPipeWire(const char* sinkName, ProbeBlockFunction block, void* context) {
    pw_init(nullptr, nullptr);
    capture.block = block;
    capture.context = context;
    capture.loop = pw_thread_loop_new("probe", nullptr);
    pw_properties* props = pw_properties_new(
        PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_MEDIA_ROLE,
        "Production", PW_KEY_TARGET_OBJECT, sinkName, PW_KEY_STREAM_CAPTURE_SINK, "true",
        PW_KEY_NODE_LATENCY, "2048/48000", PW_KEY_CONFIG_NAME, "client-rt.conf", PW_KEY_APP_NAME,
        "fenu-sound-probe", nullptr);
    capture.stream = pw_stream_new_simple(pw_thread_loop_get_loop(capture.loop), "probe", props,
                                          &kEvents, nullptr);
    if (!capture.stream) return false;
    // The format in params is built inside this array, so it must last until the connect call.
    uint8_t pod[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(pod, sizeof pod);
    spa_audio_info_raw format{};
    format.format = SPA_AUDIO_FORMAT_F32;
    format.rate = 48000;
    format.channels = 2;
    format.position[0] = SPA_AUDIO_CHANNEL_FL;
    format.position[1] = SPA_AUDIO_CHANNEL_FR;
    const spa_pod* params[1] = {
        spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &format)};
    const auto flags = static_cast<pw_stream_flags>(
        PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS);
    if (pw_stream_connect(capture.stream, PW_DIRECTION_INPUT, PW_ID_ANY, flags, params, 1) != 0)
        return false;
    return pw_thread_loop_start(capture.loop) == 0;
}

void ProbeCaptureStopPipeWire() {
    // A null loop means this backend was never started, which lets ProbeCaptureStop call here
    // after a PulseAudio run.
    if (!capture.loop) return;
    pw_thread_loop_stop(capture.loop);
    pw_stream_destroy(capture.stream);
    pw_thread_loop_destroy(capture.loop);
    capture.loop = nullptr;
}
