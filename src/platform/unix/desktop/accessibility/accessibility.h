// The dialog to the desktop's assistive technologies (screen readers, magnifiers) through
// AT-SPI, its accessibility bus. Spoken directly with libdbus on one connection that the
// front end's own loop serves: no thread, no GLib loop, and no call that waits for the bus.
// Without an accessibility bus every call here is a cheap no-op.
#pragma once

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

void AccessibilityStop();

}  // namespace unixwin
