// The one process-wide record of the program's state: filled while the main dialog
// initializes, alive until the process ends.
#pragma once

#include <cstdint>

#include "platform/win32.h"

struct PlayerState {
    HWND mainWindow;
    HWND deviceList;
    HWND instrumentList;
    HWND volumeSlider;
    // Each control's window procedure before the key-forwarding procedure replaced it.
    WNDPROC deviceListPrevProc;
    WNDPROC instrumentListPrevProc;
    WNDPROC volumeSliderPrevProc;
    HMIDIOUT port;
    std::int32_t volume;    // 0..100, or NoVolumeHeld
    std::int32_t deviceId;  // 0 until the first device switch
};

// Zero at process start.
extern PlayerState player;
