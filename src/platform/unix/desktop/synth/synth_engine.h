// The built-in General MIDI synth: one soundfont, loaded once, rendered either by an
// audio driver's thread or offline by the caller.
#pragma once

#include <cstdint>
#include <functional>

#include "synth_soundfont.h"

struct SynthEngine;

struct SynthSettings {
    int sampleRate = 48000;
    // Small periods keep a key press close to its sound. The stream asks the server for
    // one period at a time; the synth's own ALSA and JACK drivers keep two.
    int periodFrames = 64;
    int periods = 2;
    // The audio routes to try, in this order; see audio_output.h. Besides these,
    // "fluid-pulseaudio" names the synth's own PulseAudio driver, for measurements.
    const char* routes = "pipewire,pulseaudio,alsa,jack";
    // The clean stretch before a lengthened stream buffer shortens; 0 for the default.
    int bufferCleanMs = 0;
    // The loading thread opens the synth's library only after SynthWindowShown (or a
    // moment at most): its loading maps some fifty libraries, and the window's own page
    // faults waited for those mappings.
    bool afterWindow = false;
};

// The window is up: a loading thread waiting for it goes on. Any thread.
void SynthWindowShown();

// Loads the soundfont at soundFontPath; nullptr when the synth or the soundfont fails.
SynthEngine* SynthCreate(const SynthSettings& settings, const char* soundFontPath);

// Work for the loading thread once the soundfont is in, such as starting the audio.
using SynthLoadedWork = std::function<void(SynthEngine*)>;

// Returns at once and loads the soundfont on a thread of its own, then does work there,
// so that a window can open meanwhile; nullptr when soundFontPath names no soundfont.
// The first call below that needs the synth waits for that thread: a key pressed while
// it loads sounds as soon as it is done, in order with the calls before and after it.
// Setting the volume waits for nothing. If the soundfont fails to load after all, the
// synth plays silent and SynthStartAudio says so.
SynthEngine* SynthCreateInBackground(const SynthSettings& settings, const char* soundFontPath,
                                     SynthLoadedWork work);
// The same for a list: the loading thread tries the soundfonts in order until one loads.
// nullptr when none even looks like one; why then names the first file that is there and
// what is wrong with it, or is empty when none is there.
SynthEngine* SynthCreateFromList(const SynthSettings& settings, SoundFontList soundFonts,
                                 SynthLoadedWork work, char* why, int whySize);
// For the loading thread's work: true when the soundfont playing is not the first one
// tried, with one line saying which failed how, and which plays. (When none loads,
// SynthStartAudio says why.)
bool SynthSoundFontNote(SynthEngine* synth, char* line, int lineSize);
// Ends within a second whatever the sound server does.
void SynthDestroy(SynthEngine* synth);

// A short message as midiOutShortMsg takes it: status in bits 0-7, data in 8-15, 16-23.
void SynthShortMessage(SynthEngine* synth, std::uint32_t message);
// The device volume word: low half left, high half right, 0xFFFF full. Kept across
// SynthReset.
void SynthSetVolume(SynthEngine* synth, std::uint32_t word);
std::uint32_t SynthVolume(const SynthEngine* synth);
int SynthActiveVoices(SynthEngine* synth);
// Every note on every channel stops at once; programs and the volume stay.
void SynthReset(SynthEngine* synth);

// Renders frames into two channel buffers, for callers that drive the synth themselves.
void SynthRender(SynthEngine* synth, int frames, float* left, float* right);

// Starts real-time output on a thread of its own, which tries the routes in turn and
// finds the server again after a restart. On failure the synth stays usable (and silent),
// reason holds one line saying why, and the thread goes on looking now and then. Call it
// on a synth from SynthCreate, or from the work of SynthCreateInBackground. It waits a
// bounded moment for the first answer; no call waits for it. When the answer comes later
// and no route plays, sayLater gets that line (on the audio thread).
bool SynthStartAudio(SynthEngine* synth, char* reason, int reasonSize,
                     void (*sayLater)(const char* line) = nullptr);

// What the audio stream reported so far: route, connections, underruns.
struct AudioOutputReport;
bool SynthAudioReport(SynthEngine* synth, AudioOutputReport* report);
