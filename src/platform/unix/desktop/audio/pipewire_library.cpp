// libpipewire, opened when the PipeWire route is first tried (library_loading.h): the
// functions audio_pipewire.cpp calls. The rest of what it uses are the headers' inline
// calls through the loop's and the core's own tables.
#include <pipewire/pipewire.h>

#include <cstdarg>

#include "audio_libraries.h"
#include "library_loading.h"

// Makes the part of libpipewire that the PipeWire route uses callable by its usual names. One
// macro lists the functions, and LAZY_LIBRARY_DEFINE takes that list together with the library's
// file name. Each entry gives F a return type, a name, the parameters in parentheses and the bare
// argument names in parentheses, so it holds what both a declaration and a call need. A variadic
// function has no fixed argument names to put there, so pw_properties_new is written by hand below
// the list and ends in a call to pw_properties_new_dict, which is in it.
#define PIPEWIRE_FUNCTIONS(F)                                                                   \
    F(void, pw_init, (int* argc, char** argv[]), (argc, argv))                                  \
    F(void, pw_log_set_level, (enum spa_log_level level), (level))                              \
    F(pw_main_loop*, pw_main_loop_new, (const spa_dict* properties), (properties))              \
    F(pw_loop*, pw_main_loop_get_loop, (pw_main_loop * loop), (loop))                           \
    F(int, pw_main_loop_run, (pw_main_loop * loop), (loop))                                     \
    F(int, pw_main_loop_quit, (pw_main_loop * loop), (loop))                                    \
    F(void, pw_main_loop_destroy, (pw_main_loop * loop), (loop))                                \
    F(pw_context*, pw_context_new,                                                              \
      (pw_loop * loop, pw_properties * properties, size_t userDataSize),                        \
      (loop, properties, userDataSize))                                                         \
    F(void, pw_context_destroy, (pw_context * context), (context))                              \
    F(pw_core*, pw_context_connect,                                                             \
      (pw_context * context, pw_properties * properties, size_t userDataSize),                  \
      (context, properties, userDataSize))                                                      \
    F(int, pw_core_disconnect, (pw_core * core), (core))                                        \
    F(pw_properties*, pw_properties_new_dict, (const spa_dict* dict), (dict))                   \
    F(pw_stream*, pw_stream_new, (pw_core * core, const char* name, pw_properties* properties), \
      (core, name, properties))                                                                 \
    F(void, pw_stream_add_listener,                                                             \
      (pw_stream * stream, spa_hook * listener, const pw_stream_events* events, void* data),    \
      (stream, listener, events, data))                                                         \
    F(int, pw_stream_connect,                                                                   \
      (pw_stream * stream, enum pw_direction direction, uint32_t target, pw_stream_flags flags, \
       const spa_pod** params, uint32_t count),                                                 \
      (stream, direction, target, flags, params, count))                                        \
    F(int, pw_stream_update_properties, (pw_stream * stream, const spa_dict* dict),             \
      (stream, dict))                                                                           \
    F(pw_buffer*, pw_stream_dequeue_buffer, (pw_stream * stream), (stream))                     \
    F(int, pw_stream_queue_buffer, (pw_stream * stream, pw_buffer * buffer), (stream, buffer))  \
    F(int, pw_stream_get_time_n, (pw_stream * stream, pw_time * time, size_t size),             \
      (stream, time, size))                                                                     \
    F(void, pw_stream_destroy, (pw_stream * stream), (stream))

// The list is handed on by its name alone: without parentheses after it PIPEWIRE_FUNCTIONS is not
// expanded here, so the receiving macro chooses what F is. The file name is the runtime one with
// its trailing .0, since the bare .so link usually comes only with development packages and a
// plain desktop would not have it.
LAZY_LIBRARY_DEFINE(PipeWire, "libpipewire-0.3.so.0", PIPEWIRE_FUNCTIONS)

// The list form cannot be handed on as it is: the pairs are gathered into a dictionary.
extern "C" pw_properties* pw_properties_new(const char* key, ...) {
    // The most pairs one call can pass. The array has a fixed size, so the loop stops once it is
    // full and pairs after the sixteenth are left out without an error. Raise this before a caller
    // needs more.
    constexpr int kMaxPairs = 16;
    // On this call's stack, and holding only pointers to the caller's strings. Entries from count
    // onwards stay unset, so nothing may read past count.
    spa_dict_item items[kMaxPairs];
    uint32_t count = 0;
    va_list pairs;
    // Starts after key, the last named parameter. The first name is therefore not among the
    // variable arguments, and the loop has to begin with key itself.
    va_start(pairs, key);
    // Each turn takes a value for the name in hand, then the step reads the next name. With ("a",
    // "1", "b", "2", nullptr) the items become a=1 and b=2, the null name ends the loop, and count
    // is 2. A null key ends it at once with count 0. Only names are tested, so a caller must give
    // each name a value and close the list with a null pointer of pointer type; otherwise va_arg
    // reads past what was passed.
    for (const char* name = key; name && count < kMaxPairs; name = va_arg(pairs, const char*))
        items[count++] = SPA_DICT_ITEM_INIT(name, va_arg(pairs, const char*));
    // Needed before the return, once for the va_start above. The items stay usable after it: they
    // point to the caller's strings, not into the argument list.
    va_end(pairs);
    // Passes count rather than kMaxPairs, which keeps the unset entries out of the dictionary.
    // With no pairs it is an empty dictionary, not a null one.
    const spa_dict dict = SPA_DICT_INIT(items, count);
    // The local dictionary and its items end with this call, which is fine because
    // pw_properties_new_dict copies keys and values into the new object. The caller owns the
    // result until it hands it to a call that takes it over, as pw_context_new and pw_stream_new
    // do. This goes through the listed function, so the library has to be loaded first.
    return pw_properties_new_dict(&dict);
}
