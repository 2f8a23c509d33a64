/*
 * Stands in for a MIDI output by noting calls instead of playing them. Each override goes through
 * Record first and builds its answer on the status that returns, so the vanished option is tested
 * in one place. Options are read at the time of the call, and the log outlives the devices:
 * removing them leaves it as it is, and ClearRecordedMidiCalls empties it.
 */
#include "recording_midi_device.h"

#include <memory>

#include "midi_registry.h"

namespace unixwin {
namespace {
std::vector<MidiCallRecord>& Log() {
    static std::vector<MidiCallRecord> log;
    return log;
}
}  // namespace

bool operator==(const MidiCallRecord& a, const MidiCallRecord& b) {
    return a.device == b.device && a.call == b.call && a.value == b.value;
}

RecordingMidiDevice::RecordingMidiDevice(int tag, std::u16string name,
                                         RecordingDeviceOptions options)
    : options(options), tag_(tag), name_(std::move(name)) {}

// A vanished device is not there to hear the call, so it leaves no record.
MidiStatus RecordingMidiDevice::Record(MidiCall call, std::uint32_t value) {
    if (options.vanished) return MidiStatus::gone;
    Log().push_back(MidiCallRecord{tag_, call, value});
    return MidiStatus::ok;
}

MidiStatus RecordingMidiDevice::QueryCapabilities(MidiDeviceCapabilities& capabilities) {
    const MidiStatus status = Record(MidiCall::queryCapabilities, 0);
    if (status != MidiStatus::ok) return status;
    // The query is already logged when it fails here, and capabilities stays untouched.
    if (options.capabilitiesFail) return MidiStatus::failed;
    capabilities.name = name_;
    capabilities.hasVolumeControl = !options.noVolumeControl;
    return MidiStatus::ok;
}

MidiStatus RecordingMidiDevice::Open() {
    return Record(MidiCall::open, 0);
}

MidiStatus RecordingMidiDevice::SendShortMessage(std::uint32_t message) {
    return Record(MidiCall::shortMessage, message);
}

MidiStatus RecordingMidiDevice::SetVolume(std::uint32_t volumeWord) {
    const MidiStatus status = Record(MidiCall::setVolume, volumeWord);
    // A refused volume call still stays in the log. When the device has vanished too, gone wins
    // over unsupported.
    if (status == MidiStatus::ok && options.noVolumeControl) return MidiStatus::unsupported;
    return status;
}

MidiStatus RecordingMidiDevice::Reset() {
    return Record(MidiCall::reset, 0);
}

void RecordingMidiDevice::Close() {
    Record(MidiCall::close, 0);
}

RecordingMidiDevice* AddRecordingMidiDevice(std::u16string name, RecordingDeviceOptions options) {
    auto device =
        std::make_unique<RecordingMidiDevice>(MidiOutDeviceCount(), std::move(name), options);
    // Taken before the move, which leaves device empty.
    RecordingMidiDevice* kept = device.get();
    AddMidiOutDevice(std::move(device));
    return kept;
}

// A live reference: later calls and clearing show through it, so copy it to keep a snapshot.
const std::vector<MidiCallRecord>& RecordedMidiCalls() {
    return Log();
}

void ClearRecordedMidiCalls() {
    Log().clear();
}

}  // namespace unixwin
