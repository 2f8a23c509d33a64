/*
 * Runs one output thread that walks the sound routes in order and stays inside a route's own call
 * for as long as that route plays. When a route ends without a stop, the thread pauses and begins
 * another round, and the pause is chosen by how long it has been searching. Callers on other
 * threads start, nudge, stop and query it through the shared AudioOutput, whose lock guards the
 * start flags, the wake callback, the route name and the log of sizes, while counters are atomics.
 * A route registers its wake before it blocks and clears it before tearing down its loop.
 */
#include "audio_output.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "audio_retry.h"
#include "audio_route.h"
#include "output_thread_stop.h"

namespace {
// How long a start waits for the first round before leaving the rest to the thread, and
// how long a stop waits for the thread: together well under a second.
constexpr auto kStartWait = std::chrono::milliseconds(300);
constexpr auto kStopWait = std::chrono::milliseconds(500);

// A null or empty list wants every route. A hit counts only when it fills a whole item between
// commas: in "pipewire2,pipewire" the first hit ends at '2' and is passed over, the second
// matches. A space after a comma makes the name next to it fail.
bool Wanted(const AudioOutputSettings& settings, const char* name) {
    const char* list = settings.routes;
    if (!list || !*list) return true;
    const size_t length = std::strlen(name);
    for (const char* at = list; (at = std::strstr(at, name)) != nullptr; at += length) {
        const bool starts = at == list || at[-1] == ',';
        const bool ends = at[length] == '\0' || at[length] == ',';
        if (starts && ends) return true;
    }
    return false;
}

// Each entry brings its own leading space, and a semicolon if one came before, so that the text
// can follow the colon of kSilent directly: " pipewire: x; pulseaudio: y". A full buffer drops
// further entries, a nearly full one cuts the last short.
void Append(char* reason, int reasonSize, const char* name, const char* why) {
    const size_t used = std::strlen(reason);
    if (used + 1 >= static_cast<size_t>(reasonSize)) return;
    std::snprintf(reason + used, reasonSize - used, "%s %s: %s", used ? ";" : "", name, why);
}

constexpr char kSilent[] = "no audio output, playing silent:";

// The start reports a round that ends while it waits; a longer one reports itself.
void FinishFirstRound(AudioOutput* output) {
    bool late = false;
    {
        std::lock_guard<std::mutex> hold(output->lock);
        output->firstRoundDone = true;
        // Decided under the lock that AudioOutputWaitFirstRound also holds when it gives up, so
        // the failure is told by either the waiter or this thread, not by both.
        late = output->startWaitOver && !output->started;
        output->changed.notify_all();
    }
    // Called with the lock released, so the callback may itself use functions that take it.
    if (!late || !output->settings.sayLater) return;
    char line[sizeof kSilent + sizeof output->reasons];
    std::snprintf(line, sizeof line, "%s%s", kSilent, output->reasons);
    output->settings.sayLater(line);
}

// Sleeps between rounds; true when a stop came meanwhile.
bool WaitOrStop(AudioOutput* output, std::chrono::milliseconds pause) {
    std::unique_lock<std::mutex> hold(output->lock);
    // The predicate sends the thread back to sleep when something other than a stop notifies, for
    // the rest of the pause.
    return output->changed.wait_for(hold, pause, [output] { return output->stopping.load(); });
}

// The last resort renders on its own threads; this one waits for the stop.
void HoldFallback(AudioOutput* output, const AudioFallback& fallback) {
    AudioPlaying(output, fallback.name);
    {
        std::unique_lock<std::mutex> hold(output->lock);
        output->changed.wait(hold, [output] { return output->stopping.load(); });
    }
    fallback.close(output->settings.context);
}

void Run(AudioOutput* output, char* reason, int reasonSize) {
    const AudioOutputSettings& settings = output->settings;
    bool firstRound = true;
    // Restarted when a playing route is lost, so that the retry pause is reckoned from the loss
    // and not from the thread's start.
    auto searchingSince = std::chrono::steady_clock::now();
    while (!output->stopping) {
        output->rounds.fetch_add(1, std::memory_order_relaxed);
        bool lost = false;
        struct Route {
            const char* name;
            AudioRouteEnd (*run)(AudioOutput*, char*, int);
        };
        static const Route kRoutes[] = {{"pipewire", AudioRunPipeWire},
                                        {"pulseaudio", AudioRunPulse}};
        for (const Route& route : kRoutes) {
            if (!Wanted(settings, route.name)) continue;
            char why[160] = "not available";
            const AudioRouteEnd end = route.run(output, why, sizeof why);
            if (end == AudioRouteEnd::stopped) return;
            // A lost route ends the round at once: after the pause the next one begins again with
            // the first wanted route, not with the one after the lost.
            if (end == AudioRouteEnd::lost) {
                lost = true;
                searchingSince = std::chrono::steady_clock::now();
                break;
            }
            if (firstRound) Append(reason, reasonSize, route.name, why);
        }
        // Fallbacks are tried only in the first round, after every wanted server route was
        // unavailable. One that opens holds the thread until the stop, so the server routes are
        // not tried again.
        if (!lost && firstRound) {
            for (int i = 0; i < settings.fallbackCount; ++i) {
                const AudioFallback& fallback = settings.fallbacks[i];
                if (!Wanted(settings, fallback.name)) continue;
                char why[160] = "not available";
                if (fallback.open(settings.context, why, sizeof why)) {
                    HoldFallback(output, fallback);
                    return;
                }
                Append(reason, reasonSize, fallback.name, why);
            }
        }
        if (firstRound) FinishFirstRound(output);
        firstRound = false;
        const auto searching = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - searchingSince);
        if (WaitOrStop(output, AudioRetryPause(searching))) return;
    }
}
}  // namespace

