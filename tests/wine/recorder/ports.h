// The handles the recorder hands out. Each open gets a new number, never reused, so a
// handle that was closed stays recognisable and is refused.
#pragma once

#include <windows.h>

struct Port {
    UINT number;  // 1 for the first open, 2 for the next...
    UINT device;  // a device ID or MIDI_MAPPER
    bool open;
};

// nullptr when no port is left (the test opened too many).
Port* NewPort(UINT device);
// Any port ever handed out, open or closed; nullptr for a value the recorder never gave.
Port* PortByHandle(HMIDIOUT handle);
HMIDIOUT HandleOf(const Port& port);
bool DeviceIsOpen(UINT device);
