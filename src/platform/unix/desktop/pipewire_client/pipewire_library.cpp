// libpipewire, opened when a PipeWire client of the program is first made
// (library_loading.h): the functions the synth's stream and the MIDI node call. The rest of
// what they use are the headers' inline calls through the loop's and the core's own tables.
#include <pipewire/filter.h>
#include <pipewire/pipewire.h>

#include <cstdarg>

#include "library_loading.h"

// The table of libpipewire functions that the program calls by symbol, one row each: return type,
// name, parameter list, then the same parameters as bare arguments in the same order. The two
// lists stand in parentheses so that their commas do not split them into further macro arguments.
// Types must agree with the PipeWire headers included above, since callers compile against those
// declarations. A client that starts to call another exported function needs a row for it here;
// calls that the headers define inline, such as pw_core_sync, need none.
#define PIPEWIRE_FUNCTIONS(F)                                                                    \
    F(void, pw_init, (int* argc, char** argv[]), (argc, argv))                                   \
    F(void, pw_log_set_level, (enum spa_log_level level), (level))                               \
    F(pw_main_loop*, pw_main_loop_new, (const spa_dict* properties), (properties))               \
    F(pw_loop*, pw_main_loop_get_loop, (pw_main_loop * loop), (loop))                            \
    F(int, pw_main_loop_run, (pw_main_loop * loop), (loop))                                      \
    F(int, pw_main_loop_quit, (pw_main_loop * loop), (loop))                                     \
    F(void, pw_main_loop_destroy, (pw_main_loop * loop), (loop))                                 \
    F(pw_context*, pw_context_new,                                                               \
      (pw_loop * loop, pw_properties * properties, size_t userDataSize),                         \
      (loop, properties, userDataSize))                                                          \
    F(void, pw_context_destroy, (pw_context * context), (context))                               \
    F(pw_core*, pw_context_connect,                                                              \
      (pw_context * context, pw_properties * properties, size_t userDataSize),                   \
      (context, properties, userDataSize))                                                       \
    F(int, pw_core_disconnect, (pw_core * core), (core))                                         \
    F(pw_properties*, pw_properties_new_dict, (const spa_dict* dict), (dict))                    \
    F(pw_stream*, pw_stream_new, (pw_core * core, const char* name, pw_properties* properties),  \
      (core, name, properties))                                                                  \
    F(void, pw_stream_add_listener,                                                              \
      (pw_stream * stream, spa_hook * listener, const pw_stream_events* events, void* data),     \
      (stream, listener, events, data))                                                          \
    F(int, pw_stream_connect,                                                                    \
      (pw_stream * stream, enum pw_direction direction, uint32_t target, pw_stream_flags flags,  \
       const spa_pod** params, uint32_t count),                                                  \
      (stream, direction, target, flags, params, count))                                         \
    F(int, pw_stream_update_properties, (pw_stream * stream, const spa_dict* dict),              \
      (stream, dict))                                                                            \
    F(pw_buffer*, pw_stream_dequeue_buffer, (pw_stream * stream), (stream))                      \
    F(int, pw_stream_queue_buffer, (pw_stream * stream, pw_buffer * buffer), (stream, buffer))   \
    F(int, pw_stream_get_time_n, (pw_stream * stream, pw_time * time, size_t size),              \
      (stream, time, size))                                                                      \
    F(void, pw_stream_destroy, (pw_stream * stream), (stream))                                   \
    F(void, pw_properties_free, (pw_properties * properties), (properties))                      \
    F(int, pw_properties_set, (pw_properties * properties, const char* key, const char* value),  \
      (properties, key, value))                                                                  \
    F(int, pw_properties_setva,                                                                  \
      (pw_properties * properties, const char* key, const char* format, va_list args),           \
      (properties, key, format, args))                                                           \
    F(pw_filter*, pw_filter_new, (pw_core * core, const char* name, pw_properties* properties),  \
      (core, name, properties))                                                                  \
    F(void, pw_filter_add_listener,                                                              \
      (pw_filter * filter, spa_hook * listener, const pw_filter_events* events, void* data),     \
      (filter, listener, events, data))                                                          \
    F(void*, pw_filter_add_port,                                                                 \
      (pw_filter * filter, enum pw_direction direction, enum pw_filter_port_flags flags,         \
       size_t portDataSize, pw_properties * properties, const spa_pod** params, uint32_t count), \
      (filter, direction, flags, portDataSize, properties, params, count))                       \
    F(int, pw_filter_connect,                                                                    \
      (pw_filter * filter, enum pw_filter_flags flags, const spa_pod** params, uint32_t count),  \
      (filter, flags, params, count))                                                            \
    F(uint32_t, pw_filter_get_node_id, (pw_filter * filter), (filter))                           \
    F(pw_buffer*, pw_filter_dequeue_buffer, (void* portData), (portData))                        \
    F(int, pw_filter_queue_buffer, (void* portData, pw_buffer* buffer), (portData, buffer))      \
    F(void, pw_filter_destroy, (pw_filter * filter), (filter))                                   \
    F(void, pw_proxy_destroy, (pw_proxy * proxy), (proxy))                                       \
    F(uint32_t, pw_proxy_get_id, (pw_proxy * proxy), (proxy))

