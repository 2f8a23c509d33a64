// A window manager caught while it starts, as a real one was seen to be: it holds the
// root's redirection and announces itself, yet drops every map request until a line
// "ready" comes on standard input. From then on it maps what asks to be mapped and marks
// it with WM_STATE. It reports each request on standard output ("dropped 0x..." or
// "mapped 0x..."), and ends when standard input closes.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {
bool redirectRefused = false;

int OnError(Display*, XErrorEvent* error) {
    if (error->error_code == BadAccess) redirectRefused = true;
    return 0;
}

void Say(const char* what, Window window) {
    std::printf("%s 0x%lx\n", what, window);
    std::fflush(stdout);
}

void Announce(Display* display, Window root) {
    const Window check = XCreateSimpleWindow(display, root, -1, -1, 1, 1, 0, 0, 0);
    const Atom property = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    for (Window on : {root, check}) {
        XChangeProperty(display, on, property, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&check), 1);
    }
}

void Manage(Display* display, Window window) {
    const Atom wmState = XInternAtom(display, "WM_STATE", False);
    const long state[2] = {NormalState, None};
    XChangeProperty(display, window, wmState, wmState, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(state), 2);
    XMapWindow(display, window);
}

// Size and place as asked: a manager that swallowed these would stall the client too.
void Configure(Display* display, const XConfigureRequestEvent& request) {
    XWindowChanges changes{};
    changes.x = request.x;
    changes.y = request.y;
    changes.width = request.width;
    changes.height = request.height;
    changes.border_width = request.border_width;
    changes.sibling = request.above;
    changes.stack_mode = request.detail;
    XConfigureWindow(display, request.window, static_cast<unsigned>(request.value_mask), &changes);
}
}  // namespace

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 2;
    const Window root = DefaultRootWindow(display);
    XSetErrorHandler(OnError);
    XSelectInput(display, root, SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(display, False);
    if (redirectRefused) {
        std::fputs("another window manager runs\n", stderr);
        return 1;
    }
    Announce(display, root);
    XSync(display, False);
    std::puts("starting");
    std::fflush(stdout);

    bool ready = false;
    char line[64];
    size_t lineLength = 0;
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapRequest) {
                const Window window = event.xmaprequest.window;
                if (ready) {
                    Manage(display, window);
                    Say("mapped", window);
                } else {
                    Say("dropped", window);
                }
            } else if (event.type == ConfigureRequest) {
                Configure(display, event.xconfigurerequest);
            }
        }
        XFlush(display);
        pollfd inputs[2] = {{ConnectionNumber(display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (poll(inputs, 2, -1) < 0) continue;
        if (inputs[1].revents) {
            char c;
            if (read(STDIN_FILENO, &c, 1) != 1) break;
            if (c != '\n') {
                if (lineLength + 1 < sizeof line) line[lineLength++] = c;
                continue;
            }
            line[lineLength] = '\0';
            lineLength = 0;
            if (std::strcmp(line, "ready") == 0) ready = true;
        }
        if (inputs[0].revents & (POLLERR | POLLHUP)) break;
    }
    XCloseDisplay(display);
    return 0;
}
