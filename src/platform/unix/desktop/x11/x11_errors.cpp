// Xlib's own handlers print several lines and end the process with 1, which skips the
// program's close: no reset reaches the devices and held notes keep sounding on an
// external synth. These say one line and let the close run instead.
#include <algorithm>
#include <cstdio>

#include "x11_state.h"

namespace {
// A request naming one of our windows after another client destroyed it fails this way:
// the first such error may come before the window's DestroyNotify, the last after the
// surface is gone.
bool NamesAGoneWindow(const XErrorEvent& e) {
    if (e.error_code != BadWindow && e.error_code != BadDrawable) return false;
    X11State& x = X11();
    for (X11Surface& s : x.surfaces) {
        if (s.xid != e.resourceid) continue;
        X11LoseSurface(s);
        return true;
    }
    return std::find(x.goneWindows.begin(), x.goneWindows.end(), e.resourceid) !=
           x.goneWindows.end();
}

int OnError(Display* display, XErrorEvent* e) {
    X11State& x = X11();
    if (NamesAGoneWindow(*e)) return 0;
    // Later errors are most often the same cause again.
    if (x.errorSaid) return 0;
    x.errorSaid = true;
    char text[160];
    XGetErrorText(display, e->error_code, text, sizeof text);
    std::fprintf(stderr, "fenu: X error: %s (request %d.%d)\n", text, e->request_code,
                 e->minor_code);
    return 0;
}

int OnIoError(Display*) {
    X11MarkLost();
    return 0;
}

// Called when OnIoError returns; returning here keeps the process alive, and every later
// Xlib call on the broken connection returns at once.
void OnIoErrorExit(Display*, void*) {
    X11().lost = true;
}
}  // namespace

void X11InstallErrorHandlers() {
    XSetErrorHandler(OnError);
    XSetIOErrorHandler(OnIoError);
    XSetIOErrorExitHandler(X11().display, OnIoErrorExit, nullptr);
}

void X11MarkLost() {
    X11State& x = X11();
    if (!x.lost)
        std::fprintf(stderr,
                     "fenu: the X display is gone (the server ended or the session "
                     "closed); closing\n");
    x.lost = true;
}

void X11LoseSurface(X11Surface& surface) {
    X11State& x = X11();
    if (surface.gone) return;
    surface.gone = true;
    surface.mapped = false;
    surface.mapRetryAt = 0;
    x.goneWindows.push_back(surface.xid);
    if (!x.closeWanted && !x.closeDelivered)
        std::fprintf(stderr, "fenu: another program destroyed the window; closing\n");
    x.closeWanted = true;
}
