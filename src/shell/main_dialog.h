// The program's only window: it sets everything up, receives every key transition and
// control notification and hands each to the rule that owns it.
#pragma once

#include "platform/win32.h"

// Returns 0 for every message, so the platform's default dialog handling sees each one
// and, after WM_INITDIALOG, leaves the initial focus to the platform.
INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
