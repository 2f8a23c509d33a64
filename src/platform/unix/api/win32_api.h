// Our own declarations of the USER32 and WinMM names the program uses, for builds
// without Windows: same names, same values, same meanings as the platform documents
// them, on an LP64 system (so LONG is spelled as a 32-bit type, never as long).
#pragma once

#include "win32_constants.h"
#include "win32_messages.h"
#include "win32_mmsystem.h"
#include "win32_types.h"
#include "win32_user.h"
