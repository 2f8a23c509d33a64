// Text between the platform's UTF-16 and the UTF-8 of X11 and ALSA.
#pragma once

#include <cstddef>
#include <string>

// Stops before a character that would not fit in maxUnits, so that a surrogate pair is
// never cut in half; a malformed byte becomes U+FFFD.
std::u16string Utf16FromUtf8(const char* utf8, std::size_t maxUnits);

// A lone surrogate becomes U+FFFD.
std::string Utf8FromUtf16(const std::u16string& text);
