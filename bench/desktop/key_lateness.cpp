// Keys while something else happens to the program: presses and releases D on the Fenu
// window (XTest) one after another for a while, each timed from the key sent to its call
// reaching the MIDI output (the FENU_MIDI_LOG file growing), and prints one line per key:
// "AT US", the moment it was sent (CLOCK_MONOTONIC, seconds) and its time to the output in
// microseconds (-1: none within a second). Run on the program's display.
//
// usage: fenu_key_lateness MIDI_LOG SECONDS [PAUSE_MS]   (PAUSE_MS between keys, 2 unless told)
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {
using Clock = std::chrono::steady_clock;

long SizeOf(const char* path) {
    std::ifstream log(path, std::ios::ate | std::ios::binary);
    return log ? static_cast<long>(log.tellg()) : 0;
}

Window FindFenu(Display* display, Window window) {
    char* name = nullptr;
    const bool found = XFetchName(display, window, &name) && name && !std::strcmp(name, "Fenu");
    if (name) XFree(name);
    if (found) return window;
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    Window fenu = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !fenu; ++i) fenu = FindFenu(display, children[i]);
        if (children) XFree(children);
    }
    return fenu;
}

double Now() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s MIDI_LOG SECONDS [PAUSE_MS]\n", argv[0]);
        return 2;
    }
    const char* log = argv[1];
    const double seconds = std::atof(argv[2]);
    const int pauseUs = (argc > 3 ? std::atoi(argv[3]) : 2) * 1000;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 1;
    const Window fenu = FindFenu(display, DefaultRootWindow(display));
    if (!fenu) {
        std::fprintf(stderr, "no Fenu window\n");
        return 1;
    }
    XSetInputFocus(display, fenu, RevertToParent, CurrentTime);
    XSync(display, False);
    usleep(100000);
    std::printf("ready\n");
    std::fflush(stdout);
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    bool press = true;
    while (Clock::now() < end) {
        const long before = SizeOf(log);
        const double at = Now();
        const auto start = Clock::now();
        XTestFakeKeyEvent(display, 40, press ? True : False, CurrentTime);
        XFlush(display);
        while (SizeOf(log) == before && Clock::now() - start < std::chrono::seconds(1)) usleep(50);
        const double us =
            SizeOf(log) == before
                ? -1
                : std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        std::printf("%.6f %.0f\n", at, us);
        press = !press;
        usleep(pauseUs);
    }
    if (!press) XTestFakeKeyEvent(display, 40, False, CurrentTime);
    XCloseDisplay(display);
    return 0;
}
