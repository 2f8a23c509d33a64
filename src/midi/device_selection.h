// Which MIDI output device the program plays on: listing by name, lookup of a name
// at the moment of use, the port at start and the device switch.
#pragma once

#include <cstdint>

// Room for a name read back from the device list.
inline constexpr int DeviceTextCapacity = 260;

// Calls onName with the name of every device whose capability query succeeds, in
// device-ID order.
void ListDeviceNames(void (*onName)(const char16_t* name));

// Names are equal when they match after folding ASCII A-Z to a-z; no other letter folds.
bool DeviceNamesEqual(const char16_t* a, const char16_t* b);

// The lowest device ID with that name, or the device count when none has it.
std::uint32_t FindDeviceId(const char16_t* name);

// Opens the port on the MIDI mapper and returns the ID of the device list's shown name,
// which gets the first volume setting.
std::uint32_t OpenAtStart();

// Reopens the port on the device now shown in the device list, restoring the volume
// and the selected instrument there.
void SwitchDevice();
