// The program's compiled resources (res/fenu.rc through windres), embedded in the
// executable and read as the platform's resource directory lays them out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "win32_api.h"

namespace unixwin {

inline constexpr WORD ResourceTypeIcon = 3;
inline constexpr WORD ResourceTypeDialog = 5;
inline constexpr WORD ResourceTypeGroupIcon = 14;

struct ResourceData {
    const std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
};

// The first resource of that type and name, whatever its language; name is an
// ordinal (MAKEINTRESOURCEW) or a string.
bool FindProgramResource(WORD type, LPCWSTR name, ResourceData& data);

// Reads little-endian fields, failing softly past the end.
struct ByteReader {
    const std::uint8_t* bytes;
    std::size_t size;
    std::size_t offset = 0;
    bool failed = false;

    WORD Word();
    DWORD Dword();
    BYTE Byte();
    void AlignTo(std::size_t alignment);
};

}  // namespace unixwin

// Generated at build time from the .res file.
extern const std::uint8_t fenu_program_resources[];
extern const std::size_t fenu_program_resources_size;
