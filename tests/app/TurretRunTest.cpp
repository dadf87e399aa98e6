// The depot's turret in the running game: the demo walk as far as the quick
// save and load at the control room's doorway. The hall's lever switches the
// turret on, it fires at its barrel while the walk goes on, and the quick
// load brings it back switched on and firing. The ridge's bow turret shoots
// arrows that stick in its crates, and its artillery piece lobs a shell.
// The bow turret told to attack a soldier (an attack event naming him, as a
// designer's trigger sends it) shoots him dead.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "character/NPC.h"
#include "core/InputScript.h"
#include "states/GameState.h"
#include "tests/support/HeadlessGame.h"
#include "tests/support/Scenario.h"
#include "weapon/ArrowObject.h"
#include "weapon/ExplosiveObject.h"
#include "weapon/NPCWeapon.h"
#include "world/AutoTurretObject.h"
#include "world/CharacterEvents.h"
#include "world/Event.h"
#include "world/Level.h"

namespace turretruntest {

namespace {

namespace fs = std::filesystem;

// The script's times: the lever is pulled from 2 s, the quick load is done
// by 11.45 s.
constexpr double leverDoneAt = 3.0, quickLoadDoneAt = 11.45;

struct TurretWatch {
    bool activeBeforeLever = false;
    int shotsBeforeSave = 0;
    bool activeAfterLoad = false;
    int shotsAfterLoad = 0;
    bool targetAfterLoad = false;
    float barrelMoved = 0.0f;
    zv::Vector4 barrelAtStart;
    bool barrelSeen = false;
    bool muzzleEffect = false;
};
TurretWatch turretWatch;

// Counts the turret's shots: each takes a round from its weapon, whose
// magazine the turret never refills. A new turret after the load starts
// counting again.
class TurretWatchingState : public zv::GameState {
public:
    void update(double dt) override {
        zv::GameState::update(dt);
        zv::Level* level = zv::currentLevelPointer();
        const zv::InputScript* script = zv::activeInputScript();
        if (!level || !script)
            return;
        auto* turret = dynamic_cast<zv::AutoTurretObject*>(level->findObject("depot_turret").get());
        if (!turret || turret->getWeapon().isNull())
            return;
        const double clock = script->clock();
        // The MP-34's flash effect, which brings the muzzle light with it.
        turretWatch.muzzleEffect = turretWatch.muzzleEffect || turret->getWeapon()->muzzleEffect.isValid();
        const int shots = turret->getWeapon()->getClipSize() - turret->getWeapon()->getAmmo();
        if (clock < leverDoneAt - 1.5)
            turretWatch.activeBeforeLever = turretWatch.activeBeforeLever || turret->active;
        if (clock < 11.3) {
            turretWatch.shotsBeforeSave = shots;
        } else if (clock > quickLoadDoneAt) {
            turretWatch.activeAfterLoad = turret->active;
            turretWatch.shotsAfterLoad = shots;
            turretWatch.targetAfterLoad = turret->getTarget().isValid();
        }
        if (zv::Object* barrel = level->findObject("depot_turret_barrel").get(); barrel && clock < 11.3) {
            if (!turretWatch.barrelSeen) {
                turretWatch.barrelAtStart = barrel->getPosition();
                turretWatch.barrelSeen = true;
            }
            turretWatch.barrelMoved = (barrel->getPosition() - turretWatch.barrelAtStart).length();
        }
    }
};

TEST(TurretRunTest, TheLeverStartsTheTurretWhichFiresThroughTheWalkAndTheQuickLoadKeepsIt) {
    zv::test::HeadlessGame game("turretwalk");
    ASSERT_TRUE(fs::exists(fs::path(game.folder()) / "base/level/demo/depot/depot.hab"));
    std::ifstream demoFile(std::string(CINDERVALE_TEST_DATA) + "/play/demo.script");
    std::ostringstream walk;
    // The play script's walk through the depot begins 20 s after its menu
    // and opening steps: its lines from then on, counted from the walk's
    // start.
    constexpr double walkShift = 20.0, walkFrom = 20.45;
    for (std::string line; std::getline(demoFile, line);) {
        std::istringstream words(line);
        double time = 0.0;
        std::string rest;
        if ((words >> time) && time >= walkFrom && time - walkShift < quickLoadDoneAt &&
            line.find("f12") == std::string::npos && std::getline(words, rest))
            walk << time - walkShift << rest << "\n";
    }
    walk << quickLoadDoneAt + 1.0 << " console quit\n";
    const fs::path script = fs::path(game.folder()) / "turretwalk.script";
    std::ofstream(script) << walk.str();

    game.replaceState("GameState", [] { return std::make_unique<TurretWatchingState>(); });
    turretWatch = TurretWatch();
    const int code = game.run({"-inputscript", script.string(), "base/level/demo/depot/depot.hab"});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
    EXPECT_FALSE(turretWatch.activeBeforeLever);
    // From the lever (about 2.5 s) to the save at the MP-34's five shots a
    // second: some forty shots, however the frames fall.
    EXPECT_GT(turretWatch.shotsBeforeSave, 20);
    EXPECT_TRUE(turretWatch.muzzleEffect);
    EXPECT_TRUE(turretWatch.barrelSeen);
    EXPECT_LT(turretWatch.barrelMoved, 3.0f) << "the barrel was driven out of its corner";
    EXPECT_TRUE(turretWatch.activeAfterLoad);
    EXPECT_TRUE(turretWatch.targetAfterLoad);
    EXPECT_GT(turretWatch.shotsAfterLoad, 0);
}

struct RidgeWatch {
    int arrowsFlying = 0;
    int arrowsInCrates = 0;
    int bowShots = 0;
    int artilleryShots = 0;
    bool shellSeen = false;
    bool artilleryActiveAfterShot = true;
};
RidgeWatch ridgeWatch;

// Watches the ridge's turrets, their arrows and the shell; switches the
// artillery on.
class RidgeWatchingState : public zv::GameState {
public:
    bool switchedOn = false;
    void update(double dt) override {
        zv::GameState::update(dt);
        zv::Level* level = zv::currentLevelPointer();
        if (!level)
            return;
        if (auto* bow = dynamic_cast<zv::AutoTurretObject*>(level->findObject("ridge_bow_turret").get());
            bow && bow->getWeapon().isValid())
            ridgeWatch.bowShots = bow->getWeapon()->getClipSize() - bow->getWeapon()->getAmmo();
        if (auto* artillery =
                dynamic_cast<zv::AutoTurretObject*>(level->findObject("ridge_artillery_turret").get());
            artillery && artillery->getWeapon().isValid()) {
            // Switched on once, as a designer's event would.
            if (!switchedOn) {
                switchedOn = true;
                artillery->handleEvent(zv::Ref<zv::Event>(), zv::eventActivate);
            }
            ridgeWatch.artilleryShots =
                artillery->getWeapon()->getClipSize() - artillery->getWeapon()->getAmmo();
            if (ridgeWatch.artilleryShots > 0)
                ridgeWatch.artilleryActiveAfterShot = artillery->active;
        }
        int inCrates = 0;
        for (std::uint32_t i = 0; i < level->allObjects.size(); ++i) {
            zv::Object* object = level->allObjects[i].get();
            if (!object)
                continue;
            if (object->getKind() == zv::ExplosiveObject::kind)
                ridgeWatch.shellSeen = true;
            auto* arrow = dynamic_cast<zv::ArrowObject*>(object);
            if (!arrow)
                continue;
            if (arrow->armed)
                ++ridgeWatch.arrowsFlying;
            else if (!arrow->bounced && arrow->attached && arrow->attachedTo.isValid() &&
                     arrow->attachedTo->getKind() != zv::npcObjectKind &&
                     arrow->attachedTo->getKind() != zv::playerObjectKind)
                ++inCrates;
        }
        if (inCrates > ridgeWatch.arrowsInCrates)
            ridgeWatch.arrowsInCrates = inCrates;
    }
};

TEST(TurretRunTest, TheRidgesBowTurretSticksArrowsInItsCratesAndTheArtilleryLobsOneShell) {
    zv::test::HeadlessGame game("ridgeturrets");
    ASSERT_TRUE(fs::exists(fs::path(game.folder()) / "base/level/demo/ridge/ridge.hab"));
    const fs::path script = fs::path(game.folder()) / "ridgeturrets.script";
    std::ofstream(script) << "6 console quit\n";

    game.replaceState("GameState", [] { return std::make_unique<RidgeWatchingState>(); });
    ridgeWatch = RidgeWatch();
    const int code = game.run({"-inputscript", script.string(), "base/level/demo/ridge/ridge.hab"});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
    // An arrow a second: some flew, and at least one rode in a crate.
    EXPECT_GE(ridgeWatch.bowShots, 3);
    EXPECT_GT(ridgeWatch.arrowsFlying, 0);
    EXPECT_GE(ridgeWatch.arrowsInCrates, 1);
    // The artillery fires once when switched on and switches itself off.
    EXPECT_EQ(ridgeWatch.artilleryShots, 1);
    EXPECT_FALSE(ridgeWatch.artilleryActiveAfterShot);
    EXPECT_TRUE(ridgeWatch.shellSeen);
}

// A turret's bullets and arrows are ordinary shots: a destructable takes
// none of them, but a soldier does. Set down in front of the bow's crates and
// named in an attack event, he is the turret's new target, and its arrows
// bring him down.
TEST(TurretRunTest, TheBowTurretToldToAttackASoldierShootsHimDead) {
    using namespace zv::test;
    Scenario fight("turretkill", "base/level/demo/ridge/ridge.hab");
    const auto soldier = [] { return object<zv::NPC>("post_soldier_3"); };
    struct {
        bool placed = false, retargeted = false;
        int shotsAtPlace = 0, shots = 0;
        float healthAtPlace = 0.0f, lowest = 0.0f;
        bool dead = false;
        double deadAt = -1.0;
    } seen;
    const auto bowShots = [] {
        auto* bow = object<zv::AutoTurretObject>("ridge_bow_turret");
        return bow && bow->getWeapon().isValid()
                   ? bow->getWeapon()->getClipSize() - bow->getWeapon()->getAmmo()
                   : -1;
    };

    fight.at(0.2, [] { player().description.buddha = true; });
    // Between the turret and its crates, nearer the crates, on the ground.
    fight.at(0.5, [&] {
        auto* bow = object<zv::AutoTurretObject>("ridge_bow_turret");
        zv::Object* crate = object("ridge_bow_crate");
        zv::NPC* npc = soldier();
        if (!bow || !crate || !npc)
            return;
        const zv::Vector4 from = bow->getPosition(), to = crate->getPosition();
        zv::Vector4 spot = from * 0.3f + to * 0.7f;
        spot.y = std::max(from.y, to.y) + npc->getEyePosition().y - npc->getPosition().y;
        spot.w = 1.0f;
        npc->dropToGround(spot);
        npc->setPosition(spot);
        seen.placed = true;
        seen.healthAtPlace = seen.lowest = npc->getHealth();
        seen.shotsAtPlace = bowShots();
        zv::Ref<zv::Event> attack = zv::EventFactory::create(zv::eventCharacterAttack);
        if (auto* order = dynamic_cast<zv::CharacterAttackEvent*>(attack.get())) {
            order->target = npc->getName();
            bow->postEvent(attack);
        }
    });
    fight.everyFrame([&] {
        auto* bow = object<zv::AutoTurretObject>("ridge_bow_turret");
        zv::NPC* npc = soldier();
        if (!seen.placed || !bow)
            return;
        seen.retargeted = seen.retargeted || (npc && bow->getTarget().get() == npc);
        seen.shots = bowShots();
        if (!npc || npc->isDead()) {
            if (!seen.dead)
                seen.deadAt = fight.played();
            seen.dead = true;
            return;
        }
        seen.lowest = std::min(seen.lowest, npc->getHealth());
    });
    EXPECT_EQ(fight.play(15.0), 0);

    ASSERT_TRUE(seen.placed);
    EXPECT_TRUE(seen.retargeted) << "the attack event did not give the turret the soldier";
    EXPECT_GT(seen.shots, seen.shotsAtPlace) << "the turret did not fire";
    EXPECT_TRUE(seen.dead) << "the soldier lived: health " << seen.healthAtPlace << " -> " << seen.lowest
                           << " after " << seen.shots - seen.shotsAtPlace << " arrows";
}

// The depot's turret and its barrel: the barrel is a plain prop with a body
// and no health, and a turret's bullets are ordinary shots, so the turret
// cannot destroy it; what its aim shows is the barrel, at rest until then,
// knocked about by the bullets, and still there.
// Catches: a turret that fires along its own axis instead of at its target,
// and bullets that give a prop no push.
TEST(TurretRunTest, TheDepotTurretSwitchedOnKnocksItsBarrelAboutWithoutDestroyingIt) {
    using namespace zv::test;
    Scenario run("turretbarrel", "base/level/demo/depot/depot.hab");
    constexpr double onAt = 1.5;
    struct {
        bool aimed = false, barrelThere = true;
        int shots = 0;
        float pathBefore = 0.0f, pathAfter = 0.0f;
        zv::Vector4 last;
        bool lastSeen = false;
    } seen;

    // Switched on as the hall's lever switches it.
    run.at(onAt, [&] {
        auto* turret = object<zv::AutoTurretObject>("depot_turret");
        zv::Object* barrel = object("depot_turret_barrel");
        if (!turret || !barrel)
            return;
        seen.aimed = turret->getTarget().get() == barrel;
        turret->handleEvent(zv::Ref<zv::Event>(), zv::eventActivate);
    });
    // How far the barrel is knocked about, frame by frame: as much time
    // before the turret starts as after.
    run.everyFrame([&] {
        auto* turret = object<zv::AutoTurretObject>("depot_turret");
        zv::Object* barrel = object("depot_turret_barrel");
        if (!turret || turret->getWeapon().isNull())
            return;
        if (run.played() >= onAt) {
            seen.shots = turret->getWeapon()->getClipSize() - turret->getWeapon()->getAmmo();
            seen.barrelThere =
                seen.barrelThere && barrel && barrel->isInLevel() && !barrel->isDeleteFlagged();
        }
        if (!barrel)
            return;
        if (seen.lastSeen) {
            const float step = (barrel->getPosition() - seen.last).length();
            if (run.played() < onAt)
                seen.pathBefore += step;
            else if (run.played() < 2.0 * onAt)
                seen.pathAfter += step;
        }
        seen.last = barrel->getPosition();
        seen.lastSeen = true;
    });
    EXPECT_EQ(run.play(2.0 * onAt + 0.2), 0);

    ASSERT_TRUE(seen.aimed) << "the turret is not aimed at its barrel";
    EXPECT_GT(seen.shots, 5) << "the turret hardly fired";
    EXPECT_GT(seen.pathAfter, std::max(0.01f, 2.0f * seen.pathBefore))
        << "the bullets did not knock the barrel about";
    EXPECT_TRUE(seen.barrelThere) << "the barrel was destroyed";
}

} // namespace

} // namespace turretruntest
