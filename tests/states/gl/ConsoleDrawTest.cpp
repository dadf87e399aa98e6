// The console's panel and text, drawn into a hidden window.

#include "core/Console.h"
#include "states/ConsolePanel.h"
#include "render/GL.h"
#include "tests/support/GLTestContext.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

constexpr int width = 256, height = 128;

// Four bytes in the order glReadPixels writes for GL_RGBA with GL_UNSIGNED_BYTE; the pixel vector
// is filled as raw memory, so the members must keep this order and size.
struct Pixel {
    unsigned char r, g, b, a;
};

std::vector<Pixel> readPixels() {
    std::vector<Pixel> pixels(width * height);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// y measured from the top of the window.
Pixel at(const std::vector<Pixel>& pixels, int x, int yFromTop) {
    // glReadPixels stores the bottom row first, so the row is flipped: with height 128, yFromTop 0
    // reads row 127.
    return pixels[(height - 1 - yFromTop) * width + x];
}

// Draws nothing; records where the model-view matrix puts the text.
struct MatrixFont : zv::TextFont {
    float size = 0.0f;
    int blend = 1;
    // One entry per draw call, at the same index as its string in texts.
    std::vector<float> drops;
    std::vector<std::string> texts;
    void resetCursor() override {}
    void setSize(float h) override { size = h; }
    float getSize() const override { return size; }
    float getLineSpacing() const override { return 1.0f; }
    void setBlendMode(int mode) override { blend = mode; }
    int getBlendMode() const override { return blend; }
    float measureWidth(std::string_view text) override { return size * 0.5f * static_cast<float>(text.size()); }
    void draw(std::string_view text) override {
        float m[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, m);
        // The matrix is column-major, so element 13 is its y translation.
        drops.push_back(m[13]);
        texts.emplace_back(text);
    }
};

class ConsoleDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(context.ok()) << context.error();
        // The fonts' glyph sheets are in the build's base/.
        std::filesystem::current_path(CINDERVALE_BUILD_DIR);
        glViewport(0, 0, width, height);
        glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // TearDown runs before the fixture's members are destroyed, so the console lets go of its font
    // while the GL context still exists.
    void TearDown() override { zv::setConsoleFont({}); }
    zv::test::GLTestContext context{width, height};
};

TEST_F(ConsoleDrawTest, PanelOverTheTopAndStateRestored) {
    zv::Console console;
    zv::loadConsoleFont();
    ASSERT_TRUE(zv::consoleFont().isValid());
    EXPECT_EQ(zv::consoleFont()->getBlendMode(), 3);

    zv::drawConsole(console); // closed: nothing
    EXPECT_EQ(at(readPixels(), 10, 10).r, 255);

    // Both are off by default in GL, so a draw that disabled them and did not put them back would
    // be caught below.
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    console.setOpen(true);
    zv::drawConsole(console);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const std::vector<Pixel> pixels = readPixels();
    // Black at alpha 0.3 over white; the bottom tenth of the window is left.
    EXPECT_NEAR(at(pixels, 200, 5).r, 178, 2);
    EXPECT_EQ(at(pixels, 200, height - 3).r, 255);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
    GLint depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    // 1 is the depth of an untouched stack; a push without its pop would give 2.
    EXPECT_EQ(depth, 1);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 1);
}

TEST_F(ConsoleDrawTest, TextIsDrawnInTheLowerLinesOfThePanel) {
    zv::Console console;
    zv::loadConsoleFont();
    console.setOpen(true);
    // Every glyph cell of the last line lit: a row of '#'.
    console.setOutput(std::string(60, '#') + "\n");
    // SetUp cleared to white, which would count as lit. Over black the panel stays black and only
    // glyphs exceed the threshold.
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    zv::drawConsole(console);
    const std::vector<Pixel> pixels = readPixels();
    // The one line sits 43 line heights down: 0.02 * 43 = 0.86 of the height.
    auto litInRows = [&](int top, int bottom) {
        int lit = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < width; ++x)
                lit += at(pixels, x, y).r > 128;
        return lit;
    };
    // 0.86 * 128 = 110.08, cut to 110. Rows 110 to 112 must hold glyph pixels and rows 0 to 107
    // none; the two rows between are not checked.
    const int lineTop = static_cast<int>(0.86f * height);
    EXPECT_GT(litInRows(lineTop, lineTop + 3), 20);
    EXPECT_EQ(litInRows(0, lineTop - 2), 0);
}

TEST_F(ConsoleDrawTest, AShortScrollBackMovesDownByTheMissingLines) {
    zv::Console console;
    // The raw pointer is for reading the records; it is valid only while the console's font
    // reference holds the object.
    auto* font = new MatrixFont;
    zv::setConsoleFont(zv::Ref<zv::TextFont>(font));
    console.setOpen(true);
    console.setOutput("1\n2\n3\n");
    console.setInputLine("typed");
    zv::drawConsole(console);
    std::string full;
    for (int i = 0; i < 50; ++i)
        full += std::to_string(i) + "\n";
    console.setOutput(full);
    zv::drawConsole(console);

    ASSERT_EQ(font->texts.size(), 6u);
    EXPECT_EQ(font->size, 0.02f);
    EXPECT_EQ(font->texts[0], "1\n2\n3\n");
    EXPECT_EQ(font->texts[1], "typed");
    EXPECT_EQ(font->texts[2], "_");
    EXPECT_EQ(font->texts[3], console.lastOutputLines(44));
    // The panel has room for 44 lines, so 3 lines of output move down by 44 - 3 = 41 line heights,
    // 0.82 in all, and the "_" gets the same drop. With 50 lines none is missing and the drop is
    // 0.
    EXPECT_NEAR(font->drops[0], 41 * 0.02f, 1e-5f);
    EXPECT_NEAR(font->drops[2], 41 * 0.02f, 1e-5f);
    EXPECT_EQ(font->drops[3], 0.0f);
}

} // namespace
