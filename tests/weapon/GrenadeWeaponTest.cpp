// Grenade weapons over a physics level: the throw's count, rounds and
// direction, a description that cannot be read, the factory's grenade
// weapons, the shared target point, the MA-22's designation and burst
// timing, and the mounted artillery's lag, markers and rulers.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/Random.h"
#include "tests/anim/MeshFixtures.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SilentSound.h"
#include "tests/support/TestFolder.h"
#include "tests/world/PhysicsLevelFixture.h"
#include "weapon/ExplosiveObject.h"
#include "weapon/GrenadeDesc.h"
#include "weapon/GrenadeWeapon.h"
#include "weapon/LaserNode.h"
#include "weapon/MA22Artillery.h"
#include "weapon/MountedArtillery.h"
#include "weapon/PlayerWeapons.h"
#include "weapon/Weapon.h"

namespace {

using zv::Vector4;

// Gives each test a physics level and a folder in which it writes the descriptions its weapons
// load. Weapons are built from a path, loaded by setting their counters, fired, and judged by the
// explosives then found in the level.
class GrenadeWeaponTest : public worldtest::PhysicsLevelFixture {
protected:
    void SetUp() override {
        PhysicsLevelFixture::SetUp();
        // Tests write different contents under the same path, ma22artillery for one, so a cached
        // description from an earlier test would be the wrong one.
        zv::grenadeDescCache.clear();
        // The descriptions written by gren name this mesh, so it must exist before a weapon
        // launches anything.
        const zv::ByteArray bytes = zv::test::meshBytes(*zv::test::cubeMesh(0.1f));
        folder.write("base/weapon/bomb.mesh", std::string(bytes.begin(), bytes.end()));
    }
    void TearDown() override {
        // Emptied before the level is torn down, the reverse of the order in SetUp.
        zv::grenadeDescCache.clear();
        PhysicsLevelFixture::TearDown();
    }

    // A description file under base/weapon/ with the shared lines first.
    std::string gren(const std::string& name, const std::string& extra) const {
        // The returned path serves both to build a weapon and to look the description up in the
        // cache.
        const std::string path = "base/weapon/" + name + ".gren";
        folder.write(path, "name Test_Bomb\nmesh base/weapon/bomb.mesh\nshape box\nfuse 5\n" + extra);
        return path;
    }
    // Collects the explosives now in the level. The pointers are borrowed from the level's list,
    // so they must not be used after an object is deleted.
    std::vector<zv::ExplosiveObject*> explosives() const {
        std::vector<zv::ExplosiveObject*> found;
        // Slots in the list can be empty, so validity is checked before the kind, and the kind
        // before the cast.
        for (std::uint32_t i = 0; i < level->allObjects.size(); ++i)
            if (level->allObjects[i].isValid() &&
                level->allObjects[i]->getKind() == zv::ExplosiveObject::kind)
                found.push_back(static_cast<zv::ExplosiveObject*>(level->allObjects[i].get()));
        return found;
    }
    // Reads the speed from the physics actor, so it shows what the simulation was really given.
    // The explosive must already have its actor.
    static Vector4 velocityOf(zv::ExplosiveObject& e) {
        const NxVec3 v = e.getPhysicsNode()->getActor()->getLinearVelocity();
        return Vector4(v.x, v.y, v.z, 0.0f);
    }
    // Sets the counters directly, so a test can fire without going through a reload.
    static void load(zv::Weapon& w, std::int32_t rounds) {
        w.loadedAmmo = 10;
        w.loadedRounds = rounds;
    }

