#include "synth_engine.h"

#include <alsa/asoundlib.h>
#include <fluidsynth.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

struct SynthEngine {
    fluid_settings_t* settings;
    fluid_synth_t* synth;
    fluid_audio_driver_t* driver;
    std::uint32_t volumeWord;
};

namespace {
// The synth's level with the volume word at full; leaves headroom for chords.
constexpr float kFullGain = 0.8f;
constexpr int kChannels = 16;

// FluidSynth reports on stderr by default; the desktop wants at most one line of its
// own, so messages are kept and the last error is quoted when audio cannot start.
std::mutex logLock;
char lastLogLine[160];

void KeepLogLine(int level, const char* message, void*) {
    if (level > FLUID_WARN) return;
    std::lock_guard<std::mutex> hold(logLock);
    std::snprintf(lastLogLine, sizeof lastLogLine, "%s", message);
}

void RouteLog() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level)
            fluid_set_log_function(level, KeepLogLine, nullptr);
    });
}

// alsa-lib writes its own lines about missing cards to stderr; the failure is reported
// once, by us.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

float GainFor(std::uint32_t word) {
    const std::uint32_t left = word & 0xFFFFu;
    const std::uint32_t right = word >> 16;
    return kFullGain * static_cast<float>(left + right) / (2.0f * 65535.0f);
}
}  // namespace

SynthEngine* SynthCreate(const SynthSettings& wanted, const char* soundFontPath) {
    RouteLog();
    // The loader complains on stderr about files that are no soundfont at all.
    if (!soundFontPath || !fluid_is_soundfont(soundFontPath)) return nullptr;
    fluid_settings_t* settings = new_fluid_settings();
    if (!settings) return nullptr;
    fluid_settings_setnum(settings, "synth.sample-rate", wanted.sampleRate);
    fluid_settings_setint(settings, "audio.period-size", wanted.periodFrames);
    fluid_settings_setint(settings, "audio.periods", wanted.periods);
    fluid_settings_setnum(settings, "synth.gain", kFullGain);
    fluid_synth_t* synth = new_fluid_synth(settings);
    if (!synth || fluid_synth_sfload(synth, soundFontPath, 1) == FLUID_FAILED) {
        if (synth) delete_fluid_synth(synth);
        delete_fluid_settings(settings);
        return nullptr;
    }
    return new SynthEngine{settings, synth, nullptr, 0xFFFFFFFFu};
}

void SynthDestroy(SynthEngine* engine) {
    if (!engine) return;
    // The driver's thread renders from the synth: stop it first.
    if (engine->driver) delete_fluid_audio_driver(engine->driver);
    delete_fluid_synth(engine->synth);
    delete_fluid_settings(engine->settings);
    delete engine;
}

void SynthShortMessage(SynthEngine* engine, std::uint32_t message) {
    fluid_synth_t* synth = engine->synth;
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
    // The master gain, not CC7: one device-wide level that no channel reset touches.
    fluid_synth_set_gain(engine->synth, GainFor(word));
}

std::uint32_t SynthVolume(const SynthEngine* engine) {
    return engine->volumeWord;
}

int SynthActiveVoices(SynthEngine* engine) {
    return fluid_synth_get_active_voice_count(engine->synth);
}

void SynthReset(SynthEngine* engine) {
    for (int channel = 0; channel < kChannels; ++channel) {
        // A held pedal would keep later notes sounding past their release.
        fluid_synth_cc(engine->synth, channel, 64, 0);
        fluid_synth_cc(engine->synth, channel, 66, 0);
    }
    // Voices stop without their release; the room's echo of them fades on its own.
    fluid_synth_all_sounds_off(engine->synth, -1);
}

void SynthRender(SynthEngine* engine, int frames, float* left, float* right) {
    fluid_synth_write_float(engine->synth, frames, left, 0, 1, right, 0, 1);
}

bool SynthStartAudio(SynthEngine* engine, char* reason, int reasonSize) {
    // A desktop's own server first (PipeWire serves the PulseAudio protocol), then the
    // bare device, then JACK; JACK must not start a server of its own just for us.
    static const char* const kDrivers[] = {"pulseaudio", "alsa", "jack"};
    setenv("JACK_NO_START_SERVER", "1", 0);
    snd_lib_error_set_handler(QuietAlsa);
    int written = std::snprintf(reason, reasonSize, "no audio output, playing silent:");
    for (const char* name : kDrivers) {
        {
            std::lock_guard<std::mutex> hold(logLock);
            std::snprintf(lastLogLine, sizeof lastLogLine, "not available");
        }
        if (fluid_settings_setstr(engine->settings, "audio.driver", name) == FLUID_OK) {
            engine->driver = new_fluid_audio_driver(engine->settings, engine->synth);
            if (engine->driver) return true;
        }
        std::lock_guard<std::mutex> hold(logLock);
        if (written >= 0 && written < reasonSize)
            written += std::snprintf(reason + written, reasonSize - written, " %s: %s;", name,
                                     lastLogLine);
    }
    if (written > 0 && written <= reasonSize && reason[written - 1] == ';')
        reason[written - 1] = '\0';
    return false;
}
