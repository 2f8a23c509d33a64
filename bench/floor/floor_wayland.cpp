// The floor a Wayland start is measured against: a bare wl_shm client that finds the labels'
// face through fontconfig, as Fenu does, and draws one Japanese string with FreeType into a
// shared-memory buffer on an xdg_toplevel. No decorations of its own, no toolkit, no synth.
//
// usage: fenu_floor_wayland [PATTERN]   (default "IPAPGothic:lang=ja"); ends on SIGTERM.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <cstring>

#include "xdg-shell-client-protocol.h"

namespace {
// Connects to the compositor, picks a font file, waits for the window's first configure, then
// paints one buffer and idles until told to stop. Listener callbacks carry the state: OnGlobal and
// OnConfigure fill the Client that main tests, while OnTerm and OnClose both set the flag that
// ends the last loop. Callbacks run only while main is inside a roundtrip or dispatch call, so
// main must make one before reading what they set.
constexpr int kWidth = 299, kHeight = 160;
constexpr char32_t kText[] = U"アコースティック・ピアノ 音量";

// The signal handler writes this between any two instructions of main, hence volatile and
// sig_atomic_t.
volatile sig_atomic_t ending = 0;
void OnTerm(int) {
    ending = 1;
}

// A pointer still null after the registry roundtrip means the compositor did not offer that
// global.
struct Client {
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* shell = nullptr;
    bool configured = false;
};

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
              uint32_t version) {
    Client* c = static_cast<Client*>(data);
    // Binding above the advertised version is a protocol error, so an offer of 6 binds 3 and an
    // offer of 2 binds 2.
    const uint32_t wanted = version < 3 ? version : 3;
    if (!std::strcmp(interface, wl_compositor_interface.name))
        c->compositor = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, wanted));
    else if (!std::strcmp(interface, wl_shm_interface.name))
        c->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    else if (!std::strcmp(interface, xdg_wm_base_interface.name))
        c->shell = static_cast<xdg_wm_base*>(
            wl_registry_bind(registry, name, &xdg_wm_base_interface, wanted));
}
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistry = {OnGlobal, OnGlobalRemove};

void OnPing(void*, xdg_wm_base* shell, uint32_t serial) {
    xdg_wm_base_pong(shell, serial);
}
const xdg_wm_base_listener kShell = {OnPing};

void OnConfigure(void* data, xdg_surface* surface, uint32_t serial) {
    // The acknowledgement has to reach the compositor before the commit that carries the first
    // buffer.
    xdg_surface_ack_configure(surface, serial);
    static_cast<Client*>(data)->configured = true;
}
const xdg_surface_listener kSurface = {OnConfigure};

// The suggested size is ignored: the buffer keeps its fixed dimensions.
void OnToplevelConfigure(void*, xdg_toplevel*, int32_t, int32_t, wl_array*) {}
void OnClose(void*, xdg_toplevel*) {
    ending = 1;
}
// This event and the next came with xdg_wm_base versions 4 and 5, so binding at most 3 keeps them
// from arriving; the listener still needs its slots filled.
void OnBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
void OnCapabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener kToplevel = {OnToplevelConfigure, OnClose, OnBounds, OnCapabilities};

// White, then the string in black, glyph by glyph.
void Draw(uint32_t* pixels, FT_Face face) {
    for (int i = 0; i < kWidth * kHeight; ++i) pixels[i] = 0xFFFFFFFF;
    int penX = 10;
    const int baseline = 30;
    for (const char32_t* c = kText; *c; ++c) {
        // A nonzero return is an error: the character is skipped and the pen stays where it was.
        if (FT_Load_Char(face, *c, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT)) continue;
        const FT_GlyphSlot g = face->glyph;
        for (unsigned y = 0; y < g->bitmap.rows; ++y) {
            for (unsigned x = 0; x < g->bitmap.width; ++x) {
                const int px = penX + g->bitmap_left + static_cast<int>(x);
                // bitmap_top counts upwards from the baseline while rows count down: a top of 10
                // starts the glyph at row 20.
                const int py = baseline - g->bitmap_top + static_cast<int>(y);
                if (px < 0 || py < 0 || px >= kWidth || py >= kHeight) continue;
                // Coverage is inverted to a grey level: 255 gives 0xFF000000, 64 gives 0xFFBFBFBF,
                // 0 gives white.
                const uint32_t ink = 255 - g->bitmap.buffer[y * g->bitmap.pitch + x];
                pixels[py * kWidth + px] = 0xFF000000 | ink << 16 | ink << 8 | ink;
            }
        }
        // Advances are in 1/64 pixel, so 768 moves the pen 12 pixels.
        penX += static_cast<int>(g->advance.x >> 6);
    }
}
}  // namespace

