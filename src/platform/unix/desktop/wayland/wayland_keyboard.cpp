// The keyboard: the compositor's keymap through xkbcommon (for the modifiers' state),
// keys by their Linux input code through the physical-key table, and key repeat, which
// Wayland leaves to the client, from repeat_info.
#include <sys/mman.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "evdev_keys.h"
#include "wayland_state.h"

namespace {
using unixwin::KeyInput;

// The key events the core got since the loop last looked, for the alongside that follows
// keys (a screen reader's): only kept here, and told once the core has taken them, so that
// a note never waits for them. A keypad key, where no note is, the core has not got: the
// alongside gives it, unless the screen reader took it for a command of its own.
struct GivenKey {
    std::uint32_t code;
    std::uint32_t timeMs;
    bool pressed;
    bool withheld;
    KeyInput input;
};
constexpr int kMostGivenKeys = 64;
GivenKey givenKeys[kMostGivenKeys];
int givenKeyCount = 0;

std::uint32_t NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint32_t>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

void StopRepeat() {
    WaylandState& w = Wayland();
    w.repeating = false;
    if (w.repeatTimer < 0) return;
    itimerspec off{};
    timerfd_settime(w.repeatTimer, 0, &off, nullptr);
}

itimerspec Every(int firstMs, int thenMs) {
    itimerspec t{};
    t.it_value.tv_sec = firstMs / 1000;
    t.it_value.tv_nsec = static_cast<long>(firstMs % 1000) * 1000000;
    t.it_interval.tv_sec = thenMs / 1000;
    t.it_interval.tv_nsec = static_cast<long>(thenMs % 1000) * 1000000;
    return t;
}

// A held key repeats after the delay, rate times a second; a rate of 0 means no repeat.
// Only the key pressed last repeats, and only one the keymap says repeats (not Shift).
void StartRepeat(std::uint32_t code) {
    WaylandState& w = Wayland();
    StopRepeat();
    if (w.repeatRate <= 0 || w.repeatTimer < 0 || !w.keymap) return;
    if (!xkb_keymap_key_repeats(w.keymap, code + 8)) return;
    w.repeatingKey = code;
    w.repeating = true;
    const int every = std::max(1, 1000 / w.repeatRate);
    const itimerspec t = Every(std::max(1, w.repeatDelay), every);
    timerfd_settime(w.repeatTimer, 0, &t, nullptr);
}

void OnKeymap(void*, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size) {
    WaylandState& w = Wayland();
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
        close(fd);
        return;
    }
    void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (text == MAP_FAILED) return;
    xkb_keymap* keymap = xkb_keymap_new_from_buffer(
        w.xkb, static_cast<const char*>(text), strnlen(static_cast<const char*>(text), size),
        XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    munmap(text, size);
    if (!keymap) return;
    if (w.keyState) xkb_state_unref(w.keyState);
    if (w.keymap) xkb_keymap_unref(w.keymap);
    w.keymap = keymap;
    w.keyState = xkb_state_new(keymap);
}

// Any surface of the program's: weston hands the keyboard to the part of libdecor's frame
// that was clicked, which is the dialog's as much as its content is.
void OnEnter(void*, wl_keyboard*, std::uint32_t, wl_surface* surface, wl_array* keys) {
    WaylandState& w = Wayland();
    w.keyboardFocus = surface;
    WaylandInput input;
    input.kind = WaylandInputKind::focusIn;
    const auto* codes = static_cast<const std::uint32_t*>(keys->data);
    input.keysDown.assign(codes, codes + keys->size / sizeof(std::uint32_t));
    w.inputs.push_back(input);
}

void OnLeave(void*, wl_keyboard*, std::uint32_t, wl_surface* surface) {
    WaylandState& w = Wayland();
    if (surface && surface != w.keyboardFocus) return;
    w.keyboardFocus = nullptr;
    StopRepeat();
    WaylandInput input;
    input.kind = WaylandInputKind::focusOut;
    w.inputs.push_back(input);
}

void OnKey(void*, wl_keyboard*, std::uint32_t serial, std::uint32_t timeMs, std::uint32_t code,
           std::uint32_t state) {
    WaylandState& w = Wayland();
    if (!w.keyboardFocus) return;
    const bool pressed = state == WL_KEYBOARD_KEY_STATE_PRESSED;
    if (pressed) {
        StartRepeat(code);
    } else if (w.repeating && w.repeatingKey == code) {
        StopRepeat();
    }
    WaylandInput input;
    input.kind = WaylandInputKind::key;
    input.code = code;
    input.pressed = pressed;
    input.timeMs = timeMs;
    if (pressed) input.serial = serial;
    w.inputs.push_back(input);
}

void OnModifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
                 std::uint32_t locked, std::uint32_t group) {
    WaylandState& w = Wayland();
    if (w.keyState) xkb_state_update_mask(w.keyState, depressed, latched, locked, 0, 0, group);
}

