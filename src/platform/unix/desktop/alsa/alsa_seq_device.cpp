/*
 * Wraps a sequencer connection in the MIDI output device interface and works out the names such
 * devices are listed under. A device only remembers its destination when made; Open connects,
 * messages and resets go through that connection, and Close or the destructor ends it.
 */
#include "alsa_seq_device.h"
#include "alsa_seq.h"
#include "midi_device_names.h"
#include "utf8_text.h"

namespace {
using unixwin::MidiDeviceCapabilities;
using unixwin::MidiStatus;

// An ALSA port name is at most 63 bytes, so never more units than that.
constexpr size_t kFullNameUnits = sizeof AlsaSeqPort::name;

class AlsaSeqDevice : public unixwin::MidiOutDevice {
  public:
    AlsaSeqDevice(int client, int port, std::u16string name)
        : client_(client), port_(port), name_(std::move(name)) {}
    // Covers a device destroyed while still open; after Close the pointer is null and
    // AlsaSeqDisconnect does nothing.
    ~AlsaSeqDevice() override {
        AlsaSeqDisconnect(output_);
    }

    MidiStatus QueryCapabilities(MidiDeviceCapabilities& capabilities) override {
        capabilities.name = name_;
        capabilities.technology = unixwin::MidiTechnology::port;
        capabilities.hasVolumeControl = false;
        return MidiStatus::ok;
    }
    MidiStatus Open() override {
        output_ = AlsaSeqConnect(client_, port_);
        // Any failure to connect is reported as gone, whether the sequencer or the destination
        // port is missing.
        return output_ ? MidiStatus::ok : MidiStatus::gone;
    }
    MidiStatus SendShortMessage(std::uint32_t message) override {
        AlsaSeqSend(output_, message);
        return MidiStatus::ok;
    }
    MidiStatus SetVolume(std::uint32_t) override {
        return MidiStatus::unsupported;
    }
    MidiStatus Reset() override {
        AlsaSeqReset(output_);
        return MidiStatus::ok;
    }
    void Close() override {
        AlsaSeqDisconnect(output_);
        // Cleared so that the destructor does not free the same connection again.
        output_ = nullptr;
    }

  private:
    int client_;
    int port_;
    std::u16string name_;
    AlsaSeqOutput* output_ = nullptr;
};
}  // namespace

// The names are converted at full length and shortened only afterwards, because a difference
// between two ports may lie beyond the units that are kept.
std::vector<std::u16string> AlsaSeqDeviceNames(const AlsaSeqPort* ports, int count,
                                               const std::vector<std::u16string>& taken) {
    std::vector<std::u16string> full;
    for (int i = 0; i < count; ++i) full.push_back(Utf16FromUtf8(ports[i].name, kFullNameUnits));
    return unixwin::DistinctDeviceNames(full, taken);
}

std::unique_ptr<unixwin::MidiOutDevice> MakeAlsaSeqDevice(int client, int port,
                                                          std::u16string name) {
    return std::make_unique<AlsaSeqDevice>(client, port, std::move(name));
}
