/*
 * Keeps a set of X windows matched to the core's dialogs and opened combo box lists.
 * X11SyncSurfaces drives it: it reads the core's views, creates or updates a surface for each
 * dialog, then for the lists, drops surfaces whose core window is gone, and paints those that are
 * mapped. The surfaces live in X11State, so its display, visual, colours and atoms must be set
 * before the first sync. Map requests have a second, timed path: Show sets a deadline,
 * X11MapRetryTimeout gives the wait, X11RetryMaps asks again and X11MapSettled ends it.
 */
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "controls.h"
#include "utf8_text.h"
#include "x11_icon.h"
#include "x11_state.h"

namespace {
using unixwin::ComboBoxView;
using unixwin::IconView;
using unixwin::WindowKind;
using unixwin::WindowView;

// Xlib takes format 32 data as an array of longs, which is what an Atom is, so the address of the
// by-value parameter can be passed as it stands.
void SetAtomProperty(Window xid, Atom property, Atom value) {
    XChangeProperty(X11().display, xid, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&value), 1);
}

// The XftDraw goes before the pixmap it draws on. Both fields are cleared, so a second call does
// nothing and Resize sees that a new buffer is needed.
void ReleaseBuffer(X11Surface& s) {
    if (s.draw) XftDrawDestroy(s.draw);
    if (s.buffer) XFreePixmap(X11().display, s.buffer);
    s.draw = nullptr;
    s.buffer = 0;
}

// Painting goes to a pixmap first, so that a repaint never flickers.
void Resize(X11Surface& s, int width, int height) {
    X11State& x = X11();
    if (s.buffer && s.width == width && s.height == height) return;
    ReleaseBuffer(s);
    // X refuses a pixmap with a zero side, so an empty client area still gets one pixel.
    s.width = std::max(width, 1);
    s.height = std::max(height, 1);
    s.buffer = XCreatePixmap(x.display, s.xid, s.width, s.height, x.depth);
    s.draw = XftDrawCreate(x.display, s.buffer, x.visual, x.colormap);
}

// A fixed-size window: the frame offers no resizing.
void FixSize(Window xid, int x, int y, int width, int height) {
    XSizeHints* hints = XAllocSizeHints();
    // Equal minimum and maximum sizes are what take resizing away. The position flags ask the
    // window manager to honour x and y rather than choose a place itself.
    hints->flags = PPosition | USPosition | PSize | PMinSize | PMaxSize;
    hints->x = x;
    hints->y = y;
    hints->width = hints->min_width = hints->max_width = width;
    hints->height = hints->min_height = hints->max_height = height;
    XSetWMNormalHints(X11().display, xid, hints);
    XFree(hints);
}

// Where the X window goes so that it stands where the core centred it: a window manager
// puts its own frame's top-left at the position asked for, so that is the core's frame
// and caption; with none, only the client area shows, and it goes where the core has it.
POINT PlaceFor(const WindowView& view) {
    if (X11HasWindowManager()) return {view.rect.left, view.rect.top};
    return {view.clientRect.left, view.clientRect.top};
}

