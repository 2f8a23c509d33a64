#include "alsa_seq.h"

#include <unistd.h>

#include <cstdio>

#include "alsa_library.h"

struct AlsaSeqOutput {
    snd_seq_t* seq;
    int port;
};

namespace {
// Both bits are needed: the first lets a port take events, the second lets it be subscribed to,
// which is how snd_seq_connect_to reaches it.
constexpr unsigned kWritable = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;

// alsa-lib would print its own lines on a machine without sequencer; having none is
// not worth a word.
void Quiet(const char*, int, const char*, int, const char*, ...) {}

// The sequencer has one kind, the kernel's (alsa.conf's seq.default and seq.hw say no
// more). Read in full, alsa-lib's configuration loads the sound servers' plugins, which
// load their client libraries and connect to the server: 1.3 ms of the start, and the
// libraries' pages, for a sequencer that needs none of it.
constexpr char kSequencerConfig[] = "seq.default { type hw }";
constexpr char kSequencerDevice[] = "/dev/snd/seq";

snd_seq_t* OpenSequencer() {
    // Without the kernel's device, or without alsa-lib, there is no sequencer to ask.
    char why[256];
    if (access(kSequencerDevice, F_OK) != 0 || !AlsaLibraryLoad(why, sizeof why)) return nullptr;
    snd_lib_error_set_handler(Quiet);
    snd_config_t* config = nullptr;
    snd_input_t* text = nullptr;
    if (snd_config_top(&config) < 0) return nullptr;
    snd_seq_t* seq = nullptr;
    int opened = -1;
    if (snd_input_buffer_open(&text, kSequencerConfig, sizeof kSequencerConfig - 1) >= 0) {
        if (snd_config_load(config, text) >= 0)
            opened = snd_seq_open_lconf(&seq, "default", SND_SEQ_OPEN_OUTPUT, 0, config);
        snd_input_close(text);
    }
    snd_config_delete(config);
    if (opened < 0) return nullptr;
    snd_seq_set_client_name(seq, "Fenu");
    return seq;
}

// Adds only the routing, so type and data must be set before. Direct delivery bypasses the queues,
// so nothing has to be scheduled or drained.
void SendEvent(AlsaSeqOutput* output, snd_seq_event_t* event) {
    snd_seq_ev_set_source(event, output->port);
    snd_seq_ev_set_subs(event);
    snd_seq_ev_set_direct(event);
    snd_seq_event_output_direct(output->seq, event);
}
}  // namespace

int AlsaSeqListPorts(AlsaSeqPort* ports, int max) {
    snd_seq_t* seq = OpenSequencer();
    if (!seq) return 0;
    const int self = snd_seq_client_id(seq);
    snd_seq_client_info_t* client;
    snd_seq_port_info_t* port;
    snd_seq_client_info_alloca(&client);
    snd_seq_port_info_alloca(&port);
    int count = 0;
    // The queries step to the next number above the stored one, so -1 makes them begin at 0; the
    // port query below starts the same way.
    snd_seq_client_info_set_client(client, -1);
    while (count < max && snd_seq_query_next_client(seq, client) >= 0) {
        const int id = snd_seq_client_info_get_client(client);
        if (id == self || id == SND_SEQ_CLIENT_SYSTEM) continue;
        snd_seq_port_info_set_client(port, id);
        snd_seq_port_info_set_port(port, -1);
        while (count < max && snd_seq_query_next_port(seq, port) >= 0) {
            // Compared with the whole mask, since a nonzero result could mean just one of the two
            // bits.
            if ((snd_seq_port_info_get_capability(port) & kWritable) != kWritable) continue;
            if (snd_seq_port_info_get_capability(port) & SND_SEQ_PORT_CAP_NO_EXPORT) continue;
            AlsaSeqPort& out = ports[count++];
            out.client = id;
            out.port = snd_seq_port_info_get_port(port);
            std::snprintf(out.name, sizeof out.name, "%s", snd_seq_port_info_get_name(port));
        }
    }
    snd_seq_close(seq);
    return count;
}

// The status is the lowest byte, then the two data bytes, each cut to 0..127. 0x643C91 gives
// status 0x91: note on, channel 1, key 60, velocity 100.
bool AlsaSeqEventFromShortMessage(std::uint32_t message, snd_seq_event_t* event) {
    const int status = message & 0xFF;
    const int channel = status & 0x0F;
    const int data1 = (message >> 8) & 0x7F;
    const int data2 = (message >> 16) & 0x7F;
    snd_seq_ev_clear(event);
    switch (status & 0xF0) {
    case 0x80:
        snd_seq_ev_set_noteoff(event, channel, data1, data2);
        return true;
    case 0x90:
        snd_seq_ev_set_noteon(event, channel, data1, data2);
        return true;
    case 0xA0:
        snd_seq_ev_set_keypress(event, channel, data1, data2);
        return true;
    case 0xB0:
        snd_seq_ev_set_controller(event, channel, data1, data2);
        return true;
    case 0xC0:
        snd_seq_ev_set_pgmchange(event, channel, data1);
        return true;
    case 0xD0:
        snd_seq_ev_set_chanpress(event, channel, data1);
        return true;
    // data2 holds the upper seven bits: 0x40 and 0x00 make 0x2000, which becomes 0; the range is
    // -8192 to 8191.
    case 0xE0:
        // The sequencer's bend is signed around the centre 0x2000.
        snd_seq_ev_set_pitchbend(event, channel, (data2 << 7 | data1) - 0x2000);
        return true;
    default:
        return false;
    }
}

AlsaSeqOutput* AlsaSeqConnect(int client, int port) {
    snd_seq_t* seq = OpenSequencer();
    if (!seq) return nullptr;
    const int own = snd_seq_create_simple_port(
        seq, "Fenu output", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
        SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    if (own < 0 || snd_seq_connect_to(seq, own, client, port) < 0) {
        snd_seq_close(seq);
        return nullptr;
    }
    return new AlsaSeqOutput{seq, own};
}

void AlsaSeqSend(AlsaSeqOutput* output, std::uint32_t message) {
    snd_seq_event_t event;
    if (AlsaSeqEventFromShortMessage(message, &event)) SendEvent(output, &event);
}

void AlsaSeqReset(AlsaSeqOutput* output) {
    for (std::uint32_t channel = 0; channel < 16; ++channel) {
        // The shift binds tighter than the bitwise or: on channel 2 this is 0x7BB2, controller 123
        // with value 0.
        AlsaSeqSend(output, 0xB0 | channel | 123 << 8);  // all notes off
        AlsaSeqSend(output, 0xB0 | channel | 121 << 8);  // reset all controllers
    }
}

void AlsaSeqDisconnect(AlsaSeqOutput* output) {
    if (!output) return;
    // Closing the client also removes its port and the subscription.
    snd_seq_close(output->seq);
    delete output;
}
