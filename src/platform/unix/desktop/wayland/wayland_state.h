// The Wayland front end's own state, shared by its wayland_* files. One connection, one
// thread.
#pragma once

#include <pixman.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "frontend.h"

struct libdecor;
struct libdecor_frame;
struct xdg_wm_base;
struct xdg_surface;
struct xdg_toplevel;
struct xdg_popup;
struct zxdg_decoration_manager_v1;
struct zxdg_toplevel_decoration_v1;
struct wp_viewporter;
struct wp_viewport;
struct wp_fractional_scale_manager_v1;
struct wp_fractional_scale_v1;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;

// A shared-memory buffer the compositor may be reading: it is drawn again only after its
// release.
struct WaylandBuffer {
    wl_buffer* buffer = nullptr;
    void* data = nullptr;
    std::size_t size = 0;
    int width = 0, height = 0;
    bool busy = false;
    pixman_image_t* image = nullptr;
};

// A Wayland surface standing for a window of the core: the dialog (a toplevel, through
// libdecor unless the compositor draws its frame) or the opened list of a combo box (an
// xdg_popup on the dialog).
struct WaylandSurface {
    HWND handle = nullptr;
    bool isList = false;
    wl_surface* surface = nullptr;
    libdecor_frame* frame = nullptr;
    // The dialog as a plain toplevel, where the compositor draws its frame.
    xdg_surface* toplevelXdg = nullptr;
    xdg_toplevel* toplevel = nullptr;
    zxdg_toplevel_decoration_v1* decoration = nullptr;
    xdg_surface* popupXdg = nullptr;
    xdg_popup* popup = nullptr;
    // Where fractional scales are offered: the buffer is of scale 1, shown at its logical
    // size, and the compositor says the scale it wants for the dialog.
    wp_viewport* viewport = nullptr;
    wp_fractional_scale_v1* fractional = nullptr;
    int preferredScale = 0;  // in 120ths; 0 until the compositor names one
    // The outputs the surface is shown on, as wl_surface.enter and leave have them.
    std::vector<wl_output*> entered;
    // Buffer pixels: the core's pixel size of the window at the current scale, padded so
    // that the buffer covers its size in the compositor's units.
    int width = 0, height = 0;
    // The core's screen position of the surface's top-left pixel: where pointer events on
    // it are taken to be, wherever the compositor shows it.
    int coreX = 0, coreY = 0;
    // A list's rectangle, in the core's screen pixels: its buffer starts at a whole
    // compositor unit, which at scale 2 may be a pixel before it.
    RECT content{};
    bool configured = false;
    bool needsPaint = true;
    std::vector<WaylandBuffer*> buffers;
};

// Input as the compositor sent it, handed to the core one at a time: the core addresses
// each event when it gets it.
enum class WaylandInputKind {
    key,
    pointerMove,
    pointerButton,
    pointerWheel,
    focusIn,
    focusOut,
    close,
    popupDismissed
};
struct WaylandInput {
    WaylandInputKind kind = WaylandInputKind::key;
    HWND window = nullptr;  // the surface's window, for pointer input and closing
    bool onList = false;
    double x = 0, y = 0;  // surface-local, in the compositor's logical units
    unixwin::PointerButton button = unixwin::PointerButton::left;
    bool pressed = false;
    int wheel = 0;
    std::uint32_t code = 0;    // a key's Linux input code
    std::uint32_t serial = 0;  // a press of a button or key: what a popup it opens grabs with
    std::uint32_t timeMs = 0;  // a key's: the compositor's time
    bool repeat = false;
    std::vector<std::uint32_t> keysDown;  // focusIn: the keys held at the enter
};

struct WaylandOutput {
    wl_output* output = nullptr;
    zxdg_output_v1* xdgOutput = nullptr;
    std::uint32_t name = 0;
    int scale = 1;
    int width = 0, height = 0;                // the current mode, in pixels
    int logicalWidth = 0, logicalHeight = 0;  // its size in the compositor's units
};

struct WaylandState {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    wl_seat* seat = nullptr;
    std::string seatName = "seat0";
    wl_keyboard* keyboard = nullptr;
    wl_pointer* pointer = nullptr;
    xdg_wm_base* wmBase = nullptr;
    wp_viewporter* viewporter = nullptr;
    wp_fractional_scale_manager_v1* fractionalScale = nullptr;
    zxdg_output_manager_v1* xdgOutputs = nullptr;
    zxdg_decoration_manager_v1* decorationManager = nullptr;
    // Started only for a frame of the program's own: its plugin brings cairo, pango and
    // their fonts along.
    libdecor* decor = nullptr;
    // The compositor answered that the program draws its frame after all.
    bool framesOurs = false;
    std::vector<WaylandOutput> outputs;
    // The core's pixels per logical unit, in 120ths (180 at 1.5); the core has 96 DPI
    // times that.
    int scale = 120;
    bool scaleFollows = false;  // from the end of the start on

    // Keyboard: the keymap the compositor sent, and the keys as the core has them.
    xkb_context* xkb = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* keyState = nullptr;
    bool heldKeys[256] = {};  // by Linux input code, as the core has them down
    unixwin::KeyInput heldKeyInput[256];
    // Down on the keyboard but never pressed towards the core (held at the enter): their
    // repeats and release send nothing.
    bool heldAway[256] = {};
    wl_surface* keyboardFocus = nullptr;
    int repeatRate = 25, repeatDelay = 600;  // per second; ms
    int repeatTimer = -1;                    // a timerfd
    std::uint32_t repeatingKey = 0;
    bool repeating = false;

