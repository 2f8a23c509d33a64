#include "graph_output.h"

#include <pipewire/filter.h>
#include <pipewire/pipewire.h>
#include <pthread.h>
#include <spa/control/control.h>
#include <spa/pod/builder.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "audio_retry.h"
#include "graph_notes.h"
#include "graph_ports.h"
#include "graph_timing.h"
#include "output_thread_stop.h"
#include "pipewire_client.h"

namespace {
constexpr int kRate = 48000;
// A server that has not made the node and its link by then does not answer, for the open.
constexpr int kOpenWaitMs = 1000;
// Stopping waits this long for the thread, then leaves it to the process's end.
constexpr auto kStopWait = std::chrono::milliseconds(500);
// What was sent before a close goes out first, if the graph runs within this time.
constexpr int kDrainWaitMs = 100;
constexpr char kNodeName[] = "Fenu";
// JACK programs name a node by its description: the synth's stream is "Fenu" there, and two
// alike would get their ids appended, another name on each run.
constexpr char kNodeDescription[] = "Fenu MIDI";
constexpr char kPortName[] = "midi_out";
// Cycles a new link runs before messages go over it.
constexpr unsigned kSettleCycles = 2;

std::int64_t NowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

enum class RoundEnd { failed, lost, stopped };
}  // namespace

struct GraphOutput {
    GraphTarget target;
    int cycleFrames = 0;
    GraphMessageRing ring;
    // Messages have somewhere to go; those of before liveSinceNs are an earlier round's.
    std::atomic<bool> live{false};
    std::atomic<std::int64_t> liveSinceNs{0};
    // The link was made again: the data thread first turns off what the peer may still hold.
    std::atomic<bool> releasePending{false};
    std::atomic<unsigned> cycles{0};
    std::atomic<std::int64_t> lastPeriodNs{0};  // the graph's cycle as the node last ran
    // The cycle at which a new link counts as settled (0: none waited for); the data thread
    // then wakes the round's loop.
    std::atomic<unsigned> settleAtCycle{0};
    // The data thread's: what went out last cycle, and which notes the peer holds.
    std::int64_t lastCycleNs = 0;
    SoundingNotes delivered;

    std::mutex lock;  // guards what follows
    std::condition_variable changed;
    bool stopping = false;
    bool finished = false;
    bool firstDone = false;
    GraphOpenEnd firstEnd = GraphOpenEnd::noServer;
    char why[320] = "";
    pw_main_loop* loop = nullptr;  // the round's, to wake it
    spa_source* wakeEvent = nullptr;
    pthread_t thread{};
};

