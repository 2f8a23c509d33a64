// The MIDI outputs of the desktop build, registered with the platform layer's registry.
#pragma once

#include <cstdio>
#include <memory>

#include "midi_device.h"

struct SynthEngine;

// Device 0: the built-in synth, which the MIDI mapper opens. The engine stays the
// caller's and must outlive the registry's use of it.
std::unique_ptr<unixwin::MidiOutDevice> MakeSynthDevice(SynthEngine* engine);

// One ALSA sequencer port of another client.
std::unique_ptr<unixwin::MidiOutDevice> MakeAlsaSeqDevice(int client, int port,
                                                          const char* utf8Name);

// Passes every call on to device and writes it, with its result, as one line of log:
// how the tests of the real program see what reached the MIDI output.
std::unique_ptr<unixwin::MidiOutDevice> MakeLoggedDevice(
    std::unique_ptr<unixwin::MidiOutDevice> device, int deviceId, std::FILE* log);
