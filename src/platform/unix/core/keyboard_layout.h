// The key layout of a Japanese (JIS) keyboard, which the program's key map is made for:
// the characters keys type and the scan codes they send.
#pragma once

#include "win32_api.h"

namespace unixwin {

// The character TranslateMessage makes of a key-down, or 0 for a key that types none.
char16_t CharacterForKey(BYTE virtualKey, bool shift, bool control, bool capsLock);
// Set-1 scan code and whether it is an extended key, for front ends that have no
// scan code of their own; 0 for keys the table does not know.
WORD ScanCodeForKey(BYTE virtualKey, bool* extended);
// VK_SHIFT for VK_LSHIFT and VK_RSHIFT, and so on; any other key unchanged.
BYTE GenericModifierKey(BYTE virtualKey);

}  // namespace unixwin
