/*
 * Clears the global window, MIDI and player state between runs, and runs WinMain with a step
 * function supplying its input.
 */
#include "headless_run.h"

#include "frontend.h"
#include "midi_registry.h"
#include "recording_midi_device.h"
#include "shell/player_state.h"

void ResetProgram() {
    unixwin::ResetWindowCore();
    unixwin::RemoveAllMidiOutDevices();
    unixwin::ClearRecordedMidiCalls();
    player = PlayerState{};
}

int RunProgram(bool (*step)(void* context), void* context) {
    unixwin::FrontEnd frontEnd;
    frontEnd.waitForInput = step;
    frontEnd.context = context;
    unixwin::SetFrontEnd(&frontEnd);
    char noCommandLine[] = "";
    const int code = WinMain(GetModuleHandleW(nullptr), nullptr, noCommandLine, SW_SHOWNORMAL);
    // frontEnd is a local, so its address must not stay registered once this function returns.
    unixwin::SetFrontEnd(nullptr);
    return code;
}
