// _NET_WM_ICON: the window's icons as the desktop shows them in task bars and switchers.
#pragma once

#include <cstdint>
#include <vector>

// Appends one image to the property's data: width, height, then the pixels rows top
// first as 0xAARRGGBB, each a CARDINAL (which Xlib passes as a long).
void X11AppendNetWmIcon(std::vector<unsigned long>& data, int width, int height,
                        const std::uint32_t* argb);
