// The DPI changing under a dialog that is already up, as when the desktop tells a front
// end its scale only after the window exists: the dialog is laid out again and must come
// out as the same dialog made at that DPI from the start, without the player noticing.
#include <algorithm>
#include <string>
#include <vector>

#include "scenario.h"

namespace scenario {
namespace {

// Big enough that no opened list has to go above its box, wherever the dialog stands.
constexpr int kRoomyScreenWidth = 4000;
constexpr int kRoomyScreenHeight = 3000;

std::string Figures(const char* what, const RECT& rect, const RECT& from) {
    return std::string(what) + " " + std::to_string(rect.left - from.left) + "," +
           std::to_string(rect.top - from.top) + "," + std::to_string(rect.right - from.left) +
           "," + std::to_string(rect.bottom - from.top);
}

// Everything about the dialog's layout that its place on the screen does not decide:
// rectangles from the dialog's top-left, one line each, so a difference names itself.
std::vector<std::string> LayoutOfDialog() {
    std::vector<std::string> lines;
    WindowView dialog;
    if (!ViewWindow(player.mainWindow, dialog)) return {"no dialog"};
    const RECT origin = dialog.rect;
    lines.push_back(Figures("dialog", dialog.rect, origin));
    lines.push_back(Figures("dialog client", dialog.clientRect, origin));
    lines.push_back("dialog font " + std::to_string(dialog.fontPixels));
    for (bool big : {true, false}) {
        IconView icon;
        ViewWindowIcon(player.mainWindow, big, icon);
        lines.push_back(std::string(big ? "big" : "small") + " icon " + std::to_string(icon.width) +
                        "x" + std::to_string(icon.height));
    }
    for (HWND child : ChildWindows(player.mainWindow)) {
        WindowView view;
        ViewWindow(child, view);
        const std::string id = std::to_string(view.controlId);
        lines.push_back(Figures((id + " rect").c_str(), view.rect, origin));
        lines.push_back(Figures((id + " client").c_str(), view.clientRect, origin));
        lines.push_back(id + " font " + std::to_string(view.fontPixels));
        if (view.kind == WindowKind::comboBox) {
            lines.push_back(id + " field " +
                            std::to_string(SendMessageW(child, CB_GETITEMHEIGHT, WPARAM(-1), 0)) +
                            " entry " +
                            std::to_string(SendMessageW(child, CB_GETITEMHEIGHT, 0, 0)));
            RECT opened{};
            SendMessageW(child, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&opened));
            lines.push_back(Figures((id + " opened").c_str(), opened, origin));
        }
        if (view.kind == WindowKind::trackbar) {
            TrackbarView bar;
            ViewTrackbar(child, bar);
            lines.push_back(Figures((id + " channel").c_str(), bar.channel, origin));
            lines.push_back(Figures((id + " thumb").c_str(), bar.thumb, origin));
        }
    }
    return lines;
}

::testing::AssertionResult SameLayout(const std::vector<std::string>& got,
                                      const std::vector<std::string>& made) {
    if (got == made) return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    for (std::size_t i = 0; i < std::max(got.size(), made.size()); ++i) {
        const std::string a = i < got.size() ? got[i] : "-", b = i < made.size() ? made[i] : "-";
        if (a != b) failure << "\n  changed: " << a << "\n  made:    " << b;
    }
    return failure;
}

class DpiChange : public Scenario {
  protected:
    void StartAt(int dpi) {
        SetUp();
        for (const char16_t* name : {u"d0", u"d1", u"d2", u"d3", u"d4", u"d5", u"d6"})
            AddDevice(name);
        SetScreenSize(kRoomyScreenWidth, kRoomyScreenHeight);
        SetDpi(dpi);
    }

