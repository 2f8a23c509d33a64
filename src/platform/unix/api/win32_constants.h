// Styles, key codes, flags and identifiers.
#pragma once

#include "win32_types.h"

// Window styles
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_MINIMIZE = 0x20000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
// Equals WS_BORDER | WS_DLGFRAME, so a test for a caption must compare both bits; a nonzero result
// alone also matches a plain border.
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_DLGFRAME = 0x00400000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
// Windows gives this bit a second meaning, the maximize box, on windows with a caption; it marks a
// tab stop only on a control.
inline constexpr DWORD WS_TABSTOP = 0x00010000;

// Dialog styles
inline constexpr DWORD DS_SETFONT = 0x0040;
inline constexpr DWORD DS_MODALFRAME = 0x0080;
// Dialog styles live in the low 16 bits, so they combine with WS_ flags in one DWORD. With
// DS_SETFONT this one makes 0x0048, the shell font style.
inline constexpr DWORD DS_FIXEDSYS = 0x0008;
inline constexpr DWORD DS_CENTER = 0x0800;

// Combo box styles
inline constexpr DWORD CBS_SIMPLE = 0x0001;
inline constexpr DWORD CBS_DROPDOWN = 0x0002;
// Both low bits are set, so the combo box kinds must be told apart by comparing the masked value:
// testing the CBS_DROPDOWN bit alone matches this kind too.
inline constexpr DWORD CBS_DROPDOWNLIST = 0x0003;

// Virtual keys
inline constexpr BYTE VK_BACK = 0x08;
inline constexpr BYTE VK_TAB = 0x09;
inline constexpr BYTE VK_RETURN = 0x0D;
inline constexpr BYTE VK_SHIFT = 0x10;
inline constexpr BYTE VK_CONTROL = 0x11;
// The Alt key.
inline constexpr BYTE VK_MENU = 0x12;
inline constexpr BYTE VK_CAPITAL = 0x14;
inline constexpr BYTE VK_ESCAPE = 0x1B;
inline constexpr BYTE VK_SPACE = 0x20;
// Page Up; VK_NEXT is Page Down.
inline constexpr BYTE VK_PRIOR = 0x21;
inline constexpr BYTE VK_NEXT = 0x22;
inline constexpr BYTE VK_END = 0x23;
inline constexpr BYTE VK_HOME = 0x24;
inline constexpr BYTE VK_LEFT = 0x25;
inline constexpr BYTE VK_UP = 0x26;
inline constexpr BYTE VK_RIGHT = 0x27;
inline constexpr BYTE VK_DOWN = 0x28;
inline constexpr BYTE VK_INSERT = 0x2D;
inline constexpr BYTE VK_DELETE = 0x2E;
// Keypad digits have consecutive codes, so keypad 5 is 0x60 + 5 = 0x65.
inline constexpr BYTE VK_NUMPAD0 = 0x60;
inline constexpr BYTE VK_F1 = 0x70;
inline constexpr BYTE VK_F4 = 0x73;
inline constexpr BYTE VK_F10 = 0x79;
// Windows key messages carry the unsided VK_SHIFT, VK_CONTROL and VK_MENU; the sided codes serve
// key state queries.
inline constexpr BYTE VK_LSHIFT = 0xA0;
inline constexpr BYTE VK_RSHIFT = 0xA1;
inline constexpr BYTE VK_LCONTROL = 0xA2;
inline constexpr BYTE VK_RCONTROL = 0xA3;
inline constexpr BYTE VK_LMENU = 0xA4;
inline constexpr BYTE VK_RMENU = 0xA5;
// The character on an OEM key depends on the keyboard layout: this code is the semicolon key on a
// US keyboard but the colon key on a JIS one.
inline constexpr BYTE VK_OEM_1 = 0xBA;
inline constexpr BYTE VK_OEM_PLUS = 0xBB;
inline constexpr BYTE VK_OEM_COMMA = 0xBC;
inline constexpr BYTE VK_OEM_MINUS = 0xBD;
inline constexpr BYTE VK_OEM_PERIOD = 0xBE;
inline constexpr BYTE VK_OEM_2 = 0xBF;
inline constexpr BYTE VK_OEM_3 = 0xC0;
inline constexpr BYTE VK_OEM_4 = 0xDB;
inline constexpr BYTE VK_OEM_5 = 0xDC;
inline constexpr BYTE VK_OEM_6 = 0xDD;
inline constexpr BYTE VK_OEM_7 = 0xDE;
inline constexpr BYTE VK_OEM_102 = 0xE2;

