#include "performance/key_map.h"

namespace {
constexpr std::uint8_t kNoteOnStatus = 0x90;
constexpr unsigned kFullVelocity = 127;
}  // namespace

const std::array<KeyNote, 20> KeyNoteMap = {{
    {0x41, 57},  // A   A3
    {0x57, 58},  // W   A#3
    {0x53, 59},  // S   B3
    {0x44, 60},  // D   C4
    {0x52, 61},  // R   C#4
    {0x46, 62},  // F   D4
    {0x54, 63},  // T   D#4
    {0x47, 64},  // G   E4
    {0x48, 65},  // H   F4
    {0x55, 66},  // U   F#4
    {0x4A, 67},  // J   G4
    {0x49, 68},  // I   G#4
    {0x4B, 69},  // K   A4
    {0x4F, 70},  // O   A#4
    {0x4C, 71},  // L   B4
    {0xBB, 72},  // VK_OEM_PLUS: the semicolon key   C5
    {0xC0, 73},  // VK_OEM_3: the at-sign key        C#5
    {0xBA, 74},  // VK_OEM_1: the colon key          D5
    {0xDB, 75},  // VK_OEM_4: the left-bracket key   D#5
    {0xDD, 76},  // VK_OEM_6: the right-bracket key  E5
}};

std::optional<int> NoteForKey(std::uintptr_t virtualKey) {
    for (const KeyNote& entry : KeyNoteMap) {
        if (entry.virtualKey == virtualKey) return entry.note;
    }
    return std::nullopt;
}

ShortMessage NoteOnMessage(int note) {
    return MakeShortMessage(kNoteOnStatus, static_cast<unsigned>(note), kFullVelocity);
}

ShortMessage NoteOffMessage(int note) {
    return MakeShortMessage(kNoteOnStatus, static_cast<unsigned>(note), 0);
}

std::optional<ShortMessage> MessageForKeyEvent(std::uintptr_t virtualKey, bool isKeyDown,
                                               bool isRepeat) {
    if (isKeyDown && isRepeat) return std::nullopt;
    const std::optional<int> note = NoteForKey(virtualKey);
    if (!note) return std::nullopt;
    return isKeyDown ? NoteOnMessage(*note) : NoteOffMessage(*note);
}
