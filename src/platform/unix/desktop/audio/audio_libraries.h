// PulseAudio's client library, opened when its route is first tried; see
// library_loading.h. False with the loader's reason when the library cannot be had.
#pragma once

bool PulseLibraryLoad(char* why, int whySize);
