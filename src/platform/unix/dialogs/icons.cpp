// Icons from the program's icon groups, as LoadImageW gives them out. Icon handles are
// indices from 1 into the core's icon list, loaded once and kept until the end.
#include <cstdlib>

#include "resources.h"
#include "window_core.h"

namespace unixwin {
namespace {
struct GroupEntry {
    int width;
    int height;
    WORD bitCount;
    WORD iconId;
};

std::vector<GroupEntry> ReadGroup(const ResourceData& data) {
    std::vector<GroupEntry> entries;
    ByteReader reader{data.bytes, data.size};
    reader.Word();                           // reserved
    if (reader.Word() != 1) return entries;  // 1: icons, not cursors
    const WORD count = reader.Word();
    for (WORD i = 0; i < count && !reader.failed; ++i) {
        GroupEntry entry{};
        const BYTE width = reader.Byte();
        const BYTE height = reader.Byte();
        entry.width = width == 0 ? 256 : width;
        entry.height = height == 0 ? 256 : height;
        reader.Byte();  // colour count
        reader.Byte();  // reserved
        reader.Word();  // planes
        entry.bitCount = reader.Word();
        reader.Dword();  // bytes in the image
        entry.iconId = reader.Word();
        if (!reader.failed) entries.push_back(entry);
    }
    return entries;
}

// The exact size when the group has it, else the nearest, deepest colour first.
const GroupEntry* ChooseImage(const std::vector<GroupEntry>& entries, int cx, int cy) {
    const GroupEntry* best = nullptr;
    int bestDistance = 0;
    for (const GroupEntry& entry : entries) {
        const int distance = std::abs(entry.width - cx) + std::abs(entry.height - cy);
        if (!best || distance < bestDistance ||
            (distance == bestDistance && entry.bitCount > best->bitCount)) {
            best = &entry;
            bestDistance = distance;
        }
    }
    return best;
}

// A 32-bit image: BITMAPINFOHEADER with the height doubled for the mask, then BGRA rows
// bottom first. Other depths and PNG images are not read.
bool DecodeIcon(const ResourceData& data, IconImage& icon) {
    ByteReader reader{data.bytes, data.size};
    const DWORD headerSize = reader.Dword();
    const int width = static_cast<int>(reader.Dword());
    const int doubledHeight = static_cast<int>(reader.Dword());
    reader.Word();  // planes
    const WORD bitCount = reader.Word();
    if (reader.failed || headerSize < 40 || bitCount != 32 || width <= 0 || doubledHeight <= 0)
        return false;
    const int height = doubledHeight / 2;
    const std::size_t pixels = headerSize;
    if (pixels + static_cast<std::size_t>(width) * height * 4 > data.size) return false;
    icon.width = width;
    icon.height = height;
    icon.argb.resize(static_cast<std::size_t>(width) * height);
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* source =
            data.bytes + pixels + static_cast<std::size_t>(height - 1 - row) * width * 4;
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = source + x * 4;
            icon.argb[static_cast<std::size_t>(row) * width + x] =
                (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) |
                (std::uint32_t{p[1]} << 8) | p[0];
        }
    }
    return true;
}
}  // namespace

}  // namespace unixwin

using namespace unixwin;

HANDLE WINAPI LoadImageW(HINSTANCE /*instance*/, LPCWSTR name, UINT type, int cx, int cy,
                         UINT flags) {
    if (type != IMAGE_ICON) return nullptr;
    // Sizes are those at 96 DPI, as the program asks for them; the views grow them.
    if (cx == 0) cx = (flags & LR_DEFAULTSIZE) ? 32 : 0;
    if (cy == 0) cy = (flags & LR_DEFAULTSIZE) ? 32 : 0;
    ResourceData group;
    if (!FindProgramResource(ResourceTypeGroupIcon, name, group)) return nullptr;
    const std::vector<GroupEntry> entries = ReadGroup(group);
    const GroupEntry* chosen = ChooseImage(entries, cx, cy);
    ResourceData image;
    if (!chosen || !FindProgramResource(ResourceTypeIcon, MAKEINTRESOURCEW(chosen->iconId), image))
        return nullptr;
    Icon icon;
    if (!DecodeIcon(image, icon.loaded)) return nullptr;
    // The group's other sizes, for a screen of another DPI.
    for (const GroupEntry& entry : entries) {
        ResourceData other;
        IconImage decoded;
        if (FindProgramResource(ResourceTypeIcon, MAKEINTRESOURCEW(entry.iconId), other) &&
            DecodeIcon(other, decoded))
            icon.group.push_back(std::move(decoded));
    }
    Core().icons.push_back(std::move(icon));
    return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(Core().icons.size()));
}
