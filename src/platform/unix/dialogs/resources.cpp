/*
 * Looks up resources in the embedded .res bytes and implements the bounds-checked reader that
 * parses them. The first FindProgramResource call walks all the bytes into a static list, and each
 * call searches that list in file order. Results point into the embedded array instead of copying
 * it, so they stay valid for the whole run.
 */
#include "resources.h"

#include <string>
#include <vector>

#include "text.h"

namespace unixwin {
namespace {
// A type or name in the .res directory: 0xFFFF then an ordinal, or a zero-ended string.
struct ResourceId {
    WORD ordinal = 0;
    std::u16string name;
};

struct ResourceEntry {
    ResourceId type;
    ResourceId name;
    WORD language = 0;
    ResourceData data;
};

ResourceId ReadId(ByteReader& reader) {
    ResourceId id;
    const WORD first = reader.Word();
    if (first == 0xFFFF) {
        id.ordinal = reader.Word();
        return id;
    }
    for (WORD unit = first; unit != 0 && !reader.failed; unit = reader.Word()) {
        id.name.push_back(static_cast<char16_t>(unit));
    }
    return id;
}

// Each entry: data size, header size, type, name, version fields, then the data, all
// on 4-byte boundaries.
std::vector<ResourceEntry> ReadDirectory() {
    std::vector<ResourceEntry> entries;
    ByteReader reader{fenu_program_resources, fenu_program_resources_size};
    while (reader.offset + 8 <= reader.size && !reader.failed) {
        const std::size_t start = reader.offset;
        const DWORD dataSize = reader.Dword();
        const DWORD headerSize = reader.Dword();
        ResourceEntry entry;
        entry.type = ReadId(reader);
        entry.name = ReadId(reader);
        reader.AlignTo(4);
        reader.Dword();  // data version
        reader.Word();   // memory flags
        entry.language = reader.Word();
        // The header size counts from the entry's start, so it, not the point where the field
        // reads stopped, locates the data. An entry reaching past the end stops the walk, and
        // those already read are kept.
        const std::size_t dataStart = start + headerSize;
        if (reader.failed || dataStart + dataSize > reader.size) break;
        entry.data = ResourceData{reader.bytes + dataStart, dataSize};
        // Entries without data are passed over, such as the empty one that opens a .res file.
        if (dataSize > 0) entries.push_back(entry);
        reader.offset = dataStart + dataSize;
        reader.AlignTo(4);
    }
    return entries;
}

bool SameName(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    }
    return true;
}
}  // namespace

// A read past the end returns 0, sets failed and leaves the offset alone. Nothing here clears
// failed, so a caller can read several fields and test it once.
WORD ByteReader::Word() {
    if (offset + 2 > size) {
        failed = true;
        return 0;
    }
    const WORD value = static_cast<WORD>(bytes[offset] | (bytes[offset + 1] << 8));
    offset += 2;
    return value;
}

DWORD ByteReader::Dword() {
    // Two statements fix the order; inside one expression the two Word calls could run either way
    // round and swap the halves.
    const DWORD low = Word();
    const DWORD high = Word();
    return low | (high << 16);
}

BYTE ByteReader::Byte() {
    if (offset + 1 > size) {
        failed = true;
        return 0;
    }
    return bytes[offset++];
}

void ByteReader::AlignTo(std::size_t alignment) {
    // Rounds up: with an alignment of 4, offset 5 becomes 8 and 8 stays. The result may lie past
    // the end, where the next read fails.
    offset = (offset + alignment - 1) / alignment * alignment;
}

bool FindProgramResource(WORD type, LPCWSTR name, ResourceData& data) {
    static const std::vector<ResourceEntry> directory = ReadDirectory();
    const bool byOrdinal = IS_INTRESOURCE(name);
    const WORD ordinal = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
    for (const ResourceEntry& entry : directory) {
        if (entry.type.ordinal != type) continue;
        // A string-named entry also has ordinal 0, so the empty-name test keeps it from matching a
        // request for ordinal 0. TextFrom runs only for a real string, because an ordinal is a
        // number in a pointer's place and must not be dereferenced.
        const bool match = byOrdinal ? entry.name.name.empty() && entry.name.ordinal == ordinal
                                     : SameName(entry.name.name, TextFrom(name));
        if (match) {
            data = entry.data;
            return true;
        }
    }
    return false;
}

}  // namespace unixwin
