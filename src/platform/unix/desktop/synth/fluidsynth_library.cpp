// libfluidsynth, opened by the loading thread (library_loading.h): it and what it brings
// (GLib, libsndfile and its codecs, the clients of every sound server, SDL) were most of
// the libraries the dynamic linker loaded before main. GLib's default handler comes from
// the same load.
#include <fluidsynth.h>
#include <glib.h>

#include "library_loading.h"
#include "synth_library.h"

// Binds the synth to FluidSynth at run time: one list holds the signatures of the library
// functions the engine calls, LAZY_LIBRARY_DEFINE takes that list, and a separate function looks
// up a few calls in libraries that may be absent. The engine opens the main library first, then
// fetches these extras and installs its quiet handlers, and only then creates settings and a
// synth. An entry gives return type, name, parameters and the same parameters' names as arguments,
// in the same order; the inner parentheses keep their commas within one macro argument.
#define FLUIDSYNTH_FUNCTIONS(F)                                                                    \
    F(fluid_settings_t*, new_fluid_settings, (void), ())                                           \
    F(void, delete_fluid_settings, (fluid_settings_t * settings), (settings))                      \
    F(int, fluid_settings_setint, (fluid_settings_t * settings, const char* name, int value),      \
      (settings, name, value))                                                                     \
    F(int, fluid_settings_setnum, (fluid_settings_t * settings, const char* name, double value),   \
      (settings, name, value))                                                                     \
    F(int, fluid_settings_setstr,                                                                  \
      (fluid_settings_t * settings, const char* name, const char* value), (settings, name, value)) \
    F(fluid_log_function_t, fluid_set_log_function,                                                \
      (int level, fluid_log_function_t function, void* data), (level, function, data))             \
    F(fluid_synth_t*, new_fluid_synth, (fluid_settings_t * settings), (settings))                  \
    F(void, delete_fluid_synth, (fluid_synth_t * synth), (synth))                                  \
    F(int, fluid_synth_sfload, (fluid_synth_t * synth, const char* file, int reset),               \
      (synth, file, reset))                                                                        \
    F(int, fluid_synth_noteon, (fluid_synth_t * synth, int channel, int key, int velocity),        \
      (synth, channel, key, velocity))                                                             \
    F(int, fluid_synth_noteoff, (fluid_synth_t * synth, int channel, int key),                     \
      (synth, channel, key))                                                                       \
    F(int, fluid_synth_key_pressure, (fluid_synth_t * synth, int channel, int key, int value),     \
      (synth, channel, key, value))                                                                \
    F(int, fluid_synth_cc, (fluid_synth_t * synth, int channel, int control, int value),           \
      (synth, channel, control, value))                                                            \
    F(int, fluid_synth_program_change, (fluid_synth_t * synth, int channel, int program),          \
      (synth, channel, program))                                                                   \
    F(int, fluid_synth_channel_pressure, (fluid_synth_t * synth, int channel, int value),          \
      (synth, channel, value))                                                                     \
    F(int, fluid_synth_pitch_bend, (fluid_synth_t * synth, int channel, int value),                \
      (synth, channel, value))                                                                     \
    F(int, fluid_synth_all_sounds_off, (fluid_synth_t * synth, int channel), (synth, channel))     \
    F(void, fluid_synth_set_gain, (fluid_synth_t * synth, float gain), (synth, gain))              \
    F(int, fluid_synth_get_active_voice_count, (fluid_synth_t * synth), (synth))                   \
    F(int, fluid_synth_write_float,                                                                \
      (fluid_synth_t * synth, int frames, void* left, int leftOffset, int leftStep, void* right,   \
       int rightOffset, int rightStep),                                                            \
      (synth, frames, left, leftOffset, leftStep, right, rightOffset, rightStep))                  \
    F(fluid_audio_driver_t*, new_fluid_audio_driver,                                               \
      (fluid_settings_t * settings, fluid_synth_t * synth), (settings, synth))                     \
    F(void, delete_fluid_audio_driver, (fluid_audio_driver_t * driver), (driver))                  \
    F(GLogFunc, g_log_set_default_handler, (GLogFunc function, gpointer data), (function, data))

// The list is passed by name, unexpanded, so the macro can supply its own F. The GLib entry at its
// end has no library name of its own: it is found because libfluidsynth brings GLib in as a
// dependency. The signatures above must agree with the ABI that the 3 in the library's name stands
// for.
LAZY_LIBRARY_DEFINE(FluidSynth, "libfluidsynth.so.3", FLUIDSYNTH_FUNCTIONS)

SynthLibraryExtras SynthLibraryOptionalFunctions() {
    // The engine tests each of these pointers before calling it, so a library that is not
    // installed costs only its own setting and the synth still loads.
    SynthLibraryExtras extras;
    // The lookup's result carries no signature, so the cast must match the real function by hand.
    // OpenMP keeps this setting per calling thread: Load has to call it on the same thread that
    // then reads the soundfont.
    extras.setThreads =
        reinterpret_cast<void (*)(int)>(LazyLibraryOptional("libgomp.so.1", "omp_set_num_threads"));
    // The member's own type serves for the cast, which keeps the handler's variadic signature
    // written in one place.
    extras.setAlsaErrorHandler = reinterpret_cast<decltype(extras.setAlsaErrorHandler)>(
        LazyLibraryOptional("libasound.so.2", "snd_lib_error_set_handler"));
    // The function taken here itself takes a function: the callback that gets each error line as a
    // plain string.
    extras.setJackErrorFunction = reinterpret_cast<void (*)(void (*)(const char*))>(
        LazyLibraryOptional("libjack.so.0", "jack_set_error_function"));
    // JACK has a separate callback for informational lines, so replacing the error one alone would
    // leave these on the terminal.
    extras.setJackInfoFunction = reinterpret_cast<void (*)(void (*)(const char*))>(
        LazyLibraryOptional("libjack.so.0", "jack_set_info_function"));
    return extras;
}
