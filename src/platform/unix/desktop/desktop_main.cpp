// The Linux desktop program: the X11 front end, the built-in synth as device 0 and the
// ALSA sequencer ports after it, then the system's own WinMain.
#include <cstdio>
#include <cstdlib>

#include "alsa_seq.h"
#include "audio_output.h"
#include "desktop_devices.h"
#include "midi_registry.h"
#include "synth_engine.h"
#include "synth_soundfont.h"
#include "win32_api.h"
#include "x11_state.h"

namespace {
constexpr int kMaxSequencerPorts = 64;

// Tests set FENU_MIDI_LOG to a file that receives every call reaching an output.
std::FILE* OpenMidiLog() {
    const char* path = std::getenv("FENU_MIDI_LOG");
    if (!path || !*path) return nullptr;
    std::FILE* log = std::fopen(path, "w");
    if (!log) std::fprintf(stderr, "fenu: cannot write the MIDI log %s\n", path);
    return log;
}

void Register(std::unique_ptr<unixwin::MidiOutDevice> device, std::FILE* log) {
    if (log) device = MakeLoggedDevice(std::move(device), unixwin::MidiOutDeviceCount(), log);
    unixwin::AddMidiOutDevice(std::move(device));
}

// For measurements: FENU_AUDIO_ROUTES names the routes to try (see synth_engine.h) and
// FENU_AUDIO_FRAMES the period.
SynthSettings AudioSettingsFromEnvironment() {
    SynthSettings settings;
    if (const char* routes = std::getenv("FENU_AUDIO_ROUTES"); routes && *routes)
        settings.routes = routes;
    if (const char* frames = std::getenv("FENU_AUDIO_FRAMES")) {
        const int value = std::atoi(frames);
        if (value >= 16 && value <= 8192) settings.periodFrames = value;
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
        std::fprintf(out, "route %s\nconnections %d\nunderruns %ld\nrenders %ld\n",
                     report.route[0] ? report.route : "none", report.connections, report.underruns,
                     report.renders);
        std::fclose(out);
    }
}

// The window opens while the soundfont loads and the audio starts; the first note waits
// for the soundfont if it comes sooner, never for the sound server.
SynthEngine* StartSynth() {
    SynthEngine* synth = SynthCreateInBackground(
        AudioSettingsFromEnvironment(), FindGeneralMidiSoundFont(), [](SynthEngine* ready) {
            char reason[512];
            if (!SynthStartAudio(ready, reason, sizeof reason))
                std::fprintf(stderr, "fenu: %s\n", reason);
        });
    if (!synth)
        std::fprintf(stderr,
                     "fenu: no General MIDI soundfont (install timgm6mb-soundfont); the "
                     "built-in synth is left out\n");
    return synth;
}
}  // namespace

int main() {
    char reason[256];
    // Without a display there is nothing to play with.
    if (!X11OpenDisplay(reason, sizeof reason)) {
        std::fprintf(stderr, "fenu: %s\n", reason);
        return 1;
    }
    // The sequencer is asked before the synth's loading thread starts, since both set
    // alsa-lib's process-wide error handler.
    AlsaSeqPort ports[kMaxSequencerPorts];
    const int portCount = AlsaSeqListPorts(ports, kMaxSequencerPorts);
    // Not before the display: without one the program ends at once, with one line on stderr.
    SynthEngine* synth = StartSynth();
    std::FILE* log = OpenMidiLog();
    if (synth) Register(MakeSynthDevice(synth), log);
    for (int i = 0; i < portCount; ++i)
        Register(MakeAlsaSeqDevice(ports[i].client, ports[i].port, ports[i].name), log);

    X11Connect();
    char noCommandLine[] = "";
    const int code = WinMain(GetModuleHandleW(nullptr), nullptr, noCommandLine, SW_SHOWNORMAL);

    // The devices use the synth: they go first.
    unixwin::RemoveAllMidiOutDevices();
    WriteAudioReport(synth);
    SynthDestroy(synth);
    X11CloseDisplay();
    if (log) std::fclose(log);
    return code;
}
