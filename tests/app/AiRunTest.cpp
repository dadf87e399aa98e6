// The AI in the running game: the player's navigation agent follows the
// player, the world frame steps the agents and ticks the brains, an agent
// walks around the depot's wall through its doorway on the level's path
// grid, and the danger map is flooded from the player's position.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "ai/ActionInits.h"
#include "ai/AiBrain.h"
#include "character/AnimatedCharacter.h"
#include "core/Clock.h"
#include "states/GameState.h"
#include "tests/support/HeadlessGame.h"
#include "tests/support/MissionRun.h"
#include "tools/content/Units.h"
#include "world/Level.h"

namespace airuntest {

namespace fs = std::filesystem;

namespace {

struct Seen {
    bool playerAgentListed = false;
    std::uint16_t playerTeam = 0;
    float playerAgentOffset = -1.0f;
    std::string playerProfile;
    float walked = 0.0f;
    std::uint32_t brainAction = 99;
    bool grid = false;
    bool reservedGoal = false;
    float wallCrossingZ = -1.0f;
    float leftToGo = -1.0f;
    std::uint16_t dangerBesidePlayer = 0;
};

int frames = 0;
Seen seen;
zv::Ref<zv::AiEntity> walker;
zv::Ref<zv::AiBrain> brain;
zv::Vector4 walkerStart;
const zv::Vector4 walkerGoal = content::units(zv::Vector4(19, 0, 3, 1));
double startTime = 0.0;

class AiGameState : public zv::GameState {
public:
    void update(double dt) override {
        ++frames;
        if (frames == 30)
            start();
        // Where the walker passes the wall between the hall and the store.
        if (walker.isValid() && std::fabs(walker->getPosition().x - content::units(12.0f)) < content::units(0.5f))
            seen.wallCrossingZ = walker->getPosition().z;
        // Until the walker has arrived and the danger map has been flooded,
        // however short the frames are.
        if (walker.isValid() && frames > 60 &&
            ((!walker->isMoving() && zv::getGameTime() - startTime > 2.5) || frames == 5000))
            look();
        zv::GameState::update(dt);
    }

    static void start() {
        startTime = zv::getGameTime();
        // From the hall into the store: the straight line meets the wall
        // between them south of the doorway (z 5 to 7).
        walker = zv::createAiEntity();
        walkerStart = content::units(zv::Vector4(5, 0, 2, 1));
        walker->setPosition(walkerStart.x, walkerStart.y, walkerStart.z);
        walker->seekPoint(walkerGoal, 0, content::units(0.5f));
        // A brain with nobody to drive: the frame ticks it all the same, and
        // its half-second look ends at an update after that.
        brain = zv::AiBrain::create(nullptr);
        brain->pushAction(zv::actionLook, zv::LookInit(zv::Ref<zv::Object>(), zv::Vector4(1, 0, 0, 1), 1,
                                                       0.5f, zv::unlimitedTime));
    }

    static void look() {
        zv::Level* level = zv::currentLevelPointer();
        zv::Object* player = nullptr;
        if (level)
            for (const zv::Ref<zv::Object>& character : level->characters)
                if (character.isValid() && character->getKind() == 6)
                    player = character.get();
        if (player && player->getAiEntity().isValid()) {
            const zv::Ref<zv::AiEntity>& agent = player->getAiEntity();
            for (zv::AiEntity* listed : zv::getAiEntityList())
                seen.playerAgentListed = seen.playerAgentListed || listed == agent.get();
            seen.playerTeam = agent->getTeam();
            seen.playerAgentOffset = agent->getFlatDistance(player->getPosition());
        }
        if (auto* body = dynamic_cast<zv::AnimatedCharacter*>(player); body && body->getGuyDesc().isValid())
            seen.playerProfile = body->getGuyDesc()->getAiConfig()->AiTypeName;
        seen.walked = walker->getFlatDistance(walkerStart);
        seen.leftToGo = walker->getFlatDistance(walkerGoal);
        if (level && level->pathFinder.isValid()) {
            seen.grid = true;
            seen.reservedGoal = walker->hasReservation() &&
                                walker->getReservedCell() == level->pathFinder->toCell(walker->getPosition());
            if (player) {
                zv::PathCoord beside = level->pathFinder->toCell(player->getPosition());
                beside.x += 2;
                seen.dangerBesidePlayer = level->pathFinder->getDanger(beside);
            }
        }
        seen.brainAction = brain->getCurrentAction()->getKind();
        walker.release();
        brain->setActive(false);
        brain.release();
        zv::test::quit();
    }
};

TEST(AiRunTest, TheWorldFrameStepsTheAgentsAndTicksTheBrains) {
    zv::test::HeadlessGame game("airun");
    ASSERT_TRUE(fs::exists(fs::path(game.folder()) / "base/ai/player.aiconf"));
    game.replaceState("GameState", [] { return std::make_unique<AiGameState>(); });
    frames = 0;
    seen = Seen();
    const int code = game.run({"base/level/demo/depot/depot.hab"});
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(seen.playerAgentListed);
    EXPECT_EQ(seen.playerTeam, 0x2) << "player.guy's Team1";
    EXPECT_GE(seen.playerAgentOffset, 0.0f);
    EXPECT_LT(seen.playerAgentOffset, 0.01f) << "the agent stands where the player does";
    EXPECT_EQ(seen.playerProfile, "Soldier") << "player.guy names base/ai/player.aiconf";
    EXPECT_GT(seen.walked, content::units(5.0f)) << "the frame steps a seeking agent";
    ASSERT_TRUE(seen.grid) << "the depot's path grid is loaded with it";
    EXPECT_LT(seen.leftToGo, content::units(1.5f)) << "the walker reached the store";
    EXPECT_GT(seen.wallCrossingZ, content::units(4.5f)) << "through the doorway, not the wall";
    EXPECT_LT(seen.wallCrossingZ, content::units(7.5f)) << "through the doorway, not the wall";
    EXPECT_TRUE(seen.reservedGoal) << "the walker holds the cell it stands on";
    EXPECT_EQ(seen.dangerBesidePlayer & 0x2, 0x2) << "the player's team sees the cells around it";
    EXPECT_EQ(seen.brainAction, zv::actionGuard) << "the frame ticks the brain";
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
}

} // namespace

} // namespace airuntest
