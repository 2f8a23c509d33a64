#include "synth_engine.h"

#include <fluidsynth.h>
#include <glib.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "jack_server.h"
#include "synth_library.h"
#include "synth_soundfont.h"

#include "audio_output.h"

struct SynthEngine {
    // Made by the loading thread, if there is one, and read by others once loaded is set.
    fluid_settings_t* settings = nullptr;
    // nullptr when the soundfont failed to load: the synth then plays silent.
    fluid_synth_t* synth = nullptr;
    SynthSettings wanted;
    // The loading thread sets it (under loadLock) before it starts the audio, so that
    // the first note waits for the soundfont and never for a sound server.
    std::atomic<bool> loaded{false};
    std::mutex loadLock;
    std::condition_variable loadDone;
    // The audio thread's alone, or the fallback driver's.
    fluid_audio_driver_t* driver = nullptr;
    // Set by the loading thread after loaded; read by the callers' threads to nudge it.
    std::atomic<AudioOutput*> output{nullptr};
    // Set by each message, cleared by the renderer: a note is coming, render it.
    std::atomic<bool> poked{false};
    // The renderer's alone: how long the output has been silent.
    int quietFrames = 0;
    // The caller's alone.
    std::thread loader;
    bool volumeApplied = false;
    std::uint32_t volumeWord = 0xFFFFFFFFu;
    // What went wrong with the soundfonts tried before the one that plays, or with all
    // of them; empty when the first loaded.
    std::string soundFontNote;
};

namespace {
// The synth's level with the volume word at full; leaves headroom for chords.
constexpr float kFullGain = 0.8f;
constexpr int kChannels = 16;
// Voices: the twenty keys held at once on a layered instrument, with the releases of as
// many before them, are 80; FluidSynth's default of 256 cost 1.8 MB more. When all
// are taken, the quietest released voice makes room.
constexpr int kPolyphony = 96;

// FluidSynth reports on stderr by default; the desktop wants at most one line of its
// own, so messages are kept and the last error is quoted when audio cannot start.
std::mutex logLock;
char lastLogLine[160];

void KeepLogLine(int level, const char* message, void*) {
    if (level > FLUID_WARN) return;
    std::lock_guard<std::mutex> hold(logLock);
    std::snprintf(lastLogLine, sizeof lastLogLine, "%s", message);
}

// The soundfont loaders' helper library reports through GLib, which writes to stderr;
// the file at fault is named in our own line instead.
void KeepGLibLine(const gchar*, GLogLevelFlags level, const gchar* message, gpointer) {
    if (!(level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING))) return;
    KeepLogLine(FLUID_ERR, message, nullptr);
}

// alsa-lib writes its own lines about missing cards to stderr; the failure is reported
// once, by us.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// libjack writes several lines of its own to stderr when no JACK server runs (it depends on
// which JACK library is installed); its driver's failure is reported once, by us.
void QuietJack(const char*) {}

// What the drivers read from the environment, set once on the caller's thread before any
// loading thread starts: setenv beside another thread's getenv is a data race.
void PrepareProcess() {
    static std::once_flag once;
    // JACK must not start a server of its own just for us.
    std::call_once(once, [] { setenv("JACK_NO_START_SERVER", "1", 0); });
}

// The libraries' own reporting, once they are loaded (on the loading thread; the audio
// thread that reads it starts after).
void QuietLibraries(const SynthLibraryExtras& extras) {
    static std::once_flag once;
    std::call_once(once, [&extras] {
        for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level)
            fluid_set_log_function(level, KeepLogLine, nullptr);
        g_log_set_default_handler(KeepGLibLine, nullptr);
        if (extras.setAlsaErrorHandler) extras.setAlsaErrorHandler(QuietAlsa);
        if (extras.setJackErrorFunction) extras.setJackErrorFunction(QuietJack);
        if (extras.setJackInfoFunction) extras.setJackInfoFunction(QuietJack);
    });
}

