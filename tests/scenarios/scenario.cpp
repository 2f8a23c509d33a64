/*
 * Drives the program's own WinMain with a script and sorts the recorded MIDI calls into lists a
 * test can compare. SetUp clears the window layer, the devices, the recording and player, so
 * devices are added after it and before Run. Run cuts the recording in two at its first
 * checkpoint: what came before goes to startCalls, what came later to allCallsAfterStart, which
 * calls() filters. The helpers that read controls find them through player, so they belong in
 * checkpoints, while the dialog exists.
 */
#include "scenario.h"

#include "keyboard_layout.h"

namespace scenario {

MidiCallRecord Note(int device, std::uint32_t message) {
    return MidiCallRecord{device, MidiCall::shortMessage, message};
}

MidiCallRecord Volume(int device, std::uint32_t word) {
    return MidiCallRecord{device, MidiCall::setVolume, word};
}

MidiCallRecord Opened(int device) {
    return MidiCallRecord{device, MidiCall::open, 0};
}

MidiCallRecord WasReset(int device) {
    return MidiCallRecord{device, MidiCall::reset, 0};
}

MidiCallRecord Closed(int device) {
    return MidiCallRecord{device, MidiCall::close, 0};
}

std::vector<MidiCallRecord> WithoutQueries(const std::vector<MidiCallRecord>& calls) {
    std::vector<MidiCallRecord> kept;
    for (const MidiCallRecord& call : calls) {
        if (call.call != MidiCall::queryCapabilities) kept.push_back(call);
    }
    return kept;
}

std::vector<std::uint32_t> ShortMessages(const std::vector<MidiCallRecord>& calls) {
    std::vector<std::uint32_t> messages;
    for (const MidiCallRecord& call : calls) {
        if (call.call == MidiCall::shortMessage) messages.push_back(call.value);
    }
    return messages;
}

std::vector<std::uint32_t> VolumeWords(const std::vector<MidiCallRecord>& calls) {
    std::vector<std::uint32_t> words;
    for (const MidiCallRecord& call : calls) {
        if (call.call == MidiCall::setVolume) words.push_back(call.value);
    }
    return words;
}

LPARAM KeyLParam(BYTE virtualKey, bool down) {
    LPARAM lParam = 1 | (static_cast<LPARAM>(ScanCodeForKey(virtualKey, nullptr)) << 16);
    // Bits 30 and 31 mark the key-up: with scan code 0x1E the result is 0xC01E0001.
    if (!down) lParam |= (LPARAM{1} << 30) | (LPARAM{1} << 31);
    return lParam;
}

Script FocusControl(int controlId) {
    // A press in the channel would move the slider and send volume words; one on the thumb does
    // not.
    if (controlId == IDC_VOLUME_SLIDER) return Click(OnTrackbarThumb(controlId));
    return Concat({Click(OnControlCentre(controlId)), Click(OnControlCentre(controlId))});
}

std::u16string ShownText(int controlId) {
    WindowView view;
    ViewWindow(GetDlgItem(player.mainWindow, controlId), view);
    return view.text;
}

ComboBoxView ComboOf(int controlId) {
    ComboBoxView view;
    ViewComboBox(GetDlgItem(player.mainWindow, controlId), view);
    return view;
}

int SliderPosition() {
    TrackbarView view;
    ViewTrackbar(player.volumeSlider, view);
    return view.position;
}

void Scenario::SetUp() {
    Stop();
    ResetWindowCore();
    RemoveAllMidiOutDevices();
    ClearRecordedMidiCalls();
    player = PlayerState{};
}

void Scenario::TearDown() {
    // The call is virtual: a derived fixture's SetUp runs here and adds its devices again, and the
    // next SetUp removes them.
    SetUp();
}

RecordingMidiDevice* Scenario::AddDevice(std::u16string name, RecordingDeviceOptions options) {
    return AddRecordingMidiDevice(std::move(name), options);
}

int Scenario::Run(Script script, int showMode) {
    // The first step runs once the dialog is up, shown and given its icons.
    script.insert(script.begin(), Checkpoint([this] {
                      // A later checkpoint that clears the recording shortens what calls() returns
                      // too.
                      startCalls = RecordedMidiCalls();
                      ClearRecordedMidiCalls();
                  }));
    Start(std::move(script));
    static char commandLine[] = "";
    const int exitCode = WinMain(GetModuleHandleW(nullptr), nullptr, commandLine, showMode);
    EXPECT_FALSE(RanDry()) << "the script ended before the program did";
    // WinMain has returned, so the closing reset and close are in this list.
    allCallsAfterStart = RecordedMidiCalls();
    Stop();
    return exitCode;
}

std::vector<MidiCallRecord> Scenario::calls() const {
    return WithoutQueries(allCallsAfterStart);
}

}  // namespace scenario
