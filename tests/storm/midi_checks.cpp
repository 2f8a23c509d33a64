/*
 * Judges logged MIDI calls one by one against a ledger of the open device and the notes sounding
 * on each device. ApplyCall has to see the calls in the order they were made, since an open, close
 * or short message is judged by what came before it. A refused short message or volume word is
 * still counted, but no refusal changes the open device or the notes.
 */
#include "midi_checks.h"

#include <cstdio>

namespace {
std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}
}  // namespace

bool IsValidShortMessage(std::uint32_t message) {
    const std::uint32_t status = message & 0xFF;
    const std::uint32_t first = (message >> 8) & 0xFF;
    const std::uint32_t second = (message >> 16) & 0xFF;
    // 0x007F3C90 splits into status 0x90, note 0x3C and velocity 0x7F and passes; 0x00403C90 fails
    // on velocity 0x40.
    if ((message >> 24) != 0 || first >= 0x80) return false;
    if (status == 0x90) return second == 0 || second == 0x7F;
    return status == 0xC0 && second == 0;
}

bool IsValidVolumeWord(std::uint32_t word) {
    const std::uint32_t half = word & 0xFFFF;
    if ((word >> 16) != half) return false;
    // Integer division truncates: level 50 gives 32767 (0x7FFF) and level 51 gives 33422, so
    // 0x8000 matches no level.
    for (std::uint32_t v = 0; v <= 100; ++v)
        if ((v * 65535 / 100) == half) return true;
    return false;
}

bool ApplyCall(MidiLedger& ledger, const unixwin::MidiCallRecord& call, std::string& problem) {
    using unixwin::MidiCall;
    if (call.device < 0 || call.device >= kMaxCheckedDevices) {
        problem = "call on unknown device " + std::to_string(call.device);
        return false;
    }
    auto& notes = ledger.sounding[call.device];
    switch (call.call) {
    case MidiCall::queryCapabilities:
        return true;
    case MidiCall::open:
        if (ledger.openDevice != -1) {
            problem = "device " + std::to_string(call.device) + " opened while device " +
                      std::to_string(ledger.openDevice) + " is still open";
            return false;
        }
        ledger.openDevice = call.device;
        ++ledger.opens;
        return true;
    case MidiCall::close:
        if (ledger.openDevice != call.device) {
            problem = "device " + std::to_string(call.device) + " closed but not open";
            return false;
        }
        ledger.openDevice = -1;
        return true;
    case MidiCall::reset:
        ++ledger.resets;
        // A reset silences the device but leaves it open, so openDevice stays as it is.
        notes.fill(false);
        return true;
    case MidiCall::setVolume:
        ++ledger.volumeWords;
        if (!IsValidVolumeWord(call.value)) {
            problem =
                "volume word " + Hex(call.value) + " on device " + std::to_string(call.device);
            return false;
        }
        return true;
    case MidiCall::shortMessage:
        ++ledger.shortMessages;
        if (!IsValidShortMessage(call.value)) {
            problem =
                "short message " + Hex(call.value) + " on device " + std::to_string(call.device);
            return false;
        }
        if (call.device != ledger.openDevice) {
            problem = "short message " + Hex(call.value) + " to device " +
                      std::to_string(call.device) + ", which is not open";
            return false;
        }
        // Velocity decides on or off: 0x007F3C90 sets note 60 and 0x00003C90 clears it. Program
        // changes leave the notes alone.
        if ((call.value & 0xFF) == 0x90) notes[(call.value >> 8) & 0x7F] = (call.value >> 16) != 0;
        return true;
    }
    problem = "unknown call";
    return false;
}

bool ForgetDevice(MidiLedger& ledger, int device) {
    if (device < 0 || device >= kMaxCheckedDevices) return false;
    // Cleared before the open check, so a device that was not open falls silent too, although the
    // result is false.
    ledger.sounding[device].fill(false);
    if (ledger.openDevice != device) return false;
    ledger.openDevice = -1;
    return true;
}

int SoundingNotes(const MidiLedger& ledger, int device) {
    int count = 0;
    for (int d = 0; d < kMaxCheckedDevices; ++d) {
        if (device != -1 && d != device) continue;
        for (bool on : ledger.sounding[d]) count += on;
    }
    return count;
}
