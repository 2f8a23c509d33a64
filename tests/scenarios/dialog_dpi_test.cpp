// The dialog on screens of 100, 150 and 200 %: the template's dialog units at the base
// units of the font at that DPI, frames, controls, lists, icons and the slider's clicks
// all growing with it, and the 96-DPI figures as they always were.
#include <cstdlib>
#include <tuple>
#include <utility>
#include <vector>

#include "scenario.h"
#include "window_core.h"

namespace scenario {
namespace {

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

::testing::AssertionResult RectIs(const RECT& got, const RECT& wanted) {
    if (SameRect(got, wanted)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "{" << got.left << ", " << got.top << ", " << got.right << ", " << got.bottom
           << "}, wanted {" << wanted.left << ", " << wanted.top << ", " << wanted.right << ", "
           << wanted.bottom << "}";
}

RECT Relative(const RECT& rect, const RECT& to) {
    return RECT{rect.left - to.left, rect.top - to.top, rect.right - to.left, rect.bottom - to.top};
}

RECT ScreenRectOf(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

// Worked out by hand from the 96-DPI figures: base units 6 x 13 become 9 x 20 at 144
// and 12 x 26 at 192; frame 3, caption 20, edge 2, border 1 grow by DPI / 96, rounded
// half up. The screen is the core's 1024 x 768.
struct DpiLayout {
    int dpi;
    RECT window;
    int clientWidth, clientHeight;
    RECT device, instrument, slider;  // in client pixels
    int itemHeight, fieldHeight;
    int channelInset, thumbWidth;
    int bigIcon, smallIcon;
};
const DpiLayout kLayouts[] = {
    {96,
     {409, 319, 615, 449},
     200,
     104,
     {11, 11, 190, 30},
     {11, 37, 190, 56},
     {11, 68, 190, 92},
     13,
     15,
     9,
     11,
     32,
     16},
    {144,
     {357, 284, 666, 484},
     299,
     160,
     {16, 18, 284, 48},
     {16, 58, 284, 88},
     {16, 105, 284, 143},
     20,
     24,
     14,
     17,
     48,
     24},
    {192,
     {306, 254, 717, 514},
     399,
     208,
     {21, 23, 378, 61},
     {21, 75, 378, 113},
     {21, 137, 378, 186},
     26,
     30,
     18,
     21,
     64,
     32},
};

class DialogAtDpi : public Scenario {
  protected:
    void StartAt(int dpi) {
        SetUp();
        for (const char16_t* name : {u"d0", u"d1", u"d2", u"d3", u"d4", u"d5", u"d6"})
            AddDevice(name);
        SetDpi(dpi);
    }
};

TEST_F(DialogAtDpi, WindowAndControlsGrowWithTheDpi) {
    for (const DpiLayout& l : kLayouts) {
        SCOPED_TRACE(l.dpi);
        StartAt(l.dpi);
        WindowView dialog;
        RECT device{}, instrument{}, slider{};
        TrackbarView bar;
        int fieldHeight = 0, itemHeight = 0;
        Run({Checkpoint([&] {
                 ViewWindow(player.mainWindow, dialog);
                 device = ScreenRectOf(player.deviceList);
                 instrument = ScreenRectOf(player.instrumentList);
                 slider = ScreenRectOf(player.volumeSlider);
                 ViewTrackbar(player.volumeSlider, bar);
                 fieldHeight =
                     int(SendMessageW(player.deviceList, CB_GETITEMHEIGHT, WPARAM(-1), 0));
                 itemHeight = int(SendMessageW(player.deviceList, CB_GETITEMHEIGHT, 0, 0));
             }),
             KeyDown(VK_ESCAPE)});
        EXPECT_TRUE(RectIs(dialog.rect, l.window));
        const RECT client = dialog.clientRect;
        EXPECT_EQ(client.right - client.left, l.clientWidth);
        EXPECT_EQ(client.bottom - client.top, l.clientHeight);
        EXPECT_TRUE(RectIs(Relative(device, client), l.device));
        EXPECT_TRUE(RectIs(Relative(instrument, client), l.instrument));
        EXPECT_TRUE(RectIs(Relative(slider, client), l.slider));
        EXPECT_EQ(itemHeight, l.itemHeight);
        EXPECT_EQ(fieldHeight, l.fieldHeight);
        // The channel runs the inset inside both ends; the thumb, at 50, in its middle
        // (half a pixel either way on a channel of odd length).
        EXPECT_EQ(bar.channel.left - slider.left, l.channelInset);
        EXPECT_EQ(slider.right - bar.channel.right, l.channelInset);
        EXPECT_EQ(bar.thumb.right - bar.thumb.left, l.thumbWidth);
        const int thumbCentre = (bar.thumb.left + bar.thumb.right - 1) / 2;
        EXPECT_LE(std::abs(2 * thumbCentre - (bar.channel.left + bar.channel.right)), 2);
        EXPECT_GT(bar.thumb.top, slider.top);
        EXPECT_LT(bar.thumb.bottom, slider.bottom);
    }
}

TEST_F(DialogAtDpi, OpenedListsKeepTheirEntriesWithTallerRows) {
    for (const DpiLayout& l : kLayouts) {
        SCOPED_TRACE(l.dpi);
        StartAt(l.dpi);
        // A screen of as many more pixels, as a desktop at that scale has: on the core's
        // 768 rows the 200 % list would not fit below its box and would open above it.
        SetScreenSize(1024 * l.dpi / 96, 768 * l.dpi / 96);
        ComboBoxView devices, instruments;
        RECT deviceBox{}, instrumentBox{};
        int border = 0;
        Run(Concat({{Press(OnControlCentre(IDC_DEVICE_LIST)), Checkpoint([&] {
                         devices = ComboOf(IDC_DEVICE_LIST);
                         deviceBox = ScreenRectOf(player.deviceList);
                         border = GetSystemMetrics(SM_CYBORDER);
                     })},
                    Click(OnControlCentre(IDC_DEVICE_LIST)),
                    {Press(OnControlCentre(IDC_INSTRUMENT_LIST)), Checkpoint([&] {
                         instruments = ComboOf(IDC_INSTRUMENT_LIST);
                         instrumentBox = ScreenRectOf(player.instrumentList);
                     })},
                    Click(OnControlCentre(IDC_INSTRUMENT_LIST)),
                    {KeyDown(VK_ESCAPE)}}));
        EXPECT_EQ(devices.visibleEntries, 5);
        EXPECT_EQ(instruments.visibleEntries, 16);
        EXPECT_EQ(devices.itemHeight, l.itemHeight);
        EXPECT_EQ(instruments.itemHeight, l.itemHeight);
        // Right below the closed box, as wide, the rows and the list box's plain border in
        // height, as the platform's drop-down list is.
        EXPECT_TRUE(RectIs(instruments.listRect,
                           RECT{instrumentBox.left, instrumentBox.bottom, instrumentBox.right,
                                instrumentBox.bottom + 16 * l.itemHeight + 2 * border}));
        EXPECT_TRUE(
            RectIs(devices.listRect, RECT{deviceBox.left, deviceBox.bottom, deviceBox.right,
                                          deviceBox.bottom + 5 * l.itemHeight + 2 * border}));
    }
}

// The first and the last pixel row of each entry shown, on the layout the front end
// paints by, pick that entry: an unscaled row grid, or one a pixel off, picks a
// neighbour. Each pick is of another entry than the selection, so each says so.
TEST_F(DialogAtDpi, EachRowsFirstAndLastPixelRowsPickItsEntry) {
    std::vector<std::pair<int, bool>> picks;  // entry, on its last pixel row
    for (int entry = 1; entry < 16; ++entry) picks.emplace_back(entry, false);
    for (int entry = 14; entry >= 0; --entry) picks.emplace_back(entry, true);
    picks.emplace_back(15, true);
    picks.emplace_back(0, false);
    for (const DpiLayout& l : kLayouts) {
        SCOPED_TRACE(l.dpi);
        StartAt(l.dpi);
        // Room below the box for all sixteen entries, as a desktop at that scale has.
        SetScreenSize(1024 * l.dpi / 96, 768 * l.dpi / 96);
        Script steps;
        std::vector<std::uint32_t> wanted;
        for (const auto& [entry, last] : picks) {
            const Place onRow = [entry = entry, last = last] {
                const ComboBoxView opened = ComboOf(IDC_INSTRUMENT_LIST);
                const bool scrolls = int(opened.items.size()) > opened.visibleEntries;
                const RECT row = ComboListRow(LayOutComboList(opened.listRect, scrolls),
                                              entry - opened.topIndex);
                return POINT{row.left + 20, last ? row.bottom - 1 : row.top};
            };
            steps = Concat({steps, Click(OnControlCentre(IDC_INSTRUMENT_LIST)), Click(onRow)});
            wanted.push_back(0xC0 | std::uint32_t(entry) << 8);
        }
        steps.push_back(KeyDown(VK_ESCAPE));
        Run(steps);
        EXPECT_EQ(ShortMessages(calls()), wanted);
    }
}

// A click beside the thumb jumps it to the cursor: at either end of the slider the ends
// of the range, whatever the DPI.
TEST_F(DialogAtDpi, ClicksAtTheSlidersEndsGiveTheEndsOfTheRange) {
    const struct {
        bool right;
        int position;
        std::uint32_t word;
    } ends[] = {{true, 100, 0xFFFFFFFF}, {false, 0, 0x00000000}};
    for (const DpiLayout& l : kLayouts) {
        for (const auto& end : ends) {
            SCOPED_TRACE(l.dpi * 10 + end.right);
            StartAt(l.dpi);
            int shown = -1;
            const Place at = [&] {
                const RECT slider = ScreenRectOf(player.volumeSlider);
                return POINT{end.right ? slider.right - 1 : slider.left,
                             (slider.top + slider.bottom) / 2};
            };
            Run(Concat({Click(at),
                        {Checkpoint([&] { shown = SliderPosition(); })},
                        {KeyDown(VK_ESCAPE)}}));
            EXPECT_EQ(shown, end.position);
            ASSERT_FALSE(VolumeWords(calls()).empty());
            EXPECT_EQ(VolumeWords(calls()).front(), end.word);
        }
    }
}

// The thumb takes a press as far from its centre as its scaled half width, and no
// further: past it the press pages (and the program jumps there).
TEST_F(DialogAtDpi, TheThumbTakesPressesAcrossItsScaledWidth) {
    for (const DpiLayout& l : kLayouts) {
        const int half = (l.thumbWidth - 1) / 2;
        for (int offset : {half, half + 1}) {
            SCOPED_TRACE(l.dpi * 100 + offset);
            StartAt(l.dpi);
            TrackbarView pressed;
            int afterDrag = -1;
            const Place thumb = OnTrackbarThumb(IDC_VOLUME_SLIDER);
            Run({Press([&] {
                     return POINT{thumb().x + offset, thumb().y};
                 }),
                 Checkpoint([&] { ViewTrackbar(player.volumeSlider, pressed); }),
                 Move(OnTrackbarPosition(IDC_VOLUME_SLIDER, 80)),
                 Release(OnTrackbarPosition(IDC_VOLUME_SLIDER, 80)),
                 Checkpoint([&] { afterDrag = SliderPosition(); }), KeyDown(VK_ESCAPE)});
            const bool onThumb = offset == half;
            EXPECT_EQ(pressed.dragging, onThumb);
            if (onThumb) {
                // The thumb follows the pointer to 80, less the press's few pixels off its
                // centre: some 3 positions at every DPI.
                EXPECT_EQ(pressed.position, 50);
                EXPECT_GE(afterDrag, 74);
                EXPECT_LT(afterDrag, 80);
            } else {
                EXPECT_GT(pressed.position, 50);
            }
        }
    }
}

// The window's icons at the grown sizes: the large icon's 32-pixel image and the small
// icon's 16-pixel one, each drawn at 1.5 and 2 times; at 2 times every pixel a 2 x 2 block.
TEST_F(DialogAtDpi, IconsShowAtTheGrownSizes) {
    StartAt(96);
    IconView big96, small96;
    Run({Checkpoint([&] {
             ViewWindowIcon(player.mainWindow, true, big96);
             ViewWindowIcon(player.mainWindow, false, small96);
         }),
         KeyDown(VK_ESCAPE)});
    ASSERT_EQ(big96.width, 32);
    ASSERT_EQ(small96.width, 16);
    for (const DpiLayout& l : kLayouts) {
        SCOPED_TRACE(l.dpi);
        StartAt(l.dpi);
        IconView big, small;
        Run({Checkpoint([&] {
                 ViewWindowIcon(player.mainWindow, true, big);
                 ViewWindowIcon(player.mainWindow, false, small);
             }),
             KeyDown(VK_ESCAPE)});
        for (const auto& [icon, at96, size] :
             {std::tuple{&big, &big96, l.bigIcon}, std::tuple{&small, &small96, l.smallIcon}}) {
            ASSERT_EQ(icon->width, size);
            ASSERT_EQ(icon->height, size);
            ASSERT_EQ(icon->argb.size(), std::size_t(size) * size);
            // The red band's top-left corner, opaque, at every size.
            EXPECT_EQ(icon->argb[0], 0xFFE2543Cu);
            const int factor = size / at96->width;
            if (factor * at96->width != size) continue;
            int differing = 0;
            for (int y = 0; y < size; ++y) {
                for (int x = 0; x < size; ++x) {
                    const std::uint32_t from =
                        at96->argb[std::size_t(y / factor) * at96->width + x / factor];
                    differing += icon->argb[std::size_t(y) * size + x] != from;
                }
            }
            EXPECT_EQ(differing, 0);
        }
    }
}

// The resource's own image of the grown size wins over drawing a smaller one larger;
// a drawn one takes no colour from transparent pixels.
TEST_F(DialogAtDpi, AnIconTakesTheGroupsImageOfTheSizeElseDrawsOne) {
    const std::uint32_t red = 0xFFFF0000, clear = 0x00000000, blue = 0xFF0000FF;
    Icon icon;
    icon.loaded = IconImage{2, 2, {red, clear, red, clear}};
    icon.group = {icon.loaded, IconImage{4, 4, std::vector<std::uint32_t>(16, blue)}};
    SetDpi(192);
    const IconImage own = IconForDpi(icon);
    EXPECT_EQ(own.width, 4);
    EXPECT_EQ(own.argb, std::vector<std::uint32_t>(16, blue));

    icon.group.pop_back();
    const IconImage doubled = IconForDpi(icon);
    EXPECT_EQ(doubled.argb,
              (std::vector<std::uint32_t>{red, red, clear, clear, red, red, clear, clear, red, red,
                                          clear, clear, red, red, clear, clear}));
    SetDpi(144);
    const IconImage grown = IconForDpi(icon);
    ASSERT_EQ(grown.width, 3);
    ASSERT_EQ(grown.argb.size(), 9u);
    for (int y = 0; y < 3; ++y) {
        SCOPED_TRACE(y);
        EXPECT_EQ(grown.argb[y * 3 + 0], red);
        // Half over the red pixel, half over the clear one: half as opaque, still red.
        EXPECT_EQ(grown.argb[y * 3 + 1] & 0x00FFFFFFu, 0x00FF0000u);
        EXPECT_NEAR(double(grown.argb[y * 3 + 1] >> 24), 127.5, 1.0);
        EXPECT_EQ(grown.argb[y * 3 + 2], clear);
    }
    SetDpi(96);
    EXPECT_EQ(IconForDpi(icon).argb, icon.loaded.argb);
}

TEST_F(DialogAtDpi, SystemMetricsGrowWithTheDpi) {
    const struct {
        int index;
        int at96, at144, at192;
    } metrics[] = {
        {SM_CYCAPTION, 20, 30, 40},
        {SM_CXDLGFRAME, 3, 5, 6},
        {SM_CYDLGFRAME, 3, 5, 6},
        {SM_CXEDGE, 2, 3, 4},
        {SM_CYEDGE, 2, 3, 4},
        {SM_CXBORDER, 1, 2, 2},
        {SM_CXVSCROLL, 17, 26, 34},
        {SM_CXICON, 32, 48, 64},
        {SM_CXSMICON, 16, 24, 32},
        {SM_CYSMICON, 16, 24, 32},
        {SM_CXSCREEN, 1024, 1024, 1024},
    };
    for (const auto& m : metrics) {
        SCOPED_TRACE(m.index);
        const int wanted[] = {m.at96, m.at144, m.at192};
        for (int i = 0; i < 3; ++i) {
            SetDpi(kLayouts[i].dpi);
            EXPECT_EQ(GetSystemMetrics(m.index), wanted[i]) << kLayouts[i].dpi;
        }
    }
}

TEST_F(DialogAtDpi, TheDpiStaysWithinThePlatformsScalesAndResetsBetweenRuns) {
    const struct {
        int asked, got;
    } cases[] = {{0, 96}, {72, 96}, {96, 96}, {120, 120}, {144, 144}, {480, 480}, {600, 480}};
    for (const auto& c : cases) {
        SetDpi(c.asked);
        EXPECT_EQ(Dpi(), c.got) << c.asked;
    }
    SetDpi(192);
    ResetWindowCore();
    EXPECT_EQ(Dpi(), 96);
    EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 20);
}

}  // namespace
}  // namespace scenario
