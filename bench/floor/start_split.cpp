// Starts a program on the current X display for the start-up split: prints the moment it was
// started and the moment its first top-level window was mapped (MapNotify on the root), both
// in ns of CLOCK_MONOTONIC, and its pid; then, SETTLE_MS later, its peak resident memory,
// and waits for a line on standard input (while the caller reads the program's mappings)
// before it stops the program.
//
// usage: fenu_start_split [--marks FILE] SETTLE_MS PROGRAM [ARGS...]
// prints: start_ns=N map_ns=N pid=N, then hwm_kb=N
// With --marks (a Wayland client, with fenu_start_marks preloaded), the start is over when
// the shim has written FILE (at the first frame), and map_ns is that frame's moment.
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "child_process.h"

namespace {
constexpr long long kGiveUpNs = 20000000000LL;

long long Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}
}  // namespace

// The first frame's moment from the shim's file, once it is there whole; 0 until then.
long long FrameFromMarks(const char* path) {
    std::FILE* marks = std::fopen(path, "r");
    if (!marks) return 0;
    char line[128];
    long long at = 0;
    while (std::fgets(line, sizeof line, marks)) std::sscanf(line, "first_frame %lld", &at);
    std::fclose(marks);
    return at;
}

int main(int argc, char** argv) {
    const char* marks = nullptr;
    if (argc > 2 && std::strcmp(argv[1], "--marks") == 0) {
        marks = argv[2];
        argv += 2;
        argc -= 2;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s [--marks FILE] SETTLE_MS PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    Display* display = marks ? nullptr : XOpenDisplay(nullptr);
    if (!marks && !display) return 2;
    if (display) {
        XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
        XSync(display, False);
    }
    const long long start = Now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (display) close(ConnectionNumber(display));
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    if (pid < 0) return 2;
    long long mapped = 0;
    while (marks && !mapped && Now() - start < kGiveUpNs) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) break;
        mapped = FrameFromMarks(marks);
        if (!mapped) usleep(500);
    }
    while (!marks && !mapped && Now() - start < kGiveUpNs) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) break;
        while (!mapped && XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && !event.xmap.override_redirect) mapped = Now();
        }
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        if (!mapped) poll(&connection, 1, 50);
    }
    if (!mapped) {
        std::fprintf(stderr, "start_split: no window was mapped\n");
        StopChild(pid);
        return 1;
    }
    std::printf("start_ns=%lld map_ns=%lld pid=%d\n", start, mapped, static_cast<int>(pid));
    std::fflush(stdout);
    usleep(static_cast<useconds_t>(std::atoi(argv[1])) * 1000);
    std::printf("hwm_kb=%ld\n", PeakResidentKb(pid));
    std::fflush(stdout);
    char line[16];
    if (!std::fgets(line, sizeof line, stdin)) {
        // The caller is gone: stop all the same.
    }
    StopChild(pid);
    if (display) XCloseDisplay(display);
    return 0;
}
