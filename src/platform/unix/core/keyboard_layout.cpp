/*
 * Translates virtual keys into characters and scan codes by searching two constant tables, and
 * maps modifier keys between their generic and their left or right codes. The lookups keep no
 * state: Shift, Ctrl and Caps Lock come in as arguments, and the key table that RecordKeyState
 * updates belongs to the caller. In messages.cpp a fetched key message goes through
 * SidedModifierKey into RecordKeyState, and TranslateMessage then reads the generic entries of
 * that table for CharacterForKey. A key message must therefore be recorded before it is
 * translated.
 */
#include "keyboard_layout.h"

namespace unixwin {
namespace {
// A character of 0 means the key types nothing in that shift state, as for '0' with Shift.
struct KeyCharacters {
    BYTE virtualKey;
    char16_t plain;
    char16_t shifted;
};

// The symbol keys and digit row of the JIS layout.
constexpr KeyCharacters kSymbolKeys[] = {
    {'1', u'1', u'!'},          {'2', u'2', u'"'},
    {'3', u'3', u'#'},          {'4', u'4', u'$'},
    {'5', u'5', u'%'},          {'6', u'6', u'&'},
    {'7', u'7', u'\''},         {'8', u'8', u'('},
    {'9', u'9', u')'},          {'0', u'0', 0},
    {VK_OEM_MINUS, u'-', u'='}, {VK_OEM_7, u'^', u'~'},
    {VK_OEM_5, u'\\', u'|'},    {VK_OEM_3, u'@', u'`'},
    {VK_OEM_4, u'[', u'{'},     {VK_OEM_PLUS, u';', u'+'},
    {VK_OEM_1, u':', u'*'},     {VK_OEM_6, u']', u'}'},
    {VK_OEM_COMMA, u',', u'<'}, {VK_OEM_PERIOD, u'.', u'>'},
    {VK_OEM_2, u'/', u'?'},     {VK_OEM_102, u'\\', u'_'},
    {VK_SPACE, u' ', u' '},     {VK_RETURN, u'\r', u'\r'},
    {VK_BACK, 0x08, 0x08},      {VK_TAB, u'\t', u'\t'},
    {VK_ESCAPE, 0x1B, 0x1B},
};

struct KeyScanCode {
    BYTE virtualKey;
    WORD scanCode;
    bool extended;
};

// Holds the generic VK_SHIFT, VK_CONTROL and VK_MENU but not their sided codes, so VK_RSHIFT is
// not found here unless GenericModifierKey folds it first.
constexpr KeyScanCode kScanCodes[] = {
    {VK_ESCAPE, 0x01, false}, {'1', 0x02, false},          {'2', 0x03, false},
    {'3', 0x04, false},       {'4', 0x05, false},          {'5', 0x06, false},
    {'6', 0x07, false},       {'7', 0x08, false},          {'8', 0x09, false},
    {'9', 0x0A, false},       {'0', 0x0B, false},          {VK_OEM_MINUS, 0x0C, false},
    {VK_OEM_7, 0x0D, false},  {VK_BACK, 0x0E, false},      {VK_TAB, 0x0F, false},
    {'Q', 0x10, false},       {'W', 0x11, false},          {'E', 0x12, false},
    {'R', 0x13, false},       {'T', 0x14, false},          {'Y', 0x15, false},
    {'U', 0x16, false},       {'I', 0x17, false},          {'O', 0x18, false},
    {'P', 0x19, false},       {VK_OEM_3, 0x1A, false},     {VK_OEM_4, 0x1B, false},
    {VK_RETURN, 0x1C, false}, {VK_CONTROL, 0x1D, false},   {'A', 0x1E, false},
    {'S', 0x1F, false},       {'D', 0x20, false},          {'F', 0x21, false},
    {'G', 0x22, false},       {'H', 0x23, false},          {'J', 0x24, false},
    {'K', 0x25, false},       {'L', 0x26, false},          {VK_OEM_PLUS, 0x27, false},
    {VK_OEM_1, 0x28, false},  {VK_SHIFT, 0x2A, false},     {VK_OEM_6, 0x2B, false},
    {'Z', 0x2C, false},       {'X', 0x2D, false},          {'C', 0x2E, false},
    {'V', 0x2F, false},       {'B', 0x30, false},          {'N', 0x31, false},
    {'M', 0x32, false},       {VK_OEM_COMMA, 0x33, false}, {VK_OEM_PERIOD, 0x34, false},
    {VK_OEM_2, 0x35, false},  {VK_MENU, 0x38, false},      {VK_SPACE, 0x39, false},
    {VK_F4, 0x3E, false},     {VK_F10, 0x44, false},       {VK_HOME, 0x47, true},
    {VK_UP, 0x48, true},      {VK_PRIOR, 0x49, true},      {VK_LEFT, 0x4B, true},
    {VK_RIGHT, 0x4D, true},   {VK_END, 0x4F, true},        {VK_DOWN, 0x50, true},
    {VK_NEXT, 0x51, true},    {VK_OEM_102, 0x73, false},   {VK_OEM_5, 0x7D, false},
};
}  // namespace

char16_t CharacterForKey(BYTE virtualKey, bool shift, bool control, bool capsLock) {
    if (virtualKey >= 'A' && virtualKey <= 'Z') {
        // Ctrl is tested before Shift and Caps Lock and overrides both: Ctrl+C gives 'C' - 'A' + 1
        // = 3.
        if (control) return static_cast<char16_t>(virtualKey - 'A' + 1);
        // Shift and Caps Lock cancel each other, so with both on a letter is lowercase.
        const bool upper = shift != capsLock;
        return static_cast<char16_t>(upper ? virtualKey : virtualKey - 'A' + 'a');
    }
    if (virtualKey >= VK_NUMPAD0 && virtualKey <= VK_NUMPAD0 + 9) {
        return static_cast<char16_t>(u'0' + (virtualKey - VK_NUMPAD0));
    }
    // Comes after the letters and the numeric pad, so Ctrl leaves pad digits as they are but
    // silences every key of the symbol table, Enter and Tab included.
    if (control) return 0;
    for (const KeyCharacters& key : kSymbolKeys) {
        if (key.virtualKey == virtualKey) return shift ? key.shifted : key.plain;
    }
    return 0;
}

WORD ScanCodeForKey(BYTE virtualKey, bool* extended) {
    for (const KeyScanCode& key : kScanCodes) {
        if (key.virtualKey == virtualKey) {
            if (extended) *extended = key.extended;
            return key.scanCode;
        }
    }
    // Written on a miss too, so the caller's flag never keeps an old value.
    if (extended) *extended = false;
    return 0;
}

BYTE GenericModifierKey(BYTE virtualKey) {
    switch (virtualKey) {
    case VK_LSHIFT:
    case VK_RSHIFT:
        return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL:
        return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU:
        return VK_MENU;
    }
    return virtualKey;
}

BYTE SidedModifierKey(BYTE virtualKey, WORD scanCode, bool extended) {
    constexpr WORD kRightShiftScanCode = 0x36;
    switch (virtualKey) {
    case VK_SHIFT:
        // Just the low byte counts, and any code but 0x36 means the left key, including 0 and the
        // 0x2A that ScanCodeForKey gives for VK_SHIFT.
        return (scanCode & 0xFF) == kRightShiftScanCode ? VK_RSHIFT : VK_LSHIFT;
    case VK_CONTROL:
        return extended ? VK_RCONTROL : VK_LCONTROL;
    case VK_MENU:
        return extended ? VK_RMENU : VK_LMENU;
    }
    return virtualKey;
}

bool RecordKeyState(std::array<bool, 256>& keys, BYTE sidedKey, bool down) {
    // Read before the entry is overwritten, since the caller wants the state from before this
    // event.
    const bool wasDown = keys[sidedKey];
    keys[sidedKey] = down;
    const BYTE generic = GenericModifierKey(sidedKey);
    if (generic != sidedKey) {
        // The left and right codes of each pair are next to each other, left first.
        const BYTE left = static_cast<BYTE>(sidedKey & ~1);
        // VK_RSHIFT is 0xA1, so left becomes 0xA0 and both 0xA0 and 0xA1 are checked. Releasing
        // the right Shift while the left is held thus leaves VK_SHIFT down. The sided entry must
        // already be updated at this point.
        keys[generic] = keys[left] || keys[left + 1];
    }
    return wasDown;
}

}  // namespace unixwin
