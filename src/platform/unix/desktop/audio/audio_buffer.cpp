#include "audio_buffer.h"

#include <algorithm>

void AudioBufferStart(AudioBuffer* buffer, const AudioBufferPolicy& policy, std::int64_t nowNs,
                      long underruns) {
    buffer->policy = policy;
    buffer->frames = policy.startFrames;
    buffer->underrunsSeen = underruns;
    buffer->appliedFrames = policy.startFrames;
    buffer->appliedAtNs = nowNs - policy.settleNs;
    buffer->troubleAtNs = nowNs;
    buffer->stalled = false;
    buffer->stallAtNs = 0;
    buffer->shortenedAtNs = 0;
    buffer->cleanNs = policy.cleanNs;
    buffer->underrunNow = false;
}

int AudioBufferDecide(AudioBuffer* buffer, std::int64_t nowNs, long underruns, bool mayShorten) {
    const AudioBufferPolicy& policy = buffer->policy;
    buffer->underrunNow = underruns != buffer->underrunsSeen;
    if (buffer->underrunNow) {
        buffer->underrunsSeen = underruns;
        if (nowNs - buffer->appliedAtNs < policy.settleNs) return buffer->frames;
        if (buffer->stalled && nowNs - buffer->stallAtNs < policy.stallNs) return buffer->frames;
        const bool repeated = buffer->stalled && nowNs - buffer->stallAtNs <= policy.repeatNs;
        buffer->stalled = true;
        buffer->stallAtNs = nowNs;
        const bool stepFailed =
            buffer->shortenedAtNs && nowNs - buffer->shortenedAtNs < buffer->cleanNs;
        // A one-off keeps the size, but the clean stretch counts from it. A size a step
        // shorter is trying has underrun before: one stall there is enough.
        if (!repeated && !stepFailed) {
            buffer->troubleAtNs = nowNs;
            return buffer->frames;
        }
        buffer->cleanNs = stepFailed
                              ? std::min(buffer->cleanNs * 2, policy.cleanNs * policy.backOffLimit)
                              : policy.cleanNs;
        buffer->troubleAtNs = nowNs;
        buffer->shortenedAtNs = 0;
        // From the size that underran: a longer one not yet taken up stays as it is, a
        // shorter one not yet taken up is dropped.
        buffer->frames = std::max(
            buffer->frames, std::min(buffer->appliedFrames * policy.growth, policy.ceilingFrames));
        return buffer->frames;
    }
    if (!mayShorten) return buffer->frames;
    // Each step that fell due meanwhile, as if taken on time: a long rest is a long clean
    // stretch, though no one asked the size during it.
    for (std::int64_t due; (due = AudioBufferShorteningDue(*buffer)) && due <= nowNs;) {
        buffer->frames = std::max(buffer->frames / 2, policy.startFrames);
        buffer->shortenedAtNs = due;
    }
    return buffer->frames;
}

bool AudioBufferTakeUpNow(const AudioBuffer& buffer, bool quiet) {
    return quiet || buffer.underrunNow;
}

void AudioBufferApplied(AudioBuffer* buffer, std::int64_t nowNs) {
    buffer->appliedFrames = buffer->frames;
    buffer->appliedAtNs = nowNs;
}

std::int64_t AudioBufferShorteningDue(const AudioBuffer& buffer) {
    if (buffer.frames <= buffer.policy.startFrames) return 0;
    if (buffer.shortenedAtNs) return buffer.shortenedAtNs + buffer.policy.furtherNs;
    return buffer.troubleAtNs + buffer.cleanNs;
}
