// The seven WinMM MIDI output operations over the registered devices. Device IDs are
// indices; handles count up from a base far above any device ID, so midiOutSetVolume
// can tell an ID passed in place of a handle, and are never reused.
#include "midi_registry.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "win32_api.h"

namespace unixwin {
namespace {
constexpr std::uintptr_t kFirstPortHandle = 0x20000;
constexpr std::uintptr_t kPortHandleStep = 0x10;

struct Registry {
    std::vector<std::unique_ptr<MidiOutDevice>> devices;
    // At most one entry per device, because midiOutOpen refuses a device that is already open.
    std::map<std::uintptr_t, int> openPorts;  // handle -> device ID
    // Only ever grows, even when all devices are removed: setting it back would let an old handle
    // match a new port.
    std::uintptr_t nextHandle = kFirstPortHandle;
};

// Built on first use, so registering a device does not depend on the order in which static objects
// are set up.
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

MMRESULT ResultOf(MidiStatus status) {
    switch (status) {
    case MidiStatus::ok:
        return MMSYSERR_NOERROR;
    case MidiStatus::failed:
        return MMSYSERR_ERROR;
    case MidiStatus::gone:
        return MMSYSERR_NODRIVER;
    case MidiStatus::busy:
        return MMSYSERR_ALLOCATED;
    case MidiStatus::unsupported:
        return MMSYSERR_NOTSUPPORTED;
    }
    // A value outside the named ones counts as a plain error.
    return MMSYSERR_ERROR;
}

// Gives null for the -1 that OpenDeviceOf returns, so callers can chain the two and test once. The
// pointer is borrowed: the registry keeps the device until RemoveAllMidiOutDevices.
MidiOutDevice* DeviceAt(int id) {
    Registry& registry = TheRegistry();
    if (id < 0 || id >= static_cast<int>(registry.devices.size())) return nullptr;
    return registry.devices[static_cast<std::size_t>(id)].get();
}

// The open port behind a handle, or -1 for a stale, closed or foreign one.
int OpenDeviceOf(HMIDIOUT port) {
    const auto& ports = TheRegistry().openPorts;
    auto found = ports.find(reinterpret_cast<std::uintptr_t>(port));
    return found == ports.end() ? -1 : found->second;
}

// The map is keyed by handle, so finding a device means walking its values.
bool DeviceIsOpen(int id) {
    for (const auto& port : TheRegistry().openPorts) {
        if (port.second == id) return true;
    }
    return false;
}

// The common path for operations that accept nothing but an open handle: handle to ID, ID to
// device, then the call, with its status turned into a WinMM result. A bad handle is refused
// before the call runs.
template <typename Call>
MMRESULT OnOpenPort(HMIDIOUT port, Call call) {
    const int id = OpenDeviceOf(port);
    MidiOutDevice* device = DeviceAt(id);
    if (!device) return MMSYSERR_INVALHANDLE;
    return ResultOf(call(*device));
}

void FillCapabilities(const MidiDeviceCapabilities& from, WORD technology, MIDIOUTCAPSW& caps) {
    // Zeroing everything first also supplies the terminator after the name copied below.
    std::memset(&caps, 0, sizeof caps);
    caps.wMid = 0xFFFF;  // no registered manufacturer
    caps.wPid = 0xFFFF;
    caps.vDriverVersion = 0x0100;
    // MAXPNAMELEN counts the terminator, so with 32 a name of 40 units keeps its first 31.
    const std::size_t length = std::min<std::size_t>(from.name.size(), MAXPNAMELEN - 1);
    std::copy(from.name.begin(), from.name.begin() + static_cast<long>(length), caps.szPname);
    caps.wTechnology = technology;
    caps.wVoices = 0;
    caps.wNotes = 0;
    // One bit per channel: all sixteen are claimed.
    caps.wChannelMask = 0xFFFF;
    caps.dwSupport = from.hasVolumeControl ? (MIDICAPS_VOLUME | MIDICAPS_LRVOLUME) : 0;
}

WORD TechnologyWord(MidiTechnology technology) {
    switch (technology) {
    case MidiTechnology::port:
        return MOD_MIDIPORT;
    case MidiTechnology::synth:
        return MOD_SYNTH;
    case MidiTechnology::softwareSynth:
        return MOD_SWSYNTH;
    }
    return MOD_MIDIPORT;
}
}  // namespace

int AddMidiOutDevice(std::unique_ptr<MidiOutDevice> device) {
    Registry& registry = TheRegistry();
    registry.devices.push_back(std::move(device));
    // The ID is the index of the element just added: 0 for the first device, 1 for the second.
    return static_cast<int>(registry.devices.size()) - 1;
}

int MidiOutDeviceCount() {
    return static_cast<int>(TheRegistry().devices.size());
}

void RemoveAllMidiOutDevices() {
    Registry& registry = TheRegistry();
    // Ports are closed while the device list is still whole, since DeviceAt looks each one up
    // there. Clearing openPorts as well keeps a device registered later under the same ID from
    // seeming already open.
    for (const auto& port : registry.openPorts) {
        if (MidiOutDevice* device = DeviceAt(port.second)) device->Close();
    }
    registry.openPorts.clear();
    registry.devices.clear();
}

}  // namespace unixwin

using namespace unixwin;

UINT WINAPI midiOutGetNumDevs() {
    return static_cast<UINT>(MidiOutDeviceCount());
}

