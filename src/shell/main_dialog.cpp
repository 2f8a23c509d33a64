/*
 * Runs the main dialog: start-up fills the lists, opens the port, sets the volume and puts the
 * forwarding procedures on the controls. After that, keys become MIDI messages, while commands and
 * slider events go to the functions that act on them. The window handles in player are shared with
 * those procedures, so each is stored before it is used.
 */
#include "shell/main_dialog.h"

#include "midi/device_selection.h"
#include "midi/midi_port.h"
#include "performance/instruments.h"
#include "performance/key_map.h"
#include "performance/volume_control.h"
#include "res/resource_ids.h"
#include "shell/control_forwarding.h"
#include "shell/player_state.h"

namespace {
constexpr int kDeviceListEntriesShown = 5;
constexpr int kInstrumentListEntriesShown = 16;
constexpr int kStartVolume = 50;
// Bit 30 of a key message's lParam tells that the key was already down, which on WM_KEYDOWN means
// auto-repeat.
constexpr LPARAM kRepeatFlag = LPARAM{1} << 30;

void AddListEntry(HWND list, const char16_t* text) {
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(AsWide(text)));
}

// ListDeviceNames passes only a name, so the list comes from player.deviceList, which must be set
// by then.
void AddDeviceEntry(const char16_t* name) {
    AddListEntry(player.deviceList, name);
}

// For a drop-down list the window height counts the opened list: the selection field,
// the entries and the borders.
void ShowEntriesWhenOpened(HWND list, int entries) {
    // Index -1 asks for the height of the selection field, 0 for that of a list entry.
    const int field =
        static_cast<int>(SendMessageW(list, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
    const int entry = static_cast<int>(SendMessageW(list, CB_GETITEMHEIGHT, 0, 0));
    const int border = GetSystemMetrics(SM_CYEDGE);
    RECT rect{};
    GetWindowRect(list, &rect);
    // With a field of 20, entries of 16 and a border of 2, five entries give 20 + 80 + 8 = 108.
    // Width, position and stacking order stay as they were.
    SetWindowPos(list, nullptr, 0, 0, rect.right - rect.left, field + entries * entry + 4 * border,
                 SWP_NOMOVE | SWP_NOZORDER);
}

// Returns the procedure that was replaced; the caller must keep it, because Forward passes
// messages on to it.
WNDPROC Subclass(HWND control, WNDPROC procedure) {
    return reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure)));
}

// Selections and slider positions set here notify nobody, so no handler runs during
// start-up and no program change is sent until the user picks an instrument.
void StartUp(HWND dialog) {
    player.mainWindow = dialog;

    player.deviceList = GetDlgItem(dialog, IDC_DEVICE_LIST);
    ListDeviceNames(AddDeviceEntry);
    ShowEntriesWhenOpened(player.deviceList, kDeviceListEntriesShown);
    SendMessageW(player.deviceList, CB_SETCURSEL, 0, 0);

    player.instrumentList = GetDlgItem(dialog, IDC_INSTRUMENT_LIST);
    for (const char16_t* label : InstrumentCatalogue) AddListEntry(player.instrumentList, label);
    ShowEntriesWhenOpened(player.instrumentList, kInstrumentListEntriesShown);
    SendMessageW(player.instrumentList, CB_SETCURSEL, 0, 0);

    const std::uint32_t startId = OpenAtStart();

    player.volumeSlider = GetDlgItem(dialog, IDC_VOLUME_SLIDER);
    player.volume = kStartVolume;
    SendMessageW(player.volumeSlider, TBM_SETPOS, TRUE, kStartVolume);
    ApplyVolume(startId);

    // Done last, so the messages sent above go straight to the controls' own procedures.
    player.deviceListPrevProc = Subclass(player.deviceList, DeviceListProc);
    player.instrumentListPrevProc = Subclass(player.instrumentList, InstrumentListProc);
    player.volumeSliderPrevProc = Subclass(player.volumeSlider, VolumeSliderProc);
}

void OnCommand(HWND dialog, WORD command, WORD notification) {
    switch (command) {
    case IDCANCEL:
    case IDM_CLOSE:
        // Goes through WM_CLOSE rather than destroying the window here, so the port is reset and
        // closed on this way out too.
        SendMessageW(dialog, WM_CLOSE, 0, 0);
        break;
    case IDM_VOLUME_UP:
        VolumeUp();
        break;
    case IDM_VOLUME_DOWN:
        VolumeDown();
        break;
    case IDC_DEVICE_LIST:
        // A combo box also notifies about focus and about opening or closing its list; those must
        // not switch the device.
        if (notification == CBN_SELCHANGE) SwitchDevice();
        break;
    case IDC_INSTRUMENT_LIST:
        if (notification == CBN_SELCHANGE) SendCurrentProgram();
        break;
    }
}
}  // namespace

INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        StartUp(dialog);
        break;
    case WM_KEYDOWN:
    case WM_KEYUP:
        // A key event that yields no message sends nothing.
        if (const auto note =
                MessageForKeyEvent(wParam, message == WM_KEYDOWN, (lParam & kRepeatFlag) != 0))
            SendShortMessage(*note);
        break;
    case WM_COMMAND:
        OnCommand(dialog, LOWORD(wParam), HIWORD(wParam));
        break;
    case WM_HSCROLL:
        // For a control's scroll message lParam is its window and the low word of wParam the kind
        // of movement.
        if (reinterpret_cast<HWND>(lParam) == player.volumeSlider) OnSliderEvent(LOWORD(wParam));
        break;
    case WM_CLOSE:
        // The reset silences every sounding note before the port goes.
        ResetAndClosePort();
        DestroyWindow(dialog);
        break;
    case WM_DESTROY:
        // Ends the message loop in WinMain, with 0 as the exit code.
        PostQuitMessage(0);
        break;
    }
    return 0;
}
