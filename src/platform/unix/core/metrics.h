// The layer's fixed font and frame metrics, so that geometry is the same on every
// machine and in every test. The dialog font is taken as an 8-point face at 96 DPI with an
// average character width of 6 and a height of 13 pixels; dialog units scale by these.
#pragma once

namespace unixwin {

inline constexpr int DialogBaseUnitX = 6;   // pixels per 4 horizontal dialog units
inline constexpr int DialogBaseUnitY = 13;  // pixels per 8 vertical dialog units

inline constexpr int CaptionHeight = 20;
inline constexpr int DialogFrame = 3;
inline constexpr int EdgeSize = 2;  // a 3-D border
inline constexpr int BorderSize = 1;
inline constexpr int ScrollBarWidth = 17;
inline constexpr int DefaultScreenWidth = 1024;
inline constexpr int DefaultScreenHeight = 768;

// Combo box: one entry is a line of the dialog font; the selection field has a pixel of
// room above and below; the closed box adds a 3-D border around the field.
inline constexpr int ComboItemHeight = 13;
inline constexpr int ComboFieldHeight = 15;
inline constexpr int ComboClosedHeight = ComboFieldHeight + 2 * EdgeSize;
inline constexpr int ComboWheelEntries = 3;  // entries the opened list scrolls per wheel notch

// Trackbar: the channel is the window less 9 pixels at each end, so the thumb's centre
// reaches both ends of the range; the thumb is 11 pixels wide.
inline constexpr int TrackbarChannelInset = 9;
inline constexpr int TrackbarThumbHalfWidth = 5;

// Dialog units to pixels, rounded half away from zero as the platform's MulDiv does.
int DialogUnitsToPixelsX(int units);
int DialogUnitsToPixelsY(int units);

}  // namespace unixwin
