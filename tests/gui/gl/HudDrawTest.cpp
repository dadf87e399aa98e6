// The display drawn into a window: only the title card and the message panel
// while the title card runs, then the reticle at the centre in the chosen HUD
// colour and the weapon's icon bottom left; "player.hudcolor 1" turns the
// reticle blue; the save notice, the hint line, the letterbox bars; the
// damage arrow's place and shape. The HUD images are plain white squares
// written for the test, so the pixels show the colours the display draws them
// in; the damage arrow is the build's own, whose shape is the point.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "character/Player.h"
#include "core/ConsoleVariable.h"
#include "gui/HudFade.h"
#include "gui/HudResources.h"
#include "gui/HudSettings.h"
#include "gui/PlayerHUD.h"
#include "render/GL.h"
#include "render/ImageResource.h"
#include "render/OverlayLayer.h"
#include "render/RenderGlobals.h"
#include "render/Screenshot.h"
#include "render/TextureCache.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFolder.h"
#include "tests/support/TgaPicture.h"

namespace {

constexpr int size = 128;

void writeWhiteSquare(const std::string& path) {
    zv::Ref<zv::ImageResource> image = zv::ImageResource::create(8, 8, 4, 2, true);
    std::memset(image->getData(), 255, image->getDataSize());
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(image->write(path));
}

struct Pixel {
    int r, g, b;
    bool dark() const { return r + g + b < 6; }
};

class HudDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(context.ok()) << context.error();
        for (const char* name : {"reticle/reticle_1.tga", "reticle/reticle_2.tga", "reticle/reticle_3.tga",
                                 "reticle/reticle_4.tga", "reticle/reticle_dot.tga"})
            writeWhiteSquare(std::string("base/interface/hud/") + name);
        writeWhiteSquare("base/weapon/coltnavy/icon.tga");
        writeWhiteSquare("base/interface/hud/quicksave.tga");
        // The HUD font, drawn by the build.
        const std::filesystem::path sheet = std::filesystem::path(CINDERVALE_BUILD_DIR) / zv::hudfiles::font;
        if (std::filesystem::exists(sheet)) {
            std::filesystem::create_directories("base/interface");
            std::filesystem::copy_file(sheet, zv::hudfiles::font);
        }
        colour = zv::getHudColorSetting();
        reticle = zv::getReticleSetting();
        zv::setHudColor(0);
        zv::setReticle(0, false);
        zv::hudFades() = {};
        zv::loadHudResources();
        player = zv::Ref<zv::Player>(new zv::Player);
        hud.setPlayer(player.get());
        player->mainWeapons.addWeapon(1, 6, 12);
        glViewport(0, 0, size, size);
    }
    void TearDown() override {
        zv::releaseHudResources();
        zv::clearTextureCache();
        zv::hudFades() = {};
        zv::setHudColor(colour);
        zv::setReticle(reticle, false);
    }
    void drawFrame(float background = 0.0f) {
        glClearColor(background, background, background, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        hud.draw();
    }
    // Whether any pixel of the box (fractions of the window) is lit.
    bool anyLit(float x0, float y0, float x1, float y1) {
        for (int y = static_cast<int>(y0 * size); y < static_cast<int>(y1 * size); ++y)
            for (int x = static_cast<int>(x0 * size); x < static_cast<int>(x1 * size); ++x)
                if (!at(x, y).dark())
                    return true;
        return false;
    }
    Pixel at(int x, int yFromTop) {
        unsigned char p[4] = {};
        glReadPixels(x, size - 1 - yFromTop, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return Pixel{p[0], p[1], p[2]};
    }

    zv::test::TestFolder folder{"huddraw", true};
    zv::test::LogCapture errors{zv::errorLog};
    zv::test::GLTestContext context{size, size};
    std::uint32_t colour = 0;
    std::uint32_t reticle = 0;
    zv::Ref<zv::Player> player;
    zv::PlayerHUD hud;
};

TEST_F(HudDrawTest, TheTitleCardHidesTheCrosshairAndThePanels) {
    hud.onWeaponChanged();
    hud.update(0.1f);
    drawFrame();
    EXPECT_TRUE(at(size / 2, size / 2).dark());
    EXPECT_TRUE(at(20, 115).dark());
}

// Frames of a tenth of a second.
void run(zv::PlayerHUD& hud, float seconds) {
    for (float t = 0.0f; t < seconds - 0.05f; t += 0.1f)
        hud.update(0.1f);
}

TEST_F(HudDrawTest, TheTitleCardShowsTheLevelNameWithTheSubtitlesBelowButNoHint) {
    ASSERT_TRUE(zv::getHudFont().isValid()) << "the build's HUD font sheet is missing";
    hud.setLevelTitle("The Depot");
    hud.setMessage(u"A hint waits for the card");
    run(hud, 3.0f);
    hud.addSubtitle(u"The alarm sounds.");
    run(hud, 1.0f);
    ASSERT_EQ(hud.upperLine(), u"The alarm sounds.");
    hud.recordDrawSteps = true;
    drawFrame();
    // The item glow, in the world, comes before the 2D pass.
    EXPECT_EQ(hud.drawSteps, (std::vector<std::string>{"item highlight", "title", "messages"}));
    // The name from y 0.5, the subtitle from about 0.7, nothing at the hint's
    // 0.3 or the weapon panel's place.
    EXPECT_TRUE(anyLit(0.2f, 0.49f, 0.8f, 0.56f));
    EXPECT_TRUE(anyLit(0.15f, 0.69f, 0.95f, 0.76f));
    EXPECT_FALSE(anyLit(0.1f, 0.28f, 0.9f, 0.36f));
    EXPECT_TRUE(at(20, 115).dark());

    // After the card: the hint line shows, the title does not.
    run(hud, 5.5f);
    hud.drawSteps.clear();
    drawFrame();
    ASSERT_GE(hud.drawSteps.size(), 2u);
    EXPECT_EQ(hud.drawSteps[1], "crosshair");
    EXPECT_TRUE(anyLit(0.1f, 0.29f, 0.9f, 0.36f));
    EXPECT_FALSE(anyLit(0.0f, 0.49f, 0.4f, 0.56f));
}

TEST_F(HudDrawTest, TheSaveNoticeShowsRightOfCentreForFiveSeconds) {
    hud.update(9.5f);
    hud.showSaveNotice();
    run(hud, 0.2f);
    drawFrame();
    // x from 0.8935 to 0.9735, y from 0.594 to 0.674.
    EXPECT_FALSE(at(118, 81).dark());
    EXPECT_TRUE(at(118, 70).dark());
    // A second save within the notice's time does not restart it.
    run(hud, 2.0f);
    hud.showSaveNotice();
    run(hud, 3.0f);
    drawFrame();
    EXPECT_TRUE(at(118, 81).dark());
}

TEST_F(HudDrawTest, ACutsceneDrawsBarsAndTheMessagesOnly) {
    hud.update(9.5f);
    hud.recordDrawSteps = true;
    player->cutsceneFlag = true;
    const struct {
        float amount;
        int barRows;
    } cases[] = {{0.5f, 6}, {1.0f, 12}, {4.0f, 12}};
    for (const auto& c : cases) {
        player->cutsceneTime = c.amount;
        hud.drawSteps.clear();
        drawFrame(1.0f);
        EXPECT_EQ(hud.drawSteps, (std::vector<std::string>{"letterbox", "messages"})) << c.amount;
        // Black bars of 0.1 x the amount (at most 0.1) top and bottom.
        EXPECT_TRUE(at(size / 2, c.barRows - 1).dark()) << c.amount;
        EXPECT_FALSE(at(size / 2, c.barRows + 1).dark()) << c.amount;
        EXPECT_TRUE(at(size / 2, size - c.barRows).dark()) << c.amount;
        EXPECT_FALSE(at(size / 2, size - c.barRows - 2).dark()) << c.amount;
    }
    // Without the bars' flag only the messages.
    player->cutsceneFlag = false;
    hud.drawSteps.clear();
    drawFrame(1.0f);
    EXPECT_EQ(hud.drawSteps, (std::vector<std::string>{"messages"}));
    player->cutsceneTime = 0.0f;
}

TEST_F(HudDrawTest, AfterTheTitleCardTheReticleAndTheWeaponPanelShowInTheHudColour) {
    hud.update(9.5f);
    hud.onWeaponChanged();
    hud.update(0.1f);
    drawFrame();
    const Pixel centre = at(size / 2, size / 2);
    EXPECT_FALSE(centre.dark());
    // Orange: much more red than blue.
    EXPECT_GT(centre.r, centre.b + 40);
    // The revolver's icon: x from 0.0375 to 0.3875, y from 0.853 to 0.943.
    const Pixel icon = at(20, 115);
    EXPECT_FALSE(icon.dark());
    EXPECT_GT(icon.r, icon.b);
    // Between the two nothing is drawn.
    EXPECT_TRUE(at(size / 4, size / 4).dark());

    // "player.hudcolor 1": blue from the next update on.
    zv::ConsoleVariableBase* variable = zv::findConsoleVariable("player.hudcolor");
    ASSERT_NE(variable, nullptr);
    ASSERT_TRUE(variable->setFromString("1"));
    hud.update(0.1f);
    drawFrame();
    const Pixel blue = at(size / 2, size / 2);
    EXPECT_GT(blue.b, blue.r + 40);

    // The panels fade with their timers; the reticle stays.
    for (int i = 0; i < 90; ++i)
        hud.update(0.1f);
    drawFrame();
    EXPECT_TRUE(at(20, 115).dark());
    EXPECT_FALSE(at(size / 2, size / 2).dark());
}

TEST_F(HudDrawTest, TheMapTextsColourInTheConsoleFollowsTheHudColourAfterEachDraw) {
    ASSERT_TRUE(zv::getHudFont().isValid()) << "the build's HUD font sheet is missing";
    hud.showMap();
    const char* names[3] = {"map.text.r", "map.text.g", "map.text.b"};
    for (const std::uint32_t colour : {1u, 0u, 1u}) {
        zv::setHudColor(colour);
        const zv::Vector4 expected = zv::getHudColor();
        drawFrame();
        hud.map().draw();
        // Read after the draw has returned: the console holds lasting
        // storage, not the draw's own.
        const float channels[3] = {expected.x, expected.y, expected.z};
        for (int i = 0; i < 3; ++i) {
            zv::ConsoleVariableBase* variable = zv::findConsoleVariable(names[i]);
            ASSERT_NE(variable, nullptr) << names[i];
            EXPECT_EQ(variable->valueString(), zv::consoleValueText(channels[i])) << names[i] << " " << colour;
        }
    }
    hud.hideMap();
}

TEST_F(HudDrawTest, TheRoundsShowBottomRightInTheHudFontUntilTheFontIsReleased) {
    ASSERT_TRUE(zv::getHudFont().isValid()) << "the build's HUD font sheet is missing";
    hud.update(9.5f);
    hud.showAmmo();
    hud.update(0.1f);
    drawFrame();
    EXPECT_TRUE(anyLit(0.75f, 0.72f, 0.99f, 0.97f));
    // Nothing in the right half above the counters but the reticle.
    EXPECT_FALSE(anyLit(0.75f, 0.1f, 0.99f, 0.4f));
    zv::releaseHudResources();
    EXPECT_TRUE(zv::getHudFont().isNull());
    drawFrame();
    EXPECT_FALSE(anyLit(0.75f, 0.72f, 0.99f, 0.97f));
}

TEST_F(HudDrawTest, TheAmp60AimsWithoutAReticle) {
    player->mainWeapons.clear();
    player->mainWeapons.addWeapon(23, 30, 60);
    hud.update(9.5f);
    drawFrame();
    EXPECT_TRUE(at(size / 2, size / 2).dark());
}

// The damage arrow drawn with the build's own picture, large enough to see
// its shape: it stands on the side of the one who fired and its point is
// there too, its wide end towards the screen's centre. The picture is read
// back from a screenshot of the display by the TGA format's own rules.
TEST_F(HudDrawTest, TheDamageArrowPointsOutTowardsTheOneWhoFired) {
    const std::filesystem::path arrow =
        std::filesystem::path(CINDERVALE_BUILD_DIR) / "base/interface/hud/pain_indicator.tga";
    ASSERT_TRUE(std::filesystem::exists(arrow)) << "the build's damage arrow is missing";
    zv::setViewportSize(size, size);
    std::filesystem::copy_file(arrow, "base/interface/hud/pain_indicator.tga");
    zv::releaseHudResources();
    zv::loadHudResources();
    hud.update(9.5f);
    constexpr std::uint32_t side = 1024;
    const struct {
        const char* where;
        zv::Vector4 direction; // of the one who fired, in the player's view (forward is -z)
        float tipX, tipY;      // the arrow's outer end, in picture heights from the top left
        float baseX, baseY;    // its inner end
    } cases[] = {
        {"ahead", {0.0f, 0.0f, -1.0f, 0.0f}, 0.5f, 0.36f, 0.5f, 0.39f},
        {"right", {1.0f, 0.0f, 0.0f, 0.0f}, 0.64f, 0.5f, 0.61f, 0.5f},
        {"behind", {0.0f, 0.0f, 1.0f, 0.0f}, 0.5f, 0.64f, 0.5f, 0.61f},
    };
    for (const auto& c : cases) {
        zv::DamageInfo hit;
        hit.type = zv::damageProjectile;
        hud.onDamage(hit);
        // Only the arrow: the pain layers tint the whole view elsewhere.
        zv::clearOverlayLayers(zv::getBlurLayers());
        zv::clearOverlayLayers(zv::getColorLayers());
        // Aimed as the update aims it from a player in a level (the aim has
        // its own tests with a player).
        ASSERT_EQ(hud.damageIndicators().size(), 1u);
        hud.damageIndicators()[0]->direction = c.direction;
        zv::screenshotCounter = 0;
        std::filesystem::remove(zv::screenshotFileName(0));
        ASSERT_TRUE(zv::takeScreenshot(side, [&] { drawFrame(); })) << c.where;
        zv::test::TgaPicture picture;
        ASSERT_TRUE(picture.read(zv::screenshotFileName(0))) << picture.fault;
        ASSERT_EQ(picture.height, side);
        // Lit pixels across the arrow's axis through a point: along x for an
        // arrow above or below the centre, along y for one beside it.
        const bool upright = c.tipX == c.baseX;
        const auto width = [&](float x, float y) {
            int lit = 0;
            for (int i = -80; i <= 80; ++i) {
                const float u = upright ? x * side + static_cast<float>(i) : x * side;
                const float v = upright ? y * side : y * side + static_cast<float>(i);
                if (picture.at(static_cast<std::uint32_t>(u), static_cast<std::uint32_t>(v)).r > 8.0)
                    ++lit;
            }
            return lit;
        };
        const int tip = width(c.tipX, c.tipY), base = width(c.baseX, c.baseY);
        EXPECT_GT(base, 20) << c.where << ": no arrow where it should stand";
        EXPECT_LT(tip * 2, base) << c.where << ": the arrow's wide end is not towards the centre (tip " << tip
                                 << " px, base " << base << " px)";
        // Let it age out before the next.
        hud.update(3.5f);
        ASSERT_TRUE(hud.damageIndicators().empty());
    }
}

TEST_F(HudDrawTest, AHiddenHudDrawsNoCrosshair) {
    hud.update(9.5f);
    hud.setVisible(false);
    drawFrame();
    EXPECT_TRUE(at(size / 2, size / 2).dark());
}

} // namespace
