#include "audio_buffer.h"

#include <algorithm>

void AudioBufferStart(AudioBuffer* buffer, const AudioBufferPolicy& policy, std::int64_t nowNs,
                      long underruns) {
    buffer->policy = policy;
    buffer->frames = policy.startFrames;
    buffer->underrunsSeen = underruns;
    buffer->lengthenedAtNs = nowNs - policy.settleNs;
    buffer->troubleAtNs = nowNs;
    buffer->shortenedAtNs = 0;
    buffer->cleanNs = policy.cleanNs;
}

int AudioBufferDecide(AudioBuffer* buffer, std::int64_t nowNs, long underruns, bool mayShorten) {
    const AudioBufferPolicy& policy = buffer->policy;
    if (underruns != buffer->underrunsSeen) {
        buffer->underrunsSeen = underruns;
        const bool stepFailed =
            buffer->shortenedAtNs && nowNs - buffer->shortenedAtNs < buffer->cleanNs;
        buffer->cleanNs = stepFailed
                              ? std::min(buffer->cleanNs * 2, policy.cleanNs * policy.backOffLimit)
                              : policy.cleanNs;
        buffer->troubleAtNs = nowNs;
        buffer->shortenedAtNs = 0;
        const bool settling = nowNs - buffer->lengthenedAtNs < policy.settleNs;
        if (!settling && buffer->frames < policy.ceilingFrames) {
            buffer->frames = std::min(buffer->frames * policy.growth, policy.ceilingFrames);
            buffer->lengthenedAtNs = nowNs;
        }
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

std::int64_t AudioBufferShorteningDue(const AudioBuffer& buffer) {
    if (buffer.frames <= buffer.policy.startFrames) return 0;
    if (buffer.shortenedAtNs) return buffer.shortenedAtNs + buffer.policy.furtherNs;
    return buffer.troubleAtNs + buffer.cleanNs;
}
