/*
 * Connects to the compositor, binds the globals it announces, and takes all of it down again.
 * WaylandOpen connects and registers OnGlobal, then makes two round trips: the first binds the
 * globals, the second lets the bound outputs and seat describe themselves. Everything lands in the
 * one WaylandState that Wayland() returns, which the listeners reach directly, so their user data
 * is mostly null. The scale, the DPI and then the font are settled only after that, as each needs
 * the one before. WaylandClose undoes a whole or a half-done opening, and WaylandMarkLost records
 * that the connection has died.
 */
#include <libdecor.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fractional-scale-v1-client-protocol.h"
#include "metrics.h"
#include "viewporter-client-protocol.h"
#include "wayland_frontend.h"
#include "wayland_state.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace {
// The pong must carry the ping's own serial; a compositor may treat a client that does not answer
// as hung.
void OnPing(void*, xdg_wm_base* base, std::uint32_t serial) {
    xdg_wm_base_pong(base, serial);
}
const xdg_wm_base_listener kWmBaseListener = {OnPing};

// The result points into the vector of outputs, so it holds only until an output is added or
// removed. Null means the output is not, or no longer, listed.
WaylandOutput* OutputFor(wl_output* output) {
    for (WaylandOutput& o : Wayland().outputs) {
        if (o.output == output) return &o;
    }
    return nullptr;
}

void OnGeometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                std::int32_t, const char*, const char*, std::int32_t) {}
// An output may announce several modes; the one flagged as current gives the size, in the output's
// own pixels and not in logical units.
void OnMode(void*, wl_output* output, std::uint32_t flags, std::int32_t width, std::int32_t height,
            std::int32_t) {
    WaylandOutput* o = OutputFor(output);
    if (!o || !(flags & WL_OUTPUT_MODE_CURRENT)) return;
    o->width = width;
    o->height = height;
}
// A change of an output's scale is whole with its done.
void OnDone(void*, wl_output*) {
    WaylandScaleMayHaveChanged();
}
void OnScale(void*, wl_output* output, std::int32_t factor) {
    if (WaylandOutput* o = OutputFor(output)) o->scale = std::max(1, factor);
}
// Bound at version 2: no name or description comes.
const wl_output_listener kOutputListener = {OnGeometry, OnMode, OnDone, OnScale, nullptr, nullptr};

// An output's size in the compositor's units: with its mode, the fractional scale it has
// before any surface is shown on it.
void OnLogicalPosition(void*, zxdg_output_v1*, std::int32_t, std::int32_t) {}
// The user data is the output's registry name packed into the pointer, not the address of a
// WaylandOutput: the vector moves its elements when it grows or one is erased. A name no longer
// listed matches nothing, and the event is dropped.
void OnLogicalSize(void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
    for (WaylandOutput& o : Wayland().outputs) {
        if (o.name != static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(data))) continue;
        o.logicalWidth = width;
        o.logicalHeight = height;
    }
}
void OnXdgOutputDone(void*, zxdg_output_v1*) {}
void OnXdgOutputName(void*, zxdg_output_v1*, const char*) {}
void OnXdgOutputDescription(void*, zxdg_output_v1*, const char*) {}
// Bound at up to version 2, this object does send a name and a description, so their slots need
// functions even though these do nothing: libwayland aborts on an event whose slot is null.
const zxdg_output_v1_listener kXdgOutputListener = {
    OnLogicalPosition, OnLogicalSize, OnXdgOutputDone, OnXdgOutputName, OnXdgOutputDescription};

// Needs both the manager and the output, which the registry may announce in either order. OnGlobal
// therefore calls this from both sides, and the test of xdgOutput keeps an output from getting a
// second object.
void WatchLogicalSize(WaylandOutput& o) {
    WaylandState& w = Wayland();
    if (!w.xdgOutputs || o.xdgOutput) return;
    o.xdgOutput = zxdg_output_manager_v1_get_xdg_output(w.xdgOutputs, o.output);
    zxdg_output_v1_add_listener(o.xdgOutput, &kXdgOutputListener,
                                reinterpret_cast<void*>(static_cast<std::uintptr_t>(o.name)));
}

