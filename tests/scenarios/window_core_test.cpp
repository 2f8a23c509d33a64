// The layer's own promises the program leans on: safe handles, subclassing, the order
// of notifications from the two controls, silent setters.
#include "scenario.h"

namespace scenario {
namespace {

// One message as the dialog received it, with wParam split in two. The sender is not kept, so for
// WM_HSCROLL a test must know which control it moved.
struct Notification {
    UINT message;
    WORD id;    // control ID, or the TB_ code for WM_HSCROLL
    WORD code;  // notification code, or the position for WM_HSCROLL
    bool operator==(const Notification& other) const {
        return message == other.message && id == other.id && code == other.code;
    }
};

// Shared through globals, since a window procedure gets no argument for a test's own data. The
// fixture's SetUp leaves them alone; StartListening empties the list.
std::vector<Notification> seen;
bool listening = false;
WNDPROC dialogProcedure = nullptr;

// Sits in front of the dialog's procedure and notes what the controls tell it.
LRESULT CALLBACK Listen(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Menu and accelerator commands also arrive as WM_COMMAND, but with lParam 0, and are left
    // out.
    const bool fromControl = (message == WM_COMMAND && lParam != 0) || message == WM_HSCROLL;
    // Noted before it is passed on, so a notification caused by the dialog's own handling lands
    // after the one that led to it.
    if (listening && fromControl) seen.push_back({message, LOWORD(wParam), HIWORD(wParam)});
    return CallWindowProcW(dialogProcedure, window, message, wParam, lParam);
}

// Use it once per run, with the dialog up. A second use would store Listen itself in
// dialogProcedure, and Listen would call itself without end.
Step StartListening() {
    return Checkpoint([] {
        seen.clear();
        listening = true;
        dialogProcedure = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(player.mainWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Listen)));
    });
}

// Before the close, whose focus change the controls report too.
Step StopListening() {
    // Only the flag goes down; Listen stays in front of the dialog and still needs dialogProcedure
    // until the window is gone.
    return Checkpoint([] { listening = false; });
}

// Three devices make 2 the last valid index and 3 the first one out of range.
class WindowCore : public Scenario {
  protected:
    void SetUp() override {
        Scenario::SetUp();
        AddDevice(u"d0");
        AddDevice(u"d1");
        AddDevice(u"d2");
    }
};

// The device list has the focus from the start, so no CBN_SETFOCUS comes from it. A pick sends
// CBN_SELCHANGE after the list has closed; the second click on the instrument list closes it
// without a pick, which gives CBN_SELENDCANCEL and no CBN_SELCHANGE.
TEST_F(WindowCore, TheComboBoxReportsOpeningPickingAndFocus) {
    Run(Concat({{StartListening()},
                Click(OnControlCentre(IDC_DEVICE_LIST)),
                Click(OnComboEntry(IDC_DEVICE_LIST, 2)),
                Click(OnControlCentre(IDC_INSTRUMENT_LIST)),
                Click(OnControlCentre(IDC_INSTRUMENT_LIST)),
                {StopListening(), KeyDown(VK_ESCAPE)}}));
    const WORD devices = IDC_DEVICE_LIST;
    const WORD instruments = IDC_INSTRUMENT_LIST;
    EXPECT_EQ(seen, (std::vector<Notification>{
                        {WM_COMMAND, devices, CBN_DROPDOWN},
                        {WM_COMMAND, devices, CBN_SELENDOK},
                        {WM_COMMAND, devices, CBN_CLOSEUP},
                        {WM_COMMAND, devices, CBN_SELCHANGE},
                        {WM_COMMAND, devices, CBN_KILLFOCUS},
                        {WM_COMMAND, instruments, CBN_SETFOCUS},
                        {WM_COMMAND, instruments, CBN_DROPDOWN},
                        {WM_COMMAND, instruments, CBN_SELENDCANCEL},
                        {WM_COMMAND, instruments, CBN_CLOSEUP},
                    }));
    EXPECT_EQ(player.deviceId, 2);
}

// The thumb codes carry the position, the others 0. Letting go after the drag sends 70 once more
// as TB_THUMBPOSITION, then TB_ENDTRACK. A press at 10 is left of the thumb and pages up, one at
// 90 is right of it and pages down; each release adds a TB_ENDTRACK.
TEST_F(WindowCore, TheTrackbarReportsDragsAndChannelClicks) {
    Run({StartListening(), Press(OnTrackbarThumb(IDC_VOLUME_SLIDER)),
         Move(OnTrackbarPosition(IDC_VOLUME_SLIDER, 60)),
         Move(OnTrackbarPosition(IDC_VOLUME_SLIDER, 70)),
         Release(OnTrackbarPosition(IDC_VOLUME_SLIDER, 70)),
         Press(OnTrackbarPosition(IDC_VOLUME_SLIDER, 10)),
         Release(OnTrackbarPosition(IDC_VOLUME_SLIDER, 10)),
         Press(OnTrackbarPosition(IDC_VOLUME_SLIDER, 90)),
         Release(OnTrackbarPosition(IDC_VOLUME_SLIDER, 90)), StopListening(), KeyDown(VK_ESCAPE)});
    EXPECT_EQ(seen, (std::vector<Notification>{
                        {WM_COMMAND, IDC_DEVICE_LIST, CBN_KILLFOCUS},
                        {WM_HSCROLL, TB_THUMBTRACK, 60},
                        {WM_HSCROLL, TB_THUMBTRACK, 70},
                        {WM_HSCROLL, TB_THUMBPOSITION, 70},
                        {WM_HSCROLL, TB_ENDTRACK, 0},
                        {WM_HSCROLL, TB_PAGEUP, 0},
                        {WM_HSCROLL, TB_ENDTRACK, 0},
                        {WM_HSCROLL, TB_PAGEDOWN, 0},
                        {WM_HSCROLL, TB_ENDTRACK, 0},
                    }));
}

