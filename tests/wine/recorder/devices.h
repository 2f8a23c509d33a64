// The output devices a test pretends to have, read once from the file named by
// FENU_WINMM_DEVICES.
#pragma once

#include <windows.h>

struct PretendDevice {
    WCHAR name[MAXPNAMELEN];
    bool capsFail;   // its capability query fails
    bool noVolume;   // it has no volume control
};

// Number of devices; 0 when the variable or the file is missing.
UINT PretendDeviceCount();
// nullptr for an ID that names no device.
const PretendDevice* PretendDeviceById(UINT id);
