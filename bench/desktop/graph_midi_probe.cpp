// Key to the message at a graph peer's MIDI input, for bench/graph_midi.py: a JACK client
// (run with pw-jack, so that it is a node of the PipeWire graph) with one MIDI input, as
// jack_midi_dump is. It presses D through XTest, and takes the note-on's frame in its cycle
// against the graph's clock: the cycle's start (jack_get_cycle_times, CLOCK_MONOTONIC) plus
// the frame's share of the cycle. Prints one line per press and the figures.
//
// usage: pw-jack fenu_graph_midi_probe PRESSES PAUSE_MS
// It prints "ready" once its port is in the graph, then waits for a line on its input (the
// caller links Fenu to it meanwhile) before pressing.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "probe_times.h"

namespace {
jack_port_t* input = nullptr;
jack_client_t* client = nullptr;
std::atomic<std::int64_t> noteOnNs{0};
std::atomic<std::uint32_t> noteOnFrame{0};
std::atomic<std::uint32_t> cycleFrames{0};

int OnProcess(jack_nframes_t frames, void*) {
    void* buffer = jack_port_get_buffer(input, frames);
    const jack_nframes_t count = jack_midi_get_event_count(buffer);
    jack_nframes_t current = 0;
    jack_time_t startUs = 0, nextUs = 0;
    float period = 0;
    jack_get_cycle_times(client, &current, &startUs, &nextUs, &period);
    for (jack_nframes_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, buffer, i) != 0 || event.size < 3) continue;
        if ((event.buffer[0] & 0xF0) != 0x90 || event.buffer[2] == 0) continue;
        const double share = frames ? static_cast<double>(event.time) / frames : 0;
        noteOnFrame.store(event.time);
        cycleFrames.store(frames);
        noteOnNs.store(
            static_cast<std::int64_t>(startUs * 1000.0 + share * (nextUs - startUs) * 1000.0));
    }
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: fenu_graph_midi_probe PRESSES PAUSE_MS\n");
        return 2;
    }
    const int presses = std::atoi(argv[1]), pauseMs = std::atoi(argv[2]);
    Display* display = XOpenDisplay(nullptr);
    client = jack_client_open("graph-probe", JackNoStartServer, nullptr);
    if (!display || !client) {
        std::fprintf(stderr, "probe: no %s\n", display ? "JACK server" : "display");
        return 1;
    }
    input = jack_port_register(client, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(client, OnProcess, nullptr);
    if (!input || jack_activate(client) != 0) return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    char line[16];
    if (!std::fgets(line, sizeof line, stdin)) return 1;
    std::srand(7);
    std::vector<double> ms;
    int missed = 0;
    for (int i = 0; i < presses; ++i) {
        // Spread over the cycle.
        SleepMs(pauseMs + std::rand() % 37);
        noteOnNs = 0;
        const std::int64_t pressNs = NowNs();
        XTestFakeKeyEvent(display, 40, True, 0);
        XFlush(display);
        while (!noteOnNs.load() && NowNs() - pressNs < 1000000000LL) SleepMs(1);
        if (!noteOnNs.load()) {
            ++missed;
        } else {
            ms.push_back((noteOnNs.load() - pressNs) / 1e6);
            std::printf("press %d %.3f ms frame %u of %u\n", i, ms.back(), noteOnFrame.load(),
                        cycleFrames.load());
        }
        SleepMs(60);
        XTestFakeKeyEvent(display, 40, False, 0);
        XFlush(display);
    }
    jack_client_close(client);
    if (ms.empty()) return 1;
    std::printf("peer-input n %zu missed %d median %.3f p99 %.3f min %.3f max %.3f ms cycle %u\n",
                ms.size(), missed, Percentile(ms, 0.5), Percentile(ms, 0.99),
                *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()),
                cycleFrames.load());
    return 0;
}
