// The WinMM MIDI output operations the layer supplies.
#pragma once

#include "win32_types.h"

using MMRESULT = UINT;
using MMVERSION = UINT;

// Zero is the success value, so a caller may test a result against zero.
inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_ERROR = 1;
inline constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
inline constexpr MMRESULT MMSYSERR_NOTENABLED = 3;
inline constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
inline constexpr MMRESULT MMSYSERR_NODRIVER = 6;
inline constexpr MMRESULT MMSYSERR_NOMEM = 7;
inline constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;
inline constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
// MIDI's own codes start at 64, above the general codes listed before them: MIDIERR_NOTREADY is 67
// and MIDIERR_NODEVICE 68.
inline constexpr MMRESULT MIDIERR_BASE = 64;
inline constexpr MMRESULT MIDIERR_NOTREADY = MIDIERR_BASE + 3;
inline constexpr MMRESULT MIDIERR_NODEVICE = MIDIERR_BASE + 4;

// This is a 32-bit value. Passed as the 64-bit deviceId of midiOutGetDevCapsW it widens to
// 0x00000000FFFFFFFF, not to a 64-bit -1.
inline constexpr UINT MIDI_MAPPER = 0xFFFFFFFFu;

// midiOutOpen's callback kinds
inline constexpr DWORD CALLBACK_TYPEMASK = 0x00070000;
inline constexpr DWORD CALLBACK_NULL = 0x00000000;
inline constexpr DWORD CALLBACK_WINDOW = 0x00010000;
inline constexpr DWORD CALLBACK_THREAD = 0x00020000;
// The kinds are values, not independent bits: 0x00030000 also contains the bits of CALLBACK_WINDOW
// and CALLBACK_THREAD. Mask the flags with CALLBACK_TYPEMASK and compare the result.
inline constexpr DWORD CALLBACK_FUNCTION = 0x00030000;
inline constexpr DWORD CALLBACK_EVENT = 0x00050000;

// MIDIOUTCAPSW.wTechnology
inline constexpr WORD MOD_MIDIPORT = 1;
inline constexpr WORD MOD_SYNTH = 2;
inline constexpr WORD MOD_MAPPER = 5;
inline constexpr WORD MOD_SWSYNTH = 7;
// MIDIOUTCAPSW.dwSupport
inline constexpr DWORD MIDICAPS_VOLUME = 0x0001;
inline constexpr DWORD MIDICAPS_LRVOLUME = 0x0002;

inline constexpr int MAXPNAMELEN = 32;

struct MIDIOUTCAPSW {
    WORD wMid;
    WORD wPid;
    MMVERSION vDriverVersion;
    WCHAR szPname[MAXPNAMELEN];
    WORD wTechnology;
    WORD wVoices;
    WORD wNotes;
    WORD wChannelMask;
    DWORD dwSupport;
};
// The sum is 2 + 2 + 4 + 64 (32 two-byte characters) + 4 * 2 + 4 = 84, with no padding.
static_assert(sizeof(MIDIOUTCAPSW) == 84, "MIDIOUTCAPSW as the platform lays it out");

UINT WINAPI midiOutGetNumDevs();
MMRESULT WINAPI midiOutGetDevCapsW(UINT_PTR deviceId, MIDIOUTCAPSW* caps, UINT capsSize);
MMRESULT WINAPI midiOutOpen(LPHMIDIOUT port, UINT deviceId, DWORD_PTR callback,
                            DWORD_PTR callbackInstance, DWORD flags);
// The status byte is lowest, then the data bytes: 0x007F3C90 is note-on for channel 0, note 0x3C,
// velocity 0x7F.
MMRESULT WINAPI midiOutShortMsg(HMIDIOUT port, DWORD message);
MMRESULT WINAPI midiOutSetVolume(HMIDIOUT port, DWORD volume);
MMRESULT WINAPI midiOutReset(HMIDIOUT port);
MMRESULT WINAPI midiOutClose(HMIDIOUT port);
