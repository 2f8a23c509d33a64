// How long the output thread waits between rounds while no route plays.
#pragma once

#include <algorithm>
#include <chrono>

// searching: how long since the stream was lost, or since the start when none has played.
// Each round costs a few milliseconds of a core (a PipeWire context with its thread, its
// configuration files and sockets): quick for the first seconds, where a restart comes
// back, then a quarter of the time waited so far, up to a round every five seconds.
inline std::chrono::milliseconds AudioRetryPause(std::chrono::milliseconds searching) {
    using std::chrono::milliseconds;
    constexpr milliseconds kQuick(100), kQuickFor(3000), kLongest(5000);
    if (searching < kQuickFor) return kQuick;
    return std::min(kLongest, searching / 4);
}
