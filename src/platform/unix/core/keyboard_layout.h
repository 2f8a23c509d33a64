// The key layout of a Japanese (JIS) keyboard, which the program's key map is made for:
// the characters keys type and the scan codes they send.
#pragma once

#include <array>

#include "win32_api.h"

namespace unixwin {

// The character TranslateMessage makes of a key-down, or 0 for a key that types none.
char16_t CharacterForKey(BYTE virtualKey, bool shift, bool control, bool capsLock);
// Set-1 scan code and whether it is an extended key, for front ends that have no
// scan code of their own; 0 for keys the table does not know.
WORD ScanCodeForKey(BYTE virtualKey, bool* extended);
// VK_SHIFT for VK_LSHIFT and VK_RSHIFT, and so on; any other key unchanged.
BYTE GenericModifierKey(BYTE virtualKey);
// Which of the two keys a Shift, Ctrl or Alt key event is (VK_LSHIFT, VK_RSHIFT, ...), told
// apart as the platform does: the right Shift by its scan code, the right Ctrl and Alt by
// the extended bit. Any other key unchanged.
BYTE SidedModifierKey(BYTE virtualKey, WORD scanCode, bool extended);
// Records a key going down or up in a key-state table by its sided code; the generic
// modifier stays down while either of its two keys is. Returns whether the key was down.
bool RecordKeyState(std::array<bool, 256>& keys, BYTE sidedKey, bool down);

}  // namespace unixwin
