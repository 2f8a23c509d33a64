// Every way to close: the reset silences what sounds, the port closes, the dialog goes,
// and WinMain returns 0.
#include "scenario.h"

namespace scenario {
namespace {

// One device is registered, so it gets ID 0, the number in each expected MIDI call below.
class Closing : public Scenario {
  protected:
    void SetUp() override {
        Scenario::SetUp();
        AddDevice(u"1st synth");
    }
};

TEST_F(Closing, EveryCloseRequestResetsThenClosesThePort) {
    const struct {
        const char* how;
        Script steps;
    } cases[] = {
        {"Esc", {KeyDown(VK_ESCAPE)}},
        {"close box", {CloseBox()}},
        {"Alt+F4", WithModifier(VK_MENU, {KeyDown(VK_F4)})},
        {"Alt+F4 on the slider",
         Concat({FocusControl(IDC_VOLUME_SLIDER), WithModifier(VK_MENU, {KeyDown(VK_F4)})})},
        {"IDCANCEL", {Checkpoint([] {
             // Posted, not sent, so the command waits in the queue and the message loop handles it
             // after the checkpoint has returned.
             PostMessageW(player.mainWindow, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
         })}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // The framework has already run SetUp once; each case repeats it to start over with one
        // device at ID 0.
        SetUp();
        const int exitCode = Run(c.steps);
        EXPECT_EQ(exitCode, 0);
        EXPECT_FALSE(IsWindow(player.mainWindow));
        const std::vector<MidiCallRecord> all = calls();
        // The index below is unsigned and would wrap round with fewer than two calls, so the test
        // stops here first.
        ASSERT_GE(all.size(), 2u);
        EXPECT_EQ(all[all.size() - 2], WasReset(0));
        EXPECT_EQ(all.back(), Closed(0));
    }
}

TEST_F(Closing, KeysHeldAtCloseAreResetAndTheirKeyUpsSendNothing) {
    // The key-ups come before the program has even handled the Esc.
    const int exitCode =
        Run({KeyDown('D'), KeyDown('G'), Together({KeyDown(VK_ESCAPE), KeyUp('D'), KeyUp('G')})});
    EXPECT_EQ(exitCode, 0);
    // Neither note gets a note-off (0x3C and 0x40 stay on, at velocity 0x7F), so the reset is what
    // silences them.
    EXPECT_EQ(calls(), (std::vector<MidiCallRecord>{Note(0, 0x007F3C90), Note(0, 0x007F4090),
                                                    WasReset(0), Closed(0)}));
}

TEST_F(Closing, MessagesForTheGoneDialogAreDropped) {
    HWND dialog = nullptr;
    HWND slider = nullptr;
    Run({Checkpoint([&] {
             dialog = player.mainWindow;
             slider = player.volumeSlider;
         }),
         KeyDown(VK_ESCAPE)});
    // A null handle would pass the IsWindow checks too; this proves that the checkpoint ran.
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_FALSE(IsWindow(slider));
    // The slider starts at 50, so 0 is the answer of a missing window, not a position.
    EXPECT_EQ(SendMessageW(slider, TBM_GETPOS, 0, 0), 0);
    EXPECT_EQ(SendMessageW(dialog, WM_CLOSE, 0, 0), 0);
    EXPECT_FALSE(PostMessageW(dialog, WM_KEYDOWN, 'D', KeyLParam('D', true)));
    EXPECT_EQ(calls().back(), Closed(0));  // nothing after the close
}

}  // namespace
}  // namespace scenario
