// The desktop's scale as the X resources give it: Xft.dpi in the resource manager string.
#include <gtest/gtest.h>

#include "x11_dpi.h"

namespace {
TEST(X11Dpi, ReadsXftDpiFromTheResourceString) {
    const struct {
        const char* resources;
        int dpi;
    } cases[] = {
        {nullptr, 96},
        {"", 96},
        {"Xft.dpi:\t192\n", 192},
        {"Xft.antialias:\t1\nXft.hinting:\t1\nXft.dpi:\t144\nXcursor.size:\t48\n", 144},
        {"Xft.dpi: 96\n", 96},
        {"Xft.dpi: 168.0\n", 168},
        {"Xft.dpi: 143.6\n", 144},
        {"Xft*dpi: 120\n", 120},      // a wildcard binding matches as for Xft itself
        {"Xcursor.dpi: 192\n", 96},   // another program's resource
        {"Xft.dpiScale: 192\n", 96},  // another resource of Xft's
        {"Xft.dpi: large\n", 96},     // no number
        {"Xft.dpi: 192 dots\n", 96},  // more than a number
        {"Xft.dpi: -192\n", 96},      // not a resolution
        {"Xft.dpi: 0\n", 96},
        {"Xft.dpi: 144\nXft.dpi: 192\n", 192},  // the later line wins, as in xrdb
    };
    for (const auto& c : cases) {
        EXPECT_EQ(X11DpiFromResources(c.resources), c.dpi)
            << (c.resources ? c.resources : "(null)");
    }
}
}  // namespace
