// Which computer key plays which note, and the note messages a key transition yields.
// Pure rules: no platform, no state.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "performance/short_message.h"

struct KeyNote {
    std::uint8_t virtualKey;
    std::uint8_t note;  // MIDI note number, 60 = C4
};

// Twenty keys of the JIS layout: the home row from A to the right-bracket key plays
// the white keys A3..E5, the row above it the black keys between them.
extern const std::array<KeyNote, 20> KeyNoteMap;

// The note of a virtual-key code, looked up by exact code; none for any other key.
std::optional<int> NoteForKey(std::uintptr_t virtualKey);

ShortMessage NoteOnMessage(int note);   // velocity 127
ShortMessage NoteOffMessage(int note);  // a note-on with velocity 0

// None or one message for a WM_KEYDOWN (isKeyDown) or WM_KEYUP. A key-down with the
// platform's repeat flag set yields nothing, so a held key sounds once; a key-up always
// yields its note-off, whether or not its key-down was seen.
std::optional<ShortMessage> MessageForKeyEvent(std::uintptr_t virtualKey, bool isKeyDown,
                                               bool isRepeat);
