// The melee blow's target search over a physics world: along the barrel,
// then level along its heading, and the hit at the blow's moment.

#include <gtest/gtest.h>

#include "tests/character/CharacterFixture.h"
#include "weapon/Weapon.h"

namespace {

class WeaponMeleeTargetTest : public chartest::CharacterFixture {
protected:
    // A weapon at the origin's eye height whose barrel points along -z,
    // tilted up by the degrees given.
    zv::Ref<zv::Weapon> weaponLookingUp(float degrees) {
        zv::Ref<zv::Weapon> w(new zv::Weapon);
        zv::Matrix4 placement;
        placement.rotateAboutAxis(degrees, 0);
        placement.M[13] = 1.25f;
        w->setTransform(placement);
        return w;
    }
};

TEST_F(WeaponMeleeTargetTest, ABlowStrikesWhatStandsInFrontEvenLookingSteeplyUp) {
    zv::Ref<chartest::TestCharacter> target = makeCharacter(30, zv::Vector4(0.0f, 1.25f, -2.0f, 1.0f));
    step(*target);
    const struct {
        float pitch;
        bool found;
    } cases[] = {{0.0f, true}, {70.0f, true}, {180.0f, false}};
    for (const auto& c : cases) {
        zv::Ref<zv::Weapon> w = weaponLookingUp(c.pitch);
        EXPECT_EQ(w->findMeleeTarget(3.0f), c.found) << c.pitch;
        EXPECT_EQ(w->meleeTarget.get(), c.found ? target.get() : nullptr) << c.pitch;
        if (!c.found)
            continue;
        EXPECT_EQ(w->meleeDamage.type, zv::damageMelee);
        EXPECT_EQ(w->meleeDamage.amount, 100.0f);
        EXPECT_EQ(w->meleeDamage.fromPlayer, 1);
        EXPECT_EQ(w->meleeDamage.alternateKill, 1);
        EXPECT_NEAR(w->meleeDamage.hitPoint.z, -1.5f, 0.3f) << c.pitch;
    }
    // Out of reach nothing is found.
    EXPECT_FALSE(weaponLookingUp(0.0f)->findMeleeTarget(1.0f));
}

TEST_F(WeaponMeleeTargetTest, TheBlowLandsInItsFirstFrameAtHitTimeZero) {
    zv::Ref<chartest::TestCharacter> target = makeCharacter(30, zv::Vector4(0.0f, 1.25f, -2.0f, 1.0f));
    step(*target);
    const float health = target->getHealth();
    zv::Ref<zv::Weapon> w = weaponLookingUp(0.0f);
    w->meleeHitTime = 0.0f;
    ASSERT_TRUE(w->melee());
    w->advance(0.01f, false);
    // Struck from the front: half the blow.
    EXPECT_FLOAT_EQ(target->getHealth(), health - 50.0f);
    EXPECT_TRUE(w->meleeTarget.isNull());
    // One hit per blow.
    for (int i = 0; i < 60; ++i)
        w->advance(0.01f, false);
    EXPECT_FLOAT_EQ(target->getHealth(), health - 50.0f);
    EXPECT_FALSE(w->isInMelee());
}

} // namespace
