// The display's answer to a hit: the pain layers on the overlay stacks, the
// direction indicators (at most five) and the flash value. Their aim from the
// player's view is tested with a player (tests/character/PlayerDamageTest).

#include <gtest/gtest.h>

#include <cmath>

#include "core/ConsoleVariable.h"
#include "gui/HudResources.h"
#include "gui/PlayerHUD.h"
#include "render/GL.h"
#include "render/OverlayLayer.h"

namespace {

using zv::PlayerHUD;

zv::DamageInfo hit(std::uint32_t type, const zv::Vector4& from = zv::Vector4(0.0f, 0.0f, -10.0f, 1.0f)) {
    zv::DamageInfo d;
    d.type = type;
    d.sourcePosition = from;
    return d;
}

class HudDamageTest : public ::testing::Test {
protected:
    void SetUp() override {
        zv::HudResources& r = zv::hudResources();
        for (zv::Ref<zv::Texture>* t : {&r.painBlur, &r.painColour, &r.smallSplats, &r.damageDirection})
            *t = zv::Ref<zv::Texture>(new zv::Texture);
        clearLayers();
    }
    void TearDown() override {
        clearLayers();
        zv::hudResources() = zv::HudResources();
    }
    static void clearLayers() {
        zv::clearOverlayLayers(zv::getBlurLayers());
        zv::clearOverlayLayers(zv::getColorLayers());
    }
    // No player: the indicators only age.
    PlayerHUD hud;
};

TEST_F(HudDamageTest, EveryHitPushesThePainLayersAndOnlyDirectedHitsAddAnIndicator) {
    const struct {
        std::uint32_t type;
        bool indicator;
    } cases[] = {{zv::damageProjectile, true}, {zv::damageSmallProjectile, true}, {zv::damageArrow, true},
                 {zv::damageExplosive, true},  {zv::damageMelee, true},           {zv::damageDrown, false},
                 {zv::damageFall, true},       {zv::damageImpact, false},         {zv::damageGas, false},
                 {13, false}};
    for (const auto& c : cases) {
        PlayerHUD fresh;
        clearLayers();
        fresh.onDamage(hit(c.type));
        EXPECT_EQ(fresh.damageIndicators().size(), c.indicator ? 1u : 0u) << c.type;
        EXPECT_FLOAT_EQ(fresh.damageFlash(), 1.0f) << c.type;
        // The blur and the splats for "ftime" (2 s), the colour flash 0.3 s.
        ASSERT_EQ(zv::getBlurLayers().size(), 1u) << c.type;
        EXPECT_EQ(zv::getBlurLayers()[0]->texture.get(), zv::hudResources().painBlur.get());
        EXPECT_FLOAT_EQ(zv::getBlurLayers()[0]->duration, 2.0f);
        ASSERT_EQ(zv::getColorLayers().size(), 2u) << c.type;
        EXPECT_FLOAT_EQ(zv::getColorLayers()[0]->duration, 0.3f);
        EXPECT_EQ(zv::getColorLayers()[0]->blend, std::uint32_t(GL_SRC_ALPHA) << 16 | GL_ONE_MINUS_SRC_ALPHA);
        EXPECT_FLOAT_EQ(zv::getColorLayers()[1]->duration, 2.0f);
        EXPECT_EQ(zv::getColorLayers()[1]->blend, std::uint32_t(GL_ZERO) << 16 | GL_ONE_MINUS_SRC_COLOR);
    }
    // "ftime" sets the blur and splats of later hits; the flash stays.
    zv::ConsoleVariableBase* ftime = zv::findConsoleVariable("ftime");
    ASSERT_NE(ftime, nullptr);
    ASSERT_TRUE(ftime->setFromString("5"));
    clearLayers();
    hud.onDamage(hit(zv::damageDrown));
    EXPECT_FLOAT_EQ(zv::getBlurLayers()[0]->duration, 5.0f);
    EXPECT_FLOAT_EQ(zv::getColorLayers()[0]->duration, 0.3f);
    EXPECT_FLOAT_EQ(zv::getColorLayers()[1]->duration, 5.0f);
    ASSERT_TRUE(ftime->setFromString("2"));
}

TEST_F(HudDamageTest, ASixthHitReplacesTheIndicatorWithLeastTimeLeft) {
    for (int i = 0; i < 5; ++i) {
        hud.onDamage(hit(zv::damageProjectile, zv::Vector4(static_cast<float>(i), 0.0f, -10.0f, 1.0f)));
        hud.updateDamageIndicators(0.1f);
    }
    // The first hit has least time left: it goes, the last one takes its
    // place, the new one comes at the end.
    hud.onDamage(hit(zv::damageProjectile, zv::Vector4(9.0f, 0.0f, -10.0f, 1.0f)));
    const std::vector<zv::Ref<zv::DamageIndicator>>& list = hud.damageIndicators();
    ASSERT_EQ(list.size(), 5u);
    const float sources[] = {4.0f, 1.0f, 2.0f, 3.0f, 9.0f};
    for (std::size_t i = 0; i < list.size(); ++i)
        EXPECT_FLOAT_EQ(list[i]->damage.sourcePosition.x, sources[i]) << i;
    EXPECT_FLOAT_EQ(list[4]->timeLeft, 3.0f);
    EXPECT_EQ(list[4]->image.get(), zv::hudResources().damageDirection.get());
}

TEST_F(HudDamageTest, DeathBlursTheViewForThirtySeconds) {
    hud.showDeathBlur();
    ASSERT_EQ(zv::getBlurLayers().size(), 1u);
    EXPECT_FLOAT_EQ(zv::getBlurLayers()[0]->duration, 30.0f);
    EXPECT_TRUE(zv::getColorLayers().empty());
}

} // namespace
