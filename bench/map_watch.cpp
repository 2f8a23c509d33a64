// Starts a program on the current X display and reports how long it took until its window
// was mapped, and its peak resident memory a moment later. Watching MapNotify on the root
// window, rather than polling with a client per try, gives the time to well under a millisecond.
//
// usage: fenu_map_watch TITLE SETTLE_MS PROGRAM [ARGS...]
// prints: map_ms=<ms> peak_rss_kb=<kB>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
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
constexpr double kGiveUpMs = 20000;

double NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The UTF-8 title if the window has one, else the legacy one; empty when it has neither.
bool TitleContains(Display* display, Window window, const char* wanted) {
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        found = std::strstr(reinterpret_cast<char*>(data), wanted) != nullptr;
        XFree(data);
        if (found) return true;
    }
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        found = std::strstr(name, wanted) != nullptr;
        XFree(name);
    }
    return found;
}

// Some programs set their title only after mapping: look again when a name changes.
bool WaitForWindow(Display* display, const char* title, pid_t pid, double start) {
    while (NowMs() - start < kGiveUpMs) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return false;
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && !event.xmap.override_redirect) {
                XSelectInput(display, event.xmap.window, PropertyChangeMask);
                if (TitleContains(display, event.xmap.window, title)) return true;
            } else if (event.type == PropertyNotify &&
                       TitleContains(display, event.xproperty.window, title)) {
                XWindowAttributes attributes{};
                if (XGetWindowAttributes(display, event.xproperty.window, &attributes) &&
                    attributes.map_state == IsViewable)
                    return true;
            }
        }
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, 100);
    }
    return false;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s TITLE SETTLE_MS PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    const char* title = argv[1];
    const int settleMs = std::atoi(argv[2]);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "map_watch: cannot open the X display\n");
        return 2;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    const double start = NowMs();
    const pid_t pid = fork();
    if (pid == 0) {
        close(ConnectionNumber(display));
        execvp(argv[3], argv + 3);
        _exit(127);
    }
    if (pid < 0) return 2;

    if (!WaitForWindow(display, title, pid, start)) {
        std::fprintf(stderr, "map_watch: no window titled \"%s\" appeared\n", title);
        StopChild(pid);
        return 1;
    }
    const double mapMs = NowMs() - start;
    usleep(static_cast<useconds_t>(settleMs) * 1000);
    const long rssKb = PeakResidentKb(pid);
    StopChild(pid);
    XCloseDisplay(display);
    std::printf("map_ms=%.2f peak_rss_kb=%ld\n", mapMs, rssKb);
    return 0;
}
