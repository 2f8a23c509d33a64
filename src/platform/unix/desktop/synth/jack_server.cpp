/*
 * Checks for a server's socket with stat alone, neither connecting to it nor entering libjack.
 */
#include "jack_server.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

// jackd2 puts each server's socket at /dev/shm/jack_<name>_<uid>_0.
bool JackServerListening() {
    const char* name = std::getenv("JACK_DEFAULT_SERVER");
    if (!name || !*name) name = "default";
    char path[256];
    const int length = std::snprintf(path, sizeof path, "/dev/shm/jack_%s_%u_0", name,
                                     static_cast<unsigned>(getuid()));
    // snprintf returns the length the whole path needs, so 256 or more means it was cut short and
    // names another file.
    if (length < 0 || length >= static_cast<int>(sizeof path)) return false;
    struct stat status;
    return stat(path, &status) == 0 && S_ISSOCK(status.st_mode);
}
