// How long a buffer the stream asks for: it starts short, lengthens after underruns that
// repeat (the machine could not keep it filled), and shortens again after a long clean
// stretch. A lone stall is a one-off (such as another stream joining the graph): it keeps
// the size.
// Pure: the caller brings the clock and the stream's underrun count, and applies the size.
#pragma once

#include <cstdint>

struct AudioBufferPolicy {
    // The short buffer a stream starts with, and the floor it shortens to.
    int startFrames = 128;
    // An underrun multiplies the buffer by growth, up to the ceiling; a step shorter
    // halves it.
    int growth = 2;
    int ceilingFrames = 1024;
    // Underruns this soon after the stream took up a new size are the change's own (the
    // server reconfiguring, or not yet holding the longer fill): they change nothing.
    std::int64_t settleNs = 250'000'000;
    // One stall now and then (a stream joining the graph or leaving it, the server
    // reconfiguring) changes nothing: only a stall that follows another within this window
    // lengthens, or one at a size a step shorter is still trying (see Decide). Stalls 5.6
    // and 6 s apart were measured on a loaded machine: a shorter window would leave such a
    // machine clicking every few seconds (see bench/README.md).
    std::int64_t repeatNs = 10'000'000'000;
    // Underruns this soon after a stall's first are that stall's: one stop of the program
    // was reported as four underruns within 193 ms.
    std::int64_t stallNs = 250'000'000;
    // Without an underrun for this long, a step shorter; then a step more each further
    // while, as long as none comes. Longer than a busy minute, so that the minute is not
    // clicked through twice.
    std::int64_t cleanNs = 60'000'000'000;
    std::int64_t furtherNs = 5'000'000'000;
    // An underrun at a size reached by a step shorter, before a clean stretch at it has
    // passed, doubles the stretch asked before the next step, up to this many times; any
    // other underrun asks the first again. A machine that stays busy then clicks less and
    // less often.
    int backOffLimit = 8;
};

struct AudioBuffer {
    AudioBufferPolicy policy;
    int frames = 0;
    long underrunsSeen = 0;
    // What the stream holds now, and since when; frames may be a size not yet taken up.
    int appliedFrames = 0;
    std::int64_t appliedAtNs = 0;
    // The last underrun: the clean stretch counts from here.
    std::int64_t troubleAtNs = 0;
    // The first underrun of the last stall, when there was one: the next stall within the
    // policy's window of it lengthens the buffer.
    bool stalled = false;
    std::int64_t stallAtNs = 0;
    // The last step shorter since then, 0 for none; the next counts a further while on.
    std::int64_t shortenedAtNs = 0;
    // The clean stretch asked now: the policy's, or longer after failed steps.
    std::int64_t cleanNs = 0;
    // The last Decide saw an underrun.
    bool underrunNow = false;
};

// A new stream: the buffer at its start, counting from the underruns seen so far.
void AudioBufferStart(AudioBuffer* buffer, const AudioBufferPolicy& policy, std::int64_t nowNs,
                      long underruns);

// The size the stream should ask for now. mayShorten is false where a shorter buffer must
// wait (such as a note sounding on a route whose change of size may drop a cycle): the
// step shorter then comes with the first call that allows it.
int AudioBufferDecide(AudioBuffer* buffer, std::int64_t nowNs, long underruns, bool mayShorten);

// Whether a route whose change of size may drop a cycle (so waits for quiet, such as
// between notes) takes up the size the last Decide gave now: once quiet, or at an underrun,
// which has cost its cycle already (a held chord may never fall quiet).
bool AudioBufferTakeUpNow(const AudioBuffer& buffer, bool quiet);

// The stream took up the size Decide gave, now: a route that may change it only at some
// moments (such as between notes) calls this when it does, others right after Decide.
void AudioBufferApplied(AudioBuffer* buffer, std::int64_t nowNs);

// When the next step shorter falls due, for the caller's timer; 0 when none will.
std::int64_t AudioBufferShorteningDue(const AudioBuffer& buffer);
