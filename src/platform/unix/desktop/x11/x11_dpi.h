// The screen's DPI as the desktop tells X clients: the Xft.dpi resource, which GNOME and
// KDE set to 144 or 192 on screens scaled to 150 or 200 %.
#pragma once

// The DPI a resource manager string (XResourceManagerString, the RESOURCE_MANAGER
// property's text) gives in Xft.dpi, rounded to a whole number; 96 when the string is
// null, lacks the resource or holds no number in it.
int X11DpiFromResources(const char* resources);
