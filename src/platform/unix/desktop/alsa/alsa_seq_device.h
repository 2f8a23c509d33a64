// One ALSA sequencer port of another client as a MIDI output device.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "alsa_seq.h"
#include "midi_device.h"

// The names the ports show as, in their order: at most 31 units each, unlike each other
// and the names in taken (the devices registered before them), so that each can be found
// by its name. Two ports of one interface often agree in their first 31 units, and two
// devices of one model in all of them.
std::vector<std::u16string> AlsaSeqDeviceNames(const AlsaSeqPort* ports, int count,
                                               const std::vector<std::u16string>& taken);

std::unique_ptr<unixwin::MidiOutDevice> MakeAlsaSeqDevice(int client, int port,
                                                          std::u16string name);
