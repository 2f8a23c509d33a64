// The seven MIDI output operations, answering as a real driver would and logging each call
// as "<operation> <device or port> <value> <result>".
#define _WINMM_  // define, not import, the declarations of <mmsystem.h>
#include <windows.h>
#include <mmsystem.h>

#include <cstdio>

#include "call_log.h"
#include "devices.h"
#include "ports.h"

namespace {
const char* ResultName(MMRESULT result) {
    switch (result) {
    case MMSYSERR_NOERROR: return "NOERROR";
    case MMSYSERR_ERROR: return "ERROR";
    case MMSYSERR_BADDEVICEID: return "BADDEVICEID";
    case MMSYSERR_ALLOCATED: return "ALLOCATED";
    case MMSYSERR_INVALHANDLE: return "INVALHANDLE";
    case MMSYSERR_NOMEM: return "NOMEM";
    case MMSYSERR_NOTSUPPORTED: return "NOTSUPPORTED";
    case MMSYSERR_INVALFLAG: return "INVALFLAG";
    case MMSYSERR_INVALPARAM: return "INVALPARAM";
    case MIDIERR_NODEVICE: return "NODEVICE";
    default: return "OTHER";
    }
}

// "device:3", "device:mapper".
void DeviceText(UINT_PTR device, char (&text)[32]) {
    // MIDI_MAPPER is a 32-bit -1. In a 64-bit program a caller may also pass -1 at full pointer
    // width, so both forms are tested.
    if (device == MIDI_MAPPER || device == static_cast<UINT_PTR>(-1))
        std::snprintf(text, sizeof text, "device:mapper");
    else
        std::snprintf(text, sizeof text, "device:%u", static_cast<UINT>(device));
}

// "port:2" for a handle the recorder gave, open or not; the raw value otherwise.
void HandleText(HMIDIOUT handle, char (&text)[32]) {
    // Closed ports are found too, so a call on a closed handle is still logged under its port
    // number.
    if (const Port* port = PortByHandle(handle))
        std::snprintf(text, sizeof text, "port:%u", port->number);
    else
        std::snprintf(text, sizeof text, "handle:0x%08lX", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(handle)));
}

// The test for calls that need a live port: null, unknown and closed handles all give nullptr.
Port* OpenPortOrNull(HMIDIOUT handle) {
    Port* port = PortByHandle(handle);
    return port && port->open ? port : nullptr;
}

// Returns the result it was given, so a caller can log and return in one statement. An operation
// without a value passes "-".
MMRESULT LogPortCall(const char* operation, HMIDIOUT handle, const char* value, MMRESULT result) {
    char target[32];
    HandleText(handle, target);
    LogFormat("%s %s %s %s", operation, target, value, ResultName(result));
    return result;
}
}  // namespace