// The event comes again whenever the seat's devices change, so a device already bound is left as
// it is.
void OnCapabilities(void*, wl_seat*, std::uint32_t capabilities) {
    WaylandState& w = Wayland();
    if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) && !w.keyboard) WaylandBindKeyboard();
    if ((capabilities & WL_SEAT_CAPABILITY_POINTER) && !w.pointer) WaylandBindPointer();
}
void OnSeatName(void*, wl_seat*, const char* name) {
    Wayland().seatName = name;
}
const wl_seat_listener kSeatListener = {OnCapabilities, OnSeatName};

// Binding above the offered version is a protocol error, and binding above the wanted one could
// bring events that the listener tables have no slot for. A seat offered at 8 and wanted at 5 is
// bound at 5; offered at 3, it is bound at 3.
template <typename T>
T* Bind(wl_registry* registry, std::uint32_t name, const wl_interface* interface,
        std::uint32_t offered, std::uint32_t wanted) {
    return static_cast<T*>(wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

// Runs for each global at start, and again for one that appears later, such as a monitor plugged
// in. Interfaces not named here are ignored, and so is a second seat.
void OnGlobal(void*, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t version) {
    WaylandState& w = Wayland();
    const std::string is = interface;
    if (is == wl_compositor_interface.name) {
        w.compositor = Bind<wl_compositor>(registry, name, &wl_compositor_interface, version, 4);
    } else if (is == wl_shm_interface.name) {
        w.shm = Bind<wl_shm>(registry, name, &wl_shm_interface, version, 1);
    } else if (is == xdg_wm_base_interface.name) {
        w.wmBase = Bind<xdg_wm_base>(registry, name, &xdg_wm_base_interface, version, 2);
        xdg_wm_base_add_listener(w.wmBase, &kWmBaseListener, nullptr);
    } else if (is == wl_seat_interface.name && !w.seat) {
        // Frames group the pointer's events from version 5 on.
        w.seat = Bind<wl_seat>(registry, name, &wl_seat_interface, version, 5);
        wl_seat_add_listener(w.seat, &kSeatListener, nullptr);
    } else if (is == wl_output_interface.name) {
        WaylandOutput o;
        // Kept because OnGlobalRemove is told this number and not the object.
        o.name = name;
        o.output = Bind<wl_output>(registry, name, &wl_output_interface, version, 2);
        w.outputs.push_back(o);
        wl_output_add_listener(o.output, &kOutputListener, nullptr);
        // Takes the element in the vector, not the local copy: the xdg output is stored through
        // this reference and would be lost with the copy.
        WatchLogicalSize(w.outputs.back());
    } else if (is == wp_viewporter_interface.name) {
        w.viewporter = Bind<wp_viewporter>(registry, name, &wp_viewporter_interface, version, 1);
    } else if (is == zxdg_decoration_manager_v1_interface.name) {
        w.decorationManager = Bind<zxdg_decoration_manager_v1>(
            registry, name, &zxdg_decoration_manager_v1_interface, version, 1);
    } else if (is == wp_fractional_scale_manager_v1_interface.name) {
        w.fractionalScale = Bind<wp_fractional_scale_manager_v1>(
            registry, name, &wp_fractional_scale_manager_v1_interface, version, 1);
    } else if (is == zxdg_output_manager_v1_interface.name) {
        w.xdgOutputs = Bind<zxdg_output_manager_v1>(registry, name,
                                                    &zxdg_output_manager_v1_interface, version, 2);
        // Serves the outputs announced before the manager; later ones are served as they are
        // added.
        for (WaylandOutput& o : w.outputs) WatchLogicalSize(o);
    }
}

// Acts on outputs only. The others are told to forget the output while its pointer is still valid,
// and the scale is looked at again only after the erase, so that the removed output no longer
// counts.
void OnGlobalRemove(void*, wl_registry*, std::uint32_t name) {
    WaylandState& w = Wayland();
    for (std::size_t i = 0; i < w.outputs.size(); ++i) {
        if (w.outputs[i].name != name) continue;
        WaylandForgetOutput(w.outputs[i].output);
        if (w.outputs[i].xdgOutput) zxdg_output_v1_destroy(w.outputs[i].xdgOutput);
        wl_output_destroy(w.outputs[i].output);
        w.outputs.erase(w.outputs.begin() + static_cast<long>(i));
        WaylandScaleMayHaveChanged();
        return;
    }
}
const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

// libdecor's own failures (no way to make a toplevel at all) end the connection as a
// protocol error would.
void OnDecorError(libdecor*, libdecor_error, const char* message) {
    std::fprintf(stderr, "fenu: window decorations: %s\n", message);
    WaylandMarkLost();
}
// Sets the one callback by its name and leaves the struct's remaining slots null.
libdecor_interface MakeDecorInterface() {
    libdecor_interface i{};
    i.error = OnDecorError;
    return i;
}
// Lives as long as the program, since libdecor keeps the pointer it is given.
libdecor_interface kDecorInterface = MakeDecorInterface();

// For failures once the display is connected: WaylandClose then releases whatever had been bound
// so far. Earlier failures in WaylandOpen write their reason directly, having nothing to release.
void Fail(char* reason, int reasonSize, const char* what) {
    std::snprintf(reason, reasonSize, "%s", what);
    WaylandClose();
}
}  // namespace

WaylandState& Wayland() {
    static WaylandState state;
    return state;
}

bool WaylandOpen(char* reason, int reasonSize) {
    WaylandState& w = Wayland();
    // One of three is enough to find the socket: a runtime directory, a WAYLAND_DISPLAY that is an
    // absolute path, or a descriptor inherited through WAYLAND_SOCKET. With WAYLAND_DISPLAY=/tmp/w
    // and no runtime directory, the connection is still tried.
    const char* name = std::getenv("WAYLAND_DISPLAY");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const char* socket = std::getenv("WAYLAND_SOCKET");
    // libwayland would find no socket and print a line of its own first.
    if ((!runtime || !*runtime) && !(name && name[0] == '/') && !(socket && *socket)) {
        std::snprintf(reason, reasonSize,
                      "cannot reach the Wayland compositor %s (XDG_RUNTIME_DIR is not set)",
                      name && *name ? name : "wayland-0");
        return false;
    }
    w.display = wl_display_connect(nullptr);
    if (!w.display) {
        std::snprintf(reason, reasonSize, "cannot reach the Wayland compositor %s",
                      name && *name ? name : "wayland-0 (WAYLAND_DISPLAY is not set)");
        return false;
    }
    w.registry = wl_display_get_registry(w.display);
    wl_registry_add_listener(w.registry, &kRegistryListener, nullptr);
    // The globals, then what each bound one says first: the outputs' scale and modes, the
    // seat's devices.
    if (wl_display_roundtrip(w.display) < 0 || wl_display_roundtrip(w.display) < 0) {
        Fail(reason, reasonSize, "the Wayland compositor ended the connection at start");
        return false;
    }
    // Only these three are required. The other globals may stay null, which is why they are tested
    // before use here and in WaylandClose.
    if (!w.compositor || !w.shm || !w.wmBase) {
        Fail(reason, reasonSize,
             "the Wayland compositor offers no desktop windows (wl_compositor, wl_shm and "
             "xdg_wm_base are needed)");
        return false;
    }
    // Drawn at the largest output scale, the window is sharp wherever it is shown until the
    // compositor says where it is; the core scales every metric by DPI.
    w.scale = WaylandStartScale();
    // The scale counts in 120ths: 120 gives 96 DPI, 180 gives 144. Multiplying first keeps the
    // fraction, as 150 gives 120 DPI, where 150 / 120 in integers would already be 1.
    unixwin::SetDpi(96 * w.scale / 120);
    if (!w.outputs.empty() && w.outputs[0].width > 0)
        unixwin::SetScreenSize(w.outputs[0].width, w.outputs[0].height);
    w.xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!WaylandCompositorFrames() && !WaylandStartDecor()) {
        Fail(reason, reasonSize, "cannot frame a window on this Wayland compositor (libdecor)");
        return false;
    }
    // 12 pixels at 96 DPI gives the layer's dialog metrics; they grow with the scale.
    WaylandOpenFont(unixwin::DialogFontPixels());
    // Set last, once DPI and font are in place, and cleared first in WaylandClose.
    w.scaleFollows = true;
    return true;
}

