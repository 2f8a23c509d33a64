/*
 * Mirrors the graph's nodes and MIDI ports from registry globals, and answers from that mirror
 * which inputs can be offered and where a remembered one is now. A port carries only its node's
 * id, so the node is looked up at each question, and a port whose node is not in the table is
 * passed over. Node and port pointers handed out point into the table and hold only until the next
 * add or remove. Nothing here locks, so calls on one table must not overlap a change to it.
 */
#include "graph_ports.h"

#include <pipewire/pipewire.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// JACK's MIDI ports, and the native MIDI ports of this PipeWire, carry raw MIDI bytes.
constexpr char kMidiFormat[] = "8 bit raw midi";

// A missing dictionary or key reads as "", so callers can compare or parse without a null check; a
// missing number becomes 0.
const char* Lookup(const spa_dict* props, const char* key) {
    const char* value = props ? spa_dict_lookup(props, key) : nullptr;
    return value ? value : "";
}

// Cuts to size - 1 bytes and always terminates. A 200-byte node name is kept as 127 bytes, in the
// table and in GraphInput alike, so the two still compare equal.
void Copy(char* to, size_t size, const char* from) {
    std::snprintf(to, size, "%s", from);
}
}  // namespace

void GraphTableAdd(GraphTable* table, uint32_t id, const char* type, const spa_dict* props) {
    if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0) {
        if (table->nodeCount == GraphTable::kMaxNodes) return;
        GraphNode& node = table->nodes[table->nodeCount++];
        node.id = id;
        Copy(node.name, sizeof node.name, Lookup(props, PW_KEY_NODE_NAME));
        const char* label = Lookup(props, PW_KEY_NODE_DESCRIPTION);
        if (!*label) label = Lookup(props, PW_KEY_NODE_NICK);
        if (!*label) label = node.name;
        Copy(node.label, sizeof node.label, label);
        return;
    }
    if (std::strcmp(type, PW_TYPE_INTERFACE_Port) != 0) return;
    if (std::strcmp(Lookup(props, PW_KEY_FORMAT_DSP), kMidiFormat) != 0) return;
    if (table->portCount == GraphTable::kMaxPorts) return;
    GraphPort& port = table->ports[table->portCount++];
    port.id = id;
    port.nodeId = static_cast<uint32_t>(std::strtoul(Lookup(props, PW_KEY_NODE_ID), nullptr, 10));
    port.serial = std::strtoull(Lookup(props, PW_KEY_OBJECT_SERIAL), nullptr, 10);
    port.input = std::strcmp(Lookup(props, PW_KEY_PORT_DIRECTION), "in") == 0;
    Copy(port.name, sizeof port.name, Lookup(props, PW_KEY_PORT_NAME));
    Copy(port.objectPath, sizeof port.objectPath, Lookup(props, PW_KEY_OBJECT_PATH));
}

// An id that was never kept changes nothing. Ports of a removed node stay until their own removal.
void GraphTableRemove(GraphTable* table, uint32_t id) {
    for (int i = 0; i < table->nodeCount; ++i) {
        if (table->nodes[i].id != id) continue;
        // The last node fills the gap: nodes are found by id, so their order carries no meaning.
        table->nodes[i] = table->nodes[--table->nodeCount];
        return;
    }
    for (int i = 0; i < table->portCount; ++i) {
        if (table->ports[i].id != id) continue;
        // Kept in order: the device list follows the registry's order.
        std::memmove(&table->ports[i], &table->ports[i + 1],
                     sizeof(GraphPort) * static_cast<size_t>(table->portCount - i - 1));
        --table->portCount;
        return;
    }
}

const GraphNode* GraphTableNode(const GraphTable& table, uint32_t id) {
    for (int i = 0; i < table.nodeCount; ++i)
        if (table.nodes[i].id == id) return &table.nodes[i];
    return nullptr;
}

bool GraphSequencerPortOf(const char* objectPath, int* client, int* port) {
    constexpr char kPrefix[] = "alsa:seq:";
    if (std::strncmp(objectPath, kPrefix, sizeof kPrefix - 1) != 0) return false;
    const char* at = std::strstr(objectPath, ":client_");
    const char* last = std::strrchr(objectPath, '_');
    // The prefix ":client_" is 8 characters, its underscore at + 7. Without a later underscore,
    // last is that one and there is no port number.
    if (!at || !last || last <= at + 8) return false;
    char* end = nullptr;
    const long c = std::strtol(at + 8, &end, 10);
    if (end == at + 8 || *end != ':') return false;
    const long p = std::strtol(last + 1, &end, 10);
    // The number must end the path: "alsa:seq:x:client_128:playback_0" gives 128 and 0, while a
    // tail of "_0x" is refused.
    if (end == last + 1 || *end != '\0') return false;
    *client = static_cast<int>(c);
    *port = static_cast<int>(p);
    return true;
}

std::vector<GraphInput> GraphTableInputs(const GraphTable& table, uint32_t ownNodeId) {
    std::vector<GraphInput> inputs;
    for (int i = 0; i < table.portCount; ++i) {
        const GraphPort& port = table.ports[i];
        if (!port.input || port.nodeId == ownNodeId) continue;
        const GraphNode* node = GraphTableNode(table, port.nodeId);
        if (!node) continue;
        GraphInput input{};
        Copy(input.nodeName, sizeof input.nodeName, node->name);
        Copy(input.portName, sizeof input.portName, port.name);
        input.serial = port.serial;
        std::snprintf(input.label, sizeof input.label, "%s:%s", node->label, port.name);
        // Both go to -1 on failure, since the zeroes from input{} would read as client 0, port 0.
        if (!GraphSequencerPortOf(port.objectPath, &input.sequencerClient, &input.sequencerPort))
            input.sequencerClient = input.sequencerPort = -1;
        inputs.push_back(input);
    }
    return inputs;
}

const GraphPort* GraphTableFindInput(const GraphTable& table, const char* nodeName,
                                     const char* portName, uint64_t serial) {
    const GraphPort* named = nullptr;
    for (int i = 0; i < table.portCount; ++i) {
        const GraphPort& port = table.ports[i];
        const GraphNode* node = GraphTableNode(table, port.nodeId);
        if (!port.input || !node || std::strcmp(node->name, nodeName) != 0 ||
            std::strcmp(port.name, portName) != 0)
            continue;
        // The serial only decides between ports whose names both match; otherwise the first such
        // port in table order is taken.
        if (port.serial == serial) return &port;
        if (!named) named = &port;
    }
    return named;
}