// A file to try, or what is wrong with it when a look tells without loading it.
struct Candidate {
    std::string path;
    std::string problem;
};

// The files in order, less the missing ones (no news: another package may be there).
std::vector<Candidate> Candidates(SoundFontList list) {
    PrepareProcess();
    std::vector<Candidate> candidates;
    for (int i = 0; i < list.count; ++i) {
        char problem[512];
        bool missing = false;
        if (SoundFontLooksWhole(list.paths[i], problem, sizeof problem, &missing)) {
            candidates.push_back({list.paths[i], ""});
        } else if (!missing) {
            candidates.push_back({list.paths[i] ? list.paths[i] : "", problem});
        }
    }
    return candidates;
}

bool AnyWorthLoading(const std::vector<Candidate>& candidates) {
    for (const Candidate& c : candidates) {
        if (c.problem.empty()) return true;
    }
    return false;
}

// How long a loading thread waits for the window at most: the window opens in well under
// this on the machines measured.
constexpr auto kWindowWait = std::chrono::milliseconds(250);
std::mutex windowLock;
std::condition_variable windowShown;
bool windowUp = false;

void WaitForWindow() {
    std::unique_lock<std::mutex> hold(windowLock);
    windowShown.wait_for(hold, kWindowWait, [] { return windowUp; });
}

float GainFor(std::uint32_t word) {
    const std::uint32_t left = word & 0xFFFFu;
    const std::uint32_t right = word >> 16;
    return kFullGain * static_cast<float>(left + right) / (2.0f * 65535.0f);
}

// Tries the files in turn until one loads; engine->soundFontNote says what failed first.
bool Load(SynthEngine* engine, const SynthSettings& wanted,
          const std::vector<Candidate>& candidates) {
    if (wanted.afterWindow) WaitForWindow();
    char why[256];
    if (!FluidSynthLibraryLoad(why, sizeof why)) {
        engine->soundFontNote = std::string("the synth's library is missing (") + why + ")";
        return false;
    }
    const SynthLibraryExtras extras = SynthLibraryOptionalFunctions();
    QuietLibraries(extras);
    // FluidSynth reads the samples with a team of threads as large as the machine, which
    // then spin idle for a while beside the window being drawn: one thread, this one,
    // reads them sooner than the team does. The setting holds for this thread only.
    if (extras.setThreads) extras.setThreads(1);
    fluid_settings_t* settings = new_fluid_settings();
    if (!settings) return false;
    fluid_settings_setnum(settings, "synth.sample-rate", wanted.sampleRate);
    fluid_settings_setint(settings, "audio.period-size", wanted.periodFrames);
    fluid_settings_setint(settings, "audio.periods", wanted.periods);
    fluid_settings_setnum(settings, "synth.gain", kFullGain);
    // Unconnected JACK ports play to nowhere; the server's first outputs are the speakers.
    fluid_settings_setint(settings, "audio.jack.autoconnect", 1);
    fluid_settings_setint(settings, "synth.polyphony", kPolyphony);
    // Only the samples of the instruments chosen on some channel are held (a choice reads
    // its instrument's from the file, a fraction of a millisecond): of this soundfont's
    // 5.5 MB, about 0.4 at a time.
    fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
    fluid_synth_t* synth = new_fluid_synth(settings);
    const std::string* loaded = nullptr;
    std::string note;
    for (const Candidate& c : candidates) {
        if (!synth) break;
        if (c.problem.empty() && fluid_synth_sfload(synth, c.path.c_str(), 1) != FLUID_FAILED) {
            loaded = &c.path;
            break;
        }
        if (note.empty())
            note =
                c.problem.empty() ? "soundfont " + c.path + " does not load (damaged)" : c.problem;
    }
    if (!loaded) {
        if (synth) delete_fluid_synth(synth);
        delete_fluid_settings(settings);
        engine->soundFontNote = note.empty() ? "the soundfont failed to load" : note;
        return false;
    }
    if (!note.empty()) engine->soundFontNote = note + "; playing " + *loaded;
    engine->settings = settings;
    engine->synth = synth;
    // The file's parse leaves freed pages behind in this thread's heap.
    malloc_trim(0);
    return true;
}

