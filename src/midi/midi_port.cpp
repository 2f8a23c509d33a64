#include "midi/midi_port.h"

#include <cstring>

#include "platform/win32.h"
#include "shell/player_state.h"

std::uint32_t OutputDeviceCount() {
    return midiOutGetNumDevs();
}

bool QueryDeviceName(std::uint32_t id, char16_t (&name)[DeviceNameCapacity]) {
    MIDIOUTCAPSW caps;
    std::memset(&caps, 0, sizeof caps);
    const MMRESULT result = midiOutGetDevCapsW(id, &caps, sizeof caps);
    static_assert(sizeof caps.szPname == sizeof name, "device names are 32 UTF-16 units");
    std::memcpy(name, caps.szPname, sizeof name);
    // The name is read as a string; a device that fills all 32 units loses its last one.
    name[DeviceNameCapacity - 1] = 0;
    return result == MMSYSERR_NOERROR;
}

void OpenPort(std::uint32_t id) {
    midiOutOpen(&player.port, id, 0, 0, CALLBACK_NULL);
}

void SendShortMessage(ShortMessage message) {
    midiOutShortMsg(player.port, message);
}

void SetDeviceVolume(std::uint32_t device, std::uint32_t volumeWord) {
    // The API accepts a device ID in place of a handle and sets that device's volume.
    midiOutSetVolume(reinterpret_cast<HMIDIOUT>(static_cast<UINT_PTR>(device)), volumeWord);
}

void ResetAndClosePort() {
    midiOutReset(player.port);
    midiOutClose(player.port);
}
