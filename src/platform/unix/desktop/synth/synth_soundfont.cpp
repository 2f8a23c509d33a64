#include "synth_soundfont.h"

#include <unistd.h>

const char* FirstReadableFile(const char* const* candidates, int count) {
    for (int i = 0; i < count; ++i) {
        if (access(candidates[i], R_OK) == 0) return candidates[i];
    }
    return nullptr;
}

const char* FindGeneralMidiSoundFont() {
    static const char* const kCandidates[] = {
        "/usr/share/sounds/sf2/TimGM6mb.sf2",
        "/usr/share/sounds/sf2/default-GM.sf2",
    };
    return FirstReadableFile(kCandidates, 2);
}