SynthEngine* NewEngine(const SynthSettings& wanted) {
    SynthEngine* engine = new SynthEngine;
    engine->wanted = wanted;
    return engine;
}

// The caller's first use of a synth still loading waits for the soundfont, not for the
// audio the loader starts afterwards; the volume set meanwhile applies before any note
// can sound.
fluid_synth_t* Ready(SynthEngine* engine) {
    if (!engine->volumeApplied) {
        std::unique_lock<std::mutex> hold(engine->loadLock);
        engine->loadDone.wait(hold, [engine] { return engine->loaded.load(); });
        hold.unlock();
        engine->volumeApplied = true;
        if (engine->synth) fluid_synth_set_gain(engine->synth, GainFor(engine->volumeWord));
    }
    return engine->synth;
}

void MarkLoaded(SynthEngine* engine) {
    std::lock_guard<std::mutex> hold(engine->loadLock);
    engine->loaded = true;
    engine->loadDone.notify_all();
}

// After this long below the quiet level (the room's echo gone too), the renderer hands
// out silence without running the synth, until the next message.
constexpr int kQuietAfterFrames = 24000;
constexpr float kQuietLevel = 1e-5f;

bool RenderInterleaved(void* data, float* out, int frames) {
    SynthEngine* engine = static_cast<SynthEngine*>(data);
    const bool poked = engine->poked.exchange(false, std::memory_order_acquire);
    if (poked) engine->quietFrames = 0;
    if (engine->quietFrames >= kQuietAfterFrames) {
        std::fill(out, out + 2 * frames, 0.0f);
        return true;
    }
    fluid_synth_write_float(engine->synth, frames, out, 0, 2, out, 1, 2);
    float peak = 0.0f;
    for (int i = 0; i < 2 * frames; ++i) peak = std::max(peak, std::abs(out[i]));
    engine->quietFrames = peak < kQuietLevel ? engine->quietFrames + frames : 0;
    return false;
}

// After each message: the renderer runs again, and a resting stream wakes. Sequentially
// consistent, against SynthStartAudio's publishing of the output.
void Poke(SynthEngine* engine) {
    engine->poked.store(true);
    if (AudioOutput* output = engine->output.load()) AudioOutputNudge(output);
}

bool OpenDriver(SynthEngine* engine, const char* name, char* why, int whySize) {
    {
        std::lock_guard<std::mutex> hold(logLock);
        std::snprintf(lastLogLine, sizeof lastLogLine, "not available");
    }
    if (fluid_settings_setstr(engine->settings, "audio.driver", name) == FLUID_OK) {
        engine->driver = new_fluid_audio_driver(engine->settings, engine->synth);
        if (engine->driver) return true;
    }
    std::lock_guard<std::mutex> hold(logLock);
    std::snprintf(why, whySize, "%s", lastLogLine);
    return false;
}

void CloseDriver(void* data) {
    SynthEngine* engine = static_cast<SynthEngine*>(data);
    delete_fluid_audio_driver(engine->driver);
    engine->driver = nullptr;
}

constexpr char kJack[] = "jack";

template <const char* kName>
bool OpenNamedDriver(void* data, char* why, int whySize) {
    return OpenDriver(static_cast<SynthEngine*>(data), kName, why, whySize);
}

// jackd2's library waits without bound on a lock in its shared metadata store, which a client
// killed while holding it leaves taken (for every later client of the user, jackd too):
// where no server listens there is nothing to reach, so the library is not entered.
bool OpenJackDriver(void* data, char* why, int whySize) {
    if (JackServerListening()) return OpenNamedDriver<kJack>(data, why, whySize);
    std::snprintf(why, whySize, "no JACK server running");
    return false;
}

