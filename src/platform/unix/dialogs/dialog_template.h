// The extended dialog template (DIALOGEX) in its binary form.
#pragma once

#include <string>
#include <vector>

#include "resources.h"

namespace unixwin {

struct DialogItemTemplate {
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    int id = 0;
    WORD classOrdinal = 0;  // 0x0085 for a combo box, 0 when named
    std::u16string className;
    std::u16string title;
};

struct DialogTemplate {
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    std::u16string title;
    WORD pointSize = 0;
    std::u16string typeface;
    std::vector<DialogItemTemplate> items;
};

inline constexpr WORD DialogClassOrdinalComboBox = 0x0085;

// False for anything but a well-formed DLGTEMPLATEEX.
bool ParseDialogTemplate(const ResourceData& data, DialogTemplate& dialog);

}  // namespace unixwin
