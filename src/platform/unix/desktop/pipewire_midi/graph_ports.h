// The graph's MIDI ports as the registry tells them, in a table of bounded size: a peer may
// make as many nodes and ports as it likes, and what does not fit is not seen.
#pragma once

#include <spa/utils/dict.h>

#include <cstdint>
#include <string>
#include <vector>

struct GraphNode {
    uint32_t id;
    char name[128];   // node.name, by which a node is found again after a restart
    char label[128];  // what a patchbay shows: node.description, else node.nick, else the name
};

struct GraphPort {
    uint32_t id;
    uint32_t nodeId;
    uint64_t serial;  // object.serial: unlike an id, never used again by the server
    bool input;
    char name[128];        // port.name
    char objectPath[128];  // object.path; the ALSA sequencer bridge's name the port there
};

struct GraphTable {
    static constexpr int kMaxNodes = 256;
    static constexpr int kMaxPorts = 512;
    GraphNode nodes[kMaxNodes];
    int nodeCount = 0;
    GraphPort ports[kMaxPorts];
    int portCount = 0;
};

// A registry global: nodes and MIDI ports are kept, everything else ignored.
void GraphTableAdd(GraphTable* table, uint32_t id, const char* type, const spa_dict* props);
void GraphTableRemove(GraphTable* table, uint32_t id);
const GraphNode* GraphTableNode(const GraphTable& table, uint32_t id);

// One MIDI input of another node, as the device list offers it.
struct GraphInput {
    char nodeName[128];
    char portName[128];
    uint64_t serial;
    char label[256];  // "node:port" as a patchbay shows it, UTF-8
    // The ALSA sequencer port the graph bridges it from, or -1 when it is the graph's own.
    int sequencerClient;
    int sequencerPort;
};

// The MIDI inputs of every node but ownNodeId's, in the registry's order.
std::vector<GraphInput> GraphTableInputs(const GraphTable& table, uint32_t ownNodeId);

// The bridge names a sequencer port "alsa:seq:<card>:client_<C>:<direction>_<P>"; false for
// any other path.
bool GraphSequencerPortOf(const char* objectPath, int* client, int* port);

// The port of the node named nodeName with that name, the one of that serial first;
// nullptr when there is none.
const GraphPort* GraphTableFindInput(const GraphTable& table, const char* nodeName,
                                     const char* portName, uint64_t serial);
