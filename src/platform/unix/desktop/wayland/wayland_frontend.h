// The Wayland front end as the desktop program starts and ends it.
#pragma once

// Connects to the compositor WAYLAND_DISPLAY names (wayland-0 when unset), learns its
// outputs' scale and hands the core the DPI and screen size; false with one line in
// reason when there is no compositor or it lacks what a window needs.
bool WaylandOpen(char* reason, int reasonSize);
// Makes this the core's front end.
void WaylandConnect();
// When fd becomes readable, the program closes as by its close box.
void WaylandCloseWhenReadable(int fd);
void WaylandClose();
