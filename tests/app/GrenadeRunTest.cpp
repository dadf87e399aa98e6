// The stick grenades in the depot's store, headless: the walk through the
// store takes them into the offhand slot, and G throws one.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "character/Player.h"
#include "core/InputScript.h"
#include "states/GameState.h"
#include "tests/support/HeadlessGame.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponType.h"
#include "world/Level.h"

namespace grenaderuntest {

namespace fs = std::filesystem;

namespace {

constexpr double throwAt = 12.0;

// The offhand slot and the thrown grenades over the run.
struct Offhand {
    bool taken = false;
    std::int32_t roundsBeforeThrow = 0;
    std::int32_t roundsAfterThrow = 1000;
    bool thrown = false;
    std::string where;
};
Offhand offhand;

class GrenadeWatchState : public zv::GameState {
public:
    void update(double dt) override {
        zv::GameState::update(dt);
        const zv::InputScript* script = zv::activeInputScript();
        zv::Player* player = zv::Player::current();
        zv::Level* level = zv::currentLevelPointer();
        if (!script || !player || !level)
            return;
        const zv::Weapon* grenade = player->secondWeapons.activeWeapon();
        const bool stick = grenade && grenade->getType() == zv::weaponStickGrenade;
        offhand.taken = offhand.taken || stick;
        const std::int32_t rounds = stick ? grenade->getLoadedRounds() + grenade->getReserveRounds() : 0;
        if (script->clock() < throwAt) {
            offhand.roundsBeforeThrow = rounds;
            const zv::Vector4 p = player->getPosition();
            std::ostringstream at;
            at << p.x << ", " << p.z;
            offhand.where = at.str();
        } else {
            offhand.roundsAfterThrow = std::min(offhand.roundsAfterThrow, rounds);
        }
        // A thrown grenade flies as an explosive object.
        if (script->clock() > throwAt)
            for (std::uint32_t i = 0; i < level->allObjects.size(); ++i)
                if (level->allObjects[i].isValid() && level->allObjects[i]->getKind() == 34)
                    offhand.thrown = true;
    }
};

TEST(GrenadeRunTest, TheWalkThroughTheStoreTakesTheStickGrenadesAndGThrowsOne) {
    zv::test::HeadlessGame game("grenadewalk");
    const fs::path script = fs::path(game.folder()) / "grenadewalk.script";
    // The play test's walk: to the lever, pull it, through the door it opens
    // and on through the store towards the control room.
    std::ofstream(script) << "0.5 down w\n0.5 down a\n1.12 up w\n1.12 up a\n"
                          << "1.5 down e\n2.5 up e\n"
                          << "4.5 down w\n6.7 up w\n"
                          << "9.5 down w\n10.7 up w\n"
                          << throwAt << " down g\n"
                          << throwAt + 0.1 << " up g\n"
                          << throwAt + 3.0 << " console quit\n";
    game.replaceState("GameState", [] { return std::make_unique<GrenadeWatchState>(); });
    offhand = Offhand();
    const int code = game.run({"-inputscript", script.string(), "base/level/demo/depot/depot.hab"});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
    ASSERT_TRUE(offhand.taken) << "no stick grenade in the offhand slot; the walk ended at " << offhand.where;
    EXPECT_GT(offhand.roundsBeforeThrow, 0);
    EXPECT_LT(offhand.roundsAfterThrow, offhand.roundsBeforeThrow) << "G threw nothing";
    EXPECT_TRUE(offhand.thrown) << "no grenade flew";
}

} // namespace

} // namespace grenaderuntest
