// The floor a start is measured against: a bare Xlib + Xft window that finds the labels' face
// through fontconfig, as Fenu does, and draws one Japanese string in it. Nothing else: no
// toolkit, no synth, no sound.
//
// usage: fenu_floor_x11 [PATTERN]   (default "IPAPGothic:lang=ja", the face Fenu draws with
// on the machines measured); ends on SIGTERM.
#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>

#include <cstdio>
#include <cstring>

namespace {
volatile sig_atomic_t ending = 0;
void OnTerm(int) {
    ending = 1;
}
constexpr char kText[] = "アコースティック・ピアノ 音量";
}  // namespace

int main(int argc, char** argv) {
    signal(SIGTERM, OnTerm);
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 1;
    const int screen = DefaultScreen(display);
    FcPattern* pattern =
        FcNameParse(reinterpret_cast<const FcChar8*>(argc > 1 ? argv[1] : "IPAPGothic:lang=ja"));
    FcPatternAddDouble(pattern, FC_PIXEL_SIZE, 12);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    XftDefaultSubstitute(display, screen, pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    XftFont* font = match ? XftFontOpenPattern(display, match) : nullptr;
    if (!font) return 1;
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 299, 160,
                                              0, 0, WhitePixel(display, screen));
    XStoreName(display, window, "Fenu floor");
    XSelectInput(display, window, ExposureMask);
    XMapWindow(display, window);
    XftDraw* draw = XftDrawCreate(display, window, DefaultVisual(display, screen),
                                  DefaultColormap(display, screen));
    XftColor ink;
    XRenderColor black{0, 0, 0, 0xFFFF};
    XftColorAllocValue(display, DefaultVisual(display, screen), DefaultColormap(display, screen),
                       &black, &ink);
    while (!ending) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == Expose && event.xexpose.count == 0) {
            XftDrawStringUtf8(draw, &ink, font, 10, 30, reinterpret_cast<const FcChar8*>(kText),
                              static_cast<int>(std::strlen(kText)));
            XFlush(display);
        }
    }
    return 0;
}