// The answer is built whole in a local structure and copied out at the end, so a failing call
// leaves the caller's buffer untouched.
MMRESULT WINAPI midiOutGetDevCapsW(UINT_PTR deviceId, MIDIOUTCAPSW* caps, UINT capsSize) {
    if (!caps || capsSize == 0) return MMSYSERR_INVALPARAM;
    MidiDeviceCapabilities answer;
    WORD technology = MOD_MIDIPORT;
    // The mapper answers for itself, as the platform's does, when there is a device.
    const bool mapper = deviceId == MIDI_MAPPER || deviceId == static_cast<UINT_PTR>(-1);
    // MIDI_MAPPER is 32 bits wide, so where UINT_PTR has 64 bits a -1 widened with its sign is a
    // different number; both forms are accepted.
    if (mapper) {
        if (MidiOutDeviceCount() == 0) return MIDIERR_NODEVICE;
        answer.name = u"MIDI Mapper";
        technology = MOD_MAPPER;
    } else {
        // Kept only when deviceId is below the device count; otherwise the handle lookup replaces
        // it.
        int id = static_cast<int>(deviceId);
        // A handle may stand for its device here.
        if (deviceId >= static_cast<UINT_PTR>(MidiOutDeviceCount())) {
            // With two devices, 1 is an ID, 0x20000 is looked up as a handle, and 7 is neither and
            // gets MMSYSERR_BADDEVICEID.
            id = OpenDeviceOf(reinterpret_cast<HMIDIOUT>(deviceId));
            if (id < 0) return MMSYSERR_BADDEVICEID;
        }
        MidiOutDevice* device = DeviceAt(id);
        if (!device) return MMSYSERR_BADDEVICEID;
        const MidiStatus status = device->QueryCapabilities(answer);
        if (status != MidiStatus::ok) return ResultOf(status);
        technology = TechnologyWord(answer.technology);
    }
    MIDIOUTCAPSW full;
    FillCapabilities(answer, technology, full);
    // A caller with a shorter structure gets just the leading bytes that fit, and nothing is
    // written past capsSize.
    std::memcpy(caps, &full, std::min<std::size_t>(capsSize, sizeof full));
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI midiOutOpen(LPHMIDIOUT port, UINT deviceId, DWORD_PTR /*callback*/,
                            DWORD_PTR /*callbackInstance*/, DWORD flags) {
    if (!port) return MMSYSERR_INVALPARAM;
    *port = nullptr;
    // The layer never calls back: only CALLBACK_NULL is accepted.
    if ((flags & CALLBACK_TYPEMASK) != CALLBACK_NULL) return MMSYSERR_INVALFLAG;
    // The mapper keeps this 0 and so opens the first device.
    int id = 0;
    if (deviceId == MIDI_MAPPER) {
        if (MidiOutDeviceCount() == 0) return MIDIERR_NODEVICE;
    } else {
        if (deviceId >= static_cast<UINT>(MidiOutDeviceCount())) return MMSYSERR_BADDEVICEID;
        id = static_cast<int>(deviceId);
    }
    MidiOutDevice* device = DeviceAt(id);
    // The mapper and device 0 share one ID, so having either open blocks the other.
    if (DeviceIsOpen(id)) return MMSYSERR_ALLOCATED;
    const MidiStatus status = device->Open();
    // A failed open uses up no handle and leaves the caller's port null.
    if (status != MidiStatus::ok) return ResultOf(status);
    Registry& registry = TheRegistry();
    // The first port opened gets 0x20000, the next 0x20010, whichever devices they belong to.
    const std::uintptr_t handle = registry.nextHandle;
    registry.nextHandle += kPortHandleStep;
    registry.openPorts[handle] = id;
    *port = reinterpret_cast<HMIDIOUT>(handle);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI midiOutShortMsg(HMIDIOUT port, DWORD message) {
    return OnOpenPort(port, [message](MidiOutDevice& d) { return d.SendShortMessage(message); });
}

// The platform takes a device ID in place of the handle here; the mapper stands for
// device 0.
MMRESULT WINAPI midiOutSetVolume(HMIDIOUT port, DWORD volume) {
    const std::uintptr_t value = reinterpret_cast<std::uintptr_t>(port);
    int id = -1;
    // Must come before the handle branch: MIDI_MAPPER is larger than the first handle and would be
    // looked up as one.
    if (value == MIDI_MAPPER) {
        id = 0;
    } else if (value < kFirstPortHandle) {
        // A null port lands here as device 0. An ID needs no open port, so the volume reaches a
        // device that nobody has opened.
        id = static_cast<int>(value);
        if (id >= MidiOutDeviceCount()) return MMSYSERR_BADDEVICEID;
    } else {
        id = OpenDeviceOf(port);
        if (id < 0) return MMSYSERR_INVALHANDLE;
    }
    MidiOutDevice* device = DeviceAt(id);
    if (!device) return MMSYSERR_BADDEVICEID;
    return ResultOf(device->SetVolume(volume));
}

MMRESULT WINAPI midiOutReset(HMIDIOUT port) {
    return OnOpenPort(port, [](MidiOutDevice& d) { return d.Reset(); });
}

MMRESULT WINAPI midiOutClose(HMIDIOUT port) {
    const int id = OpenDeviceOf(port);
    MidiOutDevice* device = DeviceAt(id);
    if (!device) return MMSYSERR_INVALHANDLE;
    // Once the entry is gone, a second close with the same handle gets MMSYSERR_INVALHANDLE and
    // the device is not closed twice.
    TheRegistry().openPorts.erase(reinterpret_cast<std::uintptr_t>(port));
    device->Close();
    return MMSYSERR_NOERROR;
}
