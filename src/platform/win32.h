// The one door to the platform. The system's code includes this header for every
// USER32/WinMM type, constant and function it uses, and nothing else of the platform.
// On Windows that is the platform's own headers; elsewhere it is our own layer, which
// declares the same names with the same values and meanings.
//
// Text is UTF-16 on both sides: WCHAR is wchar_t on Windows and char16_t elsewhere
// (where wchar_t is 32 bits), and the system's literals are written u"..." and passed
// as WCHAR through AsWide().
#pragma once

#if defined(_WIN32)
#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
// windows.h first: the other two build on it.
#include <windows.h>

#include <commctrl.h>
#include <mmsystem.h>
#else
#include "unix/api/win32_api.h"
#endif

static_assert(sizeof(WCHAR) == sizeof(char16_t), "the platform's text must be UTF-16");

// The system keeps its text as char16_t; on Windows the platform spells the same
// 16-bit units wchar_t.
inline const WCHAR* AsWide(const char16_t* text) {
    return reinterpret_cast<const WCHAR*>(text);
}