    std::vector<std::string> MadeAt(int dpi) {
        StartAt(dpi);
        std::vector<std::string> layout;
        Run({Checkpoint([&] { layout = LayoutOfDialog(); }), KeyDown(VK_ESCAPE)});
        return layout;
    }
};

// Down the table and back to where it began, so rounding that piles up from one change
// to the next shows at the end, where the first figures must come back exactly.
constexpr int kDpiSteps[] = {120, 144, 192, 96};
constexpr int kFontPixelsAt[] = {15, 18, 24, 12};  // the face's pixels: 12 at 96

TEST_F(DpiChange, EachStepLaysTheDialogOutAsOneMadeAtThatDpi) {
    std::vector<std::vector<std::string>> made;
    for (int dpi : kDpiSteps) made.push_back(MadeAt(dpi));

    StartAt(96);
    std::vector<std::vector<std::string>> changed(std::size(kDpiSteps));
    Script steps;
    for (std::size_t i = 0; i < std::size(kDpiSteps); ++i) {
        steps.push_back(Checkpoint([i] { SetDpi(kDpiSteps[i]); }));
        steps.push_back(Checkpoint([&changed, i] { changed[i] = LayoutOfDialog(); }));
    }
    steps.push_back(KeyDown(VK_ESCAPE));
    Run(steps);
    for (std::size_t i = 0; i < std::size(kDpiSteps); ++i) {
        SCOPED_TRACE(kDpiSteps[i]);
        EXPECT_TRUE(SameLayout(changed[i], made[i]));
        // Made at that DPI, the dialog and its combo boxes have the font of that size.
        const std::string font = " font " + std::to_string(kFontPixelsAt[i]);
        EXPECT_EQ(std::count(made[i].begin(), made[i].end(), "dialog" + font), 1);
        EXPECT_EQ(
            std::count(made[i].begin(), made[i].end(), std::to_string(IDC_DEVICE_LIST) + font), 1);
    }
}

// What the player holds goes through the change untouched: the note sounding stays
// sounding (no note-off, no second note-on), the device, instrument and volume stay
// picked, and the devices see nothing at all while the dialog is laid out again.
TEST_F(DpiChange, ThePlayerNoticesNothing) {
    StartAt(96);
    std::vector<MidiCallRecord> beforeChange, afterChange;
    int device = -1, instrument = -1, sliderBefore = -1, slider = -1, volumeBefore = -2,
        volume = -2;
    Run(Concat({PickComboEntry(IDC_DEVICE_LIST, 2),
                PickComboEntry(IDC_INSTRUMENT_LIST, 40),
                FocusControl(IDC_VOLUME_SLIDER),
                Tap(VK_PRIOR),
                {KeyDown('D'), Checkpoint([&] {
                     beforeChange = RecordedMidiCalls();
                     sliderBefore = SliderPosition();
                     volumeBefore = player.volume;
                 }),
                 Checkpoint([] { SetDpi(144); }), Checkpoint([] { SetDpi(192); }), Checkpoint([&] {
                     afterChange = RecordedMidiCalls();
                     device = int(SendMessageW(player.deviceList, CB_GETCURSEL, 0, 0));
                     instrument = int(SendMessageW(player.instrumentList, CB_GETCURSEL, 0, 0));
                     slider = SliderPosition();
                     volume = player.volume;
                 }),
                 KeyUp('D'), KeyDown(VK_ESCAPE)}}));
    EXPECT_EQ(afterChange, beforeChange);
    EXPECT_EQ(device, 2);
    EXPECT_EQ(instrument, 40);
    EXPECT_NE(sliderBefore, 50);
    EXPECT_EQ(slider, sliderBefore);
    EXPECT_EQ(volume, volumeBefore);
    // The held D sounded once and lets go once, on its own key-up.
    const std::vector<std::uint32_t> played = ShortMessages(calls());
    ASSERT_GE(played.size(), 2u);
    EXPECT_EQ(played[played.size() - 2], 0x007F3C90u);
    EXPECT_EQ(played.back(), 0x00003C90u);
    EXPECT_EQ(std::count(played.begin(), played.end(), 0x007F3C90u), 1);
}

// An opened list stays open through the change, laid out again below its box with rows
// of the new height and the same entries showing, and a click then picks the entry
// painted under it.
TEST_F(DpiChange, AnOpenedListStaysOpenAtTheNewSize) {
    StartAt(96);
    ComboBoxView before, after;
    RECT box{};
    int border = 0, rowHeight = 0;
    Run(Concat({Click(OnControlCentre(IDC_INSTRUMENT_LIST)),
                {Checkpoint([&] { before = ComboOf(IDC_INSTRUMENT_LIST); }),
                 Checkpoint([] { SetDpi(144); }), Checkpoint([&] {
                     after = ComboOf(IDC_INSTRUMENT_LIST);
                     GetWindowRect(player.instrumentList, &box);
                     border = GetSystemMetrics(SM_CYBORDER);
                     rowHeight = int(SendMessageW(player.instrumentList, CB_GETITEMHEIGHT, 0, 0));
                 })},
                Click(OnComboEntry(IDC_INSTRUMENT_LIST, 7)),
                {KeyDown(VK_ESCAPE)}}));
    ASSERT_TRUE(before.dropped);
    EXPECT_TRUE(after.dropped);
    EXPECT_EQ(rowHeight, 20);
    EXPECT_EQ(after.itemHeight, rowHeight);
    EXPECT_EQ(after.visibleEntries, before.visibleEntries);
    EXPECT_EQ(after.topIndex, before.topIndex);
    EXPECT_EQ(after.selection, before.selection);
    const RECT wanted{box.left, box.bottom, box.right,
                      box.bottom + after.visibleEntries * rowHeight + 2 * border};
    EXPECT_EQ(std::vector<LONG>({after.listRect.left, after.listRect.top, after.listRect.right,
                                 after.listRect.bottom}),
              std::vector<LONG>({wanted.left, wanted.top, wanted.right, wanted.bottom}));
    EXPECT_EQ(ShortMessages(calls()), std::vector<std::uint32_t>{0x07C0u});
}

// A drag that holds the thumb when the DPI changes keeps holding it, at the same value,
// and goes on from there on the new layout as it would have on the old: held 4 pixels
// right of the thumb's centre at 96, it is held 8 pixels right of it at 192.
TEST_F(DpiChange, ADragInProgressGoesOnAtTheNewSize) {
    StartAt(96);
    TrackbarView held;
    std::vector<MidiCallRecord> duringChange{MidiCallRecord{}};
    int released = -1;
    std::uint32_t volume = 0;
    const Place thumb = OnTrackbarThumb(IDC_VOLUME_SLIDER);
    const Place at80 = OnTrackbarPosition(IDC_VOLUME_SLIDER, 80);
    const Place heldAt80 = [at80] { return POINT{at80().x + 8, at80().y}; };
    Run({Press([thumb] {
             return POINT{thumb().x + 4, thumb().y};
         }),
         Checkpoint(ClearRecordedMidiCalls), Checkpoint([] { SetDpi(192); }), Checkpoint([&] {
             ViewTrackbar(player.volumeSlider, held);
             duringChange = RecordedMidiCalls();
         }),
         Move(heldAt80), Release(heldAt80), Checkpoint([&] {
             released = SliderPosition();
             volume = VolumeWords(RecordedMidiCalls()).back();
         }),
         KeyDown(VK_ESCAPE)});
    EXPECT_TRUE(held.dragging);
    EXPECT_EQ(held.position, 50);
    EXPECT_EQ(duringChange, std::vector<MidiCallRecord>{});
    EXPECT_EQ(released, 80);
    EXPECT_EQ(volume, 0xCCCCCCCCu);
}

// What each window hears of the change, seen from behind every procedure the program
// gave it: the platform's DPI messages, the moves, and the font for each control, and
// nothing a user's action would send (no command, no scroll, no capture change).
struct Heard {
    HWND window;
    UINT message;
    WNDPROC previous;
};
std::vector<Heard> heardProcedures;
std::vector<std::pair<HWND, UINT>> heard;

LRESULT CALLBACK Listen(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    heard.emplace_back(window, message);
    for (const Heard& h : heardProcedures) {
        if (h.window == window) return CallWindowProcW(h.previous, window, message, wParam, lParam);
    }
    return 0;
}

void ListenTo(HWND window) {
    const WNDPROC previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Listen)));
    heardProcedures.push_back(Heard{window, 0, previous});
}

