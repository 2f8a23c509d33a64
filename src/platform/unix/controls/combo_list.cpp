// Where the opened list's parts are. The platform's drop-down list is a list box with a
// plain border (WS_BORDER): a frame one border wide, the entries inside it from its top,
// and the scroll bar inside the frame at its right.
#include <algorithm>

#include "controls.h"
#include "metrics.h"

namespace unixwin {

int ComboListFrame() {
    return BorderSize();
}

int ComboListHeight(int entries) {
    return entries * ComboItemHeight() + 2 * ComboListFrame();
}

ComboListParts LayOutComboList(const RECT& list, bool scrolls) {
    const int frame = ComboListFrame();
    const RECT inside{list.left + frame, list.top + frame, list.right - frame, list.bottom - frame};
    const int bar = scrolls ? std::min(ScrollBarWidth(), int(inside.right - inside.left)) : 0;
    ComboListParts parts;
    parts.entries = RECT{inside.left, inside.top, inside.right - bar, inside.bottom};
    parts.scrollBar = RECT{inside.right - bar, inside.top, inside.right, inside.bottom};
    return parts;
}

RECT ComboListRow(const ComboListParts& parts, int row) {
    const int top = parts.entries.top + row * ComboItemHeight();
    return RECT{parts.entries.left, top, parts.entries.right, top + ComboItemHeight()};
}

int ComboListRowAt(const ComboListParts& parts, int y) {
    const int offset = y - parts.entries.top;
    // Floor, not truncation: the frame's top line is above the first row.
    return offset < 0 ? -1 : offset / ComboItemHeight();
}

}  // namespace unixwin
