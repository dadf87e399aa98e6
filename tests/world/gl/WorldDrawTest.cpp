// Drawing the world: the white first frames of a level, the level renderer's
// frame or a black clear, the failure overlay's countdown, and the player's
// subtitles over the in-game menu.

#include "world/WorldDraw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>

#include "character/Player.h"
#include "gui/Gui.h"
#include "gui/HudFade.h"
#include "gui/HudResources.h"
#include "render/GL.h"
#include "render/Material.h"
#include "render/RenderOptions.h"
#include "render/Shader.h"
#include "render/TextureCache.h"
#include "scene/Renderer.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/TestFolder.h"
#include "world/Level.h"
#include "world/World.h"

namespace {

class WorldDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(context.ok()) << context.error();
        glViewport(0, 0, 16, 16);
        level = zv::createLevel();
        zv::setCurrentLevel(level);
        // The level's renderer clears to red before it draws the (empty)
        // sets, with no post effects.
        kept = zv::renderOptions;
        zv::renderOptions.post = false;
        zv::renderOptions.clearColor[0] = 1.0f;
    }
    void TearDown() override {
        zv::renderOptions = kept;
        zv::worldVariables.renderWorld = true;
        zv::missionFailed = false;
        zv::unloadLevel(false);
        // The renderer's programs and textures belong to this test's context.
        zv::Material::unbindAll();
        zv::clearMaterialCache();
        zv::clearTextureCache();
        zv::clearShaderCaches();
        zv::forgetBoundTextures();
    }
    static std::array<unsigned char, 4> centre() {
        std::array<unsigned char, 4> pixel{};
        glReadPixels(8, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
        return pixel;
    }

    zv::test::GLTestContext context{16, 16};
    zv::Ref<zv::Level> level;
    zv::RenderOptions kept;
};

