/*
 * Judges from a file's first 12 bytes and its length whether it can be a soundfont, without
 * parsing the rest, so a file that passes may still fail to load. The search runs the fixed system
 * paths through that check in order and returns the first that passes.
 */
#include "synth_soundfont.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {
constexpr int kHeaderBytes = 12;  // "RIFF", the size of what follows, "sfbk"

std::uint32_t LittleEndian32(const unsigned char* bytes) {
    // Without the cast, a top byte of 0x80 or more would shift into the sign bit of an int.
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}
}  // namespace

bool SoundFontLooksWhole(const char* path, char* why, int whySize, bool* missing) {
    if (missing) *missing = false;
    if (!path) {
        std::snprintf(why, whySize, "no soundfont named");
        return false;
    }
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    struct stat status {};
    unsigned char header[kHeaderBytes];
    ssize_t got = -1;
    if (fd >= 0 && fstat(fd, &status) == 0) got = read(fd, header, sizeof header);
    // Saved before close, which may overwrite errno.
    const int error = errno;
    if (fd >= 0) close(fd);
    if (got < 0) {
        if (missing) *missing = error == ENOENT;
        std::snprintf(why, whySize, "soundfont %s cannot be read (%s)", path, std::strerror(error));
        return false;
    }
    if (got < kHeaderBytes || std::memcmp(header, "RIFF", 4) != 0 ||
        std::memcmp(header + 8, "sfbk", 4) != 0) {
        std::snprintf(why, whySize, "%s is not a soundfont", path);
        return false;
    }
    // A copy cut short still has a whole header: its size tells.
    const long long wanted = 8LL + LittleEndian32(header + 4);
    // The size field leaves out the first 8 bytes: a field of 1000 needs 1008, so 1007 fails and a
    // longer file passes. The 64-bit sum cannot wrap.
    if (status.st_size < wanted) {
        std::snprintf(why, whySize, "soundfont %s is cut short (%lld of %lld bytes)", path,
                      static_cast<long long>(status.st_size), wanted);
        return false;
    }
    return true;
}

SoundFontList GeneralMidiSoundFonts() {
    // Static, since the returned list only points at this array.
    static const char* const kCandidates[] = {
        "/usr/share/sounds/sf2/TimGM6mb.sf2",
        "/usr/share/sounds/sf2/default-GM.sf2",
    };
    return {kCandidates, 2};
}

const char* FindGeneralMidiSoundFont() {
    const SoundFontList list = GeneralMidiSoundFonts();
    char why[512];
    for (int i = 0; i < list.count; ++i) {
        if (SoundFontLooksWhole(list.paths[i], why, sizeof why)) return list.paths[i];
    }
    return nullptr;
}
