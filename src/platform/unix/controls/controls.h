// The layer's two controls: the classes a dialog makes them from, and the read-only
// state a front end draws them by.
#pragma once

#include <string>
#include <vector>

#include "win32_api.h"

namespace unixwin {

struct WindowClassInfo;
const WindowClassInfo& ComboBoxClass();
const WindowClassInfo& TrackbarClass();

struct ComboBoxView {
    std::vector<std::u16string> items;
    int selection = -1;
    bool dropped = false;
    RECT listRect{};  // screen pixels of the opened list, when dropped
    int topIndex = 0;
    int hotIndex = -1;       // the entry under the pointer in the opened list
    int visibleEntries = 0;  // how many entries the opened list shows at once
    int itemHeight = 0;
};

struct TrackbarView {
    int position = 0;
    int minimum = 0;
    int maximum = 0;
    RECT channel{};  // screen pixels
    RECT thumb{};    // screen pixels
    bool dragging = false;
};

// The opened list's layout, shared by the control's hit test and the front end's painting
// so that a pixel picks the entry painted on it. Rectangles are in the pixels of the
// list's own rectangle (screen pixels for the view's listRect).
struct ComboListParts {
    RECT entries;    // the column the shown entries are in, inside the frame
    RECT scrollBar;  // inside the frame at the right; empty when every entry shows
};
int ComboListFrame();              // the frame's width, on every side
int ComboListHeight(int entries);  // the whole list showing that many entries
ComboListParts LayOutComboList(const RECT& list, bool scrolls);
RECT ComboListRow(const ComboListParts& parts, int row);  // the row'th shown entry
int ComboListRowAt(const ComboListParts& parts, int y);   // the row on y, -1 above the first

// Each is false when the handle names no live window of that kind.
bool ViewComboBox(HWND window, ComboBoxView& view);
bool ViewTrackbar(HWND window, TrackbarView& view);

}  // namespace unixwin
