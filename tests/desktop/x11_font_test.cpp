// The interface font on a real X server: Japanese labels must draw, not show as boxes.
#include <gtest/gtest.h>

#include <string>

#include "performance/instruments.h"
#include "x11_font.h"

namespace {
// One connection for the suite: Xlib's extension records are keyed by the connection's
// address, which a reopened connection may reuse.
class X11FontTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        display = XOpenDisplay(nullptr);
        if (display) font = X11OpenJapaneseFont(display, DefaultScreen(display), 12);
    }
    static void TearDownTestSuite() {
        if (font) XftFontClose(display, font);
        if (display) XCloseDisplay(display);
    }
    void SetUp() override {
        ASSERT_NE(display, nullptr) << "run under tests/desktop/with_xvfb.py";
        ASSERT_NE(font, nullptr) << "no Japanese font: run scripts/setup.sh";
    }
    static Display* display;
    static XftFont* font;
};
Display* X11FontTest::display = nullptr;
XftFont* X11FontTest::font = nullptr;

TEST_F(X11FontTest, DrawsEveryInstrumentLabel) {
    for (int program = 0; program < InstrumentCount; ++program) {
        EXPECT_TRUE(X11FontCovers(display, font, InstrumentCatalogue[program])) << program;
    }
}

// The check itself must be able to fail: a Latin-only face lacks kana.
TEST_F(X11FontTest, ALatinFaceIsFoundWanting) {
    XftFont* latin = XftFontOpenName(display, DefaultScreen(display), "DejaVu Sans:pixelsize=12");
    ASSERT_NE(latin, nullptr);
    FcChar8* family = nullptr;
    FcPatternGetString(latin->pattern, FC_FAMILY, 0, &family);
    if (family && std::string(reinterpret_cast<char*>(family)).find("DejaVu") == 0) {
        EXPECT_FALSE(X11FontCovers(display, latin, u"ア"));
    }
    EXPECT_TRUE(X11FontCovers(display, latin, u"Fenu"));
    XftFontClose(display, latin);
}

TEST_F(X11FontTest, MetricsSuitDialogUnits) {
    const int width = X11FontAverageWidth(display, font);
    const int height = X11FontLineHeight(font);
    EXPECT_GE(width, 4);
    EXPECT_LE(width, 9);
    EXPECT_GE(height, 12);
    EXPECT_LE(height, 20);
}

TEST_F(X11FontTest, ALoneSurrogateIsNoCharacter) {
    const char16_t lone[] = {0xD83C, u'A', 0};
    EXPECT_FALSE(X11FontCovers(display, font, lone));
}
}  // namespace
