// The drop-down list combo box: an unsorted list, a selection field and a list that
// opens below it. Every change the user makes is reported to the parent as
// CBN_SELCHANGE; changes made by messages are not.
#include <algorithm>

#include "controls.h"
#include "text.h"
#include "window_core.h"

namespace unixwin {
namespace {
// The pointer leads into the Window itself, so it is good only while the window lives. Code here
// fetches it again after a notice to the parent, which may have destroyed the box.
ComboBoxState* StateOf(HWND combo) {
    Window* w = LookUpWindow(combo);
    return w ? &w->combo : nullptr;
}

// The parent's handler runs to its end before this returns. The control id goes in the low half
// and the code in the high half: id 0x3E9 with code 1 gives 0x000103E9.
void Notify(HWND combo, WORD code) {
    Window* w = LookUpWindow(combo);
    if (!w) return;
    SendMessageW(w->parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(w->controlId), code),
                 reinterpret_cast<LPARAM>(combo));
}

// Signed, so that it compares directly with indexes, where -1 means none.
int Count(const ComboBoxState& c) {
    return static_cast<int>(c.items.size());
}

// The rows a box of that height, its opened list included, has room for.
int RowsForHeight(int height) {
    // With a closed height of 23, a frame of 1 and rows of 16, a height of 105 leaves 80 pixels,
    // or 5 rows. A partial row is dropped, and a height too small for a list still gives one.
    const int listHeight = height - ComboClosedHeight() - 2 * ComboListFrame();
    return std::max(1, listHeight / ComboItemHeight());
}

struct ListPlace {
    int entries;  // shown at once
    int top;      // screen pixels
};

// Below the box; above it, as the platform opens it, when the screen has no room below.
// With room for the whole list on neither side, it goes where there is more, showing as
// many entries as fit there, so that none is off the screen.
ListPlace PlaceList(const Window& w) {
    const ComboBoxState& c = w.combo;
    // No more rows than there are entries, but at least one, so an empty list still opens one row
    // high.
    const int entries = std::max(1, std::min(c.listRows, Count(c)));
    const RECT field = WindowScreenRect(w);
    const int roomBelow = Core().screenHeight - field.bottom, roomAbove = field.top;
    if (ComboListHeight(entries) <= roomBelow) return {entries, field.bottom};
    if (ComboListHeight(entries) <= roomAbove)
        return {entries, field.top - ComboListHeight(entries)};
    const bool below = roomBelow >= roomAbove;
    const int room = below ? roomBelow : roomAbove;
    // The frame's two edges come off before dividing: 100 pixels of room with a frame of 1 and
    // rows of 16 hold 98 / 16 = 6 entries.
    const int fit =
        std::max(1, std::min(entries, (room - 2 * ComboListFrame()) / ComboItemHeight()));
    return {fit, below ? field.bottom : field.top - ComboListHeight(fit)};
}

// Worked out from the current placement on each call rather than stored, so paging, scrolling and
// painting agree after the box moves or its entries change.
int VisibleEntries(const Window& w) {
    return PlaceList(w).entries;
}

// The last scroll position that still fills the list: 12 entries with 5 shown give 7. A list that
// shows everything gives 0.
int MaxTopIndex(const Window& w) {
    return std::max(0, Count(w.combo) - VisibleEntries(w));
}

// Scrolls just far enough: with 5 shown from entry 2, index 9 moves the top to 9 - 5 + 1 = 5. An
// index of -1 leaves the scroll position alone.
void KeepVisible(Window& w, int index) {
    if (index < 0) return;
    ComboBoxState& c = w.combo;
    const int shown = VisibleEntries(w);
    if (index < c.topIndex) c.topIndex = index;
    if (index >= c.topIndex + shown) c.topIndex = index - shown + 1;
    c.topIndex = std::clamp(c.topIndex, 0, MaxTopIndex(w));
}

RECT ListRect(const Window& w) {
    const RECT field = WindowScreenRect(w);
    const ListPlace place = PlaceList(w);
    return RECT{field.left, place.top, field.right, place.top + ComboListHeight(place.entries)};
}

bool Scrolls(const Window& w) {
    return Count(w.combo) > VisibleEntries(w);
}

// The path for the user's choices. An index out of range or equal to the selection changes nothing
// and sends no notice. The new state is stored before CBN_SELCHANGE goes out, so a parent that
// asks for the selection in its handler gets the new one.
void SelectByUser(HWND combo, int index) {
    Window* w = LookUpWindow(combo);
    if (!w) return;
    ComboBoxState* c = &w->combo;
    if (index < 0 || index >= Count(*c) || index == c->selection) return;
    c->selection = index;
    c->hotIndex = index;
    KeepVisible(*w, index);
    NotifyChanged(combo);
    Notify(combo, CBN_SELCHANGE);
}

void Open(HWND combo) {
    ComboBoxState* c = StateOf(combo);
    if (!c || c->dropped) return;
    Notify(combo, CBN_DROPDOWN);
    // The parent may fill the list or destroy the box while handling CBN_DROPDOWN, so the state is
    // looked up again and the scroll position worked out afterwards.
    c = StateOf(combo);
    if (!c) return;
    c->dropped = true;
    c->hotIndex = c->selection;
    KeepVisible(*LookUpWindow(combo), c->selection);
    // The capture brings presses outside the box here too, which is how OnButtonDown can close the
    // list.
    SetCapture(combo);
    NotifyChanged(combo);
}

// Closing with a pick reports it after the list is gone, so the parent acts on a
// closed control.
void Close(HWND combo, int pick) {
    // A pick of -1 cancels. The parent hears CBN_SELENDOK or CBN_SELENDCANCEL, then CBN_CLOSEUP,
    // then CBN_SELCHANGE if the pick differs from the selection.
    ComboBoxState* c = StateOf(combo);
    if (!c || !c->dropped) return;
    const bool accepted = pick >= 0;
    Notify(combo, accepted ? CBN_SELENDOK : CBN_SELENDCANCEL);
    c = StateOf(combo);
    // The parent may have destroyed the box or closed the list itself during that notice. Going on
    // would report the closing twice.
    if (!c || !c->dropped) return;
    // Must be cleared before the capture is released: WM_CAPTURECHANGED cancels a list that is
    // still marked open, which would start a second Close inside this one.
    c->dropped = false;
    c->openingPressHeld = false;
    c->hotIndex = -1;
    if (GetCapture() == combo) ReleaseCapture();
    NotifyChanged(combo);
    Notify(combo, CBN_CLOSEUP);
    // The pick is checked again against the entries there are now, since the parent may have
    // changed them during the notices above.
    if (accepted) SelectByUser(combo, pick);
}

void OnKeyDown(HWND combo, WPARAM key) {
    ComboBoxState* c = StateOf(combo);
    if (!c) return;
    if (key == VK_F4) {
        if (c->dropped) {
            // The pick is already the selection, so no CBN_SELCHANGE follows. With nothing
            // selected it is -1, and the closing counts as a cancel.
            Close(combo, c->selection);
        } else {
            Open(combo);
        }
        return;
    }
    if (c->dropped && key == VK_RETURN) return Close(combo, c->selection);
    if (c->dropped && key == VK_ESCAPE) return Close(combo, -1);
    const int count = Count(*c);
    if (count == 0) return;
    // A page is one entry short of what is shown, so one entry stays in view as a landmark: 5
    // shown move by 4.
    const int page = std::max(1, VisibleEntries(*LookUpWindow(combo)) - 1);
    const int current = c->selection;
    int next = current;
    switch (key) {
    case VK_UP:
    case VK_LEFT:
        // Without a selection, Up picks the first entry. Down needs no such case, because -1 + 1
        // is already 0.
        next = current < 0 ? 0 : current - 1;
        break;
    case VK_DOWN:
    case VK_RIGHT:
        next = current + 1;
        break;
    case VK_PRIOR:
        next = current - page;
        break;
    case VK_NEXT:
        next = current + page;
        break;
    case VK_HOME:
        next = 0;
        break;
    case VK_END:
        next = count - 1;
        break;
    default:
        return;
    }
    // Clamping stops at the ends: a page of 4 down from entry 10 of 12 gives 11. Pressing on at an
    // end yields the same index, which SelectByUser ignores.
    SelectByUser(combo, std::clamp(next, 0, count - 1));
}

// The next entry after the selection whose first character matches, ASCII case folded,
// wrapping round; the selection itself is the last candidate.
void OnCharacter(HWND combo, WPARAM character) {
    ComboBoxState* c = StateOf(combo);
    // Codes below 0x20 are control characters such as Enter and Escape, not text to search for.
    if (!c || character < 0x20) return;
    const int count = Count(*c);
    const char16_t wanted = FoldAscii(static_cast<char16_t>(character));
    for (int step = 1; step <= count; ++step) {
        // With 4 entries and entry 2 selected the order is 3, 0, 1, 2. Without a selection it
        // starts at 0. An empty list never enters the loop, so the remainder is not taken by zero.
        const int index = ((c->selection < 0 ? -1 : c->selection) + step) % count;
        const std::u16string& item = c->items[static_cast<std::size_t>(index)];
        if (!item.empty() && FoldAscii(item[0]) == wanted) return SelectByUser(combo, index);
    }
}

// The frame's pixels pick the entry next to them; beside the scroll bar, none.
int EntryAt(const Window& w, int screenX, int screenY) {
    const RECT list = ListRect(w);
    if (!PointInRect(list, screenX, screenY)) return -1;
    const ComboListParts parts = LayOutComboList(list, Scrolls(w));
    if (Scrolls(w) && screenX >= parts.scrollBar.left) return -1;
    const int row = ComboListRowAt(parts, screenY);
    // The top frame line gives row -1 and the bottom one a row past the end, and clamping turns
    // them into the first and last shown entries.
    const int index = w.combo.topIndex + std::clamp(row, 0, VisibleEntries(w) - 1);
    // In an empty list the clamped row is still 0, which names no entry.
    return index < Count(w.combo) ? index : -1;
}

// Positive moves towards the end of the list. The selection stays, and the parent is not told.
void Scroll(HWND combo, int entries) {
    Window* w = LookUpWindow(combo);
    if (!w) return;
    w->combo.topIndex = std::clamp(w->combo.topIndex + entries, 0, MaxTopIndex(*w));
    NotifyChanged(combo);
}

void OnButtonDown(HWND combo, int screenX, int screenY) {
    // Moving the focus sends messages whose handlers may destroy the box, so the window is looked
    // up after this.
    if (GetFocus() != combo) SetFocus(combo);
    Window* w = LookUpWindow(combo);
    if (!w) return;
    if (!w->combo.dropped) {
        if (!PointInRect(WindowScreenRect(*w), screenX, screenY)) return;
        Open(combo);
        if (ComboBoxState* c = StateOf(combo)) c->openingPressHeld = true;
        return;
    }
    const RECT list = ListRect(*w);
    if (PointInRect(list, screenX, screenY)) {
        // The list's scroll bar pages; an entry is picked on release.
        if (Scrolls(*w) && screenX >= LayOutComboList(list, true).scrollBar.left) {
            const int middle = (list.top + list.bottom) / 2;
            // The bar has no thumb to drag: a press above its middle goes back by as many entries
            // as are shown, one below it forward.
            Scroll(combo, screenY < middle ? -VisibleEntries(*w) : VisibleEntries(*w));
        }
        return;
    }
    // A press anywhere off the list cancels, including one on the box's own field.
    Close(combo, -1);
}

void OnButtonUp(HWND combo, int screenX, int screenY) {
    Window* w = LookUpWindow(combo);
    if (!w || !w->combo.dropped) return;
    // Off the entries this is -1, and the list stays open.
    const int entry = EntryAt(*w, screenX, screenY);
    if (entry >= 0) return Close(combo, entry);
    // Releasing the press that opened the list leaves it open for a pick.
    w->combo.openingPressHeld = false;
}

void OnMouseMove(HWND combo, int screenX, int screenY) {
    Window* w = LookUpWindow(combo);
    if (!w || !w->combo.dropped) return;
    const int entry = EntryAt(*w, screenX, screenY);
    // Off the entries the last hot entry stays marked, and a repaint is asked for only when the
    // entry changes.
    if (entry >= 0 && entry != w->combo.hotIndex) {
        w->combo.hotIndex = entry;
        NotifyChanged(combo);
    }
}

// The list lies outside the box, so hit tests use screen pixels. The offsets are signed: with the
// client area at x 300, an x of -5 gives 295.
POINT ScreenPoint(HWND combo, LPARAM lParam) {
    Window* w = LookUpWindow(combo);
    const POINT origin = w ? ClientOrigin(*w) : POINT{0, 0};
    return POINT{origin.x + GET_X_LPARAM(lParam), origin.y + GET_Y_LPARAM(lParam)};
}

void InitComboBox(Window& window) {
    // The template's height counts the opened list; the window keeps the closed box's.
    window.combo.listRows = RowsForHeight(window.rect.bottom - window.rect.top);
    // The rows must be taken from the full height first, because this line discards it.
    window.rect.bottom = window.rect.top + ComboClosedHeight();
}

// The opened list lies outside the box's rectangle and takes the pointer there.
bool OpenedListRect(HWND combo, RECT& rect) {
    Window* w = LookUpWindow(combo);
    if (!w || w->windowClass != WindowClass::comboBox || !w->combo.dropped) return false;
    rect = ListRect(*w);
    return true;
}
}  // namespace

