// What may ever reach a MIDI output from the program, judged call by call from the
// recording devices' log, and which notes that leaves sounding on which device.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "recording_midi_device.h"

inline constexpr int kMaxCheckedDevices = 8;

// A note-on (velocity 127), a note-off (a note-on with velocity 0) or a program change
// (second data byte 0), always on channel 1 and with the top byte clear.
bool IsValidShortMessage(std::uint32_t message);
// Equal halves, each one of the 101 levels of the 0..100 scale.
bool IsValidVolumeWord(std::uint32_t word);

struct MidiLedger {
    std::array<std::array<bool, 128>, kMaxCheckedDevices> sounding{};
    int openDevice = -1;  // the device between its open and its close, or -1
    long opens = 0;
    long shortMessages = 0;
    long volumeWords = 0;
    long resets = 0;
};

// Applies one logged call; on a call the program must never make, returns false and
// says why in problem.
bool ApplyCall(MidiLedger& ledger, const unixwin::MidiCallRecord& call, std::string& problem);
// A device that vanished plays nothing any more, whatever it was sent before, and its
// close will not be logged. Returns whether it was the open device.
bool ForgetDevice(MidiLedger& ledger, int device);
// The number of notes sounding on device, or on every device when device is -1.
int SoundingNotes(const MidiLedger& ledger, int device = -1);
