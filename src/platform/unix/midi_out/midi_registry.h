// The MIDI output devices behind midiOutGetNumDevs and the other WinMM operations.
// Device IDs are the order of registration; the MIDI mapper stands for device 0.
// Handles are never reused, so a stale or closed one is always told apart.
#pragma once

#include <memory>

#include "midi_device.h"

namespace unixwin {

// Returns the new device's ID.
int AddMidiOutDevice(std::unique_ptr<MidiOutDevice> device);
int MidiOutDeviceCount();
// Closes whatever is open and forgets every device; handles given out stay stale.
void RemoveAllMidiOutDevices();

}  // namespace unixwin
