// Libraries that only one way of doing a thing needs (a sound server's, the synth's, the
// sequencer's) are opened when that way is first tried, on the thread that tries it, rather
// than by the dynamic linker before main: each one costs every start its loading and
// relocation, also where that way is never taken. A library that cannot be opened is that
// way failing, with the loader's reason.
//
// Each library is a list of its functions, LIBRARY(F), whose entries read
// F(result, name, (parameters), (arguments)). The using file defines the functions with
// those very names, as the library's own header declares them, so that the code calling
// them stays as it is:
//
//   LAZY_LIBRARY_DEFINE(Pulse, "libpulse.so.0", PULSE_FUNCTIONS)
//
// defines them, each calling through a table bound at PulseLibraryLoad, and
// bool PulseLibraryLoad(char* why, int whySize).
#pragma once

#include <dlfcn.h>

#include <cstdio>
#include <mutex>

struct LazyLibrary {
    LazyLibrary(const char* file, const char* const* names, void** slots, int count)
        : file(file), names(names), slots(slots), count(count) {}
    const char* file;
    const char* const* names;
    void** slots;
    int count;
    std::mutex lock;
    bool bound = false;
};

// Opens the library and binds every name, once; a failure is tried again at the next call
// (a package installed meanwhile). Thread-safe; the slots are read without a lock after a
// true return on the same thread, or on threads started after it.
inline bool LazyLibraryBind(LazyLibrary& library, char* why, int whySize) {
    std::lock_guard<std::mutex> hold(library.lock);
    if (library.bound) return true;
    void* handle = dlopen(library.file, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* error = dlerror();
        std::snprintf(why, whySize, "%s", error ? error : library.file);
        return false;
    }
    for (int i = 0; i < library.count; ++i) {
        library.slots[i] = dlsym(handle, library.names[i]);
        if (!library.slots[i]) {
            std::snprintf(why, whySize, "%s has no %s", library.file, library.names[i]);
            dlclose(handle);
            return false;
        }
    }
    // The handle stays open for the process's life: its functions may run on any thread.
    library.bound = true;
    return true;
}

// A function the library's dependencies may or may not bring; nullptr when none does.
// Call it only after the library's Load returned true.
inline void* LazyLibraryOptional(const char* file, const char* name) {
    void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!handle) return nullptr;
    void* function = dlsym(handle, name);
    dlclose(handle);
    return function;
}

#define LAZY_LIBRARY_INDEX(result, name, parameters, arguments) k_##name,
#define LAZY_LIBRARY_NAME(result, name, parameters, arguments) #name,
#define LAZY_LIBRARY_FORWARD(result, name, parameters, arguments)                            \
    extern "C" result name parameters {                                                      \
        return reinterpret_cast<result(*) parameters>(lazyLibrarySlots[k_##name]) arguments; \
    }

#define LAZY_LIBRARY_DEFINE(Prefix, file, FUNCTIONS)                                       \
    namespace {                                                                            \
    enum LazyLibraryIndex { FUNCTIONS(LAZY_LIBRARY_INDEX) kLazyLibraryCount };             \
    const char* const kLazyLibraryNames[] = {FUNCTIONS(LAZY_LIBRARY_NAME)};                \
    void* lazyLibrarySlots[kLazyLibraryCount];                                             \
    LazyLibrary lazyLibrary{file, kLazyLibraryNames, lazyLibrarySlots, kLazyLibraryCount}; \
    }                                                                                      \
    FUNCTIONS(LAZY_LIBRARY_FORWARD)                                                        \
    bool Prefix##LibraryLoad(char* why, int whySize) {                                     \
        return LazyLibraryBind(lazyLibrary, why, whySize);                                 \
    }