    zv::test::TestFolder folder{"grenade-weapon", true};
};

// The number launched is the smaller of throwCount and the loaded rounds. With count 3 and 2
// loaded, 2 fly and 0 are left; with count 2 and 5 loaded, 2 fly and 3 are left.
TEST_F(GrenadeWeaponTest, AThrowLaunchesWhatIsLoadedUpToItsCountAndUsesTheCount) {
    const struct {
        int throwCount, loaded, launched, left;
    } cases[] = {{3, 2, 2, 0}, {2, 5, 2, 3}, {1, 1, 1, 0}};
    // Numbers the files, so each case has a path of its own and the cache cannot answer with the
    // previous case's description.
    int n = 0;
    for (const auto& c : cases) {
        const std::string path =
            gren("count" + std::to_string(n++), "throwCount " + std::to_string(c.throwCount) + "\n");
        zv::GrenadeWeapon weapon(path);
        load(weapon, c.loaded);
        // Explosives of earlier cases are still in the level, so the difference is what counts.
        const std::size_t before = explosives().size();
        weapon.fireShot();
        EXPECT_EQ(explosives().size() - before, static_cast<std::size_t>(c.launched))
            << c.throwCount << " " << c.loaded;
        EXPECT_EQ(weapon.getLoadedRounds(), c.left) << c.throwCount << " " << c.loaded;
    }
}

TEST_F(GrenadeWeaponTest, WithoutSpreadTheExplosiveFliesAlongTheViewAtExactlyItsThrowSpeed) {
    // A throwSpeedVar of 0 takes the variation out of the speed, so it can be compared with 20
    // directly.
    zv::GrenadeWeapon weapon(gren("straight", "throwSpeed 20\nthrowSpeedVar 0\n"));
    load(weapon, 1);
    weapon.fireShot();
    ASSERT_EQ(explosives().size(), 1u);
    zv::ExplosiveObject& bomb = *explosives()[0];
    const Vector4 v = velocityOf(bomb);
    EXPECT_NEAR(v.x, 0.0f, 1e-4f);
    EXPECT_NEAR(v.y, 0.0f, 1e-4f);
    EXPECT_NEAR(v.z, -20.0f, 1e-4f);
    EXPECT_TRUE(bomb.isArmed());
}

// throwDirection is static and takes its random draws as arguments, so it is tested without a
// level and with chosen draws.
TEST(GrenadeThrowDirectionTest, SpreadAndLiftStayUnitAndWithinTheCone) {
    const zv::Matrix4 level;
    // Lifted by 1 from a level view: 45 degrees up before normalising.
    Vector4 d = zv::GrenadeWeapon::throwDirection(level, 0.0f, 1.0f, 0.5f, 0.5f);
    // The lift turns (0, 0, -1) into (0, 1, -1), and normalising leaves about 0.707 on both axes.
    EXPECT_NEAR(d.y, std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(d.z, -std::sqrt(0.5f), 1e-6f);
    // Within the cone for every draw; a spread past a radian's worth of
    // degrees leans no further than the side plane (and gives no NaN).
    const struct {
        // The spread is in degrees; u1 and u2 stand for the two random draws.
        float spread, u1, u2;
    } cases[] = {{10.0f, 0.0f, 1.0f},
                 {10.0f, 0.3f, 0.7f},
                 {40.0f, 0.9f, 0.99f},
                 {90.0f, 0.25f, 1.0f},
                 {180.0f, 0.6f, 0.8f}};
    for (const auto& c : cases) {
        d = zv::GrenadeWeapon::throwDirection(level, c.spread, 0.0f, c.u1, c.u2);
        ASSERT_TRUE(std::isfinite(d.x) && std::isfinite(d.y) && std::isfinite(d.z)) << c.spread;
        EXPECT_NEAR(d.length(), 1.0f, 1e-5f) << c.spread;
        // The angle from the view axis -z, in degrees. The clamp keeps a rounding error just above
        // 1 from making acos return NaN.
        const float lean = std::acos(std::clamp(-d.z, -1.0f, 1.0f)) * 180.0f / 3.1415927f;
        // The spread in radians is the sine of the largest lean.
        const float widest = std::asin(std::min(c.spread * 3.1415927f / 180.0f, 1.0f)) * 180.0f / 3.1415927f;
        // For a spread of 10 the sine is 0.1745 and the limit about 10.05 degrees; for 90 it would
        // be 1.57, is cut to 1, and the limit is 90 degrees.
        EXPECT_LE(lean, widest + 1e-3f) << c.spread;
        // Even the widest spread may not throw backwards.
        EXPECT_LE(d.z, 1e-6f) << c.spread;
    }
}

TEST_F(GrenadeWeaponTest, AnUnreadableDescriptionBuildsAWeaponWhoseThrowsFailAndUseNothing) {
    zv::test::LogCapture errors(zv::errorLog);
    zv::GrenadeWeapon weapon("base/weapon/missing.gren");
    EXPECT_STREQ(weapon.getName(), "Grenade");
    EXPECT_EQ(weapon.getType(), 0);
    load(weapon, 3);
    weapon.fireShot();
    EXPECT_TRUE(errors.contains("BAD DESC!!"));
    EXPECT_EQ(weapon.getLoadedRounds(), 3);
    EXPECT_EQ(weapon.fireStopFade, 1.0f);
    EXPECT_TRUE(explosives().empty());
}

// The factory takes only a weapon type and finds the description itself, so the files must be
// written under the names it looks for before it is called.
TEST_F(GrenadeWeaponTest, TheFactoryBuildsTheGrenadeWeaponsOverTheirDescriptions) {
    gren("handbomb", "weaponType HandBomb\n");
    gren("stickgrenade", "weaponType StickGrenade\n");
    gren("ma22artillery", "weaponType MA22Artillery\nthrowCount 2\n");
    // Has no weaponType line, yet the cannon below must report weaponCannon, so that type cannot
    // come from the file.
    gren("cannonshell", "");
    const zv::Ref<zv::Weapon> bomb = zv::createWeapon(zv::weaponHandBomb);
    ASSERT_TRUE(bomb.isValid());
    EXPECT_EQ(bomb->getType(), zv::weaponHandBomb);
    // The file says Test_Bomb; the underscore is read as a blank.
    EXPECT_STREQ(bomb->getName(), "Test Bomb");
    EXPECT_NE(dynamic_cast<zv::GrenadeWeapon*>(bomb.get()), nullptr);

    const zv::Ref<zv::Weapon> stick = zv::createWeapon(zv::weaponStickGrenade);
    ASSERT_NE(dynamic_cast<zv::OffhandGrenadeWeapon*>(stick.get()), nullptr);
    EXPECT_EQ(stick->getType(), zv::weaponStickGrenade);
    // Thrown once from the offhand slot: the throw is a grenade in the world.
    load(*stick, 1);
    stick->fireShot();
    EXPECT_EQ(explosives().size(), 1u);

    const zv::Ref<zv::Weapon> ma22 = zv::createWeapon(zv::weaponMA22Artillery);
    ASSERT_NE(dynamic_cast<zv::MA22Artillery*>(ma22.get()), nullptr);
    EXPECT_EQ(ma22->getType(), zv::weaponMA22Artillery);
    const zv::Ref<zv::Weapon> cannon = zv::createWeapon(zv::weaponCannon);
    ASSERT_NE(dynamic_cast<zv::Cannon*>(cannon.get()), nullptr);
    EXPECT_TRUE(cannon->mounted);
    EXPECT_EQ(cannon->getType(), zv::weaponCannon);
    // The cast relies on the Cannon check above having passed.
    EXPECT_EQ(static_cast<zv::GrenadeWeapon&>(*cannon).getDescPath(), "base/weapon/cannonshell.gren");
}

TEST_F(GrenadeWeaponTest, LaunchedExplosivesShareTheTargetPointAndFollowItsMoves) {
    zv::GrenadeWeapon weapon(gren("homing", "homing\nhomingForce 10\nhomingRadius 0.5\n"));
    weapon.setTargetPoint(Vector4(0, 0, -30, 1));
    // Kept as a bare address to compare identity; the weapon's reference keeps the point alive.
    const Vector4* shared = weapon.getTargetPoint().get();
    load(weapon, 1);
    weapon.fireShot();
    ASSERT_EQ(explosives().size(), 1u);
    // Moved after the launch: the weapon must write into the existing point, not replace it, or
    // the explosive in flight would keep steering for the old one.
    weapon.setTargetPoint(Vector4(5, 0, -30, 1));
    EXPECT_EQ(weapon.getTargetPoint().get(), shared);
    EXPECT_EQ(explosives()[0]->targetPoint.get(), shared);
    EXPECT_EQ(explosives()[0]->targetPoint->x, 5.0f);
}

// A shot is refused until an update has designated a target. Later shells of a burst get shifted
// timers, and those shifts must stay out of the shared description.
TEST_F(GrenadeWeaponTest, TheMa22NeedsItsDesignationAndSpreadsTheShellsOfABurst) {
    gren("ma22artillery", "weaponType MA22Artillery\nhoming\nhomingStartTimer 0.4\npropelled\n"
                          "propulsionStartTimer 0.3\npropulsionStopTimer 1.6\n");
    zv::MA22Artillery gun;
    load(gun, 4);
    // No target yet: nothing thrown or used, the red flash lit.
    gun.fireShot();
    EXPECT_TRUE(explosives().empty());
    EXPECT_EQ(gun.getLoadedRounds(), 4);
    EXPECT_EQ(gun.flashTime, 1.0f);
    EXPECT_EQ(gun.fireStopFade, 1.0f);

    // Over open ground with nothing below: 600 under the point 500 ahead.
    gun.transform.M[12] = 1.0f, gun.transform.M[13] = 2.0f, gun.transform.M[14] = 3.0f;
    // The update sets the target, even with a time step of zero. From (1, 2, 3), 500 ahead and 600
    // down gives (1, -598, -497).
    gun.update(0.0f, true);
    ASSERT_TRUE(gun.getTargetPoint().isValid());
    const Vector4 target = *gun.getTargetPoint();
    EXPECT_NEAR(target.x, 1.0f, 1e-3f);
    EXPECT_NEAR(target.y, 2.0f - 600.0f, 1e-3f);
    EXPECT_NEAR(target.z, 3.0f - 500.0f, 1e-3f);
    // The beam (from the muzzle the gun would fire from, its view model
    // lacking here) points at the target.
    const Vector4 beam = gun.laser->end - gun.laser->start;
    EXPECT_TRUE(std::isfinite(beam.x) && std::isfinite(beam.y) && std::isfinite(beam.z));
    // The drawn beam is 10 long although the target lies about 781 from the gun.
    EXPECT_NEAR(beam.length(), 10.0f, 1e-3f);

    // Shell b of a burst starts homing 0.6 b later and burns 0.15 b longer.
    const zv::Ref<zv::GrenadeDesc> desc = zv::grenadeDescCache.get("base/weapon/ma22artillery.gren", true);
    for (std::uint32_t b : {0u, 1u, 3u}) {
        // Set by hand to pick the shell's place in the burst. For 3, homing starts at 0.4 + 1.8 =
        // 2.2 and propulsion stops at 1.6 + 0.45 = 2.05.
        gun.burstCount = b;
        zv::Ref<zv::ExplosiveObject> shell = gun.spawnExplosive(desc);
        ASSERT_TRUE(shell.isValid());
        EXPECT_NEAR(shell->getDesc().homingStartTimer, 0.4f + 0.6f * static_cast<float>(b), 1e-5f) << b;
        EXPECT_NEAR(shell->getDesc().propulsionStopTimer, 1.6f + 0.15f * static_cast<float>(b), 1e-5f) << b;
        // Deleted so that the count after the real shot below finds one explosive.
        shell.deleteObject();
    }
    // The shift belongs to the shell's own description. Written to the shared one, it would add up
    // from shell to shell.
    EXPECT_EQ(desc->homingStartTimer, 0.4f);

    gun.burstCount = 0;
    gun.fireShot();
    ASSERT_EQ(explosives().size(), 1u);
    EXPECT_EQ(explosives()[0]->targetPoint.get(), gun.getTargetPoint().get());
}

TEST_F(GrenadeWeaponTest, TheMountedGunsBarrelTrailsTheViewAndWindsDownWithItsSound) {
    zv::MountedArtillery gun(gren("cannonshell", ""));
    gun.lookLagDecay[0] = 0.0f;
    // Index 1 is the yaw decay, index 0 the pitch decay.
    gun.lookLagDecay[1] = 4.0f;
    gun.yawSound.reset(new zv::test::SilentSound);
    gun.look(2.0f, 0.0f);
    EXPECT_EQ(gun.yawLag, -2.0f);
    // With no time passing the lag stays, but the volume is brought up to date: 0.2 per unit of
    // lag, so 0.4 here.
    gun.update(0.0f, true);
    EXPECT_FLOAT_EQ(gun.yawSound->getVolume(), 0.4f);
    gun.update(0.25f, true);
    EXPECT_FLOAT_EQ(gun.yawLag, -1.0f);
    EXPECT_FLOAT_EQ(gun.yawSound->getVolume(), 0.2f);
    gun.update(0.25f, true);
    // The decay is linear and stops at exactly zero, without overshooting to the other side.
    EXPECT_EQ(gun.yawLag, 0.0f);
    EXPECT_EQ(gun.pitchLag, 0.0f);
    // Settled: the barrel follows the view again.
    EXPECT_EQ(gun.lagMatrix.M[0], 1.0f);
    EXPECT_EQ(gun.lagMatrix.M[8], 0.0f);

    // Without a decay the lag stays until the player resets it.
    gun.lookLagDecay[1] = 0.0f;
    gun.look(-3.0f, 1.0f);
    gun.update(1.0f, true);
    float pitch = 0.0f, yaw = 0.0f;
    // Pitch comes first here, while look takes yaw first.
    gun.getLookLag(pitch, yaw);
    EXPECT_EQ(yaw, 3.0f);
    EXPECT_EQ(pitch, -1.0f);
    gun.resetLookLag();
    gun.getLookLag(pitch, yaw);
    EXPECT_EQ(yaw, 0.0f);
}

// Each spawn records the aim marker at the front of the list and the oldest beyond two falls off,
// so 0.3 and 0.2 remain and 0.1 is gone.
TEST_F(GrenadeWeaponTest, TheRulersKeepTheLastTwoShotsAndRepeatTheirPatternByTheAimLimits) {
    zv::MountedArtillery gun(gren("cannonshell", ""));
    const zv::Ref<zv::GrenadeDesc> desc = zv::grenadeDescCache.get(gun.getDescPath(), true);
    for (float x : {0.1f, 0.2f, 0.3f}) {
        gun.aimMarker.x = x;
        zv::Ref<zv::ExplosiveObject> shell = gun.spawnExplosive(desc);
        // The marker is what this test needs, so a shell that failed to spawn is tolerated.
        if (shell.isValid())
            shell.deleteObject();
    }
    ASSERT_EQ(gun.shotMarkers.size(), 2u);
    EXPECT_EQ(gun.shotMarkers[0].x, 0.3f);
    EXPECT_EQ(gun.shotMarkers[1].x, 0.2f);
    EXPECT_FLOAT_EQ(zv::MountedArtillery::shotMarkerAlpha(0), 0.8f);
    EXPECT_FLOAT_EQ(zv::MountedArtillery::shotMarkerAlpha(1), 0.4f);

    gun.aimLimit[0] = 30.0f;
    gun.aimLimit[1] = 45.0f;
    // Both rulers share one scale. Limits of 45 and 30 give 9 and 6 repeats, one for every 5, and
    // the left length is 0.55 x 30 / 45, about 0.3667.
    const zv::MountedArtillery::RulerLayout l = gun.rulerLayout(4.0f / 3.0f);
    EXPECT_FLOAT_EQ(l.bottomRepeats, 9.0f);
    EXPECT_FLOAT_EQ(l.bottomLength, 0.55f);
    EXPECT_FLOAT_EQ(l.leftRepeats, 6.0f);
    EXPECT_NEAR(l.leftLength, 0.3667f, 1e-4f);
    // The centred aim sits in the middle of both rulers.
    const Vector4 c = gun.markerCentres(l, 4.0f / 3.0f, Vector4(0.5f, 0.5f, 0, 0));
    // Horizontal positions run up to the aspect ratio, so the middle is half of 4/3; vertical ones
    // run to 1.
    EXPECT_FLOAT_EQ(c.x, 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(c.w, 0.5f);
}

TEST_F(GrenadeWeaponTest, OnlyAPositiveBarrelAngleRaisesTheShot) {
    zv::MountedArtillery gun(gren("cannonshell", ""));
    const struct {
        float angle;
        bool raised;
    } cases[] = {{0.0f, false}, {-10.0f, false}, {10.0f, true}};
    // Taken before barrelAngle is touched. Zero and negative angles must reproduce its M[9]
    // exactly.
    const zv::Matrix4 plain = gun.getFireTransform();
    for (const auto& c : cases) {
        gun.barrelAngle = c.angle;
        const zv::Matrix4 f = gun.getFireTransform();
        EXPECT_EQ(f.M[9] != plain.M[9], c.raised) << c.angle;
        // A raise of 10 degrees puts sin 10, about 0.174, into M[9]. Only the size is checked
        // here, not the sign.
        EXPECT_NEAR(std::fabs(f.M[9]), c.raised ? std::sin(10.0f * 3.1415927f / 180.0f) : 0.0f, 1e-5f)
            << c.angle;
    }
}

} // namespace