namespace {
struct Round {
    GraphOutput* output = nullptr;
    bool first = true;
    pw_main_loop* loop = nullptr;
    pw_core* core = nullptr;
    pw_registry* registry = nullptr;
    pw_filter* filter = nullptr;
    void* port = nullptr;
    std::unique_ptr<GraphTable> table = std::make_unique<GraphTable>();
    int syncSeq = -1;
    bool synced = false;
    uint32_t ownPort = SPA_ID_INVALID;
    pw_proxy* link = nullptr;
    uint32_t linkedPort = SPA_ID_INVALID;
    bool linkActive = false;
    bool linkedBefore = false;
    bool ready = false;
    // The round's end is decided: nothing more is asked of the server (the teardown itself
    // changes the filter's state).
    bool finished = false;
    RoundEnd end = RoundEnd::lost;
    GraphOpenEnd failure = GraphOpenEnd::noServer;
    char why[320] = "";
    spa_source* settledEvent = nullptr;
    spa_hook coreListener{}, registryListener{}, filterListener{}, linkListener{};
};

void Finish(Round* round, RoundEnd end) {
    if (round->finished) return;
    round->finished = true;
    round->end = end;
    pw_main_loop_quit(round->loop);
}

void Fail(Round* round, GraphOpenEnd failure, const char* why) {
    round->failure = failure;
    std::snprintf(round->why, sizeof round->why, "%s", why);
    Finish(round, RoundEnd::failed);
}

// The node is there with its port, and linked where it should be: messages go out.
void Ready(Round* round) {
    if (round->ready) return;
    round->ready = true;
    GraphOutput* output = round->output;
    output->liveSinceNs.store(NowNs(), std::memory_order_relaxed);
    output->live.store(true, std::memory_order_release);
    if (!round->first) return;
    std::lock_guard<std::mutex> hold(output->lock);
    output->firstDone = true;
    output->firstEnd = GraphOpenEnd::open;
    output->changed.notify_all();
}

void RefuseLink(Round* round, const char* error);

// Data flows once the link is active, and from a cycle or two later: what the data thread
// wrote in the first cycle after the link's activation was now and then lost (measured: the
// peer missed it in about one restart in three), so the device is ready only then.
void OnLinkInfo(void* data, const pw_link_info* info) {
    Round* round = static_cast<Round*>(data);
    if (info->state == PW_LINK_STATE_ERROR) {
        RefuseLink(round, info->error);
        return;
    }
    if (info->state != PW_LINK_STATE_ACTIVE || round->linkActive) return;
    round->linkActive = true;
    GraphOutput* output = round->output;
    const unsigned at = output->cycles.load(std::memory_order_acquire) + kSettleCycles;
    output->settleAtCycle.store(at ? at : 1, std::memory_order_release);
}

// The link has carried its first cycles.
void OnSettled(void* data, uint64_t) {
    Round* round = static_cast<Round*>(data);
    if (!round->linkActive || round->finished) return;
    // What was sent while the peer was away went nowhere.
    round->output->liveSinceNs.store(NowNs(), std::memory_order_relaxed);
    // A peer may hold notes from before the link broke: they are turned off first.
    if (round->linkedBefore || !round->first)
        round->output->releasePending.store(true, std::memory_order_release);
    round->linkedBefore = true;
    Ready(round);
}

const pw_link_events kLinkEvents = [] {
    pw_link_events events{};
    events.version = PW_VERSION_LINK_EVENTS;
    events.info = OnLinkInfo;
    return events;
}();

void DropLink(Round* round) {
    if (!round->link) return;
    spa_hook_remove(&round->linkListener);
    pw_proxy_destroy(round->link);
    round->link = nullptr;
    round->linkedPort = SPA_ID_INVALID;
    round->linkActive = false;
}

uint32_t OwnPort(const Round& round) {
    const uint32_t node = pw_filter_get_node_id(round.filter);
    if (node == SPA_ID_INVALID) return SPA_ID_INVALID;
    for (int i = 0; i < round.table->portCount; ++i) {
        const GraphPort& port = round.table->ports[i];
        if (port.nodeId == node && !port.input) return port.id;
    }
    return SPA_ID_INVALID;
}

// After each change of what is known: link the node's port where it should be once both
// ends are in the graph.
void Progress(Round* round) {
    const GraphTarget& target = round->output->target;
    if (!round->synced || round->finished) return;
    const GraphPort* input = target.linked ? GraphTableFindInput(*round->table, target.nodeName,
                                                                 target.portName, target.serial)
                                           : nullptr;
    if (target.linked && !input && round->first && !round->linkedBefore) {
        char why[300];
        std::snprintf(why, sizeof why, "the graph has no port %s:%s any more", target.nodeName,
                      target.portName);
        Fail(round, GraphOpenEnd::gone, why);
        return;
    }
    if (round->ownPort == SPA_ID_INVALID) round->ownPort = OwnPort(*round);
    if (round->ownPort == SPA_ID_INVALID) return;
    if (!target.linked) {
        Ready(round);
        return;
    }
    if (!input || round->link) return;
    pw_properties* props = pw_properties_new(PW_KEY_OBJECT_LINGER, "false", nullptr);
    pw_properties_setf(props, PW_KEY_LINK_OUTPUT_NODE, "%u", pw_filter_get_node_id(round->filter));
    pw_properties_setf(props, PW_KEY_LINK_OUTPUT_PORT, "%u", round->ownPort);
    pw_properties_setf(props, PW_KEY_LINK_INPUT_NODE, "%u", input->nodeId);
    pw_properties_setf(props, PW_KEY_LINK_INPUT_PORT, "%u", input->id);
    round->link = static_cast<pw_proxy*>(pw_core_create_object(
        round->core, "link-factory", PW_TYPE_INTERFACE_Link, PW_VERSION_LINK, &props->dict, 0));
    pw_properties_free(props);
    if (!round->link) {
        Fail(round, GraphOpenEnd::refused, "no link could be asked for");
        return;
    }
    round->linkedPort = input->id;
    pw_link_add_listener(reinterpret_cast<pw_link*>(round->link), &round->linkListener,
                         &kLinkEvents, round);
}

void OnGlobal(void* data, uint32_t id, uint32_t, const char* type, uint32_t,
              const spa_dict* props) {
    Round* round = static_cast<Round*>(data);
    GraphTableAdd(round->table.get(), id, type, props);
    Progress(round);
}

void OnGlobalRemove(void* data, uint32_t id) {
    Round* round = static_cast<Round*>(data);
    GraphTableRemove(round->table.get(), id);
    // The peer went: its port's return is waited for, to link again.
    if (id == round->linkedPort) DropLink(round);
}

void OnDone(void* data, uint32_t id, int seq) {
    Round* round = static_cast<Round*>(data);
    if (id != PW_ID_CORE || seq != round->syncSeq) return;
    round->synced = true;
    Progress(round);
}

void OnCoreError(void* data, uint32_t id, int, int res, const char* message) {
    Round* round = static_cast<Round*>(data);
    if (PipeWireConnectionBroke(id, res)) {
        Finish(round, RoundEnd::lost);
        return;
    }
    if (round->link && id == pw_proxy_get_id(round->link))
        RefuseLink(round, message && *message ? message : std::strerror(-res));
}

// The server would not make the link, or it failed: the open fails; later the dead link is
// kept (it may be this link's own event) and not asked for again until the peer's port
// comes back.
void RefuseLink(Round* round, const char* error) {
    char why[sizeof round->why];
    const int written = std::snprintf(
        why, sizeof why, "PipeWire refused the link to %s:%s (%s)", round->output->target.nodeName,
        round->output->target.portName, error && *error ? error : "no reason given");
    if (written >= static_cast<int>(sizeof why)) std::strcpy(why + sizeof why - 5, "...)");
    if (round->first && !round->ready) {
        Fail(round, GraphOpenEnd::refused, why);
        return;
    }
    round->linkActive = false;
}

void OnFilterState(void* data, pw_filter_state, pw_filter_state state, const char* error) {
    Round* round = static_cast<Round*>(data);
    if (state == PW_FILTER_STATE_ERROR) {
        char why[200];
        std::snprintf(why, sizeof why, "PipeWire refused the node (%s)", error ? error : "");
        if (round->first && !round->ready)
            Fail(round, GraphOpenEnd::refused, why);
        else
            Finish(round, RoundEnd::lost);
        return;
    }
    Progress(round);
}

// Appends one message at a frame of the cycle; false when the buffer is full.
bool Append(spa_pod_builder* builder, uint32_t capacity, uint32_t frame, uint32_t message) {
    uint8_t bytes[3];
    const int count = MidiBytesOf(message, bytes);
    if (count == 0) return true;
    // The control's header, the bytes' header and the bytes padded to 8.
    constexpr uint32_t kRoom = 8 + 8 + 8;
    if (builder->state.offset + kRoom > capacity) return false;
    spa_pod_builder_control(builder, frame, SPA_CONTROL_Midi);
    spa_pod_builder_bytes(builder, bytes, static_cast<uint32_t>(count));
    return true;
}

// On the graph's real-time thread, once a cycle: no lock, no allocation.
void OnProcess(void* data, spa_io_position* position) {
    Round* round = static_cast<Round*>(data);
    GraphOutput* output = round->output;
    pw_buffer* buffer = pw_filter_dequeue_buffer(round->port);
    if (!buffer) return;
    spa_data& plane = buffer->buffer->datas[0];
    if (!plane.data) {
        pw_filter_queue_buffer(round->port, buffer);
        return;
    }
    uint32_t frames = 0;
    std::int64_t cycleNs = NowNs();
    std::int64_t periodNs = 0;
    if (position && position->clock.rate.denom) {
        frames = static_cast<uint32_t>(position->clock.duration);
        cycleNs = static_cast<std::int64_t>(position->clock.nsec);
        periodNs = static_cast<std::int64_t>(position->clock.duration) * 1000000000LL *
                   position->clock.rate.num / position->clock.rate.denom;
    }
    // The cycle before this one; after a gap (the first cycle, a graph that did not run the
    // node while nothing was linked to it) as long as this one.
    std::int64_t windowStart = output->lastCycleNs;
    const bool gap = !windowStart || cycleNs - windowStart > 2 * periodNs;
    if (gap) windowStart = cycleNs - periodNs;
    output->lastCycleNs = cycleNs;
    output->lastPeriodNs.store(periodNs, std::memory_order_relaxed);

    spa_pod_builder builder;
    spa_pod_builder_init(&builder, plane.data, plane.maxsize);
    spa_pod_frame sequence;
    spa_pod_builder_push_sequence(&builder, &sequence, 0);
    bool room = true;
    if (output->releasePending.exchange(false, std::memory_order_acq_rel)) {
        SoundingNotesRelease(&output->delivered, [&](uint32_t off) {
            room = room && Append(&builder, plane.maxsize, 0, off);
        });
    }
    const std::int64_t liveSince = output->liveSinceNs.load(std::memory_order_relaxed);
    while (room) {
        const TimedMidiMessage* next = GraphRingPeek(&output->ring);
        // A message of this cycle's own time goes out in the next.
        if (!next || next->atNs >= cycleNs) break;
        // On the port linked to nothing, what was sent before someone linked it went nowhere
        // (the graph runs the node only once it is linked); only the end of a note the peer
        // holds still goes. A link of ours says when it was made (liveSince).
        const bool stale = gap && !output->target.linked && next->atNs < windowStart &&
                           !SoundingNotesEnds(output->delivered, next->message);
        if (next->atNs >= liveSince && !stale) {
            const uint32_t frame = GraphCycleOffset(next->atNs, windowStart, cycleNs, frames);
            room = Append(&builder, plane.maxsize, frame, next->message);
            if (!room) break;
            SoundingNotesApply(&output->delivered, next->message);
        }
        GraphRingPop(&output->ring);
    }
    spa_pod_builder_pop(&builder, &sequence);
    plane.chunk->offset = 0;
    plane.chunk->stride = 1;
    plane.chunk->size = builder.state.offset;
    pw_filter_queue_buffer(round->port, buffer);
    const unsigned done = output->cycles.fetch_add(1, std::memory_order_acq_rel) + 1;
    const unsigned settle = output->settleAtCycle.load(std::memory_order_acquire);
    if (settle && static_cast<int>(done - settle) >= 0) {
        output->settleAtCycle.store(0, std::memory_order_relaxed);
        // One write to an eventfd: no lock.
        pw_loop_signal_event(pw_main_loop_get_loop(round->loop), round->settledEvent);
    }
}

void OnWake(void* data, uint64_t) {
    Round* round = static_cast<Round*>(data);
    bool stopping;
    {
        std::lock_guard<std::mutex> hold(round->output->lock);
        stopping = round->output->stopping;
    }
    if (stopping) Finish(round, RoundEnd::stopped);
}

void OnOpenWaitOver(void* data, uint64_t) {
    Round* round = static_cast<Round*>(data);
    if (round->ready) return;
    char why[80];
    std::snprintf(why, sizeof why, "PipeWire did not answer in %d ms", kOpenWaitMs);
    Fail(round, GraphOpenEnd::noServer, why);
}

const pw_core_events kCoreEvents = [] {
    pw_core_events events{};
    events.version = PW_VERSION_CORE_EVENTS;
    events.done = OnDone;
    events.error = OnCoreError;
    return events;
}();

const pw_registry_events kRegistryEvents = [] {
    pw_registry_events events{};
    events.version = PW_VERSION_REGISTRY_EVENTS;
    events.global = OnGlobal;
    events.global_remove = OnGlobalRemove;
    return events;
}();

const pw_filter_events kFilterEvents = [] {
    pw_filter_events events{};
    events.version = PW_VERSION_FILTER_EVENTS;
    events.state_changed = OnFilterState;
    events.process = OnProcess;
    return events;
}();

pw_properties* NodeProperties(int cycleFrames) {
    char latency[32];
    std::snprintf(latency, sizeof latency, "%d/%d", cycleFrames, kRate);
    // No media class: a session manager leaves the node alone, and the link is the user's
    // choice (or made here, to the input chosen).
    return pw_properties_new(PW_KEY_NODE_NAME, kNodeName, PW_KEY_NODE_DESCRIPTION, kNodeDescription,
                             PW_KEY_MEDIA_TYPE, "Midi", PW_KEY_MEDIA_CATEGORY, "Playback",
                             PW_KEY_MEDIA_ROLE, kPipeWireMediaRole, PW_KEY_APP_ICON_NAME,
                             kPipeWireIconName, PW_KEY_NODE_LATENCY, latency, nullptr);
}

// One connection to the server: the node made, linked, and kept until the server goes, a
// stop, or (the first round) a failure.
RoundEnd RunRound(GraphOutput* output, bool first, GraphOpenEnd* failure, char* why, int whySize) {
    if (!PipeWireStartLibrary(why, whySize)) {
        *failure = GraphOpenEnd::noServer;
        return RoundEnd::failed;
    }
    Round round;
    round.output = output;
    round.first = first;
    round.loop = pw_main_loop_new(nullptr);
    if (!round.loop) {
        std::snprintf(why, static_cast<size_t>(whySize), "no PipeWire main loop");
        *failure = GraphOpenEnd::noServer;
        return RoundEnd::failed;
    }
    pw_loop* loop = pw_main_loop_get_loop(round.loop);
    pw_context* context = PipeWireNewContext(loop, true);
    round.core = context ? pw_context_connect(context, nullptr, 0) : nullptr;
    if (!round.core) {
        std::snprintf(why, static_cast<size_t>(whySize), "PipeWire is not running");
        *failure = GraphOpenEnd::noServer;
        round.end = RoundEnd::failed;
    } else {
        pw_core_add_listener(round.core, &round.coreListener, &kCoreEvents, &round);
        round.filter = pw_filter_new(round.core, kNodeName, NodeProperties(output->cycleFrames));
        if (round.filter) {
            pw_filter_add_listener(round.filter, &round.filterListener, &kFilterEvents, &round);
            round.port = pw_filter_add_port(round.filter, PW_DIRECTION_OUTPUT,
                                            PW_FILTER_PORT_FLAG_MAP_BUFFERS, 0,
                                            pw_properties_new(PW_KEY_FORMAT_DSP, "8 bit raw midi",
                                                              PW_KEY_PORT_NAME, kPortName, nullptr),
                                            nullptr, 0);
        }
        if (!round.port ||
            pw_filter_connect(round.filter, PW_FILTER_FLAG_RT_PROCESS, nullptr, 0) < 0) {
            std::snprintf(why, static_cast<size_t>(whySize), "PipeWire refused the node");
            *failure = GraphOpenEnd::refused;
            round.end = RoundEnd::failed;
        } else {
            round.registry = pw_core_get_registry(round.core, PW_VERSION_REGISTRY, 0);
            pw_registry_add_listener(round.registry, &round.registryListener, &kRegistryEvents,
                                     &round);
            round.syncSeq = pw_core_sync(round.core, PW_ID_CORE, 0);
            spa_source* wake = pw_loop_add_event(loop, OnWake, &round);
            round.settledEvent = pw_loop_add_event(loop, OnSettled, &round);
            {
                std::lock_guard<std::mutex> hold(output->lock);
                output->loop = round.loop;
                output->wakeEvent = wake;
                if (output->stopping) round.end = RoundEnd::stopped;
            }
            if (first) {
                timespec bound{kOpenWaitMs / 1000, (kOpenWaitMs % 1000) * 1000000L}, once{0, 0};
                pw_loop_update_timer(loop, pw_loop_add_timer(loop, OnOpenWaitOver, &round), &bound,
                                     &once, false);
            }
            if (round.end != RoundEnd::stopped) pw_main_loop_run(round.loop);
            output->live.store(false, std::memory_order_release);
            {
                std::lock_guard<std::mutex> hold(output->lock);
                output->loop = nullptr;
                output->wakeEvent = nullptr;
            }
            if (round.end == RoundEnd::failed) {
                *failure = round.failure;
                std::snprintf(why, static_cast<size_t>(whySize), "%s", round.why);
            }
        }
        round.finished = true;
        DropLink(&round);
        if (round.filter) pw_filter_destroy(round.filter);
        if (round.registry) pw_proxy_destroy(reinterpret_cast<pw_proxy*>(round.registry));
        pw_core_disconnect(round.core);
    }
    if (context) pw_context_destroy(context);
    pw_main_loop_destroy(round.loop);
    return round.end;
}

bool WaitOrStop(GraphOutput* output, std::chrono::milliseconds pause) {
    std::unique_lock<std::mutex> hold(output->lock);
    return output->changed.wait_for(hold, pause, [output] { return output->stopping; });
}

// The node's life: the first round answers the open; after a loss the server is looked for
// again as the synth's stream looks for it.
void Run(GraphOutput* output) {
    bool first = true;
    auto searchingSince = std::chrono::steady_clock::now();
    while (true) {
        GraphOpenEnd failure = GraphOpenEnd::noServer;
        char why[sizeof output->why] = "";
        const RoundEnd end = RunRound(output, first, &failure, why, sizeof why);
        if (first) {
            // A first round that ended before it was ready has failed the open.
            std::lock_guard<std::mutex> hold(output->lock);
            if (!output->firstDone) {
                output->firstDone = true;
                output->firstEnd = end == RoundEnd::failed ? failure : GraphOpenEnd::noServer;
                std::snprintf(output->why, sizeof output->why, "%s",
                              end == RoundEnd::failed ? why : "PipeWire went away");
                output->changed.notify_all();
                return;
            }
        }
        if (end == RoundEnd::stopped) return;
        if (end == RoundEnd::lost) searchingSince = std::chrono::steady_clock::now();
        first = false;
        const auto searching = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - searchingSince);
        if (WaitOrStop(output, AudioRetryPause(searching))) return;
    }
}

