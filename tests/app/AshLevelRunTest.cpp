// The whole game, headless: the town, an ash level, loads with its ash
// falling (the renderer's sediment flag on and the ash texture set from the
// level's file), and the depot loaded after it has none.

#include <gtest/gtest.h>

#include <string>

#include "render/RenderGlobals.h"
#include "render/Texture.h"
#include "states/GameState.h"
#include "states/LoadingState.h"
#include "tests/support/HeadlessGame.h"
#include "tests/support/MissionRun.h"
#include "world/Level.h"
#include "world/World.h"

namespace ashlevelruntest {

namespace {

// Plays two levels in one game run and keeps a record of each for the test to check after the run
// has ended. AshGameState stands in for the game's own state: each enter opens a new entry, and
// the fifth update after it copies the level's and the renderer's ash values into that entry's
// slot. The first entry then asks for the depot, the second quits. The record is a global, so it
// outlasts the run.
constexpr const char* town = "base/level/new_pompeii/PompeiiABench.hab";
constexpr const char* depot = "base/level/demo/depot/depot.hab";

struct LevelSeen {
    std::string path;
    bool ash = false;
    bool sediment = false;
    std::string texture;
};

struct RunRecord {
    int entries = 0;
    int frames = 0;
    LevelSeen seen[2];
} run;

class AshGameState : public zv::GameState {
public:
    void enter() override {
        ++run.entries;
        run.frames = 0;
        zv::GameState::enter();
    }
    void update(double dt) override {
        zv::GameState::update(dt);
        // The count equals 5 once per entry, so a level is sampled and left a single time. The
        // entries check keeps the index below inside the two slots: entry 1 fills seen[0], entry 2
        // fills seen[1].
        if (++run.frames != 5 || run.entries > 2)
            return;
        LevelSeen& seen = run.seen[run.entries - 1];
        if (zv::Level* level = zv::currentLevelPointer()) {
            seen.path = level->filePath;
            seen.ash = level->ash;
        }
        seen.sediment = zv::isSedimentOn();
        if (zv::Ref<zv::Texture> texture = zv::getSedimentTexture(); texture.isValid())
            seen.texture = texture->getName();
        if (run.entries == 1) {
            zv::skipLoadingKey = true;
            zv::requestLevelChange(depot);
        } else {
            zv::test::quit();
        }
    }
};

TEST(AshLevelRunTest, TheTownsAshFallsAndTheNextLevelHasNone) {
    zv::test::HeadlessGame game("ashrun");
    game.replaceState("GameState", [] { return std::make_unique<AshGameState>(); });
    run = RunRecord();
    const int code = game.run({town});

    EXPECT_EQ(code, 0);
    ASSERT_EQ(run.entries, 2);
    EXPECT_EQ(run.seen[0].path, town);
    EXPECT_TRUE(run.seen[0].ash);
    EXPECT_TRUE(run.seen[0].sediment);
    EXPECT_EQ(run.seen[0].texture, zv::Level::ashTexturePath);
    EXPECT_EQ(run.seen[1].path, depot);
    EXPECT_FALSE(run.seen[1].ash);
    EXPECT_FALSE(run.seen[1].sediment);
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
}

} // namespace

} // namespace ashlevelruntest
