/*
 * Appends lines of text to the log file named by an environment variable, and does nothing when
 * the variable is unset or the file can't be opened. The formatting function builds its line in a
 * fixed buffer and passes it on to the writing one.
 */
#include "call_log.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>

void LogLine(const char* line) {
    WCHAR path[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"FENU_WINMM_LOG", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    // Opened and closed per line: nothing waits in a buffer if the process dies.
    HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    char buffer[258];
    const int size = std::snprintf(buffer, sizeof buffer, "%s\n", line);
    DWORD written = 0;
    // snprintf returns the length it wanted, not what it stored, so the count is capped. The
    // longest formatted line, 255 bytes plus the newline, just fits.
    WriteFile(file, buffer, static_cast<DWORD>(size < 0 ? 0 : size > 256 ? 256 : size), &written, nullptr);
    CloseHandle(file);
}

void LogFormat(const char* format, ...) {
    char line[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    LogLine(line);
}
