// Where the General MIDI soundfont lives, and whether a file can be one.
#pragma once

// Looks at the file without loading it: true when it may be a soundfont; otherwise why
// holds a phrase naming the file and what is wrong (missing, unreadable, no soundfont,
// shorter than its header says) and missing tells the first case from the others.
bool SoundFontLooksWhole(const char* path, char* why, int whySize, bool* missing = nullptr);

// Soundfont files to try in order until one loads.
struct SoundFontList {
    const char* const* paths;
    int count;
};

// Debian's small GM soundfont by name, then the system's default-GM link (which follows
// whatever soundfont package was installed last).
SoundFontList GeneralMidiSoundFonts();

// The first of them that looks whole, or nullptr.
const char* FindGeneralMidiSoundFont();
