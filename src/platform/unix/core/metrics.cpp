/*
 * Derives every pixel metric from the single DPI value in the core state and answers
 * GetSystemMetrics from the same functions. Nothing is cached, so a change of DPI shows in the
 * next call.
 */
#include "metrics.h"

#include "frontend.h"
#include "window_core.h"

namespace unixwin {
namespace {
// The product is formed in 64 bits so that it cannot overflow. Half the denominator is added away
// from zero before the truncating division: 13 at 144 DPI is (1872 + 48) / 96 = 20, and -13 gives
// -20. The denominator must be positive.
int MulDiv(int value, int numerator, int denominator) {
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator
                                         : (product - half) / denominator);
}
}  // namespace

int Dpi() {
    return Core().dpi;
}

int ScaleForDpi(int pixelsAt96) {
    return MulDiv(pixelsAt96, Dpi(), DefaultDpi);
}

int DialogBaseUnitX() {
    return ScaleForDpi(6);
}

int DialogBaseUnitY() {
    return ScaleForDpi(13);
}

int DialogFontPixels() {
    return ScaleForDpi(12);
}

int CaptionHeight() {
    return ScaleForDpi(20);
}

int DialogFrame() {
    return ScaleForDpi(3);
}

int EdgeSize() {
    return ScaleForDpi(2);
}

int BorderSize() {
    return ScaleForDpi(1);
}

int ScrollBarWidth() {
    return ScaleForDpi(17);
}

int IconSize() {
    return ScaleForDpi(32);
}

int SmallIconSize() {
    return ScaleForDpi(16);
}

// An entry is one line of the dialog font, as tall as a vertical base unit.
int ComboItemHeight() {
    return DialogBaseUnitY();
}

int ComboFieldHeight() {
    // Adds parts that are already rounded instead of scaling the sum: at 144 DPI this is 20 + 2 *
    // 2 = 24, where scaling 15 would give 23.
    return ComboItemHeight() + 2 * BorderSize();
}

int ComboClosedHeight() {
    return ComboFieldHeight() + 2 * EdgeSize();
}

int TrackbarChannelInset() {
    return ScaleForDpi(9);
}

int TrackbarThumbHalfWidth() {
    return ScaleForDpi(5);
}

int DialogUnitsToPixelsX(int units) {
    // Seven units at 96 DPI are 7 * 6 / 4 = 10.5, rounded to 11.
    return MulDiv(units, DialogBaseUnitX(), 4);
}

int DialogUnitsToPixelsY(int units) {
    return MulDiv(units, DialogBaseUnitY(), 8);
}

void SetScreenSize(int width, int height) {
    Core().screenWidth = width;
    Core().screenHeight = height;
}

}  // namespace unixwin

int WINAPI GetSystemMetrics(int index) {
    using namespace unixwin;
    switch (index) {
    case SM_CXSCREEN:
        return Core().screenWidth;
    case SM_CYSCREEN:
        return Core().screenHeight;
    case SM_CXVSCROLL:
        return ScrollBarWidth();
    case SM_CYCAPTION:
        return CaptionHeight();
    case SM_CXBORDER:
    case SM_CYBORDER:
        return BorderSize();
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return DialogFrame();
    case SM_CXICON:
    case SM_CYICON:
        return IconSize();
    case SM_CXEDGE:
    case SM_CYEDGE:
        return EdgeSize();
    case SM_CXSMICON:
    case SM_CYSMICON:
        return SmallIconSize();
    }
    // An index not handled above reads as 0.
    return 0;
}