// Accelerator flags
inline constexpr BYTE FVIRTKEY = 0x01;
inline constexpr BYTE FNOINVERT = 0x02;
// Modifier bits are added to FVIRTKEY: Ctrl+Shift with a virtual key is 0x01 | 0x04 | 0x08 = 0x0D.
inline constexpr BYTE FSHIFT = 0x04;
inline constexpr BYTE FCONTROL = 0x08;
inline constexpr BYTE FALT = 0x10;

// ShowWindow
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWMINNOACTIVE = 7;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_RESTORE = 9;
// Takes the show state from the startup information the process was launched with.
inline constexpr int SW_SHOWDEFAULT = 10;

// SetWindowPos
inline constexpr UINT SWP_NOSIZE = 0x0001;
// The SWP_NO flags make SetWindowPos ignore the matching arguments; with SWP_NOSIZE, 0x0003 leaves
// the rectangle untouched.
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOREDRAW = 0x0008;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;

// Get/SetWindowLongPtrW indices
inline constexpr int GWLP_WNDPROC = -4;
// Negative indices reach fields that Windows keeps for every window; indices from zero up address
// the extra bytes of the window's class.
inline constexpr int GWLP_HINSTANCE = -6;
inline constexpr int GWLP_HWNDPARENT = -8;
inline constexpr int GWLP_ID = -12;
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWLP_USERDATA = -21;
inline constexpr int DWLP_MSGRESULT = 0;
// Dialog slots are packed by size, so their offsets follow the pointer width: with 8-byte results
// and pointers this is 8 and DWLP_USER is 16, against 4 and 8 in a 32-bit build.
inline constexpr int DWLP_DLGPROC = DWLP_MSGRESULT + static_cast<int>(sizeof(LRESULT));
inline constexpr int DWLP_USER = DWLP_DLGPROC + static_cast<int>(sizeof(DLGPROC));

// GetSystemMetrics
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CXVSCROLL = 2;
inline constexpr int SM_CYCAPTION = 4;
inline constexpr int SM_CXBORDER = 5;
inline constexpr int SM_CYBORDER = 6;
inline constexpr int SM_CXDLGFRAME = 7;
inline constexpr int SM_CYDLGFRAME = 8;
inline constexpr int SM_CXICON = 11;
inline constexpr int SM_CYICON = 12;
inline constexpr int SM_CXEDGE = 45;
inline constexpr int SM_CYEDGE = 46;
inline constexpr int SM_CXSMICON = 49;
inline constexpr int SM_CYSMICON = 50;

// Icons and images
inline constexpr WPARAM ICON_SMALL = 0;
inline constexpr WPARAM ICON_BIG = 1;
inline constexpr UINT IMAGE_BITMAP = 0;
inline constexpr UINT IMAGE_ICON = 1;
// Zero is the absence of other flags, so it cannot be tested with a bitwise AND.
inline constexpr UINT LR_DEFAULTCOLOR = 0x0000;
inline constexpr UINT LR_LOADTRANSPARENT = 0x0020;
// Makes a zero width or height mean the system icon size; without it, zero means the resource's
// own size.
inline constexpr UINT LR_DEFAULTSIZE = 0x0040;
// A shared icon belongs to the system and must not be destroyed by the program that loaded it.
inline constexpr UINT LR_SHARED = 0x8000;

// Dialog box command IDs
inline constexpr int IDOK = 1;
// The dialog manager also sends this command for Escape, even when the dialog has no Cancel
// button.
inline constexpr int IDCANCEL = 2;
