// The NPC weapon classes, the hand grenades' lob and the projectile
// weapons' ballistic launch with lead.

#include "weapon/NPCWeaponClasses.h"

#include <gtest/gtest.h>

#include <cmath>

#include "character/DamageInfo.h"
#include "physics/PhysicsWorld.h"
#include "tests/world/WorldFixture.h"
#include "weapon/NPCProjectileWeapon.h"

namespace {

using zv::Vector4;

// Each row is checked on a weapon fresh from the factory function, which also shows that it starts
// with a full clip.
TEST(NPCWeaponClassesTest, EachIdGetsItsClassWithTheTablesNumbers) {
    const struct {
        zv::WeaponType type;
        std::int32_t clip;
        float interval;
        std::int32_t burstMin, burstMax;
        float damageMin, damageMax, accuracy;
        std::int16_t bullets;
    } cases[] = {
        {zv::weaponColtNavy, 6, 0.4f, 1, 6, 45.0f, 65.0f, 0.3f, 1},
        {zv::weaponMP34, 50, 0.09f, 3, 8, 20.0f, 30.0f, 0.3f, 1},
        {zv::weaponMaxim, 268435455, 0.1f, 10, 30, 100.0f, 105.0f, 1.0f, 1},
        {zv::weaponGewehr98, 5, 0.4f, 1, 5, 50.1f, 75.0f, 0.6f, 1},
        {zv::weaponShotgun, 32, 1.7f, 1, 2, 15.0f, 22.0f, 0.3f, 8},
        {zv::weaponHeavyGun, 268435455, 0.06f, 28, 28, 40.0f, 55.0f, 1.0f, 3},
        {zv::weaponBow, 1, 1.0f, 1, 1, 110.0f, 150.0f, 0.3f, 1},
        {zv::weaponArtillery, 1, 1.0f, 1, 1, 100.0f, 100.0f, 0.3f, 1},
    };
    for (const auto& c : cases) {
        zv::Ref<zv::NPCWeapon> w = zv::NPCWeapon::create(c.type, false);
        ASSERT_TRUE(w.isValid()) << c.type;
        EXPECT_EQ(w->getType(), c.type);
        EXPECT_EQ(w->getClipSize(), c.clip) << c.type;
        EXPECT_EQ(w->getAmmo(), c.clip) << c.type;
        EXPECT_FLOAT_EQ(w->fireInterval, c.interval) << c.type;
        EXPECT_EQ(w->burstMin, c.burstMin) << c.type;
        EXPECT_EQ(w->burstMax, c.burstMax) << c.type;
        EXPECT_FLOAT_EQ(w->damageMin, c.damageMin) << c.type;
        EXPECT_FLOAT_EQ(w->damageMax, c.damageMax) << c.type;
        EXPECT_FLOAT_EQ(w->accuracy, c.accuracy) << c.type;
        EXPECT_EQ(w->bulletsPerShot, c.bullets) << c.type;
        // Only the Gewehr 98 may come with grenades. Whether this one does depends on its class's
        // turn counter, which earlier tests may have moved, so either outcome passes for it.
        EXPECT_EQ(w->grenades == 0 || c.type == zv::weaponGewehr98, true) << c.type;
    }
    // The heavy gun's light is twice as bright; the artillery interval is
    // drawn between 5 and 10 s.
    zv::Ref<zv::NPCWeapon> heavy = zv::NPCWeapon::create(zv::weaponHeavyGun, false);
    EXPECT_FLOAT_EQ(heavy->lightColour.x, 1.8f);
    EXPECT_FLOAT_EQ(heavy->lightColour.y, 0.6f);
    EXPECT_FLOAT_EQ(heavy->lightColour.z, 0.2f);
    zv::Ref<zv::NPCWeapon> ma22 = zv::NPCWeapon::create(zv::weaponMA22Artillery, false);
    // The draw includes 5 and excludes 10, hence the two different comparisons.
    EXPECT_GE(ma22->fireInterval, 5.0f);
    EXPECT_LT(ma22->fireInterval, 10.0f);
    EXPECT_EQ(ma22->hurtsPlatforms, 1);
    EXPECT_EQ(ma22->reverseAim, 1);
}

TEST(NPCWeaponClassesTest, EveryThirdGewehrFromTheFirstCarriesGrenadesWhateverNagantsAreMadeBetween) {
    // The turns are static and shared by all weapons of a class. Setting them makes the result
    // independent of the tests that ran before.
    zv::NPCGewehr::grenadeTurn = 0;
    zv::NPCNagant::grenadeTurn = 1;
    std::int32_t dealt[4];
    for (int i = 0; i < 4; ++i) {
        // A Nagant is made after every Gewehr. If both used one counter, it would move by two per
        // round and the grenades would land on other rifles than the first and the fourth.
        dealt[i] = zv::NPCWeapon::create(zv::weaponGewehr98, false)->grenades;
        EXPECT_EQ(zv::NPCWeapon::create(zv::weaponNagant, false)->getType(), zv::weaponNagant);
    }
    for (const int carrier : {0, 3}) {
        // The number of grenades a carrier gets is not fixed, so one or two are both accepted.
        EXPECT_GE(dealt[carrier], 1) << carrier;
        EXPECT_LE(dealt[carrier], 2) << carrier;
    }
    EXPECT_EQ(dealt[1], 0);
    EXPECT_EQ(dealt[2], 0);
}

TEST(NPCWeaponClassesTest, HenryAndMaximClonesTakeOnlyTheGrenadesOthersTheSharedState) {
    for (const zv::WeaponType type : {zv::weaponHenryRifle, zv::weaponMaxim, zv::weaponLuger}) {
        zv::Ref<zv::NPCWeapon> original = zv::NPCWeapon::create(type, false);
        original->grenades = 2;
        // One round and a damage of 7 differ from what a new weapon of these types starts with, so
        // finding them in the copy proves that they were taken over.
        original->setAmmo(1);
        original->damageMin = 7.0f;
        zv::Ref<zv::NPCWeapon> copy = original->clone();
        EXPECT_EQ(copy->getType(), type);
        EXPECT_EQ(copy->grenades, 2) << type;
        const bool onlyGrenades = type != zv::weaponLuger;
        // Comparing two truth values covers both kinds in one line: the Luger's copy must have the
        // changed number, the Henry's and the Maxim's must not.
        EXPECT_EQ(copy->getAmmo() == 1, !onlyGrenades) << type;
        EXPECT_EQ(copy->damageMin == 7.0f, !onlyGrenades) << type;
    }
}

// Range 5 has no bomber of its own and ends up as type 33 with the far file, the same as range 2.
TEST(NPCWeaponClassesTest, ALavaBomberOfAnUnknownRangeIsTheFarOne) {
    worldtest::ErrorListener errors;
    const struct {
        std::int32_t range;
        zv::WeaponType type;
        const char* file;
    } cases[] = {{0, 31, "lavabomb_near.gren"}, {1, 32, "lavabomb_medium.gren"}, {2, 33, "lavabomb_far.gren"},
                 {5, 33, "lavabomb_far.gren"}};
    for (const auto& c : cases) {
        zv::Ref<zv::NPCWeapon> bomber = zv::NPCLavaBomber::create(c.range);
        EXPECT_EQ(bomber->getType(), c.type) << c.range;
        // The clone has to keep the type that was chosen by range.
        EXPECT_EQ(bomber->clone()->getType(), c.type) << c.range;
        // Without the game's content the description does not load, and the
        // log names the file the range asked for.
        EXPECT_TRUE(errors.contains(std::string("NPCGrenadeWeapon failed to load grenade descriptor "
                                                "'base/weapon/") +
                                    c.file + "'\n"))
            << errors.text();
    }
}

TEST(NPCGrenadeTest, TheLobReachesTheTargetOnLevelGroundAtFortyFiveDegrees) {
    // At 45 degrees the range is v x v / g, so v is the root of 100 x 32.15, about 56.70, and each
    // component is 56.70 / 1.414 = 40.09. The flight takes 2 x 40.09 / 32.15 = 2.49 s, and 2.49 x
    // 40.09 is the 100 units again.
    const Vector4 v = zv::NPCWeapon::lobVelocity(Vector4(100.0f, 0.0f, 0.0f, 0.0f), -32.15f);
    EXPECT_NEAR(v.x, 40.09f, 0.01f);
    EXPECT_NEAR(v.y, 40.09f, 0.01f);
    EXPECT_EQ(v.z, 0.0f);
    // Straight above: no horizontal distance, no lob, no NaN.
    const Vector4 up = zv::NPCWeapon::lobVelocity(Vector4(0.0f, 0.0f, 0.0f, 0.0f), -32.15f);
    EXPECT_EQ(up.lengthSquared(), 0.0f);
}

TEST(NPCGrenadeTest, AThrowWithoutATargetThrowsNothingAndTheCountNeverGoesBelowZero) {
    zv::Ref<zv::NPCWeapon> weapon = zv::NPCWeapon::create(zv::weaponColtNavy, false);
    weapon->grenades = 1;
    // The grenade is used up even though there is nothing to throw at and none was made ready. The
    // second call finds the count at zero and leaves it there.
    weapon->throwGrenadeFrom(nullptr);
    EXPECT_EQ(weapon->grenades, 0);
    EXPECT_TRUE(weapon->preparedGrenade.isNull());
    weapon->throwGrenadeFrom(nullptr);
    EXPECT_EQ(weapon->grenades, 0);
    // No description: nothing is ever made ready.
    weapon->grenades = 2;
    // A count above zero is not enough to make a grenade ready.
    EXPECT_FALSE(weapon->prepareGrenade());
}

// Records the launches instead of making projectiles.
class RecordingLauncher : public zv::NPCProjectileWeapon {
public:
    zv::WeaponType getType() const override { return zv::weaponBow; }
    // The clone is an empty reference, so a test must not go on to use a copy of this launcher.
    zv::Ref<zv::NPCWeapon> clone() const override { return {}; }
    // Replaces the last step of fire(), so the aiming before it runs as usual. Direction and speed
    // are kept as one velocity, which the tests can compare with the ballistic formula.
    void launch(const zv::Ray& ray, float speed, const zv::DamageInfo& record) override {
        launches.push_back({ray.direction * speed, record.amount});
    }
    struct Launch {
        Vector4 velocity;
        float amount;
    };
    std::vector<Launch> launches;
};

TEST(NPCProjectileTest, ATargetOnLevelGroundIsReachedAtTheProjectileSpeedAndASlowOneIsRaisedToOne) {
    zv::Ref<zv::Object> target = worldtest::TestObject::make();
    // The target is 50 units away on level ground, as 30, 40 and 50 form a right triangle.
    target->setPosition(Vector4(30.0f, 0.0f, 40.0f, 1.0f));
    // 0.5 is below the least speed and is raised to 1, for a flight of 50 s; 20 stays as it is and
    // needs 2.5 s.
    for (const float speed : {0.5f, 20.0f}) {
        RecordingLauncher launcher;
        launcher.makeNoise = 0;
        launcher.projectileSpeed = speed;
        launcher.setTarget(target);
        launcher.fire(false, nullptr);
        ASSERT_EQ(launcher.launches.size(), 1u);
        const Vector4 v = launcher.launches[0].velocity;
        const float horizontal = std::sqrt(v.x * v.x + v.z * v.z);
        EXPECT_NEAR(horizontal, speed < 1.0f ? 1.0f : speed, 1e-3f) << speed;
        // Flight time h / speed; the rise cancels the fall at the target.
        const float t = 50.0f / horizontal;
        // The shot climbs for half the flight and falls for the other half, so the upward speed is
        // gravity x t / 2. The tolerance grows with t because an error in the time is scaled by
        // gravity too.
        EXPECT_NEAR(v.y, -zv::physicsSettings.gravityY * t * 0.5f, 1e-2f * t) << speed;
        // The count is not held at zero: one shot from this launcher leaves it at -2.
        EXPECT_EQ(launcher.getAmmo(), -2);
    }
    // Deleted only after both launchers, which had it as their target, have gone out of scope.
    target.deleteObject();
}

TEST(NPCProjectileTest, StraightAboveOrWithoutGravityTheShotGoesStraightAndTheLeadIsCapped) {
    const Vector4 none;
    // Without a horizontal distance or without gravity there is no arc to solve, so the shot takes
    // the plain direction at full speed: (3, 0, 4) has length 5 and becomes (12, 0, 16) at speed
    // 20. The target's velocity of 100 is passed in and must have no effect.
    const struct {
        Vector4 d;
        float g;
        Vector4 expected;
    } straight[] = {
        {Vector4(0.0f, 10.0f, 0.0f, 0.0f), -32.15f, Vector4(0.0f, 20.0f, 0.0f, 0.0f)},
        {Vector4(0.0f, -10.0f, 0.0f, 0.0f), -32.15f, Vector4(0.0f, -20.0f, 0.0f, 0.0f)},
        {Vector4(3.0f, 0.0f, 4.0f, 0.0f), 0.0f, Vector4(12.0f, 0.0f, 16.0f, 0.0f)},
    };
    for (const auto& c : straight) {
        const Vector4 v = zv::NPCProjectileWeapon::launchVelocity(c.d, 20.0f, c.g, Vector4(100, 0, 0, 0),
                                                                  Vector4(1, 1, 1, 0), 50.0f);
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
        EXPECT_NEAR(v.x, c.expected.x, 1e-4f);
        EXPECT_NEAR(v.y, c.expected.y, 1e-4f);
        EXPECT_NEAR(v.z, c.expected.z, 1e-4f);
    }
    // A fast target far away: the lead would be 100 x 5 s, it is cut to 50.
    const Vector4 d(100.0f, 0.0f, 0.0f, 0.0f);
    // The shot at a resting target is the baseline. Subtracting it leaves only the lead, which
    // appears one for one in the returned velocity.
    const Vector4 still = zv::NPCProjectileWeapon::launchVelocity(d, 20.0f, -32.15f, none, Vector4(1, 1, 1, 0), 50.0f);
    const Vector4 led = zv::NPCProjectileWeapon::launchVelocity(d, 20.0f, -32.15f, Vector4(0, 0, 100, 0),
                                                                Vector4(1, 1, 1, 0), 50.0f);
    // The first check bounds the size of the lead, the second shows that all of it points the way
    // the target moves.
    EXPECT_NEAR((led - still).length(), 50.0f, 1e-3f);
    EXPECT_NEAR(led.z - still.z, 50.0f, 1e-3f);
    // Small leads stay as they are: factor 0.4 of 2 units/s over 5 s.
    const Vector4 small = zv::NPCProjectileWeapon::launchVelocity(d, 20.0f, -32.15f, Vector4(0, 0, 2, 0),
                                                                  Vector4(0.4f, 0.4f, 0.4f, 0), 50.0f);
    // 0.4 x 2 x 5 = 4, well under the cap of 50.
    EXPECT_NEAR(small.z - still.z, 4.0f, 1e-4f);
}

TEST(NPCProjectileTest, WithoutATargetTheShotLeavesAlongTheAxisAtTheUnraisedSpeed) {
    RecordingLauncher launcher;
    launcher.makeNoise = 0;
    launcher.projectileSpeed = 0.5f;
    // The least speed of 1 applies only to a shot at a target. Here 0.5 goes through unchanged
    // along +z, and reverseAim turns the second shot to -z.
    launcher.fire(false, nullptr);
    launcher.reverseAim = 1;
    launcher.fire(false, nullptr);
    ASSERT_EQ(launcher.launches.size(), 2u);
    EXPECT_NEAR(launcher.launches[0].velocity.z, 0.5f, 1e-6f);
    EXPECT_NEAR(launcher.launches[1].velocity.z, -0.5f, 1e-6f);
}

} // namespace
