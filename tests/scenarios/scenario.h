// The fixture every scenario shares: a fresh layer, fresh program state and recording
// MIDI devices; a run of the program's own WinMain driven by a headless script.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless.h"
#include "midi_registry.h"
#include "recording_midi_device.h"
#include "res/resource_ids.h"
#include "shell/player_state.h"

namespace scenario {

using namespace unixwin;
using namespace unixwin::headless;

MidiCallRecord Note(int device, std::uint32_t message);  // a short message
MidiCallRecord Volume(int device, std::uint32_t word);
MidiCallRecord Opened(int device);
MidiCallRecord WasReset(int device);
MidiCallRecord Closed(int device);

std::vector<MidiCallRecord> WithoutQueries(const std::vector<MidiCallRecord>& calls);
std::vector<std::uint32_t> ShortMessages(const std::vector<MidiCallRecord>& calls);
std::vector<std::uint32_t> VolumeWords(const std::vector<MidiCallRecord>& calls);

// The lParam the platform gives a key message with no repeat: repeat count 1, the
// key's scan code, and for a key-up the previous-state and transition bits.
LPARAM KeyLParam(BYTE virtualKey, bool down);

// Steps that give a control the focus the way a user does: a click. The combo boxes
// open on the click and close again on a second one, changing nothing; the slider
// is clicked on its thumb.
Script FocusControl(int controlId);

std::u16string ShownText(int controlId);
ComboBoxView ComboOf(int controlId);
int SliderPosition();

class Scenario : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    RecordingMidiDevice* AddDevice(std::u16string name, RecordingDeviceOptions options = {});

    // Runs WinMain to its end. The calls the devices saw during start-up are kept apart
    // from those after it, which calls() answers. A run that needed the script's
    // safety close fails the test.
    int Run(Script script, int showMode = SW_SHOWNORMAL);

    // Device calls after start-up, capability queries left out.
    std::vector<MidiCallRecord> calls() const;
    std::vector<MidiCallRecord> startCalls;
    std::vector<MidiCallRecord> allCallsAfterStart;
};

}  // namespace scenario
