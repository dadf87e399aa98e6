// The Colt fired by the player in the running game, each shot's mark read
// from the game's state: at the depot hall's concrete wall a bullet hole
// where the ray met it, the concrete squib and its sound; at the hall's
// wooden crate a push; at the ridge's pond a ripple and a splash; at a ridge
// tree's trunk a wood impact.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "character/Player.h"
#include "nature/WaterObject.h"
#include "nature/WaterSurface.h"
#include "physics/Raycast.h"
#include "tests/support/Scenario.h"
#include "tools/content/Units.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponType.h"
#include "world/Level.h"

namespace shotruntest {

namespace fs = std::filesystem;
namespace pm = zv::pmaterial;
using namespace zv::test;

namespace {

// What a player's bullet can hit (the bullet trace's groups without the
// player's own).
constexpr std::uint32_t shotGroups = 0x4A16BA & ~(1u << 4);

using zv::test::distance;

// Where a shot from the eye at the point first meets a solid, and its
// material; false when it meets nothing.
bool lineOfFire(const zv::Vector4& point, zv::Vector4& met, std::uint16_t& material) {
    const zv::Vector4 eye = player().getEyePosition();
    NxRaycastHit hit;
    if (!zv::raycastClosestShapeNormalizing(hit, zv::Ray(eye, point - eye), shotGroups,
                                            NX_RAYCAST_SHAPE | NX_RAYCAST_IMPACT | NX_RAYCAST_MATERIAL,
                                            NX_ALL_SHAPES) ||
        !hit.shape)
        return false;
    met = zv::Vector4(hit.worldImpact.x, hit.worldImpact.y, hit.worldImpact.z, 1.0f);
    material = hit.materialIndex != 0 ? hit.materialIndex : hit.shape->getMaterial();
    return true;
}

// The level object standing nearest the point.
zv::Object* nearestObject(const zv::Vector4& point) {
    zv::Object* best = nullptr;
    float bestDistance = 1.0e30f;
    for (const zv::Ref<zv::Object>& object : zv::currentLevelPointer()->allObjects)
        if (object.isValid() && distance(object->getPosition(), point) < bestDistance) {
            bestDistance = distance(object->getPosition(), point);
            best = object.get();
        }
    return best;
}

int loadedRounds() {
    zv::Weapon* weapon = player().mainWeapons.activeWeapon();
    return weapon ? weapon->getLoadedRounds() : -1;
}

void handColt() {
    player().mainWeapons.addWeapon(zv::weaponColtNavy, 6, 30);
}

} // namespace

TEST(ShotRunTest, TheColtMarksTheDepotWallAndPushesTheCrate) {
    Scenario fight("shotrun_depot", "base/level/demo/depot/depot.hab");
    ASSERT_TRUE(fs::exists(fs::path(fight.game.folder()) / "base/level/demo/depot/depot.hab"));
    // The hall's east wall beside the doorway, and the crate on the floor
    // before it, both ahead of the start.
    const zv::Vector4 wall = content::units(zv::Vector4(12.0f, 1.6f, 9.6f, 1.0f));
    const zv::Vector4 crateAt = content::units(zv::Vector4(10.0f, 0.5f, 10.0f, 1.0f));
    struct {
        bool wallSeen = false;
        std::uint16_t wallMaterial = 0;
        zv::Vector4 wallMet;
        std::uint32_t holesBefore = 0, holesAfter = 0;
        float holeFromRay = 1.0e30f;
        std::uint32_t squibsBefore = 0, squibsAfter = 0;
        int impactSoundsBefore = 0, impactSounds = 0;
        int roundsBefore = -1, roundsAfterWall = -1, roundsAfterCrate = -1;
        zv::Object* crate = nullptr;
        zv::Vector4 crateBefore, crateAfter;
    } seen;

    fight.at(0.2, handColt);
    fight.at(1.5, [&] {
        aimAt(wall);
        seen.wallSeen = lineOfFire(wall, seen.wallMet, seen.wallMaterial);
        seen.holesBefore = liveDecals(pm::decalConcrete);
        seen.squibsBefore = runningImpacts(pm::Concrete);
        seen.roundsBefore = loadedRounds();
        seen.impactSoundsBefore = soundsStartedNamed({"impactconcrete", "ricochet"});
    });
    fight.press(1.6, "leftMouse");
    fight.at(1.9, [&] {
        seen.holesAfter = liveDecals(pm::decalConcrete);
        seen.holeFromRay = nearestDecal(pm::decalConcrete, seen.wallMet);
        seen.squibsAfter = runningImpacts(pm::Concrete);
        seen.impactSounds = soundsStartedNamed({"impactconcrete", "ricochet"}) - seen.impactSoundsBefore;
        seen.roundsAfterWall = loadedRounds();
    });
    fight.at(3.0, [&] {
        seen.crate = nearestObject(crateAt);
        if (seen.crate)
            seen.crateBefore = seen.crate->getPosition();
        aimAt(crateAt);
    });
    fight.press(3.1, "leftMouse");
    fight.at(4.0, [&] {
        if (seen.crate)
            seen.crateAfter = seen.crate->getPosition();
        seen.roundsAfterCrate = loadedRounds();
    });
    EXPECT_EQ(fight.play(4.1), 0);
    EXPECT_EQ(withoutTableNotices(fight.game.errors()), "");

    ASSERT_TRUE(seen.wallSeen) << "the player does not see the wall";
    EXPECT_EQ(seen.wallMaterial, pm::Concrete);
    EXPECT_EQ(seen.roundsAfterWall, seen.roundsBefore - 1) << "the Colt did not fire";
    EXPECT_EQ(seen.holesAfter, seen.holesBefore + 1) << "the shot left no bullet hole";
    EXPECT_LT(seen.holeFromRay, 0.3f) << "the hole is not where the ray met the wall";
    EXPECT_GT(seen.squibsAfter, seen.squibsBefore) << "the concrete squib did not start";
    EXPECT_GT(seen.impactSounds, 0) << "no impact or ricochet sound started";

    ASSERT_NE(seen.crate, nullptr);
    EXPECT_EQ(seen.roundsAfterCrate, seen.roundsAfterWall - 1) << "the Colt did not fire at the crate";
    EXPECT_GT(distance(seen.crateBefore, seen.crateAfter), 0.01f) << "the bullet did not push the crate";
}

TEST(ShotRunTest, TheColtRipplesTheRidgesPondAndMarksATree) {
    Scenario fight("shotrun_ridge", "base/level/demo/ridge/ridge.hab");
    // Ahead of the start, on the pond's near half, away from the crate
    // that falls into its middle.
    const zv::Vector4 pondAt = content::units(zv::Vector4(14.5f, 0.4f, 7.5f, 1.0f));
    // The trunk of the tree at the south edge, seen from a few steps west
    // of it, out of the guard post's sight.
    const zv::Vector4 treeFoot = content::units(zv::Vector4(40.0f, 0.0f, 1.5f, 1.0f));
    const zv::Vector4 standAt = content::units(zv::Vector4(34.0f, 0.0f, 2.5f, 1.0f));
    struct {
        zv::WaterSurface* pond = nullptr;
        std::size_t ripplesBefore = 0, ripplesAfter = 0;
        std::uint32_t splashesBefore = 0, splashesAfter = 0;
        int roundsBefore = -1, roundsAfterPond = -1;
        bool treeSeen = false;
        std::uint16_t treeMaterial = 0;
        zv::Vector4 treeMet;
        std::uint32_t woodBefore = 0, woodAfter = 0;
        std::uint32_t woodHolesBefore = 0, woodHolesAfter = 0;
        float woodHoleFromRay = 1.0e30f;
    } seen;

    fight.at(0.2, handColt);
    fight.at(1.5, [&] {
        if (auto* water = object<zv::WaterObject>("pond"))
            seen.pond = water->getSurface().get();
        if (seen.pond)
            seen.ripplesBefore = seen.pond->activeRipples.size();
        seen.splashesBefore = runningImpacts(pm::Water);
        seen.roundsBefore = loadedRounds();
        aimAt(pondAt);
    });
    fight.press(1.6, "leftMouse");
    fight.at(1.8, [&] {
        if (seen.pond)
            seen.ripplesAfter = seen.pond->activeRipples.size();
        seen.splashesAfter = runningImpacts(pm::Water);
        seen.roundsAfterPond = loadedRounds();
    });
    // To the tree; its trunk's body is made once the level of detail's
    // rounds have come to it.
    fight.at(2.0, [&] { placePlayer(standAt.x, standAt.z); });
    fight.at(4.0, [&] {
        const zv::Vector4 trunk(treeFoot.x, player().getEyePosition().y - 0.3f, treeFoot.z, 1.0f);
        aimAt(trunk);
        seen.treeSeen = lineOfFire(trunk, seen.treeMet, seen.treeMaterial);
        seen.woodBefore = runningImpacts(pm::Wood);
        seen.woodHolesBefore = liveDecals(pm::decalWood);
    });
    fight.press(4.1, "leftMouse");
    fight.at(4.4, [&] {
        seen.woodAfter = runningImpacts(pm::Wood);
        seen.woodHolesAfter = liveDecals(pm::decalWood);
        seen.woodHoleFromRay = nearestDecal(pm::decalWood, seen.treeMet);
    });
    EXPECT_EQ(fight.play(4.5), 0);
    EXPECT_EQ(withoutTableNotices(fight.game.errors()), "");

    ASSERT_NE(seen.pond, nullptr) << "the ridge has no pond";
    EXPECT_EQ(seen.roundsAfterPond, seen.roundsBefore - 1) << "the Colt did not fire";
    EXPECT_GT(seen.ripplesAfter, seen.ripplesBefore) << "the shot did not ripple the pond";
    EXPECT_GT(seen.splashesAfter, seen.splashesBefore) << "the shot did not splash";

    ASSERT_TRUE(seen.treeSeen) << "the player does not see the tree";
    EXPECT_EQ(seen.treeMaterial, pm::Wood) << "the trunk is not made of wood";
    EXPECT_GT(seen.woodAfter, seen.woodBefore) << "the shot into the trunk started no wood impact";
    EXPECT_EQ(seen.woodHolesAfter, seen.woodHolesBefore + 1) << "the trunk took no bullet hole";
    EXPECT_LT(seen.woodHoleFromRay, 0.3f);
}

} // namespace shotruntest