constexpr char kAlsa[] = "alsa";
constexpr char kPulse[] = "pulseaudio";
// The synth's own drivers, after the streams of our own; the last only when named.
const AudioFallback kFallbacks[] = {
    {"alsa", OpenNamedDriver<kAlsa>, CloseDriver},
    {"jack", OpenJackDriver, CloseDriver},
    {"fluid-pulseaudio", OpenNamedDriver<kPulse>, CloseDriver},
};
}  // namespace

void SynthWindowShown() {
    std::lock_guard<std::mutex> hold(windowLock);
    windowUp = true;
    windowShown.notify_all();
}

SynthEngine* SynthCreate(const SynthSettings& wanted, const char* soundFontPath) {
    const std::vector<Candidate> candidates = Candidates({&soundFontPath, 1});
    if (!AnyWorthLoading(candidates)) return nullptr;
    SynthEngine* engine = NewEngine(wanted);
    if (!Load(engine, wanted, candidates)) {
        delete engine;
        return nullptr;
    }
    engine->loaded = true;
    return engine;
}

SynthEngine* SynthCreateInBackground(const SynthSettings& wanted, const char* soundFontPath,
                                     SynthLoadedWork work) {
    char why[512];
    return SynthCreateFromList(wanted, {&soundFontPath, 1}, std::move(work), why, sizeof why);
}

SynthEngine* SynthCreateFromList(const SynthSettings& wanted, SoundFontList list,
                                 SynthLoadedWork work, char* why, int whySize) {
    std::vector<Candidate> candidates = Candidates(list);
    if (!AnyWorthLoading(candidates)) {
        std::snprintf(why, whySize, "%s", candidates.empty() ? "" : candidates[0].problem.c_str());
        return nullptr;
    }
    if (whySize > 0) *why = '\0';
    SynthEngine* engine = NewEngine(wanted);
    auto load = [engine, wanted, candidates = std::move(candidates), work = std::move(work)] {
        Load(engine, wanted, candidates);
        MarkLoaded(engine);
        if (work) work(engine);
    };
    try {
        engine->loader = std::thread(load);
    } catch (const std::system_error&) {
        // No thread to be had: the same work, only the window waits for it.
        load();
    }
    return engine;
}

void SynthDestroy(SynthEngine* engine) {
    if (!engine) return;
    // The loader's last work, starting the audio, waits a bounded moment at most.
    if (engine->loader.joinable()) engine->loader.join();
    // The audio thread renders from the synth: stop it first. If it does not end in
    // time, it still may: the synth stays, and the process ends around it.
    if (!AudioOutputStop(engine->output.exchange(nullptr))) return;
    if (engine->synth) delete_fluid_synth(engine->synth);
    if (engine->settings) delete_fluid_settings(engine->settings);
    delete engine;
}

void SynthShortMessage(SynthEngine* engine, std::uint32_t message) {
    fluid_synth_t* synth = Ready(engine);
    if (!synth) return;
    struct Poked {
        SynthEngine* engine;
        ~Poked() {
            Poke(engine);
        }
    } poke{engine};
    const int status = message & 0xFF;
    const int channel = status & 0x0F;
    const int data1 = (message >> 8) & 0xFF;
    const int data2 = (message >> 16) & 0xFF;
    switch (status & 0xF0) {
    case 0x80:
        fluid_synth_noteoff(synth, channel, data1);
        break;
    case 0x90:
        // FluidSynth treats velocity 0 as the note's release, as MIDI does.
        fluid_synth_noteon(synth, channel, data1, data2);
        break;
    case 0xA0:
        fluid_synth_key_pressure(synth, channel, data1, data2);
        break;
    case 0xB0:
        fluid_synth_cc(synth, channel, data1, data2);
        break;
    case 0xC0:
        // A program past 127 would select no preset and leave the channel mute.
        fluid_synth_program_change(synth, channel, data1 > 127 ? 127 : data1);
        break;
    case 0xD0:
        fluid_synth_channel_pressure(synth, channel, data1);
        break;
    case 0xE0:
        fluid_synth_pitch_bend(synth, channel, (data2 & 0x7F) << 7 | (data1 & 0x7F));
        break;
    default:
        // Running status and system messages carry nothing a channel plays.
        break;
    }
}