void* OutputThread(void* data) {
    GraphOutput* output = static_cast<GraphOutput*>(data);
    Run(output);
    std::lock_guard<std::mutex> hold(output->lock);
    output->finished = true;
    output->changed.notify_all();
    return nullptr;
}

// Ends the thread within a bound; false when it is left behind with the output.
bool Stop(GraphOutput* output) {
    return OutputThreadStop(output, kStopWait, [output] {
        if (output->wakeEvent)
            pw_loop_signal_event(pw_main_loop_get_loop(output->loop), output->wakeEvent);
    });
}
}  // namespace

GraphOpenEnd GraphOutputOpen(const GraphTarget& target, int cycleFrames, GraphOutput** result,
                             char* why, int whySize) {
    *result = nullptr;
    GraphOutput* output = new GraphOutput;
    output->target = target;
    output->cycleFrames = cycleFrames;
    if (pthread_create(&output->thread, nullptr, OutputThread, output) != 0) {
        delete output;
        std::snprintf(why, static_cast<size_t>(whySize), "no thread for the node");
        return GraphOpenEnd::noServer;
    }
    GraphOpenEnd end;
    {
        std::unique_lock<std::mutex> hold(output->lock);
        // The round's own bound ends the wait; this one is for a call that does not return.
        output->changed.wait_for(hold, std::chrono::milliseconds(kOpenWaitMs) + kStopWait,
                                 [output] { return output->firstDone; });
        end = output->firstDone ? output->firstEnd : GraphOpenEnd::noServer;
        std::snprintf(why, static_cast<size_t>(whySize), "%s",
                      output->firstDone ? output->why : "PipeWire did not answer");
    }
    if (end == GraphOpenEnd::open) {
        *result = output;
        return end;
    }
    if (Stop(output)) delete output;
    return end;
}

