// What a MIDI output device behind the WinMM operations must do. The registry
// (midi_registry.h) turns device IDs and handles into these calls and answers the
// program with the platform's MMSYSERR_/MIDIERR_ codes; a device only says how a call went.
#pragma once

#include <cstdint>
#include <string>

namespace unixwin {

// How a device call went; the registry maps each to the platform's result code.
enum class MidiStatus {
    ok,
    failed,       // MMSYSERR_ERROR
    gone,         // MMSYSERR_NODRIVER: the device is listed but no longer there
    busy,         // MMSYSERR_ALLOCATED: someone else holds it
    unsupported,  // MMSYSERR_NOTSUPPORTED: e.g. a volume call on a device without volume control
};

enum class MidiTechnology { port, synth, softwareSynth };

// What a capability query reports. The registry truncates the name to 31 UTF-16 units.
struct MidiDeviceCapabilities {
    std::u16string name;
    MidiTechnology technology = MidiTechnology::port;
    bool hasVolumeControl = true;
};

class MidiOutDevice {
  public:
    virtual ~MidiOutDevice() = default;
    // May fail: a failing device is still counted but the program leaves it out of its list.
    virtual MidiStatus QueryCapabilities(MidiDeviceCapabilities& capabilities) = 0;
    // The registry opens a device through one handle at a time.
    virtual MidiStatus Open() = 0;
    // Called only between a successful Open and Close.
    virtual MidiStatus SendShortMessage(std::uint32_t message) = 0;
    // Low word the left level, high word the right, 0xFFFF full. Allowed while closed,
    // since the platform lets a device ID stand for a handle here.
    virtual MidiStatus SetVolume(std::uint32_t volumeWord) = 0;
    // Turns off every sounding note on every channel.
    virtual MidiStatus Reset() = 0;
    virtual void Close() = 0;
};

}  // namespace unixwin
