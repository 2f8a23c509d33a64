// Surfaces that follow the core's windows: the dialog as a toplevel, framed by the
// compositor where it offers xdg-decoration (wayland_toplevel.cpp), else by libdecor's
// plugin; each opened list as an xdg_popup on it, grabbed and placed by the compositor.
#include <libdecor.h>

#include <algorithm>
#include <utility>

#include "controls.h"
#include "fractional-scale-v1-client-protocol.h"
#include "metrics.h"
#include "utf8_text.h"
#include "viewporter-client-protocol.h"
#include "wayland_state.h"
#include "xdg-shell-client-protocol.h"

namespace {
using unixwin::ComboBoxView;
using unixwin::WindowKind;
using unixwin::WindowView;

// A surface's size in the compositor's units: its buffers are scale times as large (and at
// an integer scale, a buffer's size must be a multiple of it).
int Logical(int pixels) {
    return WaylandLogicalSize(pixels);
}

WaylandSurface* ByFrame(libdecor_frame* frame) {
    for (WaylandSurface& s : Wayland().surfaces) {
        if (s.frame == frame) return &s;
    }
    return nullptr;
}

WaylandSurface* ByPopup(xdg_popup* popup) {
    for (WaylandSurface& s : Wayland().surfaces) {
        if (s.popup == popup) return &s;
    }
    return nullptr;
}

void Queue(WaylandInputKind kind, HWND window) {
    WaylandInput input;
    input.kind = kind;
    input.window = window;
    Wayland().inputs.push_back(input);
}

// The size is fixed: whatever the compositor suggests, the dialog keeps its own.
void OnFrameConfigure(libdecor_frame* frame, libdecor_configuration* configuration, void*) {
    WaylandSurface* s = ByFrame(frame);
    if (!s) return;
    // Shown from now on: the scale the compositor prefers for it counts.
    const bool first = !s->configured;
    s->configured = true;
    if (first) WaylandScaleMayHaveChanged();
    libdecor_state* state = libdecor_state_new(Logical(s->width), Logical(s->height));
    libdecor_frame_commit(frame, state, configuration);
    libdecor_state_free(state);
    s->needsPaint = true;
    Wayland().dirty = true;
}

void OnFrameClose(libdecor_frame* frame, void*) {
    if (WaylandSurface* s = ByFrame(frame)) Queue(WaylandInputKind::close, s->handle);
}

void OnFrameCommit(libdecor_frame* frame, void*) {
    if (WaylandSurface* s = ByFrame(frame)) wl_surface_commit(s->surface);
}

// libdecor's own menus want the grab: an opened list closes as on a click elsewhere.
void OnDismissPopup(libdecor_frame*, const char*, void*) {
    WaylandState& w = Wayland();
    for (WaylandSurface& s : w.surfaces) {
        if (s.popup) Queue(WaylandInputKind::popupDismissed, s.handle);
    }
}

libdecor_frame_interface MakeFrameInterface() {
    libdecor_frame_interface i{};
    i.configure = OnFrameConfigure;
    i.close = OnFrameClose;
    i.commit = OnFrameCommit;
    i.dismiss_popup = OnDismissPopup;
    return i;
}
libdecor_frame_interface kFrameInterface = MakeFrameInterface();

void OnPopupSurfaceConfigure(void*, xdg_surface* xdg, std::uint32_t serial) {
    xdg_surface_ack_configure(xdg, serial);
    for (WaylandSurface& s : Wayland().surfaces) {
        if (s.popupXdg != xdg) continue;
        s.configured = true;
        s.needsPaint = true;
    }
    Wayland().dirty = true;
}
const xdg_surface_listener kPopupSurfaceListener = {OnPopupSurfaceConfigure};

void OnPopupConfigure(void*, xdg_popup*, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}
// The compositor closed the list (a click on another client, a switch of windows): as
// when the platform takes the capture away.
void OnPopupDone(void*, xdg_popup* popup) {
    if (WaylandSurface* s = ByPopup(popup)) Queue(WaylandInputKind::popupDismissed, s->handle);
}
// Bound at version 2: no repositioned event comes.
const xdg_popup_listener kPopupListener = {OnPopupConfigure, OnPopupDone, nullptr};

WaylandSurface* Find(HWND handle, bool isList) {
    return WaylandSurfaceForWindow(handle, isList);
}

// The buffer's scale is set with each buffer, so that the two always fit together.
void MakeSurface(WaylandSurface& s) {
    WaylandState& w = Wayland();
    s.surface = wl_compositor_create_surface(w.compositor);
    if (WaylandFractional()) s.viewport = wp_viewporter_get_viewport(w.viewporter, s.surface);
}

void Destroy(WaylandSurface& s) {
    WaylandState& w = Wayland();
    if (s.popup) {
        xdg_popup_destroy(s.popup);
        if (WaylandSurface* dialog = Find(nullptr, false); dialog && dialog->frame)
            libdecor_frame_popup_ungrab(dialog->frame, w.seatName.c_str());
    }
    if (s.popupXdg) xdg_surface_destroy(s.popupXdg);
    if (s.frame) libdecor_frame_unref(s.frame);
    WaylandDestroyPlainToplevel(s);
    if (s.fractional) wp_fractional_scale_v1_destroy(s.fractional);
    if (s.viewport) wp_viewport_destroy(s.viewport);
    if (w.pointerFocus == s.surface) w.pointerFocus = nullptr;
    if (s.surface) wl_surface_destroy(s.surface);
    WaylandReleaseBuffers(s);
    s = WaylandSurface();
}

void SyncDialog(const WindowView& view) {
    WaylandState& w = Wayland();
    WaylandSurface* s = Find(view.handle, false);
    const RECT& client = view.clientRect;
    const int width = WaylandPixelSize(Logical(client.right - client.left));
    const int height = WaylandPixelSize(Logical(client.bottom - client.top));
    // The compositor wants the frame drawn by the program: made again, through libdecor.
    const bool reframe = s && s->toplevel && !WaylandCompositorFrames();
    if (!view.visible || reframe) {
        // A popup goes before its parent.
        for (WaylandSurface& list : w.surfaces) {
            if (list.isList && list.surface) {
                const HWND combo = list.handle;
                Destroy(list);
                list.handle = combo;
                list.isList = true;
            }
        }
        if (s) {
            Destroy(*s);
            s->handle = view.handle;
        }
        if (!view.visible) return;
    }
    if (!s || !s->surface) {
        if (!s) {
            w.surfaces.emplace_back();
            s = &w.surfaces.back();
        }
        s->handle = view.handle;
        MakeSurface(*s);
        WaylandWatchSurfaceScale(*s);
        s->width = width;
        s->height = height;
        const std::string title = Utf8FromUtf16(view.text);
        if (WaylandCompositorFrames()) {
            WaylandMakePlainToplevel(*s, title.c_str(), Logical(width), Logical(height));
        } else if (!WaylandStartDecor()) {
            WaylandMarkLost();
            return;
        } else {
            s->frame = libdecor_decorate(w.decor, s->surface, &kFrameInterface, nullptr);
            // The desktop file's name, so that the dock shows its icon.
            libdecor_frame_set_app_id(s->frame, "fenu");
            libdecor_frame_set_title(s->frame, title.c_str());
            // A fixed size: no resizing, no maximizing, no full screen.
            libdecor_frame_unset_capabilities(
                s->frame, static_cast<libdecor_capabilities>(LIBDECOR_ACTION_RESIZE |
                                                             LIBDECOR_ACTION_FULLSCREEN));
            libdecor_frame_set_min_content_size(s->frame, Logical(width), Logical(height));
            libdecor_frame_set_max_content_size(s->frame, Logical(width), Logical(height));
            libdecor_frame_map(s->frame);
        }
    }
    if (s->width != width || s->height != height) {
        s->width = width;
        s->height = height;
        // At another scale the plain toplevel's new size holds with its next buffer.
        if (s->toplevel) {
            WaylandSetPlainToplevelSize(*s, Logical(width), Logical(height));
        } else {
            libdecor_frame_set_min_content_size(s->frame, Logical(width), Logical(height));
            libdecor_frame_set_max_content_size(s->frame, Logical(width), Logical(height));
            // Laid out again at another scale: the window's size changes with no configure.
            if (s->configured) {
                libdecor_state* state = libdecor_state_new(Logical(width), Logical(height));
                libdecor_frame_commit(s->frame, state, nullptr);
                libdecor_state_free(state);
            }
        }
    }
    s->coreX = client.left;
    s->coreY = client.top;
    s->needsPaint = true;
}

// Where a list goes, relative to the dialog surface: the compositor places a popup in whole
// units of its own, so at scale 2 (or 1.5) the buffer starts at the unit at or before the
// list's first pixel, and the list is drawn that many pixels in (the rest see-through).
// Pixel for pixel where the X11 front end draws it.
struct ListPlace {
    int left = 0, top = 0;         // the popup, in the dialog surface's units
    int width = 0, height = 0;     // its buffer, in pixels
    int originX = 0, originY = 0;  // the core's screen pixel of the buffer's top-left
};

ListPlace PlaceList(const WaylandSurface& dialog, const ComboBoxView& combo) {
    const RECT& r = combo.listRect;
    const int relLeft = r.left - dialog.coreX, relTop = r.top - dialog.coreY;
    ListPlace p;
    p.left = WaylandLogicalPlace(relLeft);
    p.top = WaylandLogicalPlace(relTop);
    const int inX = relLeft - WaylandPixelFloor(p.left), inY = relTop - WaylandPixelFloor(p.top);
    p.width = WaylandPixelSize(Logical(inX + r.right - r.left));
    p.height = WaylandPixelSize(Logical(inY + r.bottom - r.top));
    p.originX = dialog.coreX + WaylandPixelFloor(p.left);
    p.originY = dialog.coreY + WaylandPixelFloor(p.top);
    return p;
}

// The list hangs from the combo box, below it or above it as the core has it: the anchor is
// the box, so that where there is no room the compositor slides the list, or flips it to
// the box's other side.
xdg_positioner* PositionerFor(const WaylandSurface& dialog, const WindowView& comboView,
                              const ListPlace& place, bool below) {
    WaylandState& w = Wayland();
    const int relTop = comboView.rect.top - dialog.coreY;
    const int boxLeft = WaylandLogicalFloor(comboView.rect.left - dialog.coreX);
    const int boxTop = WaylandLogicalFloor(relTop);
    const int boxBottom = WaylandLogicalCeil(relTop + unixwin::ComboClosedHeight());
    const int boxWidth = Logical(comboView.rect.right - comboView.rect.left);
    xdg_positioner* p = xdg_wm_base_create_positioner(w.wmBase);
    xdg_positioner_set_size(p, Logical(place.width), Logical(place.height));
    // Relative to the window geometry, which libdecor's title bar is part of where it
    // frames the dialog.
    int left = boxLeft, top = below ? boxTop : place.top + Logical(place.height);
    const int height = below ? std::max(1, place.top - boxTop) : std::max(1, boxBottom - top);
    if (dialog.frame) libdecor_frame_translate_coordinate(dialog.frame, left, top, &left, &top);
    xdg_positioner_set_anchor_rect(p, left, top, boxWidth, height);
    xdg_positioner_set_anchor(
        p, below ? XDG_POSITIONER_ANCHOR_BOTTOM_LEFT : XDG_POSITIONER_ANCHOR_TOP_LEFT);
    xdg_positioner_set_gravity(
        p, below ? XDG_POSITIONER_GRAVITY_BOTTOM_RIGHT : XDG_POSITIONER_GRAVITY_TOP_RIGHT);
    xdg_positioner_set_offset(p, place.left - boxLeft, 0);
    xdg_positioner_set_constraint_adjustment(p, XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_X |
                                                    XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_Y |
                                                    XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_FLIP_Y);
    return p;
}

void SyncList(HWND comboWindow, const WindowView& comboView, const ComboBoxView& combo,
              WaylandSurface* dialog) {
    WaylandState& w = Wayland();
    WaylandSurface* s = Find(comboWindow, true);
    if (!combo.dropped || !dialog || !dialog->configured) {
        if (s && s->surface) {
            Destroy(*s);
            s->handle = comboWindow;
            s->isList = true;
        }
        return;
    }
    const ListPlace place = PlaceList(*dialog, combo);
    if (s && s->surface &&
        (s->width != place.width || s->height != place.height || s->coreX != place.originX ||
         s->coreY != place.originY)) {
        Destroy(*s);
        s->handle = comboWindow;
        s->isList = true;
    }
    if (!s || !s->surface) {
        if (!s) {
            const HWND dialogWindow = dialog->handle;
            w.surfaces.emplace_back();
            s = &w.surfaces.back();
            // The dialog may have moved in the vector.
            dialog = Find(dialogWindow, false);
        }
        s->handle = comboWindow;
        s->isList = true;
        s->width = place.width;
        s->height = place.height;
        MakeSurface(*s);
        s->popupXdg = xdg_wm_base_get_xdg_surface(w.wmBase, s->surface);
        xdg_surface_add_listener(s->popupXdg, &kPopupSurfaceListener, nullptr);
        const bool below = combo.listRect.top >= comboView.rect.top;
        xdg_positioner* p = PositionerFor(*dialog, comboView, place, below);
        s->popup = xdg_surface_get_popup(s->popupXdg, WaylandDialogXdgSurface(*dialog), p);
        xdg_positioner_destroy(p);
        xdg_popup_add_listener(s->popup, &kPopupListener, nullptr);
        // Opened by a press or key, the list grabs on its serial: all pointer input of the
        // program's surfaces comes here while it is open, and a click elsewhere dismisses
        // it, as a click outside a drop-down closes it. Opened for the accessibility bus, it
        // follows no input, and a grab on a serial of no press the compositor refuses by
        // ending the popup at once: it is shown ungrabbed, and stays until the program
        // closes it (a press on the dialog meets the list's capture, the keyboard leaving
        // takes the combo box's focus). Where libdecor frames the dialog, a click on its
        // frame dismisses the list either way.
        if (w.inputSerial) xdg_popup_grab(s->popup, w.seat, w.inputSerial);
        if (dialog->frame) libdecor_frame_popup_grab(dialog->frame, w.seatName.c_str());
        wl_surface_commit(s->surface);
    }
    s->coreX = place.originX;
    s->coreY = place.originY;
    s->content = combo.listRect;
    s->needsPaint = true;
}

constexpr std::size_t kMostBuffers = 3;

void Paint(WaylandSurface& s) {
    if (!s.surface || !s.configured || !s.needsPaint) return;
    WaylandBuffer* b = nullptr;
    const bool allBusy = s.buffers.size() >= kMostBuffers &&
                         std::all_of(s.buffers.begin(), s.buffers.end(),
                                     [](const WaylandBuffer* b) { return b->busy; });
    // The compositor still holds every buffer: the next release paints.
    if (!allBusy) b = WaylandTakeBuffer(s);
    if (!b) return;
    s.needsPaint = false;
    WaylandPaint(s, b->image);
    if (s.viewport) {
        wp_viewport_set_destination(s.viewport, Logical(s.width), Logical(s.height));
    } else {
        wl_surface_set_buffer_scale(s.surface, Wayland().scale / 120);
    }
    wl_surface_attach(s.surface, b->buffer, 0, 0);
    wl_surface_damage_buffer(s.surface, 0, 0, s.width, s.height);
    wl_surface_commit(s.surface);
    b->busy = true;
}
}  // namespace

