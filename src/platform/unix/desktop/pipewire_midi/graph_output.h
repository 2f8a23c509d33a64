// Fenu's own node in the graph, "Fenu" with one MIDI output port: made when a device opens,
// linked to the chosen input (or to nothing), made and linked again when the server comes
// back, removed at close. Messages go out on the graph's real-time thread, each in the cycle
// after its moment (graph_timing.h).
#pragma once

#include <cstdint>

// Where the node's port is linked: to the input port of that node and port names (the one
// of that serial first), or nowhere when linked is false.
struct GraphTarget {
    bool linked = false;
    char nodeName[128] = "";
    char portName[128] = "";
    uint64_t serial = 0;
};

enum class GraphOpenEnd {
    open,
    noServer,  // no PipeWire, or one that did not answer within the bound
    gone,      // the chosen port is no longer in the graph
    refused    // the server would not link to it
};

struct GraphOutput;

// Makes the node, links it, and returns once that is done or has failed, within a bound.
// cycleFrames: the graph's cycle the node asks for while it exists. On failure why holds
// one phrase saying why, and *output is nullptr.
GraphOpenEnd GraphOutputOpen(const GraphTarget& target, int cycleFrames, GraphOutput** output,
                             char* why, int whySize);

// From the program's thread: the message goes out in the next cycle, at the moment's place.
// While the server is away, messages go nowhere.
void GraphOutputSend(GraphOutput* output, uint32_t message);

// Unlinks and removes the node, within a bound, once what was sent has gone out.
void GraphOutputClose(GraphOutput* output);
