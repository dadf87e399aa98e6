// The machine gun with heat: the heat model alone, the gun's overheating and
// cooling over a physics scene of its own, the heat arc's colour and fade,
// its saved flag and how the factory makes it.

#include "weapon/MiniGun.h"

#include <gtest/gtest.h>

#include <cmath>

#include "character/Player.h"
#include "core/LogChannel.h"
#include "core/Random.h"
#include "core/Stream.h"
#include "gui/HudSettings.h"
#include "tests/support/LogCapture.h"
#include "tests/world/PhysicsLevelFixture.h"
#include "weapon/GunHeat.h"

namespace {

// Zero or negative limits and half-lives would be divisors in a plain formula. With no half-life
// and a frame of no time it would even be 0 / 0, which is why 0.0 is among the time steps.
TEST(GunHeatTest, NoHalfLifeOrLimitEverGivesAValueThatIsNotANumber) {
    const struct {
        float rate, limit, halfLife;
    } cases[] = {{0.7f, 20.0f, 0.0f}, {0.7f, 0.0f, 3.2f}, {0.7f, 0.0f, 0.0f}, {0.7f, -5.0f, -1.0f}, {0.0f, 20.0f, 3.2f}};
    for (const auto& c : cases) {
        zv::GunHeat heat(c.rate, c.limit, c.halfLife);
        for (int i = 0; i < 40; ++i) {
            // Shots are added only while the model allows them, as the gun does it.
            if (heat.canFire())
                heat.addShot();
            for (const float dt : {0.0f, 0.016f, 1.0f}) {
                heat.cool(dt);
                ASSERT_TRUE(std::isfinite(heat.heat)) << c.limit << " " << c.halfLife;
                ASSERT_TRUE(std::isfinite(heat.fraction())) << c.limit << " " << c.halfLife;
                ASSERT_TRUE(std::isfinite(heat.sizzleVolume())) << c.limit << " " << c.halfLife;
                ASSERT_GE(heat.sizzleVolume(), 0.0f);
            }
        }
    }
    // The two edge cases meet here: a zero half-life drops all heat in any real time step, but a
    // step of zero must still change nothing.
    zv::GunHeat instant(0.7f, 20.0f, 0.0f);
    instant.heat = 15.0f;
    instant.cool(0.0f);
    EXPECT_EQ(instant.heat, 15.0f) << "no time, no cooling";
    instant.cool(0.01f);
    EXPECT_EQ(instant.heat, 0.0f) << "without a half-life the heat goes at once";
}

TEST(GunHeatTest, TheHissFollowsTheHeatFromAThirdOfTheLimitToTheLimit) {
    zv::GunHeat heat;
    // The volume is (heat - 7) / 13, where 7 is 35 % of the limit of 20, and it is zero below
    // that. 13.5 gives 6.5 / 13 = 0.5. Above the limit the volume goes on rising, to 18 / 13 at
    // 25, while the fraction stops at 1.
    const struct {
        float heat, volume, fraction;
    } cases[] = {{0.0f, 0.0f, 0.0f}, {7.0f, 0.0f, 0.35f}, {13.5f, 0.5f, 0.675f}, {20.0f, 1.0f, 1.0f}, {25.0f, 18.0f / 13.0f, 1.0f}};
    for (const auto& c : cases) {
        heat.heat = c.heat;
        EXPECT_NEAR(heat.sizzleVolume(), c.volume, 1e-5f) << c.heat;
        EXPECT_NEAR(heat.fraction(), c.fraction, 1e-6f) << c.heat;
    }
}

class MiniGunTest : public worldtest::PhysicsLevelFixture {
protected:
    // With endless ammunition and 250 rounds in the belt, heat is the only thing in these tests
    // that stops the gun.
    static zv::Ref<zv::MiniGun> maxim() {
        zv::Ref<zv::MiniGun> gun(new zv::MiniGun);
        gun->infiniteAmmo = true;
        gun->loadedAmmo = 250;
        gun->loadedRounds = 250;
        return gun;
    }
};

TEST_F(MiniGunTest, TheTwentyNinthShotOverheatsAndTheGunCoolsForAboutFiveSeconds) {
    zv::Ref<zv::MiniGun> gun = maxim();
    // No update runs between the shots, so nothing cools: 28 x 0.7 = 19.6 stays under the limit of
    // 20, and the next shot brings 20.3.
    for (int shot = 1; shot <= 28; ++shot) {
        // The flag is cleared before each shot, so finding it set proves that this very call
        // fired.
        gun->firedThisFrame = false;
        gun->fireShot();
        ASSERT_TRUE(gun->firedThisFrame) << shot;
    }
    EXPECT_NEAR(gun->getHeat(), 19.6f, 1e-3f);
    EXPECT_FALSE(gun->isOverheated());
    gun->fireShot();
    EXPECT_NEAR(gun->getHeat(), 20.3f, 1e-3f);
    EXPECT_TRUE(gun->isOverheated());

    // Overheated: no shot, no random number, only the alert tint.
    gun->firedThisFrame = false;
    gun->fireStopFade = 0.0f;
    // An unchanged state shows that the refused shot returned before it drew any random number.
    const std::uint32_t seed = zv::globalRandom.state;
    gun->fireShot();
    EXPECT_FALSE(gun->firedThisFrame);
    EXPECT_EQ(zv::globalRandom.state, seed);
    EXPECT_EQ(gun->fireStopFade, 1.0f);
    EXPECT_NEAR(gun->getHeat(), 20.3f, 1e-3f);

    // 3.2 x log2(20.3 / 7) seconds to 35 % of the limit; the blink runs
    // meanwhile.
    float t = 0.0f;
    bool blinked = false;
    // The 10 s limit ends the loop if the gun never cools down; the time check below then fails.
    while (gun->isOverheated() && t < 10.0f) {
        gun->update(0.01f, false);
        t += 0.01f;
        blinked = blinked || gun->sizzleTimer > 0.2f;
    }
    // log2(2.9) is about 1.54 half-lives, so the wait is about 4.92 s. The tolerance is two
    // frames.
    EXPECT_NEAR(t, 3.2f * std::log2(20.3f / 7.0f), 0.02f);
    EXPECT_TRUE(blinked);
    EXPECT_LT(gun->getHeat(), 7.0f);
    gun->firedThisFrame = false;
    gun->fireShot();
    EXPECT_TRUE(gun->firedThisFrame) << "cooled down, the gun fires again";
}

TEST_F(MiniGunTest, TheMountHandsTheHeatOverAndTheHeatArcShowsIt) {
    zv::Ref<zv::MiniGun> gun = maxim();
    // 12 lies between the 7 where the block ends and the limit of 20, so the number alone does not
    // tell whether the gun may fire. The flag has to be handed over with it.
    gun->setHeatState(12.0f, true);
    EXPECT_EQ(gun->getHeat(), 12.0f);
    EXPECT_TRUE(gun->isOverheated());
    gun->firedThisFrame = false;
    gun->fireShot();
    EXPECT_FALSE(gun->firedThisFrame) << "a gun taken over overheated stays so";

    const zv::Vector4 green = zv::getHudGreen();
    const zv::Vector4 red = zv::getHudRed();
    // The arc fades in between 10 % and 30 % of the limit: 4 of 20 is 20 %, so (0.2 - 0.1) / 0.2 =
    // 0.5. An overheated gun shows red at any heat, here at 8.
    const struct {
        float heat;
        bool overheated;
        float visibility;
        zv::Vector4 colour;
    } cases[] = {
        {0.0f, false, 0.0f, zv::Vector4(green.x, green.y, green.z, 0.0f)},
        {2.0f, false, 0.0f, zv::Vector4()},  // 10 %: hidden
        {4.0f, false, 0.5f, zv::Vector4()},  // 20 %: half faded in
        {6.0f, false, 1.0f, zv::Vector4()},  // 30 %
        {8.0f, true, 1.0f, zv::Vector4(red.x, red.y, red.z, 0.4f)},
        {30.0f, false, 1.0f, zv::Vector4(red.x, red.y, red.z, 1.0f)},
    };
    for (const auto& c : cases) {
        gun->setHeatState(c.heat, c.overheated);
        EXPECT_NEAR(gun->heatArcVisibility(), c.visibility, 1e-5f) << c.heat;
        const zv::Vector4 k = gun->heatArcColour();
        EXPECT_NEAR(k.w, std::min(c.heat / 20.0f, 1.0f), 1e-6f) << c.heat;
        // Rows with an empty colour skip the check of red, green and blue. The alpha is checked
        // for each row: it is the heat over 20, held at 1 for a heat of 30.
        if (c.colour.lengthSquared() > 0.0f) {
            EXPECT_NEAR(k.x, c.colour.x, 1e-5f) << c.heat;
            EXPECT_NEAR(k.y, c.colour.y, 1e-5f) << c.heat;
            EXPECT_NEAR(k.z, c.colour.z, 1e-5f) << c.heat;
        }
    }
}

TEST_F(MiniGunTest, TheMountedFlagIsSavedAndReadOnlyFromNewerSaves) {
    zv::Ref<zv::MiniGun> saved = maxim();
    saved->mounted = false;
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    ASSERT_TRUE(saved->writeState(out));
    // The whole saved state is one byte, 0 for a gun that is not mounted. The read cases below are
    // fed from it.
    ASSERT_EQ(bytes, zv::ByteArray{0});

    const struct {
        int version;
        bool mounted;
        int consumed;
    } cases[] = {{104, true, 0}, {105, false, 1}, {200, false, 1}};
    // A save of version 104 has no such byte, so nothing may be consumed and the gun keeps its
    // default of mounted; reading it anyway would shift whatever follows in the stream. From 105
    // on the byte is read.
    for (const auto& c : cases) {
        zv::Ref<zv::MiniGun> gun = maxim();
        ASSERT_TRUE(gun->mounted);
        zv::MemReadStream in(&bytes);
        in.setVersion(c.version);
        EXPECT_TRUE(gun->readState(in)) << c.version;
        EXPECT_EQ(gun->mounted, c.mounted) << c.version;
        EXPECT_EQ(in.tell(), c.consumed) << c.version;
    }

    zv::test::LogCapture errors{zv::errorLog};
    const zv::ByteArray none;
    // An empty stream at a version that expects the byte: the read fails, the flag keeps its old
    // value, and the log names the stream.
    zv::MemReadStream cut(&none);
    cut.setName("cut.sav");
    cut.setVersion(105);
    zv::Ref<zv::MiniGun> gun = maxim();
    EXPECT_FALSE(gun->readState(cut));
    EXPECT_TRUE(gun->mounted);
    EXPECT_NE(errors.text().find("cut.sav"), std::string::npos) << errors.text();
}

TEST_F(MiniGunTest, TheFactoryMakesTheMaximMountedOrCarried) {
    for (const bool carried : {false, true}) {
        // This switch is global, so it is set for one call and put back at once, before an
        // assertion can leave the test early.
        zv::makeWeaponsUnmounted = carried;
        zv::Ref<zv::Weapon> w = zv::createWeapon(zv::weaponMaxim);
        zv::makeWeaponsUnmounted = false;
        auto* gun = dynamic_cast<zv::MiniGun*>(w.get());
        ASSERT_NE(gun, nullptr);
        EXPECT_EQ(gun->getType(), zv::weaponMaxim);
        EXPECT_STREQ(gun->getName(), "MASCHINENGEWEHR");
        // The one switch decides both flags: the gun made as carried is neither mounted nor
        // droppable.
        EXPECT_EQ(gun->mounted, !carried);
        EXPECT_EQ(gun->droppable, !carried);
        EXPECT_EQ(gun->friendTeamMask, 0) << "its bullets hurt friends too";
        EXPECT_EQ(gun->weaponLength, 2.2f);
        // Tilts 30 degrees up or down, traverses 45 either side.
        EXPECT_EQ(gun->aimLimit[0], 30.0f);
        EXPECT_EQ(gun->aimLimit[1], 45.0f);
    }
}

} // namespace
