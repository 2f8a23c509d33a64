/*
 * Presents a PipeWire MIDI input, or the program's own unlinked port, as a MIDI output device.
 * Opening a device makes a graph output for its target; messages go to that output and are also
 * recorded as sounding notes, which a reset uses to turn them off. The free functions prepare the
 * device list: they drop inputs the ALSA sequencer already offers, name the rest and build the
 * devices.
 */
#include "graph_midi_device.h"

#include <cstdio>

#include "graph_notes.h"
#include "graph_output.h"
#include "midi_device_names.h"
#include "utf8_text.h"

namespace {
using unixwin::MidiDeviceCapabilities;
using unixwin::MidiStatus;

// UTF-8 text never needs more UTF-16 units than it has bytes, so this limit leaves room for a
// whole label.
constexpr size_t kFullNameUnits = sizeof GraphInput::label;

class GraphMidiDevice : public unixwin::MidiOutDevice {
  public:
    GraphMidiDevice(const GraphInput* input, std::u16string name, int cycleFrames)
        : name_(std::move(name)), cycleFrames_(cycleFrames) {
        // For a null input target_ keeps its defaults. Otherwise its fields are copied, so input
        // need not outlive the constructor.
        if (!input) return;
        target_.linked = true;
        std::snprintf(target_.nodeName, sizeof target_.nodeName, "%s", input->nodeName);
        std::snprintf(target_.portName, sizeof target_.portName, "%s", input->portName);
        target_.serial = input->serial;
    }
    ~GraphMidiDevice() override {
        GraphOutputClose(output_);
    }

    MidiStatus QueryCapabilities(MidiDeviceCapabilities& capabilities) override {
        capabilities.name = name_;
        capabilities.technology = unixwin::MidiTechnology::port;
        capabilities.hasVolumeControl = false;
        return MidiStatus::ok;
    }
    MidiStatus Open() override {
        char why[320];
        // Blocks until the first round has answered or a bound has passed. On failure output_ is
        // null, and later sends do nothing.
        const GraphOpenEnd end = GraphOutputOpen(target_, cycleFrames_, &output_, why, sizeof why);
        if (end == GraphOpenEnd::open) return MidiStatus::ok;
        const std::string shown = Utf8FromUtf16(name_);
        std::fprintf(stderr, "fenu: cannot open %s: %s\n", shown.c_str(), why);
        // A port or server that is not there is a device gone; a refusal is an error.
        return end == GraphOpenEnd::refused ? MidiStatus::failed : MidiStatus::gone;
    }
    MidiStatus SendShortMessage(std::uint32_t message) override {
        Send(message);
        return MidiStatus::ok;
    }
    // As on an ALSA sequencer port: the peer's own volume is the user's.
    MidiStatus SetVolume(std::uint32_t) override {
        return MidiStatus::unsupported;
    }
    MidiStatus Reset() override {
        SoundingNotesRelease(&sounding_,
                             [this](std::uint32_t off) { GraphOutputSend(output_, off); });
        // Sent after the note-offs. For channel 3 the message is 0x79B3: status 0xB3, controller
        // 121 (0x79), value 0.
        for (std::uint32_t channel = 0; channel < 16; ++channel)
            GraphOutputSend(output_, 0xB0 | channel | 121 << 8);  // reset all controllers
        return MidiStatus::ok;
    }
    void Close() override {
        GraphOutputClose(output_);
        output_ = nullptr;
        // Forgotten with the node, so that a reset after the next open sends no note-offs for
        // notes of this one.
        sounding_ = SoundingNotes{};
    }

  private:
    void Send(std::uint32_t message) {
        SoundingNotesApply(&sounding_, message);
        GraphOutputSend(output_, message);
    }

    std::u16string name_;
    int cycleFrames_;
    GraphTarget target_;
    GraphOutput* output_ = nullptr;
    SoundingNotes sounding_;  // what the program has sent, for a reset
};
}  // namespace

const char16_t* GraphOwnOutputName() {
    return u"Fenu MIDI output";
}

// An input is dropped when both client and port match: with 24:0 in the sequencer's list, an input
// bridged from 24:0 goes and one from 24:1 stays. The order is kept.
std::vector<GraphInput> GraphInputsToOffer(const std::vector<GraphInput>& inputs,
                                           const AlsaSeqPort* sequencerPorts, int sequencerCount) {
    std::vector<GraphInput> offered;
    for (const GraphInput& input : inputs) {
        bool listed = false;
        for (int i = 0; i < sequencerCount && !listed; ++i)
            listed = input.sequencerClient == sequencerPorts[i].client &&
                     input.sequencerPort == sequencerPorts[i].port;
        if (!listed) offered.push_back(input);
    }
    return offered;
}

std::vector<std::u16string> GraphDeviceNames(const std::vector<GraphInput>& inputs,
                                             const std::vector<std::u16string>& taken) {
    std::vector<std::u16string> full;
    for (const GraphInput& input : inputs)
        full.push_back(Utf16FromUtf8(input.label, kFullNameUnits));
    // The own port's name comes after the inputs' names: with three inputs it has index 3.
    full.emplace_back(GraphOwnOutputName());
    return unixwin::DistinctDeviceNames(full, taken);
}

std::unique_ptr<unixwin::MidiOutDevice> MakeGraphMidiDevice(const GraphInput* input,
                                                            std::u16string name, int cycleFrames) {
    return std::make_unique<GraphMidiDevice>(input, std::move(name), cycleFrames);
}
