#include "process_start.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace {
int signalPipe[2] = {-1, -1};

// Only what is safe in a handler: one write, errno kept for the code it interrupted.
void OnEndSignal(int) {
    const int saved = errno;
    const char byte = 1;
    if (write(signalPipe[1], &byte, 1) < 0) {
        // The pipe is full of earlier requests: this one is already asked.
    }
    errno = saved;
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
    // Once: if closing hangs, the next signal ends the program the usual way.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    static const int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};
    for (int s : kEndSignals) {
        if (!Ignored(s)) sigaction(s, &action, nullptr);
    }
    return signalPipe[0];
}