void GraphOutputSend(GraphOutput* output, uint32_t message) {
    if (!output || !output->live.load(std::memory_order_acquire)) return;
    GraphRingPush(&output->ring, {NowNs(), message});
}

void GraphOutputClose(GraphOutput* output) {
    if (!output) return;
    // What was sent goes out first, and the cycle after it too, in which the peer has read
    // it; a node that the graph does not run (linked to nothing) has nothing to wait for.
    const auto start = std::chrono::steady_clock::now();
    // Three of the graph's cycles, as the node last ran; none if it never ran.
    const auto idleWait =
        std::chrono::nanoseconds(3 * output->lastPeriodNs.load(std::memory_order_relaxed));
    const unsigned cyclesAtStart = output->cycles.load(std::memory_order_acquire);
    unsigned drainedAt = 0;
    bool drained = false;
    while (output->live.load(std::memory_order_acquire)) {
        const auto waited = std::chrono::steady_clock::now() - start;
        const unsigned cycles = output->cycles.load(std::memory_order_acquire);
        if (waited > std::chrono::milliseconds(kDrainWaitMs)) break;
        if (cycles == cyclesAtStart && waited > idleWait) break;
        if (!drained && GraphRingEmpty(&output->ring)) {
            drained = true;
            drainedAt = cycles;
        }
        if (drained && cycles - drainedAt >= 2) break;
        timespec pause{0, 500000};
        nanosleep(&pause, nullptr);
    }
    if (Stop(output)) delete output;
}