// The list ends with entry 1 selected, yet the calls are just the reset and close of device 0: the
// program switches devices on a notification, and the setters send none.
TEST_F(WindowCore, SettersClampAndNotifyNobody) {
    const struct {
        LPARAM asked;
        LRESULT got;
    } positions[] = {{-1, 0}, {1000, 100}, {37, 37}, {100, 100}};
    std::vector<LRESULT> got;
    LRESULT badSelection = 0;
    LRESULT selection = 0;
    Run({StartListening(), Checkpoint([&] {
             for (const auto& p : positions) {
                 SendMessageW(player.volumeSlider, TBM_SETPOS, TRUE, p.asked);
                 got.push_back(SendMessageW(player.volumeSlider, TBM_GETPOS, 0, 0));
             }
             SendMessageW(player.deviceList, CB_SETCURSEL, 2, 0);
             // Index 3 is past the last device; the selection after it shows that the list still
             // takes a valid one.
             badSelection = SendMessageW(player.deviceList, CB_SETCURSEL, 3, 0);
             SendMessageW(player.deviceList, CB_SETCURSEL, 1, 0);
             selection = SendMessageW(player.deviceList, CB_GETCURSEL, 0, 0);
         }),
         StopListening(), KeyDown(VK_ESCAPE)});
    std::vector<LRESULT> expected;
    for (const auto& p : positions) expected.push_back(p.got);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(badSelection, CB_ERR);
    EXPECT_EQ(selection, 1);
    EXPECT_EQ(seen, std::vector<Notification>{});
    EXPECT_EQ(calls(), (std::vector<MidiCallRecord>{WasReset(0), Closed(0)}));
}

// With its own procedure back, the slider moves by its keys and reports each move; Page
// Up and Page Down stay the accelerators' unless Shift is held.
TEST_F(WindowCore, TheTrackbarsOwnKeysMoveItWhenNotForwarded) {
    std::vector<int> positions;
    const auto note = [&] { positions.push_back(SliderPosition()); };
    // The focusing click comes before the listening starts, so nothing it causes is among the
    // notifications.
    Run(Concat({FocusControl(IDC_VOLUME_SLIDER),
                {Checkpoint([] {
                     SetWindowLongPtrW(player.volumeSlider, GWLP_WNDPROC,
                                       reinterpret_cast<LONG_PTR>(player.volumeSliderPrevProc));
                 }),
                 StartListening()},
                Tap(VK_RIGHT),
                {Checkpoint(note)},
                Tap(VK_UP),
                Tap(VK_LEFT),
                {Checkpoint(note)},
                Tap(VK_END),
                {Checkpoint(note)},
                WithModifier(VK_SHIFT, Tap(VK_PRIOR)),
                {Checkpoint(note)},
                Tap(VK_HOME),
                {Checkpoint(note), StopListening()},
                {KeyDown(VK_ESCAPE)}}));
    // Shift+Page Up pages to 80, but the program takes every TB_PAGEUP for a click in
    // the channel and puts the thumb under the cursor, still where the focusing click
    // left it, at 50.
    EXPECT_EQ(positions, (std::vector<int>{51, 49, 100, 50, 0}));
    // Six taps give a move code and a TB_ENDTRACK each. Up and Left both send TB_LINEUP: 51 goes
    // to 50, then to the 49 noted after both.
    const std::vector<Notification> byKey{
        {WM_HSCROLL, TB_LINEDOWN, 0}, {WM_HSCROLL, TB_ENDTRACK, 0}, {WM_HSCROLL, TB_LINEUP, 0},
        {WM_HSCROLL, TB_ENDTRACK, 0}, {WM_HSCROLL, TB_LINEUP, 0},   {WM_HSCROLL, TB_ENDTRACK, 0},
        {WM_HSCROLL, TB_BOTTOM, 0},   {WM_HSCROLL, TB_ENDTRACK, 0}, {WM_HSCROLL, TB_PAGEUP, 0},
        {WM_HSCROLL, TB_ENDTRACK, 0}, {WM_HSCROLL, TB_TOP, 0},      {WM_HSCROLL, TB_ENDTRACK, 0},
    };
    EXPECT_EQ(seen, byKey);
}

