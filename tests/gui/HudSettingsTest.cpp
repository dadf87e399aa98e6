// The display's colours and reticles: the colour table and its order, an
// index out of range, the console's "player.hudcolor" through the display's
// update, the reticle image and dot of each GunReticle, the premultiplied
// draw colour and the colour variables taking effect at the next choice.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/ConsoleVariable.h"
#include "gui/HudResources.h"
#include "gui/HudSettings.h"
#include "gui/PlayerHUD.h"
#include "render/ImageResource.h"
#include "render/TextureCache.h"
#include "tests/support/TestFolder.h"

namespace {

// Sets the HUD colour, the reticle and the console variables behind them through free functions,
// then reads back the stored index and the resulting colour or texture. These settings belong to
// the whole process, so the fixture notes the colour and reticle before each test and puts them
// back afterwards. Choosing an index is the step that takes effect: it fixes the stored number and
// copies the colour, while a changed variable waits for the next choice or update.
constexpr float orange[3] = {221.0f / 255.0f, 109.0f / 255.0f, 11.0f / 255.0f};

void expectColour(const zv::Vector4& c, float r, float g, float b, float a, const std::string& what) {
    EXPECT_NEAR(c.x, r, 1e-6f) << what;
    EXPECT_NEAR(c.y, g, 1e-6f) << what;
    EXPECT_NEAR(c.z, b, 1e-6f) << what;
    EXPECT_NEAR(c.w, a, 1e-6f) << what;
}

class HudSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        colour = zv::getHudColorSetting();
        reticle = zv::getReticleSetting();
    }
    // Runs after the test body's local objects are gone, including its TestFolder. The reticle
    // goes back with false so that only the number is stored and no image is looked for. Tables
    // and cached textures are dropped so that no later test finds pictures loaded here.
    void TearDown() override {
        zv::setHudColor(colour);
        zv::setReticle(reticle, false);
        zv::releaseHudSettingTables();
        zv::clearTextureCache();
    }
    std::uint32_t colour = 0;
    std::uint32_t reticle = 0;
};

TEST_F(HudSettingsTest, EachHudColorSelectsItsEntryAndOneOutOfRangeSelectsOrange) {
    struct Case {
        std::uint32_t index;
        std::uint32_t stored;
        float r, g, b;
    };
    // An index past the table falls back to entry 0 and is stored as 0, so 5 and 99 both read back
    // as orange. The console path in a later test differs: there 7 is cut to 4.
    const Case cases[] = {
        {0, 0, orange[0], orange[1], orange[2]},
        {1, 1, 0.2f, 0.34f, 0.7f},
        {2, 2, 0.6f, 0.6f, 0.6f},
        {3, 3, 71.0f / 255.0f, 101.0f / 255.0f, 14.0f / 255.0f},
        {4, 4, 0.3f, 0.0f, 1.0f},
        {5, 0, orange[0], orange[1], orange[2]},
        {99, 0, orange[0], orange[1], orange[2]},
    };
    for (const Case& c : cases) {
        zv::setHudColor(c.index);
        EXPECT_EQ(zv::getHudColorSetting(), c.stored) << c.index;
        expectColour(zv::getHudColor(), c.r, c.g, c.b, 0.9f, "HudColor " + std::to_string(c.index));
    }
}

TEST_F(HudSettingsTest, AColourVariableChangesItsColourAtTheNextChoice) {
    zv::setHudColor(1);
    zv::ConsoleVariableBase* g = zv::findConsoleVariable("hud.blue.g");
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(g->setFromString("0.5"));
    // The current colour is a copy made when it was chosen, so green stays 0.34 until index 1 is
    // chosen again.
    EXPECT_NEAR(zv::getHudColor().y, 0.34f, 1e-6f);
    zv::setHudColor(1);
    EXPECT_NEAR(zv::getHudColor().y, 0.5f, 1e-6f);
    // The variable outlives the test. Left at 0.5 it would spoil every later check of blue's 0.34.
    g->reset();
    zv::setHudColor(1);
    EXPECT_NEAR(zv::getHudColor().y, 0.34f, 1e-6f);
    for (const char* name : {"hud.orange.r", "hud.violet.b", "hud.grey.g", "hud.green.b"})
        EXPECT_NE(zv::findConsoleVariable(name), nullptr) << name;
}