int main(int argc, char** argv) {
    signal(SIGTERM, OnTerm);
    wl_display* display = wl_display_connect(nullptr);
    if (!display) return 1;
    Client client;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistry, &client);
    // Returns once the server has answered everything sent so far, by which time OnGlobal has seen
    // each global.
    wl_display_roundtrip(display);
    if (!client.compositor || !client.shm || !client.shell) return 1;
    xdg_wm_base_add_listener(client.shell, &kShell, nullptr);

    FcPattern* pattern =
        FcNameParse(reinterpret_cast<const FcChar8*>(argc > 1 ? argv[1] : "IPAPGothic:lang=ja"));
    // Added before the substitutions so that fontconfig's rules and defaults see the size.
    FcPatternAddDouble(pattern, FC_PIXEL_SIZE, 12);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    // The string belongs to match, which must outlive its use in FT_New_Face.
    FcChar8* file = nullptr;
    if (!match || FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch) return 1;
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) ||
        FT_New_Face(library, reinterpret_cast<const char*>(file), 0, &face))
        return 1;
    FT_Set_Pixel_Sizes(face, 0, 12);

    wl_surface* surface = wl_compositor_create_surface(client.compositor);
    xdg_surface* shellSurface = xdg_wm_base_get_xdg_surface(client.shell, surface);
    xdg_surface_add_listener(shellSurface, &kSurface, &client);
    xdg_toplevel* toplevel = xdg_surface_get_toplevel(shellSurface);
    xdg_toplevel_add_listener(toplevel, &kToplevel, nullptr);
    xdg_toplevel_set_title(toplevel, "Fenu floor");
    // xdg-shell wants a first commit with no buffer; it prompts the configure awaited below, and
    // attaching a buffer earlier is a protocol error.
    wl_surface_commit(surface);
    while (!client.configured && wl_display_dispatch(display) >= 0) {
    }

    // Four bytes a pixel: 299 * 160 * 4 = 191360, with a stride of 1196.
    const int size = kWidth * kHeight * 4;
    const int fd = memfd_create("floor", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, size) != 0) return 1;
    // MAP_SHARED lets the compositor, which receives the same descriptor, see what Draw writes.
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    wl_shm_pool* pool = wl_shm_create_pool(client.shm, fd, size);
    wl_buffer* buffer =
        wl_shm_pool_create_buffer(pool, 0, kWidth, kHeight, kWidth * 4, WL_SHM_FORMAT_XRGB8888);
    Draw(static_cast<uint32_t*>(memory), face);
    wl_surface_attach(surface, buffer, 0, 0);
    wl_surface_damage(surface, 0, 0, kWidth, kHeight);
    wl_surface_commit(surface);
    wl_display_flush(display);
    while (!ending) {
        // The 100 ms timeout bounds the delay when SIGTERM lands between the test of the flag and
        // the poll; during the poll, the signal interrupts it.
        pollfd connection{wl_display_get_fd(display), POLLIN, 0};
        // Sends requests queued by callbacks in the previous pass, such as the pong, before
        // sleeping.
        wl_display_flush(display);
        // Dispatch would block with nothing to read, so it runs only when poll reports the socket;
        // a negative result means the connection has failed.
        if (poll(&connection, 1, 100) > 0 && wl_display_dispatch(display) < 0) break;
    }
    return 0;
}
