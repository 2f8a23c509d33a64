// Key event to midiOutShortMsg on the headless layer, through the program's own WinMain,
// message loop, forwarding procedure and dialog procedure. Each key transition is timed
// from the moment the front end hands it to the window core to the moment the output
// device receives the note message; the median and the 99th percentile of those times
// are reported beside Google Benchmark's mean per event.
//
// run: fenu_key_event_bench [--benchmark_repetitions=N ...]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <vector>

#include "frontend.h"
#include "headless_run.h"
#include "midi_registry.h"
#include "shell/player_state.h"

namespace {
using Clock = std::chrono::steady_clock;

constexpr std::array<BYTE, 20> kNoteKeys = {'A', 'W', 'S', 'D', 'R', 'F',  'T',  'G',  'H',  'U',
                                            'J', 'I', 'K', 'O', 'L', 0xBB, 0xC0, 0xBA, 0xDB, 0xDD};

// An output that only notes when each message arrives, so the device costs next to nothing.
class StampingDevice : public unixwin::MidiOutDevice {
  public:
    explicit StampingDevice(Clock::time_point* arrival) : arrival_(arrival) {}
    unixwin::MidiStatus QueryCapabilities(unixwin::MidiDeviceCapabilities& capabilities) override {
        // A name that starts with no letter, so the device list's letter search never
        // switches the device in the middle of the run.
        capabilities.name = u"1 timing output";
        return unixwin::MidiStatus::ok;
    }
    unixwin::MidiStatus Open() override {
        return unixwin::MidiStatus::ok;
    }
    unixwin::MidiStatus SendShortMessage(std::uint32_t) override {
        *arrival_ = Clock::now();
        return unixwin::MidiStatus::ok;
    }
    unixwin::MidiStatus SetVolume(std::uint32_t) override {
        return unixwin::MidiStatus::ok;
    }
    unixwin::MidiStatus Reset() override {
        return unixwin::MidiStatus::ok;
    }
    void Close() override {}

  private:
    Clock::time_point* arrival_;
};

enum Focus { deviceList, instrumentList, volumeSlider };

HWND FocusTarget(int focus) {
    switch (focus) {
    case deviceList:
        return player.deviceList;
    case instrumentList:
        return player.instrumentList;
    default:
        return player.volumeSlider;
    }
}

struct Run {
    benchmark::State* state = nullptr;
    int focus = deviceList;
    bool started = false;
    long events = 0;
    Clock::time_point sent;
    Clock::time_point arrival;
    std::vector<double> nanoseconds;
};

// Down then up of each of the twenty keys in turn.
void SendNextKey(Run& run) {
    unixwin::KeyInput key;
    key.virtualKey = kNoteKeys[(run.events / 2) % kNoteKeys.size()];
    key.down = run.events % 2 == 0;
    ++run.events;
    run.sent = Clock::now();
    unixwin::InputKey(key);
}

bool Step(void* context) {
    Run& run = *static_cast<Run*>(context);
    if (!run.started) {
        SetFocus(FocusTarget(run.focus));
        run.started = true;
    } else {
        run.nanoseconds.push_back(
            std::chrono::duration<double, std::nano>(run.arrival - run.sent).count());
    }
    if (!run.state->KeepRunning()) return false;
    SendNextKey(run);
    return true;
}

double Percentile(std::vector<double>& values, double fraction) {
    if (values.empty()) return 0;
    const auto at = values.begin() + static_cast<long>(fraction * (values.size() - 1));
    std::nth_element(values.begin(), at, values.end());
    return *at;
}

void Report(benchmark::State& state, std::vector<double>& nanoseconds) {
    state.counters["median_ns"] = Percentile(nanoseconds, 0.5);
    state.counters["p99_ns"] = Percentile(nanoseconds, 0.99);
    state.counters["events"] = static_cast<double>(nanoseconds.size());
}

void StartProgram(Clock::time_point* arrival) {
    ResetProgram();
    unixwin::AddMidiOutDevice(std::make_unique<StampingDevice>(arrival));
}

// The whole road: front end, queue, accelerators, TranslateMessage, dispatch to the
// focused control, forwarding, the dialog, the port.
void KeyEventThroughMessageLoop(benchmark::State& state) {
    Run run;
    run.state = &state;
    run.focus = static_cast<int>(state.range(0));
    run.nanoseconds.reserve(static_cast<std::size_t>(state.max_iterations) + 1);
    StartProgram(&run.arrival);
    RunProgram(Step, &run);
    Report(state, run.nanoseconds);
}

struct Direct {
    benchmark::State* state;
    int focus;
    Clock::time_point arrival;
    std::vector<double> nanoseconds;
};

// The forwarding procedure and the dialog procedure alone: the key message is sent to
// the control as DispatchMessageW would, inside the running program.
bool DirectStep(void* context) {
    Direct& direct = *static_cast<Direct*>(context);
    const HWND control = FocusTarget(direct.focus);
    long events = 0;
    for (auto _ : *direct.state) {
        const BYTE key = kNoteKeys[(events / 2) % kNoteKeys.size()];
        const bool down = events % 2 == 0;
        ++events;
        const LPARAM flags = down ? 1 : static_cast<LPARAM>(0xC0000001u);
        const Clock::time_point sent = Clock::now();
        SendMessageW(control, down ? WM_KEYDOWN : WM_KEYUP, key, flags);
        direct.nanoseconds.push_back(
            std::chrono::duration<double, std::nano>(direct.arrival - sent).count());
    }
    return false;
}

void ForwardingAndDialogProcedure(benchmark::State& state) {
    Direct direct{&state, static_cast<int>(state.range(0)), {}, {}};
    direct.nanoseconds.reserve(static_cast<std::size_t>(state.max_iterations) + 1);
    StartProgram(&direct.arrival);
    RunProgram(DirectStep, &direct);
    Report(state, direct.nanoseconds);
}

BENCHMARK(KeyEventThroughMessageLoop)
    ->ArgName("focus")
    ->Arg(deviceList)
    ->Arg(instrumentList)
    ->Arg(volumeSlider);
BENCHMARK(ForwardingAndDialogProcedure)
    ->ArgName("focus")
    ->Arg(deviceList)
    ->Arg(instrumentList)
    ->Arg(volumeSlider);
}  // namespace

BENCHMARK_MAIN();
