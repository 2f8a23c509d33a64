// Which front end starts: FENU_FRONTEND forces one; otherwise a Wayland session tries the
// Wayland one first and an X11 session runs the X11 one.
#include <gtest/gtest.h>

#include "frontend_choice.h"

namespace {
TEST(FrontEndChoice, TheVariableForcesOneAndAnythingElseIsRefused) {
    struct Case {
        const char* forced;
        const char* waylandDisplay;
        FrontEndChoice expected;
    };
    const Case cases[] = {
        {"x11", "wayland-0", FrontEndChoice::x11},
        {"wayland", nullptr, FrontEndChoice::wayland},
        {"wayland", "", FrontEndChoice::wayland},
        {"Wayland", "wayland-0", FrontEndChoice::unknown},
        {"x", nullptr, FrontEndChoice::unknown},
        {"", nullptr, FrontEndChoice::x11},
        {nullptr, nullptr, FrontEndChoice::x11},
        {nullptr, "wayland-0", FrontEndChoice::waylandThenX11},
        {"", "wayland-0", FrontEndChoice::waylandThenX11},
        {nullptr, "", FrontEndChoice::x11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.forced ? c.forced : "(unset)");
        EXPECT_EQ(ReadFrontEndChoice(c.forced, c.waylandDisplay), c.expected);
    }
}
}  // namespace
