// One key press, from whichever window holds the focus, to the note messages on the port.
#include "scenario.h"

namespace scenario {
namespace {

constexpr std::uint32_t kNoteOnD = 0x007F3C90;
constexpr std::uint32_t kNoteOffD = 0x00003C90;

class KeyRoad : public Scenario {
  protected:
    void SetUp() override {
        Scenario::SetUp();
        // No name starts with a letter the tests type, so the device list's own
        // letter search never switches the device here.
        AddDevice(u"1st synth");
    }
};

TEST_F(KeyRoad, DPlaysMiddleCFromEachControl) {
    for (int control : {IDC_DEVICE_LIST, IDC_INSTRUMENT_LIST, IDC_VOLUME_SLIDER}) {
        SCOPED_TRACE(control);
        SetUp();
        bool focusedThere = false;
        std::vector<std::uint32_t> played;
        const int exitCode =
            Run(Concat({FocusControl(control),
                        {Checkpoint([&] {
                            focusedThere = GetFocus() == GetDlgItem(player.mainWindow, control);
                            ClearRecordedMidiCalls();
                        })},
                        Tap('D'),
                        {Checkpoint([&] { played = ShortMessages(RecordedMidiCalls()); })},
                        {KeyDown(VK_ESCAPE)}}));
        EXPECT_TRUE(focusedThere);
        EXPECT_EQ(played, (std::vector<std::uint32_t>{kNoteOnD, kNoteOffD}));
        EXPECT_EQ(exitCode, 0);
    }
}

// When the dialog itself holds the focus the platform posts the key messages to it.
TEST_F(KeyRoad, DPlaysMiddleCFromTheDialog) {
    std::vector<std::uint32_t> played;
    Run({Checkpoint([] {
             PostMessageW(player.mainWindow, WM_KEYDOWN, 'D', KeyLParam('D', true));
             PostMessageW(player.mainWindow, WM_KEYUP, 'D', KeyLParam('D', false));
         }),
         Checkpoint([&] { played = ShortMessages(RecordedMidiCalls()); }), KeyDown(VK_ESCAPE)});
    EXPECT_EQ(played, (std::vector<std::uint32_t>{kNoteOnD, kNoteOffD}));
}

TEST_F(KeyRoad, AutoRepeatSoundsOneNoteOn) {
    for (int control : {IDC_DEVICE_LIST, IDC_INSTRUMENT_LIST, IDC_VOLUME_SLIDER}) {
        SCOPED_TRACE(control);
        SetUp();
        Run(Concat({FocusControl(control),
                    {Checkpoint(ClearRecordedMidiCalls)},
                    Hold('D', 5),
                    {KeyDown(VK_ESCAPE)}}));
        EXPECT_EQ(ShortMessages(calls()), (std::vector<std::uint32_t>{kNoteOnD, kNoteOffD}));
    }
}

TEST_F(KeyRoad, KeysOutsideTheMapAreSilent) {
    // E, Y and P stand where a piano has no black key. Esc's key-up is not an
    // accelerator, so it reaches the focus like any other key-up.
    const BYTE silent[] = {'E', 'Y', 'P', 'Q', '0', '1', '5', '9', VK_SPACE, VK_NUMPAD0, VK_OEM_5};
    Script script;
    for (BYTE key : silent) script = Concat({script, Tap(key)});
    script.push_back(KeyUp(VK_ESCAPE));
    script.push_back(KeyDown(VK_ESCAPE));
    Run(script);
    EXPECT_EQ(ShortMessages(calls()), std::vector<std::uint32_t>{});
}

TEST_F(KeyRoad, TheTwentyKeysPlayAThirdToE5) {
    const struct {
        BYTE key;
        std::uint32_t noteOn;
    } cases[] = {
        {'A', 0x007F3990},         {'W', 0x007F3A90},      {'L', 0x007F4790},
        {VK_OEM_PLUS, 0x007F4890}, {VK_OEM_3, 0x007F4990}, {VK_OEM_1, 0x007F4A90},
        {VK_OEM_4, 0x007F4B90},    {VK_OEM_6, 0x007F4C90},
    };
    Script script;
    std::vector<std::uint32_t> expected;
    for (const auto& c : cases) {
        script = Concat({script, Tap(c.key)});
        expected.push_back(c.noteOn);
        expected.push_back(c.noteOn & 0x0000FFFF);
    }
    script.push_back(KeyDown(VK_ESCAPE));
    Run(script);
    EXPECT_EQ(ShortMessages(calls()), expected);
}

TEST_F(KeyRoad, ShiftAndCtrlStillPlayAltDoesNot) {
    const struct {
        BYTE modifier;
        std::vector<std::uint32_t> played;
    } cases[] = {
        {VK_SHIFT, {0x007F3990, 0x00003990}},
        {VK_CONTROL, {0x007F3990, 0x00003990}},
        {VK_MENU, {}},  // WM_SYSKEYDOWN: not a note
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.modifier);
        SetUp();
        Run(Concat({WithModifier(c.modifier, Tap('A')), {KeyDown(VK_ESCAPE)}}));
        EXPECT_EQ(ShortMessages(calls()), c.played);
    }
}

TEST_F(KeyRoad, TwoKeysHeldSoundTogether) {
    Run({KeyDown('D'), KeyDown('G'), KeyUp('D'), KeyUp('G'), KeyDown(VK_ESCAPE)});
    EXPECT_EQ(ShortMessages(calls()),
              (std::vector<std::uint32_t>{kNoteOnD, 0x007F4090, kNoteOffD, 0x00004090}));
}

TEST_F(KeyRoad, KeyUpWithoutItsKeyDownStillSendsTheNoteOff) {
    Run({KeyUp('D'), KeyDown(VK_ESCAPE)});
    EXPECT_EQ(ShortMessages(calls()), std::vector<std::uint32_t>{kNoteOffD});
}

}  // namespace
}  // namespace scenario
