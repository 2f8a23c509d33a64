/*
 * Compares two zero-terminated names one UTF-16 unit at a time, stopping at the first difference
 * or the shared terminator.
 */
#include "midi/device_selection.h"

namespace {
char16_t FoldAsciiLetter(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}
}  // namespace

bool DeviceNamesEqual(const char16_t* a, const char16_t* b) {
    for (;; ++a, ++b) {
        if (FoldAsciiLetter(*a) != FoldAsciiLetter(*b)) return false;
        if (*a == 0) return true;
    }
}
