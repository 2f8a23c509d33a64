#include "pipewire_client.h"

#include <cstdlib>
#include <mutex>

// pipewire_library.cpp
bool PipeWireLibraryLoad(char* why, int whySize);

bool PipeWireStartLibrary(char* why, int whySize) {
    if (!PipeWireLibraryLoad(why, whySize)) return false;
    static std::once_flag once;
    std::call_once(once, [] {
        pw_init(nullptr, nullptr);
        // The library writes to stderr, such as when real-time priority is refused or its
        // configuration is not installed (no PipeWire on the machine).
        if (!std::getenv("PIPEWIRE_DEBUG")) pw_log_set_level(SPA_LOG_LEVEL_NONE);
    });
    return true;
}

pw_context* PipeWireNewContext(pw_loop* loop, bool realTime) {
    pw_properties* props = pw_properties_new(PW_KEY_APP_NAME, kPipeWireAppName,
                                             PW_KEY_APP_ICON_NAME, kPipeWireIconName, nullptr);
    if (realTime) pw_properties_set(props, PW_KEY_CONFIG_NAME, "client-rt.conf");
    return pw_context_new(loop, props, 0);
}
