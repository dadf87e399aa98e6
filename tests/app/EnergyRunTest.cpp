// The face melting gun and the stun marbles in the running game, in the
// depot's hall: the player is handed the gun, streams its beam from the hip
// (the store drains and the beam lights), aims and empties the whole store
// in one focused shot, then throws a marble, which finds nobody to chase in
// the depot and, its fuse run out, flies back up to the player's face and
// into the hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "character/Player.h"
#include "core/InputScript.h"
#include "states/GameState.h"
#include "tests/support/HeadlessGame.h"
#include "weapon/FaceMeltingGun.h"
#include "weapon/StunMarble.h"
#include "world/Level.h"

namespace energyruntest {

namespace {

namespace fs = std::filesystem;

// The script's times: the gun handed over at 0.5 s; the beam from the hip
// from 2 to 3 s; aimed from 4 s, the focused pull at 6 s, the aim let go at
// 7 s; the marbles handed over at 8 s and one thrown at 9.5 s; the end at
// 19 s.
constexpr double gunAt = 0.5, hipEnd = 3.05, focusedPull = 6.0, marblesAt = 8.0;

struct EnergyWatch {
    bool gunInHand = false;
    float lowestHipEnergy = 100.0f;
    float brightestBeam = 0.0f;
    bool beamNodeSeen = false;
    float energyBeforeFocus = -1.0f;
    bool focusedShotEmptied = false;
    bool marblesInHand = false;
    int marblesAtStart = -1;
    std::size_t mostOut = 0;
    bool marbleInLevel = false;
    // The most the marble rose above the player's centre while it flew back
    // to him.
    float highestReturning = -99.0f;
    int marblesAtEnd = -1;
    std::size_t outAtEnd = 99;
};
EnergyWatch watch;

class EnergyWatchingState : public zv::GameState {
public:
    void update(double dt) override {
        zv::GameState::update(dt);
        const zv::InputScript* script = zv::activeInputScript();
        zv::Player* player = zv::Player::current();
        zv::Level* level = zv::currentLevelPointer();
        if (!script || !player || !level)
            return;
        const double clock = script->clock();
        if (clock >= gunAt && !mGunGiven) {
            mGunGiven = true;
            player->mainWeapons.addWeapon(zv::weaponFaceMeltingGun, 100, 0);
        }
        if (clock >= marblesAt && !mMarblesGiven) {
            mMarblesGiven = true;
            player->mainWeapons.addWeapon(zv::weaponStunMarbles, 10, 0);
        }
        zv::Weapon* held = player->mainWeapons.activeWeapon();
        if (auto* gun = dynamic_cast<zv::FaceMeltingGun*>(held)) {
            watch.gunInHand = true;
            if (clock < hipEnd) {
                watch.lowestHipEnergy = std::min(watch.lowestHipEnergy, gun->energy);
                watch.brightestBeam = std::max(watch.brightestBeam, gun->beam().intensity);
            }
            if (clock < focusedPull)
                watch.energyBeforeFocus = gun->energy;
            else if (clock < focusedPull + 0.6 && gun->energy == 0.0f)
                watch.focusedShotEmptied = true;
        }
        if (auto* marbles = dynamic_cast<zv::StunMarbles*>(held)) {
            watch.marblesInHand = true;
            if (watch.marblesAtStart < 0)
                watch.marblesAtStart = marbles->getLoadedRounds();
            watch.mostOut = std::max(watch.mostOut, marbles->liveMarbles.size());
            for (const zv::Ref<zv::MarbleObject>& marble : marbles->liveMarbles)
                if (marble.isValid() && marble->isInLevel()) {
                    watch.marbleInLevel = true;
                    if (marble->chaseTarget.get() == static_cast<zv::Object*>(player))
                        watch.highestReturning = std::max(watch.highestReturning,
                                                          marble->getPosition().y - player->getPosition().y);
                }
            watch.marblesAtEnd = marbles->getLoadedRounds();
            watch.outAtEnd = marbles->liveMarbles.size();
        }
    }

private:
    bool mGunGiven = false;
    bool mMarblesGiven = false;
};

TEST(EnergyRunTest, TheBeamDrainsTheFocusedShotEmptiesAndAThrownMarbleComesBack) {
    zv::test::HeadlessGame game("energyrun");
    ASSERT_TRUE(fs::exists(fs::path(game.folder()) / "base/weapon/fmg/player_fmg.mesh"));
    ASSERT_TRUE(fs::exists(fs::path(game.folder()) / "base/weapon/chasers/player_chasers.mesh"));
    const fs::path script = fs::path(game.folder()) / "energyrun.script";
    std::ofstream(script) << "2 down leftMouse\n3 up leftMouse\n"
                             "4 down rightMouse\n6 down leftMouse\n6.3 up leftMouse\n7 up rightMouse\n"
                             "9.5 down leftMouse\n9.8 up leftMouse\n19 console quit\n";

    game.replaceState("GameState", [] { return std::make_unique<EnergyWatchingState>(); });
    watch = EnergyWatch();
    const int code = game.run({"-inputscript", script.string(), "base/level/demo/depot/depot.hab"});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
    ASSERT_TRUE(watch.gunInHand) << "the player never held the face melting gun";
    // A second of the beam from the hip drains 8 a second.
    EXPECT_LT(watch.lowestHipEnergy, 99.0f);
    EXPECT_GT(watch.lowestHipEnergy, 80.0f);
    EXPECT_GT(watch.brightestBeam, 0.5f);
    // Refilled by the focused pull, which empties the whole store.
    EXPECT_GT(watch.energyBeforeFocus, 85.0f);
    EXPECT_TRUE(watch.focusedShotEmptied);

    ASSERT_TRUE(watch.marblesInHand) << "the player never held the marbles";
    EXPECT_EQ(watch.marblesAtStart, 10);
    EXPECT_EQ(watch.mostOut, 1u);
    EXPECT_TRUE(watch.marbleInLevel);
    // Nobody to chase in the depot: the marble rolled away, and when its fuse
    // ran out its pull lifted it off the floor and carried it up to the
    // player's face, where it came back to the hand.
    EXPECT_GT(watch.highestReturning, 0.0f);
    EXPECT_EQ(watch.marblesAtEnd, 10);
    EXPECT_EQ(watch.outAtEnd, 0u);
}

} // namespace

} // namespace energyruntest
