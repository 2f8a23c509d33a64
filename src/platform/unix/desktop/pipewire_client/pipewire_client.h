// What every PipeWire client of the program shares: the library's start, a context that says
// who the program is, the word that the connection broke, and the cycle the program asks the
// graph for. The synth's stream (audio/) and the MIDI node (pipewire_midi/) both build on it.
#pragma once

#include <pipewire/pipewire.h>

// The graph's cycle a node of ours asks for, in the synth's periods: two 64-frame periods,
// 128 frames (see audio/README.md and bench/README.md for why two).
constexpr int kPipeWireCyclePeriods = 2;

// Who the program is to the server, on its context, its nodes and patchbays: application
// name, icon and media role.
constexpr char kPipeWireAppName[] = "Fenu";
constexpr char kPipeWireIconName[] = "fenu";
constexpr char kPipeWireMediaRole[] = "Music";

// Once per process, from any thread: the library opened (library_loading.h) and started, with
// its messages on stderr silenced unless PIPEWIRE_DEBUG asks for them (the program says at
// most one line about a route that failed, naming it). False, with the loader's reason, when
// the library cannot be had; no other call here may be made then.
bool PipeWireStartLibrary(char* why, int whySize);

// A context on loop that names the program. A real-time one loads PipeWire's real-time
// module (client-rt.conf): its data thread gets real-time priority through RTKit or rlimits
// where the system grants it. nullptr when the library cannot make one.
pw_context* PipeWireNewContext(pw_loop* loop, bool realTime);

// A core error that means the connection itself broke: the server went away.
inline bool PipeWireConnectionBroke(uint32_t id, int res) {
    return id == PW_ID_CORE && res == -EPIPE;
}
