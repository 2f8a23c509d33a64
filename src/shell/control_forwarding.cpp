/*
 * Three window procedures share Forward and differ in the saved procedure they fall back on and in
 * whether the control sees its keys. They rely on player.mainWindow and those saved procedures, so
 * player must be filled before keys arrive.
 */
#include "shell/control_forwarding.h"

#include "shell/player_state.h"

namespace {
LRESULT Forward(WNDPROC previous, bool controlSeesKeys, HWND control, UINT message, WPARAM wParam,
                LPARAM lParam) {
    switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
        // The control goes first, so a selection changed by an arrow key is announced before the
        // dialog gets that key.
        if (controlSeesKeys) CallWindowProcW(previous, control, message, wParam, lParam);
        // lParam goes on whole, so the dialog sees the same repeat flag.
        SendMessageW(player.mainWindow, message, wParam, lParam);
        // Returning here keeps the key from reaching the control through the call at the end.
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        break;
    case WM_CLOSE:
        DestroyWindow(control);
        break;
    }
    return CallWindowProcW(previous, control, message, wParam, lParam);
}
}  // namespace

LRESULT CALLBACK DeviceListProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
    return Forward(player.deviceListPrevProc, true, control, message, wParam, lParam);
}

LRESULT CALLBACK InstrumentListProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
    return Forward(player.instrumentListPrevProc, false, control, message, wParam, lParam);
}

LRESULT CALLBACK VolumeSliderProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
    return Forward(player.volumeSliderPrevProc, false, control, message, wParam, lParam);
}
