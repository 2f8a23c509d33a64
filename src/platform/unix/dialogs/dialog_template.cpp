/*
 * Reads a dialog template front to back through one ByteReader, first the header fields and then
 * the items. Nothing in the format says where a field lies, so even unwanted values must be read,
 * in order, to reach the next one. The reader's failed flag stays set once raised, which lets the
 * result be judged at the end. On a false return the dialog may already be partly filled.
 */
#include "dialog_template.h"

namespace unixwin {
namespace {
std::u16string ReadString(ByteReader& reader) {
    std::u16string text;
    // A failed read gives 0 and so ends the text just as a terminator does; callers tell the two
    // apart by the failed flag.
    for (WORD unit = reader.Word(); unit != 0 && !reader.failed; unit = reader.Word()) {
        text.push_back(static_cast<char16_t>(unit));
    }
    return text;
}

// 0x0000 for none, 0xFFFF and an ordinal, or a zero-ended string.
void ReadNameOrOrdinal(ByteReader& reader, WORD& ordinal, std::u16string& name) {
    // The first word is only a peek. Unless it is 0xFFFF, the offset goes back so that ReadString
    // sees it as the first character, or as the terminator of an empty name.
    const std::size_t start = reader.offset;
    const WORD first = reader.Word();
    if (first == 0xFFFF) {
        ordinal = reader.Word();
        return;
    }
    reader.offset = start;
    name = ReadString(reader);
}

short ReadShort(ByteReader& reader) {
    return static_cast<short>(reader.Word());
}
}  // namespace

bool ParseDialogTemplate(const ResourceData& data, DialogTemplate& dialog) {
    ByteReader reader{data.bytes, data.size};
    const WORD version = reader.Word();
    const WORD signature = reader.Word();
    if (version != 1 || signature != 0xFFFF) return false;
    reader.Dword();  // help ID
    dialog.exStyle = reader.Dword();
    dialog.style = reader.Dword();
    const WORD itemCount = reader.Word();
    dialog.x = ReadShort(reader);
    dialog.y = ReadShort(reader);
    dialog.cx = ReadShort(reader);
    dialog.cy = ReadShort(reader);
    WORD ignoredOrdinal = 0;
    std::u16string ignoredName;
    ReadNameOrOrdinal(reader, ignoredOrdinal, ignoredName);  // menu
    ReadNameOrOrdinal(reader, ignoredOrdinal, ignoredName);  // window class
    dialog.title = ReadString(reader);
    if (dialog.style & DS_SETFONT) {
        dialog.pointSize = reader.Word();
        reader.Word();  // weight
        reader.Byte();  // italic
        reader.Byte();  // character set
        dialog.typeface = ReadString(reader);
    }
    for (WORD i = 0; i < itemCount && !reader.failed; ++i) {
        // Items begin on 4-byte boundaries counted from the template's start: after one that ends
        // at offset 70, the next is read from 72.
        reader.AlignTo(4);
        DialogItemTemplate item;
        reader.Dword();  // help ID
        item.exStyle = reader.Dword();
        item.style = reader.Dword();
        item.x = ReadShort(reader);
        item.y = ReadShort(reader);
        item.cx = ReadShort(reader);
        item.cy = ReadShort(reader);
        item.id = static_cast<int>(reader.Dword());
        ReadNameOrOrdinal(reader, item.classOrdinal, item.className);
        // A title given as an ordinal is dropped, leaving the item's title empty.
        WORD titleOrdinal = 0;
        ReadNameOrOrdinal(reader, titleOrdinal, item.title);
        const WORD extra = reader.Word();
        // Creation data is skipped without a bounds check here. Too long a skip makes the next
        // item's reads fail, or, after the last item, the offset test in the return.
        reader.offset += extra;
        dialog.items.push_back(item);
    }
    return !reader.failed && reader.offset <= reader.size;
}

}  // namespace unixwin
