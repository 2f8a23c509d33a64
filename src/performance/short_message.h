// A MIDI short message as the MIDI output API takes it: status in bits 0-7, first
// data byte in bits 8-15, second data byte in bits 16-23, bits 24-31 zero.
#pragma once

#include <cstdint>

using ShortMessage = std::uint32_t;

// Every message goes out on channel 1, so the status byte's low nibble is always 0.
// Data bytes are 7-bit by the MIDI wire format; anything wider would be read by a
// device as a new status byte.
constexpr ShortMessage MakeShortMessage(std::uint8_t status, unsigned data1, unsigned data2) {
    return static_cast<ShortMessage>(status) | (static_cast<ShortMessage>(data1 & 0x7Fu) << 8) |
           (static_cast<ShortMessage>(data2 & 0x7Fu) << 16);
}
