// A shim preloaded into a program being started (LD_PRELOAD), for the start-up split: the
// moment main is near (this library's constructor runs after every other library is loaded
// and relocated), the time the main thread spends in fontconfig, in opening a face, in
// interning atoms and in the sequencer's probe before the window is mapped, and in libdecor
// (which loads its frame plugin, and whose plugin draws the frame) before the first frame;
// the map request
// (X11: XMapWindow or XMapRaised; Wayland: a surface's first commit), and the first frame
// after it (X11: the first copy to a window, or a string drawn straight on it; Wayland: the
// first commit of a surface with a buffer attached). Written to FENU_MARKS_FILE at the first
// frame, in ns of CLOCK_MONOTONIC.
#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client-core.h>
#include <wayland-util.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

struct wl_surface;
struct libdecor;
struct libdecor_interface;
struct libdecor_frame;
struct libdecor_frame_interface;
struct libdecor_state;
struct libdecor_configuration;

namespace {
enum Phase { fontconfig, face, atoms, probes, decor, kPhases };
const char* const kPhaseNames[] = {"fontconfig", "face", "atoms", "probes", "decor"};
long long spent[kPhases];
long long mainAt = 0, mapAt = 0, frameAt = 0;
bool written = false;
thread_local int depth = 0;

long long Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

bool OnMainThread() {
    return syscall(SYS_gettid) == getpid();
}

void Write() {
    const char* path = std::getenv("FENU_MARKS_FILE");
    if (written || !path) return;
    written = true;
    if (std::FILE* out = std::fopen(path, "w")) {
        std::fprintf(out, "main %lld\nmap_request %lld\nfirst_frame %lld\n", mainAt, mapAt,
                     frameAt);
        for (int i = 0; i < kPhases; ++i) std::fprintf(out, "%s %lld\n", kPhaseNames[i], spent[i]);
        std::fclose(out);
    }
}

__attribute__((constructor)) void AtMain() {
    mainAt = Now();
}

// Times the outermost wrapped call on the main thread before the map; calls inside it (Xft
// asks fontconfig) count as the outer one's.
template <typename F>
auto Timed(Phase phase, F call) {
    // libdecor's work goes on after the first commit, until the first frame.
    const bool counted = depth == 0 && !(phase == decor ? frameAt : mapAt) && OnMainThread();
    ++depth;
    const long long start = counted ? Now() : 0;
    auto result = call();
    if (counted) spent[phase] += Now() - start;
    --depth;
    return result;
}

template <typename T>
T Next(const char* name) {
    return reinterpret_cast<T>(dlsym(RTLD_NEXT, name));
}
}  // namespace

