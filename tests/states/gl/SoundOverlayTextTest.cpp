// The sound overlay's text drawn with the game's text font, into a hidden
// window.

#include "states/SoundOverlayText.h"
#include "render/GL.h"
#include "tests/support/GLTestContext.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int side = 256;

struct OverlayPixel {
    unsigned char r, g, b, a;
};

class SoundOverlayTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(context.ok()) << context.error();
        // The fonts' glyph sheets are in the build's base/.
        std::filesystem::current_path(CINDERVALE_BUILD_DIR);
        glViewport(0, 0, side, side);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // Red and green pixels lit in the rows [top, bottom) from the top.
    std::pair<int, int> litInRows(int top, int bottom) {
        std::vector<OverlayPixel> pixels(side * side);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, side, side, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        int red = 0, green = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < side; ++x) {
                const OverlayPixel& p = pixels[(side - 1 - y) * side + x];
                red += p.r > 128;
                green += p.g > 128;
            }
        return {red, green};
    }
    zv::test::GLTestContext context{side, side};
};

TEST_F(SoundOverlayTextTest, LinesGoDownFromTheTopInTheirColoursAndStateIsRestored) {
    zv::SoundDebugText& text = zv::soundOverlayText();
    // A large height so each line covers several pixel rows.
    text.loadFont("base/interface/courier_tiny.tga", 0.0625f);
    glEnable(GL_DEPTH_TEST);
    GLint depthBefore = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);

    text.setColor(1.0f, 1.0f, 1.0f, 1.0f);
    text.begin();
    text.writeLine("################");
    text.setColor(1.0f, 0.0f, 0.0f, 1.0f);
    text.writeLine("################");
    text.end();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // Line 0 white (red and green lit), line 1 red only, nothing below.
    const int line = side / 16;
    const auto first = litInRows(0, line);
    EXPECT_GT(first.first, 50);
    EXPECT_EQ(first.first, first.second);
    const auto second = litInRows(line, 2 * line);
    EXPECT_GT(second.first, 50);
    EXPECT_EQ(second.second, 0);
    EXPECT_EQ(litInRows(2 * line + 1, side).first, 0);

    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    GLint depthAfter = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
    EXPECT_EQ(depthAfter, depthBefore);
    float colour[4] = {};
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[1], 1.0f);
}

} // namespace