// False tells the route that a stop has already come, so it must not enter its loop;
// AudioRunPipeWire then returns stopped.
bool AudioSetWake(AudioOutput* output, void (*wake)(void*), void* context) {
    std::lock_guard<std::mutex> hold(output->lock);
    if (output->stopping) return false;
    output->wake = wake;
    output->wakeContext = context;
    return true;
}

// A nudge calls wake with the lock held, so once this returns no nudge is still inside it and the
// route may destroy what wake touches.
void AudioClearWake(AudioOutput* output) {
    std::lock_guard<std::mutex> hold(output->lock);
    output->wake = nullptr;
    output->wakeContext = nullptr;
}

// Ends the start's wait from inside the round, since a route that plays does not return until it
// stops or is lost.
void AudioPlaying(AudioOutput* output, const char* route) {
    output->connections.fetch_add(1);
    std::lock_guard<std::mutex> hold(output->lock);
    std::snprintf(output->route, sizeof output->route, "%s", route);
    output->started = true;
    output->firstRoundDone = true;
    output->changed.notify_all();
}

AudioBufferPolicy AudioBufferPolicyFor(const AudioOutput* output, int startFrames, int growth) {
    AudioBufferPolicy policy;
    policy.startFrames = startFrames;
    policy.growth = growth;
    // Keeps the ceiling from falling below the start: a start of 2048 frames gives a ceiling of
    // 2048, one of 128 leaves 1024.
    policy.ceilingFrames = std::max(startFrames, policy.ceilingFrames);
    if (output->settings.cleanMs > 0) {
        policy.cleanNs = output->settings.cleanMs * 1000000LL;
        // Further steps never wait longer than the first: a cleanMs of 2000 brings both to 2 s,
        // one of 20000 leaves furtherNs at 5 s.
        policy.furtherNs = std::min(policy.furtherNs, policy.cleanNs);
    }
    return policy;
}

void AudioBufferAsked(AudioOutput* output, int frames) {
    std::lock_guard<std::mutex> hold(output->lock);
    // The oldest kept gives way: the report says what the stream asks lately.
    const long slot = output->changeCount++ % AudioOutputReport::kMaxChanges;
    output->changes[slot] = {AudioNowNs(), frames};
}

// Asks for priority 20, or the process's limit where that is lower: a limit of 10 gives 10, and 0
// leaves the thread as it is. Root and an unlimited process ask for 20. A refusal is ignored, and
// the thread keeps its ordinary scheduling.
void AudioRaisePriority() {
    // Where rlimits allow it (or the process may anyway); RTKit is asked by PipeWire's
    // own client for the threads it makes.
    rlimit limit{};
    int priority = 20;
    if (getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        limit.rlim_cur < static_cast<rlim_t>(priority) && geteuid() != 0)
        priority = static_cast<int>(limit.rlim_cur);
    if (priority <= 0) return;
    sched_param param{};
    param.sched_priority = priority;
    pthread_setschedparam(pthread_self(), SCHED_FIFO | SCHED_RESET_ON_FORK, &param);
}

