// Dialogs from the program's templates, and the standard dialog class: the dialog
// procedure sees each message first, then the default dialog handling.
#include "controls.h"
#include "dialog_layout.h"
#include "dialog_template.h"
#include "text.h"
#include "window_core.h"

namespace unixwin {
namespace {
// Messages whose dialog-procedure result is the answer itself, not DWLP_MSGRESULT.
bool ResultIsDirect(UINT message) {
    return message == WM_INITDIALOG;
}

// Null for a class the layer lacks.
const WindowClassInfo* ClassFor(const DialogItemTemplate& item) {
    if (item.classOrdinal == DialogClassOrdinalComboBox) return &ComboBoxClass();
    const std::u16string name = item.className;
    std::u16string folded;
    for (char16_t c : name) folded.push_back(FoldAscii(c));
    if (folded == u"combobox") return &ComboBoxClass();
    if (folded == u"msctls_trackbar32") return &TrackbarClass();
    return nullptr;
}

HWND FirstTabStop(HWND dialog) {
    Window* w = LookUpWindow(dialog);
    if (!w) return nullptr;
    for (HWND child : w->children) {
        Window* c = LookUpWindow(child);
        // A control on its way out is no place for the focus.
        if (c && !c->destroying && (c->style & WS_TABSTOP) && (c->style & WS_VISIBLE) &&
            !(c->style & WS_DISABLED))
            return child;
    }
    return nullptr;
}

void SaveDialogFocus(HWND dialog) {
    Window* w = LookUpWindow(dialog);
    const HWND focus = Core().focus;
    if (w && focus != dialog && IsAncestorOrSelf(dialog, focus)) w->savedFocus = focus;
}

// The control that last had the focus, else the first tab stop; the dialog keeps the
// focus itself only when it has neither.
void RestoreDialogFocus(HWND dialog) {
    Window* w = LookUpWindow(dialog);
    if (!w) return;
    HWND target = w->savedFocus;
    const Window* saved = LookUpWindow(target);
    if (!saved || saved->destroying || !IsAncestorOrSelf(dialog, target))
        target = FirstTabStop(dialog);
    MoveFocus(target ? target : dialog);
}

LRESULT DefaultDialogHandling(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CLOSE:
        // A close request is the Cancel command for a dialog.
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            SaveDialogFocus(dialog);
        } else {
            RestoreDialogFocus(dialog);
        }
        return 0;
    case WM_SETFOCUS:
        RestoreDialogFocus(dialog);
        return 0;
    case WM_SHOWWINDOW:
        if (!wParam) SaveDialogFocus(dialog);
        return 0;
    case WM_SETFONT:
        if (Window* w = LookUpWindow(dialog)) w->font = reinterpret_cast<HFONT>(wParam);
        return 0;
    case WM_GETFONT: {
        const Window* w = LookUpWindow(dialog);
        return w ? reinterpret_cast<LRESULT>(w->font) : 0;
    }
    case WM_DPICHANGED: {
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        RECT now{};
        GetWindowRect(dialog, &now);
        RelayOutDialog(
            dialog, suggested ? POINT{suggested->left, suggested->top} : POINT{now.left, now.top});
        return 0;
    }
    }
    return DefWindowProcW(dialog, message, wParam, lParam);
}

}  // namespace

LRESULT CALLBACK DialogWindowProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = LookUpWindow(dialog);
    if (!w) return 0;
    const DLGPROC procedure = w->dialogProcedure;
    const INT_PTR handled = procedure ? procedure(dialog, message, wParam, lParam) : 0;
    // The procedure may have destroyed its dialog: then nothing more is done to it.
    w = LookUpWindow(dialog);
    if (!w) return handled;
    if (handled) return ResultIsDirect(message) ? handled : w->dialogResult;
    return DefaultDialogHandling(dialog, message, wParam, lParam);
}

}  // namespace unixwin

using namespace unixwin;

LRESULT WINAPI DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return DialogWindowProc(dialog, message, wParam, lParam);
}

// The whole initialization runs before the call returns; a control of a class the
// layer lacks makes the dialog fail, as it would on the platform.
HWND WINAPI CreateDialogParamW(HINSTANCE /*instance*/, LPCWSTR templateName, HWND owner,
                               DLGPROC procedure, LPARAM initParam) {
    ResourceData data;
    DialogTemplate dialog;
    if (!FindProgramResource(ResourceTypeDialog, templateName, data) ||
        !ParseDialogTemplate(data, dialog))
        return nullptr;

    const DWORD style = dialog.style & ~WS_VISIBLE;
    static const WindowClassInfo dialogClass{WindowClass::dialog, DialogWindowProc, nullptr,
                                             nullptr};
    const TemplatePlace place{true, dialog.x, dialog.y, dialog.cx, dialog.cy};
    HWND handle = CreateCoreWindow(dialogClass, nullptr, style,
                                   DialogWindowRect(style, place, owner), 0, dialog.title);
    LookUpWindow(handle)->dialogProcedure = procedure;
    LookUpWindow(handle)->templatePlace = place;
    // The font reaches the dialog before its controls are made, and each control as it is.
    const HFONT font = (dialog.style & DS_SETFONT) ? MakeDialogFont() : nullptr;
    if (font) SendMessageW(handle, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (!IsLive(handle)) return nullptr;

    for (const DialogItemTemplate& item : dialog.items) {
        const WindowClassInfo* windowClass = ClassFor(item);
        if (!windowClass) {
            DestroyWindow(handle);
            return nullptr;
        }
        const TemplatePlace itemPlace{true, item.x, item.y, item.cx, item.cy};
        const HWND control = CreateCoreWindow(*windowClass, handle, item.style | WS_CHILD,
                                              ControlRect(itemPlace), item.id, item.title);
        LookUpWindow(control)->templatePlace = itemPlace;
        if (font) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        if (!IsLive(handle)) return nullptr;
    }

    const HWND firstTabStop = FirstTabStop(handle);
    const LRESULT setFocus =
        SendMessageW(handle, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstTabStop), initParam);
    Window* w = LookUpWindow(handle);
    if (!w) return nullptr;
    // A nonzero answer asks for the focus on the first tab stop; it takes effect when the
    // dialog is activated. Zero leaves the choice to activation, which picks the same.
    if (setFocus && firstTabStop) w->savedFocus = firstTabStop;
    if (dialog.style & WS_VISIBLE) ShowWindow(handle, SW_SHOWNORMAL);
    return IsLive(handle) ? handle : nullptr;
}

HWND WINAPI GetDlgItem(HWND dialog, int id) {
    Window* w = LookUpWindow(dialog);
    if (!w) return nullptr;
    for (HWND child : w->children) {
        Window* c = LookUpWindow(child);
        if (c && c->controlId == id) return child;
    }
    return nullptr;
}

int WINAPI GetDlgCtrlID(HWND control) {
    Window* w = LookUpWindow(control);
    return w ? w->controlId : 0;
}
