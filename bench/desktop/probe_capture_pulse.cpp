/*
 * Records a sink's monitor over the PulseAudio protocol, driven by callbacks on the main loop's
 * thread. The start function only begins connecting, so true does not yet mean that blocks arrive.
 * Once the context is ready, OnContextState creates the record stream, and OnRead then drains it
 * and passes the samples on with their arrival time. ProbeCaptureStop ends whichever backend was
 * started.
 */
#include <pulse/pulseaudio.h>
#include <time.h>

#include <cstdint>
#include <string>

#include "probe_capture.h"

void ProbeCaptureStopPipeWire();

namespace {
struct Capture {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    // Kept as a copy because the stream connects later, on the loop's thread, when the caller's
    // name may be gone.
    std::string source;
    ProbeBlockFunction block = nullptr;
    void* blockContext = nullptr;
} capture;

std::int64_t NowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

void OnRead(pa_stream* stream, size_t, void*) {
    const void* data = nullptr;
    size_t bytes = 0;
    while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &bytes) == 0) {
        // The fragment reached this client when the sink mixed it; it is heard once the
        // sink's own buffer (a device's, modelled by a null sink) has played out, which
        // the server reports as the sink's latency.
        const pa_timing_info* timing = pa_stream_get_timing_info(stream);
        // Microseconds to nanoseconds: 10000 becomes 10000000. Until timing info has come, 0 is
        // used.
        const std::int64_t sinkNs =
            timing ? static_cast<std::int64_t>(timing->sink_usec) * 1000 : 0;
        const std::int64_t arrival = NowNs() + sinkNs;
        // A hole in the stream has bytes but null data: nothing is passed on, yet it is dropped
        // below to move past it.
        if (data && bytes)
            capture.block(capture.blockContext, static_cast<const float*>(data),
                          static_cast<int>(bytes / 8), arrival);
        // Zero bytes means an empty buffer, with no fragment to drop.
        if (bytes == 0) break;
        pa_stream_drop(stream);
    }
}

void OnContextState(pa_context* context, void*) {
    if (pa_context_get_state(context) != PA_CONTEXT_READY) return;
    pa_sample_spec format{PA_SAMPLE_FLOAT32LE, 48000, 2};
    capture.stream = pa_stream_new(context, "probe", &format, nullptr);
    pa_stream_set_read_callback(capture.stream, OnRead, nullptr);
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<uint32_t>(-1);
    // In bytes: 64 frames of 8 bytes are 512, about 1.3 ms at 48 kHz.
    attributes.fragsize = 64 * 8;
    pa_stream_connect_record(
        capture.stream, capture.source.c_str(), &attributes,
        static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE |
                                       PA_STREAM_INTERPOLATE_TIMING));
}
}  // namespace

bool ProbeCaptureStartPulse(const char* sinkName, ProbeBlockFunction block, void* context) {
    capture.source = std::string(sinkName) + ".monitor";
    capture.block = block;
    capture.blockContext = context;
    capture.loop = pa_threaded_mainloop_new();
    capture.context =
        pa_context_new(pa_threaded_mainloop_get_api(capture.loop), "fenu-sound-probe");
    pa_context_set_state_callback(capture.context, OnContextState, nullptr);
    if (pa_context_connect(capture.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return false;
    return pa_threaded_mainloop_start(capture.loop) == 0;
}

void ProbeCaptureStop() {
    ProbeCaptureStopPipeWire();
    if (!capture.loop) return;
    // With the thread ended, the context can be used without the loop's lock.
    pa_threaded_mainloop_stop(capture.loop);
    pa_context_disconnect(capture.context);
    capture.loop = nullptr;
}
