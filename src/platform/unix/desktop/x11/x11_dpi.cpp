/*
 * Loads the resource text into a temporary Xrm database and parses one value from it strictly;
 * every failure on the way gives the same default of 96.
 */
#include "x11_dpi.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {
constexpr int kDefaultDpi = 96;

// A positive number and nothing else but blanks after it.
bool ParseDpi(const std::string& text, int& dpi) {
    const char* start = text.c_str();
    char* end = nullptr;
    const double value = std::strtod(start, &end);
    if (end == start || !std::isfinite(value) || value <= 0 || value > 100000) return false;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end) return false;
    dpi = static_cast<int>(std::lround(value));
    // 0.4 passes the range test above but rounds to 0, so it is refused here.
    return dpi > 0;
}
}  // namespace

int X11DpiFromResources(const char* resources) {
    if (!resources) return kDefaultDpi;
    XrmInitialize();
    XrmDatabase database = XrmGetStringDatabase(resources);
    if (!database) return kDefaultDpi;
    char* type = nullptr;
    XrmValue value{};
    int dpi = kDefaultDpi;
    if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
        // The value points into the database, so it is copied and parsed before XrmDestroyDatabase
        // frees it.
        std::string text(value.addr, value.size);
        // The value's size counts its terminating zero.
        if (!text.empty() && text.back() == '\0') text.pop_back();
        if (!ParseDpi(text, dpi)) dpi = kDefaultDpi;
    }
    XrmDestroyDatabase(database);
    return dpi;
}
