// The built-in synth as a MIDI output device: device 0, which the MIDI mapper opens.
#pragma once

#include <memory>

#include "midi_device.h"

struct SynthEngine;

// The name the synth shows in the device list.
const char16_t* SynthDeviceName();

// The engine stays the caller's and must outlive the registry's use of it.
std::unique_ptr<unixwin::MidiOutDevice> MakeSynthDevice(SynthEngine* engine);
