// Screenshots against the driver: the next free number, the picture's size
// and pixels in the written file, and no file left behind by a failure.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "render/GL.h"
#include "render/RenderGlobals.h"
#include "render/Screenshot.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/TestFolder.h"

namespace {

std::vector<std::uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ScreenshotTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(context.ok()) << context.error();
        zv::setViewportSize(64, 48);
        glViewport(0, 0, 64, 48);
        zv::screenshotCounter = 0;
    }
    void TearDown() override { zv::setViewportSize(1, 1); }

    // Clears the picture to orange and remembers the viewport it was drawn at.
    std::function<void()> drawFrame = [this] {
        ++draws;
        zv::getViewportSize(drawnWidth, drawnHeight);
        glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    };

    zv::test::GLTestContext context{64, 48};
    zv::test::TestFolder folder{"screenshot", true};
    int draws = 0, drawnWidth = 0, drawnHeight = 0;
};

TEST(ScreenshotHeight, KeepsTheViewportsAspect) {
    struct Case {
        int viewportWidth, viewportHeight;
        std::uint32_t width, height;
    };
    const Case cases[] = {
        {1280, 720, 2048, 1152}, {1280, 1024, 2048, 1638}, {801, 600, 100, 74},
        {64, 48, 40, 30},        {0, 720, 2048, 0},        {1280, 0, 2048, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zv::screenshotHeight(c.viewportWidth, c.viewportHeight, c.width), c.height)
            << c.viewportWidth << "x" << c.viewportHeight;
    EXPECT_EQ(zv::screenshotFileName(17), "screenshot17.tga");
}

// "screenshotres" is any number the player types: the picture is never wider
// than 4096, nor larger on either side than the driver's largest texture.
TEST(ScreenshotWidth, IsClampedToTheLimitAndTheDriversLargestTexture) {
    struct Case {
        std::uint32_t asked;
        int viewportWidth, viewportHeight, maxSide;
        std::uint32_t width;
    };
    const Case cases[] = {
        {2048, 1280, 720, 16384, 2048},
        {4096, 1280, 720, 16384, 4096},
        {4097, 1280, 720, 16384, 4096},
        {4000000000u, 1280, 720, 0, 4096}, // no driver limit known
        {4096, 1280, 720, 2048, 2048},
        {4096, 720, 1280, 2048, 1152},     // a tall window: the height is the larger side
        {100, 720, 1280, 2048, 100},
        {0, 1280, 720, 16384, 0},
    };
    for (const Case& c : cases) {
        const std::uint32_t width =
            zv::clampScreenshotWidth(c.asked, c.viewportWidth, c.viewportHeight, c.maxSide);
        EXPECT_EQ(width, c.width) << c.asked << " " << c.viewportWidth << "x" << c.viewportHeight;
        if (c.maxSide > 0)
            EXPECT_LE(zv::screenshotHeight(c.viewportWidth, c.viewportHeight, width),
                      static_cast<std::uint32_t>(c.maxSide));
    }
}

TEST_F(ScreenshotTest, TakesTheNextFreeNumberAndWritesThePicture) {
    for (int i = 0; i < 5; ++i)
        folder.write(zv::screenshotFileName(i), "taken");
    ASSERT_TRUE(zv::takeScreenshot(40, drawFrame));
    EXPECT_EQ(zv::screenshotCounter, 5u);
    EXPECT_EQ(draws, 1);
    EXPECT_EQ(drawnWidth, 40);
    EXPECT_EQ(drawnHeight, 30);
    // The window's size is back for the next frame.
    int width = 0, height = 0;
    zv::getViewportSize(width, height);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 48);

    const std::vector<std::uint8_t> tga = fileBytes(folder.path("screenshot5.tga"));
    ASSERT_EQ(tga.size(), 18u + 40u * 30u * 3u);
    EXPECT_EQ(tga[2], 2);                  // uncompressed colour
    EXPECT_EQ(tga[12] | tga[13] << 8, 40); // width
    EXPECT_EQ(tga[14] | tga[15] << 8, 30); // height
    EXPECT_EQ(tga[16], 24);
    // Blue, green, red of the first and the last pixel.
    for (std::size_t at : {std::size_t(18), tga.size() - 3}) {
        EXPECT_EQ(tga[at], 0);
        EXPECT_NEAR(tga[at + 1], 128, 1);
        EXPECT_EQ(tga[at + 2], 255);
    }
    // The screen's own frame buffer is bound again.
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    EXPECT_EQ(bound, 0);

    // The next one starts its search at 5.
    ASSERT_TRUE(zv::takeScreenshot(40, drawFrame));
    EXPECT_EQ(zv::screenshotCounter, 6u);
    EXPECT_TRUE(std::filesystem::exists(folder.path("screenshot6.tga")));
}

// A frame whose top half is red and bottom half blue, as the window shows
// it (GL's window rows count from the bottom). Read back by the file's own
// rule, bit 5 of the image descriptor set meaning the first stored row is
// the top one and clear meaning it is the bottom one, the picture's top row
// is red and its bottom row blue.
TEST_F(ScreenshotTest, ThePictureIsUprightByItsDescriptor) {
    const std::function<void()> halves = [] {
        int width = 0, height = 0;
        zv::getViewportSize(width, height);
        glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, height / 2, width, height - height / 2);
        glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    };
    ASSERT_TRUE(zv::takeScreenshot(40, halves));
    const std::vector<std::uint8_t> tga = fileBytes(folder.path("screenshot0.tga"));
    ASSERT_EQ(tga.size(), 18u + 40u * 30u * 3u);
    const bool topFirst = (tga[17] & 0x20) != 0;
    const std::size_t rowBytes = 40 * 3;
    const auto storedRow = [&](std::size_t row) { return 18 + row * rowBytes; };
    const std::size_t top = storedRow(topFirst ? 0 : 29);
    const std::size_t bottom = storedRow(topFirst ? 29 : 0);
    // Blue, green, red in the file.
    for (std::size_t x = 0; x < rowBytes; x += 3) {
        EXPECT_EQ(tga[top + x + 2], 255) << "top row, pixel " << x / 3;
        EXPECT_EQ(tga[top + x], 0) << "top row, pixel " << x / 3;
        EXPECT_EQ(tga[bottom + x], 255) << "bottom row, pixel " << x / 3;
        EXPECT_EQ(tga[bottom + x + 2], 0) << "bottom row, pixel " << x / 3;
    }
}

TEST_F(ScreenshotTest, AllNamesTakenFailsWithoutDrawing) {
    for (std::uint32_t i = 0; i <= zv::screenshotCounterLimit; ++i)
        std::ofstream(folder.path(zv::screenshotFileName(i)));
    EXPECT_FALSE(zv::takeScreenshot(40, drawFrame));
    EXPECT_EQ(draws, 0);
    EXPECT_FALSE(std::filesystem::exists(folder.path("screenshot1001.tga")));
}

TEST_F(ScreenshotTest, FailureLeavesNoFile) {
    // No picture of no pixels, and none from a minimised window.
    EXPECT_FALSE(zv::takeScreenshot(0, drawFrame));
    EXPECT_FALSE(std::filesystem::exists(folder.path("screenshot0.tga")));
    zv::setViewportSize(0, 0);
    EXPECT_FALSE(zv::takeScreenshot(40, drawFrame));
    EXPECT_FALSE(std::filesystem::exists(folder.path("screenshot0.tga")));
    EXPECT_EQ(draws, 0);
    // The number was not used up.
    EXPECT_EQ(zv::screenshotCounter, 0u);
}

} // namespace
