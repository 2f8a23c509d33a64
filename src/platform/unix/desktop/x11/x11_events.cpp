#include <poll.h>
#include <unistd.h>

#include "x11_keycodes.h"
#include "x11_state.h"

namespace {
using unixwin::KeyInput;
using unixwin::PointerButton;

constexpr int kWheelDelta = 120;

// Without detectable auto-repeat the server sends a release and a press with the same
// time for every repeat; the pair is one repeat, not a new key stroke.
bool IsRepeatRelease(const XKeyEvent& release) {
    Display* display = X11().display;
    if (!XEventsQueued(display, QueuedAfterReading)) return false;
    XEvent next;
    XPeekEvent(display, &next);
    return next.type == KeyPress && next.xkey.keycode == release.keycode &&
           next.xkey.time == release.time;
}

bool HandleKey(const XKeyEvent& e, bool down) {
    X11State& x = X11();
    const unsigned keycode = e.keycode & 0xFF;
    if (!down && !x.detectableRepeat && IsRepeatRelease(e)) return false;
    const X11Key key = X11KeyFromKeycode(keycode, (e.state & x.numLockMask) != 0);
    if (!key.virtualKey) return false;
    KeyInput input;
    input.virtualKey = key.virtualKey;
    input.scanCode = key.scanCode;
    input.extended = key.extended;
    input.down = down;
    input.repeat = down && x.heldKeys[keycode];
    x.heldKeys[keycode] = down;
    x.heldKeyInput[keycode] = input;
    unixwin::InputKey(input);
    return true;
}

bool HandleButton(const XButtonEvent& e, bool pressed) {
    X11Surface* s = X11SurfaceForWindow(e.window);
    if (!s) return false;
    const int x = s->coreX + e.x, y = s->coreY + e.y;
    switch (e.button) {
    case Button1:
        unixwin::InputPointerButton(PointerButton::left, pressed, x, y);
        return true;
    case Button2:
        unixwin::InputPointerButton(PointerButton::middle, pressed, x, y);
        return true;
    case Button3:
        unixwin::InputPointerButton(PointerButton::right, pressed, x, y);
        return true;
    case Button4:
    case Button5:
        // A wheel notch is a press and a release; the press is the notch.
        if (pressed)
            unixwin::InputPointerWheel(e.button == Button4 ? kWheelDelta : -kWheelDelta, x, y);
        return pressed;
    }
    return false;
}

bool HandleMotion(XMotionEvent e) {
    X11State& x = X11();
    // Only the latest place of the pointer matters, but a press or release between two
    // moves must keep its place among them.
    XEvent later;
    while (XEventsQueued(x.display, QueuedAlready)) {
        XPeekEvent(x.display, &later);
        if (later.type != MotionNotify || later.xmotion.window != e.window) break;
        XNextEvent(x.display, &later);
        e = later.xmotion;
    }
    X11Surface* s = X11SurfaceForWindow(e.window);
    if (!s) return false;
    unixwin::InputPointerMove(s->coreX + e.x, s->coreY + e.y);
    return true;
}

// Lets go of the keys held here that the server does not report down (downNow, a key
// vector as XQueryKeymap fills it), or of all of them when downNow is null.
void ReleaseHeldKeys(const char* downNow) {
    X11State& x = X11();
    for (int keycode = 0; keycode < 256; ++keycode) {
        if (!x.heldKeys[keycode]) continue;
        if (downNow && (downNow[keycode / 8] & (1 << (keycode % 8)))) continue;
        x.heldKeys[keycode] = false;
        KeyInput release = x.heldKeyInput[keycode];
        release.down = false;
        release.repeat = false;
        unixwin::InputKey(release);
    }
}

bool HandleFocus(const XFocusChangeEvent& e, bool in) {
    X11State& x = X11();
    X11Surface* s = X11SurfaceForWindow(e.window);
    if (!s || s->isList) return false;
    // A key released while another client held the keyboard (a window manager's switcher,
    // a screenshot key) sent its release there: it is up now, and its note must stop.
    if (in) {
        char downNow[32];
        XQueryKeymap(x.display, downNow);
        ReleaseHeldKeys(downNow);
    }
    // A window manager's passing grab or the pointer's own focus is no change of the
    // active window.
    if (e.mode == NotifyGrab || e.mode == NotifyUngrab) return false;
    if (e.detail == NotifyInferior || e.detail == NotifyPointer) return false;
    unixwin::InputActivate(s->handle, in);
    // Keys held while the focus leaves send their release to another window. The core
    // learns of it after the deactivation, with nothing focused, so no window gets it;
    // back here, the key's next press is a new stroke.
    if (!in) ReleaseHeldKeys(nullptr);
    return true;
}

bool HandleClientMessage(const XClientMessageEvent& e) {
    X11State& x = X11();
    X11Surface* s = X11SurfaceForWindow(e.window);
    if (!s || e.message_type != x.atoms.wmProtocols || e.format != 32) return false;
    if (static_cast<Atom>(e.data.l[0]) != x.atoms.wmDeleteWindow) return false;
    unixwin::InputCloseRequest(s->handle);
    return true;
}

// With no window manager nobody hands out the keyboard focus: the dialog takes it when
// it appears, as a window activated by ShowWindow has it on Windows.
void HandleMap(const XMapEvent& e) {
    X11State& x = X11();
    X11Surface* s = X11SurfaceForWindow(e.window);
    if (!s || s->isList || X11HasWindowManager()) return;
    XSetInputFocus(x.display, s->xid, RevertToParent, CurrentTime);
}
}  // namespace