void OnRepeatInfo(void*, wl_keyboard*, std::int32_t rate, std::int32_t delay) {
    WaylandState& w = Wayland();
    w.repeatRate = rate;
    w.repeatDelay = delay;
    if (rate <= 0) StopRepeat();
}

const wl_keyboard_listener kKeyboardListener = {OnKeymap, OnEnter,     OnLeave,
                                                OnKey,    OnModifiers, OnRepeatInfo};

bool NumLock() {
    WaylandState& w = Wayland();
    return w.keyState &&
           xkb_state_mod_name_is_active(w.keyState, XKB_MOD_NAME_NUM, XKB_STATE_MODS_EFFECTIVE) > 0;
}

bool IsModifier(std::uint8_t virtualKey) {
    return virtualKey == VK_SHIFT || virtualKey == VK_CONTROL || virtualKey == VK_MENU;
}

// Lets go of the keys held towards the core that are not in downNow (all of them when
// it is null), modifiers first, so that the others' releases are plain key releases, not
// system keys under Alt. True when any release was given.
bool ReleaseHeldKeys(const std::vector<std::uint32_t>* downNow) {
    WaylandState& w = Wayland();
    bool released = false;
    for (int modifiersFirst = 1; modifiersFirst >= 0; --modifiersFirst) {
        for (std::uint32_t code = 0; code < 256; ++code) {
            if (!w.heldKeys[code]) continue;
            if (IsModifier(w.heldKeyInput[code].virtualKey) != (modifiersFirst == 1)) continue;
            if (downNow && std::find(downNow->begin(), downNow->end(), code) != downNow->end())
                continue;
            w.heldKeys[code] = false;
            KeyInput release = w.heldKeyInput[code];
            release.down = false;
            release.repeat = false;
            unixwin::InputKey(release);
            released = true;
        }
    }
    return released;
}

HWND Dialog() {
    WaylandSurface* s = WaylandSurfaceForWindow(nullptr, false);
    return s ? s->handle : nullptr;
}
}  // namespace

void WaylandBindKeyboard() {
    WaylandState& w = Wayland();
    w.keyboard = wl_seat_get_keyboard(w.seat);
    wl_keyboard_add_listener(w.keyboard, &kKeyboardListener, nullptr);
    if (w.repeatTimer < 0)
        w.repeatTimer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
}

bool WaylandDeliverKey(const WaylandInput& in) {
    WaylandState& w = Wayland();
    if (in.code >= 256) return false;
    // Held when the keyboard came to us: no stroke of ours, so its repeats and its release
    // send nothing, and its next press is a new stroke.
    if (w.heldAway[in.code]) {
        if (!in.pressed && !in.repeat) w.heldAway[in.code] = false;
        return false;
    }
    if (in.repeat && !w.heldKeys[in.code]) return false;
    if (!in.pressed && !w.heldKeys[in.code]) return false;
    const PhysicalKey key = PhysicalKeyFromEvdev(in.code, NumLock());
    KeyInput input;
    if (!in.pressed) {
        input = w.heldKeyInput[in.code];
    } else if (key.virtualKey) {
        input.virtualKey = key.virtualKey;
        input.scanCode = key.scanCode;
        input.extended = key.extended;
    } else {
        return false;
    }
    input.down = in.pressed;
    input.repeat = in.pressed && w.heldKeys[in.code];
    w.heldKeys[in.code] = in.pressed;
    w.heldKeyInput[in.code] = input;
    // Past the bound the screen reader misses the key, and a keypad key goes as ever.
    const bool withhold = w.keysFollowed && IsOnKeypad(in.code) && givenKeyCount < kMostGivenKeys;
    if (!withhold) unixwin::InputKey(input);
    if (givenKeyCount < kMostGivenKeys)
        givenKeys[givenKeyCount++] = {in.code, in.repeat ? NowMs() : in.timeMs, in.pressed,
                                      withhold, input};
    return !withhold;
}

