// Runs the program's own WinMain on the platform layer with input from a step function
// instead of a display, one step each time the program has handled everything before.
// Shared by the storm, the fuzz target and the key-event benchmark.
#pragma once

// Forgets every window, queued message, device and logged MIDI call, and zeroes the
// program's state record, so each run starts as a new process would.
void ResetProgram();

// step delivers input through the front-end Input* calls (or posts or sends messages)
// and returns true, or returns false when it has nothing more: GetMessageW then fails
// and WinMain returns. Returns WinMain's exit code.
int RunProgram(bool (*step)(void* context), void* context);
