// Calls the recording winmm.dll the way a careless program might, so that the suite knows
// the recorder refuses what a real driver refuses. It checks each result and prints the
// ones that differ; check_recorder.sh compares the log the calls leave.
#include <windows.h>
#include <mmsystem.h>

#include <cstdio>

namespace {
// Counts every mismatch. The run goes on after one, so a single run shows them all, and the total
// decides the exit code.
int failures = 0;

void Expect(const char* what, MMRESULT got, MMRESULT want) {
    if (got == want) return;
    std::printf("FAIL %s: result %u, expected %u\n", what, got, want);
    ++failures;
}

// Puts a device ID in the handle parameter, which midiOutSetVolume accepts.
HMIDIOUT Device(UINT_PTR id) { return reinterpret_cast<HMIDIOUT>(id); }
}  // namespace

int main() {
    // The checks rely on a device list of three: device 0 is "Synth A" with volume control, device
    // 1 has no volume control, and the capability query of device 2 fails.
    if (midiOutGetNumDevs() != 3) {
        std::printf("FAIL midiOutGetNumDevs: expected 3\n");
        ++failures;
    }
    MIDIOUTCAPSW caps{};
    Expect("caps of device 0", midiOutGetDevCapsW(0, &caps, sizeof caps), MMSYSERR_NOERROR);
    if (lstrcmpW(caps.szPname, L"Synth A") != 0 || !(caps.dwSupport & MIDICAPS_VOLUME)) {
        std::printf("FAIL caps of device 0: wrong name or no volume control\n");
        ++failures;
    }
    Expect("caps of device 1", midiOutGetDevCapsW(1, &caps, sizeof caps), MMSYSERR_NOERROR);
    // caps is reused, but the successful call has overwritten the whole record, so the volume bit
    // of device 0 can't linger.
    if (caps.dwSupport & MIDICAPS_VOLUME) {
        std::printf("FAIL caps of device 1: volume control announced\n");
        ++failures;
    }
    Expect("caps of device 2", midiOutGetDevCapsW(2, &caps, sizeof caps), MMSYSERR_ERROR);
    Expect("caps of device 3", midiOutGetDevCapsW(3, &caps, sizeof caps), MMSYSERR_BADDEVICEID);

    HMIDIOUT first = nullptr, second = nullptr, mapper = nullptr, other = nullptr;
    Expect("open device 0", midiOutOpen(&first, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    // The refused open sets second to null; it gets a real handle only in the reopen near the end.
    Expect("open device 0 again", midiOutOpen(&second, 0, 0, 0, CALLBACK_NULL), MMSYSERR_ALLOCATED);
    // Device 1 exists and is free, so only the callback flag can cause the refusal.
    Expect("open with a window callback", midiOutOpen(&other, 1, 0, 0, CALLBACK_WINDOW), MMSYSERR_INVALFLAG);
    Expect("open device 3", midiOutOpen(&other, 3, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
    // This becomes port 2, since the three refused opens before it took no number.
    Expect("open the mapper", midiOutOpen(&mapper, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);

    Expect("note on", midiOutShortMsg(first, 0x007F3C90), MMSYSERR_NOERROR);
    Expect("volume of device 0", midiOutSetVolume(Device(0), 0x7FFF7FFF), MMSYSERR_NOERROR);
    Expect("volume of device 1", midiOutSetVolume(Device(1), 0x7FFF7FFF), MMSYSERR_NOTSUPPORTED);
    Expect("volume of device 5", midiOutSetVolume(Device(5), 0x7FFF7FFF), MMSYSERR_BADDEVICEID);
    // The mapper stands for no single device, so its port has no volume flag to refuse the call.
    Expect("volume through the mapper's port", midiOutSetVolume(mapper, 0xFFFFFFFF), MMSYSERR_NOERROR);
    Expect("reset", midiOutReset(first), MMSYSERR_NOERROR);
    Expect("close", midiOutClose(first), MMSYSERR_NOERROR);

    // The closed handle stays recognisable and is refused.
    Expect("note on a closed port", midiOutShortMsg(first, 0x00003C90), MMSYSERR_INVALHANDLE);
    Expect("reset of a closed port", midiOutReset(first), MMSYSERR_INVALHANDLE);
    Expect("close of a closed port", midiOutClose(first), MMSYSERR_INVALHANDLE);
    Expect("note on no handle", midiOutShortMsg(nullptr, 0x007F3C90), MMSYSERR_INVALHANDLE);
    // Shows that the close released device 0. The new port gets number 3, so the old handle in
    // first stays invalid.
    Expect("open device 0 after its close", midiOutOpen(&second, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    Expect("close", midiOutClose(second), MMSYSERR_NOERROR);
    Expect("close the mapper's port", midiOutClose(mapper), MMSYSERR_NOERROR);
    std::printf("%s\n", failures ? "recorder_check: failed" : "recorder_check: ok");
    // The exit code tells a calling script the outcome without reading the text.
    return failures ? 1 : 0;
}