// Returns the window unmapped, with its hints and properties already set, because a window manager
// reads them when it handles the map request. Show maps it later.
Window CreateDialogWindow(const WindowView& view) {
    X11State& x = X11();
    const RECT& client = view.clientRect;
    const POINT at = PlaceFor(view);
    const int width = client.right - client.left, height = client.bottom - client.top;
    XSetWindowAttributes attributes{};
    attributes.background_pixel = x.colors.face.pixel;
    attributes.event_mask = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                            ButtonReleaseMask | PointerMotionMask | FocusChangeMask |
                            StructureNotifyMask | KeymapStateMask;
    const Window xid = XCreateWindow(x.display, x.root, at.x, at.y, width, height, 0, x.depth,
                                     InputOutput, x.visual, CWBackPixel | CWEventMask, &attributes);
    X11SelectKeyEvents(xid);
    FixSize(xid, at.x, at.y, width, height);
    XWMHints* wmHints = XAllocWMHints();
    wmHints->flags = InputHint | StateHint;
    wmHints->input = True;
    wmHints->initial_state = NormalState;
    XSetWMHints(x.display, xid, wmHints);
    XFree(wmHints);
    XClassHint* classHint = XAllocClassHint();
    classHint->res_name = const_cast<char*>("fenu");
    classHint->res_class = const_cast<char*>("Fenu");
    XSetClassHint(x.display, xid, classHint);
    XFree(classHint);
    XSetWMProtocols(x.display, xid, &x.atoms.wmDeleteWindow, 1);
    SetAtomProperty(xid, x.atoms.netWmWindowType, x.atoms.netWmWindowTypeDialog);
    // A dialog frame: title, menu and close box; no minimize or maximize box, no resizing.
    enum { kFunctions = 1, kDecorations = 2, kMove = 4, kClose = 32 };
    enum { kBorder = 2, kTitle = 8, kMenu = 16 };
    // The five longs are flags, functions, decorations, input mode and status: here 3, 36, 26, 0,
    // 0. They must be long even where that is 64 bits wide, since Xlib reads format 32 data that
    // way.
    const long motif[5] = {kFunctions | kDecorations, kMove | kClose, kBorder | kTitle | kMenu, 0,
                           0};
    XChangeProperty(x.display, xid, x.atoms.motifWmHints, x.atoms.motifWmHints, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(motif), 5);
    // Widened from pid_t to long for the same format 32 rule; passing the address of an int would
    // make Xlib read past it.
    const long pid = getpid();
    XChangeProperty(x.display, xid, x.atoms.netWmPid, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    return xid;
}

// The opened list floats above everything, unmanaged, as a drop-down menu does.
Window CreateListWindow(int x0, int y0, int width, int height) {
    X11State& x = X11();
    XSetWindowAttributes attributes{};
    attributes.background_pixel = x.colors.window.pixel;
    // With override-redirect the window manager does not step in, so the list appears exactly at
    // x0, y0, without a frame. It also means its map request cannot be dropped by a manager.
    attributes.override_redirect = True;
    attributes.save_under = True;
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
    const Window xid =
        XCreateWindow(x.display, x.root, x0, y0, width, height, 0, x.depth, InputOutput, x.visual,
                      CWBackPixel | CWOverrideRedirect | CWSaveUnder | CWEventMask, &attributes);
    SetAtomProperty(xid, x.atoms.netWmWindowType, x.atoms.netWmWindowTypeDropdownMenu);
    return xid;
}

void SetTitle(X11Surface& s, const std::u16string& title) {
    // Runs on each sync, so an unchanged title costs no request.
    if (s.title == title) return;
    s.title = title;
    X11State& x = X11();
    const std::string utf8 = Utf8FromUtf16(title);
    XChangeProperty(x.display, s.xid, x.atoms.netWmName, x.atoms.utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8.data()),
                    static_cast<int>(utf8.size()));
    // The old property for window managers without the UTF-8 one; the title is ASCII.
    XStoreName(x.display, s.xid, utf8.c_str());
}

// A fingerprint for noticing a changed icon, not an identity. The size seeds it, and multiplying
// before each XOR makes the order of the pixels count as well as their values.
std::uint64_t Stamp(const IconView& view) {
    std::uint64_t stamp = static_cast<std::uint64_t>(view.width) << 32 ^ view.height;
    for (std::uint32_t pixel : view.argb) stamp = stamp * 1099511628211u ^ pixel;
    return stamp;
}

void SetIcons(X11Surface& s) {
    IconView big, small;
    const bool haveBig = unixwin::ViewWindowIcon(s.handle, true, big);
    const bool haveSmall = unixwin::ViewWindowIcon(s.handle, false, small);
    if (!haveBig && !haveSmall) return;
    // Multiplying one of the two stamps keeps a big and a small icon that trade places from giving
    // the same result.
    const std::uint64_t stamp = Stamp(big) * 31 ^ Stamp(small);
    if (stamp == s.iconStamp) return;
    s.iconStamp = stamp;
    // Both sizes go into one property, one after the other, as unsigned longs because of format
    // 32.
    std::vector<unsigned long> data;
    if (haveBig) X11AppendNetWmIcon(data, big.width, big.height, big.argb.data());
    if (haveSmall) X11AppendNetWmIcon(data, small.width, small.height, small.argb.data());
    if (data.empty()) return;
    X11State& x = X11();
    XChangeProperty(x.display, s.xid, x.atoms.netWmIcon, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data.data()),
                    static_cast<int>(data.size()));
}

// The result points into the surfaces vector: adding or erasing a surface makes it stale, so
// callers that add one take the pointer again.
X11Surface* Find(HWND handle, bool isList) {
    for (X11Surface& s : X11().surfaces) {
        if (s.handle == handle && s.isList == isList) return &s;
    }
    return nullptr;
}

// A window manager that is still starting can drop a map request it was handed: the
// dialog would stay unmapped for good. Until the map shows, it is asked again, less and
// less often.
constexpr int kFirstMapRetryMs = 250, kLastMapRetryMs = 2000;

