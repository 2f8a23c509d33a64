// UTF-16 strings across the message boundary.
#pragma once

#include <string>

#include "win32_api.h"

namespace unixwin {

std::u16string TextFrom(LPCWSTR text);  // empty for null
// Copies as much as fits with its terminating zero; returns the units copied.
int CopyText(const std::u16string& text, LPWSTR buffer, int capacity);
// ASCII A-Z folded to a-z, nothing else.
char16_t FoldAscii(char16_t c);

}  // namespace unixwin
