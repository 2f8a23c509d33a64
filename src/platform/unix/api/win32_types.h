// The platform's basic types with their 64-bit Windows sizes.
#pragma once

#include <cstdint>

#define CALLBACK
#define WINAPI

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using LONG = std::int32_t;
using INT_PTR = std::int64_t;
using UINT_PTR = std::uint64_t;
using LONG_PTR = std::int64_t;
using ULONG_PTR = std::uint64_t;
using DWORD_PTR = std::uint64_t;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;
using ATOM = WORD;

using WCHAR = char16_t;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPSTR = char*;
using LPCSTR = const char*;
using LPVOID = void*;

// Macros, as the platform has them, so a header that defines them too does no harm.
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Handles are pointers to distinct incomplete types, so the compiler keeps them apart.
struct HWND__;
// HMODULE is an alias of HINSTANCE, so those two mix freely. Each handle type converts to HANDLE
// (void*) implicitly, but the way back needs a cast, as with the result of LoadImageW.
struct HINSTANCE__;
struct HACCEL__;
struct HICON__;
struct HFONT__;
struct HMIDIOUT__;
using HWND = HWND__*;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
using HACCEL = HACCEL__*;
using HICON = HICON__*;
using HFONT = HFONT__*;
using HMIDIOUT = HMIDIOUT__*;
using LPHMIDIOUT = HMIDIOUT*;
using HANDLE = void*;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

struct POINT {
    LONG x;
    LONG y;
};

// Right and bottom are exclusive, so width is right - left. LONG is fixed at 32 bits, which keeps
// the struct at 16 bytes even where the compiler's long has 64.
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
    DWORD lPrivate;
};

struct ACCEL {
    BYTE fVirt;
    // One padding byte precedes this field to align it, which gives 2 + 2 + 2 = 6 bytes.
    WORD key;
    WORD cmd;
};

// What WM_WINDOWPOSCHANGING and WM_WINDOWPOSCHANGED carry in lParam.
struct WINDOWPOS {
    HWND hwnd;
    HWND hwndInsertAfter;
    int x;
    int y;
    int cx;
    int cy;
    UINT flags;
};

// Message parameters carry pointers and handles through reinterpret_cast, so they must be as wide
// as a 64-bit pointer.
static_assert(sizeof(WPARAM) == 8 && sizeof(LPARAM) == 8, "64-bit message parameters");
static_assert(sizeof(ACCEL) == 6, "ACCEL as the platform lays it out");

constexpr WORD LOWORD(DWORD_PTR value) {
    return static_cast<WORD>(value & 0xFFFF);
}
constexpr WORD HIWORD(DWORD_PTR value) {
    return static_cast<WORD>((value >> 16) & 0xFFFF);
}
// Widening to an unsigned DWORD before the shift keeps a high half of 0x8000 or more from
// overflowing int. Low 5 and high 1 give 0x00010005.
constexpr WPARAM MAKEWPARAM(WORD low, WORD high) {
    return static_cast<WPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}
constexpr LPARAM MAKELPARAM(WORD low, WORD high) {
    return static_cast<LPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}
// Mouse coordinates travel as signed 16-bit halves of lParam.
constexpr int GET_X_LPARAM(LPARAM lParam) {
    // The cast to short restores the sign: a half of 0xFFFE becomes -2, as happens when captured
    // mouse input lies left of the window.
    return static_cast<short>(LOWORD(static_cast<DWORD_PTR>(lParam)));
}
constexpr int GET_Y_LPARAM(LPARAM lParam) {
    return static_cast<short>(HIWORD(static_cast<DWORD_PTR>(lParam)));
}
// The id is cut to 16 bits and stored as the pointer's value, so 101 becomes address 0x65. The
// result is a number to test with IS_INTRESOURCE, not text to read.
inline LPWSTR MAKEINTRESOURCEW(int id) {
    return reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(id)));
}
// A value below 0x10000 is taken for an id. Null passes this test too.
inline bool IS_INTRESOURCE(LPCWSTR name) {
    return (reinterpret_cast<ULONG_PTR>(name) >> 16) == 0;
}
