// Accelerator tables: a key-down that matches an entry becomes WM_COMMAND to the target
// window and is not dispatched.
#include "window_core.h"

using namespace unixwin;

namespace {
// Table handles are indices from 1, never reused.
std::vector<ACCEL>* LookUpTable(HACCEL table) {
    const std::size_t index = reinterpret_cast<std::uintptr_t>(table);
    auto& tables = Core().acceleratorTables;
    if (index == 0 || index > tables.size()) return nullptr;
    return &tables[index - 1];
}

bool KeyHeld(int virtualKey) {
    return GetKeyState(virtualKey) < 0;
}

// A virtual-key entry matches only with exactly its Shift, Ctrl and Alt flags held; a
// character entry matches the character, with Alt as it says.
bool EntryMatches(const ACCEL& entry, const MSG& msg) {
    const bool alt = KeyHeld(VK_MENU);
    if (entry.fVirt & FVIRTKEY) {
        if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
        return entry.key == msg.wParam && KeyHeld(VK_SHIFT) == ((entry.fVirt & FSHIFT) != 0) &&
               KeyHeld(VK_CONTROL) == ((entry.fVirt & FCONTROL) != 0) &&
               alt == ((entry.fVirt & FALT) != 0);
    }
    if (msg.message != WM_CHAR && msg.message != WM_SYSCHAR) return false;
    return entry.key == msg.wParam && alt == ((entry.fVirt & FALT) != 0);
}
}  // namespace

HACCEL WINAPI CreateAcceleratorTableW(ACCEL* entries, int count) {
    if (!entries || count <= 0) return nullptr;
    auto& tables = Core().acceleratorTables;
    tables.emplace_back(entries, entries + count);
    return reinterpret_cast<HACCEL>(static_cast<std::uintptr_t>(tables.size()));
}

BOOL WINAPI DestroyAcceleratorTable(HACCEL table) {
    std::vector<ACCEL>* entries = LookUpTable(table);
    if (!entries) return FALSE;
    entries->clear();
    return TRUE;
}

int WINAPI TranslateAcceleratorW(HWND window, HACCEL table, MSG* msg) {
    std::vector<ACCEL>* entries = LookUpTable(table);
    if (!entries || !msg || !IsLive(window)) return 0;
    for (const ACCEL& entry : *entries) {
        if (EntryMatches(entry, *msg)) {
            SendMessageW(window, WM_COMMAND, MAKEWPARAM(entry.cmd, 1), 0);
            return 1;
        }
    }
    return 0;
}
