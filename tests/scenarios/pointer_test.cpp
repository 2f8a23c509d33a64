// The pointer on the controls: the wheel goes to the window under it, a drag ends when
// the capture is taken away, and an opened list stays on the screen and takes a pick
// made by dragging into it.
#include "scenario.h"

namespace scenario {
namespace {

class Pointer : public Scenario {
  protected:
    void SetUp() override {
        Scenario::SetUp();
        AddDevice(u"1st synth");
        AddDevice(u"2nd synth");
    }
};

std::uint32_t VolumeWordFor(int volume) {
    const std::uint32_t half = static_cast<std::uint32_t>(volume) * 0xFFFF / 100;
    return half << 16 | half;
}

// Each wheel notch lands where the pointer is, whichever control has the focus.
TEST_F(Pointer, TheWheelGoesToTheControlUnderThePointer) {
    const struct {
        const char* what;
        int focused;
        int under;
        int notches;
        std::vector<std::uint32_t> volumes;
        std::vector<std::uint32_t> notes;
        int device;
    } cases[] = {
        // A notch away from the user moves the slider as the Up arrow does.
        {"slider, device list focused, 2 up",
         IDC_DEVICE_LIST,
         IDC_VOLUME_SLIDER,
         2,
         {VolumeWordFor(49), VolumeWordFor(48)},
         {},
         0},
        {"slider, instrument list focused, 3 down",
         IDC_INSTRUMENT_LIST,
         IDC_VOLUME_SLIDER,
         -3,
         {VolumeWordFor(51), VolumeWordFor(52), VolumeWordFor(53)},
         {},
         0},
        {"instrument list, slider focused, 2 down",
         IDC_VOLUME_SLIDER,
         IDC_INSTRUMENT_LIST,
         -2,
         {},
         {0x000002C0},
         0},
        {"device list, slider focused, 1 down",
         IDC_VOLUME_SLIDER,
         IDC_DEVICE_LIST,
         -1,
         {VolumeWordFor(50)},
         {0x000000C0},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        std::vector<std::uint32_t> volumes, notes;
        int device = -1;
        Run(Concat({FocusControl(c.focused),
                    {Checkpoint(ClearRecordedMidiCalls)},
                    {Wheel(c.notches, OnControlCentre(c.under)), Checkpoint([&] {
                         volumes = VolumeWords(RecordedMidiCalls());
                         notes = ShortMessages(RecordedMidiCalls());
                         device = player.deviceId;
                     }),
                     KeyDown(VK_ESCAPE)}}));
        EXPECT_EQ(volumes, c.volumes);
        EXPECT_EQ(notes, c.notes);
        EXPECT_EQ(device, c.device);
    }
}

// The capture taken away mid-drag (the window unmapped, another client's grab) ends
// the drag: later moves with no button held change nothing, and the keys still play.
TEST_F(Pointer, ALostCaptureEndsTheSliderDrag) {
    const struct {
        const char* what;
        Script before;  // pressed on the slider, the capture not yet lost
    } cases[] = {
        {"on the thumb",
         {Press(OnTrackbarThumb(IDC_VOLUME_SLIDER)),
          Move(OnTrackbarPosition(IDC_VOLUME_SLIDER, 70))}},
        {"in the channel", {Press(OnTrackbarPosition(IDC_VOLUME_SLIDER, 90))}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        bool dragging = true;
        HWND capture = nullptr;
        int position = -1, after = -1;
        std::vector<std::uint32_t> volumesAfter, notes;
        Run(Concat({c.before,
                    {Checkpoint([] { InputPointerGrabLost(); }), Checkpoint([&] {
                         TrackbarView view;
                         ViewTrackbar(GetDlgItem(player.mainWindow, IDC_VOLUME_SLIDER), view);
                         dragging = view.dragging;
                         capture = GetCapture();
                         position = view.position;
                         ClearRecordedMidiCalls();
                     }),
                     Move(OnTrackbarPosition(IDC_VOLUME_SLIDER, 10)),
                     Move(OnTrackbarPosition(IDC_VOLUME_SLIDER, 95)),
                     Release(OnTrackbarPosition(IDC_VOLUME_SLIDER, 95))},
                    Tap('A'),
                    {Checkpoint([&] {
                         after = SliderPosition();
                         volumesAfter = VolumeWords(RecordedMidiCalls());
                         notes = ShortMessages(RecordedMidiCalls());
                     }),
                     KeyDown(VK_ESCAPE)}}));
        EXPECT_FALSE(dragging);
        EXPECT_EQ(capture, nullptr);
        EXPECT_EQ(after, position);
        EXPECT_EQ(volumesAfter, std::vector<std::uint32_t>{});
        EXPECT_EQ(notes, (std::vector<std::uint32_t>{0x007F3990, 0x00003990}));
    }
}

// The instrument list (16 entries, 210 pixels) opens below its box when the screen has
// room, above it when not; with room on neither side, where there is more, showing the
// entries that fit. Nothing is off the screen, and every entry can be picked. The
// desktop puts the dialog's client area at the height given.
TEST_F(Pointer, TheOpenedListStaysOnTheScreen) {
    const struct {
        int screenHeight;
        int clientTop;
        bool above;
        int entries;
    } cases[] = {
        {768, 10, false, 16}, {768, 530, true, 16}, {768, 520, true, 16}, {768, 300, false, 16},
        {300, 20, false, 16}, {300, 160, true, 15}, {300, 90, false, 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clientTop);
        SetUp();
        SetScreenSize(1024, c.screenHeight);
        ComboBoxView view;
        RECT field{};
        Run(Concat({{Checkpoint([&] { InputWindowMoved(player.mainWindow, 30, c.clientTop); })},
                    Click(OnControlCentre(IDC_INSTRUMENT_LIST)),
                    {Checkpoint([&] {
                        view = ComboOf(IDC_INSTRUMENT_LIST);
                        GetWindowRect(GetDlgItem(player.mainWindow, IDC_INSTRUMENT_LIST), &field);
                    })},
                    Click(OnControlCentre(IDC_INSTRUMENT_LIST)),
                    PickComboEntry(IDC_INSTRUMENT_LIST, 15),
                    {KeyDown(VK_ESCAPE)}}));
        EXPECT_TRUE(view.dropped);
        EXPECT_EQ(view.visibleEntries, c.entries);
        EXPECT_EQ(view.listRect.bottom - view.listRect.top, c.entries * 13 + 2);
        EXPECT_GE(view.listRect.top, 0);
        EXPECT_LE(view.listRect.bottom, c.screenHeight);
        EXPECT_EQ(view.listRect.bottom == field.top, c.above);
        EXPECT_EQ(view.listRect.top == field.bottom, !c.above);
        EXPECT_EQ(ShortMessages(calls()), std::vector<std::uint32_t>{0x00000FC0});
    }
}

// Pressing on the box opens the list; releasing on an entry after dragging there picks it.
TEST_F(Pointer, ADragFromTheBoxIntoTheListPicksTheEntryReleasedOn) {
    const struct {
        int entry;
        std::uint32_t message;
        int clientTop;
    } cases[] = {{5, 0x000005C0, 10}, {15, 0x00000FC0, 10}, {3, 0x000003C0, 500}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        SetUp();
        bool dropped = true;
        Run(Concat({{Checkpoint([&] { InputWindowMoved(player.mainWindow, 30, c.clientTop); }),
                     Press(OnControlCentre(IDC_INSTRUMENT_LIST)),
                     Move(OnComboEntry(IDC_INSTRUMENT_LIST, 1)),
                     Move(OnComboEntry(IDC_INSTRUMENT_LIST, c.entry)),
                     Release(OnComboEntry(IDC_INSTRUMENT_LIST, c.entry)),
                     Checkpoint([&] { dropped = ComboOf(IDC_INSTRUMENT_LIST).dropped; }),
                     KeyDown(VK_ESCAPE)}}));
        EXPECT_FALSE(dropped);
        EXPECT_EQ(ShortMessages(calls()), std::vector<std::uint32_t>{c.message});
    }
}

}  // namespace
}  // namespace scenario
