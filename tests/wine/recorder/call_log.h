// One line per call, appended to the file named by FENU_WINMM_LOG and on disk before the
// call returns, so that a test reading the log sees every call made so far.
#pragma once

void LogLine(const char* line);
// printf-style; a line longer than 255 bytes is cut.
void LogFormat(const char* format, ...);
