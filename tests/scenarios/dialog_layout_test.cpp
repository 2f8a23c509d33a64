// The dialog as the program's own template builds it: place, sizes, focus and icons.
#include <ostream>

#include "scenario.h"

// Found by argument lookup, RECT being the platform's global type.
bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
// GoogleTest finds this by argument lookup as well, and a failed comparison then prints the four
// edges instead of raw bytes.
void PrintTo(const RECT& r, std::ostream* out) {
    *out << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

namespace scenario {
namespace {

// Readings are copied here while the dialog is alive, because its windows are gone by the time Run
// returns and the tests compare them.
struct Layout {
    WindowView dialog;
    RECT device{}, instrument{}, slider{};
    ComboBoxView openedDevices, openedInstruments;
    HWND focus = nullptr;
    IconView bigIcon, smallIcon;
};

RECT ScreenRectOf(HWND window) {
    // Zeroed first, so a failed call yields an empty rectangle rather than stray values.
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

// Moves a screen rectangle to the origin of another. With the client area at 412, 342, a list at
// {423, 353, 602, 372} becomes {11, 11, 190, 30}.
RECT Relative(const RECT& rect, const RECT& to) {
    return RECT{rect.left - to.left, rect.top - to.top, rect.right - to.left, rect.bottom - to.top};
}

class DialogLayout : public Scenario {
  protected:
    void SetUp() override {
        Scenario::SetUp();
        // Seven names are more than the five rows the opened device list shows, so the row limit
        // is put to the test.
        for (const char16_t* name : {u"d0", u"d1", u"d2", u"d3", u"d4", u"d5", u"d6"})
            AddDevice(name);
    }
    Layout layout;

    // Builds the script without running it; the checkpoints fill the layout only during Run,
    // through the captured fixture. Each list is pressed open, read, then clicked shut before the
    // next step: the opened device list would cover the instrument box, and the final Esc is meant
    // for the dialog.
    Script Survey() {
        return Concat({{Checkpoint([this] {
                           ViewWindow(player.mainWindow, layout.dialog);
                           layout.device = ScreenRectOf(player.deviceList);
                           layout.instrument = ScreenRectOf(player.instrumentList);
                           layout.slider = ScreenRectOf(player.volumeSlider);
                           // Read before the presses below, since pressing a combo box moves the
                           // focus to it.
                           layout.focus = GetFocus();
                           ViewWindowIcon(player.mainWindow, true, layout.bigIcon);
                           ViewWindowIcon(player.mainWindow, false, layout.smallIcon);
                       })},
                       {Press(OnControlCentre(IDC_DEVICE_LIST)),
                        Checkpoint([this] { layout.openedDevices = ComboOf(IDC_DEVICE_LIST); })},
                       Click(OnControlCentre(IDC_DEVICE_LIST)),
                       {Press(OnControlCentre(IDC_INSTRUMENT_LIST)), Checkpoint([this] {
                            layout.openedInstruments = ComboOf(IDC_INSTRUMENT_LIST);
                        })},
                       Click(OnControlCentre(IDC_INSTRUMENT_LIST)),
                       {KeyDown(VK_ESCAPE)}});
    }
};

TEST_F(DialogLayout, TheTemplateInPixelsCentredOnTheScreen) {
    Run(Survey());
    EXPECT_EQ(layout.dialog.text, u"Fenu");
    // 133 x 64 dialog units at 6 x 13 base units, in a 3-pixel frame with a 20-pixel
    // caption, centred on the 1024 x 768 screen.
    const RECT client = layout.dialog.clientRect;
    // A horizontal unit is a quarter of the base width and a vertical one an eighth of the base
    // height: 133 * 6 / 4 = 199.5, rounded to 200, and 64 * 13 / 8 = 104. The frame and caption
    // make the window 206 x 130, so its corner lies at (1024 - 206) / 2 = 409 and (768 - 130) / 2
    // = 319.
    EXPECT_EQ(client.right - client.left, 200);
    EXPECT_EQ(client.bottom - client.top, 104);
    EXPECT_EQ(layout.dialog.rect, (RECT{409, 319, 615, 449}));
    // Controls at 7,7 / 7,23 / 7,42 units; the closed combo boxes are 19 pixels high.
    EXPECT_EQ(Relative(layout.device, client), (RECT{11, 11, 190, 30}));
    // The tops follow the same rule: 23 * 13 / 8 = 37.375 gives 37, and 42 * 13 / 8 = 68.25 gives
    // 68.
    EXPECT_EQ(Relative(layout.instrument, client), (RECT{11, 37, 190, 56}));
    EXPECT_EQ(Relative(layout.slider, client), (RECT{11, 68, 190, 92}));
    EXPECT_TRUE(layout.dialog.visible);
    EXPECT_TRUE(layout.dialog.active);
}

TEST_F(DialogLayout, OpenedListsShowFiveDevicesAndSixteenInstruments) {
    Run(Survey());
    EXPECT_TRUE(layout.openedDevices.dropped);
    EXPECT_EQ(layout.openedDevices.visibleEntries, 5);
    EXPECT_EQ(layout.openedDevices.items.size(), 7u);
    EXPECT_TRUE(layout.openedInstruments.dropped);
    EXPECT_EQ(layout.openedInstruments.visibleEntries, 16);
    EXPECT_EQ(layout.openedInstruments.items.size(), 128u);
    // Entries count from zero, as MIDI program numbers do. This one also shows that a name outside
    // ASCII arrives intact.
    EXPECT_EQ(layout.openedInstruments.items[77], u"尺八");
}

TEST_F(DialogLayout, FewerDevicesThanRowsShrinkTheOpenedList) {
    // Calls the base version directly to drop the seven devices that the fixture's own SetUp has
    // already added.
    Scenario::SetUp();
    AddDevice(u"only");
    AddDevice(u"two");
    Run(Survey());
    EXPECT_EQ(layout.openedDevices.visibleEntries, 2);
}

TEST_F(DialogLayout, TheFirstTabStopHasTheFocusOnceShown) {
    Run(Survey());
    EXPECT_EQ(layout.focus, player.deviceList);
}

TEST_F(DialogLayout, BothIconsComeFromTheResources) {
    Run(Survey());
    EXPECT_EQ(layout.bigIcon.width, 32);
    EXPECT_EQ(layout.bigIcon.height, 32);
    EXPECT_EQ(layout.smallIcon.width, 16);
    EXPECT_EQ(layout.smallIcon.height, 16);
    // Checked before the pixels are indexed, as an empty image would have no element 0.
    ASSERT_EQ(layout.bigIcon.argb.size(), 32u * 32u);
    // The drawing's corners: a red band on top, transparent nowhere there.
    EXPECT_EQ(layout.bigIcon.argb[0] >> 24, 0xFFu);
    // The mask removes the alpha byte, so this compares the colour alone.
    EXPECT_EQ(layout.smallIcon.argb[0] & 0x00FFFFFFu, 0x00E2543Cu);
}

TEST_F(DialogLayout, TheShowModeDecidesVisibilityAndActivation) {
    const struct {
        int showMode;
        bool visible;
        bool active;
    } cases[] = {
        {SW_SHOWNORMAL, true, true},
        {SW_SHOWDEFAULT, true, true},
        {SW_SHOWNOACTIVATE, true, false},
        {SW_HIDE, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.showMode);
        SetUp();
        WindowView dialog;
        HWND focus = nullptr;
        // The close box ends each case because it does not depend on the focus: a dialog shown
        // inactive or hidden has none, and a key press would have no window to go to.
        const int exitCode = Run({Checkpoint([&] {
                                      ViewWindow(player.mainWindow, dialog);
                                      focus = GetFocus();
                                  }),
                                  CloseBox()},
                                 c.showMode);
        EXPECT_EQ(dialog.visible, c.visible);
        EXPECT_EQ(dialog.active, c.active);
        EXPECT_EQ(focus, c.active ? player.deviceList : nullptr);
        EXPECT_EQ(exitCode, 0);
    }
}

}  // namespace
}  // namespace scenario
