// A MIDI output device for tests: it logs every call that reaches it, in order, into
// one log shared by all recording devices.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "midi_device.h"

namespace unixwin {

enum class MidiCall { queryCapabilities, open, shortMessage, setVolume, reset, close };

struct MidiCallRecord {
    int device;  // the tag given at creation, normally the device ID
    MidiCall call;
    std::uint32_t value;  // the message or volume word; 0 for the other calls
};
bool operator==(const MidiCallRecord& a, const MidiCallRecord& b);

struct RecordingDeviceOptions {
    bool capabilitiesFail = false;  // the capability query answers MidiStatus::failed
    bool noVolumeControl = false;   // volume calls answer MidiStatus::unsupported
    bool vanished = false;          // every call answers MidiStatus::gone, and none is logged
};

class RecordingMidiDevice : public MidiOutDevice {
  public:
    RecordingMidiDevice(int tag, std::u16string name, RecordingDeviceOptions options = {});
    // Tests may change the options while the device is registered, e.g. to make it vanish.
    RecordingDeviceOptions options;

    MidiStatus QueryCapabilities(MidiDeviceCapabilities& capabilities) override;
    MidiStatus Open() override;
    MidiStatus SendShortMessage(std::uint32_t message) override;
    MidiStatus SetVolume(std::uint32_t volumeWord) override;
    MidiStatus Reset() override;
    void Close() override;

  private:
    MidiStatus Record(MidiCall call, std::uint32_t value);
    int tag_;
    std::u16string name_;
};

// Registers a recording device tagged with its device ID and returns it; the registry
// owns it until RemoveAllMidiOutDevices.
RecordingMidiDevice* AddRecordingMidiDevice(std::u16string name,
                                            RecordingDeviceOptions options = {});

const std::vector<MidiCallRecord>& RecordedMidiCalls();
void ClearRecordedMidiCalls();

}  // namespace unixwin
