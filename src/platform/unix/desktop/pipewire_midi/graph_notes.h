// Which notes sound, channel by channel, as the messages sent so far say: what a reset must
// turn off, and what a peer may still hold when the link to it is made again.
#pragma once

#include <cstdint>

struct SoundingNotes {
    std::uint64_t bits[16][2] = {};
};

// A channel message's bytes; 0 for anything else (running status, system messages), which
// goes nowhere, as on an ALSA sequencer port.
inline int MidiBytesOf(std::uint32_t message, std::uint8_t bytes[3]) {
    const std::uint8_t status = message & 0xFF;
    if (status < 0x80 || status >= 0xF0) return 0;
    bytes[0] = status;
    bytes[1] = (message >> 8) & 0x7F;
    bytes[2] = (message >> 16) & 0x7F;
    const std::uint8_t kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0 ? 2 : 3;
}

inline void SoundingNotesApply(SoundingNotes* notes, std::uint32_t message) {
    const int kind = message & 0xF0;
    const int channel = message & 0x0F;
    const int note = (message >> 8) & 0x7F;
    const int velocity = (message >> 16) & 0x7F;
    const std::uint64_t bit = 1ULL << (note & 63);
    std::uint64_t& word = notes->bits[channel][note >> 6];
    if (kind == 0x90 && velocity > 0) {
        word |= bit;
    } else if (kind == 0x80 || kind == 0x90) {
        word &= ~bit;
    } else if (kind == 0xB0 && (note == 120 || note == 123)) {  // all sound off, all notes off
        notes->bits[channel][0] = notes->bits[channel][1] = 0;
    }
}

inline bool SoundingNotesHas(const SoundingNotes& notes, int channel, int note) {
    return (notes.bits[channel][note >> 6] >> (note & 63)) & 1;
}

// Whether the message is the note-off of a sounding note.
inline bool SoundingNotesEnds(const SoundingNotes& notes, std::uint32_t message) {
    const int kind = message & 0xF0;
    const bool off = kind == 0x80 || (kind == 0x90 && ((message >> 16) & 0x7F) == 0);
    return off && SoundingNotesHas(notes, message & 0x0F, (message >> 8) & 0x7F);
}

// The note-off of each sounding note, channel by channel and note by note upwards; then none
// sound.
template <typename Send>
void SoundingNotesRelease(SoundingNotes* notes, Send send) {
    for (std::uint32_t channel = 0; channel < 16; ++channel)
        for (std::uint32_t note = 0; note < 128; ++note)
            if (SoundingNotesHas(*notes, static_cast<int>(channel), static_cast<int>(note)))
                send(0x80 | channel | note << 8);
    *notes = SoundingNotes{};
}