#define WRAP(phase, result, name, parameters, arguments)      \
    extern "C" result name parameters {                       \
        static auto real = Next<result(*) parameters>(#name); \
        return Timed(phase, [&] { return real arguments; });  \
    }

WRAP(fontconfig, FcBool, FcInit, (void), ())
WRAP(fontconfig, FcBool, FcConfigSubstitute, (FcConfig * c, FcPattern* p, FcMatchKind k), (c, p, k))
WRAP(fontconfig, FcPattern*, FcFontMatch, (FcConfig * c, FcPattern* p, FcResult* r), (c, p, r))
WRAP(fontconfig, FcPattern*, FcNameParse, (const FcChar8* name), (name))
WRAP(fontconfig, FcConfig*, FcInitLoadConfigAndFonts, (void), ())
WRAP(face, XftFont*, XftFontOpenPattern, (Display * d, FcPattern* p), (d, p))
WRAP(face, FT_Error, FT_New_Face, (FT_Library l, const char* p, FT_Long i, FT_Face* f),
     (l, p, i, f))
WRAP(face, FT_Error, FT_Open_Face, (FT_Library l, const FT_Open_Args* a, FT_Long i, FT_Face* f),
     (l, a, i, f))
WRAP(atoms, Atom, XInternAtom, (Display * d, const char* n, Bool o), (d, n, o))
WRAP(atoms, Status, XInternAtoms, (Display * d, char** n, int c, Bool o, Atom* a), (d, n, c, o, a))
// libdecor loads its frame plugin (and the plugin its libraries) in libdecor_new.
WRAP(decor, libdecor*, libdecor_new, (wl_display * d, libdecor_interface* i), (d, i))
WRAP(decor, libdecor_frame*, libdecor_decorate,
     (libdecor * c, wl_surface* s, libdecor_frame_interface* i, void* u), (c, s, i, u))
WRAP(decor, int, libdecor_dispatch, (libdecor * c, int t), (c, t))
extern "C" void libdecor_frame_commit(libdecor_frame* f, libdecor_state* s,
                                      libdecor_configuration* c) {
    static auto real = Next<void (*)(libdecor_frame*, libdecor_state*, libdecor_configuration*)>(
        "libdecor_frame_commit");
    Timed(decor, [&] {
        real(f, s, c);
        return 0;
    });
}
extern "C" void libdecor_frame_map(libdecor_frame* f) {
    static auto real = Next<void (*)(libdecor_frame*)>("libdecor_frame_map");
    Timed(decor, [&] {
        real(f);
        return 0;
    });
}
WRAP(probes, int, snd_seq_open, (snd_seq_t * *s, const char* n, int t, int m), (s, n, t, m))

extern "C" int XMapWindow(Display* d, Window w) {
    static auto real = Next<int (*)(Display*, Window)>("XMapWindow");
    if (!mapAt && OnMainThread()) mapAt = Now();
    return real(d, w);
}

extern "C" int XMapRaised(Display* d, Window w) {
    static auto real = Next<int (*)(Display*, Window)>("XMapRaised");
    if (!mapAt && OnMainThread()) mapAt = Now();
    return real(d, w);
}

namespace {
void Frame() {
    if (!mapAt || frameAt) return;
    frameAt = Now();
    Write();
}
}  // namespace

extern "C" int XCopyArea(Display* d, Drawable s, Drawable t, GC g, int x, int y, unsigned w,
                         unsigned h, int tx, int ty) {
    static auto real =
        Next<int (*)(Display*, Drawable, Drawable, GC, int, int, unsigned, unsigned, int, int)>(
            "XCopyArea");
    const int result = real(d, s, t, g, x, y, w, h, tx, ty);
    Frame();
    return result;
}

extern "C" void XftDrawStringUtf8(XftDraw* draw, const XftColor* color, XftFont* font, int x, int y,
                                  const FcChar8* text, int length) {
    static auto real =
        Next<void (*)(XftDraw*, const XftColor*, XftFont*, int, int, const FcChar8*, int)>(
            "XftDrawStringUtf8");
    real(draw, color, font, x, y, text, length);
    Frame();
}

// Every request of every Wayland object passes here: its arguments are read by the message's
// signature (as libwayland itself reads them) and handed on as an array.
extern "C" wl_proxy* wl_proxy_marshal_flags(wl_proxy* proxy, uint32_t opcode,
                                            const wl_interface* interface, uint32_t version,
                                            uint32_t flags, ...) {
    using Array =
        wl_proxy* (*)(wl_proxy*, uint32_t, const wl_interface*, uint32_t, uint32_t, wl_argument*);
    static auto real = Next<Array>("wl_proxy_marshal_array_flags");
    // A proxy begins with its object, which begins with its interface.
    const wl_interface* own = *reinterpret_cast<const wl_interface* const*>(proxy);
    wl_argument args[20] = {};
    int count = 0;
    va_list list;
    va_start(list, flags);
    for (const char* c = own->methods[opcode].signature; *c && count < 20; ++c) {
        switch (*c) {
        case 'i':
        case 'h':
        case 'f':
            args[count++].i = va_arg(list, int32_t);
            break;
        case 'u':
            args[count++].u = va_arg(list, uint32_t);
            break;
        case 's':
            args[count++].s = va_arg(list, const char*);
            break;
        case 'o':
        case 'n':
            args[count++].o = va_arg(list, wl_object*);
            break;
        case 'a':
            args[count++].a = va_arg(list, wl_array*);
            break;
        default:
            break;  // '?' and the version a type is new in
        }
    }
    va_end(list);
    static wl_proxy* withBuffer[16];
    if (std::strcmp(own->name, "wl_surface") == 0 && OnMainThread()) {
        if (opcode == 1 && args[0].o) {  // attach
            for (wl_proxy*& slot : withBuffer) {
                if (slot == proxy) break;
                if (!slot) {
                    slot = proxy;
                    break;
                }
            }
        } else if (opcode == 6) {  // commit
            if (!mapAt) mapAt = Now();
            for (wl_proxy* slot : withBuffer) {
                if (slot == proxy) Frame();
            }
        }
    }
    return real(proxy, opcode, interface, version, flags, args);
}
