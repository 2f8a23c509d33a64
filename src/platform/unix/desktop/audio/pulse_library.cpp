// libpulse, opened when the PulseAudio route is first tried (library_loading.h): the
// functions audio_pulse.cpp calls.
#include <pulse/pulseaudio.h>

#include "audio_libraries.h"
#include "library_loading.h"

// Gathers in one macro the libpulse functions that the PulseAudio route calls, and gives that list
// to LAZY_LIBRARY_DEFINE with the library's file name. An entry hands F four things: return type,
// name, parenthesised parameters and parenthesised argument names. The parentheses keep inner
// commas from splitting an entry, so pa_proplist_sets with its three parameters still gives F four
// arguments. AudioRunPulse calls PulseLibraryLoad before it uses these functions and ends as
// unavailable when that returns false. A new pa_ call in audio_pulse.cpp needs an entry here, with
// the types the included PulseAudio header declares.
#define PULSE_FUNCTIONS(F)                                                                        \
    F(pa_mainloop*, pa_mainloop_new, (void), ())                                                  \
    F(void, pa_mainloop_free, (pa_mainloop * m), (m))                                             \
    F(pa_mainloop_api*, pa_mainloop_get_api, (pa_mainloop * m), (m))                              \
    F(int, pa_mainloop_prepare, (pa_mainloop * m, int timeout), (m, timeout))                     \
    F(int, pa_mainloop_poll, (pa_mainloop * m), (m))                                              \
    F(int, pa_mainloop_dispatch, (pa_mainloop * m), (m))                                          \
    F(void, pa_mainloop_wakeup, (pa_mainloop * m), (m))                                           \
    F(pa_proplist*, pa_proplist_new, (void), ())                                                  \
    F(void, pa_proplist_free, (pa_proplist * p), (p))                                             \
    F(int, pa_proplist_sets, (pa_proplist * p, const char* key, const char* value),               \
      (p, key, value))                                                                            \
    F(pa_context*, pa_context_new_with_proplist,                                                  \
      (pa_mainloop_api * api, const char* name, const pa_proplist* list), (api, name, list))      \
    F(void, pa_context_set_state_callback,                                                        \
      (pa_context * c, pa_context_notify_cb_t cb, void* data), (c, cb, data))                     \
    F(int, pa_context_connect,                                                                    \
      (pa_context * c, const char* server, pa_context_flags_t flags, const pa_spawn_api* api),    \
      (c, server, flags, api))                                                                    \
    F(pa_context_state_t, pa_context_get_state, (const pa_context* c), (c))                       \
    F(int, pa_context_errno, (const pa_context* c), (c))                                          \
    F(void, pa_context_disconnect, (pa_context * c), (c))                                         \
    F(void, pa_context_unref, (pa_context * c), (c))                                              \
    F(pa_stream*, pa_stream_new_with_proplist,                                                    \
      (pa_context * c, const char* name, const pa_sample_spec* format, const pa_channel_map* map, \
       pa_proplist* list),                                                                        \
      (c, name, format, map, list))                                                               \
    F(void, pa_stream_set_state_callback, (pa_stream * s, pa_stream_notify_cb_t cb, void* data),  \
      (s, cb, data))                                                                              \
    F(void, pa_stream_set_write_callback, (pa_stream * s, pa_stream_request_cb_t cb, void* data), \
      (s, cb, data))                                                                              \
    F(void, pa_stream_set_underflow_callback,                                                     \
      (pa_stream * s, pa_stream_notify_cb_t cb, void* data), (s, cb, data))                       \
    F(int, pa_stream_connect_playback,                                                            \
      (pa_stream * s, const char* device, const pa_buffer_attr* attributes,                       \
       pa_stream_flags_t flags, const pa_cvolume* volume, pa_stream* sync),                       \
      (s, device, attributes, flags, volume, sync))                                               \
    F(pa_stream_state_t, pa_stream_get_state, (const pa_stream* s), (s))                          \
    F(const pa_buffer_attr*, pa_stream_get_buffer_attr, (pa_stream * s), (s))                     \
    F(pa_operation*, pa_stream_set_buffer_attr,                                                   \
      (pa_stream * s, const pa_buffer_attr* attributes, pa_stream_success_cb_t cb, void* data),   \
      (s, attributes, cb, data))                                                                  \
    F(int, pa_stream_begin_write, (pa_stream * s, void** data, size_t* bytes), (s, data, bytes))  \
    F(int, pa_stream_write,                                                                       \
      (pa_stream * s, const void* data, size_t bytes, pa_free_cb_t done, int64_t offset,          \
       pa_seek_mode_t seek),                                                                      \
      (s, data, bytes, done, offset, seek))                                                       \
    F(pa_operation*, pa_stream_cork,                                                              \
      (pa_stream * s, int b, pa_stream_success_cb_t cb, void* data), (s, b, cb, data))            \
    F(pa_operation*, pa_stream_flush, (pa_stream * s, pa_stream_success_cb_t cb, void* data),     \
      (s, cb, data))                                                                              \
    F(int, pa_stream_disconnect, (pa_stream * s), (s))                                            \
    F(void, pa_stream_unref, (pa_stream * s), (s))                                                \
    F(void, pa_operation_unref, (pa_operation * o), (o))                                          \
    F(const char*, pa_strerror, (int error), (error))

// Comes after the list because a macro must be defined before the line that expands it. For
// pa_mainloop_prepare the entry supplies (pa_mainloop * m, int timeout) to declare with and (m,
// timeout) to call with; pa_mainloop_new has (void) and an empty pair, as it takes nothing. The
// names in the last part must be those of the third, in the same order, or a call would pass its
// arguments wrongly. The .0 in the file name is the library's binary interface number: it ties the
// signatures listed above to a library that keeps them, and it is the name present without
// development packages.
LAZY_LIBRARY_DEFINE(Pulse, "libpulse.so.0", PULSE_FUNCTIONS)
