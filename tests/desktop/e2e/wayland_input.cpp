// A keyboard and a pointer for a headless wlroots compositor (sway), which has none: a
// virtual keyboard with the keymap of the layout named on the command line, and a virtual
// pointer that swaymsg's cursor commands then move and press. Both are made before the
// program under test starts, so that its seat has them from the first; keys come from
// standard input, one line each, "key CODE 1" or "key CODE 0" (Linux input codes), and each
// line is answered with "ok" once the compositor has taken it. "ready" says both exist.
//
// usage: fenu_wayland_input LAYOUT MODEL
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace {
wl_seat* seat = nullptr;
zwp_virtual_keyboard_manager_v1* keyboards = nullptr;
zwlr_virtual_pointer_manager_v1* pointers = nullptr;

void OnGlobal(void*, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t) {
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !seat) {
        seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
        keyboards = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    } else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
        pointers = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    }
}
void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistry = {OnGlobal, OnGlobalRemove};

// The keymap as text in a sealed-off file, as the compositor maps it.
int KeymapFile(const char* layout, const char* model, std::uint32_t* size) {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_rule_names names{};
    names.layout = layout;
    names.model = model;
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap) return -1;
    char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    *size = static_cast<std::uint32_t>(std::strlen(text) + 1);
    const int fd = memfd_create("fenu-test-keymap", MFD_CLOEXEC);
    const bool written = fd >= 0 && write(fd, text, *size) == static_cast<ssize_t>(*size);
    std::free(text);
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    if (!written) {
        if (fd >= 0) close(fd);
        return -1;
    }
    return fd;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fenu_wayland_input LAYOUT MODEL\n");
        return 2;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "fenu_wayland_input: no compositor\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistry, nullptr);
    wl_display_roundtrip(display);
    if (!seat || !keyboards || !pointers) {
        std::fprintf(stderr, "fenu_wayland_input: the compositor has no virtual input\n");
        return 1;
    }
    std::uint32_t size = 0;
    const int keymap = KeymapFile(argv[1], argv[2], &size);
    if (keymap < 0) {
        std::fprintf(stderr, "fenu_wayland_input: no keymap for %s\n", argv[1]);
        return 1;
    }
    zwp_virtual_keyboard_v1* keyboard =
        zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(keyboards, seat);
    zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, keymap, size);
    close(keymap);
    zwlr_virtual_pointer_v1* pointer =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(pointers, seat);
    if (wl_display_roundtrip(display) < 0) return 1;
    std::puts("ready");
    std::fflush(stdout);
    char line[128];
    std::uint32_t time = 0;
    while (std::fgets(line, sizeof line, stdin)) {
        unsigned code = 0, down = 0;
        if (std::sscanf(line, "key %u %u", &code, &down) != 2) continue;
        time += 10;
        zwp_virtual_keyboard_v1_key(
            keyboard, time, code,
            down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
        if (wl_display_roundtrip(display) < 0) return 1;
        std::puts("ok");
        std::fflush(stdout);
    }
    zwlr_virtual_pointer_v1_destroy(pointer);
    zwp_virtual_keyboard_v1_destroy(keyboard);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
