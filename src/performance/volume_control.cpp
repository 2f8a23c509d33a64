#include "performance/volume_control.h"

#include <climits>
#include <cstdint>

namespace {
constexpr int kChannelInset = 9;  // pixels at each end of the slider outside its channel
}

std::uint32_t VolumeWord(int v) {
    // The division truncates toward zero, as 32-bit signed arithmetic does; the wider
    // type only keeps an out-of-range v from overflowing.
    const std::int64_t w = static_cast<std::int64_t>(v) * 65535 / 100;
    const std::uint32_t level = static_cast<std::uint32_t>(w) & 0xFFFFu;
    return level * 0x10001u;
}

int VolumeSteppedUp(int v) {
    return v < MaxVolume - VolumeStep ? v + VolumeStep : MaxVolume;
}

int VolumeSteppedDown(int v) {
    return v > VolumeStep ? v - VolumeStep : 0;
}

int SliderPositionFromCursor(int cursorX, int left, int right) {
    const std::int64_t width = static_cast<std::int64_t>(right) - left;
    const std::int64_t channel = width - 2 * kChannelInset;
    if (channel <= 0) return 0;
    const std::int64_t offset = static_cast<std::int64_t>(cursorX) - left - kChannelInset;
    // The quotient first, then the product: with a 179-pixel slider a click 9 pixels
    // inside the right edge gives 99.99999... and so 99, where the other order gives 100.
    const double position = (100.0 / static_cast<double>(channel)) * static_cast<double>(offset);
    if (position >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (position <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(position);
}