// The steady clock does not jump when the system time is set, so retry deadlines stay true.
std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The mapped field records what was last asked for, not what the server confirmed. Repeated calls
// therefore send nothing, and a dialog's unconfirmed map is followed through mapRetryAt instead.
void Show(X11Surface& s, bool visible) {
    X11State& x = X11();
    if (visible == s.mapped) return;
    s.mapped = visible;
    // Hiding also cancels a pending retry; otherwise X11RetryMaps would bring the hidden dialog
    // back.
    s.mapRetryAt = 0;
    if (visible) {
        XMapRaised(x.display, s.xid);
        if (!s.isList) {
            // The server maps the dialog while its first frame is drawn here.
            XFlush(x.display);
            s.mapRetryPause = kFirstMapRetryMs;
            s.mapRetryAt = NowMs() + s.mapRetryPause;
        }
    } else {
        XUnmapWindow(x.display, s.xid);
    }
}

// A manager may keep a window it took in unmapped (another desktop): it says so with WM_STATE.
bool TakenByManager(const X11Surface& s) {
    X11State& x = X11();
    XWindowAttributes attributes;
    // This waits for the server's reply, so requests sent earlier, the map among them, have
    // reached the server by then.
    if (XGetWindowAttributes(x.display, s.xid, &attributes) && attributes.map_state != IsUnmapped)
        return true;
    Atom type = None;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    // Only the property's existence matters, so one unit is read. The type stays None when the
    // window has no WM_STATE.
    XGetWindowProperty(x.display, s.xid, x.atoms.wmState, 0, 1, False, x.atoms.wmState, &type,
                       &format, &count, &after, &data);
    if (data) XFree(data);
    return type != None;
}

void SyncDialog(const WindowView& view) {
    X11State& x = X11();
    X11Surface* s = Find(view.handle, false);
    // The surface of a window another client destroyed stays in the list while the core's window
    // lives, so that this check stops a replacement from being made.
    if (s && s->gone) return;
    const RECT& client = view.clientRect;
    const int width = client.right - client.left, height = client.bottom - client.top;
    if (!s) {
        X11Surface made;
        made.handle = view.handle;
        made.xid = CreateDialogWindow(view);
        x.surfaces.push_back(made);
        // The vector holds a copy of made, so the work below must go through the stored element.
        s = &x.surfaces.back();
    } else if (s->width != width || s->height != height) {
        // Only the size is requested from the server; the position goes into the hints alone, so a
        // dialog the user has moved is not sent back.
        const POINT at = PlaceFor(view);
        XResizeWindow(x.display, s->xid, width, height);
        FixSize(s->xid, at.x, at.y, width, height);
    }
    s->coreX = client.left;
    s->coreY = client.top;
    Resize(*s, width, height);
    SetTitle(*s, view.text);
    SetIcons(*s);
    // Shown last, so that the buffer, title and icons are in place before the map request goes
    // out.
    Show(*s, view.visible);
}

// Where the dialog's top-left really is on the screen, as the window manager placed it.
void DialogOrigin(HWND dialog, int& rootX, int& rootY, int& coreX, int& coreY) {
    X11State& x = X11();
    // Without a surface for the dialog all four stay zero, and the list then lands at the core's
    // own coordinates.
    rootX = rootY = coreX = coreY = 0;
    X11Surface* s = Find(dialog, false);
    if (!s) return;
    Window child;
    XTranslateCoordinates(x.display, s->xid, x.root, 0, 0, &rootX, &rootY, &child);
    coreX = s->coreX;
    coreY = s->coreY;
}

// The window must be viewable or the grab fails, so SyncList shows the list first. Passing False
// for owner events reports each pointer event relative to the list, even over the dialog. After a
// failed grab the list stays open and pointerGrabbed is false.
void GrabPointer(Window xid) {
    X11State& x = X11();
    // All pointer events come to the list while it is open, so that a click anywhere
    // else reaches the combo box and closes it.
    x.pointerGrabbed =
        XGrabPointer(x.display, xid, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                     GrabModeAsync, GrabModeAsync, None, None, CurrentTime) == GrabSuccess;
}

void SyncList(HWND combo, HWND dialog, const ComboBoxView& view) {
    X11State& x = X11();
    X11Surface* s = Find(combo, true);
    const X11Surface* parent = Find(dialog, false);
    if ((s && s->gone) || (parent && parent->gone)) return;
    if (!view.dropped) {
        // A list that was never opened has no surface yet. Once made, its window is only unmapped
        // on closing and serves the next opening.
        if (s && s->mapped) {
            Show(*s, false);
            if (x.pointerGrabbed) XUngrabPointer(x.display, CurrentTime);
            x.pointerGrabbed = false;
        }
        return;
    }
    const RECT& r = view.listRect;
    const int width = r.right - r.left, height = r.bottom - r.top;
    int rootX, rootY, coreX, coreY;
    DialogOrigin(dialog, rootX, rootY, coreX, coreY);
    // Carries the list's offset from the dialog over to the dialog's real place. With the client
    // area at 200,150 in the core but 640,400 on the screen, a list at 210,180 goes to 650,430.
    const int atX = rootX + r.left - coreX, atY = rootY + r.top - coreY;
    if (!s) {
        X11Surface made;
        made.handle = combo;
        made.isList = true;
        made.xid = CreateListWindow(atX, atY, width, height);
        x.surfaces.push_back(made);
        s = &x.surfaces.back();
    }
    // The place is worked out anew at each opening; an open list is moved only if its size
    // changes.
    if (!s->mapped || s->width != width || s->height != height) {
        XMoveResizeWindow(x.display, s->xid, atX, atY, width, height);
    }
    // These stay the core's coordinates, not atX and atY, because pointer events are translated
    // back with them.
    s->coreX = r.left;
    s->coreY = r.top;
    Resize(*s, width, height);
    if (!s->mapped) {
        Show(*s, true);
        GrabPointer(s->xid);
    }
}

