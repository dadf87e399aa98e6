// The sunken lane mission played headless: the player enters the lane,
// takes the cannon at its head with the interact key and fires it, the shell
// flying off and going off down the field; standing still within a
// rifleman's throwing range, he has a stick grenade thrown at him that flies
// and goes off; holding the lane to the relief completes the mission in the
// hub's record and leaves for the hub's level.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ai/ActionState.h"
#include "ai/AiBrain.h"
#include "character/NPC.h"
#include "character/Player.h"
#include "core/FilePath.h"
#include "gui/MomMenu.h"
#include "tests/support/MissionRun.h"
#include "tests/support/Scenario.h"
#include "tools/content/Units.h"
#include "weapon/ExplosiveObject.h"
#include "weapon/MountedArtillery.h"
#include "weapon/NPCWeapon.h"
#include "weapon/WeaponType.h"
#include "world/ItemObject.h"
#include "world/Level.h"

namespace sunkenlaneruntest {

using namespace zv::test;

namespace {

constexpr const char* lane = "base/level/Antietam/AntietamE/AntietamE.hab";
constexpr const char* hub = "base/level/demo/ridge/ridge.hab";
constexpr std::int32_t laneMission = 7;
// Play seconds: into the lane, out to the rifleman's throwing range until
// his grenade has gone off, back onto the cannon, its shot. The hold ends
// 15 s after the lane is entered, the relief 10 s later and the level 4 s
// after that.
constexpr double laneAt = 0.3, standAt = 0.6, mountAt = 14.0, fireAt = 15.0, giveUpAt = 40.0;

zv::ItemObject* laneCannon() {
    for (zv::ItemObject* item : objectsOf<zv::ItemObject>())
        if (item->isMountedGun() && item->getWeaponType() == zv::weaponCannon)
            return item;
    return nullptr;
}

TEST(SunkenLaneRunTest, TheCannonFiresAGrenadeIsThrownAtThePlayerAndHoldingTheLaneCompletesTheMission) {
    Scenario run("sunkenlanerun", lane);
    run.game.fixedStep = 0.1;
    struct {
        bool mounted = false, reachedHub = false, completedEarly = false, completed = false,
             grenadeAction = false;
        float laneToCannon = 0.0f;
        zv::Vector4 throwerAt, targetAt;
        std::string thrower, carried;
        int grenadesBefore = 0, grenadesAfter = 0;
        ExplosiveFlight shell, grenade;
    } seen;

    run.at(0.1, [&] { player().setInvincible(true); });
    run.at(laneAt, [&] {
        // Into the lane below the cannon, facing it.
        const zv::Vector4 at = object("lane_hold")->getPosition();
        player().setPosition(zv::Vector4(at.x, at.y + 0.2f, at.z, 1.0f));
    });
    run.at(standAt, [&] {
        // Out in the open just inside the throwing range of the rifleman
        // who carries grenades, on the lane's side of him.
        for (int i = 1; i <= 3; ++i) {
            auto* npc = object<zv::NPC>("lane_rifleman_" + std::to_string(i));
            if (npc && npc->getWeapon().isValid())
                seen.carried += std::to_string(npc->getWeapon()->grenades) + " ";
            if (!npc || npc->getWeapon().isNull() || npc->getWeapon()->grenades <= 0 ||
                npc->getBrain().isNull())
                continue;
            seen.thrower = npc->getName();
            seen.grenadesBefore = npc->getWeapon()->grenades;
            const zv::AiConfig& profile = zv::profileOf(*npc->getBrain());
            const float d = profile.GrenadeMinDistance +
                            0.05f * (profile.GrenadeMaxDistance - profile.GrenadeMinDistance);
            zv::Vector4 toward = object("lane_hold")->getPosition() - npc->getPosition();
            toward.y = toward.w = 0.0f;
            toward.normalize();
            const zv::Vector4 at = npc->getPosition() + toward * d;
            zv::Vector4 spot(at.x, at.y + 20.0f, at.z, 1.0f);
            player().dropToGround(spot);
            player().setPosition(spot);
            seen.targetAt = spot;
            aimAt(npc->getPosition());
            break;
        }
    });
    run.at(mountAt - 0.3, [&] {
        // Back up from the lane to the cannon's trail, a step and a half
        // behind it on the lane's side, within an item's reach.
        zv::ItemObject* cannon = laneCannon();
        if (!cannon)
            return;
        zv::Vector4 back = object("lane_hold")->getPosition() - cannon->getPosition();
        back.y = back.w = 0.0f;
        back.normalize();
        const zv::Vector4 at = cannon->getPosition() + back * content::units(1.5f);
        zv::Vector4 spot(at.x, at.y + 20.0f, at.z, 1.0f);
        player().dropToGround(spot);
        player().setPosition(spot);
    });
    run.at(mountAt - 0.1, [&] {
        if (zv::ItemObject* cannon = laneCannon()) {
            seen.laneToCannon = flatDistance(cannon->getPosition(), object("lane_hold")->getPosition());
            aimAt(cannon->getPosition());
        }
    });
    run.press(mountAt, "e");
    run.at(mountAt + 0.3, [&] {
        // On the cannon, looking away from the lane over its barrel and a
        // little up, so the shell clears the field's rise ahead of it and
        // comes down beyond; the barrel follows before the shot.
        zv::ItemObject* cannon = laneCannon();
        if (!cannon)
            return;
        zv::Vector4 ahead = cannon->getPosition() - object("lane_hold")->getPosition();
        ahead.y = ahead.w = 0.0f;
        ahead.normalize();
        const zv::Vector4 eye = player().getEyePosition();
        aimAt(eye + ahead * content::units(10.0f) + zv::Vector4(0.0f, content::units(1.0f), 0.0f, 0.0f));
    });
    run.at(fireAt - 0.3, [&] {
        seen.mounted = dynamic_cast<zv::MountedArtillery*>(player().mainWeapons.activeWeapon()) != nullptr;
    });
    run.press(fireAt, "leftMouse");
    run.everyFrame([&] {
        zv::Level* level = zv::currentLevelPointer();
        if (zv::pathEquals(level->filePath, hub)) {
            seen.reachedHub = true;
            zv::test::quit();
            return;
        }
        const double clock = run.played();
        const bool completed = zv::momMenu.isLevelCompleted(laneMission);
        if (clock < laneAt + 24.0)
            seen.completedEarly = seen.completedEarly || completed;
        seen.completed = seen.completed || completed;
        if (clock > fireAt)
            seen.shell.follow(clock, [](const zv::ExplosiveObject& e) {
                return e.descFile.find("cannonshell") != std::string::npos;
            });
        if (seen.thrower.empty())
            return;
        const bool thrownBefore = seen.grenade.explosive != nullptr;
        seen.grenade.follow(clock, [](const zv::ExplosiveObject& e) {
            return e.damage.fromPlayer == 0 && e.descFile.find("cannonshell") == std::string::npos;
        });
        if (auto* npc = object<zv::NPC>(seen.thrower)) {
            const zv::Ref<zv::AiBrain>& brain = npc->getBrain();
            seen.grenadeAction =
                seen.grenadeAction || (brain.isValid() && brain->getCurrentAction().isValid() &&
                                       brain->getCurrentAction()->getKind() == zv::actionGrenade);
            // Where he stands and what he carries as the grenade leaves his
            // hand: seeing his enemy out in the field he moves up before he
            // throws, and he throws again while the player stands still.
            if (!thrownBefore && seen.grenade.explosive) {
                seen.throwerAt = npc->getPosition();
                if (npc->getWeapon().isValid())
                    seen.grenadesAfter = npc->getWeapon()->grenades;
            }
        }
    });
    EXPECT_EQ(run.play(giveUpAt), 0);

    EXPECT_TRUE(seen.mounted) << "the interact key did not take the cannon";
    ASSERT_NE(seen.shell.explosive, nullptr) << "the cannon fired no shell";
    EXPECT_GE(seen.shell.blastAt, 0.0) << "the shell never went off";
    EXPECT_GT(flatDistance(seen.shell.last, seen.shell.from), seen.laneToCannon)
        << "the shell went off at the cannon's mouth";

    ASSERT_FALSE(seen.thrower.empty()) << "none of the riflemen carries grenades: " << seen.carried;
    EXPECT_TRUE(seen.grenadeAction) << seen.thrower << " never began a throw";
    EXPECT_EQ(seen.grenadesAfter, seen.grenadesBefore - 1);
    ASSERT_NE(seen.grenade.explosive, nullptr) << seen.thrower << "'s thrown grenade never appeared";
    EXPECT_NE(seen.grenade.desc.find("stickgrenade"), std::string::npos) << seen.grenade.desc;
    EXPECT_GE(seen.grenade.blastAt, 0.0) << "the thrown grenade never went off";
    EXPECT_GT(flatDistance(seen.grenade.last, seen.grenade.from), 0.0f) << "the grenade never left the hand";
    // It leaves from the thrower's hand, not from somewhere else.
    EXPECT_LT(flatDistance(seen.grenade.from, seen.throwerAt),
              0.25f * flatDistance(seen.throwerAt, seen.targetAt));

    EXPECT_FALSE(seen.completedEarly) << "the mission was complete before the relief";
    EXPECT_TRUE(seen.completed);
    EXPECT_TRUE(seen.reachedHub);
    EXPECT_EQ(withoutTableNotices(run.game.errors()), "");
}

} // namespace

} // namespace sunkenlaneruntest