void SynthSetVolume(SynthEngine* engine, std::uint32_t word) {
    engine->volumeWord = word;
    // While the synth loads, Ready applies the word.
    if (!engine->volumeApplied || !engine->synth) return;
    // The master gain, not CC7: one device-wide level that no channel reset touches.
    fluid_synth_set_gain(engine->synth, GainFor(word));
}

std::uint32_t SynthVolume(const SynthEngine* engine) {
    return engine->volumeWord;
}

int SynthActiveVoices(SynthEngine* engine) {
    fluid_synth_t* synth = Ready(engine);
    return synth ? fluid_synth_get_active_voice_count(synth) : 0;
}

void SynthReset(SynthEngine* engine) {
    fluid_synth_t* synth = Ready(engine);
    if (!synth) return;
    for (int channel = 0; channel < kChannels; ++channel) {
        // A held pedal would keep later notes sounding past their release.
        fluid_synth_cc(synth, channel, 64, 0);
        fluid_synth_cc(synth, channel, 66, 0);
    }
    // Voices stop without their release; the room's echo of them fades on its own.
    fluid_synth_all_sounds_off(synth, -1);
    Poke(engine);
}

void SynthRender(SynthEngine* engine, int frames, float* left, float* right) {
    fluid_synth_t* synth = Ready(engine);
    if (!synth) {
        std::fill(left, left + frames, 0.0f);
        std::fill(right, right + frames, 0.0f);
        return;
    }
    fluid_synth_write_float(synth, frames, left, 0, 1, right, 0, 1);
}

bool SynthStartAudio(SynthEngine* engine, char* reason, int reasonSize,
                     void (*sayLater)(const char* line)) {
    PrepareProcess();
    if (!engine->synth) {
        std::snprintf(reason, reasonSize, "%s, playing silent", engine->soundFontNote.c_str());
        return false;
    }
    AudioOutputSettings settings;
    settings.sampleRate = engine->wanted.sampleRate;
    settings.frames = engine->wanted.periodFrames;
    settings.routes = engine->wanted.routes;
    settings.cleanMs = engine->wanted.bufferCleanMs;
    settings.render = RenderInterleaved;
    settings.context = engine;
    settings.fallbacks = kFallbacks;
    settings.fallbackCount = sizeof kFallbacks / sizeof kFallbacks[0];
    settings.sayLater = sayLater;
    AudioOutput* output = AudioOutputStart(settings, reason, reasonSize);
    if (!output) return false;
    // Published before the wait for the first round, so that a key pressed meanwhile
    // wakes the stream at once. A message since the synth loaded, before this, found no
    // output to nudge: the flag it left is seen here instead (Poke stores and loads in
    // the other order, so one of the two sees the other's).
    engine->output.store(output);
    if (engine->poked.load()) AudioOutputNudge(output);
    return AudioOutputWaitFirstRound(output, reason, reasonSize);
}

bool SynthAudioReport(SynthEngine* engine, AudioOutputReport* report) {
    if (!engine) return false;
    if (engine->loader.joinable()) engine->loader.join();
    AudioOutput* output = engine->output.load();
    if (!output) return false;
    AudioOutputGetReport(output, report);
    return true;
}

bool SynthSoundFontNote(SynthEngine* engine, char* line, int lineSize) {
    if (!engine->synth || engine->soundFontNote.empty()) return false;
    std::snprintf(line, lineSize, "%s", engine->soundFontNote.c_str());
    return true;
}
