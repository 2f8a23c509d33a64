// A device that passes every call on to another and writes each, with its result, as one
// line of log: how the tests of the real program see what reached the MIDI output.
#pragma once

#include <cstdio>
#include <memory>

#include "midi_device.h"

std::unique_ptr<unixwin::MidiOutDevice> MakeLoggedDevice(
    std::unique_ptr<unixwin::MidiOutDevice> device, int deviceId, std::FILE* log);
