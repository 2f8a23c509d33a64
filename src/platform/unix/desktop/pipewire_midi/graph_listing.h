// The graph's MIDI inputs, asked for once at start on a thread of its own, so that the
// window need not wait for the server: the program starts the question first and takes the
// answer just before it lists its devices, waiting at most a short bound.
#pragma once

#include <vector>

#include "graph_ports.h"

enum class GraphAnswer {
    none,     // no PipeWire here (no socket, no library configuration): quietly nothing
    late,     // a server took the connection and did not answer within the bound
    answered  // inputs holds what it listed
};

struct GraphListing;

// Returns at once; nullptr when no thread could be made.
GraphListing* GraphListingStart();

// Waits until the answer is in, or until waitMs after the start; the listing then goes on
// without anyone waiting and cleans up after itself. Takes the listing.
GraphAnswer GraphListingFinish(GraphListing* listing, int waitMs, std::vector<GraphInput>* inputs);
