// The slider and the volume: dragging, clicks in the channel, and notifications that
// come from elsewhere.
#include "scenario.h"

namespace scenario {
namespace {

// 35 * 65535 / 100 is 22937, or 0x5999, repeated in the high and low halves, one for each stereo
// side.
constexpr std::uint32_t kVolume35 = 0x59995999;

class SliderVolume : public Scenario {
  protected:
    void SetUp() override {
        Scenario::SetUp();
        AddDevice(u"1st synth");
    }
};

// The thumb starts at 50 and each move sends one word: 40 gives 26214, 0x6666, and 30 gives 19660,
// 0x4CCC. Page Up then adds 5 to the 30 the drag left, not to the 50 from the start.
TEST_F(SliderVolume, DragThenPageUpGivesThirtyFive) {
    std::vector<std::uint32_t> whileDragging;
    int afterDrag = 0;
    Run(Concat({{Press(OnTrackbarThumb(IDC_VOLUME_SLIDER)),
                 Move(OnTrackbarPosition(IDC_VOLUME_SLIDER, 40)),
                 Move(OnTrackbarPosition(IDC_VOLUME_SLIDER, 30)),
                 Checkpoint([&] { whileDragging = VolumeWords(RecordedMidiCalls()); }),
                 Release(OnTrackbarPosition(IDC_VOLUME_SLIDER, 30)),
                 Checkpoint([&] { afterDrag = SliderPosition(); })},
                Tap(VK_PRIOR),
                {KeyDown(VK_ESCAPE)}}));
    // The device follows the thumb while it moves.
    EXPECT_EQ(whileDragging, (std::vector<std::uint32_t>{0x66666666, 0x4CCC4CCC}));
    EXPECT_EQ(afterDrag, 30);
    EXPECT_EQ(player.volume, 35);
    EXPECT_EQ(VolumeWords(calls()).back(), kVolume35);
}

// The slider is made 200 pixels wide with its left edge at x = 100. Each click is in
// the channel beside the thumb (at 50, x = 200); the cursor may have moved on by the
// time the notification is handled.
TEST_F(SliderVolume, AChannelClickJumpsTheThumbToTheCursor) {
    // The cases fit a scale that starts 9 pixels inside each edge: (x - 109) * 100 / 182, cut off
    // at 0 and 100. A cursor at 255 gives 146 * 100 / 182 = 80.
    const struct {
        int pressX;
        int cursorX;
        int shown;
    } cases[] = {
        {150, 200, 50},  {109, 109, 0},   {100, 100, 0},
        {291, 291, 100}, {295, 300, 100}, {250, 255, 80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cursorX);
        SetUp();
        int y = 0;
        int shown = -1;
        Script steps{Checkpoint([&] {
            RECT slider;
            // Moving the dialog by 100 - slider.left carries the slider to x = 100: from 130 it
            // goes 30 to the left.
            GetWindowRect(player.volumeSlider, &slider);
            RECT dialog;
            GetWindowRect(player.mainWindow, &dialog);
            // The dialog grows too: its children show only within its client area.
            SetWindowPos(player.mainWindow, nullptr, dialog.left + 100 - slider.left, dialog.top,
                         dialog.right - dialog.left + 40, dialog.bottom - dialog.top, SWP_NOZORDER);
            SetWindowPos(player.volumeSlider, nullptr, 0, 0, 200, slider.bottom - slider.top,
                         SWP_NOMOVE | SWP_NOZORDER);
            // Read again, as the first rectangle is from before the move. A failed ASSERT leaves
            // just this step, not the test.
            GetWindowRect(player.volumeSlider, &slider);
            ASSERT_EQ(slider.left, 100);
            ASSERT_EQ(slider.right, 300);
            y = (slider.top + slider.bottom) / 2;
            ClearRecordedMidiCalls();
        })};
        // Press and move arrive as one step, so the cursor is already at cursorX when the click is
        // handled: pressing at 150 with the cursor at 200 must show 50, not 22. The points are
        // functions because y is known only once the checkpoint has run.
        steps.push_back(Together({Press([&] {
                                      return POINT{c.pressX, y};
                                  }),
                                  Move([&] {
                                      return POINT{c.cursorX, y};
                                  })}));
        steps.push_back(Checkpoint([&] { shown = SliderPosition(); }));
        steps.push_back(Release([&] { return POINT{c.cursorX, y}; }));
        steps.push_back(KeyDown(VK_ESCAPE));
        Run(steps);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(player.volume, -1);
        // For 80 this is 52428, 0xCCCC; multiplying by 0x10001 copies it into both halves,
        // 0xCCCCCCCC.
        const std::uint32_t level = static_cast<std::uint32_t>(c.shown * 65535 / 100);
        // The channel click and the end of the track each apply the shown position.
        EXPECT_EQ(VolumeWords(calls()),
                  (std::vector<std::uint32_t>{level * 0x10001u, level * 0x10001u}));
    }
}

// The width is 119 * 6 / 4 = 178.5, rounded up. The press matches x = 291 on the 200 pixel slider,
// which reads 100; at this width the same spot reads 99.
TEST_F(SliderVolume, TheTemplatesSliderGives99NinePixelsInsideItsRightEdge) {
    int width = 0;
    int shown = -1;
    Run({Checkpoint([&] {
             RECT slider;
             GetWindowRect(player.volumeSlider, &slider);
             width = slider.right - slider.left;
         }),
         Press([] {
             RECT slider;
             GetWindowRect(player.volumeSlider, &slider);
             return POINT{slider.right - 9, (slider.top + slider.bottom) / 2};
         }),
         Checkpoint([&] { shown = SliderPosition(); }), KeyDown(VK_ESCAPE)});
    EXPECT_EQ(width, 179);  // 119 dialog units at 6 pixels per 4
    EXPECT_EQ(shown, 99);
}

TEST_F(SliderVolume, ScrollNotificationsFromElsewhereDoNothing) {
    const struct {
        const char* from;
        // A function, as the handles exist only while the program runs.
        HWND (*sender)();
    } cases[] = {
        {"the device list", [] { return player.deviceList; }},
        {"no window", []() -> HWND { return nullptr; }},
        {"the dialog", [] { return player.mainWindow; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        SetUp();
        Run({Checkpoint([&] {
                 // The position half of wParam is 0, so a TB_THUMBTRACK taken for the slider's
                 // would ask for 0 instead of 50.
                 for (WORD code : {TB_PAGEUP, TB_THUMBTRACK, TB_ENDTRACK})
                     PostMessageW(player.mainWindow, WM_HSCROLL, code,
                                  reinterpret_cast<LPARAM>(c.sender()));
             }),
             KeyDown(VK_ESCAPE)});
        EXPECT_EQ(player.volume, 50);
        EXPECT_EQ(VolumeWords(calls()), std::vector<std::uint32_t>{});
    }
}

TEST_F(SliderVolume, TheSlidersOwnKeysDoNotMoveIt) {
    int position = -1;
    Run(Concat({FocusControl(IDC_VOLUME_SLIDER),
                {Checkpoint(ClearRecordedMidiCalls)},
                Tap(VK_LEFT),
                Tap(VK_DOWN),
                Tap(VK_HOME),
                Tap(VK_END),
                Tap('D'),
                {Checkpoint([&] { position = SliderPosition(); }), KeyDown(VK_ESCAPE)}}));
    EXPECT_EQ(position, 50);
    EXPECT_EQ(VolumeWords(calls()), std::vector<std::uint32_t>{});
    // Packed low byte first: 0x90 is note-on, 0x3C the key, 0x7F the velocity; velocity 0 ends the
    // note. D still plays although the slider has the focus.
    EXPECT_EQ(ShortMessages(calls()), (std::vector<std::uint32_t>{0x007F3C90, 0x00003C90}));
}

}  // namespace
}  // namespace scenario