extern "C" {

UINT WINAPI midiOutGetNumDevs(void) {
    const UINT count = PretendDeviceCount();
    LogFormat("midiOutGetNumDevs - - %u", count);
    return count;
}

MMRESULT WINAPI midiOutGetDevCapsW(UINT_PTR id, LPMIDIOUTCAPSW caps, UINT size) {
    char target[32];
    DeviceText(id, target);
    // The range is checked before the cast, as 0x100000000 would otherwise be cut to device 0. The
    // mapper passes this check but has no table entry, so it ends as BADDEVICEID.
    const PretendDevice* device = id <= 0xFFFFFFFFu ? PretendDeviceById(static_cast<UINT>(id)) : nullptr;
    MMRESULT result = MMSYSERR_NOERROR;
    // The order decides which error wins: an unknown ID is reported even when caps is null too.
    if (!device) result = MMSYSERR_BADDEVICEID;
    else if (!caps) result = MMSYSERR_INVALPARAM;
    else if (device->capsFail) result = MMSYSERR_ERROR;
    if (result != MMSYSERR_NOERROR) {
        LogFormat("midiOutGetDevCapsW %s - %s", target, ResultName(result));
        return result;
    }
    MIDIOUTCAPSW full{};
    full.wMid = 0xFFFF;  // no manufacturer or product registered
    full.wPid = 0xFFFF;
    full.vDriverVersion = 0x0100;
    lstrcpynW(full.szPname, device->name, MAXPNAMELEN);
    full.wTechnology = MOD_SYNTH;
    full.wVoices = 32;
    full.wNotes = 32;
    full.wChannelMask = 0xFFFF;
    full.dwSupport = device->noVolume ? 0 : MIDICAPS_VOLUME | MIDICAPS_LRVOLUME;
    // The caller may ask for less than the whole record, never for more.
    const BYTE* from = reinterpret_cast<const BYTE*>(&full);
    BYTE* to = reinterpret_cast<BYTE*>(caps);
    // A smaller size gets only the leading fields, and bytes past the full record stay untouched.
    for (UINT i = 0; i < size && i < sizeof full; ++i) to[i] = from[i];
    // One UTF-16 unit needs at most 3 bytes in UTF-8, and the last byte is for the terminator.
    char name[3 * MAXPNAMELEN + 1];
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, full.szPname, -1, name, sizeof name, nullptr, nullptr);
    if (bytes == 0) name[0] = 0;
    LogFormat("midiOutGetDevCapsW %s \"%s\" NOERROR size:%u", target, name, size);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI midiOutOpen(LPHMIDIOUT handle, UINT id, DWORD_PTR callback, DWORD_PTR instance,
                            DWORD flags) {
    (void)callback;
    (void)instance;
    char target[32];
    DeviceText(id, target);
    MMRESULT result = MMSYSERR_NOERROR;
    const bool mapper = id == MIDI_MAPPER;
    // The first failing check gives the result, so a callback flag is refused before the device is
    // looked at. Only real devices can be ALLOCATED; the mapper may be opened several times at
    // once.
    if (!handle) result = MMSYSERR_INVALPARAM;
    else if ((flags & CALLBACK_TYPEMASK) != CALLBACK_NULL) result = MMSYSERR_INVALFLAG;
    else if (mapper && PretendDeviceCount() == 0) result = MIDIERR_NODEVICE;
    else if (!mapper && !PretendDeviceById(id)) result = MMSYSERR_BADDEVICEID;
    else if (!mapper && DeviceIsOpen(id)) result = MMSYSERR_ALLOCATED;
    // A port is taken only after all checks pass, so a refused open uses up no port number and the
    // numbers in the log count successful opens.
    Port* port = result == MMSYSERR_NOERROR ? NewPort(id) : nullptr;
    if (result == MMSYSERR_NOERROR && !port) result = MMSYSERR_NOMEM;
    // A failed open also writes the caller's handle, setting it to null.
    if (handle) *handle = port ? HandleOf(*port) : nullptr;
    if (port)
        LogFormat("midiOutOpen %s port:%u NOERROR", target, port->number);
    else
        LogFormat("midiOutOpen %s - %s", target, ResultName(result));
    return result;
}

MMRESULT WINAPI midiOutShortMsg(HMIDIOUT handle, DWORD message) {
    char value[16];
    std::snprintf(value, sizeof value, "0x%08lX", static_cast<unsigned long>(message));
    return LogPortCall("midiOutShortMsg", handle, value,
                       OpenPortOrNull(handle) ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE);
}

// Fenu passes a device ID here, as the API allows; an open handle is taken too.
MMRESULT WINAPI midiOutSetVolume(HMIDIOUT handle, DWORD volume) {
    char value[16];
    std::snprintf(value, sizeof value, "0x%08lX", static_cast<unsigned long>(volume));
    // An open handle is tried first, then the value is read as a device ID. The two can't clash,
    // because handles start far above the device IDs. A closed handle falls through and gives
    // BADDEVICEID, not INVALHANDLE.
    if (const Port* port = OpenPortOrNull(handle)) {
        const PretendDevice* device = PretendDeviceById(port->device);
        // A port opened on the mapper has no device entry, and its volume call succeeds.
        const MMRESULT result = device && device->noVolume ? MMSYSERR_NOTSUPPORTED : MMSYSERR_NOERROR;
        return LogPortCall("midiOutSetVolume", handle, value, result);
    }
    const UINT_PTR id = reinterpret_cast<UINT_PTR>(handle);
    const PretendDevice* device = id <= 0xFFFFFFFFu ? PretendDeviceById(static_cast<UINT>(id)) : nullptr;
    MMRESULT result = MMSYSERR_NOERROR;
    if (!device) result = MMSYSERR_BADDEVICEID;
    else if (device->noVolume) result = MMSYSERR_NOTSUPPORTED;
    char target[32];
    DeviceText(id, target);
    LogFormat("midiOutSetVolume %s %s %s", target, value, ResultName(result));
    return result;
}

MMRESULT WINAPI midiOutReset(HMIDIOUT handle) {
    // No state changes here: the port stays open, and the call is only checked and logged.
    return LogPortCall("midiOutReset", handle, "-",
                       OpenPortOrNull(handle) ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE);
}

MMRESULT WINAPI midiOutClose(HMIDIOUT handle) {
    Port* port = OpenPortOrNull(handle);
    // Marking the port closed frees its device for another open. The entry itself stays, so the
    // log line below can still name the port, and a second close gives INVALHANDLE.
    if (port) port->open = false;
    return LogPortCall("midiOutClose", handle, "-", port ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE);
}

}  // extern "C"
