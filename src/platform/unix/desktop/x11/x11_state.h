// The X11 front end's own state, shared by its x11_* files. One display, one thread.
#pragma once

#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frontend.h"

// An X window standing for a window of the core: a top-level dialog, or the opened
// list of a combo box (an override-redirect popup).
struct X11Surface {
    HWND handle = nullptr;
    bool isList = false;
    Window xid = 0;
    Pixmap buffer = 0;
    XftDraw* draw = nullptr;
    int width = 0, height = 0;
    // The core's screen position of the surface's top-left pixel: where pointer events
    // on it are taken to be, whatever place the window manager chose.
    int coreX = 0, coreY = 0;
    bool mapped = false;
    // A dialog's map request not yet acted on: when to ask again (steady-clock ms, 0 when
    // none is awaited) and the pause before the next time.
    std::int64_t mapRetryAt = 0;
    int mapRetryPause = 0;
    std::u16string title;
    std::uint64_t iconStamp = 0;
    // Destroyed by another client: no request may name it any more.
    bool gone = false;
};

struct X11Atoms {
    Atom wmProtocols, wmDeleteWindow, netWmName, netWmIcon, utf8String, netWmWindowType,
        netWmWindowTypeDialog, netWmWindowTypeDropdownMenu, netSupportingWmCheck, netWmPid,
        motifWmHints, wmState;
};

struct X11Colors {
    XftColor face, shadow, darkShadow, highlight, window, text, selection, selectionText, focus,
        arrow;
};

struct X11State {
    Display* display = nullptr;
    int screen = 0;
    Window root = 0;
    Visual* visual = nullptr;
    Colormap colormap = 0;
    int depth = 0;
    XftFont* font = nullptr;
    X11Atoms atoms{};
    X11Colors colors{};
    unsigned numLockMask = 0;
    // The JIS key each keycode stands for (x11_keymap.cpp): itself on a physical keyboard.
    unsigned char keyPlaces[256] = {};
    int xkbEventBase = -1;  // -1: no XKB
    // XInput 2's major opcode, -1 without it: its key events tell a repeat from a press.
    int xiOpcode = -1;
    bool detectableRepeat = false;
    bool repeatPairsSeen = false;  // the server sent an auto-repeat as a release and a press
    bool dirty = true;
    bool pointerGrabbed = false;
    bool heldKeys[256] = {};  // by keycode
    unixwin::KeyInput heldKeyInput[256];
    // Released towards the core when the focus left, though still held on the keyboard.
    bool releasedAway[256] = {};
    Time heldSince[256] = {};  // the server time of each held key's first press
    // After the release of a long-held key: until when (server time) a press of it would
    // be a repeat pair's late press; 0 for none.
    Time latePressBefore[256] = {};
    unsigned buttonsDown = 0;  // bit per pointer button 1..3, as this client saw them
    std::vector<X11Surface> surfaces;
    // The connection is broken (the server died, the session ended): no Xlib call may
    // touch it any more.
    bool lost = false;
    // The program is to close as by its close box: one of its windows was destroyed by
    // another client, or closeSignal became readable.
    bool closeWanted = false;
    bool closeDelivered = false;
    int closeSignal = -1;
    bool errorSaid = false;
    // Windows another client destroyed: requests already sent that name them still fail,
    // up to the last one at closing.
    std::vector<Window> goneWindows;
};

X11State& X11();

// x11_display.cpp
bool X11OpenDisplay(char* reason, int reasonSize);
void X11CloseDisplay();
bool X11HasWindowManager();

// x11_errors.cpp: Xlib's errors become one line and a close, never the end of the
// process.
void X11InstallErrorHandlers();
// The connection broke: says so once.
void X11MarkLost();
// Another client destroyed the surface's window.
void X11LoseSurface(X11Surface& surface);

// x11_surfaces.cpp: make the X windows follow the core's windows.
void X11SyncSurfaces();
X11Surface* X11SurfaceForWindow(Window xid);
void X11MapSettled(Window xid);  // the window was mapped or taken in by a window manager
int X11MapRetryTimeout();        // ms until a map request is due again, -1 when none is
void X11RetryMaps();
void X11DestroySurfaces();

// x11_keymap.cpp
void X11WatchKeymap();  // reads the keymap and asks to hear of its changes
void X11ReadKeymap();

// x11_paint.cpp
void X11PaintSurface(X11Surface& surface);

// x11_events.cpp
bool X11HandleEvent(XEvent& event);  // true when input reached the core
bool X11WaitForInput(void* context);
void X11UseKeyRepeatFlags();          // XInput 2 when the server has it
void X11SelectKeyEvents(Window xid);  // a dialog's key events, through XInput 2 if used
void X11Connect();                    // makes this the core's front end
// When fd becomes readable, the program closes as by its close box.
void X11CloseWhenReadable(int fd);
// Another source the loop serves while it waits for the display (the accessibility bus):
// its descriptor and the poll events it wants (-1 for none), and its work, which must not
// wait; serve returns true when it gave the core something to do.
// key, when set, hears each key event the core got, once the core has taken it: the X
// keysym, keycode and modifier state, the server's time, and what the key types (UTF-8),
// or its keysym's name when it types nothing. A keypad key is not given to the core but
// handed over as withheld, for key to give it (true: given now) or a later serve.
struct X11Alongside {
    int (*pollFd)(short* events) = nullptr;
    bool (*serve)() = nullptr;
    bool (*key)(bool pressed, unsigned keysym, unsigned keycode, unsigned modifiers,
                unsigned timeMs, const char* text, const unixwin::KeyInput* withheld) = nullptr;
    int (*timeoutMs)() = nullptr;  // when serve is due without any descriptor ready; -1 never
};
void X11ServeAlongside(const X11Alongside& source);
