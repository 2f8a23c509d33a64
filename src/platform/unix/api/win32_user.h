// The USER32 operations the layer supplies.
#pragma once

#include "win32_types.h"

// Declares the USER32 calls under the platform's names and signatures, so that code written for
// Windows compiles against them. SendMessageW runs the window's procedure and returns its result,
// while PostMessageW queues the message for the loop of GetMessageW, TranslateMessage and
// DispatchMessageW. PostQuitMessage ends that loop. Messages a procedure doesn't handle go on to
// DefWindowProcW.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int showMode);

// Windows and messages
LRESULT WINAPI SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL WINAPI PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void WINAPI PostQuitMessage(int exitCode);
// BOOL is an int: by the platform's contract the result is 0 for WM_QUIT and -1 for an error, so a
// loop should test for more than 0.
BOOL WINAPI GetMessageW(MSG* msg, HWND window, UINT filterMin, UINT filterMax);
BOOL WINAPI TranslateMessage(const MSG* msg);
LRESULT WINAPI DispatchMessageW(const MSG* msg);
LRESULT WINAPI DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT WINAPI CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam,
                               LPARAM lParam);
// Returns the previous value. Code that replaces a window procedure keeps it and passes messages
// on through CallWindowProcW.
LONG_PTR WINAPI SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
LONG_PTR WINAPI GetWindowLongPtrW(HWND window, int index);
BOOL WINAPI DestroyWindow(HWND window);
BOOL WINAPI IsWindow(HWND window);
HWND WINAPI GetParent(HWND window);

// Dialogs
HWND WINAPI CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner,
                               DLGPROC procedure, LPARAM initParam);
HWND WINAPI GetDlgItem(HWND dialog, int id);
int WINAPI GetDlgCtrlID(HWND control);
LRESULT WINAPI DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Placement and text
BOOL WINAPI ShowWindow(HWND window, int showMode);
BOOL WINAPI IsWindowVisible(HWND window);
BOOL WINAPI SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL WINAPI GetWindowRect(HWND window, RECT* rect);
BOOL WINAPI GetClientRect(HWND window, RECT* rect);
BOOL WINAPI GetCursorPos(POINT* point);
int WINAPI GetSystemMetrics(int index);
// The capacity counts the terminator, which GetWindowTextLengthW leaves out, so a buffer needs
// that length plus one.
int WINAPI GetWindowTextW(HWND window, LPWSTR text, int capacity);
int WINAPI GetWindowTextLengthW(HWND window);
BOOL WINAPI SetWindowTextW(HWND window, LPCWSTR text);

// Keyboard and mouse
HWND WINAPI SetFocus(HWND window);
HWND WINAPI GetFocus();
HWND WINAPI GetActiveWindow();
HWND WINAPI SetCapture(HWND window);
BOOL WINAPI ReleaseCapture();
HWND WINAPI GetCapture();
short WINAPI GetKeyState(int virtualKey);
HACCEL WINAPI CreateAcceleratorTableW(ACCEL* entries, int count);
BOOL WINAPI DestroyAcceleratorTable(HACCEL table);
// Nonzero means the message was consumed and must not be translated or dispatched as well.
int WINAPI TranslateAcceleratorW(HWND window, HACCEL table, MSG* msg);

// Resources
HANDLE WINAPI LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags);
HMODULE WINAPI GetModuleHandleW(LPCWSTR moduleName);
