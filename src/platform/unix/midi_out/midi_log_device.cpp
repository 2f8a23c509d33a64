/*
 * Wraps a MIDI output device so that each call runs on the wrapped device first and then leaves
 * one line with the ID, the call, its value and the result. The status goes back to the caller
 * unchanged, so the wrapper can stand wherever the device it holds could. It owns that device but
 * only borrows the log file, which must stay open as long as the wrapper is used.
 */
#include "midi_log_device.h"

namespace {
using unixwin::MidiDeviceCapabilities;
using unixwin::MidiStatus;

const char* StatusName(MidiStatus status) {
    switch (status) {
    case MidiStatus::ok:
        return "ok";
    case MidiStatus::failed:
        return "failed";
    case MidiStatus::gone:
        return "gone";
    case MidiStatus::busy:
        return "busy";
    case MidiStatus::unsupported:
        return "unsupported";
    }
    // Reached only by a value outside the named ones.
    return "?";
}

class LoggedDevice : public unixwin::MidiOutDevice {
  public:
    LoggedDevice(std::unique_ptr<unixwin::MidiOutDevice> device, int id, std::FILE* log)
        : device_(std::move(device)), id_(id), log_(log) {}

    MidiStatus QueryCapabilities(MidiDeviceCapabilities& capabilities) override {
        return Log("caps", 0, device_->QueryCapabilities(capabilities));
    }
    MidiStatus Open() override {
        return Log("open", 0, device_->Open());
    }
    MidiStatus SendShortMessage(std::uint32_t message) override {
        return Log("short", message, device_->SendShortMessage(message));
    }
    MidiStatus SetVolume(std::uint32_t volumeWord) override {
        return Log("volume", volumeWord, device_->SetVolume(volumeWord));
    }
    MidiStatus Reset() override {
        return Log("reset", 0, device_->Reset());
    }
    void Close() override {
        device_->Close();
        // Close has no result, so the line says ok whatever the device met.
        Log("close", 0, MidiStatus::ok);
    }

  private:
    // Flushed at once: a test reads the log while the program still runs.
    MidiStatus Log(const char* call, std::uint32_t value, MidiStatus status) {
        // Device 0 taking the message 0x007F3C90 gives "0 short 007F3C90 ok".
        std::fprintf(log_, "%d %s %08X %s\n", id_, call, value, StatusName(status));
        std::fflush(log_);
        return status;
    }
    std::unique_ptr<unixwin::MidiOutDevice> device_;
    int id_;
    std::FILE* log_;
};
}  // namespace

std::unique_ptr<unixwin::MidiOutDevice> MakeLoggedDevice(
    std::unique_ptr<unixwin::MidiOutDevice> device, int deviceId, std::FILE* log) {
    return std::make_unique<LoggedDevice>(std::move(device), deviceId, log);
}
