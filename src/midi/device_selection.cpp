/*
 * Turns the text shown in the device list into a device ID each time one is needed, so a lookup
 * follows the devices present at that moment. Start and switch share this lookup but use it
 * differently: start returns the ID and opens the mapper, while a switch stores it in
 * player.deviceId and moves the port there.
 */
#include "midi/device_selection.h"

#include "midi/midi_port.h"
#include "performance/instruments.h"
#include "performance/volume_control.h"
#include "platform/win32.h"
#include "shell/player_state.h"

namespace {
void ReadShownDeviceName(char16_t (&text)[DeviceTextCapacity]) {
    text[0] = 0;
    GetWindowTextW(player.deviceList, reinterpret_cast<WCHAR*>(text), DeviceTextCapacity);
}
}  // namespace

void ListDeviceNames(void (*onName)(const char16_t* name)) {
    const std::uint32_t count = OutputDeviceCount();
    for (std::uint32_t id = 0; id < count; ++id) {
        char16_t name[DeviceNameCapacity];
        if (QueryDeviceName(id, name)) onName(name);
    }
}

std::uint32_t FindDeviceId(const char16_t* name) {
    const std::uint32_t count = OutputDeviceCount();
    for (std::uint32_t id = 0; id < count; ++id) {
        char16_t candidate[DeviceNameCapacity];
        // A device whose query fails compares with its cleared, empty name.
        QueryDeviceName(id, candidate);
        if (DeviceNamesEqual(candidate, name)) return id;
    }
    // With three devices the IDs are 0 to 2, so a failed search returns 3.
    return count;
}

std::uint32_t OpenAtStart() {
    char16_t name[DeviceTextCapacity];
    ReadShownDeviceName(name);
    const std::uint32_t startId = FindDeviceId(name);
    // The port opens on the mapper, not on the shown device, until the user picks one.
    OpenPort(MidiMapperId);
    return startId;
}

void SwitchDevice() {
    char16_t name[DeviceTextCapacity];
    ReadShownDeviceName(name);
    player.deviceId = static_cast<std::int32_t>(FindDeviceId(name));
    // Must precede OpenPort, which writes the new handle over player.port.
    ResetAndClosePort();
    OpenPort(static_cast<std::uint32_t>(player.deviceId));
    ApplyVolume(static_cast<std::uint32_t>(player.deviceId));
    // Goes out through player.port, so the new port must already be open.
    SendCurrentProgram();
}