bool X11HandleEvent(XEvent& event) {
    X11State& x = X11();
    switch (event.type) {
    case KeyPress:
        return HandleKey(event.xkey, true);
    case KeyRelease:
        return HandleKey(event.xkey, false);
    case ButtonPress:
        return HandleButton(event.xbutton, true);
    case ButtonRelease:
        return HandleButton(event.xbutton, false);
    case MotionNotify:
        return HandleMotion(event.xmotion);
    case FocusIn:
        return HandleFocus(event.xfocus, true);
    case FocusOut:
        return HandleFocus(event.xfocus, false);
    case ClientMessage:
        return HandleClientMessage(event.xclient);
    case MapNotify:
        X11MapSettled(event.xmap.window);
        HandleMap(event.xmap);
        return false;
    case ReparentNotify:
        X11MapSettled(event.xreparent.window);
        return false;
    case DestroyNotify:
        // Ours are destroyed only after they leave the surfaces: this is another client.
        if (X11Surface* s = X11SurfaceForWindow(event.xdestroywindow.window)) X11LoseSurface(*s);
        return false;
    case Expose:
        if (event.xexpose.count == 0) x.dirty = true;
        return false;
    default:
        return false;
    }
}

namespace {
// The close box's request to the program's dialog; false when there is none to ask.
bool DeliverClose() {
    X11State& x = X11();
    x.closeWanted = false;
    for (HWND top : unixwin::TopLevelWindows()) {
        unixwin::WindowView view;
        if (!unixwin::ViewWindow(top, view) || view.kind != unixwin::WindowKind::dialog) continue;
        x.closeDelivered = true;
        unixwin::InputCloseRequest(top);
        return true;
    }
    return false;
}

void TakeSignals() {
    X11State& x = X11();
    char bytes[16];
    while (x.closeSignal >= 0 && read(x.closeSignal, bytes, sizeof bytes) > 0) x.closeWanted = true;
}

// With the display gone the program still closes as its close box would, so the devices
// get their reset; after that no input will ever come.
bool WaitWithoutDisplay() {
    X11State& x = X11();
    return !x.closeDelivered && DeliverClose();
}
}  // namespace

// One input event at a time: the core addresses an event when it gets it (to the window
// holding the capture, or under the pointer), so the messages of one event must have
// run before the next is given, as a press sets the capture its drag relies on. Any Xlib
// call may find the connection broken, so it is looked at after each.
bool X11WaitForInput(void*) {
    X11State& x = X11();
    for (;;) {
        TakeSignals();
        if (x.lost) return WaitWithoutDisplay();
        if (x.closeWanted && DeliverClose()) return true;
        while (!x.lost && !x.closeWanted && XPending(x.display)) {
            XEvent event;
            XNextEvent(x.display, &event);
            if (X11HandleEvent(event)) return true;
        }
        if (x.lost || x.closeWanted) continue;
        if (x.dirty) {
            x.dirty = false;
            X11SyncSurfaces();
        }
        XFlush(x.display);
        if (x.lost || x.closeWanted || XPending(x.display)) continue;
        pollfd watched[2] = {{ConnectionNumber(x.display), POLLIN, 0}, {x.closeSignal, POLLIN, 0}};
        const int ready = poll(watched, x.closeSignal >= 0 ? 2 : 1, X11MapRetryTimeout());
        X11RetryMaps();
        if (ready <= 0) continue;
        if (watched[0].revents & (POLLERR | POLLHUP | POLLNVAL)) X11MarkLost();
    }
}

void X11Connect() {
    unixwin::FrontEnd frontEnd;
    frontEnd.waitForInput = X11WaitForInput;
    frontEnd.windowChanged = [](void*, HWND) { X11().dirty = true; };
    unixwin::SetFrontEnd(&frontEnd);
}

void X11CloseWhenReadable(int fd) {
    X11().closeSignal = fd;
}
