// The Linux desktop program: the X11 front end, the built-in synth as device 0 and the
// ALSA sequencer ports after it, then the system's own WinMain.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "alsa_seq.h"
#include "alsa_seq_device.h"
#include "midi_log_device.h"
#include "midi_registry.h"
#include "process_start.h"
#include "synth_device.h"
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

// The window opens while the soundfont loads and the audio starts; the first note waits
// for them if it comes sooner.
SynthEngine* StartSynth() {
    char why[512];
    SynthEngine* synth = SynthCreateFromList(
        SynthSettings{}, GeneralMidiSoundFonts(),
        [](SynthEngine* ready) {
            char line[512];
            if (SynthSoundFontNote(ready, line, sizeof line))
                std::fprintf(stderr, "fenu: %s\n", line);
            if (!SynthStartAudio(ready, line, sizeof line))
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
}  // namespace

int main() {
    OpenStandardDescriptors();
    const int closeSignal = CloseOnSignals();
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
    std::vector<std::u16string> taken;
    if (synth) taken.emplace_back(SynthDeviceName());
    const std::vector<std::u16string> names = AlsaSeqDeviceNames(ports, portCount, taken);
    for (int i = 0; i < portCount; ++i)
        Register(MakeAlsaSeqDevice(ports[i].client, ports[i].port, names[i]), log);

    X11Connect();
    X11CloseWhenReadable(closeSignal);
    char noCommandLine[] = "";
    const int code = WinMain(GetModuleHandleW(nullptr), nullptr, noCommandLine, SW_SHOWNORMAL);

    // The devices use the synth: they go first.
    unixwin::RemoveAllMidiOutDevices();
    SynthDestroy(synth);
    X11CloseDisplay();
    if (log) std::fclose(log);
    return code;
}
