// What the program makes sure of before anything else: the standard descriptors, and
// the signals that end a session.
#pragma once

// Descriptors 0 to 2 open, on /dev/null where the launcher closed them, so that no
// connection or file the program opens later takes their place and receives what is
// written to standard error.
void OpenStandardDescriptors();

// SIGTERM, SIGHUP and SIGINT (each unless the launcher ignores it) no longer end the
// program at once: the first of them makes the returned descriptor readable, for the
// front end to close the window as its close box does. Any second one, of whichever
// kind, ends the program as it would have. A peer gone from a pipe or socket is an error
// of that call, not the end. Returns -1 when no pipe can be had; the signals then keep
// their defaults.
int CloseOnSignals();

// The process ends with code, saying note on standard error, if it is still running
// after ms: for the last steps of the exit, which talk to a server that may never answer.
void EndWithin(int ms, int code, const char* note);
