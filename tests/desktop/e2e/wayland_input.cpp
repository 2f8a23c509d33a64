// A virtual keyboard and pointer on a wlroots compositor's seat, for tests: a headless
// compositor (sway) has no input devices of its own. The keyboard carries the keymap of a
// physical keyboard (rules evdev, the model and layout given), so that keys reach the
// clients by their physical codes, as a real keyboard's do. Both are made before "ready",
// so a program started after it has them on its seat from the first; the pointer also
// gives the seat a pointer that swaymsg's cursor commands can move and press. Serves the
// X11 front end's tests under XWayland and the Wayland front end's under sway.
//
// usage: fenu_wayland_input MODEL LAYOUT, then one command a line on stdin, each
// answered with "ok" once the compositor has taken it:
//   key CODE 1|0            a key (Linux input code) down or up
//   abs X Y WIDTH HEIGHT    the pointer to X, Y of a WIDTH x HEIGHT space (the outputs')
//   rel DX DY               the pointer moved by DX, DY
//   button CODE 1|0         a button (Linux input code, 272 the left) down or up
//   keymap PATH             the keyboard's keymap from now on: the XKB keymap in that file
//   layout MODEL LAYOUT     the keyboard's keymap from now on: a physical one (rules evdev)
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

// The two unstable protocols' interfaces, declared here: Debian ships no description of them.
namespace {
const wl_interface* kNoTypes[6] = {};

const wl_message kVirtualKeyboardRequests[] = {
    {"keymap", "uhu", kNoTypes},
    {"key", "uuu", kNoTypes},
    {"modifiers", "uuuu", kNoTypes},
    {"destroy", "", kNoTypes},
};
const wl_interface kVirtualKeyboard = {"zwp_virtual_keyboard_v1", 1, 4,
                                       kVirtualKeyboardRequests,  0, nullptr};

const wl_interface* kCreateKeyboardTypes[] = {&wl_seat_interface, &kVirtualKeyboard};
const wl_message kKeyboardManagerRequests[] = {
    {"create_virtual_keyboard", "on", kCreateKeyboardTypes},
};
const wl_interface kKeyboardManager = {"zwp_virtual_keyboard_manager_v1", 1, 1,
                                       kKeyboardManagerRequests,          0, nullptr};

const wl_message kVirtualPointerRequests[] = {
    {"motion", "uff", kNoTypes},   {"motion_absolute", "uuuuu", kNoTypes},
    {"button", "uuu", kNoTypes},   {"axis", "uuf", kNoTypes},
    {"frame", "", kNoTypes},       {"axis_source", "u", kNoTypes},
    {"axis_stop", "uu", kNoTypes}, {"axis_discrete", "uufi", kNoTypes},
    {"destroy", "", kNoTypes},
};
const wl_interface kVirtualPointer = {"zwlr_virtual_pointer_v1", 1, 9,
                                      kVirtualPointerRequests,   0, nullptr};

const wl_interface* kCreatePointerTypes[] = {&wl_seat_interface, &kVirtualPointer};
const wl_message kPointerManagerRequests[] = {
    {"create_virtual_pointer", "?on", kCreatePointerTypes},
    {"destroy", "", kNoTypes},
};
const wl_interface kPointerManager = {"zwlr_virtual_pointer_manager_v1", 1, 2,
                                      kPointerManagerRequests,           0, nullptr};

enum KeyboardRequest { kKeymap, kKey };
enum PointerRequest { kMotion, kMotionAbsolute, kButton, kAxis, kFrame };

struct Globals {
    wl_seat* seat = nullptr;
    wl_proxy* keyboardManager = nullptr;
    wl_proxy* pointerManager = nullptr;
};

void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    Globals& g = *static_cast<Globals*>(data);
    if (!std::strcmp(interface, wl_seat_interface.name) && !g.seat) {
        g.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (!std::strcmp(interface, kKeyboardManager.name)) {
        g.keyboardManager =
            static_cast<wl_proxy*>(wl_registry_bind(registry, name, &kKeyboardManager, 1));
    } else if (!std::strcmp(interface, kPointerManager.name)) {
        g.pointerManager =
            static_cast<wl_proxy*>(wl_registry_bind(registry, name, &kPointerManager, 1));
    }
}

void GlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener = {Global, GlobalRemove};

uint32_t NowMs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<uint32_t>(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

// The keymap as text in a file the compositor can map: a physical keyboard's (model and
// layout), or the one in the file at path, compiled here so that it names nothing the
// compositor would have to look up.
int KeymapFile(const char* model, const char* layout, uint32_t& size, const char* path = nullptr) {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!context) return -1;
    xkb_rule_names names = {"evdev", model, layout, "", ""};
    xkb_keymap* keymap = nullptr;
    if (!path) {
        keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    } else if (FILE* file = std::fopen(path, "r")) {
        keymap = xkb_keymap_new_from_file(context, file, XKB_KEYMAP_FORMAT_TEXT_V1,
                                          XKB_KEYMAP_COMPILE_NO_FLAGS);
        std::fclose(file);
    }
    char* text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
    int fd = -1;
    if (text) {
        size = static_cast<uint32_t>(std::strlen(text) + 1);
        fd = memfd_create("keymap", MFD_CLOEXEC);
        if (fd >= 0 && write(fd, text, size) != static_cast<ssize_t>(size)) {
            close(fd);
            fd = -1;
        }
    }
    std::free(text);
    if (keymap) xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    return fd;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s MODEL LAYOUT\n", argv[0]);
        return 2;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "wayland_input: no Wayland display\n");
        return 1;
    }
    Globals g;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &g);
    wl_display_roundtrip(display);
    if (!g.seat || !g.keyboardManager || !g.pointerManager) {
        std::fprintf(stderr,
                     "wayland_input: the compositor offers no virtual keyboard or pointer\n");
        return 1;
    }
    wl_proxy* keyboard =
        wl_proxy_marshal_flags(g.keyboardManager, 0, &kVirtualKeyboard, 1, 0, g.seat, nullptr);
    wl_proxy* pointer =
        wl_proxy_marshal_flags(g.pointerManager, 0, &kVirtualPointer, 1, 0, g.seat, nullptr);
    uint32_t size = 0;
    const int keymap = KeymapFile(argv[1], argv[2], size);
    if (keymap < 0) {
        std::fprintf(stderr, "wayland_input: cannot make the %s keymap\n", argv[2]);
        return 1;
    }
    wl_proxy_marshal_flags(keyboard, kKeymap, nullptr, 1, 0, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1,
                           keymap, size);
    close(keymap);
    if (wl_display_roundtrip(display) < 0) return 1;
    std::printf("ready\n");
    std::fflush(stdout);

    char line[4096];
    while (std::fgets(line, sizeof line, stdin)) {
        char command[16] = {};
        long a = 0, b = 0, c = 0, d = 0;
        const int got = std::sscanf(line, "%15s %ld %ld %ld %ld", command, &a, &b, &c, &d);
        const std::string what = command;
        char model[64] = {}, layout[64] = {};
        if (what == "keymap" || what == "layout") {
            const bool fromFile = what == "keymap";
            std::string path = line + what.size();
            path.erase(0, path.find_first_not_of(' '));
            if (!path.empty() && path.back() == '\n') path.pop_back();
            if (!fromFile && std::sscanf(line, "%*s %63s %63s", model, layout) != 2) {
                std::fprintf(stderr, "wayland_input: cannot read: %s", line);
                return 2;
            }
            uint32_t newSize = 0;
            const int newKeymap =
                KeymapFile(model, layout, newSize, fromFile ? path.c_str() : nullptr);
            if (newKeymap < 0) {
                std::fprintf(stderr, "wayland_input: cannot make the keymap: %s", line);
                return 2;
            }
            wl_proxy_marshal_flags(keyboard, kKeymap, nullptr, 1, 0,
                                   WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, newKeymap, newSize);
            close(newKeymap);
        } else if (what == "key" && got == 3) {
            wl_proxy_marshal_flags(keyboard, kKey, nullptr, 1, 0, NowMs(), static_cast<uint32_t>(a),
                                   static_cast<uint32_t>(b));
        } else if (what == "abs" && got == 5) {
            wl_proxy_marshal_flags(pointer, kMotionAbsolute, nullptr, 1, 0, NowMs(),
                                   static_cast<uint32_t>(a), static_cast<uint32_t>(b),
                                   static_cast<uint32_t>(c), static_cast<uint32_t>(d));
            wl_proxy_marshal_flags(pointer, kFrame, nullptr, 1, 0);
        } else if (what == "rel" && got == 3) {
            wl_proxy_marshal_flags(pointer, kMotion, nullptr, 1, 0, NowMs(),
                                   wl_fixed_from_int(static_cast<int>(a)),
                                   wl_fixed_from_int(static_cast<int>(b)));
            wl_proxy_marshal_flags(pointer, kFrame, nullptr, 1, 0);
        } else if (what == "button" && got == 3) {
            wl_proxy_marshal_flags(pointer, kButton, nullptr, 1, 0, NowMs(),
                                   static_cast<uint32_t>(a), static_cast<uint32_t>(b));
            wl_proxy_marshal_flags(pointer, kFrame, nullptr, 1, 0);
        } else {
            std::fprintf(stderr, "wayland_input: cannot read: %s", line);
            return 2;
        }
        if (wl_display_roundtrip(display) < 0) return 1;
        std::printf("ok\n");
        std::fflush(stdout);
    }
    wl_display_disconnect(display);
    return 0;
}
