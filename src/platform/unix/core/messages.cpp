// Sending, posting and fetching messages: one thread, so a sent message is a direct
// call of the window's procedure, and the queue is read only by GetMessageW.
#include "keyboard_layout.h"
#include "window_core.h"

namespace unixwin {
namespace {
MSG MakeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    CoreState& core = Core();
    return MSG{window, message, wParam, lParam, core.time, core.cursor, 0};
}

bool Matches(const MSG& msg, HWND window, UINT filterMin, UINT filterMax) {
    if (window && !IsAncestorOrSelf(window, msg.hwnd)) return false;
    if (filterMin == 0 && filterMax == 0) return true;
    return msg.message >= filterMin && msg.message <= filterMax;
}

bool IsKeyMessage(UINT message) {
    return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN ||
           message == WM_SYSKEYUP;
}

// Key state as the program sees it follows the messages it fetches, not the keyboard.
void TrackKeyState(const MSG& msg) {
    if (!IsKeyMessage(msg.message)) return;
    const bool down = (msg.lParam & (LPARAM{1} << 31)) == 0;
    const bool wasDown = (msg.lParam & (LPARAM{1} << 30)) != 0;
    CoreState& core = Core();
    const std::size_t key = msg.wParam & 0xFF;
    if (down && !wasDown) core.keysToggled[key] = !core.keysToggled[key];
    const WORD scanCode = static_cast<WORD>(msg.lParam >> 16 & 0xFF);
    const bool extended = (msg.lParam & (LPARAM{1} << 24)) != 0;
    RecordKeyState(core.keysAtMessage, SidedModifierKey(static_cast<BYTE>(key), scanCode, extended),
                   down);
}

// Messages for windows destroyed since they were queued are dropped here.
bool TakeFrom(std::deque<MSG>& queue, MSG* msg, HWND window, UINT filterMin, UINT filterMax) {
    for (auto it = queue.begin(); it != queue.end();) {
        if (it->hwnd && !IsLive(it->hwnd)) {
            it = queue.erase(it);
            continue;
        }
        if (Matches(*it, window, filterMin, filterMax)) {
            *msg = *it;
            queue.erase(it);
            return true;
        }
        ++it;
    }
    return false;
}
}  // namespace

void PostCoreMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Core().posted.push_back(MakeMessage(window, message, wParam, lParam));
}

void PostInputMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Core().input.push_back(MakeMessage(window, message, wParam, lParam));
}

}  // namespace unixwin

using namespace unixwin;

LRESULT WINAPI SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = LookUpWindow(window);
    // A message to a window that is gone is dropped, never delivered to a stale procedure.
    if (!w) return 0;
    return RunProcedure(w->procedure, window, message, wParam, lParam);
}

BOOL WINAPI PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window && !IsLive(window)) return FALSE;
    PostCoreMessage(window, message, wParam, lParam);
    return TRUE;
}

void WINAPI PostQuitMessage(int exitCode) {
    Core().quitPending = true;
    Core().quitCode = exitCode;
}

// Posted messages first, then the quit message, then input, as the platform orders
// them; when all are empty the front end is asked for more input.
BOOL WINAPI GetMessageW(MSG* msg, HWND window, UINT filterMin, UINT filterMax) {
    if (!msg) return -1;
    CoreState& core = Core();
    for (;;) {
        FreeDestroyedWindows();
        if (TakeFrom(core.posted, msg, window, filterMin, filterMax)) {
            return msg->message == WM_QUIT ? FALSE : TRUE;
        }
        if (core.quitPending) {
            core.quitPending = false;
            *msg = MSG{nullptr,     WM_QUIT, static_cast<WPARAM>(core.quitCode), 0, core.time,
                       core.cursor, 0};
            return FALSE;
        }
        if (TakeFrom(core.input, msg, window, filterMin, filterMax)) {
            TrackKeyState(*msg);
            return TRUE;
        }
        const FrontEnd frontEnd = core.frontEnd;
        if (!frontEnd.waitForInput || !frontEnd.waitForInput(frontEnd.context)) return -1;
    }
}

LRESULT WINAPI DispatchMessageW(const MSG* msg) {
    if (!msg) return 0;
    return SendMessageW(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// Character keys post WM_CHAR (WM_SYSCHAR while Alt is held) with the key-down's lParam,
// read through the layout of a Japanese keyboard.
BOOL WINAPI TranslateMessage(const MSG* msg) {
    if (!msg || !IsKeyMessage(msg->message)) return FALSE;
    if (msg->message == WM_KEYUP || msg->message == WM_SYSKEYUP) return TRUE;
    const CoreState& core = Core();
    const char16_t character =
        CharacterForKey(static_cast<BYTE>(msg->wParam), core.keysAtMessage[VK_SHIFT],
                        core.keysAtMessage[VK_CONTROL], core.keysToggled[VK_CAPITAL]);
    if (character == 0) return TRUE;
    PostMessageW(msg->hwnd, msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, character,
                 msg->lParam);
    return TRUE;
}

short WINAPI GetKeyState(int virtualKey) {
    const CoreState& core = Core();
    const std::size_t key = static_cast<std::size_t>(virtualKey) & 0xFF;
    short state = core.keysAtMessage[key] ? static_cast<short>(0x8000) : 0;
    if (core.keysToggled[key]) state = static_cast<short>(state | 1);
    return state;
}
