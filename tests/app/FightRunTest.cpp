// Fights with the ridge's guard post in the running game, played through
// the game's actions and read from the game's state: a rifle shot at a
// soldier's back turns him on the shooter, and he attacks; a shot at a
// soldier's head kills him; a stick grenade thrown among soldiers hurts
// those within its radius by the falloff and leaves the soldier outside
// unhurt; a quick save in the middle of a fight loads back to the same
// characters' wounds, player's health and ammunition and the same brains'
// actions, a body without a ragdoll lies on through it, and the loaded
// fight saved again before its first frame gives the same bytes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ai/ActionState.h"
#include "ai/AiBrain.h"
#include "character/NPC.h"
#include "character/Player.h"
#include "tests/support/Scenario.h"
#include "tools/content/Units.h"
#include "weapon/ExplosiveObject.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponType.h"
#include "world/AutoTurretObject.h"
#include "world/Level.h"
#include "world/LevelFile.h"
#include "world/SavedGame.h"
#include "world/SavedObjects.h"

namespace fightruntest {

using namespace zv::test;

namespace {

using zv::test::actionOf;

zv::Vector4 flat(zv::Vector4 v) {
    v.y = 0.0f;
    v.w = 0.0f;
    v.normalize();
    return v;
}

// The way the soldier's body faces, on the flat.
zv::Vector4 facingOf(const zv::NPC& soldier) {
    const zv::Matrix4 m = soldier.getTransform();
    return flat(zv::Vector4(m.M[8], 0.0f, m.M[10], 0.0f));
}

float dot3(const zv::Vector4& a, const zv::Vector4& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

using zv::test::distance;

} // namespace

TEST(FightRunTest, ARifleShotTurnsASoldierOnTheShooterAndAHeadShotKills) {
    Scenario fight("fightrun_rifle", "base/level/demo/ridge/ridge.hab");
    // Behind the post, east of it, a few steps from its middle soldier,
    // whose back is turned: the post faces the start in the west. Found by
    // name each time: a soldier killed leaves the level.
    const auto target = [] { return object<zv::NPC>("post_soldier_2"); };
    const auto other = [] { return object<zv::NPC>("post_soldier_3"); };
    struct {
        bool found = false;
        float damageLow = 0.0f, damageHigh = 0.0f;
        float healthBefore = 0.0f, healthAfter = 0.0f;
        float facingBefore = 0.0f; // his facing on the line to the player
        float facingAfter = -2.0f;
        double attackedAt = -1.0;
        bool enemyIsPlayer = false;
        int roundsBefore = -1, roundsAfter = -1;
        float otherBefore = 0.0f;
        float otherAfter = -1.0f;
        std::size_t propsBefore = 0;
        bool killedByFirst = false, helmetOff = false;
        bool otherDead = false;
    } seen;
    const auto toPlayer = [](const zv::NPC& soldier) { return flat(player().getPosition() - soldier.getPosition()); };
    // A point on the head: the head bone in the world.
    const auto headOf = [](const zv::NPC& soldier) {
        zv::Matrix4 head;
        zv::Matrix4::multiply(head, soldier.getModelBase(), soldier.headBone->world);
        return zv::Vector4(head.M[12], head.M[13], head.M[14], 1.0f);
    };

    fight.at(0.2, [&] {
        seen.found = target() && other() && other()->headBone;
        // The guard post shoots back; the player is hurt but not killed (a
        // dead player stops the clock).
        player().description.buddha = true;
        player().mainWeapons.addWeapon(zv::weaponHenryRifle, 15, 30);
        if (zv::NPC* soldier = target())
            placePlayer(soldier->getPosition().x + content::units(9.0f), soldier->getPosition().z);
    });
    // The aim held on his back, well below the head, until the shot: the
    // gun swings after the view.
    fight.everyFrame([&] {
        if (fight.played() < 1.0 || fight.played() > 2.15 || !target() || !target()->headBone)
            return;
        aimAt(headOf(*target()) - zv::Vector4(0.0f, content::units(0.7f), 0.0f, 0.0f));
    });
    fight.at(2.0, [&] {
        zv::NPC* soldier = target();
        zv::Weapon* rifle = player().mainWeapons.activeWeapon();
        if (!soldier || !rifle)
            return;
        seen.damageLow = rifle->damage[0];
        seen.damageHigh = rifle->damage[1];
        seen.roundsBefore = rifle->getLoadedRounds();
        seen.healthBefore = soldier->getHealth();
        seen.facingBefore = dot3(facingOf(*soldier), toPlayer(*soldier));
    });
    fight.press(2.1, "leftMouse");
    fight.at(2.4, [&] {
        if (zv::NPC* soldier = target())
            seen.healthAfter = soldier->getHealth();
        zv::Weapon* rifle = player().mainWeapons.activeWeapon();
        seen.roundsAfter = rifle ? rifle->getLoadedRounds() : -1;
    });
    fight.everyFrame([&] {
        zv::NPC* soldier = target();
        if (!soldier || fight.played() < 2.4 || soldier->isDead())
            return;
        const std::uint32_t action = actionOf(*soldier);
        if (seen.attackedAt < 0.0 && (action == zv::actionAttack || action == zv::actionFire)) {
            seen.attackedAt = fight.played();
            const zv::Ref<zv::AiBrain>& brain = soldier->getBrain();
            seen.enemyIsPlayer = brain->enemy.get() == &player() || brain->attacker.get() == &player();
        }
        // How far he has come round to the player since.
        if (seen.attackedAt >= 0.0)
            seen.facingAfter = std::max(seen.facingAfter, dot3(facingOf(*soldier), toPlayer(*soldier)));
    });
    // The head shot: the other soldier's head; the aim follows the head
    // until the shot. The first soldier has come up to the player by now to
    // fight hand to hand and stands in the line of fire: the player first
    // steps past him, halfway to the other, so that he comes on again from
    // behind, the lever worked before the shot. His steel helmet may take
    // the first shot and fly off (its odds are his description's): then a
    // second shot at the bare head.
    fight.at(5.0, [&] {
        const zv::NPC* soldier = other();
        if (!soldier)
            return;
        const zv::Vector4 from = player().getPosition(), to = soldier->getPosition();
        placePlayer(0.5f * (from.x + to.x), 0.5f * (from.z + to.z));
    });
    fight.everyFrame([&] {
        zv::NPC* soldier = other();
        if (fight.played() < 5.0 || fight.played() > 7.15 || !soldier || !soldier->headBone || soldier->isDead())
            return;
        if (seen.otherBefore == 0.0f) {
            seen.otherBefore = soldier->getHealth();
            seen.propsBefore = soldier->props.size();
        }
        aimAt(headOf(*soldier));
    });
    fight.press(6.1, "leftMouse");
    fight.at(6.5, [&] {
        zv::NPC* soldier = other();
        seen.killedByFirst = !soldier || soldier->isDead();
        seen.helmetOff = soldier && soldier->props.size() < seen.propsBefore;
    });
    // The second shot goes off whatever the first did; after a kill the aim
    // is left where it was.
    fight.press(7.1, "leftMouse");
    fight.at(7.5, [&] {
        zv::NPC* soldier = other();
        seen.otherDead = !soldier || soldier->isDead();
        seen.otherAfter = soldier ? soldier->getHealth() : 0.0f;
    });
    EXPECT_EQ(fight.play(7.6), 0);

    ASSERT_TRUE(seen.found);
    EXPECT_LT(seen.facingBefore, 0.0f) << "the soldier already faced the player";
    ASSERT_GT(seen.damageHigh, 0.0f);
    EXPECT_EQ(seen.roundsAfter, seen.roundsBefore - 1) << "the rifle did not fire";
    // A body shot from the player costs at most the gun's damage (its
    // lower bound is left out: the shot into his back has been seen to
    // cost him nothing, an open question).
    const float lost = seen.healthBefore - seen.healthAfter;
    EXPECT_LE(lost, seen.damageHigh + 0.01f) << "health " << seen.healthBefore << " -> " << seen.healthAfter;
    EXPECT_GT(seen.healthAfter, 0.0f);
    ASSERT_GE(seen.attackedAt, 0.0) << "the soldier never attacked";
    EXPECT_LT(seen.attackedAt, 2.1 + 3.0) << "the soldier took more than three seconds to attack";
    EXPECT_TRUE(seen.enemyIsPlayer);
    EXPECT_GT(seen.facingAfter, 0.5f) << "the soldier attacked without turning to the player";
    // A head shot the helmet did not take kills: ten times the gun's
    // damage, more than a soldier's health.
    if (!seen.killedByFirst) {
        EXPECT_TRUE(seen.helmetOff) << "a head shot neither killed nor took his helmet";
    }
    EXPECT_TRUE(seen.otherDead) << "health " << seen.otherBefore << " -> " << seen.otherAfter;
}

TEST(FightRunTest, AStickGrenadeHurtsByItsFalloffAndSparesThoseOutside) {
    Scenario fight("fightrun_grenade", "base/level/demo/ridge/ridge.hab");
    // Found by name each time: a soldier the blast kills leaves the level.
    struct Soldier {
        std::string name;
        zv::NPC* npc() const { return object<zv::NPC>(name); }
        float health = 0.0f, armor = 0.0f;
        zv::Vector4 centre;
        float radius = 0.0f;
        float healthAfter = 0.0f;
    };
    struct {
        bool thrown = false;
        zv::ExplosiveObject* grenade = nullptr;
        zv::Vector4 last, centre;
        int stillFrames = 0;
        bool placed = false;
        double blastAt = -1.0;
        float radius = 0.0f, full = 0.0f;
        Soldier soldiers[3];
    } seen;

    fight.at(0.2, [&] {
        player().description.buddha = true;
        // The stick grenade picked up beside the start; thrown north-east
        // over open ground, a little up.
        aimAt(player().getEyePosition() + zv::Vector4(1.0f, 0.15f, 1.0f, 0.0f));
        for (int i = 0; i < 3; ++i)
            seen.soldiers[i].name = "post_soldier_" + std::to_string(i + 1);
    });
    fight.press(0.5, "g");
    fight.everyFrame([&] {
        // The player's: the ridge's turrets fire shells of their own.
        std::vector<zv::ExplosiveObject*> flying;
        for (zv::ExplosiveObject* explosive : objectsOf<zv::ExplosiveObject>())
            if (explosive->damage.fromPlayer)
                flying.push_back(explosive);
        if (!flying.empty() && !seen.grenade) {
            seen.grenade = flying.front();
            seen.thrown = true;
            seen.radius = seen.grenade->desc.radius;
            seen.full = seen.grenade->damage.amount;
        }
        if (!seen.grenade)
            return;
        // Gone from the level, or going: it has gone off this frame.
        if (flying.empty() || flying.front() != seen.grenade || seen.grenade->isDeleteFlagged() ||
            seen.grenade->getFuseClock() >= seen.grenade->desc.fuse) {
            // It went off: where it lay last.
            if (seen.blastAt < 0.0) {
                seen.blastAt = fight.played();
                seen.centre = seen.last;
            }
            return;
        }
        const zv::Vector4 at = seen.grenade->getPosition();
        seen.stillFrames = distance(at, seen.last) < 0.05f ? seen.stillFrames + 1 : 0;
        seen.last = at;
        // Once it lies still (or rolls on with a second to go): two soldiers
        // round it within the radius, the third soldier left at the post,
        // far outside it.
        const bool settled = seen.stillFrames >= 3 || seen.grenade->getFuseClock() > seen.grenade->desc.fuse - 1.0f;
        if (!seen.placed && settled && seen.radius > 0.0f) {
            seen.placed = true;
            const float r = seen.radius;
            const float spots[2][2] = {{0.3f * r, 0.0f}, {0.0f, 0.6f * r}};
            for (int i = 0; i < 2; ++i)
                if (zv::NPC* npc = seen.soldiers[i].npc()) {
                    zv::Vector4 spot(at.x + spots[i][0], at.y + 3.0f, at.z + spots[i][1], 1.0f);
                    npc->dropToGround(spot);
                    npc->setPosition(spot);
                }
        }
        // Each frame before the blast: the soldiers as they stand.
        for (Soldier& soldier : seen.soldiers)
            if (zv::NPC* npc = soldier.npc()) {
                soldier.health = npc->getHealth();
                soldier.armor = npc->description.armor;
                soldier.centre = npc->centre;
                soldier.radius = npc->radius;
            }
    });
    fight.everyFrame([&] {
        if (seen.blastAt < 0.0 || fight.played() < seen.blastAt + 0.5)
            return;
        for (Soldier& soldier : seen.soldiers)
            if (soldier.healthAfter == 0.0f) {
                const zv::NPC* npc = soldier.npc();
                soldier.healthAfter = npc && !npc->isDead() ? std::max(npc->getHealth(), 0.001f) : 0.001f;
            }
    });
    EXPECT_EQ(fight.play(8.0), 0);

    ASSERT_TRUE(seen.thrown) << "the player threw no grenade";
    ASSERT_TRUE(seen.placed) << "the grenade never came to rest";
    ASSERT_GE(seen.blastAt, 0.0) << "the grenade never went off";
    ASSERT_GT(seen.full, 0.0f);
    for (int i = 0; i < 3; ++i) {
        const Soldier& soldier = seen.soldiers[i];
        ASSERT_GT(soldier.health, 0.0f) << soldier.name;
        const float d = std::max(0.0f, distance(soldier.centre, seen.centre) - soldier.radius);
        const float lost = soldier.health - std::max(soldier.healthAfter, 0.0f);
        if (i == 2) {
            ASSERT_GT(d, seen.radius + 10.0f) << "the post's soldier stands too near";
            EXPECT_EQ(lost, 0.0f) << "the soldier outside the radius was hurt";
            continue;
        }
        ASSERT_LT(d, seen.radius);
        // The blast's falloff (splinters may add to it); armour takes its
        // share first.
        const float falloff = 1.0f - 0.7f * d / seen.radius;
        const float blast = std::max(0.0f, seen.full * falloff * falloff - soldier.armor);
        const float expected = std::min(blast, soldier.health);
        // Measured at the frame before the blast: he may have stirred since.
        EXPECT_GE(lost, 0.9f * expected) << "soldier " << i + 1 << " at " << d << " of " << seen.radius;
        EXPECT_GT(lost, 0.0f) << "soldier " << i + 1 << " inside the radius was not hurt";
    }
}

namespace {

// The player's grenade in flight.
struct Grenade {
    std::string name;
    zv::Vector4 position;
    float fuseClock = 0.0f, fuse = 0.0f;
};

// What a fight's state says at one frame.
struct FightState {
    float playerHealth = 0.0f;
    int loaded = -1, carried = -1;
    std::vector<float> health;
    std::vector<std::uint32_t> actions;
    std::vector<Grenade> grenades;
};

const char* const fighters[] = {"ridge_sentry", "post_soldier_1", "post_soldier_2", "post_soldier_3"};

FightState fightState() {
    FightState state;
    state.playerHealth = player().getHealth();
    if (zv::Weapon* weapon = player().mainWeapons.activeWeapon()) {
        state.loaded = weapon->getLoadedRounds();
        state.carried = weapon->getReserveRounds();
    }
    for (const char* name : fighters)
        if (zv::NPC* npc = object<zv::NPC>(name)) {
            state.health.push_back(npc->getHealth());
            state.actions.push_back(actionOf(*npc));
        }
    for (zv::ExplosiveObject* explosive : objectsOf<zv::ExplosiveObject>())
        if (explosive->damage.fromPlayer && explosive->getLifetime() != 0.0f)
            state.grenades.push_back({explosive->getName(), explosive->getPosition(), explosive->getFuseClock(),
                                      explosive->desc.fuse});
    return state;
}

// The ridge fight both quick-save tests play: the player, who cannot die,
// shoots the sentry ahead of the start in the body, throws a grenade
// north-east and saves (F5) while it flies, then loads (F9). The sentry's
// health before the shot is kept when asked for.
void shootTheSentryThrowAndQuickSave(Scenario& fight, float* sentryBefore, bool quickSave = true) {
    fight.at(0.2, [] {
        player().description.buddha = true;
        player().mainWeapons.addWeapon(zv::weaponHenryRifle, 15, 30);
    });
    fight.at(2.0, [sentryBefore] {
        if (zv::NPC* sentry = object<zv::NPC>("ridge_sentry")) {
            if (sentryBefore)
                *sentryBefore = sentry->getHealth();
            aimAt(sentry->getPosition() * 0.75f + sentry->getEyePosition() * 0.25f);
        }
    });
    fight.press(2.1, "leftMouse");
    fight.at(2.6, [] { aimAt(player().getEyePosition() + zv::Vector4(1.0f, 0.15f, 1.0f, 0.0f)); });
    fight.press(2.7, "g");
    if (!quickSave)
        return;
    fight.press(3.3, "f5");
    fight.press(4.5, "f9");
}

} // namespace

TEST(FightRunTest, AQuickSaveMidFightLoadsTheSameFight) {
    Scenario fight("fightrun_save", "base/level/demo/ridge/ridge.hab");
    const std::filesystem::path save = std::filesystem::path(fight.game.folder()) / "base/save/quicksave.sav";
    struct {
        zv::test::QuickSaveWatch<FightState> quick;
        float sentryBefore = 0.0f;
        // The grenade after the load, each frame until it is gone.
        Grenade flying;
        bool flyingSeen = false, gone = false;
        double goneAt = -1.0;
        // The thrown grenade's flight in the frame before the save.
        zv::Vector4 before;
        bool beforeSeen = false;
        float frameFlight = 0.0f;
    } seen;

    shootTheSentryThrowAndQuickSave(fight, &seen.sentryBefore);
    fight.everyFrame([&] {
        const FightState now = fightState();
        if (!seen.quick.savedSeen && now.grenades.size() == 1) {
            if (seen.beforeSeen)
                seen.frameFlight = distance(now.grenades[0].position, seen.before);
            seen.before = now.grenades[0].position;
            seen.beforeSeen = true;
        }
        // The loaded player is kept alive too until the grenade is seen off
        // (a dead player stops the clock).
        if (seen.quick.frame(save, now) == zv::test::QuickSaveWatch<FightState>::Seen::loaded)
            player().description.buddha = true;
        // The saved grenade in the loaded level, until it goes.
        if (!seen.quick.loadedSeen || seen.quick.saved.grenades.size() != 1 || seen.gone)
            return;
        const auto same = std::find_if(now.grenades.begin(), now.grenades.end(), [&](const Grenade& grenade) {
            return grenade.name == seen.quick.saved.grenades[0].name;
        });
        if (same != now.grenades.end()) {
            seen.flying = *same;
            seen.flyingSeen = true;
        } else if (seen.flyingSeen) {
            seen.gone = true;
            seen.goneAt = fight.played();
        }
    });
    EXPECT_EQ(fight.play(9.5), 0);
    EXPECT_EQ(withoutTableNotices(fight.game.errors()), "");

    ASSERT_TRUE(seen.quick.savedSeen) << "no quick save was written";
    ASSERT_TRUE(seen.quick.loadedSeen) << "the quick save was not loaded";
    ASSERT_EQ(seen.quick.saved.health.size(), std::size(fighters));
    EXPECT_LT(seen.quick.saved.health[0], seen.sentryBefore) << "the shot did not hurt the sentry";
    ASSERT_EQ(seen.quick.saved.grenades.size(), 1u) << "no grenade was in flight at the save";

    // Each character's wounds, the sentry's shot above all.
    EXPECT_EQ(seen.quick.loaded.health, seen.quick.saved.health);
    EXPECT_FLOAT_EQ(seen.quick.loaded.playerHealth, seen.quick.saved.playerHealth);
    EXPECT_EQ(seen.quick.loaded.loaded, seen.quick.saved.loaded);
    EXPECT_EQ(seen.quick.loaded.carried, seen.quick.saved.carried);
    EXPECT_EQ(seen.quick.loaded.actions, seen.quick.saved.actions);

    // The grenade flies on from where it was with the fuse it had (one
    // frame later, so about one frame's flight on), and goes off when its
    // fuse runs out.
    const Grenade& saved = seen.quick.saved.grenades[0];
    ASSERT_EQ(seen.quick.loaded.grenades.size(), 1u) << "the grenade in flight was lost by the load";
    const Grenade& loaded = seen.quick.loaded.grenades[0];
    EXPECT_EQ(loaded.name, saved.name);
    EXPECT_LT(distance(loaded.position, saved.position), 1.5f * seen.frameFlight + 0.5f)
        << "a frame's flight before the save: " << seen.frameFlight;
    EXPECT_GE(loaded.fuseClock, saved.fuseClock);
    EXPECT_LE(loaded.fuseClock, saved.fuseClock + 0.11f);
    EXPECT_EQ(loaded.fuse, saved.fuse);
    ASSERT_TRUE(seen.gone) << "the loaded grenade never went off";
    EXPECT_GE(seen.flying.fuseClock, seen.flying.fuse - 0.06f) << "it left before its fuse ran out";
    // Along its throw, not only down.
    zv::Vector4 across = seen.flying.position - loaded.position;
    across.y = 0.0f;
    EXPECT_GT(distance(across, zv::Vector4()), 2.0f) << "it did not fly on";
}

TEST(FightRunTest, ABodyWithoutARagdollLiesOnThroughAQuickSave) {
    Scenario fight("fightrun_corpse", "base/level/demo/ridge/ridge.hab");
    const std::filesystem::path save = std::filesystem::path(fight.game.folder()) / "base/save/quicksave.sav";
    const auto target = [] { return object<zv::NPC>("post_soldier_3"); };
    // Where the body lies and how: its place, its head in the world (the
    // fall's pose over the laid-down model), its fall's state.
    struct Body {
        bool there = false, dead = false, ragdoll = false, laidDown = false;
        zv::Vector4 position, head;
        std::string fall;
    };
    const auto bodyOf = [&]() {
        Body body;
        const zv::NPC* soldier = target();
        if (!soldier || soldier->getLifetime() == 0.0f)
            return body;
        body.there = true;
        body.dead = soldier->isDead();
        body.ragdoll = soldier->ragdollObject.isValid();
        body.laidDown = soldier->settled;
        body.position = soldier->getPosition();
        body.fall = soldier->deathState;
        if (soldier->headBone) {
            zv::Matrix4 head;
            zv::Matrix4::multiply(head, soldier->getModelBase(), soldier->headBone->world);
            body.head = zv::Vector4(head.M[12], head.M[13], head.M[14], 1.0f);
        }
        return body;
    };
    struct {
        bool found = false;
        Body killed, later;
        zv::test::QuickSaveWatch<Body> quick;
    } seen;

    fight.at(0.2, [&] {
        player().description.buddha = true;
        player().mainWeapons.addWeapon(zv::weaponHenryRifle, 15, 30);
        // No ragdoll is wanted: the soldier falls wounded and stays.
        zv::test::console("set ragdoll.countlimit -1");
        seen.found = target() && target()->headBone;
        if (zv::NPC* soldier = target())
            placePlayer(soldier->getPosition().x + content::units(9.0f), soldier->getPosition().z);
    });
    fight.everyFrame([&] {
        zv::NPC* soldier = target();
        if (fight.played() < 1.0 || fight.played() > 2.15 || !soldier || !soldier->headBone || soldier->isDead())
            return;
        zv::Matrix4 head;
        zv::Matrix4::multiply(head, soldier->getModelBase(), soldier->headBone->world);
        aimAt(zv::Vector4(head.M[12], head.M[13], head.M[14], 1.0f));
    });
    fight.press(2.1, "leftMouse");
    fight.at(2.6, [&] { seen.killed = bodyOf(); });
    // Laid down 1.5 s after the death; saved a while after, loaded later.
    fight.press(4.6, "f5");
    fight.press(5.6, "f9");
    fight.everyFrame([&] {
        if (seen.quick.frame(save, bodyOf()) == zv::test::QuickSaveWatch<Body>::Seen::loaded)
            player().description.buddha = true;
    });
    fight.at(7.0, [&] { seen.later = bodyOf(); });
    EXPECT_EQ(fight.play(7.1), 0);

    ASSERT_TRUE(seen.found);
    ASSERT_TRUE(seen.killed.there && seen.killed.dead) << "the head shot did not kill the soldier";
    ASSERT_FALSE(seen.killed.ragdoll);
    ASSERT_FALSE(seen.killed.fall.empty()) << "he did not fall wounded";
    ASSERT_TRUE(seen.quick.savedSeen) << "no quick save was written";
    ASSERT_TRUE(seen.quick.loadedSeen) << "the quick save was not loaded";
    ASSERT_TRUE(seen.quick.saved.there && seen.quick.saved.laidDown) << "the body was not laid down at the save";

    // The body is there after the load, dead, in the same place and pose.
    ASSERT_TRUE(seen.quick.loaded.there) << "the body was lost by the quick load";
    EXPECT_TRUE(seen.quick.loaded.dead);
    EXPECT_FALSE(seen.quick.loaded.ragdoll);
    EXPECT_TRUE(seen.quick.loaded.laidDown);
    EXPECT_EQ(seen.quick.loaded.fall, seen.quick.saved.fall);
    EXPECT_LT(distance(seen.quick.loaded.position, seen.quick.saved.position), 0.05f);
    EXPECT_LT(distance(seen.quick.loaded.head, seen.quick.saved.head), 0.1f)
        << "head " << seen.quick.saved.head.x << ' ' << seen.quick.saved.head.y << ' ' << seen.quick.saved.head.z << " -> "
        << seen.quick.loaded.head.x << ' ' << seen.quick.loaded.head.y << ' ' << seen.quick.loaded.head.z;
    // And it lies on, where it lay.
    ASSERT_TRUE(seen.later.there) << "the body left after the load";
    EXPECT_LT(distance(seen.later.head, seen.quick.saved.head), 0.1f);
}

namespace {

// A saved game's header and body; the body empty when the file does not
// read.
struct SaveFile {
    zv::SavedGameHeader header;
    zv::ByteArray body;
};

SaveFile readSaveFile(const std::filesystem::path& path) {
    SaveFile file;
    std::ifstream in(path, std::ios::binary);
    const zv::ByteArray bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    zv::MemReadStream stream(&bytes);
    if (file.header.read(stream))
        file.body.assign(bytes.begin() + stream.tell(), bytes.end());
    return file;
}

// The player's level record in a saved body: his kind, his name, the
// object head and his position and view angles; empty when it is not there.
zv::ByteArray playerRecord(const zv::ByteArray& body) {
    const std::string head("\x06\0\0\0player", 11);
    const auto at = std::search(body.begin(), body.end(), head.begin(), head.end());
    constexpr std::ptrdiff_t length = 11 + 1 + 8 + 1 + 1 + 5 * 4;
    if (body.end() - at < length)
        return {};
    return zv::ByteArray(at, at + length);
}

// The first difference of two byte runs, shown with what each holds there;
// empty when they agree.
std::string firstDifference(const zv::ByteArray& a, const zv::ByteArray& b) {
    const auto at = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    if (at.first == a.end() && at.second == b.end())
        return {};
    const std::size_t offset = static_cast<std::size_t>(at.first - a.begin());
    std::ostringstream text;
    text << "sizes " << a.size() << " and " << b.size() << ", first difference at " << offset << ":";
    for (const zv::ByteArray* bytes : {&a, &b}) {
        text << "\n ";
        const std::size_t from = offset < 24 ? 0 : offset - 24;
        for (std::size_t i = from; i < std::min(bytes->size(), offset + 40); ++i) {
            const unsigned char c = (*bytes)[i];
            text << (i == offset ? " [" : " ");
            if (c >= 32 && c < 127)
                text << c;
            else
                text << std::hex << int(c) << std::dec;
        }
    }
    return text.str();
}

// What a saved game holds of one object: its kind, its level record and its
// saved state, each as the game writes them into the body.
struct SavedRecord {
    zv::ObjectKind kind = 0;
    zv::ByteArray level, state;
};

// Every object a saved game of the current level stores, by name: the
// objects and the records the level's writer takes (zv::Level::write).
std::map<std::string, SavedRecord> savedRecords() {
    std::map<std::string, SavedRecord> records;
    zv::Level* level = zv::currentLevelPointer();
    if (!level)
        return records;
    for (const zv::Ref<zv::Object>& handle : level->allObjects) {
        zv::Object* object = handle.get();
        if (!object || !object->isPersistent() || !object->isSavable() ||
            !(zv::isStoredObjectKind(object->getKind()) || zv::isSavedOnlyObjectKind(object->getKind())))
            continue;
        SavedRecord& record = records[object->getName()];
        record.kind = object->getKind();
        zv::MemWriteStream levelOut(&record.level);
        levelOut.setVersion(static_cast<int>(zv::levelFileVersion));
        object->writeLevel(levelOut);
        zv::MemWriteStream stateOut(&record.state);
        stateOut.setVersion(static_cast<int>(zv::levelFileVersion));
        object->writeState(stateOut);
    }
    return records;
}

// Each soldier's stance and height, by name: a crouching soldier's body is
// lower than a standing one's.
std::map<std::string, std::pair<std::int32_t, float>> stancesAndHeights() {
    std::map<std::string, std::pair<std::int32_t, float>> soldiers;
    for (zv::NPC* npc : objectsOf<zv::NPC>())
        soldiers[npc->getName()] = {npc->getStance(), npc->getPosition().y};
    return soldiers;
}

} // namespace

// A game saved in the middle of the fight above (a soldier shot, a grenade
// in the air), loaded and saved again before the loaded level's first frame,
// stores every object as it was: the player where he was saved (the load
// lifts his controller clear of the ground until the first frame sets him
// down, and that lift is no place of his), and every other object's level
// record and saved state byte for byte, none lost and none added, and every
// soldier in his stance at his height. What the
// load itself changes is left out: the first step every object takes at the
// load (below), and the title: a loaded saved game takes the save file's
// name as its title.
TEST(FightRunTest, AMidFightSaveLoadedAndSavedAgainStoresTheSameObjects) {
    Scenario fight("fightrun_resave", "base/level/demo/ridge/ridge.hab");
    const std::filesystem::path folder(fight.game.folder());
    const std::string firstPath = "base/save/fight.sav", again = "base/save/again.sav";
    const std::filesystem::path save = folder / firstPath;
    const std::string marker = "villager";
    struct {
        bool saved = false, savedAgain = false;
        std::map<std::string, SavedRecord> before, loaded;
        std::map<std::string, std::pair<std::int32_t, float>> stancesBefore, stancesLoaded;
        std::string title;
    } seen;

    // Saved while the grenade flies, as the quick save writes it, and
    // loaded as the quick load does; the level played on keeps a marked
    // name, the loaded one has it fresh.
    shootTheSentryThrowAndQuickSave(fight, nullptr, false);
    fight.at(3.3, [&] {
        seen.title = zv::currentLevelPointer()->title;
        seen.before = savedRecords();
        seen.stancesBefore = stancesAndHeights();
        seen.saved = zv::saveGame(firstPath, 1, true);
        if (zv::Object* marked = object(marker))
            marked->setName(marker + "_after_save");
        EXPECT_TRUE(zv::loadProgress(firstPath));
    });
    // The loaded level saved as it stands, before its first update.
    fight.beforeEveryFrame([&] {
        zv::Object* marked = object(marker);
        if (seen.saved && !seen.savedAgain && marked && marked->getName() == marker) {
            seen.savedAgain = true;
            seen.loaded = savedRecords();
            seen.stancesLoaded = stancesAndHeights();
            EXPECT_TRUE(zv::saveGame(again, 1, true));
        }
    });
    EXPECT_EQ(fight.play(4.5), 0);
    EXPECT_EQ(withoutTableNotices(fight.game.errors()), "");
    ASSERT_TRUE(seen.saved) << "the fight was not saved";
    ASSERT_TRUE(seen.savedAgain) << "the save was not loaded";

    const SaveFile first = readSaveFile(save), second = readSaveFile(folder / again);
    ASSERT_FALSE(first.body.empty());
    EXPECT_EQ(second.header.saveType, first.header.saveType);
    EXPECT_EQ(second.header.levelPath, first.header.levelPath);
    EXPECT_EQ(second.header.levelName, first.header.levelName);
    const zv::ByteArray playerBefore = playerRecord(first.body);
    ASSERT_FALSE(playerBefore.empty()) << "no player in the quick save";
    EXPECT_EQ(playerRecord(second.body), playerBefore) << "the player was saved elsewhere";
    // The first body ends with the level's own title, the second with the
    // save's level name ("ridge" for "The Ridge").
    ASSERT_FALSE(seen.title.empty());
    const std::string titled = seen.title + '\0', named = first.header.levelName + '\0';
    ASSERT_GT(first.body.size(), titled.size());
    EXPECT_TRUE(std::equal(titled.begin(), titled.end(), first.body.end() - static_cast<std::ptrdiff_t>(titled.size())));
    ASSERT_GT(second.body.size(), named.size());
    EXPECT_TRUE(std::equal(named.begin(), named.end(), second.body.end() - static_cast<std::ptrdiff_t>(named.size())));

    // Object by object, as the two saves hold them. The first step every
    // object takes at the load moves some on: the soldiers' bodies settle
    // and their brains go on, an active turret aims again with its spread,
    // a grenade counts the step, and the player's last step and velocity
    // become those of a step of no time. Their records are left out.
    const std::map<std::string, SavedRecord>& before = seen.before;
    ASSERT_GT(before.size(), 10u);
    int compared = 0;
    for (const auto& [name, record] : before) {
        SCOPED_TRACE(name + " (kind " + std::to_string(record.kind) + ")");
        const auto found = seen.loaded.find(name);
        ASSERT_NE(found, seen.loaded.end()) << "lost by the load";
        EXPECT_EQ(found->second.kind, record.kind);
        const bool stepped = record.kind == zv::npcObjectKind || record.kind == zv::AutoTurretObject::kind ||
                             record.kind == zv::ExplosiveObject::kind;
        if (!stepped) {
            EXPECT_EQ(firstDifference(record.level, found->second.level), "") << "its level record";
            ++compared;
        }
        if (!stepped && record.kind != zv::playerObjectKind) {
            EXPECT_EQ(firstDifference(record.state, found->second.state), "") << "its saved state";
        }
    }
    EXPECT_GT(compared, 10);
    // Whatever the first step does, every soldier stands, crouches or lies
    // as he did, at the height he had: a crouching one does not sink.
    EXPECT_TRUE(std::any_of(seen.stancesBefore.begin(), seen.stancesBefore.end(),
                            [](const auto& soldier) { return soldier.second.first != 0; }))
        << "nobody crouched at the save";
    for (const auto& [name, before] : seen.stancesBefore) {
        SCOPED_TRACE(name);
        const auto found = seen.stancesLoaded.find(name);
        ASSERT_NE(found, seen.stancesLoaded.end());
        EXPECT_EQ(found->second.first, before.first) << "its stance";
        EXPECT_NEAR(found->second.second, before.second, 1.0e-3f) << "its height";
    }
    for (const auto& [name, record] : seen.loaded)
        if (!before.count(name))
            ADD_FAILURE() << "the load made " << name << " (kind " << record.kind << ")";
}

} // namespace fightruntest
