#include "synth_device.h"
#include "synth_engine.h"

namespace {
using unixwin::MidiDeviceCapabilities;
using unixwin::MidiStatus;

class SynthDevice : public unixwin::MidiOutDevice {
  public:
    explicit SynthDevice(SynthEngine* engine) : engine_(engine) {}

    MidiStatus QueryCapabilities(MidiDeviceCapabilities& capabilities) override {
        capabilities.name = SynthDeviceName();
        capabilities.technology = unixwin::MidiTechnology::softwareSynth;
        capabilities.hasVolumeControl = true;
        return MidiStatus::ok;
    }
    // The engine and its audio run from start to end, so opening has nothing to do. The
    // program opens the port before its window shows: waiting here for the soundfont
    // would keep the window waiting too, where the first note can wait instead.
    MidiStatus Open() override {
        return MidiStatus::ok;
    }
    MidiStatus SendShortMessage(std::uint32_t message) override {
        SynthShortMessage(engine_, message);
        return MidiStatus::ok;
    }
    MidiStatus SetVolume(std::uint32_t volumeWord) override {
        SynthSetVolume(engine_, volumeWord);
        return MidiStatus::ok;
    }
    MidiStatus Reset() override {
        SynthReset(engine_);
        return MidiStatus::ok;
    }
    // Closing the port leaves nothing sounding, as on a device of its own.
    void Close() override {
        SynthReset(engine_);
    }

  private:
    SynthEngine* engine_;
};
}  // namespace

const char16_t* SynthDeviceName() {
    return u"Fenu Built-in GM Synth";
}

std::unique_ptr<unixwin::MidiOutDevice> MakeSynthDevice(SynthEngine* engine) {
    return std::make_unique<SynthDevice>(engine);
}
