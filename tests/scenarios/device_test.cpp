// Which device the program plays on: the list, the port at start, and the switch.
#include "midi_device_names.h"
#include "scenario.h"

namespace scenario {
namespace {

constexpr std::uint32_t kVolume50 = 0x7FFF7FFF;
constexpr std::uint32_t kFirstProgram = 0x000000C0;

struct SelectionStep {
    Script keys;
    int selection;
};

class Devices : public Scenario {
  protected:
    // Plays the steps' keys on the focused device list, then Esc, and checks the list's
    // selection after each step.
    template <size_t N>
    void ExpectDeviceSelections(const SelectionStep (&steps)[N]) {
        std::vector<int> seen;
        Script script;
        for (const SelectionStep& step : steps) {
            script = Concat({script, step.keys});
            script.push_back(
                Checkpoint([&] { seen.push_back(ComboOf(IDC_DEVICE_LIST).selection); }));
        }
        script.push_back(KeyDown(VK_ESCAPE));
        Run(script);
        std::vector<int> expected;
        for (const SelectionStep& step : steps) expected.push_back(step.selection);
        EXPECT_EQ(seen, expected);
    }
};

TEST_F(Devices, AtStartTheListShowsTheFirstDeviceWhileTheMapperPlays) {
    AddDevice(u"Alpha");
    AddDevice(u"Beta");
    ComboBoxView list;
    Run({Checkpoint([&] { list = ComboOf(IDC_DEVICE_LIST); }), KeyDown('D'), KeyDown(VK_ESCAPE)});
    EXPECT_EQ(list.items, (std::vector<std::u16string>{u"Alpha", u"Beta"}));
    EXPECT_EQ(list.selection, 0);
    // The mapper is device 0; the start volume goes to the shown device's ID.
    EXPECT_EQ(WithoutQueries(startCalls),
              (std::vector<MidiCallRecord>{Opened(0), Volume(0, kVolume50)}));
    EXPECT_EQ(calls().front(), Note(0, 0x007F3C90));
}

TEST_F(Devices, NoDevicesLeavesTheProgramRunningSilently) {
    ComboBoxView list;
    std::u16string shown = u"?";
    const int exitCode = Run({Checkpoint([&] {
                                  list = ComboOf(IDC_DEVICE_LIST);
                                  shown = ShownText(IDC_DEVICE_LIST);
                              }),
                              KeyDown('D'), KeyUp('D'), Tap(VK_PRIOR).front(), KeyDown(VK_ESCAPE)});
    EXPECT_TRUE(list.items.empty());
    EXPECT_EQ(shown, u"");
    EXPECT_EQ(player.deviceId, 0);
    EXPECT_EQ(player.volume, 55);
    EXPECT_EQ(exitCode, 0);
}

// Starting from the list's first entry, the steps make the device list switch; each
// case names the devices, the keys and the device the port then opens.
TEST_F(Devices, TheSwitchFindsTheDeviceByName) {
    const struct {
        const char* what;
        std::vector<std::u16string> names;
        BYTE key;
        int entries;
        int opened;
    } cases[] = {
        {"duplicate names: the lowest ID wins", {u"Same", u"Other", u"Same"}, VK_END, 3, 0},
        {"ASCII letters fold", {u"piano", u"PIANO"}, VK_DOWN, 2, 0},
        {"other letters do not", {u"Émile", u"émile"}, VK_DOWN, 2, 1},
        {"Greek letters do not", {u"Σ synth", u"σ synth"}, VK_DOWN, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        for (const std::u16string& name : c.names) AddDevice(name);
        int entries = 0;
        Run({Checkpoint([&] { entries = static_cast<int>(ComboOf(IDC_DEVICE_LIST).items.size()); }),
             KeyDown(c.key), KeyDown(VK_ESCAPE)});
        EXPECT_EQ(entries, c.entries);
        EXPECT_EQ(player.deviceId, c.opened);
        EXPECT_EQ(calls(),
                  (std::vector<MidiCallRecord>{
                      WasReset(0), Closed(0), Opened(c.opened), Volume(c.opened, kVolume50),
                      Note(c.opened, kFirstProgram), WasReset(c.opened), Closed(c.opened)}));
    }
}

// Ports whose names agree in their first 31 units, or in all of them, are registered
// under names told apart, so the program opens each through its own entry.
TEST_F(Devices, PortsOfOneNameAreEachOpenedThroughTheirEntry) {
    const struct {
        const char* what;
        std::vector<std::u16string> ports;
    } cases[] = {
        {"a four-port interface",
         {u"Sixteen-In Interface Pro  MIDI 1", u"Sixteen-In Interface Pro  MIDI 2",
          u"Sixteen-In Interface Pro  MIDI 3", u"Sixteen-In Interface Pro  MIDI 4"}},
        {"two synths of one model", {u"USB Synth MIDI 1", u"USB Synth MIDI 1"}},
        {"a port named as the built-in synth", {u"FENU Built-in GM Synth"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        const std::u16string synth = u"Fenu Built-in GM Synth";
        AddDevice(synth);
        for (const std::u16string& name : DistinctDeviceNames(c.ports, {synth})) AddDevice(name);
        std::vector<int> opened, wanted;
        Script script = FocusControl(IDC_DEVICE_LIST);
        for (std::size_t entry = 1; entry <= c.ports.size(); ++entry) {
            script.push_back(KeyDown(VK_DOWN));
            script.push_back(Checkpoint([&] { opened.push_back(player.deviceId); }));
            wanted.push_back(static_cast<int>(entry));
        }
        script.push_back(KeyDown(VK_ESCAPE));
        Run(script);
        EXPECT_EQ(opened, wanted);
    }
}

TEST_F(Devices, AFailingQueryLeavesItsDeviceOutOfTheList) {
    AddDevice(u"Broken", RecordingDeviceOptions{true, false, false});
    AddDevice(u"Works");
    ComboBoxView list;
    Run({Checkpoint([&] { list = ComboOf(IDC_DEVICE_LIST); }), KeyDown(VK_PRIOR),
         KeyDown(VK_ESCAPE)});
    EXPECT_EQ(list.items, std::vector<std::u16string>{u"Works"});
    // Start: the mapper opens device 0 and the start volume goes to the shown device, 1.
    EXPECT_EQ(WithoutQueries(startCalls),
              (std::vector<MidiCallRecord>{Opened(0), Volume(1, kVolume50)}));
    // Before any switch, Page Up sets device 0.
    EXPECT_EQ(calls().front(), Volume(0, 0x8CCC8CCC));
}

TEST_F(Devices, EveryQueryFailingMatchesDeviceZerosEmptyName) {
    AddDevice(u"One", RecordingDeviceOptions{true, false, false});
    AddDevice(u"Two", RecordingDeviceOptions{true, false, false});
    ComboBoxView list;
    Run({Checkpoint([&] { list = ComboOf(IDC_DEVICE_LIST); }), KeyDown(VK_ESCAPE)});
    EXPECT_TRUE(list.items.empty());
    EXPECT_EQ(WithoutQueries(startCalls),
              (std::vector<MidiCallRecord>{Opened(0), Volume(0, kVolume50)}));
}

TEST_F(Devices, ASwitchDeliversVolumeThenProgramToTheNewDevice) {
    AddDevice(u"Alpha");
    AddDevice(u"Beta");
    Run(Concat({Tap(VK_PRIOR),
                PickComboEntry(IDC_INSTRUMENT_LIST, 40),
                FocusControl(IDC_DEVICE_LIST),
                {Checkpoint(ClearRecordedMidiCalls)},
                Tap(VK_DOWN),
                {KeyDown(VK_ESCAPE)}}));
    // The old port is reset and closed before the new one opens with the held volume
    // (55) and the instrument still selected (40).
    EXPECT_EQ(calls(),
              (std::vector<MidiCallRecord>{WasReset(0), Closed(0), Opened(1), Volume(1, 0x8CCC8CCC),
                                           Note(1, 0x000028C0), WasReset(1), Closed(1)}));
}

TEST_F(Devices, MovingBetweenEntriesOfOneNameSwitchesEveryTime) {
    AddDevice(u"Same");
    AddDevice(u"Same");
    Run({KeyDown(VK_DOWN), KeyDown(VK_UP), KeyDown(VK_ESCAPE)});
    const std::vector<MidiCallRecord> once{WasReset(0), Closed(0), Opened(0), Volume(0, kVolume50),
                                           Note(0, kFirstProgram)};
    std::vector<MidiCallRecord> expected = once;
    expected.insert(expected.end(), once.begin(), once.end());
    expected.push_back(WasReset(0));
    expected.push_back(Closed(0));
    EXPECT_EQ(calls(), expected);
}

TEST_F(Devices, ALetterOnTheDeviceListPlaysOnTheOldPortThenSwitches) {
    AddDevice(u"Alpha");
    AddDevice(u"Delta");
    Run({KeyDown('D'), KeyUp('D'), KeyDown(VK_ESCAPE)});
    EXPECT_EQ(calls(),
              (std::vector<MidiCallRecord>{Note(0, 0x007F3C90), WasReset(0), Closed(0), Opened(1),
                                           Volume(1, kVolume50), Note(1, kFirstProgram),
                                           Note(1, 0x00003C90), WasReset(1), Closed(1)}));
}

// A typed character picks the next entry after the selection that begins with it,
// ASCII case folded, wrapping round; no other letter folds.
TEST_F(Devices, TheDeviceListFindsEntriesByTheirFirstCharacter) {
    for (const char16_t* name : {u"bass", u"Zither", u"bell", u"Échos", u"zheng"}) AddDevice(name);
    const SelectionStep steps[] = {
        {Tap('B'), 2},                          // after 0, "bell"
        {Tap('B'), 0},                          // wraps to "bass"
        {WithModifier(VK_SHIFT, Tap('Z')), 1},  // 'Z' finds "Zither"
        {Tap('Z'), 4},                          // 'z' finds "zheng"
        {Tap('E'), 4},                          // "Échos" does not begin with E
        {Tap('Q'), 4},
    };
    ExpectDeviceSelections(steps);
}

TEST_F(Devices, TheDeviceListsKeysMoveItsSelection) {
    for (const char16_t* name : {u"d0", u"d1", u"d2", u"d3", u"d4", u"d5", u"d6", u"d7"})
        AddDevice(name);
    // Page Up and Page Down are the volume's accelerators and never reach the list;
    // with Shift held they do, and page by the opened list's five entries less one.
    const SelectionStep steps[] = {
        {Tap(VK_DOWN), 1},
        {Tap(VK_RIGHT), 2},
        {Tap(VK_UP), 1},
        {Tap(VK_LEFT), 0},
        {Tap(VK_LEFT), 0},
        {Tap(VK_NEXT), 0},
        {WithModifier(VK_SHIFT, Tap(VK_NEXT)), 4},
        {Tap(VK_END), 7},
        {WithModifier(VK_SHIFT, Tap(VK_PRIOR)), 3},
        {Tap(VK_HOME), 0},
    };
    ExpectDeviceSelections(steps);
    // Each change is one switch.
    int opens = 0;
    for (const MidiCallRecord& call : calls()) opens += call.call == MidiCall::open;
    EXPECT_EQ(opens, 8);
}

TEST_F(Devices, AVanishedDeviceLeavesTheProgramSilentUntilItIsBack) {
    AddDevice(u"Stays");
    RecordingMidiDevice* leaving = AddDevice(u"Leaves");
    Run({Checkpoint([&] { leaving->options.vanished = true; }), KeyDown(VK_DOWN), KeyDown('D'),
         KeyUp('D'), Checkpoint([&] { leaving->options.vanished = false; }), KeyDown(VK_UP),
         KeyDown(VK_DOWN), KeyDown(VK_ESCAPE)});
    // Its name matches nothing any more: the lookup yields the count, 2, whose open and
    // volume fail quietly; the next switch finds it again.
    EXPECT_EQ(calls(), (std::vector<MidiCallRecord>{
                           WasReset(0), Closed(0),  // to "Leaves": gone
                           Opened(0), Volume(0, kVolume50), Note(0, kFirstProgram),  // back
                           WasReset(0), Closed(0), Opened(1), Volume(1, kVolume50),
                           Note(1, kFirstProgram), WasReset(1), Closed(1)}));
    EXPECT_EQ(player.deviceId, 1);
}

TEST_F(Devices, ADeviceWithoutVolumeControlKeepsTheHeldVolume) {
    AddDevice(u"No volume", RecordingDeviceOptions{false, true, false});
    int slider = 0;
    Run({KeyDown(VK_PRIOR), Checkpoint([&] { slider = SliderPosition(); }), KeyDown('D'),
         KeyDown(VK_ESCAPE)});
    EXPECT_EQ(player.volume, 55);
    EXPECT_EQ(slider, 55);
    EXPECT_EQ(calls()[1], Note(0, 0x007F3C90));
}

}  // namespace
}  // namespace scenario
