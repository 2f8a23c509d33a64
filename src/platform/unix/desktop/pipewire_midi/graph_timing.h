// Messages from the program's thread to the graph's real-time thread, each with its moment,
// and where in a cycle each goes: a message goes out in the cycle after the one its moment
// falls in, at the same place, so that the spacing of fast notes survives and none is later
// than one cycle.
#pragma once

#include <atomic>
#include <cstdint>

struct TimedMidiMessage {
    std::int64_t atNs;  // CLOCK_MONOTONIC, as the graph's clock.nsec
    std::uint32_t message;
};

// One writer (the program's thread) and one reader (the graph's thread); no lock, no
// allocation. A full ring drops the message.
struct GraphMessageRing {
    static constexpr std::uint32_t kCapacity = 4096;  // a reset of every note fits
    TimedMidiMessage slots[kCapacity];
    std::atomic<std::uint32_t> written{0};
    std::atomic<std::uint32_t> read{0};
};

inline bool GraphRingPush(GraphMessageRing* ring, TimedMidiMessage message) {
    const std::uint32_t at = ring->written.load(std::memory_order_relaxed);
    if (at - ring->read.load(std::memory_order_acquire) == GraphMessageRing::kCapacity)
        return false;
    ring->slots[at % GraphMessageRing::kCapacity] = message;
    ring->written.store(at + 1, std::memory_order_release);
    return true;
}

// The oldest message not yet taken, or nullptr.
inline const TimedMidiMessage* GraphRingPeek(GraphMessageRing* ring) {
    const std::uint32_t at = ring->read.load(std::memory_order_relaxed);
    if (at == ring->written.load(std::memory_order_acquire)) return nullptr;
    return &ring->slots[at % GraphMessageRing::kCapacity];
}

inline void GraphRingPop(GraphMessageRing* ring) {
    ring->read.store(ring->read.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

inline bool GraphRingEmpty(const GraphMessageRing* ring) {
    return ring->read.load(std::memory_order_acquire) ==
           ring->written.load(std::memory_order_acquire);
}

// The frame of a cycle of frames frames at which a message of moment atNs goes, the cycle
// before it having run from windowStartNs to windowEndNs (this cycle's start): a moment
// before that cycle goes first, and none goes past the last frame.
inline std::uint32_t GraphCycleOffset(std::int64_t atNs, std::int64_t windowStartNs,
                                      std::int64_t windowEndNs, std::uint32_t frames) {
    if (frames == 0 || atNs <= windowStartNs || windowEndNs <= windowStartNs) return 0;
    const std::int64_t into = atNs - windowStartNs;
    const std::int64_t span = windowEndNs - windowStartNs;
    const std::int64_t frame = into * static_cast<std::int64_t>(frames) / span;
    return frame >= frames ? frames - 1 : static_cast<std::uint32_t>(frame);
}
