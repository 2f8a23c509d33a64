// The dialog to the desktop's assistive technologies (screen readers, magnifiers) through
// AT-SPI, its accessibility bus. Spoken directly with libdbus on one connection that the
// front end's own loop serves: no thread, no GLib loop, and no call that waits for the bus.
// Without an accessibility bus every call here is a cheap no-op.
#pragma once

#include <cstdint>

#include "frontend.h"

namespace unixwin {

struct AccessibilitySettings {
    const char* applicationName = "";
    const char* version = "";
    // Where the front end's pixels are in screen coordinates (X11); false when it knows
    // only the windows' own (Wayland): then extents are given relative to the top level.
    bool screenCoordinates = true;
};

// Begins looking for the accessibility bus (the session bus's org.a11y.Bus, or
// AT_SPI_BUS_ADDRESS). Returns at once: the registration finishes in AccessibilityServe.
// Says nothing when there is no bus.
void AccessibilityStart(const AccessibilitySettings& settings);

// The descriptor to watch and the poll events wanted on it (POLLIN, with POLLOUT while
// something waits to be written); -1 when there is no connection.
int AccessibilityPollFd(short* events);

// Reads and answers what the bus sent, performs the actions asked for, and reports what
// changed in the windows since the last call. Never waits. True when an action reached
// the program (a message may be waiting for it).
bool AccessibilityServe();

// A key press or release as the front end got it, in X's terms (a Wayland compositor's
// keymap uses the same): keysym, keycode, the modifiers' state, the event's time in ms,
// and what the key types (UTF-8) or, for a key that types nothing, its keysym's name.
struct AccessibilityKey {
    bool pressed = false;
    std::uint32_t keysym = 0;
    std::uint32_t keycode = 0;
    std::uint32_t modifiers = 0;
    std::uint32_t timeMs = 0;
    char text[32] = {};
};

// Hands the key to the registry's device event controller, where screen readers hear keys
// and run their commands. withheld is null for a key the program has been given already:
// nothing here waits, and whether a reader consumed the key is not asked. Otherwise it is
// a key the program plays nothing for that a reader's commands are on (the keypad's): it
// reaches the program in a later serve unless a reader consumed it, as a toolkit withholds
// a consumed key, and true means it has reached the program now (no registry to ask, one
// that missed its last answer, or a bus that has stopped reading).
bool AccessibilityKeyEvent(const AccessibilityKey& key, const KeyInput* withheld);

// ms until a withheld key is given to the program without its answer; -1 when none waits.
int AccessibilityTimeoutMs();

void AccessibilityStop();

}  // namespace unixwin