// Frees the X resources but leaves the entry in the vector for the caller to remove. The pixmap is
// separate from the window, so it is released even when the window is already gone; only the
// destroy request, which would name a dead window, is left out.
void Destroy(X11Surface& s) {
    X11State& x = X11();
    if (s.isList && s.mapped && x.pointerGrabbed) {
        XUngrabPointer(x.display, CurrentTime);
        x.pointerGrabbed = false;
    }
    ReleaseBuffer(s);
    if (!s.gone) XDestroyWindow(x.display, s.xid);
}
}  // namespace

void X11SyncSurfaces() {
    X11State& x = X11();
    std::vector<std::pair<HWND, bool>> live;
    struct ListToSync {
        HWND combo, dialog;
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
            // A list cannot stay open when its combo box is hidden, so it is synced as closed.
            if (!childView.visible) combo.dropped = false;
            lists.push_back({child, top, std::move(combo)});
            // Listed as live even while closed, which keeps the unmapped list window for reuse.
            live.emplace_back(child, true);
        }
    }
    // A list that opens as another closes (the new one took the capture) is shown only
    // once the old one is gone: the old one's ungrab would end the new one's grab.
    for (bool opened : {false, true}) {
        for (const ListToSync& list : lists) {
            if (list.view.dropped == opened) SyncList(list.combo, list.dialog, list.view);
        }
    }
    // Going backwards, an erase shifts only entries already looked at. The test comes before the
    // decrement takes effect, so an empty vector ends the loop at once despite the unsigned index.
    for (size_t i = x.surfaces.size(); i-- > 0;) {
        X11Surface& s = x.surfaces[i];
        if (std::find(live.begin(), live.end(), std::make_pair(s.handle, s.isList)) != live.end())
            continue;
        Destroy(s);
        x.surfaces.erase(x.surfaces.begin() + i);
    }
    for (X11Surface& s : x.surfaces) {
        if (s.mapped) X11PaintSurface(s);
    }
}

X11Surface* X11SurfaceForWindow(Window xid) {
    for (X11Surface& s : X11().surfaces) {
        if (s.xid == xid) return &s;
    }
    return nullptr;
}

// Does nothing for an unknown window, and is harmless for a list, which has no retry pending.
void X11MapSettled(Window xid) {
    if (X11Surface* s = X11SurfaceForWindow(xid)) s->mapRetryAt = 0;
}

int X11MapRetryTimeout() {
    std::int64_t next = 0;
    for (const X11Surface& s : X11().surfaces) {
        if (s.mapRetryAt && (!next || s.mapRetryAt < next)) next = s.mapRetryAt;
    }
    if (!next) return -1;
    // An overdue retry gives 0, not a negative number, which would be confused with -1 for none.
    // Due at 5250 with the clock at 5100, the answer is 150.
    return static_cast<int>(std::max<std::int64_t>(0, next - NowMs()));
}

void X11RetryMaps() {
    const std::int64_t now = NowMs();
    for (X11Surface& s : X11().surfaces) {
        if (s.gone || !s.mapRetryAt || s.mapRetryAt > now) continue;
        // A window kept unmapped on another desktop counts as settled too, so it is not raised
        // again and again.
        if (TakenByManager(s)) {
            s.mapRetryAt = 0;
            continue;
        }
        XMapRaised(X11().display, s.xid);
        // The pause doubles up to its limit: requests go out about 0, 250, 750, 1750 and 3750 ms
        // after Show, then every 2000 ms.
        s.mapRetryPause = std::min(2 * s.mapRetryPause, kLastMapRetryMs);
        s.mapRetryAt = now + s.mapRetryPause;
    }
}

void X11DestroySurfaces() {
    for (X11Surface& s : X11().surfaces) Destroy(s);
    // The entries still hold the ids of destroyed windows, so they must go before anything looks
    // up a surface again.
    X11().surfaces.clear();
}