namespace {
// Sets firstRoundDone as well, because a stop can end Run before its first round is finished.
void* OutputThread(void* data) {
    AudioOutput* output = static_cast<AudioOutput*>(data);
    Run(output, output->reasons, sizeof output->reasons);
    std::lock_guard<std::mutex> hold(output->lock);
    output->firstRoundDone = true;
    output->finished = true;
    output->changed.notify_all();
    return nullptr;
}
}  // namespace

// The settings are copied, but the strings, fallbacks and context they point to are not, so these
// must outlive the thread. The caller ends the result with AudioOutputStop, which frees it.
AudioOutput* AudioOutputStart(const AudioOutputSettings& settings, char* reason, int reasonSize) {
    AudioOutput* output = new AudioOutput;
    output->settings = settings;
    if (pthread_create(&output->thread, nullptr, OutputThread, output) != 0) {
        delete output;
        std::snprintf(reason, reasonSize, "%s no thread for it", kSilent);
        return nullptr;
    }
    return output;
}

bool AudioOutputWaitFirstRound(AudioOutput* output, char* reason, int reasonSize) {
    std::unique_lock<std::mutex> hold(output->lock);
    output->changed.wait_for(hold, kStartWait, [output] { return output->firstRoundDone; });
    output->startWaitOver = !output->firstRoundDone;
    // A timeout counts as playing, and output->reasons is then left unread, as the thread may
    // still be appending to it.
    const bool playing = output->started || !output->firstRoundDone;
    if (!playing) std::snprintf(reason, reasonSize, "%s%s", kSilent, output->reasons);
    return playing;
}

// Null counts as stopped. The callback rouses a route blocked in its own loop, which the condition
// variable cannot reach. On false the output is not deleted, because the thread may still use it.
bool AudioOutputStop(AudioOutput* output) {
    if (!output) return true;
    if (!OutputThreadStop(output, kStopWait, [output] {
            if (output->wake) output->wake(output->wakeContext);
        }))
        return false;
    delete output;
    return true;
}

// Takes the lock only for the first nudge after a rest: with restingAt 7, the nudge that finds 7
// wakes the route, and the next finds 8 and returns.
void AudioOutputNudge(AudioOutput* output) {
    const unsigned before = output->nudges.fetch_add(1, std::memory_order_acq_rel);
    // Playing: nothing to wake. A render that rests after this sees the new count.
    if (output->restingAt.load(std::memory_order_acquire) != before) return;
    std::lock_guard<std::mutex> hold(output->lock);
    if (output->wake) output->wake(output->wakeContext);
}

void AudioOutputGetReport(AudioOutput* output, AudioOutputReport* report) {
    std::lock_guard<std::mutex> hold(output->lock);
    std::snprintf(report->route, sizeof report->route, "%s", output->route);
    report->connections = output->connections.load();
    report->underruns = output->underruns.load();
    report->renders = output->renders.load();
    report->rounds = output->rounds.load();
    constexpr int kMax = AudioOutputReport::kMaxChanges;
    const long asked = output->changeCount;
    report->changesInAll = asked;
    report->changeCount = static_cast<int>(std::min<long>(asked, kMax));
    // Unrolls the ring from its oldest entry: after 70 changes 64 are kept, copied from slot 6
    // round to slot 5.
    for (int i = 0; i < report->changeCount; ++i)
        report->changes[i] = output->changes[(asked - report->changeCount + i) % kMax];
    report->bufferFrames = asked ? output->changes[(asked - 1) % kMax].frames : 0;
    report->grantedFrames = output->grantedFrames.load();
    report->underrunTimeCount =
        static_cast<int>(std::min<long>(report->underruns, AudioOutputReport::kMaxUnderrunTimes));
    for (int i = 0; i < report->underrunTimeCount; ++i)
        report->underrunAtNs[i] = output->underrunAtNs[i].load(std::memory_order_relaxed);
}
