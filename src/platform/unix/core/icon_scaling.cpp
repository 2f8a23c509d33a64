// Icons at the DPI: the program loads them at 96-DPI sizes, and a larger screen shows
// them larger, from the resource's own image of that size when it has one.
#include <algorithm>
#include <cmath>

#include "window_core.h"

namespace unixwin {
namespace {
bool IsSize(const IconImage& image, int width, int height) {
    return image.width == width && image.height == height;
}

// The smallest image at least as large as wanted; else the largest there is.
const IconImage* Source(const Icon& icon, int width, int height) {
    const IconImage* best = nullptr;
    for (const IconImage& image : icon.group) {
        if (image.width <= 0 || image.height <= 0) continue;
        const bool big = image.width >= width && image.height >= height;
        if (!best) {
            best = &image;
            continue;
        }
        const bool bestBig = best->width >= width && best->height >= height;
        if (big != bestBig) {
            if (big) best = &image;
        } else if (big ? image.width < best->width : image.width > best->width) {
            best = &image;
        }
    }
    return best ? best : &icon.loaded;
}

// A box filter: each pixel averages the part of the source it covers, weighting colour
// by alpha so that transparent pixels lend no colour to the edges. At a whole-number
// enlargement each pixel lies inside one source pixel, so the drawing stays sharp.
IconImage Resample(const IconImage& from, int width, int height) {
    IconImage to{width, height, std::vector<std::uint32_t>(std::size_t(width) * height)};
    const double sx = double(from.width) / width, sy = double(from.height) / height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double sum[4] = {0, 0, 0, 0}, area = 0;
            const double x0 = x * sx, x1 = (x + 1) * sx, y0 = y * sy, y1 = (y + 1) * sy;
            for (int v = int(y0); v < from.height && v < y1; ++v) {
                const double wy = std::min<double>(v + 1, y1) - std::max<double>(v, y0);
                for (int u = int(x0); u < from.width && u < x1; ++u) {
                    const double w = wy * (std::min<double>(u + 1, x1) - std::max<double>(u, x0));
                    const std::uint32_t p = from.argb[std::size_t(v) * from.width + u];
                    const double alpha = (p >> 24) / 255.0;
                    sum[0] += w * (p >> 24);
                    for (int c = 1; c < 4; ++c) sum[c] += w * alpha * (p >> (24 - 8 * c) & 0xFF);
                    area += w;
                }
            }
            std::uint32_t pixel = 0;
            if (area > 0 && sum[0] > 0) {
                const double alpha = sum[0] / area;
                pixel = std::uint32_t(std::lround(alpha)) << 24;
                for (int c = 1; c < 4; ++c) {
                    const double value = sum[c] / area * 255.0 / alpha;
                    pixel |= std::uint32_t(std::clamp(std::lround(value), 0L, 255L))
                             << (24 - 8 * c);
                }
            }
            to.argb[std::size_t(y) * width + x] = pixel;
        }
    }
    return to;
}
}  // namespace

IconImage IconForDpi(const Icon& icon) {
    const int width = ScaleForDpi(icon.loaded.width), height = ScaleForDpi(icon.loaded.height);
    if (IsSize(icon.loaded, width, height)) return icon.loaded;
    for (const IconImage& image : icon.group) {
        if (IsSize(image, width, height)) return image;
    }
    const IconImage* source = Source(icon, width, height);
    if (source->width <= 0 || source->height <= 0) return icon.loaded;
    return Resample(*source, width, height);
}

}  // namespace unixwin
