// alsa-lib, opened when the sequencer is first asked (library_loading.h): the functions
// alsa_seq.cpp calls.
#include <alsa/asoundlib.h>

#include "alsa_library.h"
#include "library_loading.h"

#define ALSA_FUNCTIONS(F)                                                                        \
    F(int, snd_lib_error_set_handler, (snd_lib_error_handler_t handler), (handler))              \
    F(int, snd_seq_open, (snd_seq_t * *seq, const char* name, int streams, int mode),            \
      (seq, name, streams, mode))                                                                \
    F(int, snd_seq_open_lconf,                                                                   \
      (snd_seq_t * *seq, const char* name, int streams, int mode, snd_config_t* config),         \
      (seq, name, streams, mode, config))                                                        \
    F(int, snd_config_top, (snd_config_t * *config), (config))                                   \
    F(int, snd_config_load, (snd_config_t * config, snd_input_t * in), (config, in))             \
    F(int, snd_config_delete, (snd_config_t * config), (config))                                 \
    F(int, snd_input_buffer_open, (snd_input_t * *in, const char* buffer, ssize_t size),         \
      (in, buffer, size))                                                                        \
    F(int, snd_input_close, (snd_input_t * in), (in))                                            \
    F(int, snd_seq_close, (snd_seq_t * seq), (seq))                                              \
    F(int, snd_seq_set_client_name, (snd_seq_t * seq, const char* name), (seq, name))            \
    F(int, snd_seq_client_id, (snd_seq_t * seq), (seq))                                          \
    F(size_t, snd_seq_client_info_sizeof, (void), ())                                            \
    F(int, snd_seq_client_info_get_client, (const snd_seq_client_info_t* info), (info))          \
    F(void, snd_seq_client_info_set_client, (snd_seq_client_info_t * info, int client),          \
      (info, client))                                                                            \
    F(int, snd_seq_query_next_client, (snd_seq_t * seq, snd_seq_client_info_t * info),           \
      (seq, info))                                                                               \
    F(size_t, snd_seq_port_info_sizeof, (void), ())                                              \
    F(int, snd_seq_port_info_get_port, (const snd_seq_port_info_t* info), (info))                \
    F(const char*, snd_seq_port_info_get_name, (const snd_seq_port_info_t* info), (info))        \
    F(unsigned int, snd_seq_port_info_get_capability, (const snd_seq_port_info_t* info), (info)) \
    F(void, snd_seq_port_info_set_client, (snd_seq_port_info_t * info, int client),              \
      (info, client))                                                                            \
    F(void, snd_seq_port_info_set_port, (snd_seq_port_info_t * info, int port), (info, port))    \
    F(int, snd_seq_query_next_port, (snd_seq_t * seq, snd_seq_port_info_t * info), (seq, info))  \
    F(int, snd_seq_create_simple_port,                                                           \
      (snd_seq_t * seq, const char* name, unsigned int caps, unsigned int type),                 \
      (seq, name, caps, type))                                                                   \
    F(int, snd_seq_connect_to, (snd_seq_t * seq, int own, int client, int port),                 \
      (seq, own, client, port))                                                                  \
    F(int, snd_seq_event_output_direct, (snd_seq_t * seq, snd_seq_event_t * event), (seq, event))

LAZY_LIBRARY_DEFINE(Alsa, "libasound.so.2", ALSA_FUNCTIONS)
