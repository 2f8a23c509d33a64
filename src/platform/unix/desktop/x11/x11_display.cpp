#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstring>
#include <iterator>

#include "dialog_painting.h"
#include "metrics.h"
#include "x11_dpi.h"
#include "x11_font.h"
#include "x11_state.h"

namespace {
// In the order of X11Atoms' fields.
const char* const kAtomNames[] = {"WM_PROTOCOLS",
                                  "WM_DELETE_WINDOW",
                                  "_NET_WM_NAME",
                                  "_NET_WM_ICON",
                                  "UTF8_STRING",
                                  "_NET_WM_WINDOW_TYPE",
                                  "_NET_WM_WINDOW_TYPE_DIALOG",
                                  "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
                                  "_NET_SUPPORTING_WM_CHECK",
                                  "_NET_WM_PID",
                                  "_MOTIF_WM_HINTS",
                                  "WM_STATE"};

// One round trip for them all, where one each took 0.8 ms before the window could map.
X11Atoms InternAtoms(Display* display) {
    Atom atoms[std::size(kAtomNames)] = {};
    static_assert(sizeof atoms == sizeof(X11Atoms), "a name for each of X11Atoms' fields");
    XInternAtoms(display, const_cast<char**>(kAtomNames), static_cast<int>(std::size(kAtomNames)),
                 False, atoms);
    X11Atoms named;
    std::memcpy(&named, atoms, sizeof named);
    return named;
}

// Takes 0xRRGGBB and widens each 8-bit channel to the 16 bits XRender wants. Multiplying by 0x101
// repeats the byte, so 0x80 becomes 0x8080 and 0xFF becomes 0xFFFF, full intensity; a shift by 8
// would stop at 0xFF00.
void Allocate(XftColor* color, unsigned rgb) {
    XRenderColor value;
    value.red = static_cast<unsigned short>((rgb >> 16 & 0xFF) * 0x101);
    value.green = static_cast<unsigned short>((rgb >> 8 & 0xFF) * 0x101);
    value.blue = static_cast<unsigned short>((rgb & 0xFF) * 0x101);
    value.alpha = 0xFFFF;
    X11State& x = X11();
    XftColorAllocValue(x.display, x.visual, x.colormap, &value, color);
}

// Num Lock is whichever modifier the server binds its key to, usually Mod2.
unsigned NumLockMask(Display* display) {
    const unsigned mask = XkbKeysymToModifiers(display, XK_Num_Lock);
    // Zero means that no modifier carries the key.
    return mask ? mask : Mod2Mask;
}
}  // namespace

X11State& X11() {
    static X11State state;
    return state;
}

bool X11OpenDisplay(char* reason, int reasonSize) {
    X11State& x = X11();
    x.display = XOpenDisplay(nullptr);
    if (!x.display) {
        const char* name = XDisplayName(nullptr);
        std::snprintf(reason, reasonSize, "cannot open the X display %s",
                      name && *name ? name : "(DISPLAY is not set)");
        return false;
    }
    X11InstallErrorHandlers();
    x.screen = DefaultScreen(x.display);
    x.root = RootWindow(x.display, x.screen);
    x.visual = DefaultVisual(x.display, x.screen);
    x.colormap = DefaultColormap(x.display, x.screen);
    x.depth = DefaultDepth(x.display, x.screen);
    // The desktop's scale, before anything is measured: the font's size follows it.
    unixwin::SetDpi(X11DpiFromResources(XResourceManagerString(x.display)));
    // 12 pixels at 96 DPI gives the layer's dialog metrics: 6 pixels average width, 13
    // pixels a line; they grow together with the DPI.
    x.font = X11OpenJapaneseFont(x.display, x.screen, unixwin::DialogFontPixels());
    // Playing needs no text: without a Japanese face the labels make do with another.
    if (!x.font) {
        x.font = X11OpenFallbackFont(x.display, x.screen, unixwin::DialogFontPixels());
        std::fprintf(stderr,
                     "fenu: no font that draws Japanese (install fonts-ipafont-gothic or "
                     "fonts-noto-cjk); %s%s\n",
                     x.font ? "the labels use " : "no font at all, the window shows no text",
                     x.font ? X11FontFamily(x.font) : "");
    }
    x.atoms = InternAtoms(x.display);
    X11Colors& c = x.colors;
    using painting::Ink;
    using painting::InkRgb;
    Allocate(&c.face, InkRgb(Ink::face));
    Allocate(&c.shadow, InkRgb(Ink::shadow));
    Allocate(&c.darkShadow, InkRgb(Ink::darkShadow));
    Allocate(&c.highlight, InkRgb(Ink::highlight));
    Allocate(&c.window, InkRgb(Ink::window));
    Allocate(&c.text, InkRgb(Ink::text));
    Allocate(&c.selection, InkRgb(Ink::selection));
    Allocate(&c.selectionText, InkRgb(Ink::selectionText));
    Allocate(&c.focus, InkRgb(Ink::focus));
    Allocate(&c.arrow, InkRgb(Ink::arrow));
    // A held key then repeats as key presses alone, without a release between them.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(x.display, True, &supported);
    x.detectableRepeat = supported;
    x.repeatPairsSeen = !supported;
    x.numLockMask = NumLockMask(x.display);
    X11UseKeyRepeatFlags();
    X11WatchKeymap();
    unixwin::SetScreenSize(DisplayWidth(x.display, x.screen), DisplayHeight(x.display, x.screen));
    return true;
}

// A second call returns at once, as the display is null by then.
void X11CloseDisplay() {
    X11State& x = X11();
    if (!x.display) return;
    X11DestroySurfaces();
    if (x.font) XftFontClose(x.display, x.font);
    XCloseDisplay(x.display);
    x.display = nullptr;
}

bool X11HasWindowManager() {
    X11State& x = X11();
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    // A property of another type also returns Success, but with no items, hence the test of count.
    const bool found =
        XGetWindowProperty(x.display, x.root, x.atoms.netSupportingWmCheck, 0, 1, False, XA_WINDOW,
                           &type, &format, &count, &after, &data) == Success &&
        count == 1;
    if (data) XFree(data);
    return found;
}
