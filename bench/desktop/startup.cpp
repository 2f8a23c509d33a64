// Start-up time and peak memory of the real program on the X display: from starting the
// process to its window being mapped, then its peak resident set once it has played.
// Also the program's own key path: from an X key press sent to its window to the
// note-on reaching its MIDI output (seen in the FENU_MIDI_LOG file).
// Run under tests/desktop/with_xvfb.py (or any display without another "Fenu" window).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

const char kLog[] = "/tmp/fenu-startup-bench.midi.log";

long LogSize() {
    std::ifstream log(kLog, std::ios::ate | std::ios::binary);
    return log ? static_cast<long>(log.tellg()) : 0;
}

// Through the XTest extension, as the keyboard's own events: stamped with the server's
// time, which the program's repeat detection reads (a sent event carries time 0).
void SendKey(Display* display, Window, unsigned keycode, bool press) {
    XTestFakeKeyEvent(display, keycode, press ? True : False, CurrentTime);
    XFlush(display);
}

// The keys pressed in turn: D (a note-on) unless FENU_BENCH_KEYS names X keycodes, such as
// "112,117" for Page Up and Page Down (a volume call each, and a changed slider).
std::vector<unsigned> BenchKeys() {
    std::vector<unsigned> keys;
    if (const char* list = std::getenv("FENU_BENCH_KEYS")) {
        for (const char* p = list; *p;) {
            char* end = nullptr;
            const unsigned long code = std::strtoul(p, &end, 10);
            if (end == p) break;
            if (code >= 8 && code < 256) keys.push_back(static_cast<unsigned>(code));
            p = *end ? end + 1 : end;
        }
    }
    if (keys.empty()) keys.push_back(40);
    return keys;
}

// Microseconds from a key press sent to the window until the call it makes is logged.
std::vector<double> KeyPath(Display* display, Window window) {
    std::vector<double> us;
    const std::vector<unsigned> keys = BenchKeys();
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    usleep(100000);
    // FENU_BENCH_WAIT_FILE: the presses begin once that file is there (at most 10 s), when
    // the caller has brought about the state to measure in (a registry frozen under the
    // registered program).
    if (const char* wait = std::getenv("FENU_BENCH_WAIT_FILE")) {
        const auto start = Clock::now();
        while (access(wait, F_OK) != 0 && Clock::now() - start < std::chrono::seconds(10))
            usleep(1000);
    }
    for (int i = 0; i < 20; ++i) {
        const unsigned key = keys[static_cast<std::size_t>(i) % keys.size()];
        const long before = LogSize();
        const auto start = Clock::now();
        SendKey(display, window, key, true);
        while (LogSize() == before && Clock::now() - start < std::chrono::seconds(2)) usleep(50);
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        SendKey(display, window, key, false);
        usleep(20000);
    }
    return us;
}

std::vector<double> keyPathUs;

// Milliseconds to the map, or -1 after ten seconds.
double StartOnce(Display* display, const char* program, long& peakKb) {
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, True);
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("FENU_MIDI_LOG", kLog, 1);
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
    // Let it settle and paint, play, then read its high-water mark.
    usleep(300000);
    if (window && keyPathUs.empty()) keyPathUs = KeyPath(display, window);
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
    std::sort(keyPathUs.begin(), keyPathUs.end());
    if (!keyPathUs.empty())
        std::printf(
            "X key press to its call at the MIDI output, %zu presses: median %.0f us, "
            "max %.0f us\n",
            keyPathUs.size(), keyPathUs[keyPathUs.size() / 2], keyPathUs.back());
    std::remove(kLog);
    XCloseDisplay(display);
    return 0;
}
