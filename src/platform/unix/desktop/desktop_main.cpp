// The Linux desktop program: the X11 or the Wayland front end, the built-in synth as device 0,
// the ALSA sequencer ports and the PipeWire graph's MIDI inputs after it, then the system's
// own WinMain.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "accessibility.h"
#include "alsa_seq.h"
#include "alsa_seq_device.h"
#include "audio_output.h"
#include "command_line.h"
#include "frontend_choice.h"
#include "graph_listing.h"
#include "graph_midi_device.h"
#include "midi_log_device.h"
#include "midi_registry.h"
#include "pipewire_client.h"
#include "process_start.h"
#include "synth_device.h"
#include "synth_engine.h"
#include "synth_soundfont.h"
#include "utf8_text.h"
#include "wayland_frontend.h"
#include "win32_api.h"
#include "x11_state.h"

#ifndef FENU_VERSION
#error "the build defines FENU_VERSION, the project's version"
#endif

namespace {
constexpr int kMaxSequencerPorts = 64;
// What a server that answers at all needs to take the last requests, at most.
constexpr int kDisplayCloseMs = 1000;
// How long after its start the device list waits for the graph's answer. The question runs
// beside the display's opening and the synth's start: a server that answers has answered by
// then, one that does not keeps the window waiting no longer.
constexpr int kGraphListingWaitMs = 250;

// Everything here must stay true of the program; the manual page fenu(1) says more.
constexpr char kHelp[] =
    "Usage: fenu [-h | --help | --version]\n"
    "\n"
    "Plays the computer keyboard as a twenty-key MIDI keyboard, A3 to E5, laid out for\n"
    "the Japanese (JIS) keyboard, in a window on the X display.\n"
    "\n"
    "  A S D F G H J K L ; : ]   white keys A3 B3 C4 D4 E4 F4 G4 A4 B4 C5 D5 E5\n"
    "  W R T U I O @ [           black keys A#3 C#4 D#4 F#4 G#4 A#4 C#5 D#5\n"
    "  Page Up / Page Down       volume up / down by 5\n"
    "  Esc                       quit\n"
    "\n"
    "MIDI output 0 is the built-in General MIDI synth (the TimGM6mb soundfont); the ALSA\n"
    "sequencer ports that accept events follow, then the PipeWire graph's MIDI inputs as\n"
    "\"node:port\", and \"Fenu MIDI output\", Fenu's own port for a patchbay to link.\n"
    "\n"
    "  -h, --help   print this text and exit\n"
    "  --version    print the version and exit\n"
    "\n"
    "The window is open to screen readers through the desktop's accessibility bus\n"
    "(AT-SPI) when there is one.\n"
    "\n"
    "Environment: WAYLAND_DISPLAY, the Wayland compositor, tried first; DISPLAY, the X\n"
    "display to open otherwise; FENU_FRONTEND=x11 or wayland, the front end to use;\n"
    "FENU_MIDI_LOG=FILE, write every call that reaches a MIDI output to FILE;\n"
    "FENU_ACCESSIBILITY=0, leave the accessibility bus alone.\n";

// Tests set FENU_MIDI_LOG to a file that receives every call reaching an output.
std::FILE* OpenMidiLog() {
    const char* path = std::getenv("FENU_MIDI_LOG");
    if (!path || !*path) return nullptr;
    std::FILE* log = std::fopen(path, "w");
    if (!log) std::fprintf(stderr, "fenu: cannot write the MIDI log %s\n", path);
    return log;
}

// The sequencer's ports, asked on a thread of its own while the display opens and the face
// loads: where the kernel's sequencer is, alsa-lib is loaded and asked, which the window
// need not wait for.
struct SequencerProbe {
    AlsaSeqPort ports[kMaxSequencerPorts];
    int count = 0;
    std::thread thread;
};

void StartProbe(SequencerProbe* probe) {
    const auto ask = [probe] { probe->count = AlsaSeqListPorts(probe->ports, kMaxSequencerPorts); };
    try {
        probe->thread = std::thread(ask);
    } catch (const std::system_error&) {
        ask();
    }
}

void FinishProbe(SequencerProbe* probe) {
    if (probe->thread.joinable()) probe->thread.join();
}

void Register(std::unique_ptr<unixwin::MidiOutDevice> device, std::FILE* log) {
    if (log) device = MakeLoggedDevice(std::move(device), unixwin::MidiOutDeviceCount(), log);
    unixwin::AddMidiOutDevice(std::move(device));
}

// Tests set FENU_DEVICE_LIST to a file that receives each device's ID and name, one a line,
// as the device list shows them.
void WriteDeviceList() {
    const char* path = std::getenv("FENU_DEVICE_LIST");
    if (!path || !*path) return;
    std::FILE* out = std::fopen(path, "w");
    if (!out) return;
    for (UINT id = 0; id < midiOutGetNumDevs(); ++id) {
        MIDIOUTCAPSW caps{};
        if (midiOutGetDevCapsW(id, &caps, sizeof caps) != MMSYSERR_NOERROR) continue;
        const std::u16string name(caps.szPname);
        std::fprintf(out, "%u\t%s\n", id, Utf8FromUtf16(name).c_str());
    }
    std::fclose(out);
}

// For measurements: FENU_AUDIO_ROUTES names the routes to try (see synth_engine.h),
// FENU_AUDIO_FRAMES the period, and FENU_AUDIO_CLEAN_MS the clean stretch after which a
// lengthened buffer shortens.
SynthSettings AudioSettingsFromEnvironment() {
    SynthSettings settings;
    settings.afterWindow = true;
    if (const char* routes = std::getenv("FENU_AUDIO_ROUTES"); routes && *routes)
        settings.routes = routes;
    if (const char* frames = std::getenv("FENU_AUDIO_FRAMES")) {
        const int value = std::atoi(frames);
        if (value >= 16 && value <= 8192) settings.periodFrames = value;
    }
    if (const char* clean = std::getenv("FENU_AUDIO_CLEAN_MS")) {
        const int value = std::atoi(clean);
        if (value > 0) settings.bufferCleanMs = value;
    }
    return settings;
}

// Tests and benchmarks set FENU_AUDIO_REPORT to a file that receives, at the end, what
// the audio stream reported.
void WriteAudioReport(SynthEngine* synth) {
    const char* path = std::getenv("FENU_AUDIO_REPORT");
    AudioOutputReport report{};
    if (!path || !*path || !SynthAudioReport(synth, &report)) return;
    if (std::FILE* out = std::fopen(path, "w")) {
        std::fprintf(out, "route %s\nconnections %d\nunderruns %ld\nrenders %ld\nrounds %ld\n",
                     report.route[0] ? report.route : "none", report.connections, report.underruns,
                     report.renders, report.rounds);
        // Frames at 48 kHz; moments in ms of CLOCK_MONOTONIC, as the benchmark's probe
        // gives its gaps.
        std::fprintf(out, "buffer %d\ngranted %d\nbuffer-changes", report.bufferFrames,
                     report.grantedFrames);
        for (int i = 0; i < report.changeCount; ++i)
            std::fprintf(out, " %.1f:%d", report.changes[i].atNs / 1e6, report.changes[i].frames);
        if (report.changeCount == 0) std::fprintf(out, " none");
        std::fprintf(out, "\nbuffer-changes-in-all %ld\nunderrun-times", report.changesInAll);
        for (int i = 0; i < report.underrunTimeCount; ++i)
            std::fprintf(out, " %.1f", report.underrunAtNs[i] / 1e6);
        if (report.underrunTimeCount == 0) std::fprintf(out, " none");
        std::fprintf(out, "\n");
        std::fclose(out);
    }
}

// The window opens while the soundfont loads and the audio starts; the first note waits
// for the soundfont if it comes sooner, never for the sound server.
SynthEngine* StartSynth() {
    char why[512];
    SynthEngine* synth = SynthCreateFromList(
        AudioSettingsFromEnvironment(), GeneralMidiSoundFonts(),
        [](SynthEngine* ready) {
            char line[512];
            if (SynthSoundFontNote(ready, line, sizeof line))
                std::fprintf(stderr, "fenu: %s\n", line);
            const auto sayLater = [](const char* late) {
                std::fprintf(stderr, "fenu: %s\n", late);
            };
            if (!SynthStartAudio(ready, line, sizeof line, sayLater))
                std::fprintf(stderr, "fenu: %s\n", line);
        },
        why, sizeof why);
    if (!synth && *why)
        std::fprintf(stderr, "fenu: %s; the built-in synth is left out\n", why);
    else if (!synth)
        std::fprintf(stderr,
                     "fenu: no General MIDI soundfont (install timgm6mb-soundfont); the "
                     "built-in synth is left out\n");
    return synth;
}
// The graph's MIDI inputs, then Fenu's own port, where PipeWire answered in time.
void RegisterGraphDevices(GraphListing* graph, const AlsaSeqPort* ports, int portCount,
                          const std::vector<std::u16string>& sequencerNames,
                          std::vector<std::u16string> taken, std::FILE* log, int periodFrames) {
    std::vector<GraphInput> listed;
    // A server that has not answered is left out quietly, as the synth's stream counts one
    // as playing: the program says at most one line about its sound at start.
    if (GraphListingFinish(graph, kGraphListingWaitMs, &listed) != GraphAnswer::answered) return;
    const std::vector<GraphInput> inputs = GraphInputsToOffer(listed, ports, portCount);
    taken.insert(taken.end(), sequencerNames.begin(), sequencerNames.end());
    const std::vector<std::u16string> names = GraphDeviceNames(inputs, taken);
    // The node asks the graph for the cycle the synth's stream starts at.
    const int cycleFrames = periodFrames * kPipeWireCyclePeriods;
    for (size_t i = 0; i < inputs.size(); ++i)
        Register(MakeGraphMidiDevice(&inputs[i], names[i], cycleFrames), log);
    Register(MakeGraphMidiDevice(nullptr, names.back(), cycleFrames), log);
}

// The loop's first wait comes once the window is up and drawn: the synth's loading goes on
// then. The accessibility bus, when it is there, is served beside the display.
bool accessibilityOn = false;

// On Wayland the first wait comes before the compositor's first configure: the window is up
// once its first frame is committed.
bool onWaylandDisplay = false;

int AlongsidePollFd(short* events) {
    return accessibilityOn ? unixwin::AccessibilityPollFd(events) : -1;
}

bool ServeAlongside() {
    static bool shown = false;
    if (!shown && (!onWaylandDisplay || WaylandWindowShown())) {
        shown = true;
        SynthWindowShown();
    }
    return accessibilityOn && unixwin::AccessibilityServe();
}

// A key the front end's core got, or one withheld from it, to the screen readers that
// follow keys.
bool TellKey(bool pressed, unsigned keysym, unsigned keycode, unsigned modifiers, unsigned timeMs,
             const char* text, const unixwin::KeyInput* withheld) {
    unixwin::AccessibilityKey key;
    key.pressed = pressed;
    key.keysym = keysym;
    key.keycode = keycode;
    key.modifiers = modifiers;
    key.timeMs = timeMs;
    std::snprintf(key.text, sizeof key.text, "%s", text);
    return unixwin::AccessibilityKeyEvent(key, withheld);
}

// The registration finishes in the loop; the bus is asked before the window opens, so that
// its answer is there when the loop first looks. FENU_ACCESSIBILITY=0 leaves the bus alone.
// A Wayland client never learns where its windows are on the screen: its places are the
// dialog's own.
void StartAccessibility(bool onWayland) {
    const char* wanted = std::getenv("FENU_ACCESSIBILITY");
    accessibilityOn = !(wanted && std::string(wanted) == "0");
    onWaylandDisplay = onWayland;
    if (accessibilityOn) {
        unixwin::AccessibilitySettings settings;
        settings.applicationName = "Fenu";
        settings.version = FENU_VERSION;
        settings.screenCoordinates = !onWayland;
        unixwin::AccessibilityStart(settings);
    }
    if (onWayland) {
        WaylandAlongside bus;
        bus.pollFd = AlongsidePollFd;
        bus.serve = ServeAlongside;
        if (accessibilityOn) {
            bus.key = TellKey;
            bus.timeoutMs = unixwin::AccessibilityTimeoutMs;
        }
        WaylandServeAlongside(bus);
    } else {
        X11Alongside bus;
        bus.pollFd = AlongsidePollFd;
        bus.serve = ServeAlongside;
        if (accessibilityOn) {
            bus.key = TellKey;
            bus.timeoutMs = unixwin::AccessibilityTimeoutMs;
        }
        X11ServeAlongside(bus);
    }
}
}  // namespace

