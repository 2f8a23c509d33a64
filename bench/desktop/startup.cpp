// Start-up time and peak memory of the real program on the X display: from starting the
// process to its window being mapped, then its peak resident set once it has played.
// Run under tests/desktop/with_xvfb.py (or any display without another "Fenu" window).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

bool IsFenu(Display* display, Window window) {
    char* name = nullptr;
    const bool found = XFetchName(display, window, &name) && name && !std::strcmp(name, "Fenu");
    if (name) XFree(name);
    return found;
}

long PeakKilobytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

// Milliseconds to the map, or -1 after ten seconds.
double StartOnce(Display* display, const char* program, long& peakKb) {
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, True);
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    double mapped = -1;
    Window window = 0;
    while (mapped < 0 && Clock::now() - start < std::chrono::seconds(10)) {
        if (!XPending(display)) {
            usleep(200);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify && IsFenu(display, event.xmap.window)) {
            mapped = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            window = event.xmap.window;
        }
    }
    // Let it settle and paint, then read its high-water mark.
    usleep(300000);
    peakKb = PeakKilobytes(pid);
    if (window) {
        XEvent close{};
        close.xclient.type = ClientMessage;
        close.xclient.window = window;
        close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        close.xclient.format = 32;
        close.xclient.data.l[0] =
            static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        XSendEvent(display, window, False, NoEventMask, &close);
        XFlush(display);
    }
    int status = 0;
    for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(20000);
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    return mapped;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s path/to/fenu [runs]\n", argv[0]);
        return 2;
    }
    const int runs = argc > 2 ? std::atoi(argv[2]) : 10;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    std::vector<double> times;
    long peak = 0;
    for (int i = 0; i < runs; ++i) {
        long kb = 0;
        const double ms = StartOnce(display, argv[1], kb);
        if (ms < 0) {
            std::fprintf(stderr, "run %d: no window within 10 s\n", i);
            return 1;
        }
        times.push_back(ms);
        peak = std::max(peak, kb);
    }
    std::sort(times.begin(), times.end());
    std::printf("start to window mapped, %d runs: min %.1f ms, median %.1f ms, max %.1f ms\n", runs,
                times.front(), times[times.size() / 2], times.back());
    std::printf("peak resident set: %.1f MB\n", peak / 1024.0);
    XCloseDisplay(display);
    return 0;
}
