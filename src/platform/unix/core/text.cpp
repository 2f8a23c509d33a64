/*
 * Moves UTF-16 text between nullable pointers, strings and fixed buffers.
 */
#include "text.h"

#include <algorithm>

namespace unixwin {

std::u16string TextFrom(LPCWSTR text) {
    return text ? std::u16string(text) : std::u16string();
}

int CopyText(const std::u16string& text, LPWSTR buffer, int capacity) {
    if (!buffer || capacity <= 0) return 0;
    // One unit is reserved for the zero: a capacity of 4 takes three units, a capacity of 1 none.
    const int count = std::min(static_cast<int>(text.size()), capacity - 1);
    std::copy(text.begin(), text.begin() + count, buffer);
    buffer[count] = 0;
    return count;
}

char16_t FoldAscii(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

}  // namespace unixwin
