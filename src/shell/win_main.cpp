#include "res/resource_ids.h"
#include "shell/main_dialog.h"

namespace {
// FVIRTKEY alone: each matches only while no Shift, Ctrl or Alt is held.
ACCEL kAccelerators[] = {
    {FVIRTKEY, VK_ESCAPE, IDM_CLOSE},
    {FVIRTKEY, VK_PRIOR, IDM_VOLUME_UP},
    {FVIRTKEY, VK_NEXT, IDM_VOLUME_DOWN},
};

void SetIcon(HWND dialog, HINSTANCE instance, int id, int size, WPARAM which) {
    HANDLE icon =
        LoadImageW(instance, MAKEINTRESOURCEW(id), IMAGE_ICON, size, size, LR_LOADTRANSPARENT);
    SendMessageW(dialog, WM_SETICON, which, reinterpret_cast<LPARAM>(icon));
}
}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previousInstance*/, LPSTR /*commandLine*/,
                   int showMode) {
    HACCEL accelerators = CreateAcceleratorTableW(kAccelerators, 3);
    HWND dialog =
        CreateDialogParamW(instance, MAKEINTRESOURCEW(IDD_MAIN), nullptr, MainDialogProc, 0);
    // Without its window the program has nothing to play with.
    if (!dialog) return 0;
    ShowWindow(dialog, showMode);
    SetIcon(dialog, instance, IDI_APP_LARGE, 32, ICON_BIG);
    SetIcon(dialog, instance, IDI_APP_SMALL, 16, ICON_SMALL);

    MSG msg{};
    for (;;) {
        const BOOL fetched = GetMessageW(&msg, nullptr, 0, 0);
        // -1 is an error, not a message: the program still ends quietly with 0.
        if (fetched == -1) return 0;
        if (fetched == 0) break;
        if (!TranslateAcceleratorW(dialog, accelerators, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return static_cast<int>(msg.wParam);
}
