// The synth's library, opened on the loading thread rather than before main (see
// library_loading.h).
#pragma once

// False with the loader's reason when libfluidsynth (or one of its own libraries) cannot
// be had: the synth then plays silent.
bool FluidSynthLibraryLoad(char* why, int whySize);

// What the libraries FluidSynth brings along offer, where they are loaded: each nullptr
// otherwise. Only after FluidSynthLibraryLoad returned true.
struct SynthLibraryExtras {
    void (*setThreads)(int) = nullptr;  // the OpenMP runtime's thread count
    // alsa-lib's error handler, which has the type of its snd_lib_error_handler_t.
    int (*setAlsaErrorHandler)(void (*)(const char*, int, const char*, int, const char*,
                                        ...)) = nullptr;
    void (*setJackErrorFunction)(void (*)(const char*)) = nullptr;
    void (*setJackInfoFunction)(void (*)(const char*)) = nullptr;
};
SynthLibraryExtras SynthLibraryOptionalFunctions();
