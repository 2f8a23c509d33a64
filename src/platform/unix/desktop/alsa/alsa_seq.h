// ALSA sequencer ports of other programs and devices, as further MIDI outputs.
#pragma once

#include <alsa/asoundlib.h>

#include <cstdint>

struct AlsaSeqPort {
    int client;
    int port;
    char name[64];  // UTF-8, the port's own name
};

// The writable, subscribable ports of every other client, in client and port order, at
// most max. No sequencer on the machine means none, quietly.
int AlsaSeqListPorts(AlsaSeqPort* ports, int max);

// The event a short message stands for, type and data only; false for bytes that carry
// no channel message (running status, system messages).
bool AlsaSeqEventFromShortMessage(std::uint32_t message, snd_seq_event_t* event);

struct AlsaSeqOutput;

// A port of our own, connected to the destination; nullptr when that fails.
AlsaSeqOutput* AlsaSeqConnect(int client, int port);
void AlsaSeqSend(AlsaSeqOutput* output, std::uint32_t message);
// All notes off and all controllers reset, on every channel.
void AlsaSeqReset(AlsaSeqOutput* output);
void AlsaSeqDisconnect(AlsaSeqOutput* output);
