// Projected decals in the running game: the ridge's level load builds each
// decal once: the mud lies on the ground, the stain on the hut's wall, the
// road's head drapes the ribbon while its other nodes build nothing, and the
// frame hands the decals near the player to the decal pass.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "anim/MeshInstance.h"
#include "character/Player.h"
#include "effects/ProjectionDecalObject.h"
#include "scene/VisibleSet.h"
#include "states/GameState.h"
#include "tests/support/HeadlessGame.h"
#include "tests/support/MissionRun.h"
#include "world/Level.h"

namespace decalruntest {

namespace fs = std::filesystem;

namespace {

constexpr int checkFrame = 30;

struct Seen {
    int frames = 0;
    int decals = 0;
    float mudRadius = 0.0f;
    float stainRadius = 0.0f;
    float roadHeadRadius = 0.0f;
    int roadNodesWithRibbon = 0;
    std::uint32_t drawnDecals = 0;
};
Seen seen;

void look(zv::Level& level) {
    for (std::uint32_t i = 0; i < level.allObjects.count; ++i) {
        auto* decal = dynamic_cast<zv::ProjectionDecalObject*>(level.allObjects[i].get());
        if (!decal || decal->getMeshInstance().isNull())
            continue;
        ++seen.decals;
        const std::string& path = decal->getDecalPath();
        if (path.find("mud") != std::string::npos) {
            seen.mudRadius = decal->radius;
        } else if (path.find("stain") != std::string::npos) {
            seen.stainRadius = decal->radius;
        } else if (path.find("road") != std::string::npos) {
            if (decal->prevName().empty())
                seen.roadHeadRadius = decal->radius;
            else
                seen.roadNodesWithRibbon += decal->radius > 1.0f ? 1 : 0;
        }
    }
}

class DecalGameState : public zv::GameState {
public:
    void render() override {
        zv::GameState::render();
        if (++seen.frames != checkFrame)
            return;
        if (zv::Level* level = zv::currentLevelPointer(); level && zv::Player::current())
            look(*level);
        seen.drawnDecals = zv::visibleSet.projectionDecals.count;
        zv::test::quit();
    }
};

TEST(DecalRunTest, TheRidgesDecalsBuildAtLoadOnTheirSurfaces) {
    zv::test::HeadlessGame game("decalrun", zv::test::Drawing::asPreferred);
    ASSERT_TRUE(fs::exists(fs::path(game.folder()) / "base/level/demo/ridge/ridge.hab"));
    game.replaceState("GameState", [] { return std::make_unique<DecalGameState>(); });
    seen = Seen();
    EXPECT_EQ(game.run({"base/level/demo/ridge/ridge.hab"}), 0);
    ASSERT_EQ(seen.frames, checkFrame);
    // Mud, stain and the five road nodes.
    EXPECT_EQ(seen.decals, 7);
    EXPECT_GT(seen.mudRadius, 1.0f) << "the mud found no ground";
    EXPECT_GT(seen.stainRadius, 0.5f) << "the stain found no wall";
    EXPECT_GT(seen.roadHeadRadius, 4.0f) << "the road's head draped no ribbon";
    EXPECT_EQ(seen.roadNodesWithRibbon, 0) << "only the head builds the ribbon";
    EXPECT_GE(seen.drawnDecals, 2u) << "the decals near the start reach the decal pass";
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
}

} // namespace

} // namespace decalruntest