// Each key's keysym and modifiers as the keymap has them now (a key's modifiers change
// only between events, which the core has all taken), and what it types, else its
// keysym's name.
bool WaylandTellGivenKeys(bool (*key)(bool pressed, unsigned keysym, unsigned keycode,
                                      unsigned modifiers, unsigned timeMs, const char* text,
                                      const KeyInput* withheld)) {
    WaylandState& w = Wayland();
    bool given = false;
    for (int i = 0; i < givenKeyCount && key; ++i) {
        const GivenKey& k = givenKeys[i];
        const xkb_keycode_t keycode = k.code + 8;
        // Without a keymap yet a withheld key is still given: it has no keysym to tell.
        xkb_keysym_t keysym = XKB_KEY_NoSymbol;
        xkb_mod_mask_t modifiers = 0;
        char text[64] = {};
        if (w.keyState) {
            keysym = xkb_state_key_get_one_sym(w.keyState, keycode);
            const int length = xkb_state_key_get_utf8(w.keyState, keycode, text, sizeof text);
            const auto first = static_cast<unsigned char>(text[0]);
            if (length <= 0 || length >= static_cast<int>(sizeof text) || first < 0x20 ||
                first == 0x7F)
                xkb_keysym_get_name(keysym, text, sizeof text);
            modifiers = xkb_state_serialize_mods(w.keyState, XKB_STATE_MODS_EFFECTIVE);
        }
        given |= key(k.pressed, keysym, keycode, modifiers, k.timeMs, text,
                     k.withheld ? &k.input : nullptr);
    }
    givenKeyCount = 0;
    return given;
}

// The keyboard came to one of our surfaces (the dialog, or an opened list that holds the
// grab) or left them all. Keys held at the enter count as down and strike nothing; keys
// the core has down that are up now are released. Leaving releases every held key, as
// their releases will go to another client, and only then deactivates the dialog.
bool WaylandDeliverFocus(const WaylandInput& in) {
    WaylandState& w = Wayland();
    const HWND dialog = Dialog();
    if (in.kind == WaylandInputKind::focusOut) {
        // Passed on to another surface of ours (an opened list took the grab): no change.
        if (w.keyboardFocus) return false;
        const bool released = ReleaseHeldKeys(nullptr);
        for (bool& away : w.heldAway) away = false;
        if (!dialog) return released;
        unixwin::InputActivate(dialog, false);
        return true;
    }
    const bool released = ReleaseHeldKeys(&in.keysDown);
    for (std::uint32_t code : in.keysDown) {
        if (code < 256 && !w.heldKeys[code]) w.heldAway[code] = true;
    }
    if (!dialog || unixwin::ActiveWindow() == dialog) return released;
    unixwin::InputActivate(dialog, true);
    return true;
}

void WaylandRepeatDue() {
    WaylandState& w = Wayland();
    std::uint64_t expirations = 0;
    if (read(w.repeatTimer, &expirations, sizeof expirations) != sizeof expirations) return;
    if (!w.repeating || !w.keyboardFocus) return;
    WaylandInput input;
    input.kind = WaylandInputKind::key;
    input.code = w.repeatingKey;
    input.pressed = true;
    input.repeat = true;
    // A busy moment that let several come due sends one: repeats are not to pile up.
    w.inputs.push_back(input);
}

void WaylandCloseKeyboard() {
    WaylandState& w = Wayland();
    if (w.keyboard) wl_keyboard_destroy(w.keyboard);
    w.keyboard = nullptr;
    if (w.repeatTimer >= 0) close(w.repeatTimer);
    w.repeatTimer = -1;
    if (w.keyState) xkb_state_unref(w.keyState);
    if (w.keymap) xkb_keymap_unref(w.keymap);
    w.keyState = nullptr;
    w.keymap = nullptr;
}
