/*
 * Appends one image after those already in data; an empty size or null pixels add nothing, not
 * even a header.
 */
#include "x11_icon.h"

void X11AppendNetWmIcon(std::vector<unsigned long>& data, int width, int height,
                        const std::uint32_t* argb) {
    if (width <= 0 || height <= 0 || !argb) return;
    data.push_back(static_cast<unsigned long>(width));
    data.push_back(static_cast<unsigned long>(height));
    data.insert(data.end(), argb, argb + static_cast<long>(width) * height);
}