// Needs an open display. Further calls keep the context already made.
bool WaylandStartDecor() {
    WaylandState& w = Wayland();
    if (!w.decor) w.decor = libdecor_new(w.display, &kDecorInterface);
    return w.decor != nullptr;
}

// Goes from the dependents to what they depend on: surfaces, devices, decorations, globals, then
// the connection. Each optional object is tested, so this also serves an opening that stopped
// halfway, and a second call returns at once because the display is null.
void WaylandClose() {
    WaylandState& w = Wayland();
    if (!w.display) return;
    w.scaleFollows = false;
    WaylandDestroySurfaces();
    WaylandClosePointer();
    WaylandCloseKeyboard();
    if (w.decor) libdecor_unref(w.decor);
    w.decor = nullptr;
    for (WaylandOutput& o : w.outputs) {
        // Goes before the wl_output it describes.
        if (o.xdgOutput) zxdg_output_v1_destroy(o.xdgOutput);
        wl_output_destroy(o.output);
    }
    w.outputs.clear();
    if (w.seat) wl_seat_destroy(w.seat);
    if (w.wmBase) xdg_wm_base_destroy(w.wmBase);
    if (w.viewporter) wp_viewporter_destroy(w.viewporter);
    if (w.decorationManager) zxdg_decoration_manager_v1_destroy(w.decorationManager);
    if (w.fractionalScale) wp_fractional_scale_manager_v1_destroy(w.fractionalScale);
    if (w.xdgOutputs) zxdg_output_manager_v1_destroy(w.xdgOutputs);
    w.xdgOutputs = nullptr;
    if (w.shm) wl_shm_destroy(w.shm);
    if (w.compositor) wl_compositor_destroy(w.compositor);
    if (w.registry) wl_registry_destroy(w.registry);
    // Cleared so that a later opening starts afresh: OnGlobal, for one, binds a seat only while
    // this is null.
    w.seat = nullptr;
    w.wmBase = nullptr;
    w.viewporter = nullptr;
    w.decorationManager = nullptr;
    w.fractionalScale = nullptr;
    w.shm = nullptr;
    w.compositor = nullptr;
    w.registry = nullptr;
    if (w.xkb) xkb_context_unref(w.xkb);
    w.xkb = nullptr;
    WaylandCloseFont();
    // Must come last: every object above sends its destroy request through this connection, whose
    // memory is freed here.
    wl_display_disconnect(w.display);
    w.display = nullptr;
}

// The first call reports and the later ones return silently, so several failing calls in a row
// print one message.
void WaylandMarkLost() {
    WaylandState& w = Wayland();
    if (w.lost) return;
    w.lost = true;
    const int error = w.display ? wl_display_get_error(w.display) : 0;
    std::uint32_t code = 0;
    const wl_interface* interface = nullptr;
    // Only EPROTO has an interface and a code behind it. For other errors, such as a closed
    // socket, interface stays null and the second message is printed.
    if (error == EPROTO) wl_display_get_protocol_error(w.display, &interface, &code);
    if (interface) {
        std::fprintf(stderr, "fenu: Wayland protocol error %u on %s; closing\n", code,
                     interface->name);
    } else {
        std::fprintf(stderr,
                     "fenu: the Wayland compositor is gone (it ended or the session closed); "
                     "closing\n");
    }
}
