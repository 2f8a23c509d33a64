// The MIDI output operations the program uses, over the one open port in
// PlayerState.port. Results are ignored except where a caller's next step depends on them.
#pragma once

#include <cstdint>

#include "performance/short_message.h"

// Names the system's MIDI mapper in place of a device ID.
inline constexpr std::uint32_t MidiMapperId = 0xFFFFFFFFu;
// A device name: at most 31 UTF-16 units and the terminating zero.
inline constexpr int DeviceNameCapacity = 32;

std::uint32_t OutputDeviceCount();
// Copies the name field of device id's capability record, cleared before the query,
// into name; false when the capability query fails.
bool QueryDeviceName(std::uint32_t id, char16_t (&name)[DeviceNameCapacity]);

void OpenPort(std::uint32_t id);  // id may be MidiMapperId
void SendShortMessage(ShortMessage message);
void SetDeviceVolume(std::uint32_t device, std::uint32_t volumeWord);
// Silences every sounding note, then releases the device.
void ResetAndClosePort();
