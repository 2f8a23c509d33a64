// Where the General MIDI soundfont lives.
#pragma once

// The first candidate that exists as a readable file, or nullptr.
const char* FirstReadableFile(const char* const* candidates, int count);

// Debian's small GM soundfont by name, then the system's default-GM link (which follows
// whatever soundfont package was installed last); nullptr when neither is there.
const char* FindGeneralMidiSoundFont();