TEST_F(WorldDrawTest, FirstFramesAreWhiteThenTheWorldIsDrawn) {
    using Pixel = std::array<unsigned char, 4>;
    // "whitey" is 4: frames 0 to 3 only clear to white.
    for (std::int32_t frame = 0; frame < 4; ++frame) {
        zv::worldFrameCount = frame;
        zv::renderWorld();
        EXPECT_EQ(centre(), (Pixel{255, 255, 255, 255})) << frame;
    }
    zv::worldFrameCount = 4;
    zv::renderWorld();
    EXPECT_EQ(centre()[0], 255);
    EXPECT_EQ(centre()[1], 0);

    // "render.world" off: the frame is cleared black.
    zv::worldVariables.renderWorld = false;
    zv::renderWorld();
    EXPECT_EQ(centre(), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A level's start warm-up is drawn beneath the last white frames, so the
// level's first picture is not held up by it, and leaves them white.
TEST_F(WorldDrawTest, TheShadowWarmUpIsDrawnBeneathTheWhiteFrames) {
    using Pixel = std::array<unsigned char, 4>;
    zv::Renderer* renderer = zv::getWorldRenderer();
    ASSERT_NE(renderer, nullptr);
    renderer->warmShadowSwitch();
    for (std::int32_t frame = 0; frame < 4; ++frame) {
        EXPECT_TRUE(renderer->shadowWarmUpPending()) << frame;
        zv::worldFrameCount = frame;
        zv::renderWorld();
        EXPECT_EQ(centre(), (Pixel{255, 255, 255, 255})) << frame;
    }
    EXPECT_FALSE(renderer->shadowWarmUpPending());
    zv::worldFrameCount = 4;
    zv::renderWorld();
    EXPECT_EQ(centre()[0], 255);
    EXPECT_EQ(centre()[1], 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(WorldDrawTest, FailureOverlayCountsFromItsEdge) {
    zv::worldFrameCount = 10;
    zv::missionFailed = true;
    zv::renderWorld();
    EXPECT_EQ(zv::failureOverlayCountdown(), 15.0f);
    zv::countDownFailureOverlay(1.0f);
    zv::renderWorld();
    EXPECT_EQ(zv::failureOverlayCountdown(), 14.0f) << "only the edge restarts it";
    zv::missionFailed = false;
    zv::renderWorld();
    zv::missionFailed = true;
    zv::renderWorld();
    EXPECT_EQ(zv::failureOverlayCountdown(), 15.0f);
    // Debug overlays draw without GL errors.
    zv::worldVariables.debug = true;
    zv::frustumUpdate = false;
    zv::drawWorldDebug();
    zv::worldVariables.debug = false;
    zv::frustumUpdate = true;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The build's HUD font sheet, put where the display loads it in the test's
// own folder: false when the build has none.
bool placeHudFont() {
    const std::filesystem::path sheet = std::filesystem::path(CINDERVALE_BUILD_DIR) / zv::hudfiles::font;
    if (!std::filesystem::exists(sheet))
        return false;
    std::filesystem::create_directories("base/interface");
    std::filesystem::copy_file(sheet, zv::hudfiles::font);
    return true;
}

// A new current level with the display's resources loaded, and a player
// (not yet in the level) whose display has shown the subtitle for a second.
zv::Ref<zv::Player> startLevelWithSubtitle(zv::Ref<zv::Level>& level, const std::u16string& subtitle) {
    level = zv::createLevel();
    zv::setCurrentLevel(level);
    zv::hudFades() = {};
    zv::loadHudResources();
    zv::Ref<zv::Player> player(new zv::Player);
    player->hud.addSubtitle(subtitle);
    for (int i = 0; i < 10; ++i)
        player->hud.update(0.1f);
    return player;
}

// The menu over a running level: the world's text pass draws no display but
// keeps the player's subtitles on screen, "subtitles.x" of the width across
// and "subtitles.y" down.
TEST(WorldDrawMenuTest, TheMenuKeepsThePlayersSubtitlesOnScreen) {
    constexpr int size = 128;
    zv::test::GLTestContext context{size, size};
    ASSERT_TRUE(context.ok()) << context.error();
    zv::test::TestFolder folder{"worlddrawmenu", true};
    ASSERT_TRUE(placeHudFont()) << "the build's HUD font sheet is missing";
    glViewport(0, 0, size, size);
    zv::Ref<zv::Level> level;
    zv::Ref<zv::Player> player = startLevelWithSubtitle(level, u"Heard over the menu");
    level->allObjects.append(player);
    // The world itself is cleared black, under the texts.
    zv::worldVariables.renderWorld = false;
    zv::worldFrameCount = 10;
    const auto litRows = [&] {
        std::array<bool, size> lit{};
        std::array<unsigned char, 4 * size> row{};
        for (int y = 0; y < size; ++y) {
            glReadPixels(0, size - 1 - y, size, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
            for (int x = 0; x < size; ++x)
                lit[static_cast<std::size_t>(y)] = lit[static_cast<std::size_t>(y)] || row[4 * x] > 40;
        }
        return lit;
    };
    // Without the menu the title card's message panel has them low, from
    // about 0.7 down.
    zv::renderWorld();
    const std::array<bool, size> playing = litRows();
    EXPECT_FALSE(playing[10]);
    EXPECT_TRUE(playing[size * 72 / 100]);
    // With the menu up they go to the top.
    zv::gui::Control menu;
    zv::gui::pushModal(&menu);
    zv::renderWorld();
    const std::array<bool, size> menuUp = litRows();
    zv::gui::popModal();
    EXPECT_TRUE(std::find(menuUp.begin() + 3, menuUp.begin() + 12, true) != menuUp.begin() + 12);
    EXPECT_FALSE(menuUp[size * 72 / 100]);

    zv::worldVariables.renderWorld = true;
    level->allObjects.clear();
    player = zv::Ref<zv::Player>();
    zv::releaseHudResources();
    zv::clearTextureCache();
    zv::hudFades() = {};
    level = zv::Ref<zv::Level>();
    zv::unloadLevel(false);
}

// The last two white frames draw the display over the world beneath the
// white, so that its first draws (the driver making its code for the text's
// state) are not spent on the level's first picture: with a subtitle on
// the display more pixels are drawn than without it, and the screen stays
// white. The first two white frames draw nothing.
TEST(WorldDrawHudTest, TheLastWhiteFramesDrawTheDisplayBeneathTheWhite) {
    constexpr int size = 128;
    zv::test::GLTestContext context{size, size};
    ASSERT_TRUE(context.ok()) << context.error();
    zv::test::TestFolder folder{"worlddrawhud", true};
    ASSERT_TRUE(placeHudFont()) << "the build's HUD font sheet is missing";
    glViewport(0, 0, size, size);
    const zv::RenderOptions kept = zv::renderOptions;
    zv::renderOptions.post = false;
    zv::Ref<zv::Level> level;
    zv::Ref<zv::Player> player = startLevelWithSubtitle(level, u"Heard before the first picture");
    // The renderer's own start-of-level warm-up runs on the first drawn
    // white frames; after it, the level's frame draws the same each time.
    for (std::int32_t frame = 0; frame < 5; ++frame) {
        zv::worldFrameCount = frame;
        zv::renderWorld();
    }
    GLuint query = 0;
    glGenQueries(1, &query);
    const auto samplesDrawn = [&](std::int32_t frame) {
        zv::worldFrameCount = frame;
        glBeginQuery(GL_SAMPLES_PASSED, query);
        zv::renderWorld();
        glEndQuery(GL_SAMPLES_PASSED);
        GLuint samples = 0;
        glGetQueryObjectuiv(query, GL_QUERY_RESULT, &samples);
        std::array<unsigned char, 4> pixel{};
        glReadPixels(size / 2, size / 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
        EXPECT_EQ(pixel, (std::array<unsigned char, 4>{255, 255, 255, 255})) << "frame " << frame;
        return samples;
    };
    for (std::int32_t frame = 0; frame < 4; ++frame) {
        const GLuint bare = samplesDrawn(frame);
        level->allObjects.append(player);
        const GLuint withDisplay = samplesDrawn(frame);
        level->allObjects.clear();
        if (frame < 2) {
            EXPECT_EQ(bare, 0u) << "frame " << frame;
            EXPECT_EQ(withDisplay, 0u) << "frame " << frame;
        } else {
            EXPECT_GT(withDisplay, bare) << "the display is not drawn beneath white frame " << frame;
        }
    }
    glDeleteQueries(1, &query);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    zv::renderOptions = kept;
    player = zv::Ref<zv::Player>();
    zv::releaseHudResources();
    zv::hudFades() = {};
    level = zv::Ref<zv::Level>();
    zv::unloadLevel(false);
    zv::Material::unbindAll();
    zv::clearMaterialCache();
    zv::clearTextureCache();
    zv::clearShaderCaches();
    zv::forgetBoundTextures();
}

} // namespace
