// The wait for input: the compositor's events are gathered by the listeners, then handed
// to the core one at a time, as the core addresses each when it gets it (a press sets the
// capture its drag relies on).
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "wayland_frontend.h"
#include "wayland_state.h"

namespace {
WaylandAlongside alongside;

// The close box's request to the program's dialog; false when there is none to ask.
bool DeliverClose() {
    WaylandState& w = Wayland();
    w.closeWanted = false;
    for (HWND top : unixwin::TopLevelWindows()) {
        unixwin::WindowView view;
        if (!unixwin::ViewWindow(top, view) || view.kind != unixwin::WindowKind::dialog) continue;
        w.closeDelivered = true;
        unixwin::InputCloseRequest(top);
        return true;
    }
    return false;
}

void TakeSignals() {
    WaylandState& w = Wayland();
    char bytes[16];
    while (w.closeSignal >= 0 && read(w.closeSignal, bytes, sizeof bytes) > 0) w.closeWanted = true;
}

bool Deliver(const WaylandInput& in) {
    switch (in.kind) {
    case WaylandInputKind::key:
        return WaylandDeliverKey(in);
    case WaylandInputKind::focusIn:
    case WaylandInputKind::focusOut:
        return WaylandDeliverFocus(in);
    case WaylandInputKind::pointerMove:
    case WaylandInputKind::pointerButton:
    case WaylandInputKind::pointerWheel:
        return WaylandDeliverPointer(in);
    case WaylandInputKind::close:
        unixwin::InputCloseRequest(in.window);
        return true;
    case WaylandInputKind::popupDismissed:
        unixwin::InputPointerGrabLost();
        return true;
    }
    return false;
}

void Dispatch() {
    WaylandState& w = Wayland();
    if (!w.lost && wl_display_dispatch_pending(w.display) < 0) WaylandMarkLost();
}

// Reads what the compositor sent, waiting for it (or a signal, or a key's repeat) when
// nothing is there yet.
void Wait() {
    WaylandState& w = Wayland();
    if (wl_display_prepare_read(w.display) != 0) {
        Dispatch();
        return;
    }
    // A full socket takes the rest at the next wait.
    if (wl_display_flush(w.display) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(w.display);
        WaylandMarkLost();
        return;
    }
    // poll passes over the negative descriptors of the sources that are absent.
    short alongsideEvents = 0;
    const int alongsideFd = alongside.pollFd ? alongside.pollFd(&alongsideEvents) : -1;
    pollfd watched[4] = {{wl_display_get_fd(w.display), POLLIN, 0},
                         {w.closeSignal, POLLIN, 0},
                         {w.repeatTimer, POLLIN, 0},
                         {alongsideFd, alongsideEvents, 0}};
    const int ready = poll(watched, 4, alongside.timeoutMs ? alongside.timeoutMs() : -1);
    if (ready > 0 && (watched[0].revents & POLLIN)) {
        if (wl_display_read_events(w.display) < 0) WaylandMarkLost();
    } else {
        wl_display_cancel_read(w.display);
        if (watched[0].revents & (POLLERR | POLLHUP | POLLNVAL)) WaylandMarkLost();
    }
    if (watched[2].revents & POLLIN) WaylandRepeatDue();
    Dispatch();
}

bool WaitForInput(void*) {
    WaylandState& w = Wayland();
    // The core asks for input only once it has handled all it had: the key's note has gone.
    if (WaylandTellGivenKeys(alongside.key)) return true;
    for (;;) {
        TakeSignals();
        // With the compositor gone the program still closes as its close box would, so
        // the devices get their reset; after that no input will ever come.
        if (w.lost) return !w.closeDelivered && DeliverClose();
        if (w.closeWanted && DeliverClose()) return true;
        while (!w.inputs.empty()) {
            const WaylandInput input = w.inputs.front();
            w.inputs.pop_front();
            // A repeat keeps its press's serial.
            if (input.serial) w.inputSerial = input.serial;
            if (Deliver(input)) return true;
        }
        if (w.dirty) {
            w.dirty = false;
            WaylandSyncSurfaces();
        }
        if (WaylandTellGivenKeys(alongside.key)) return true;
        if (alongside.serve && alongside.serve()) {
            w.inputSerial = 0;
            return true;
        }
        Dispatch();
        if (w.lost || w.closeWanted || w.dirty || !w.inputs.empty()) continue;
        Wait();
    }
}
}  // namespace

void WaylandConnect() {
    unixwin::FrontEnd frontEnd;
    frontEnd.waitForInput = WaitForInput;
    frontEnd.windowChanged = [](void*, HWND) { Wayland().dirty = true; };
    unixwin::SetFrontEnd(&frontEnd);
}

void WaylandCloseWhenReadable(int fd) {
    Wayland().closeSignal = fd;
}

void WaylandServeAlongside(const WaylandAlongside& source) {
    alongside = source;
    Wayland().keysFollowed = source.key != nullptr;
}
