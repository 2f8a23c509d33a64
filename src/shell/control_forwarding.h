// Window procedures that hand each control's key messages to the main dialog, so every
// key plays whichever control has the focus.
#pragma once

#include "platform/win32.h"

// The device list still handles its keys itself before they are forwarded.
LRESULT CALLBACK DeviceListProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam);
// The instrument list and the slider never see their key messages.
LRESULT CALLBACK InstrumentListProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK VolumeSliderProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam);
