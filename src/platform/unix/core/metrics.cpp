#include "metrics.h"

#include "frontend.h"
#include "window_core.h"

namespace unixwin {
namespace {
int MulDiv(int value, int numerator, int denominator) {
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator
                                         : (product - half) / denominator);
}
}  // namespace

int DialogUnitsToPixelsX(int units) {
    return MulDiv(units, DialogBaseUnitX, 4);
}

int DialogUnitsToPixelsY(int units) {
    return MulDiv(units, DialogBaseUnitY, 8);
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
        return ScrollBarWidth;
    case SM_CYCAPTION:
        return CaptionHeight;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return BorderSize;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return DialogFrame;
    case SM_CXICON:
    case SM_CYICON:
        return 32;
    case SM_CXEDGE:
    case SM_CYEDGE:
        return EdgeSize;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    }
    return 0;
}
