// One ALSA sequencer port of another client as a MIDI output device.
#pragma once

#include <memory>

#include "midi_device.h"

std::unique_ptr<unixwin::MidiOutDevice> MakeAlsaSeqDevice(int client, int port,
                                                          const char* utf8Name);
