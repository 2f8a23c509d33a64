// What reaches a sound server's null sink, as blocks with the moment each arrived, for the
// key-to-sound benchmark. One capture per process.
#pragma once

#include <cstdint>

// Called on the capture's own thread with interleaved stereo float and the monotonic
// time at which the block became available to a client (see bench/README.md).
using ProbeBlockFunction = void (*)(void* context, const float* samples, int frames,
                                    std::int64_t arrivalNs);

// PipeWire: a native stream on the sink's monitor; asks a long latency of its own so that
// the graph runs at the quantum of the stream under test.
bool ProbeCaptureStartPipeWire(const char* sinkName, ProbeBlockFunction block, void* context);
// PulseAudio protocol: a record stream on the sink's monitor with small fragments.
bool ProbeCaptureStartPulse(const char* sinkName, ProbeBlockFunction block, void* context);
void ProbeCaptureStop();
