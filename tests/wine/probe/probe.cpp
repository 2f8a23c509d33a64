// Tells the test what the Fenu dialog looks like from outside, as "name values..." lines,
// so that clicks land on its controls and its size and focus can be checked. It only reads:
// every input the dialog gets comes from X.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>

namespace {
constexpr int kDeviceList = 1002;
constexpr int kInstrumentList = 1003;
constexpr int kVolumeSlider = 1005;

void PrintRect(const char* name, HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    std::printf("%s %ld %ld %ld %ld\n", name, r.left, r.top, r.right, r.bottom);
}

// The base units the dialog's font gives, by the documented rule: the average width of the
// 52 Latin letters, rounded, and the font's height, for the template's font at the screen's
// resolution.
void PrintBaseUnits() {
    HDC screen = GetDC(nullptr);
    const int pixels = MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72);
    HFONT font = CreateFontW(-pixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0,
                             PROOF_QUALITY, FF_DONTCARE, L"MS Shell Dlg");
    HGDIOBJ previous = SelectObject(screen, font);
    static const WCHAR letters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE size{};
    GetTextExtentPoint32W(screen, letters, 52, &size);
    TEXTMETRICW metrics{};
    GetTextMetricsW(screen, &metrics);
    std::printf("baseunits %ld %ld\n", (size.cx / 26 + 1) / 2, metrics.tmHeight);
    SelectObject(screen, previous);
    DeleteObject(font);
    ReleaseDC(nullptr, screen);
}

// Messages without pointers work across processes: the selection and the heights of the
// field and of one entry, for clicking on an entry of the opened list.
void PrintList(const char* name, HWND list) {
    PrintRect(name, list);
    std::printf("%s-selection %ld\n", name, static_cast<long>(SendMessageW(list, CB_GETCURSEL, 0, 0)));
    std::printf("%s-entry-height %ld\n", name,
                static_cast<long>(SendMessageW(list, CB_GETITEMHEIGHT, 0, 0)));
}

struct DroppedSearch {
    HWND found;
};

BOOL CALLBACK FindDroppedList(HWND window, LPARAM context) {
    WCHAR name[32];
    if (IsWindowVisible(window) && GetClassNameW(window, name, 32) && lstrcmpW(name, L"ComboLBox") == 0) {
        reinterpret_cast<DroppedSearch*>(context)->found = window;
        return FALSE;
    }
    return TRUE;
}

const char* FocusName(HWND dialog, HWND focus) {
    if (!focus) return "none";
    if (focus == dialog) return "dialog";
    switch (GetDlgCtrlID(focus)) {
    case kDeviceList: return "device-list";
    case kInstrumentList: return "instrument-list";
    case kVolumeSlider: return "volume-slider";
    default: return "other";
    }
}
}  // namespace

int main() {
    // Each line as it is made: what a probe that fails half-way said is still seen.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    HWND dialog = FindWindowW(nullptr, L"Fenu");
    if (!dialog) {
        std::printf("dialog none\n");
        return 1;
    }
    const DWORD thread = GetWindowThreadProcessId(dialog, nullptr);
    PrintRect("window", dialog);
    RECT client{};
    GetClientRect(dialog, &client);
    POINT origin{0, 0};
    ClientToScreen(dialog, &origin);
    std::printf("client %ld %ld %ld %ld\n", origin.x, origin.y, client.right, client.bottom);
    PrintBaseUnits();
    PrintList("device-list", GetDlgItem(dialog, kDeviceList));
    PrintList("instrument-list", GetDlgItem(dialog, kInstrumentList));
    HWND slider = GetDlgItem(dialog, kVolumeSlider);
    PrintRect("volume-slider", slider);
    std::printf("slider-position %ld\n", static_cast<long>(SendMessageW(slider, TBM_GETPOS, 0, 0)));
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(thread, &info);
    std::printf("focus %s\n", FocusName(dialog, info.hwndFocus));
    DroppedSearch search{nullptr};
    EnumThreadWindows(thread, FindDroppedList, reinterpret_cast<LPARAM>(&search));
    if (search.found) PrintRect("dropped-list", search.found);
    else std::printf("dropped-list none\n");
    return 0;
}