    // Pointer: the frame being gathered.
    wl_surface* pointerFocus = nullptr;
    double pointerX = 0, pointerY = 0;
    std::uint32_t pointerEnterSerial = 0;
    // The serial of the latest press of a button or key handed to the core: an xdg_popup's
    // grab names it. None (0) once the core has acted for the source served alongside: what
    // it opens then follows no input of the user's.
    std::uint32_t inputSerial = 0;
    std::vector<WaylandInput> pointerFrame;
    int wheelDiscrete = 0;
    double wheelValue = 0;
    bool wheelSeen = false;
    // The theme's arrow alone, in a buffer of its own; loaded when the pointer first comes.
    WaylandBuffer* cursor = nullptr;
    int cursorHotX = 0, cursorHotY = 0;
    bool cursorTried = false;
    wl_surface* cursorSurface = nullptr;
    wp_viewport* cursorViewport = nullptr;

    std::vector<WaylandSurface> surfaces;
    std::deque<WaylandInput> inputs;
    bool dirty = true;

    // The connection broke or the compositor ended it with a protocol error: no request
    // may go out any more.
    bool lost = false;
    bool closeWanted = false;
    bool closeDelivered = false;
    int closeSignal = -1;
    // An alongside follows keys: keypad keys wait for it (see WaylandAlongside).
    bool keysFollowed = false;
};

WaylandState& Wayland();

// wayland_display.cpp
// The connection failed: says so once, with the compositor's error when it gave one.
void WaylandMarkLost();

// wayland_scale.cpp: the scale the windows are drawn at, and sizes and places between the
// core's pixels and the compositor's units at it.
bool WaylandFractional();  // buffers of scale 1 shown through a viewport
int WaylandStartScale();   // before any surface is shown: from the outputs
// The outputs or the compositor's preferred scale changed: the scale follows them, the core
// gets the DPI, and everything is drawn again at it.
void WaylandScaleMayHaveChanged();
void WaylandWatchSurfaceScale(WaylandSurface& surface);  // the dialog's enter, leave, scale
void WaylandForgetOutput(wl_output* output);
int WaylandLogicalSize(int pixels);  // rounded up: the buffer covers what it is shown on
int WaylandLogicalFloor(int pixels);
int WaylandLogicalPlace(int pixels);  // rounded down to a unit whose pixels are whole
int WaylandLogicalCeil(int pixels);
int WaylandPixelSize(int logical);  // the buffer's pixels for a size in units
int WaylandPixelFloor(int logical);

// wayland_surfaces.cpp: make the surfaces follow the core's windows.
void WaylandSyncSurfaces();
WaylandSurface* WaylandSurfaceFor(wl_surface* surface);
WaylandSurface* WaylandSurfaceForWindow(HWND window, bool isList);
void WaylandDestroySurfaces();

// wayland_display.cpp: libdecor, started when first needed; false when it cannot be.
bool WaylandStartDecor();

// wayland_toplevel.cpp: the dialog as a plain xdg_toplevel whose frame the compositor
// draws, where it offers that. Sizes in the compositor's units.
bool WaylandCompositorFrames();
void WaylandMakePlainToplevel(WaylandSurface& surface, const char* title, int width, int height);
void WaylandSetPlainToplevelSize(WaylandSurface& surface, int width, int height);
void WaylandDestroyPlainToplevel(WaylandSurface& surface);
// The dialog's xdg_surface, a list's parent, whichever made it.
xdg_surface* WaylandDialogXdgSurface(const WaylandSurface& dialog);

// wayland_buffers.cpp: a free buffer of the surface's size, drawn into with pixman.
WaylandBuffer* WaylandTakeBuffer(WaylandSurface& surface);
void WaylandReleaseBuffers(WaylandSurface& surface);
// A buffer of no surface's (the cursor's), kept until freed.
WaylandBuffer* WaylandMakeBuffer(int width, int height, bool alpha);
void WaylandFreeBuffer(WaylandBuffer* buffer);

// wayland_paint.cpp
void WaylandPaint(WaylandSurface& surface, pixman_image_t* image);

// wayland_font.cpp: the labels' face, opened at the core's font size.
bool WaylandOpenFont(int pixelSize);
void WaylandCloseFont();
// Draws the UTF-16 text left-aligned and centred vertically in the box, clipped to it.
void WaylandDrawText(pixman_image_t* image, const pixman_color_t& color, int x, int y, int width,
                     int height, const std::u16string& text);

// wayland_keyboard.cpp
void WaylandBindKeyboard();
bool WaylandDeliverKey(const WaylandInput& input);
// Tells key each key event the core got since the last call, and each keypad key withheld
// from it (see WaylandAlongside); true when key gave the core one.
bool WaylandTellGivenKeys(bool (*key)(bool pressed, unsigned keysym, unsigned keycode,
                                      unsigned modifiers, unsigned timeMs, const char* text,
                                      const unixwin::KeyInput* withheld));
bool WaylandDeliverFocus(const WaylandInput& input);
void WaylandRepeatDue();  // the repeat timer fired
void WaylandCloseKeyboard();

// wayland_pointer.cpp
void WaylandBindPointer();
void WaylandDropCursor();  // the cursor is loaded again at the next enter, at the new scale
bool WaylandDeliverPointer(const WaylandInput& input);
void WaylandClosePointer();