// Expands the table under the prefix PipeWire; PipeWireLibraryLoad, which PipeWireStartLibrary
// calls before pw_init, comes from here. The library is named by its soname, with the trailing .0,
// because that is the file a plain runtime installation has; the bare .so name usually comes with
// development packages.
LAZY_LIBRARY_DEFINE(PipeWire, "libpipewire-0.3.so.0", PIPEWIRE_FUNCTIONS)

// The list form cannot be handed on as it is: the pairs are gathered into a dictionary.
extern "C" pw_properties* pw_properties_new(const char* key, ...) {
    // A fixed bound keeps the gathering on the stack. Pairs past the sixteenth are not read, so a
    // caller with a longer list needs a larger bound; the MIDI node's own properties take seven.
    constexpr int kMaxPairs = 16;
    // Left uninitialised: just the first count entries are filled, and the dictionary below is
    // told that count.
    spa_dict_item items[kMaxPairs];
    uint32_t count = 0;
    va_list pairs;
    va_start(pairs, key);
    // Arguments alternate between key and value, and the list ends with a null pointer where a key
    // would stand. For (PW_KEY_OBJECT_LINGER, "false", nullptr) the first pass stores the key with
    // "false", the step then reads nullptr as the next name, and the loop ends with count 1. A
    // null first key gives an empty dictionary. Without the closing nullptr, va_arg would read
    // past the arguments.
    for (const char* name = key; name && count < kMaxPairs; name = va_arg(pairs, const char*))
        items[count++] = SPA_DICT_ITEM_INIT(name, va_arg(pairs, const char*));
    va_end(pairs);
    // The dictionary borrows items and the caller's strings. That is enough because
    // pw_properties_new_dict copies keys and values into the object it returns, so nothing refers
    // to this stack frame afterwards.
    const spa_dict dict = SPA_DICT_INIT(items, count);
    // The result belongs to the caller, who either hands it on, as RunRound does to pw_filter_new,
    // or frees it with pw_properties_free, as Progress does after asking for a link.
    return pw_properties_new_dict(&dict);
}

// Written by hand for the same reason as pw_properties_new: a variable argument list cannot be
// passed through a table row, but a va_list can, so this goes through pw_properties_setva. The
// arguments must match format as for printf. With "%u" and the port id 42, the property key gets
// the text "42". Both functions have C linkage to match their declarations in the PipeWire
// headers.
extern "C" int pw_properties_setf(pw_properties* properties, const char* key, const char* format,
                                  ...) {
    // The list starts after format, the last named parameter.
    va_list args;
    va_start(args, format);
    // Kept in a variable because va_end has to run before the function returns.
    const int changed = pw_properties_setva(properties, key, format, args);
    va_end(args);
    return changed;
}
