#include "ports.h"

namespace {
constexpr UINT kMaxPorts = 256;
// Far from small device IDs, so a device ID passed in place of a handle is never taken
// for a handle.
constexpr UINT_PTR kHandleBase = 0x4D4F0000;
Port ports[kMaxPorts];
UINT portCount = 0;
}  // namespace

Port* NewPort(UINT device) {
    if (portCount == kMaxPorts) return nullptr;
    Port& port = ports[portCount];
    port = Port{++portCount, device, true};
    return &port;
}

Port* PortByHandle(HMIDIOUT handle) {
    const UINT_PTR value = reinterpret_cast<UINT_PTR>(handle);
    if (value <= kHandleBase || value > kHandleBase + portCount) return nullptr;
    return &ports[value - kHandleBase - 1];
}

HMIDIOUT HandleOf(const Port& port) {
    return reinterpret_cast<HMIDIOUT>(kHandleBase + port.number);
}

bool DeviceIsOpen(UINT device) {
    for (UINT i = 0; i < portCount; ++i)
        if (ports[i].open && ports[i].device == device) return true;
    return false;
}
