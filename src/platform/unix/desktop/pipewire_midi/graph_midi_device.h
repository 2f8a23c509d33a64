// The graph's MIDI inputs, and Fenu's own unlinked port, as MIDI output devices.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "alsa_seq.h"
#include "graph_ports.h"
#include "midi_device.h"

// The device that is Fenu's own port, linked to nothing.
const char16_t* GraphOwnOutputName();

// The inputs to offer: each one the graph bridges from an ALSA sequencer port already listed
// is left out, as the sequencer route reaches it.
std::vector<GraphInput> GraphInputsToOffer(const std::vector<GraphInput>& inputs,
                                           const AlsaSeqPort* sequencerPorts, int sequencerCount);

// The names the inputs show as, in their order, and then Fenu's own port's: at most 31
// units each, unlike each other and the names in taken.
std::vector<std::u16string> GraphDeviceNames(const std::vector<GraphInput>& inputs,
                                             const std::vector<std::u16string>& taken);

// A device that makes Fenu's node when opened, linked to input, or to nothing for nullptr.
// cycleFrames: the graph's cycle the node asks for.
std::unique_ptr<unixwin::MidiOutDevice> MakeGraphMidiDevice(const GraphInput* input,
                                                            std::u16string name, int cycleFrames);
