// The layer's font and frame metrics, so that geometry is the same on every machine and in
// every test at a given DPI. The dialog font is taken as an 8-point face with an average
// character width of 6 and a height of 13 pixels at 96 DPI; dialog units scale by these.
// At another DPI every metric grows as the platform's do for a DPI-aware program: the
// 96-DPI figure times DPI / 96, rounded as MulDiv rounds.
#pragma once

namespace unixwin {

inline constexpr int DefaultDpi = 96;  // 100 %: the figures below are at this DPI
inline constexpr int MinimumDpi = 96;  // the platform offers no scale below 100 %
inline constexpr int MaximumDpi = 480;
inline constexpr int DefaultScreenWidth = 1024;
inline constexpr int DefaultScreenHeight = 768;
inline constexpr int ComboWheelEntries = 3;  // entries the opened list scrolls per wheel notch

// The DPI the metrics follow: 96 until a front end says otherwise (SetDpi in frontend.h).
int Dpi();
// Pixels at 96 DPI to pixels at the current DPI.
int ScaleForDpi(int pixelsAt96);

int DialogBaseUnitX();   // pixels per 4 horizontal dialog units: 6 at 96 DPI
int DialogBaseUnitY();   // pixels per 8 vertical dialog units: 13 at 96 DPI
int DialogFontPixels();  // the face's pixel size that gives those units: 12 at 96 DPI

int CaptionHeight();   // 20 at 96 DPI
int DialogFrame();     // 3
int EdgeSize();        // 2: a 3-D border
int BorderSize();      // 1
int ScrollBarWidth();  // 17
int IconSize();        // 32: SM_CXICON
int SmallIconSize();   // 16: SM_CXSMICON

// Combo box: one entry is a line of the dialog font; the selection field has a border's
// room above and below; the closed box adds a 3-D border around the field.
int ComboItemHeight();    // 13 at 96 DPI
int ComboFieldHeight();   // 15
int ComboClosedHeight();  // 19

// Trackbar: the channel is the window less the inset at each end, so the thumb's centre
// reaches both ends of the range; the thumb is twice its half width plus one pixel wide.
int TrackbarChannelInset();    // 9 at 96 DPI
int TrackbarThumbHalfWidth();  // 5

// Dialog units to pixels, rounded half away from zero as the platform's MulDiv does.
int DialogUnitsToPixelsX(int units);
int DialogUnitsToPixelsY(int units);

}  // namespace unixwin
