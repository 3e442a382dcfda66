// The window's size on the player's desktop: a size that does not fit the usable area shrinks
// with its shape kept; one that fits is left alone.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/window/Window.h"

namespace {

using namespace engine;

TEST(WindowSize, ASizeThatDoesNotFitTheUsableAreaShrinksKeepingItsShape) {
    struct Case {
        int w, h, usableW, usableH;
        int wantW, wantH;
    };
    const Case cases[] = {
        {1280, 720, 1920, 1040, 1280, 720},  // fits: unchanged
        {1280, 720, 800, 600, 800, 450},     // too wide for 4:3
        {1280, 720, 1366, 728, 1223, 688},   // a laptop with a panel: too tall by the title bar
        {3840, 2160, 2560, 1400, 2417, 1360},
        {1280, 720, 200, 150, 200, 110},  // a tiny area wins over the minimum size
    };
    for (const Case& c : cases) {
        int w = c.w, h = c.h;
        FitToArea(w, h, c.usableW, c.usableH);
        EXPECT_EQ(w, c.wantW) << c.w << "x" << c.h << " in " << c.usableW << "x" << c.usableH;
        EXPECT_EQ(h, c.wantH) << c.w << "x" << c.h << " in " << c.usableW << "x" << c.usableH;
        EXPECT_LE(w, c.usableW);
        EXPECT_LE(h, c.usableH - 40);
    }
}

TEST(WindowSize, AWindowOpenedToFitTheDesktopStaysInsideIt) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // The offscreen driver's desktop is 1024 x 768.
    WindowOptions o;
    o.width = 1920;
    o.height = 1080;
    o.fitDesktop = true;
    o.vsync = false;
    o.audio = false;
    o.renderThread = false;
    auto w = Window::Open(o);
    ASSERT_TRUE(w);
    int ww = 0, wh = 0;
    w->WindowedSize(ww, wh);
    EXPECT_LE(ww, 1024);
    EXPECT_LE(wh, 768 - 40);
    EXPECT_NEAR(static_cast<double>(ww) / wh, 16.0 / 9.0, 0.01);
}

}  // namespace
