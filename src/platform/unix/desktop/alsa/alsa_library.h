// alsa-lib, opened when the sequencer is first asked rather than before main (see
// library_loading.h). False with the loader's reason when it cannot be had.
#pragma once

bool AlsaLibraryLoad(char* why, int whySize);
