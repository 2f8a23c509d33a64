// A seeded random storm of input through the program's own WinMain on the headless layer:
// a million mixed events, and after each one the MIDI calls it caused are checked (valid
// channel-1 messages, equal volume halves, notes only on the open device, and silence
// whenever every note key has been released by a key-up that reached the dialog).
//
// FENU_STORM_SEED replays a run; FENU_STORM_EVENTS changes its length.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "controls.h"
#include "frontend.h"
#include "headless_run.h"
#include "midi_checks.h"
#include "midi_registry.h"
#include "recording_midi_device.h"
#include "res/resource_ids.h"
#include "shell/player_state.h"

namespace {
using unixwin::PointerButton;

// A million takes about a second, and some fifteen under ASan and UBSan.
constexpr long kDefaultEvents = 1000000;
constexpr std::array<BYTE, 20> kNoteKeys = {'A', 'W', 'S', 'D', 'R', 'F',  'T',  'G',  'H',  'U',
                                            'J', 'I', 'K', 'O', 'L', 0xBB, 0xC0, 0xBA, 0xDB, 0xDD};
// Silent keys, the controls' own keys, Page Up/Down (accelerators), Esc (an accelerator
// only on its own: the storm sends it only with Shift or Ctrl held, or as a key-up).
constexpr std::array<BYTE, 44> kOtherKeys = {'E',
                                             'Y',
                                             'P',
                                             'Q',
                                             'Z',
                                             'X',
                                             'C',
                                             'V',
                                             'B',
                                             'N',
                                             'M',
                                             '0',
                                             '1',
                                             '5',
                                             '9',
                                             VK_SPACE,
                                             VK_RETURN,
                                             VK_TAB,
                                             VK_BACK,
                                             VK_LEFT,
                                             VK_RIGHT,
                                             VK_UP,
                                             VK_DOWN,
                                             VK_HOME,
                                             VK_END,
                                             VK_PRIOR,
                                             VK_NEXT,
                                             VK_PRIOR,
                                             VK_NEXT,
                                             VK_ESCAPE,
                                             VK_INSERT,
                                             VK_DELETE,
                                             VK_F1,
                                             VK_F4,
                                             VK_F10,
                                             VK_NUMPAD0,
                                             VK_NUMPAD0 + 5,
                                             VK_OEM_MINUS,
                                             VK_OEM_7,
                                             VK_OEM_5,
                                             VK_OEM_2,
                                             VK_OEM_102,
                                             VK_OEM_COMMA,
                                             VK_CAPITAL};
constexpr std::array<BYTE, 9> kModifiers = {VK_SHIFT,    VK_CONTROL, VK_MENU,
                                            VK_LSHIFT,   VK_RSHIFT,  VK_LCONTROL,
                                            VK_RCONTROL, VK_LMENU,   VK_RMENU};

struct DeviceSpec {
    const char16_t* name;
    unixwin::RecordingDeviceOptions options;
};
// A failing query, two names equal after ASCII folding, no volume control, a name
// beginning with a letter that is also a note key, one beyond ASCII.
const DeviceSpec kDevices[] = {
    {u"Storm Synth", {}},
    {u"Port One", {false, true, false}},
    {u"Broken", {true, false, false}},
    {u"port one", {}},
    {u"Fickle", {}},
    {u"Ünicode Port", {}},
};
constexpr int kDeviceCount = sizeof kDevices / sizeof kDevices[0];

struct Storm {
    std::mt19937_64 random;
    unsigned long long seed = 0;
    long target = 0;
    long done = 0;
    MidiLedger ledger;
    std::string failure;
    HWND dialog = nullptr;
    std::array<unixwin::RecordingMidiDevice*, kDeviceCount> devices{};
    std::array<long, kDeviceCount> reappearAfterOpens{};  // -1: may come back at once
    std::array<bool, 256> held{};                         // keys down, as sent
    std::array<bool, kNoteKeys.size()> unreleased{};      // pressed, not yet released plainly
    bool buttons[3] = {false, false, false};
    int ending = 0;  // steps into the orderly end
    bool escapeSent = false;
    long silenceChecks = 0;
    long vanishings = 0;
    long deviceOpensSeen = 0;
};

int Below(Storm& storm, int n) {
    return static_cast<int>(storm.random() % static_cast<unsigned>(n));
}
bool Chance(Storm& storm, int percent) {
    return Below(storm, 100) < percent;
}

bool Down(int key) {
    return GetKeyState(key) < 0;
}

// Either side may say so: what the storm sent or what the program last saw (a right Alt
// released after a left one leaves the generic key up).
bool AltHeld(const Storm& storm) {
    return storm.held[VK_MENU] || storm.held[VK_LMENU] || storm.held[VK_RMENU] || Down(VK_MENU);
}

// A key-up sent now reaches the dialog as WM_KEYUP: the dialog is the active window,
// it or one of its controls has the focus, and Alt is up.
bool PlainKeyUpReachesDialog(const Storm& storm) {
    if (AltHeld(storm) || unixwin::ActiveWindow() != storm.dialog) return false;
    const HWND focus = unixwin::FocusedWindow();
    return focus && (focus == storm.dialog || GetParent(focus) == storm.dialog);
}

void Key(Storm& storm, BYTE key, bool down, bool repeat = false) {
    if (!down) {
        for (std::size_t i = 0; i < kNoteKeys.size(); ++i)
            if (kNoteKeys[i] == key && PlainKeyUpReachesDialog(storm)) storm.unreleased[i] = false;
    } else {
        for (std::size_t i = 0; i < kNoteKeys.size(); ++i)
            if (kNoteKeys[i] == key) storm.unreleased[i] = true;
    }
    storm.held[key] = down;
    unixwin::KeyInput input;
    input.virtualKey = key;
    input.scanCode = static_cast<std::uint16_t>(key);
    input.down = down;
    input.repeat = repeat;
    input.extended = key == VK_RMENU || key == VK_RCONTROL || (key >= VK_PRIOR && key <= VK_DOWN);
    unixwin::InputKey(input);
}

RECT RectOf(HWND window) {
    unixwin::WindowView view;
    if (!unixwin::ViewWindow(window, view)) return RECT{0, 0, 1024, 768};
    return view.rect;
}

POINT PointIn(Storm& storm, const RECT& rect) {
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    return POINT{rect.left + (width > 0 ? Below(storm, width) : 0),
                 rect.top + (height > 0 ? Below(storm, height) : 0)};
}

// Somewhere on a control, in an opened list, on the dialog's face or anywhere at all.
POINT MousePoint(Storm& storm) {
    switch (Below(storm, 6)) {
    case 0:
        return PointIn(storm, RectOf(player.deviceList));
    case 1:
        return PointIn(storm, RectOf(player.instrumentList));
    case 2: {
        unixwin::TrackbarView slider;
        if (unixwin::ViewTrackbar(player.volumeSlider, slider) && Chance(storm, 50))
            return PointIn(storm, slider.thumb);
        return PointIn(storm, RectOf(player.volumeSlider));
    }
    case 3:
        for (HWND list : {player.deviceList, player.instrumentList}) {
            unixwin::ComboBoxView combo;
            if (unixwin::ViewComboBox(list, combo) && combo.dropped)
                return PointIn(storm, combo.listRect);
        }
        return PointIn(storm, RectOf(player.deviceList));
    case 4:
        return PointIn(storm, RectOf(storm.dialog));
    default:
        return PointIn(storm, RECT{-20, -20, 1044, 788});
    }
}

void Mouse(Storm& storm) {
    const POINT at = MousePoint(storm);
    const PointerButton button = Chance(storm, 85)   ? PointerButton::left
                                 : Chance(storm, 50) ? PointerButton::right
                                                     : PointerButton::middle;
    const int b = static_cast<int>(button);
    switch (Below(storm, 5)) {
    case 0:  // a click
        unixwin::InputPointerMove(at.x, at.y);
        unixwin::InputPointerButton(button, true, at.x, at.y);
        unixwin::InputPointerButton(button, false, at.x, at.y);
        storm.buttons[b] = false;
        break;
    case 1:
        unixwin::InputPointerButton(button, true, at.x, at.y);
        storm.buttons[b] = true;
        break;
    case 2:
        unixwin::InputPointerButton(button, false, at.x, at.y);
        storm.buttons[b] = false;
        break;
    case 3:
        unixwin::InputPointerMove(at.x, at.y);
        break;
    default:
        unixwin::InputPointerWheel((Below(storm, 7) - 3) * 120, at.x, at.y);
        break;
    }
}

void ChooseFromList(Storm& storm, HWND list, int controlId) {
    const LRESULT count = SendMessageW(list, CB_GETCOUNT, 0, 0);
    if (count <= 0) return;
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(Below(storm, static_cast<int>(count))), 0);
    PostMessageW(storm.dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(controlId), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
}

void Scroll(Storm& storm) {
    const WORD code =
        static_cast<WORD>(Chance(storm, 90) ? Below(storm, 9) : Below(storm, 0x10000));
    const WORD position = static_cast<WORD>(Below(storm, 140) - 20);
    HWND from = Chance(storm, 85) ? player.volumeSlider : player.instrumentList;
    PostMessageW(storm.dialog, WM_HSCROLL, MAKEWPARAM(code, position),
                 reinterpret_cast<LPARAM>(from));
}

void ChangeDevice(Storm& storm) {
    const int d = Below(storm, kDeviceCount);
    unixwin::RecordingDeviceOptions& options = storm.devices[d]->options;
    switch (Below(storm, 3)) {
    case 0:
        if (!options.vanished) {
            options.vanished = true;
            ++storm.vanishings;
            // Its close will not be logged: it may come back only once the program has
            // opened another port, which it does only after closing this one.
            storm.reappearAfterOpens[d] = ForgetDevice(storm.ledger, d) ? storm.ledger.opens : -1;
        } else if (storm.reappearAfterOpens[d] < 0 ||
                   storm.ledger.opens > storm.reappearAfterOpens[d]) {
            options.vanished = false;
        }
        break;
    case 1:
        options.noVolumeControl = !options.noVolumeControl;
        break;
    default:
        options.capabilitiesFail = !options.capabilitiesFail;
        break;
    }
}

void Focus(Storm& storm) {
    unixwin::InputActivate(storm.dialog,
                           unixwin::ActiveWindow() != storm.dialog || Chance(storm, 30));
}

void PressOrRelease(Storm& storm, BYTE key) {
    if (storm.held[key]) {
        Key(storm, key, false);
    } else if (key == VK_F4 && AltHeld(storm)) {
        Key(storm, VK_F1, true);  // Alt+F4 would close the window in the middle of the storm
    } else if (key == VK_ESCAPE && !(Down(VK_SHIFT) || Down(VK_CONTROL))) {
        Key(storm, VK_ESCAPE, false);
    } else {
        Key(storm, key, true);
    }
}

// One of the keys that are down, if any.
int PickHeld(Storm& storm, const BYTE* keys, int count) {
    int held = 0;
    for (int i = 0; i < count; ++i) held += storm.held[keys[i]];
    if (held == 0) return -1;
    int pick = Below(storm, held);
    for (int i = 0; i < count; ++i)
        if (storm.held[keys[i]] && pick-- == 0) return i;
    return -1;
}

// Chords build up and fall away again, so that every note key is often released at once.
void NoteKeyEvent(Storm& storm) {
    const int count = static_cast<int>(kNoteKeys.size());
    const int held = PickHeld(storm, kNoteKeys.data(), count);
    if (held >= 0 && Chance(storm, 55)) {
        Key(storm, kNoteKeys[held], false);
        return;
    }
    if (Chance(storm, 25)) {  // a key released while its key-up could not reach the dialog
        for (int i = 0; i < count; ++i) {
            if (storm.unreleased[i] && !storm.held[kNoteKeys[i]]) {
                Key(storm, kNoteKeys[i], true);
                return;
            }
        }
    }
    PressOrRelease(storm, kNoteKeys[Below(storm, count)]);
}

// Modifiers are held for a few events at a time.
void ModifierEvent(Storm& storm) {
    const int held = PickHeld(storm, kModifiers.data(), static_cast<int>(kModifiers.size()));
    if (held >= 0 && Chance(storm, 70))
        Key(storm, kModifiers[held], false);
    else
        PressOrRelease(storm, kModifiers[Below(storm, kModifiers.size())]);
}

void OneEvent(Storm& storm) {
    const int roll = Below(storm, 100);
    if (roll < 46) {
        NoteKeyEvent(storm);
    } else if (roll < 54) {
        const int held = PickHeld(storm, kNoteKeys.data(), static_cast<int>(kNoteKeys.size()));
        if (held >= 0)
            Key(storm, kNoteKeys[held], true, true);
        else
            NoteKeyEvent(storm);
    } else if (roll < 64) {
        PressOrRelease(storm, kOtherKeys[Below(storm, kOtherKeys.size())]);
    } else if (roll < 70) {
        ModifierEvent(storm);
    } else if (roll < 83) {
        Mouse(storm);
    } else if (roll < 87) {
        ChooseFromList(storm, player.deviceList, IDC_DEVICE_LIST);
    } else if (roll < 90) {
        ChooseFromList(storm, player.instrumentList, IDC_INSTRUMENT_LIST);
    } else if (roll < 95) {
        Scroll(storm);
    } else if (roll < 97) {
        ChangeDevice(storm);
    } else {
        Focus(storm);
    }
}

// The orderly end, one input per step: focus back, every key and button up, then Esc or
// the close box.
bool NextEndingStep(Storm& storm) {
    if (unixwin::ActiveWindow() != storm.dialog) {
        unixwin::InputActivate(storm.dialog, true);
        return true;
    }
    for (int b = 0; b < 3; ++b) {
        if (storm.buttons[b]) {
            unixwin::InputPointerButton(static_cast<PointerButton>(b), false, 0, 0);
            storm.buttons[b] = false;
            return true;
        }
    }
    // The left and right keys first: a generic modifier stays down while either side is.
    for (auto key = kModifiers.rbegin(); key != kModifiers.rend(); ++key) {
        if (storm.held[*key] || Down(*key)) {
            Key(storm, *key, false);
            return true;
        }
    }
    // Keys that went up while the window was inactive are still down for the program,
    // and a Shift it still sees would keep Esc from closing.
    for (int key = 1; key < 256; ++key) {
        if (storm.held[key] || Down(key)) {
            Key(storm, static_cast<BYTE>(key), false);
            return true;
        }
    }
    for (std::size_t i = 0; i < kNoteKeys.size(); ++i) {
        if (storm.unreleased[i]) {  // released while Alt was held or the focus was away
            Key(storm, kNoteKeys[i], true);
            return true;
        }
    }
    if (storm.escapeSent) {
        storm.failure = "Esc or the close box did not close the window";
        return false;
    }
    storm.escapeSent = true;
    if (Chance(storm, 50))
        Key(storm, VK_ESCAPE, true);
    else
        unixwin::InputCloseRequest(storm.dialog);  // the close box
    return true;
}

bool Fail(Storm& storm, const std::string& what) {
    storm.failure = what + " (after event " + std::to_string(storm.done) + ")";
    return false;
}

bool CheckWhatHappened(Storm& storm) {
    std::string problem;
    for (const unixwin::MidiCallRecord& call : unixwin::RecordedMidiCalls())
        if (!ApplyCall(storm.ledger, call, problem)) return Fail(storm, problem);
    unixwin::ClearRecordedMidiCalls();
    for (int d = 0; d < kDeviceCount; ++d) {
        if (d != storm.ledger.openDevice && SoundingNotes(storm.ledger, d) != 0)
            return Fail(storm, "notes left sounding on device " + std::to_string(d) +
                                   ", which is no longer open");
    }
    bool allReleased = true;
    for (bool unreleased : storm.unreleased) allReleased = allReleased && !unreleased;
    if (allReleased) {
        ++storm.silenceChecks;
        const int sounding = SoundingNotes(storm.ledger);
        if (sounding != 0)
            return Fail(storm,
                        std::to_string(sounding) + " notes sounding with every key released");
    }
    return true;
}

bool Step(void* context) {
    Storm& storm = *static_cast<Storm*>(context);
    if (!storm.dialog) storm.dialog = player.mainWindow;
    if (!CheckWhatHappened(storm)) return false;
    if (storm.done >= storm.target) return NextEndingStep(storm);
    OneEvent(storm);
    ++storm.done;
    return true;
}

unsigned long long SeedFromEnvironment() {
    if (const char* text = std::getenv("FENU_STORM_SEED")) return std::strtoull(text, nullptr, 0);
    return std::random_device{}() * 0x100000000ull + std::random_device{}();
}

long EventsFromEnvironment() {
    if (const char* text = std::getenv("FENU_STORM_EVENTS")) return std::strtol(text, nullptr, 0);
    return kDefaultEvents;
}

TEST(Storm, AMillionMixedEventsLeaveNothingWrongAndNothingSounding) {
    Storm storm;
    storm.seed = SeedFromEnvironment();
    storm.target = EventsFromEnvironment();
    storm.random.seed(storm.seed);
    std::printf("storm seed %llu, %ld events (replay: FENU_STORM_SEED=%llu)\n", storm.seed,
                storm.target, storm.seed);
    std::fflush(stdout);

    ResetProgram();
    for (int d = 0; d < kDeviceCount; ++d)
        storm.devices[d] = unixwin::AddRecordingMidiDevice(kDevices[d].name, kDevices[d].options);
    storm.reappearAfterOpens.fill(-1);

    const auto start = std::chrono::steady_clock::now();
    const int code = RunProgram(Step, &storm);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The close itself: the last reset and close are checked like every other call.
    if (storm.failure.empty()) CheckWhatHappened(storm);

    std::printf(
        "storm: %ld events in %.2f s; %ld short messages, %ld volume words, %ld resets, %ld opens, "
        "%ld vanishings, %ld silence checks\n",
        storm.done, seconds, storm.ledger.shortMessages, storm.ledger.volumeWords,
        storm.ledger.resets, storm.ledger.opens, storm.vanishings, storm.silenceChecks);
    ASSERT_EQ(storm.failure, "") << "seed " << storm.seed;
    EXPECT_EQ(code, 0);
    EXPECT_EQ(storm.done, storm.target) << "the window closed before the storm was over";
    EXPECT_TRUE(storm.escapeSent);
    EXPECT_FALSE(IsWindow(storm.dialog));
    EXPECT_EQ(storm.ledger.openDevice, -1) << "the port was left open";
    EXPECT_EQ(SoundingNotes(storm.ledger), 0);
    // The checks above mean something only if the storm really played and switched.
    EXPECT_GT(storm.ledger.shortMessages, storm.target / 20);
    EXPECT_GT(storm.ledger.opens, storm.target / 1000);
    EXPECT_GT(storm.silenceChecks, storm.target / 200);
}
}  // namespace
