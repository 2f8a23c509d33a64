#include "process_start.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>

namespace {
int signalPipe[2] = {-1, -1};
const int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};
bool caught[std::size(kEndSignals)] = {};

const char* endNote = "";
size_t endNoteLength = 0;
volatile sig_atomic_t endCode = 0;

// Only what is safe in a handler: one write, errno kept for the code it interrupted. The
// close it asks for may hang (on a server that stopped answering): every end signal gets
// its default back, so that any next one ends the program. The others are blocked while
// this runs, and one that came meanwhile finds the default.
void OnEndSignal(int) {
    const int saved = errno;
    const char byte = 1;
    if (write(signalPipe[1], &byte, 1) < 0) {
        // The pipe is full of earlier requests: this one is already asked.
    }
    for (size_t i = 0; i < std::size(kEndSignals); ++i) {
        if (caught[i]) signal(kEndSignals[i], SIG_DFL);
    }
    errno = saved;
}

void OnDeadline(int) {
    if (write(STDERR_FILENO, endNote, endNoteLength) < 0) {
        // Nowhere to say it: the end comes all the same.
    }
    _exit(endCode);
}

bool Ignored(int signal) {
    struct sigaction current {};
    return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}
}  // namespace

void OpenStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // open takes the lowest free number: this one.
        const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened != fd && opened >= 0) close(opened);
    }
}

int CloseOnSignals() {
    // The X connection and the sound server's socket say so by an error when the peer
    // is gone; the default SIGPIPE would end the program before any reset.
    signal(SIGPIPE, SIG_IGN);
    if (signalPipe[0] >= 0) return signalPipe[0];
    if (pipe(signalPipe) != 0) return -1;
    for (int end : signalPipe) {
        fcntl(end, F_SETFD, FD_CLOEXEC);
        fcntl(end, F_SETFL, O_NONBLOCK);
    }
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    for (int s : kEndSignals) sigaddset(&action.sa_mask, s);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kEndSignals); ++i) {
        caught[i] = !Ignored(kEndSignals[i]);
        if (caught[i]) sigaction(kEndSignals[i], &action, nullptr);
    }
    return signalPipe[0];
}

void EndWithin(int ms, int code, const char* note) {
    endNote = note;
    endNoteLength = std::strlen(note);
    endCode = code;
    struct sigaction action {};
    action.sa_handler = OnDeadline;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
    itimerval timer{};
    timer.it_value.tv_sec = ms / 1000;
    timer.it_value.tv_usec = ms % 1000 * 1000;
    setitimer(ITIMER_REAL, &timer, nullptr);
}