std::vector<UINT> HeardBy(HWND window) {
    std::vector<UINT> messages;
    for (const auto& [to, message] : heard) {
        if (to == window) messages.push_back(message);
    }
    return messages;
}

TEST_F(DpiChange, EachWindowHearsOnlyTheDpiMessagesItsMovesAndItsFont) {
    StartAt(96);
    heardProcedures.clear();
    heard.clear();
    RECT before{}, after{};
    HWND dialog = nullptr, controls[3] = {};
    Run({Checkpoint([&] {
             dialog = player.mainWindow;
             controls[0] = player.deviceList;
             controls[1] = player.instrumentList;
             controls[2] = player.volumeSlider;
             ListenTo(player.mainWindow);
             for (HWND child : ChildWindows(player.mainWindow)) ListenTo(child);
             GetWindowRect(player.mainWindow, &before);
             heard.clear();
         }),
         Checkpoint([] { SetDpi(144); }), Checkpoint([&] {
             GetWindowRect(player.mainWindow, &after);
             for (const Heard& h : heardProcedures)
                 SetWindowLongPtrW(h.window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(h.previous));
         }),
         KeyDown(VK_ESCAPE)});
    EXPECT_EQ(HeardBy(dialog),
              (std::vector<UINT>{WM_DPICHANGED, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED}));
    for (HWND control : controls) {
        SCOPED_TRACE(GetDlgCtrlID(control));
        EXPECT_EQ(HeardBy(control),
                  (std::vector<UINT>{WM_DPICHANGED_BEFOREPARENT, WM_WINDOWPOSCHANGING,
                                     WM_WINDOWPOSCHANGED, WM_SETFONT, WM_DPICHANGED_AFTERPARENT}));
    }
    // The top-left stays where it was; the window grows from there.
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_GT(after.right - after.left, before.right - before.left);
}

}  // namespace
}  // namespace scenario