void WaylandSyncSurfaces() {
    WaylandState& w = Wayland();
    std::vector<std::pair<HWND, bool>> live;
    struct ListToSync {
        HWND combo, dialog;
        WindowView comboView;
        ComboBoxView view;
    };
    std::vector<ListToSync> lists;
    for (HWND top : unixwin::TopLevelWindows()) {
        WindowView view;
        if (!unixwin::ViewWindow(top, view) || view.kind != WindowKind::dialog) continue;
        SyncDialog(view);
        live.emplace_back(top, false);
        for (HWND child : unixwin::ChildWindows(top)) {
            ComboBoxView combo;
            if (!unixwin::ViewComboBox(child, combo)) continue;
            WindowView childView;
            unixwin::ViewWindow(child, childView);
            if (!childView.visible || !view.visible) combo.dropped = false;
            lists.push_back({child, top, std::move(childView), std::move(combo)});
            live.emplace_back(child, true);
        }
    }
    // A list that opens as another closes (the new one took the capture) is made only once
    // the old popup is gone: the seat's grab goes from the one to the other, never asked
    // for twice, and xdg-shell's popups stay a stack.
    for (bool opened : {false, true}) {
        for (const ListToSync& list : lists) {
            if (list.view.dropped == opened)
                SyncList(list.combo, list.comboView, list.view, Find(list.dialog, false));
        }
    }
    for (std::size_t i = w.surfaces.size(); i-- > 0;) {
        WaylandSurface& s = w.surfaces[i];
        if (std::find(live.begin(), live.end(), std::make_pair(s.handle, s.isList)) != live.end())
            continue;
        Destroy(s);
        w.surfaces.erase(w.surfaces.begin() + static_cast<long>(i));
    }
    for (WaylandSurface& s : w.surfaces) Paint(s);
}

WaylandSurface* WaylandSurfaceFor(wl_surface* surface) {
    if (!surface) return nullptr;
    for (WaylandSurface& s : Wayland().surfaces) {
        if (s.surface == surface) return &s;
    }
    return nullptr;
}

// A null handle finds the first dialog.
WaylandSurface* WaylandSurfaceForWindow(HWND window, bool isList) {
    for (WaylandSurface& s : Wayland().surfaces) {
        if (s.isList == isList && (s.handle == window || (!window && s.surface))) return &s;
    }
    return nullptr;
}

void WaylandDestroySurfaces() {
    // Lists first: a popup goes before its parent.
    for (WaylandSurface& s : Wayland().surfaces) {
        if (s.isList) Destroy(s);
    }
    for (WaylandSurface& s : Wayland().surfaces) Destroy(s);
    Wayland().surfaces.clear();
}