int main(int argc, char** argv) {
    OpenStandardDescriptors();
    const CommandLineChoice choice = ReadCommandLine(argc, argv);
    switch (choice.action) {
    case CommandLineAction::help:
        std::fputs(kHelp, stdout);
        return 0;
    case CommandLineAction::version:
        std::puts("fenu " FENU_VERSION);
        return 0;
    case CommandLineAction::unknown:
        std::fprintf(stderr, "fenu: unknown option '%s' (fenu --help lists the options)\n",
                     choice.unknown);
        return 2;
    case CommandLineAction::run:
        break;
    }
    const FrontEndChoice frontEnd =
        ReadFrontEndChoice(std::getenv("FENU_FRONTEND"), std::getenv("WAYLAND_DISPLAY"));
    if (frontEnd == FrontEndChoice::unknown) {
        std::fprintf(stderr, "fenu: FENU_FRONTEND=%s names no front end (x11 or wayland)\n",
                     std::getenv("FENU_FRONTEND"));
        return 2;
    }
    const int closeSignal = CloseOnSignals();
    static SequencerProbe probe;
    StartProbe(&probe);
    char reason[256];
    bool onWayland = false;
    if (frontEnd != FrontEndChoice::x11) {
        onWayland = WaylandOpen(reason, sizeof reason);
        if (!onWayland && frontEnd == FrontEndChoice::wayland) {
            std::fprintf(stderr, "fenu: %s\n", reason);
            FinishProbe(&probe);
            return 1;
        }
    }
    // Without a display there is nothing to play with.
    if (!onWayland && !X11OpenDisplay(reason, sizeof reason)) {
        std::fprintf(stderr, "fenu: %s\n", reason);
        FinishProbe(&probe);
        return 1;
    }
    // Asked here and taken last, so that the window need not wait for the graph.
    GraphListing* graph = GraphListingStart();
    // The sequencer is done before the synth's loading thread starts, since both set
    // alsa-lib's process-wide error handler.
    FinishProbe(&probe);
    const AlsaSeqPort* ports = probe.ports;
    const int portCount = probe.count;
    // Not before the display: without one the program ends at once, with one line on stderr.
    SynthEngine* synth = StartSynth();
    std::FILE* log = OpenMidiLog();
    if (synth) Register(MakeSynthDevice(synth), log);
    std::vector<std::u16string> taken;
    if (synth) taken.emplace_back(SynthDeviceName());
    const std::vector<std::u16string> names = AlsaSeqDeviceNames(ports, portCount, taken);
    for (int i = 0; i < portCount; ++i)
        Register(MakeAlsaSeqDevice(ports[i].client, ports[i].port, names[i]), log);

    StartAccessibility(onWayland);
    if (onWayland) {
        WaylandConnect();
        WaylandCloseWhenReadable(closeSignal);
    } else {
        X11Connect();
        X11CloseWhenReadable(closeSignal);
    }
    // Last before the dialog lists the devices: the front end's set-up runs meanwhile.
    RegisterGraphDevices(graph, ports, portCount, names, taken, log,
                         AudioSettingsFromEnvironment().periodFrames);
    WriteDeviceList();
    char noCommandLine[] = "";
    const int code = WinMain(GetModuleHandleW(nullptr), nullptr, noCommandLine, SW_SHOWNORMAL);

    unixwin::AccessibilityStop();
    // The devices use the synth: they go first.
    unixwin::RemoveAllMidiOutDevices();
    WriteAudioReport(synth);
    SynthDestroy(synth);
    if (log) std::fclose(log);
    // Closing the display waits for the server's answer, which a stopped server never
    // gives; the devices are reset by now, and the kernel closes the connection anyway.
    if (onWayland) {
        EndWithin(kDisplayCloseMs, code,
                  "fenu: the Wayland compositor did not answer; ended without it\n");
        WaylandClose();
    } else {
        EndWithin(kDisplayCloseMs, code, "fenu: the X server did not answer; ended without it\n");
        X11CloseDisplay();
    }
    return code;
}