// The view gets its own copy of the entries, so it stays valid when the control changes later. On
// false it is left untouched.
bool ViewComboBox(HWND window, ComboBoxView& view) {
    Window* w = LookUpWindow(window);
    if (!w || w->windowClass != WindowClass::comboBox) return false;
    const ComboBoxState& c = w->combo;
    view.items = c.items;
    view.selection = c.selection;
    view.dropped = c.dropped;
    view.listRect = c.dropped ? ListRect(*w) : RECT{};
    view.topIndex = c.topIndex;
    view.hotIndex = c.hotIndex;
    view.visibleEntries = VisibleEntries(*w);
    view.itemHeight = ComboItemHeight();
    return true;
}

LRESULT CALLBACK ComboBoxProc(HWND combo, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = LookUpWindow(combo);
    if (!w) return 0;
    ComboBoxState& c = w->combo;
    // Cutting to 32 bits makes -1 come out the same whether the sender widened it with its sign or
    // as 0xFFFFFFFF. WM_GETTEXT uses this value as the buffer's capacity.
    const int index = static_cast<int>(static_cast<INT_PTR>(wParam));
    switch (message) {
    case CB_ADDSTRING:
    case CB_INSERTSTRING: {
        if (!lParam) return CB_ERR;
        const std::u16string text = TextFrom(reinterpret_cast<LPCWSTR>(lParam));
        int at = Count(c);
        // A negative index for CB_INSERTSTRING appends, just as CB_ADDSTRING does.
        if (message == CB_INSERTSTRING && index >= 0) {
            if (index > Count(c)) return CB_ERR;
            at = index;
            // Keeps the same entry selected: with entry 3 selected, an insertion at 2 makes it 4.
            if (c.selection >= at) ++c.selection;
        }
        c.items.insert(c.items.begin() + at, text);
        NotifyChanged(combo);
        return at;
    }
    case CB_DELETESTRING:
        if (index < 0 || index >= Count(c)) return CB_ERR;
        c.items.erase(c.items.begin() + index);
        if (c.selection == index) c.selection = -1;
        // Entries after the deleted one move down: selection 5 becomes 4 when entry 2 goes. A
        // selection of -1 is below every valid index and stays.
        if (c.selection > index) --c.selection;
        // A shorter list may no longer reach the old scroll position.
        c.topIndex = std::clamp(c.topIndex, 0, MaxTopIndex(*w));
        NotifyChanged(combo);
        return Count(c);
    case CB_RESETCONTENT:
        c.items.clear();
        c.selection = -1;
        c.topIndex = 0;
        NotifyChanged(combo);
        return 0;
    case CB_GETCOUNT:
        return Count(c);
    case CB_SETCURSEL:
        // An index of -1 is the usual way to clear the selection, and it too returns CB_ERR
        // although the clearing worked.
        if (index < 0 || index >= Count(c)) {
            c.selection = -1;
            NotifyChanged(combo);
            return CB_ERR;
        }
        c.selection = index;
        KeepVisible(*w, index);
        NotifyChanged(combo);
        return index;
    case CB_GETCURSEL:
        return c.selection;
    case CB_GETLBTEXT:
        if (index < 0 || index >= Count(c) || !lParam) return CB_ERR;
        // The message carries no capacity, so the caller must provide room for the length from
        // CB_GETLBTEXTLEN plus the terminator.
        return CopyText(c.items[static_cast<std::size_t>(index)], reinterpret_cast<LPWSTR>(lParam),
                        static_cast<int>(c.items[static_cast<std::size_t>(index)].size()) + 1);
    case CB_GETLBTEXTLEN:
        if (index < 0 || index >= Count(c)) return CB_ERR;
        return static_cast<LRESULT>(c.items[static_cast<std::size_t>(index)].size());
    case CB_GETITEMHEIGHT:
        if (index == -1) return ComboFieldHeight();
        // Index 0 is answered even for an empty list, since all rows have the same height.
        if (index < 0 || (index > 0 && index >= Count(c))) return CB_ERR;
        return ComboItemHeight();
    case CB_SHOWDROPDOWN:
        if (wParam) {
            Open(combo);
        } else {
            Close(combo, -1);
        }
        return TRUE;
    case CB_GETDROPPEDSTATE:
        return c.dropped ? TRUE : FALSE;
    case CB_GETDROPPEDCONTROLRECT: {
        RECT* rect = reinterpret_cast<RECT*>(lParam);
        if (!rect) return CB_ERR;
        const RECT field = WindowScreenRect(*w);
        // Worked out for a closed list as well, so the result covers the place where it would
        // open, above or below the field.
        const RECT list = ListRect(*w);
        *rect = RECT{field.left, std::min(field.top, list.top), field.right,
                     std::max(field.bottom, list.bottom)};
        return TRUE;
    }
    case CB_GETTOPINDEX:
        return c.topIndex;
    case WM_GETTEXT:
        if (c.selection < 0) return CopyText(u"", reinterpret_cast<LPWSTR>(lParam), index);
        return CopyText(c.items[static_cast<std::size_t>(c.selection)],
                        reinterpret_cast<LPWSTR>(lParam), index);
    case WM_GETTEXTLENGTH:
        return c.selection < 0
                   ? 0
                   : static_cast<LRESULT>(c.items[static_cast<std::size_t>(c.selection)].size());
    case WM_SETTEXT:
        // A list without an edit field shows only its entries.
        return CB_ERR;
    case WM_WINDOWPOSCHANGING: {
        WINDOWPOS* place = reinterpret_cast<WINDOWPOS*>(lParam);
        // A height other than the closed one is read as the room for the opened list. The closed
        // height itself must pass by, because RowsForHeight would turn it into a single row.
        if (place && !(place->flags & SWP_NOSIZE) && place->cy != ComboClosedHeight()) {
            c.listRows = RowsForHeight(place->cy);
            place->cy = ComboClosedHeight();
        }
        return 0;
    }
    case WM_SETFONT:
        w->font = reinterpret_cast<HFONT>(wParam);
        if (LOWORD(lParam)) NotifyChanged(combo);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(w->font);
    case WM_DPICHANGED_AFTERPARENT:
        // An opened list stays open: the rows, top entry and hot entry are the same, and
        // its place follows from the box's new rectangle and row height.
        NotifyChanged(combo);
        return 0;
    case WM_SETFOCUS:
        NotifyChanged(combo);
        Notify(combo, CBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        // The list closes first, so the parent hears CBN_CLOSEUP before CBN_KILLFOCUS.
        Close(combo, -1);
        NotifyChanged(combo);
        Notify(combo, CBN_KILLFOCUS);
        return 0;
    case WM_KEYDOWN:
        OnKeyDown(combo, wParam);
        return 0;
    case WM_SYSKEYDOWN:
        // Alt+Up and Alt+Down open and close the list.
        if (wParam == VK_UP || wParam == VK_DOWN) {
            if (c.dropped) {
                Close(combo, c.selection);
            } else {
                Open(combo);
            }
            return 0;
        }
        // Other Alt combinations go on to the default handling.
        break;
    case WM_CHAR:
        OnCharacter(combo, wParam);
        return 0;
    case WM_LBUTTONDOWN: {
        const POINT at = ScreenPoint(combo, lParam);
        OnButtonDown(combo, at.x, at.y);
        return 0;
    }
    case WM_LBUTTONUP: {
        const POINT at = ScreenPoint(combo, lParam);
        OnButtonUp(combo, at.x, at.y);
        return 0;
    }
    case WM_MOUSEMOVE: {
        const POINT at = ScreenPoint(combo, lParam);
        OnMouseMove(combo, at.x, at.y);
        return 0;
    }
    case WM_MOUSEWHEEL: {
        // The high half is signed, and WHEEL_DELTA is one notch: -240 gives -2, which scrolls an
        // opened list towards its end or moves a closed box's selection two entries on. Less than
        // a notch counts as none.
        const int notches = static_cast<short>(HIWORD(wParam)) / WHEEL_DELTA;
        if (c.dropped) {
            Scroll(combo, -notches * ComboWheelEntries);
        } else if (notches != 0 && Count(c) > 0) {
            const int from = c.selection < 0 ? 0 : c.selection;
            SelectByUser(combo, std::clamp(from - notches, 0, Count(c) - 1));
        }
        return 0;
    }
    case WM_CAPTURECHANGED:
        // lParam names the window that gets the capture. Losing it to another one cancels the
        // list, which could no longer see presses outside itself.
        if (c.dropped && reinterpret_cast<HWND>(lParam) != combo) Close(combo, -1);
        return 0;
    }
    return DefWindowProcW(combo, message, wParam, lParam);
}

const WindowClassInfo& ComboBoxClass() {
    static const WindowClassInfo info{WindowClass::comboBox, ComboBoxProc, InitComboBox,
                                      OpenedListRect};
    return info;
}

}  // namespace unixwin
