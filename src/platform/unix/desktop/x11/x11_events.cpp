#include <X11/extensions/XInput2.h>
#include <poll.h>
#include <unistd.h>

#include "evdev_keys.h"
#include "x11_keycodes.h"
#include "x11_state.h"

namespace {
using unixwin::KeyInput;
using unixwin::PointerButton;

constexpr int kWheelDelta = 120;

// A repeat without detectable auto-repeat is a release and a press of the key at once.
// Servers that forward another server's keyboard (Xephyr, Xnest, some remote desktops)
// send such pairs even when they grant detectable auto-repeat, so every release is
// checked. Such a server stamps the two itself, a few milliseconds apart at most, and
// when busy hands over the press a moment after the release: once a server has sent one
// pair, a release of a key held long enough to repeat waits that moment for its press.
// No hand strikes a key again this fast; a short tap never waits.
constexpr Time kRepeatsStartAfterMs = 100;
constexpr Time kRepeatPairWithinMs = 50;
// A pair's press seen only after its release went out carries the release's time, or
// one more: no new stroke follows a release that closely.
constexpr Time kLateRepeatPressWithinMs = 2;

// A key event as core X and XInput 2 both give it. repeat: the server says it is an
// auto-repeat (XInput 2 only; core events cannot tell).
struct KeyEvent {
    unsigned keycode;
    Time time;
    unsigned state;
    bool repeat;
};

// The key events the core got since the loop last looked, for the one alongside that
// follows keys (a screen reader's): only kept here, and told once the core has taken them,
// so that a note never waits for them. A keypad key, where no note is, the core has not
// got: the alongside gives it, unless the screen reader took it for a command of its own.
struct GivenKey {
    unsigned keycode;
    unsigned state;
    Time time;
    bool down;
    bool withheld;
    KeyInput input;
};
constexpr int kMostGivenKeys = 64;
GivenKey givenKeys[kMostGivenKeys];
int givenKeyCount = 0;
bool keysFollowed = false;

KeyEvent FromCore(const XKeyEvent& e) {
    return {e.keycode & 0xFF, e.time, e.state, false};
}

// The key event an XInput 2 event is, if it is one; it must have its data.
bool FromXInput(const XGenericEventCookie& cookie, KeyEvent& key, bool& down) {
    if (cookie.extension != X11().xiOpcode || !cookie.data) return false;
    if (cookie.evtype != XI_KeyPress && cookie.evtype != XI_KeyRelease) return false;
    const auto* e = static_cast<const XIDeviceEvent*>(cookie.data);
    key = {static_cast<unsigned>(e->detail) & 0xFF, e->time,
           static_cast<unsigned>(e->mods.effective), (e->flags & XIKeyRepeat) != 0};
    down = cookie.evtype == XI_KeyPress;
    return true;
}

// The queued event next is a press of a key, by core X or XInput 2.
bool PeekKeyPress(XEvent& next, KeyEvent& key) {
    X11State& x = X11();
    if (next.type == KeyPress) {
        key = FromCore(next.xkey);
        return true;
    }
    if (next.type != GenericEvent || !XGetEventData(x.display, &next.xcookie)) return false;
    bool down = false;
    const bool isKey = FromXInput(next.xcookie, key, down);
    XFreeEventData(x.display, &next.xcookie);
    return isKey && down;
}

bool IsRepeatRelease(const KeyEvent& release, Time heldSince) {
    X11State& x = X11();
    if (!XEventsQueued(x.display, QueuedAfterReading)) {
        if (!x.repeatPairsSeen || release.time - heldSince < kRepeatsStartAfterMs) return false;
        XFlush(x.display);
        pollfd connection{ConnectionNumber(x.display), POLLIN, 0};
        if (poll(&connection, 1, static_cast<int>(kRepeatPairWithinMs)) <= 0) return false;
        if (!XEventsQueued(x.display, QueuedAfterReading) || x.lost) return false;
    }
    XEvent next;
    XPeekEvent(x.display, &next);
    KeyEvent press;
    const bool pair = PeekKeyPress(next, press) && press.keycode == release.keycode &&
                      press.time - release.time <= kRepeatPairWithinMs;
    if (pair) x.repeatPairsSeen = true;
    return pair;
}

bool HandleKey(const KeyEvent& e, bool down) {
    X11State& x = X11();
    const unsigned keycode = e.keycode;
    if (!down && (x.heldKeys[keycode] || x.releasedAway[keycode]) &&
        IsRepeatRelease(e, x.heldSince[keycode]))
        return false;
    // A repeat's press that came after the release was given (the server had sent no
    // pair before, or was slower than the wait): the note has stopped, and the key's
    // repeats and release send nothing more, so that at least it does not strike again.
    if (down && !x.heldKeys[keycode] && e.time <= x.latePressBefore[keycode]) {
        x.releasedAway[keycode] = true;
        x.repeatPairsSeen = true;
    }
    x.latePressBefore[keycode] = 0;
    // A repeat of a key not held here: held when the focus came back, though the
    // KeymapNotify said it was up (XWayland tells the key state only after it), and
    // repeated by the server since. Not a stroke; the key is new again once released.
    if (down && e.repeat && !x.heldKeys[keycode]) x.releasedAway[keycode] = true;
    // A key let go of when the focus left and still held when it came back, or a late
    // repeat: its repeats and its release are not a new stroke.
    if (x.releasedAway[keycode]) {
        if (!down) x.releasedAway[keycode] = false;
        return false;
    }
    if (!down && e.time - x.heldSince[keycode] >= kRepeatsStartAfterMs)
        x.latePressBefore[keycode] = e.time + kLateRepeatPressWithinMs;
    // A held key's repeats and release are the key its press was read as, whatever the
    // keymap has made of its keycode since: the release ends the note the press started.
    // A key not held here (its press typed nothing of ours) releases nothing.
    KeyInput input;
    if (x.heldKeys[keycode]) {
        input = x.heldKeyInput[keycode];
    } else if (down) {
        const X11Key key = X11KeyFromKeycode(x.keyPlaces[keycode], (e.state & x.numLockMask) != 0);
        if (!key.virtualKey) return false;
        input.virtualKey = key.virtualKey;
        input.scanCode = key.scanCode;
        input.extended = key.extended;
        x.heldSince[keycode] = e.time;
    } else {
        return false;
    }
    input.down = down;
    input.repeat = down && x.heldKeys[keycode];
    x.heldKeys[keycode] = down;
    x.heldKeyInput[keycode] = input;
    // Past the bound the screen reader misses the key, and a keypad key goes as ever.
    const bool withhold = keysFollowed && IsOnKeypad(keycode - 8) && givenKeyCount < kMostGivenKeys;
    if (!withhold) unixwin::InputKey(input);
    if (givenKeyCount < kMostGivenKeys)
        givenKeys[givenKeyCount++] = {keycode, e.state, e.time, down, withhold, input};
    return !withhold;
}

bool HandleButton(const XButtonEvent& e, bool pressed) {
    X11State& x = X11();
    X11Surface* s = X11SurfaceForWindow(e.window);
    if (!s) return false;
    // With no window manager nobody gives the focus back to a window clicked on, after
    // another client took it: the click does, as a click activates a window on Windows.
    if (pressed && !s->isList && !X11HasWindowManager())
        XSetInputFocus(x.display, s->xid, RevertToParent, e.time);
    const int atX = s->coreX + e.x, atY = s->coreY + e.y;
    if (e.button >= Button1 && e.button <= Button3) {
        const unsigned bit = 1u << (e.button - Button1);
        x.buttonsDown = pressed ? x.buttonsDown | bit : x.buttonsDown & ~bit;
    }
    switch (e.button) {
    case Button1:
        unixwin::InputPointerButton(PointerButton::left, pressed, atX, atY);
        return true;
    case Button2:
        unixwin::InputPointerButton(PointerButton::middle, pressed, atX, atY);
        return true;
    case Button3:
        unixwin::InputPointerButton(PointerButton::right, pressed, atX, atY);
        return true;
    case Button4:
    case Button5:
        // A wheel notch is a press and a release; the press is the notch.
        if (pressed)
            unixwin::InputPointerWheel(e.button == Button4 ? kWheelDelta : -kWheelDelta, atX, atY);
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

bool IsModifier(std::uint8_t virtualKey) {
    return virtualKey == VK_SHIFT || virtualKey == VK_CONTROL || virtualKey == VK_MENU;
}

bool IsDown(const char* keyVector, int keycode) {
    return (keyVector[keycode / 8] & (1 << (keycode % 8))) != 0;
}

// Lets go of the keys held here that the server does not report down (downNow, a key
// vector as XQueryKeymap fills it), or of all of them when downNow is null; those still
// held are marked as released away. Modifiers go first, so that the other keys' releases
// are plain key releases, not system keys under Alt. True when any release was given.
bool ReleaseHeldKeys(const char* downNow) {
    X11State& x = X11();
    bool released = false;
    for (int modifiersFirst = 1; modifiersFirst >= 0; --modifiersFirst) {
        for (int keycode = 0; keycode < 256; ++keycode) {
            if (!x.heldKeys[keycode]) continue;
            if (IsModifier(x.heldKeyInput[keycode].virtualKey) != (modifiersFirst == 1)) continue;
            if (downNow && IsDown(downNow, keycode)) continue;
            x.heldKeys[keycode] = false;
            x.releasedAway[keycode] = !downNow;
            KeyInput release = x.heldKeyInput[keycode];
            release.down = false;
            release.repeat = false;
            unixwin::InputKey(release);
            released = true;
        }
    }
    return released;
}

// Follows every FocusIn with the keys down at that moment. A key released while another
// client held the keyboard (a window manager's switcher, a screenshot key) sent its
// release there: it is up now, and its note must stop at once, so the release counts as
// input even when the focus itself stays. A key released away is a new stroke again.
// Only the dialog asks for it; the event names no window.
bool HandleKeymap(const XKeymapEvent& e) {
    X11State& x = X11();
    // X keycodes start at 8; the event carries no bits for those below.
    for (int keycode = 8; keycode < 256; ++keycode) {
        if (!IsDown(e.key_vector, keycode)) x.releasedAway[keycode] = false;
    }
    return ReleaseHeldKeys(e.key_vector);
}

bool HandleFocus(const XFocusChangeEvent& e, bool in) {
    X11Surface* s = X11SurfaceForWindow(e.window);
    if (!s || s->isList) return false;
    // A window manager's passing grab or the pointer's own focus is no change of the
    // active window.
    if (e.mode == NotifyGrab || e.mode == NotifyUngrab) return false;
    if (e.detail == NotifyInferior || e.detail == NotifyPointer) return false;
    // Keys held while the focus leaves will send their release to another window: they
    // are released here first, while the focus still has a window to take them.
    if (!in) ReleaseHeldKeys(nullptr);
    unixwin::InputActivate(s->handle, in);
    return true;
}

// A button held in the dialog keeps the pointer here until its release; when the dialog
// is unmapped first, that grab ends and no release will come (another client cannot take
// the pointer while the grab lasts), so the core must hear that the drag is over.
bool LosePointerGrab() {
    X11State& x = X11();
    if (!x.buttonsDown || x.pointerGrabbed) return false;
    x.buttonsDown = 0;
    unixwin::InputPointerGrabLost();
    return true;
}

// Where the window manager or the user put the dialog: pointer positions and the opened
// lists' places follow the real window.
void HandleConfigure(const XConfigureEvent& e) {
    X11State& x = X11();
    X11Surface* s = X11SurfaceForWindow(e.window);
    if (!s || s->isList) return;
    int rootX = 0, rootY = 0;
    Window child;
    if (!XTranslateCoordinates(x.display, s->xid, x.root, 0, 0, &rootX, &rootY, &child)) return;
    unixwin::InputWindowMoved(s->handle, rootX, rootY);
    // Events queued behind this one are placed by it before the surfaces are next synced.
    s->coreX = rootX;
    s->coreY = rootY;
}

bool HandleClientMessage(const XClientMessageEvent& e) {
    X11State& x = X11();
    X11Surface* s = X11SurfaceForWindow(e.window);
    if (!s || e.message_type != x.atoms.wmProtocols || e.format != 32) return false;
    if (static_cast<Atom>(e.data.l[0]) != x.atoms.wmDeleteWindow) return false;
    unixwin::InputCloseRequest(s->handle);
    return true;
}

bool HandleGeneric(XGenericEventCookie& cookie) {
    X11State& x = X11();
    if (cookie.extension != x.xiOpcode || !XGetEventData(x.display, &cookie)) return false;
    KeyEvent key;
    bool down = false;
    const bool handled = FromXInput(cookie, key, down) && HandleKey(key, down);
    XFreeEventData(x.display, &cookie);
    return handled;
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
        return HandleKey(FromCore(event.xkey), true);
    case KeyRelease:
        return HandleKey(FromCore(event.xkey), false);
    case GenericEvent:
        return HandleGeneric(event.xcookie);
    case MappingNotify:
        if (event.xmapping.request == MappingKeyboard) {
            XRefreshKeyboardMapping(&event.xmapping);
            X11ReadKeymap();
        }
        return false;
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
    case KeymapNotify:
        return HandleKeymap(event.xkeymap);
    case ClientMessage:
        return HandleClientMessage(event.xclient);
    case MapNotify:
        X11MapSettled(event.xmap.window);
        HandleMap(event.xmap);
        return false;
    case UnmapNotify:
        return X11SurfaceForWindow(event.xunmap.window) && LosePointerGrab();
    case ConfigureNotify:
        HandleConfigure(event.xconfigure);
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
        if (x.xkbEventBase >= 0 && event.type == x.xkbEventBase) X11ReadKeymap();
        return false;
    }
}

namespace {
X11Alongside alongside;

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

// What a key types, as UTF-8: Latin-1 and Unicode keysyms are their characters.
bool KeysymText(KeySym keysym, char* text, int size) {
    unsigned long code = 0;
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF))
        code = keysym;
    else if (keysym >= 0x1000100 && keysym <= 0x110FFFF)
        code = keysym - 0x1000000;
    if (!code || size < 5) return false;
    int n = 0;
    if (code < 0x80) {
        text[n++] = static_cast<char>(code);
    } else if (code < 0x800) {
        text[n++] = static_cast<char>(0xC0 | code >> 6);
        text[n++] = static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text[n++] = static_cast<char>(0xE0 | code >> 12);
        text[n++] = static_cast<char>(0x80 | (code >> 6 & 0x3F));
        text[n++] = static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text[n++] = static_cast<char>(0xF0 | code >> 18);
        text[n++] = static_cast<char>(0x80 | (code >> 12 & 0x3F));
        text[n++] = static_cast<char>(0x80 | (code >> 6 & 0x3F));
        text[n++] = static_cast<char>(0x80 | (code & 0x3F));
    }
    text[n] = 0;
    return true;
}

// Each key the core got since the last call, to the alongside that follows keys: its
// keysym under the modifiers it had, and what it types (a keypad key types its digit or
// sign as the modifiers make it), else its keysym's name.
bool TellGivenKeys() {
    X11State& x = X11();
    bool given = false;
    for (int i = 0; i < givenKeyCount && alongside.key && !x.lost; ++i) {
        const GivenKey& k = givenKeys[i];
        XKeyEvent event{};
        event.type = k.down ? KeyPress : KeyRelease;
        event.display = x.display;
        event.keycode = k.keycode;
        event.state = k.state;
        char typed[8];
        KeySym keysym = NoSymbol;
        const int length = XLookupString(&event, typed, sizeof typed, &keysym, nullptr);
        char text[8];
        const char* told = text;
        if (length == 1 && typed[0] >= 0x20 && typed[0] < 0x7F) {
            text[0] = typed[0];
            text[1] = 0;
        } else if (!KeysymText(keysym, text, sizeof text)) {
            const char* name = XKeysymToString(keysym);
            told = name ? name : "";
        }
        given |=
            alongside.key(k.down, static_cast<unsigned>(keysym), k.keycode, k.state,
                          static_cast<unsigned>(k.time), told, k.withheld ? &k.input : nullptr);
    }
    givenKeyCount = 0;
    return given;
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
    // The core asks for input only once it has handled all it had: the key's note has gone.
    if (TellGivenKeys()) return true;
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
        if (TellGivenKeys()) return true;
        if (alongside.serve && alongside.serve()) return true;
        XFlush(x.display);
        if (x.lost || x.closeWanted || XPending(x.display)) continue;
        // poll passes over the negative descriptors of the sources that are absent.
        short alongsideEvents = 0;
        const int alongsideFd = alongside.pollFd ? alongside.pollFd(&alongsideEvents) : -1;
        pollfd watched[3] = {{ConnectionNumber(x.display), POLLIN, 0},
                             {x.closeSignal, POLLIN, 0},
                             {alongsideFd, alongsideEvents, 0}};
        int timeout = X11MapRetryTimeout();
        const int alongsideTimeout = alongside.timeoutMs ? alongside.timeoutMs() : -1;
        if (alongsideTimeout >= 0 && (timeout < 0 || alongsideTimeout < timeout))
            timeout = alongsideTimeout;
        const int ready = poll(watched, 3, timeout);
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

void X11UseKeyRepeatFlags() {
    X11State& x = X11();
    int opcode = 0, event = 0, error = 0, major = 2, minor = 0;
    if (XQueryExtension(x.display, "XInputExtension", &opcode, &event, &error) &&
        XIQueryVersion(x.display, &major, &minor) == Success && major >= 2)
        x.xiOpcode = opcode;
}

// Core key events cannot tell the server's repeats from presses; XInput 2's can. A
// client that asks for XInput 2's key events on a window gets no core ones there.
void X11SelectKeyEvents(Window xid) {
    X11State& x = X11();
    if (x.xiOpcode < 0) return;
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_KeyPress);
    XISetMask(bits, XI_KeyRelease);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    XISelectEvents(x.display, xid, &mask, 1);
}

void X11CloseWhenReadable(int fd) {
    X11().closeSignal = fd;
}

void X11ServeAlongside(const X11Alongside& source) {
    alongside = source;
    keysFollowed = source.key != nullptr;
}
