// The three accelerators: Esc closes, Page Up and Page Down step the volume, and only
// with no Shift, Ctrl or Alt held.
#include "scenario.h"

namespace scenario {
namespace {

class Accelerators : public Scenario {
  protected:
    void SetUp() override {
        Scenario::SetUp();
        AddDevice(u"1st synth");
    }
};

TEST_F(Accelerators, EscClosesFromEveryFocusAndTheRunEndsWithZero) {
    for (int control : {IDC_DEVICE_LIST, IDC_INSTRUMENT_LIST, IDC_VOLUME_SLIDER}) {
        SCOPED_TRACE(control);
        SetUp();
        const int exitCode = Run(Concat({FocusControl(control), {KeyDown(VK_ESCAPE)}}));
        EXPECT_EQ(exitCode, 0);
        EXPECT_FALSE(IsWindow(player.mainWindow));
        ASSERT_GE(calls().size(), 2u);
        EXPECT_EQ(calls().back(), Closed(0));
    }
}

TEST_F(Accelerators, PageKeysStepTheVolumeByFiveWithinTheScale) {
    const struct {
        BYTE key;
        int presses;
        int volume;
    } cases[] = {
        {VK_PRIOR, 1, 55}, {VK_PRIOR, 10, 100}, {VK_PRIOR, 12, 100},
        {VK_NEXT, 1, 45},  {VK_NEXT, 10, 0},    {VK_NEXT, 11, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.key} << " x" << c.presses);
        SetUp();
        Script script;
        for (int i = 0; i < c.presses; ++i) script = Concat({script, Tap(c.key)});
        int slider = -1;
        script.push_back(Checkpoint([&] { slider = SliderPosition(); }));
        script.push_back(KeyDown(VK_ESCAPE));
        Run(script);
        EXPECT_EQ(player.volume, c.volume);
        EXPECT_EQ(slider, c.volume);
        // Every press sets the device again, even at the end of the scale.
        const std::vector<std::uint32_t> words = VolumeWords(calls());
        ASSERT_EQ(words.size(), static_cast<std::size_t>(c.presses));
        const std::uint32_t level = static_cast<std::uint32_t>(c.volume * 65535 / 100);
        EXPECT_EQ(words.back(), level * 0x10001u);
    }
}

TEST_F(Accelerators, ModifiersTurnThePageKeysOff) {
    for (BYTE modifier : {VK_SHIFT, VK_CONTROL, VK_MENU}) {
        for (BYTE key : {VK_PRIOR, VK_NEXT}) {
            SCOPED_TRACE(testing::Message() << int{modifier} << "+" << int{key});
            SetUp();
            Run(Concat({FocusControl(IDC_VOLUME_SLIDER),
                        {Checkpoint(ClearRecordedMidiCalls)},
                        WithModifier(modifier, Tap(key)),
                        {KeyDown(VK_ESCAPE)}}));
            EXPECT_EQ(VolumeWords(calls()), std::vector<std::uint32_t>{});
            EXPECT_EQ(player.volume, -1);  // still as the focusing click on the slider left it
        }
    }
}

TEST_F(Accelerators, HeldPageUpRepeatsTheCommand) {
    Run(Concat({Hold(VK_PRIOR, 6), {KeyDown(VK_ESCAPE)}}));
    // The first key-down and six repeats: 50 + 7 x 5 = 85.
    EXPECT_EQ(player.volume, 85);
    EXPECT_EQ(VolumeWords(calls()).size(), 7u);
}

TEST_F(Accelerators, ModifiedEscDoesNotClose) {
    Run(Concat({WithModifier(VK_SHIFT, Tap(VK_ESCAPE)), {KeyDown('D'), KeyDown(VK_ESCAPE)}}));
    // The dialog was still there to play D after Shift+Esc.
    EXPECT_EQ(ShortMessages(calls()), std::vector<std::uint32_t>{0x007F3C90});
}

}  // namespace
}  // namespace scenario
