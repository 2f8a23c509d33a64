// libFuzzer target: after the program's own WinMain has started on the headless layer,
// each input becomes a sequence of (message, wParam, lParam) sent or posted to the main
// dialog and the three controls (whose forwarding procedures see them first), mixed with
// front-end input, focus changes, a device that vanishes and close requests. Beyond the
// sanitizers, every MIDI call must stay one the program may make, and notes may sound
// only on the open device.
//
// The messages are those the platform can deliver to these windows with any values; the
// few whose wParam or lParam is a pointer (text, creation and position records) and
// WM_INITDIALOG (the platform sends it once, and a second would subclass each control
// onto itself, on Windows too) are left out, as is TBM_SETRANGE, which the program never
// sends and which would make volumes outside 0..100 a legitimate outcome.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "frontend.h"
#include "headless_run.h"
#include "midi_checks.h"
#include "recording_midi_device.h"
#include "res/resource_ids.h"
#include "shell/player_state.h"

namespace {
constexpr int kMaxStepsPerInput = 256;

constexpr std::array<UINT, 49> kMessages = {
    WM_NULL,           WM_MOVE,          WM_SIZE,         WM_ACTIVATE,      WM_SETFOCUS,
    WM_KILLFOCUS,      WM_GETTEXTLENGTH, WM_PAINT,        WM_CLOSE,         WM_DESTROY,
    WM_SHOWWINDOW,     WM_GETICON,       WM_KEYDOWN,      WM_KEYUP,         WM_CHAR,
    WM_SYSKEYDOWN,     WM_SYSKEYUP,      WM_SYSCHAR,      WM_COMMAND,       WM_SYSCOMMAND,
    WM_HSCROLL,        WM_VSCROLL,       WM_MOUSEMOVE,    WM_LBUTTONDOWN,   WM_LBUTTONUP,
    WM_RBUTTONDOWN,    WM_RBUTTONUP,     WM_MBUTTONDOWN,  WM_MBUTTONUP,     WM_MOUSEWHEEL,
    WM_CAPTURECHANGED, CB_DELETESTRING,  CB_GETCOUNT,     CB_GETCURSEL,     CB_GETLBTEXTLEN,
    CB_RESETCONTENT,   CB_SETCURSEL,     CB_SHOWDROPDOWN, CB_GETITEMHEIGHT, CB_GETDROPPEDSTATE,
    CB_GETTOPINDEX,    TBM_GETPOS,       TBM_GETRANGEMIN, TBM_GETRANGEMAX,  TBM_SETPOS,
    TBM_GETPAGESIZE,   WM_USER + 77,     0x8000 + 5,      0xC123,
};

struct Session {
    FuzzedDataProvider* data = nullptr;
    int steps = 0;
    MidiLedger ledger;
    std::array<unixwin::RecordingMidiDevice*, 3> devices{};
};

// Found by an input: print what went wrong and let libFuzzer keep the input.
[[noreturn]] void Fault(const std::string& what) {
    std::fprintf(stderr, "dialog_fuzz: %s\n", what.c_str());
    std::abort();
}

void CheckCalls(Session& session) {
    std::string problem;
    for (const unixwin::MidiCallRecord& call : unixwin::RecordedMidiCalls())
        if (!ApplyCall(session.ledger, call, problem)) Fault(problem);
    unixwin::ClearRecordedMidiCalls();
    // Every switch and every close resets the port first.
    for (int d = 0; d < static_cast<int>(session.devices.size()); ++d)
        if (d != session.ledger.openDevice && SoundingNotes(session.ledger, d) != 0)
            Fault("notes left sounding on device " + std::to_string(d) + ", which is not open");
}

HWND PickWindow(FuzzedDataProvider& data) {
    switch (data.ConsumeIntegralInRange(0, 6)) {
    case 0:
        return player.deviceList;
    case 1:
        return player.instrumentList;
    case 2:
        return player.volumeSlider;
    case 3:  // a handle no window has, or ever had
        return reinterpret_cast<HWND>(data.ConsumeIntegral<std::uintptr_t>());
    default:
        return player.mainWindow;
    }
}

// Handles where the receiver expects one, so the checks against the controls' handles
// are reached as often as missed.
LPARAM PickLParam(FuzzedDataProvider& data, UINT message) {
    if ((message == WM_COMMAND || message == WM_HSCROLL) && data.ConsumeBool())
        return reinterpret_cast<LPARAM>(PickWindow(data));
    return data.ConsumeIntegral<LPARAM>();
}

WPARAM PickWParam(FuzzedDataProvider& data, UINT message) {
    if (message == WM_COMMAND && data.ConsumeBool()) {
        constexpr WORD ids[] = {IDCANCEL,         IDM_CLOSE,       IDM_VOLUME_UP,
                                IDM_VOLUME_DOWN,  IDC_DEVICE_LIST, IDC_INSTRUMENT_LIST,
                                IDC_VOLUME_SLIDER};
        const WORD id = ids[data.ConsumeIntegralInRange<std::size_t>(0, std::size(ids) - 1)];
        return MAKEWPARAM(id, data.ConsumeIntegralInRange<WORD>(0, 10));
    }
    return data.ConsumeIntegral<WPARAM>();
}

// One message of the fuzzer's choosing to one of the program's windows, sent or posted.
void DeliverMessage(FuzzedDataProvider& data, bool queued) {
    const HWND window = PickWindow(data);
    const UINT message =
        kMessages[data.ConsumeIntegralInRange<std::size_t>(0, kMessages.size() - 1)];
    const WPARAM wParam = PickWParam(data, message);
    const LPARAM lParam = PickLParam(data, message);
    if (queued) {
        PostMessageW(window, message, wParam, lParam);
    } else {
        SendMessageW(window, message, wParam, lParam);
    }
}

void OneStep(Session& session) {
    FuzzedDataProvider& data = *session.data;
    switch (data.ConsumeIntegralInRange(0, 9)) {
    case 0:
    case 1:
    case 2:
        DeliverMessage(data, false);
        break;
    case 3:
    case 4:  // queued, so it goes through the accelerators and TranslateMessage too
        DeliverMessage(data, true);
        break;
    case 5:
    case 6: {
        unixwin::KeyInput key;
        key.virtualKey = data.ConsumeIntegral<std::uint8_t>();
        key.scanCode = data.ConsumeIntegral<std::uint16_t>();
        key.down = data.ConsumeBool();
        key.extended = data.ConsumeBool();
        key.repeat = data.ConsumeBool();
        unixwin::InputKey(key);
        break;
    }
    case 7: {
        const int x = data.ConsumeIntegralInRange(-50, 1100);
        const int y = data.ConsumeIntegralInRange(-50, 800);
        const auto button = static_cast<unixwin::PointerButton>(data.ConsumeIntegralInRange(0, 2));
        switch (data.ConsumeIntegralInRange(0, 2)) {
        case 0:
            unixwin::InputPointerMove(x, y);
            break;
        case 1:
            unixwin::InputPointerButton(button, data.ConsumeBool(), x, y);
            break;
        default:
            unixwin::InputPointerWheel(data.ConsumeIntegralInRange(-3, 3) * 120, x, y);
            break;
        }
        break;
    }
    case 8: {
        const int device = data.ConsumeIntegralInRange(0, 2);
        // Once gone, a device stays gone: its close is never logged.
        if (!session.devices[device]->options.vanished) {
            session.devices[device]->options.vanished = true;
            ForgetDevice(session.ledger, device);
        }
        break;
    }
    default:
        if (data.ConsumeBool())
            unixwin::InputActivate(player.mainWindow, data.ConsumeBool());
        else
            unixwin::InputCloseRequest(player.mainWindow);
        break;
    }
}

bool Step(void* context) {
    Session& session = *static_cast<Session*>(context);
    CheckCalls(session);
    if (session.data->remaining_bytes() == 0 || ++session.steps > kMaxStepsPerInput) return false;
    OneStep(session);
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    Session session;
    session.data = &data;
    ResetProgram();
    // The second has no volume control and the third fails its capability query.
    session.devices[0] = unixwin::AddRecordingMidiDevice(u"Fuzz Synth");
    session.devices[1] = unixwin::AddRecordingMidiDevice(u"Port", {false, true, false});
    session.devices[2] = unixwin::AddRecordingMidiDevice(u"Broken", {true, false, false});
    RunProgram(Step, &session);
    CheckCalls(session);
    return 0;
}