TEST_F(HudSettingsTest, TheConsoleHudColorAboveFourIsStoredAsFourAtTheNextUpdate) {
    zv::setHudColor(0);
    zv::PlayerHUD hud;
    hud.update(0.01f);
    zv::ConsoleVariableBase* variable = zv::findConsoleVariable("player.hudcolor");
    ASSERT_NE(variable, nullptr);
    ASSERT_TRUE(variable->setFromString("7"));
    // The console value is taken over by update, so each change needs one before the result is
    // read. Here 7 becomes 4, the last entry, and not 0 as setHudColor would make it.
    hud.update(0.01f);
    EXPECT_EQ(zv::getHudColorSetting(), 4u);
    expectColour(zv::getHudColor(), 0.3f, 0.0f, 1.0f, 0.9f, "violet");
    ASSERT_TRUE(variable->setFromString("1"));
    hud.update(0.01f);
    expectColour(zv::getHudColor(), 0.2f, 0.34f, 0.7f, 0.9f, "blue");
    EXPECT_NE(zv::findConsoleVariable("player.reticle"), nullptr);
    EXPECT_NE(zv::findConsoleVariable("player.subtitles"), nullptr);
}

TEST_F(HudSettingsTest, GunReticleChoosesTheImageAndTheDot) {
    zv::test::TestFolder folder("hudreticle", true);
    for (const char* name : {"reticle_1", "reticle_2", "reticle_3", "reticle_4", "reticle_dot"}) {
        zv::Ref<zv::ImageResource> image = zv::ImageResource::create(4, 4, 4, 2, true);
        std::filesystem::create_directories("base/interface/hud/reticle");
        ASSERT_TRUE(image->write(std::string("base/interface/hud/reticle/") + name + ".tga"));
    }
    struct Case {
        std::uint32_t index;
        std::uint32_t stored;
        const char* image;
        bool dot;
    };
    // In these cases two neighbouring indices share an image and the even one has the dot: 6 and 7
    // both give reticle_4, but only 6 draws the dot. 8 is out of range and falls back to 0.
    const Case cases[] = {
        {0, 0, "reticle_1", true},  {3, 3, "reticle_2", false}, {6, 6, "reticle_4", true},
        {7, 7, "reticle_4", false}, {8, 0, "reticle_1", true},
    };
    for (const Case& c : cases) {
        zv::setReticle(c.index, true);
        EXPECT_EQ(zv::getReticleSetting(), c.stored) << c.index;
        EXPECT_EQ(zv::reticleHasDot(), c.dot) << c.index;
        ASSERT_TRUE(zv::hudReticleTexture().isValid()) << c.index;
        EXPECT_EQ(zv::hudReticleTexture()->getName(),
                  std::string("base/interface/hud/reticle/") + c.image + ".tga")
            << c.index;
        // The dot's texture is loaded even for a reticle that does not use it, so reticleHasDot
        // must decide whether it is drawn.
        ASSERT_TRUE(zv::hudReticleDotTexture().isValid());
    }
    // Without reload only the choice is stored.
    zv::releaseHudSettingTables();
    zv::setReticle(5, false);
    EXPECT_EQ(zv::getReticleSetting(), 5u);
    EXPECT_TRUE(zv::hudReticleTexture().isNull());
}

TEST_F(HudSettingsTest, TheDrawColourIsPremultipliedAndDimsByTheAddAlpha) {
    zv::ConsoleVariableBase* add = nullptr;
    zv::hudDrawColor(0, 0, 0, 0); // binds "hud.addAlpha"
    add = zv::findConsoleVariable("hud.addAlpha");
    ASSERT_NE(add, nullptr);
    const zv::Vector4 c = zv::hudDrawColor(0.8f, 0.4f, 0.2f, 0.5f);
    // Each colour part is multiplied by the alpha, 0.8 * 0.5 = 0.4. The alpha that comes out is
    // scaled by the variable, whose default halves 0.5 to 0.25.
    expectColour(c, 0.4f, 0.2f, 0.1f, 0.25f, "default");
    ASSERT_TRUE(add->setFromString("0"));
    // Purely additive: the background is not darkened at all.
    expectColour(zv::hudDrawColor(0.8f, 0.4f, 0.2f, 0.5f), 0.4f, 0.2f, 0.1f, 0.0f, "additive");
    add->reset();
}

} // namespace