struct Destruction {
    HWND window;
    UINT message;
    bool operator==(const Destruction& other) const {
        return window == other.window && message == other.message;
    }
};
std::vector<Destruction> destructions;
// The procedure each window had before NoteDestruction, which serves several windows and looks up
// the right one here. It must stay filled until the last WM_NCDESTROY.
std::vector<std::pair<HWND, WNDPROC>> wrapped;

// The message is noted before the old procedure runs, so the dialog's WM_DESTROY comes ahead of
// anything its handling destroys. A window without an entry gets 0 and no further handling.
LRESULT CALLBACK NoteDestruction(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY || message == WM_NCDESTROY) destructions.push_back({window, message});
    for (const auto& entry : wrapped) {
        if (entry.first == window)
            return CallWindowProcW(entry.second, window, message, wParam, lParam);
    }
    return 0;
}

// WM_DESTROY goes down from the dialog to its controls; WM_NCDESTROY comes back up, the dialog
// last. So the dialog's WM_DESTROY handler runs while its controls still exist.
TEST_F(WindowCore, DestroyingTheDialogDestroysItsControlsParentFirst) {
    HWND dialog = nullptr, devices = nullptr, instruments = nullptr, slider = nullptr;
    Run({Checkpoint([&] {
             dialog = player.mainWindow;
             devices = player.deviceList;
             instruments = player.instrumentList;
             slider = player.volumeSlider;
             destructions.clear();
             wrapped.clear();
             for (HWND window : {dialog, devices, instruments, slider}) {
                 wrapped.emplace_back(window, reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
                                                  window, GWLP_WNDPROC,
                                                  reinterpret_cast<LONG_PTR>(NoteDestruction))));
             }
         }),
         KeyDown(VK_ESCAPE)});
    EXPECT_EQ(destructions, (std::vector<Destruction>{{dialog, WM_DESTROY},
                                                      {devices, WM_DESTROY},
                                                      {instruments, WM_DESTROY},
                                                      {slider, WM_DESTROY},
                                                      {devices, WM_NCDESTROY},
                                                      {instruments, WM_NCDESTROY},
                                                      {slider, WM_NCDESTROY},
                                                      {dialog, WM_NCDESTROY}}));
}

TEST_F(WindowCore, HandlesAreNeverReusedAcrossRuns) {
    Run({KeyDown(VK_ESCAPE)});
    // A copy, because SetUp resets player and the second run fills it with new handles.
    const PlayerState first = player;
    SetUp();
    Run({KeyDown(VK_ESCAPE)});
    for (HWND old :
         {first.mainWindow, first.deviceList, first.instrumentList, first.volumeSlider}) {
        EXPECT_NE(old, player.mainWindow);
        EXPECT_NE(old, player.deviceList);
        EXPECT_NE(old, player.volumeSlider);
    }
    EXPECT_NE(first.port, player.port);
    // A port handle kept from the first run is refused, not matched to a port opened later.
    EXPECT_EQ(midiOutShortMsg(first.port, 0x007F3C90), MMSYSERR_INVALHANDLE);
}

// No script is started, so nothing could end a wait, and the empty queue gives -1. A posted quit
// still gets through: FALSE, with the exit code 7 in wParam.
TEST_F(WindowCore, WithoutAFrontEndGetMessageFailsInsteadOfWaiting) {
    MSG msg{};
    EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), -1);
    PostQuitMessage(7);
    EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), FALSE);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 7u);
}

// Calls Start and WinMain itself, since Run fails a script that runs dry. The lone key press does
// not close the dialog.
TEST_F(WindowCore, AScriptThatRunsDryClosesTheProgram) {
    Start({KeyDown('A')});
    static char commandLine[] = "";
    EXPECT_EQ(WinMain(GetModuleHandleW(nullptr), nullptr, commandLine, SW_SHOWNORMAL), 0);
    EXPECT_TRUE(RanDry());
    // The safety close goes the close box's way: reset and close before the end.
    const std::vector<MidiCallRecord> all = WithoutQueries(RecordedMidiCalls());
    // back() needs a list that is not empty. Start-up calls are in it as well, as nothing here cut
    // the recording, so only its end is compared.
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all.back(), Closed(0));
}

// The focus moves on to the instrument list, and D still plays from there, so the program keeps
// working with one control gone.
TEST_F(WindowCore, DestroyingTheFocusedControlHandsTheFocusOn) {
    HWND gone = nullptr;
    HWND focusAfter = nullptr;
    Run(Concat({{Checkpoint([&] {
                    gone = FocusedWindow();
                    ASSERT_EQ(gone, player.deviceList);
                    // Its own procedure back, so its WM_DESTROY does not end the run.
                    SetWindowLongPtrW(gone, GWLP_WNDPROC,
                                      reinterpret_cast<LONG_PTR>(player.deviceListPrevProc));
                    DestroyWindow(gone);
                    focusAfter = FocusedWindow();
                })},
                Tap('D'),
                {KeyDown(VK_ESCAPE)}}));
    EXPECT_FALSE(IsWindow(gone));
    EXPECT_EQ(focusAfter, player.instrumentList);
    EXPECT_EQ(ShortMessages(calls()), (std::vector<std::uint32_t>{0x007F3C90, 0x00003C90}));
}

}  // namespace
}  // namespace scenario
