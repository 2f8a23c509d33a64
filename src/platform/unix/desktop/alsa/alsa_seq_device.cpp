#include "alsa_seq_device.h"
#include "alsa_seq.h"
#include "utf8_text.h"

namespace {
using unixwin::MidiDeviceCapabilities;
using unixwin::MidiStatus;

constexpr size_t kNameUnits = 31;

class AlsaSeqDevice : public unixwin::MidiOutDevice {
  public:
    AlsaSeqDevice(int client, int port, std::u16string name)
        : client_(client), port_(port), name_(std::move(name)) {}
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
        output_ = nullptr;
    }

  private:
    int client_;
    int port_;
    std::u16string name_;
    AlsaSeqOutput* output_ = nullptr;
};
}  // namespace

std::unique_ptr<unixwin::MidiOutDevice> MakeAlsaSeqDevice(int client, int port,
                                                          const char* utf8Name) {
    return std::make_unique<AlsaSeqDevice>(client, port, Utf16FromUtf8(utf8Name, kNameUnits));
}
