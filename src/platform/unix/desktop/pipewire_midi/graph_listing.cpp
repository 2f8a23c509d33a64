/*
 * Asks the PipeWire server once for its MIDI inputs on a detached thread, while the caller goes on
 * with other work. GraphListingStart makes the shared listing and the thread; the thread runs a
 * main loop of its own, fills a table from registry events, and stops at the sync's answer, a
 * broken connection or a timer. Run then publishes the result under the listing's lock, and
 * GraphListingFinish takes it or gives up. Whichever of the two comes last deletes the listing.
 */
#include "graph_listing.h"

#include <pipewire/pipewire.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "pipewire_client.h"

struct GraphListing {
    // Waiting is measured from here, not from the call to GraphListingFinish. With waitMs 300 and
    // a Finish that comes 200 ms after the start, at most 100 ms remain; after 400 ms it does not
    // wait at all.
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    // Set by GraphListingFinish when it gives up; from then on the thread owns the listing.
    bool abandoned = false;
    GraphAnswer answer = GraphAnswer::none;
    std::vector<GraphInput> inputs;
};

namespace {
// The listing's own bound, for the thread that nobody waits for any longer.
constexpr int kOwnBoundSeconds = 2;

struct Ask {
    pw_main_loop* loop = nullptr;
    pw_core* core = nullptr;
    int syncSeq = -1;
    bool synced = false;
    GraphTable table;
};

void OnGlobal(void* data, uint32_t id, uint32_t, const char* type, uint32_t,
              const spa_dict* props) {
    GraphTableAdd(&static_cast<Ask*>(data)->table, id, type, props);
}

void OnGlobalRemove(void* data, uint32_t id) {
    GraphTableRemove(&static_cast<Ask*>(data)->table, id);
}

// Every global the registry had when asked has come before this answer.
void OnDone(void* data, uint32_t id, int seq) {
    Ask* ask = static_cast<Ask*>(data);
    if (id != PW_ID_CORE || seq != ask->syncSeq) return;
    ask->synced = true;
    pw_main_loop_quit(ask->loop);
}

// Other errors do not end the loop: the sync's answer or the timer still does. A broken connection
// quits with synced still false, which AskGraph reports as late.
void OnError(void* data, uint32_t id, int, int res, const char*) {
    if (PipeWireConnectionBroke(id, res)) pw_main_loop_quit(static_cast<Ask*>(data)->loop);
}

void OnBoundOver(void* data, uint64_t) {
    pw_main_loop_quit(static_cast<Ask*>(data)->loop);
}

const pw_registry_events kRegistryEvents = [] {
    pw_registry_events events{};
    events.version = PW_VERSION_REGISTRY_EVENTS;
    events.global = OnGlobal;
    events.global_remove = OnGlobalRemove;
    return events;
}();

const pw_core_events kCoreEvents = [] {
    pw_core_events events{};
    events.version = PW_VERSION_CORE_EVENTS;
    events.done = OnDone;
    events.error = OnError;
    return events;
}();

GraphAnswer AskGraph(std::vector<GraphInput>* inputs) {
    // No library is no server to list, as quietly as one that does not answer.
    char why[256];
    if (!PipeWireStartLibrary(why, sizeof why)) return GraphAnswer::none;
    Ask ask;
    ask.loop = pw_main_loop_new(nullptr);
    if (!ask.loop) return GraphAnswer::none;
    pw_loop* loop = pw_main_loop_get_loop(ask.loop);
    pw_context* context = PipeWireNewContext(loop, false);
    ask.core = context ? pw_context_connect(context, nullptr, 0) : nullptr;
    GraphAnswer answer = GraphAnswer::none;
    if (ask.core) {
        spa_hook coreListener{}, registryListener{};
        pw_core_add_listener(ask.core, &coreListener, &kCoreEvents, &ask);
        pw_registry* registry = pw_core_get_registry(ask.core, PW_VERSION_REGISTRY, 0);
        pw_registry_add_listener(registry, &registryListener, &kRegistryEvents, &ask);
        // Sent after the registry was requested: the server handles requests in order, so its done
        // event follows the globals already there.
        ask.syncSeq = pw_core_sync(ask.core, PW_ID_CORE, 0);
        timespec bound{kOwnBoundSeconds, 0}, once{0, 0};
        spa_source* timer = pw_loop_add_timer(loop, OnBoundOver, &ask);
        // A zero interval makes the timer fire once, and false makes the bound relative to now.
        pw_loop_update_timer(loop, timer, &bound, &once, false);
        pw_main_loop_run(ask.loop);
        answer = ask.synced ? GraphAnswer::answered : GraphAnswer::late;
        if (ask.synced) *inputs = GraphTableInputs(ask.table, SPA_ID_INVALID);
        // Proxy, core, context and loop go in this order, each before what it depends on. The
        // listeners' hooks and ask must outlive the first two steps.
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
        pw_core_disconnect(ask.core);
    }
    if (context) pw_context_destroy(context);
    pw_main_loop_destroy(ask.loop);
    return answer;
}

void Run(GraphListing* listing) {
    std::vector<GraphInput> inputs;
    const GraphAnswer answer = AskGraph(&inputs);
    std::unique_lock<std::mutex> hold(listing->lock);
    if (listing->abandoned) {
        // Unlocked by hand before the delete, or hold's destructor would unlock a mutex that no
        // longer exists.
        hold.unlock();
        delete listing;
        return;
    }
    listing->answer = answer;
    listing->inputs = std::move(inputs);
    listing->done = true;
    // Notified with the lock still held: GraphListingFinish cannot wake and delete the condition
    // variable during this call.
    listing->changed.notify_all();
}
}  // namespace

GraphListing* GraphListingStart() {
    GraphListing* listing = new GraphListing;
    // A thread that cannot be made leaves the graph out, as no server would.
    pthread_t thread;
    const auto entry = [](void* data) -> void* {
        Run(static_cast<GraphListing*>(data));
        return nullptr;
    };
    if (pthread_create(&thread, nullptr, entry, listing) != 0) {
        delete listing;
        return nullptr;
    }
    pthread_detach(thread);
    return listing;
}

GraphAnswer GraphListingFinish(GraphListing* listing, int waitMs, std::vector<GraphInput>* inputs) {
    if (!listing) return GraphAnswer::none;
    std::unique_lock<std::mutex> hold(listing->lock);
    listing->changed.wait_until(hold, listing->started + std::chrono::milliseconds(waitMs),
                                [listing] { return listing->done; });
    if (!listing->done) {
        listing->abandoned = true;
        return GraphAnswer::late;
    }
    const GraphAnswer answer = listing->answer;
    *inputs = std::move(listing->inputs);
    hold.unlock();
    delete listing;
    return answer;
}
