// What the program makes sure of before anything else: the standard descriptors, and
// the signals that end a session.
#pragma once

// Descriptors 0 to 2 open, on /dev/null where the launcher closed them, so that no
// connection or file the program opens later takes their place and receives what is
// written to standard error.
void OpenStandardDescriptors();

// SIGTERM, SIGHUP and SIGINT (each unless the launcher ignores it) no longer end the
// program at once: each makes the returned descriptor readable, for the front end to
// close the window as its close box does. A second such signal ends the program as it
// would have. A peer gone from a pipe or socket is an error of that call, not the end.
// Returns -1 when no pipe can be had; the signals then keep their defaults.
int CloseOnSignals();
