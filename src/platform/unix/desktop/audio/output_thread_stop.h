// Ending an output's own thread within a bound, for the synth's stream and the graph's
// MIDI node alike: a stop must not hang the program on a server that does not answer.
#pragma once

#include <pthread.h>

#include <chrono>
#include <mutex>

// output: a record with lock, changed (its condition), stopping, finished (set by the thread
// as it ends) and thread. wake() wakes the thread's loop; it is called under the lock. True
// once the thread has ended and is joined; false when it is stuck in a call that does not
// return: it is detached and left to the end of the process, with the output it uses.
template <typename Output, typename Wake>
bool OutputThreadStop(Output* output, std::chrono::milliseconds bound, Wake wake) {
    std::unique_lock<std::mutex> hold(output->lock);
    output->stopping = true;
    output->changed.notify_all();
    wake();
    const bool ended = output->changed.wait_for(hold, bound, [output] { return output->finished; });
    hold.unlock();
    if (!ended) {
        pthread_detach(output->thread);
        return false;
    }
    pthread_join(output->thread, nullptr);
    return true;
}
