// The time battle: agent counts by mistakes, agent placement from the shared
// random draws, the attack order, strays replaced, the countdown line and
// what the snap-back restores, and the music left muted only at run time.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "ai/AiBrain.h"
#include "ai/AiEntity.h"
#include "ai/SeekActions.h"
#include "character/NPC.h"
#include "character/TimeBattle.h"
#include "core/AppSettings.h"
#include "core/Clock.h"
#include "core/Random.h"
#include "core/Settings.h"
#include "states/Preferences.h"
#include "sound/SoundDevice.h"
#include "character/PlayerResources.h"
#include "tests/character/AnimatedFixture.h"
#include "tests/character/PlayerFixture.h"
#include "tests/support/LogCapture.h"

namespace {

using zv::Player;

class TimeBattleTest : public playertest::PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        folder.write(zv::lightAgentGuy, playertest::playerGuy);
        folder.write(zv::mediumAgentGuy, playertest::playerGuy);
        chartest::writeTestBody(folder);
        zv::PlayerResources& r = zv::playerResources();
        // Three separate objects, so that a test can tell by pointer which effect was queued.
        for (zv::Ref<zv::PostEffectSettings>* effect : {&r.warp, &r.paradox, &r.agentFight})
            *effect = zv::Ref<zv::PostEffectSettings>(new zv::PostEffectSettings);
        // The fixed state makes the draws repeatable. Tests predict a draw by copying the
        // generator and drawing from the copy, which leaves the global one where it was.
        savedRandom = zv::globalRandom;
        zv::globalRandom.state = 20260;
        zv::timeBattle = zv::TimeBattleState();
        // A volume other than 1.0 shows the difference between a muted, a restored and a default
        // volume. The preference and the device's volume are set separately because the battle
        // changes just the second.
        zv::musicVolume = 0.7f;
        zv::setMusicVolume(0.7f);
    }
    void TearDown() override {
        // The caches go first: what they loaded came from this test's folder and must not be
        // served to the next one.
        zv::clearGuyCache();
        zv::AnimLogic::clearCache();
        zv::Mesh::clearCache();
        zv::Skeleton::clearCache();
        zv::playerResources() = zv::PlayerResources();
        zv::globalRandom = savedRandom;
        zv::timeBattleActive = false;
        zv::timeBattle = zv::TimeBattleState();
        // One test switches the AI off and leaves it so.
        zv::worldVariables.aiUpdate = true;
        zv::slowMotion = zv::SlowMotion();
        zv::setMusicMuted(false);
        zv::musicVolume = 1.0f;
        zv::setMusicVolume(1.0f);
        PlayerFixture::TearDown();
    }

    // The battle's agents as the snap-back sees them: each marked for
    // deletion at the end of the frame.
    std::vector<zv::Ref<zv::Character>> agentsOf(const Player& p) {
        std::vector<zv::Ref<zv::Character>> out;
        for (const zv::Ref<zv::Character>& agent : p.battleAgents) {
            out.push_back(agent);
            // Some tests call this for this registration alone and drop the result. The returned
            // references let a test look at agents after the battle has ended.
            worldtest::madeObjects().push_back(agent);
        }
        return out;
    }

    // The agents' descriptions become soldiers with the scratch body and a
    // soldier brain.
    void writeSoldierAgents() {
        folder.write("base/ai/agent.aiconf", "AiTypeName Soldier\n");
        const std::string soldier = chartest::testGuyText(true) + "AiConfig base/ai/agent.aiconf\nMarkerBone Head\n";
        folder.write(zv::lightAgentGuy, soldier);
        folder.write(zv::mediumAgentGuy, soldier);
        // Without this, a description already loaded from the plain text could be reused and the
        // agents would have no soldier brain.
        zv::clearGuyCache();
    }

    zv::RandomGenerator savedRandom;
};

TEST_F(TimeBattleTest, AgentsArriveFromTheDrawsInThePlayersFrame) {
    zv::Ref<Player> p = makePlayer(0.0f, 0.0f, -90.0f);
    settle(*p);
    const zv::Matrix4 m = p->getTransform();
    // A copy, so that the expected draws are taken without moving the global generator that the
    // placement is about to use.
    zv::RandomGenerator draws = zv::globalRandom;
    const float u1 = draws.nextFloat();
    const float u2 = draws.nextFloat();
    // Sideways the spot lies from -30 to 30, and b runs from -60 to -15. Draws of 0.5 and 0.5 give
    // the local point (0, 100, -37.5). The order matters: the first draw is the sideways one.
    const float b = 45.0f * u2 - 60.0f;
    const float local[3] = {60.0f * u1 - 30.0f, 100.0f, b};
    zv::Vector4 expected = m.column(3);
    // Transforms the local point by hand. The matrix is stored by columns, so axis i starts at M[4
    // * i] and the player's position is column 3.
    for (int axis = 0; axis < 3; ++axis) {
        expected.x += m.M[4 * axis] * local[axis];
        expected.y += m.M[4 * axis + 1] * local[axis];
        expected.z += m.M[4 * axis + 2] * local[axis];
    }
    const zv::Matrix4 at = zv::findTimeAgentPlacement(*p);
    EXPECT_NEAR(at.M[12], expected.x, 1e-3f);
    EXPECT_NEAR(at.M[13], expected.y, 1e-3f);
    EXPECT_NEAR(at.M[14], expected.z, 1e-3f);
    // Equal states show that a spot with a free sight line costs exactly these two draws.
    EXPECT_EQ(zv::globalRandom.state, draws.state);

    // A sight-blocking box (group 13) halfway along the first candidate's
    // sight line: the candidate moves by -2b along the player's x axis.
    draws = zv::globalRandom;
    const float v1 = draws.nextFloat();
    const float b2 = 45.0f * draws.nextFloat() - 60.0f;
    // The 100 units of height are left out here: the player stands upright, so its up axis adds
    // nothing to x or z.
    const float fx = m.M[12] + m.M[0] * (60.0f * v1 - 30.0f) + m.M[8] * b2;
    const float fz = m.M[14] + m.M[2] * (60.0f * v1 - 30.0f) + m.M[10] * b2;
    const zv::Vector4 eye = p->getEyePosition();
    NxBoxShapeDesc shape;
    shape.dimensions = NxVec3(1.0f, 1.0f, 1.0f);
    shape.group = 13;
    NxActorDesc desc;
    desc.shapes.push_back(&shape);
    // The box sits midway between the eye and the candidate taken at height 4. Its dimensions are
    // half sizes, so it is two units wide and cuts that line without reaching either end.
    desc.globalPose.t = NxVec3(0.5f * (fx + eye.x), 0.5f * (4.0f + eye.y), 0.5f * (fz + eye.z));
    ASSERT_NE(zv::createActor(desc), nullptr);
    const zv::Matrix4 moved = zv::findTimeAgentPlacement(*p);
    // As b2 is negative, the shift goes along the positive x axis: b2 = -40 moves the spot by 80
    // units.
    EXPECT_NEAR(moved.M[12], fx - 2.0f * b2 * m.M[0], 1e-3f);
    EXPECT_NEAR(moved.M[14], fz - 2.0f * b2 * m.M[2], 1e-3f);

    // Every line blocked (a box round the player): the four shifts cancel
    // out and the fifth spot, taken untested, is the first one again.
    NxBoxShapeDesc wall;
    // Half sizes again: a cube 24 units wide with the player's eye inside it, so no direction is
    // free.
    wall.dimensions = NxVec3(12.0f, 12.0f, 12.0f);
    wall.group = 13;
    NxActorDesc around;
    around.shapes.push_back(&wall);
    around.globalPose.t = NxVec3(m.M[12], 1.0f, m.M[14]);
    ASSERT_NE(zv::createActor(around), nullptr);
    draws = zv::globalRandom;
    const float w1 = draws.nextFloat();
    const float b3 = 45.0f * draws.nextFloat() - 60.0f;
    const zv::Matrix4 blocked = zv::findTimeAgentPlacement(*p);
    // The expected value is the plain first candidate with no shift in it. The search therefore
    // ends after a fixed number of tries even when no spot is hidden from the box.
    EXPECT_NEAR(blocked.M[12], m.M[12] + m.M[0] * (60.0f * w1 - 30.0f) + m.M[8] * b3, 1e-3f);
    EXPECT_NEAR(blocked.M[14], m.M[14] + m.M[2] * (60.0f * w1 - 30.0f) + m.M[10] * b3, 1e-3f);

    // The agent itself stands on the ground below its spot.
    zv::Ref<zv::Character> agent = zv::spawnTimeAgent(*p, zv::lightAgentGuy);
    ASSERT_TRUE(agent.isValid());
    worldtest::madeObjects().push_back(agent);
    // The placement is 100 units up, so a height below 3 shows that spawning brought the agent
    // down to the ground.
    EXPECT_LT(agent->getPosition().y, 3.0f);
    EXPECT_EQ(agent->getKind(), zv::npcKind);
}

TEST_F(TimeBattleTest, AnArrivingAgentsBrainFollowsOrdersOnlyAndSeeksThePlayer) {
    writeSoldierAgents();
    zv::Ref<Player> p = makePlayer();
    settle(*p);
    zv::Ref<zv::Character> agent = zv::spawnTimeAgent(*p, zv::lightAgentGuy);
    ASSERT_TRUE(agent.isValid());
    worldtest::madeObjects().push_back(agent);
    ASSERT_NE(dynamic_cast<zv::NPC*>(agent.get()), nullptr) << "a soldier, not a plain stand-in";
    const zv::Ref<zv::AiBrain> brain = agent->getBrain();
    ASSERT_TRUE(brain.isValid());
    EXPECT_EQ(brain->getMode(), zv::brainZombie);
    // Asserted rather than expected, because the static_cast below is valid only for a seek
    // action.
    ASSERT_EQ(brain->getCurrentAction()->getKind(), zv::actionSeek);
    const auto& seek = static_cast<const zv::SeekAction&>(*brain->getCurrentAction());
    EXPECT_EQ(seek.target.get(), p.get());
    // A zero radius leaves no distance at which the agent would count as having arrived early.
    EXPECT_EQ(seek.radius, 0.0f);
    EXPECT_EQ(seek.fireOnTheMove, 0);
    EXPECT_EQ(seek.hesitate, 1);
    brain->setActive(false);
}

TEST_F(TimeBattleTest, TheFirstAuraKillOnlyFlashesAndDuringACutsceneNothingHappens) {
    zv::Ref<Player> p = makePlayer();
    p->cutsceneActive = true;
    p->startTimeBattle();
    // The cutscene check comes before the mistake is counted, so an aura kill in a cutscene does
    // not bring the first battle closer.
    EXPECT_EQ(p->mistakes, 0);
    EXPECT_TRUE(p->postEffects.entries.empty());

    p->cutsceneActive = false;
    p->startTimeBattle();
    // The mistake is counted even though no battle follows; that count is what makes the next aura
    // kill start one.
    EXPECT_EQ(p->mistakes, 1);
    EXPECT_TRUE(p->battleAgents.empty());
    EXPECT_FALSE(zv::timeBattleActive);
    ASSERT_EQ(p->postEffects.entries.size(), 1u);
    EXPECT_EQ(p->postEffects.entries[0].effect.get(), zv::playerResources().paradox.get());
    EXPECT_FALSE(zv::isMusicMuted());
}

TEST_F(TimeBattleTest, AgentCountsFollowTheMistakesAndLightAgentsTurnMediumOnAThirdOfDraws) {
    // (mistakes, light, medium) before the one-in-three draws.
    const std::int32_t table[][3] = {{1, 2, 0}, {3, 2, 1}, {6, 0, 5}, {7, 0, 7}, {12, 0, 7}};
    zv::Ref<Player> p = makePlayer();
    for (const auto& row : table) {
        SCOPED_TRACE(row[0]);
        // The prediction draws the types one after another, so it holds only while the battle
        // picks its agents' types before any placement takes numbers from the same generator.
        zv::RandomGenerator draws = zv::globalRandom;
        // Row {3, 2, 1} makes three agents. If one of the two light draws is divisible by 3, two
        // of the three are medium. Agents that are medium from the start take no draw.
        std::int32_t medium = row[2];
        for (std::int32_t i = 0; i < row[1]; ++i)
            if (draws.draw() % 3 == 0)
                ++medium;
        // Set directly, so each row is independent of the last. The table holds the count before
        // the call, which then adds one. Rows 7 and 12 both give seven agents, so the number stops
        // growing there.
        p->mistakes = row[0];
        p->startTimeBattle();
        EXPECT_EQ(p->mistakes, row[0] + 1);
        ASSERT_EQ(p->battleAgents.size(), static_cast<std::uint32_t>(row[1] + row[2]));
        std::int32_t mediumMade = 0;
        for (const std::string& guy : p->battleAgentGuys)
            mediumMade += guy == zv::mediumAgentGuy ? 1 : 0;
        EXPECT_EQ(mediumMade, medium);
        EXPECT_EQ(p->snapBackTimer, 1.0f);
        for (zv::Ref<zv::Character>& agent : agentsOf(*p))
            agent->setLifetime(0.0f);
        // Ends the battle, so that the next row starts from no agents.
        p->snapBack();
        EXPECT_TRUE(p->battleAgentGuys.empty());
    }
}

TEST_F(TimeBattleTest, TheMusicIsMutedAtRunTimeSoASavedPreferenceKeepsThePlayersVolume) {
    zv::Ref<Player> p = makePlayer();
    // One earlier mistake skips the flash-only first kill and starts a real battle with two
    // agents.
    p->mistakes = 1;
    p->startTimeBattle();
    agentsOf(*p);
    ASSERT_TRUE(zv::timeBattleActive);
    // The device plays at zero while the preference still holds 0.7. Muting by writing the
    // preference would save a silent game.
    EXPECT_EQ(zv::getMusicVolume(), 0.0f);
    EXPECT_EQ(zv::musicVolume, 0.7f);
    zv::AppSettings settings;
    ASSERT_TRUE(zv::savePreferences(settings, folder.path("prefs.cfg")));
    std::ifstream in(folder.path("prefs.cfg"));
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("MusicVolume    0.7"), std::string::npos) << text.str();

    // A player that goes while its battle runs gives the music back.
    p.deleteObject();
    // The mute belongs to the battle, so it has to end with the player even when no snap-back ran.
    EXPECT_FALSE(zv::isMusicMuted());
    EXPECT_FLOAT_EQ(zv::getMusicVolume(), 0.7f);
}

TEST_F(TimeBattleTest, AllAgentsDownStartsTheCountdownAndTheSnapBackRestoresThePlayer) {
    zv::Ref<Player> p = makePlayer(2.0f, 3.0f, 30.0f);
    settle(*p);
    // The battle switches this off and must put it back. It is set to true here because a false
    // value would look restored without any work.
    p->description.buddha = true;
    p->viewAngles[0] = 12.0f;
    const zv::Vector4 start = p->getPosition();
    p->mistakes = 1;
    p->startTimeBattle();
    const std::vector<zv::Ref<zv::Character>> agents = agentsOf(*p);
    ASSERT_EQ(agents.size(), 2u);
    EXPECT_FALSE(p->description.buddha);
    ASSERT_EQ(p->postEffects.entries.size(), 1u); // the agent fight

    // Moves and turns the player away from the saved start, so that the checks at the end can tell
    // a restored pose from an untouched one.
    p->setPosition(zv::Vector4(20.0f, 1.25f, -15.0f, 1.0f));
    p->viewAngles[0] = -40.0f;
    p->updateSnapBack(0.1f);
    // Both agents still stand and little time has passed, so nothing may start the countdown yet.
    EXPECT_FALSE(zv::timeBattle.countdown.isRunning());

    for (const zv::Ref<zv::Character>& agent : agents)
        agent->setHealth(0.0f);
    // Captured before the update that starts the countdown, as the line is printed in that call.
    zv::test::LogCapture debug(zv::debugLog);
    p->updateSnapBack(0.1f);
    EXPECT_TRUE(zv::timeBattle.countdown.isRunning());
    EXPECT_EQ(debug.text(), "T minus 5 seconds until time battle snap-back!\n");
    EXPECT_EQ(p->postEffects.entries.size(), 2u); // and the countdown's warp

    // The countdown follows the game clock. At 4.9 seconds the battle is still on; 0.2 more makes
    // 5.1, past the five, and the next update snaps back.
    zv::advanceGameTime(4.9);
    p->updateSnapBack(0.1f);
    EXPECT_TRUE(p->isInTimeBattle());
    zv::advanceGameTime(0.2);
    p->updateSnapBack(0.1f);
    EXPECT_FALSE(p->isInTimeBattle());
    EXPECT_FALSE(zv::timeBattleActive);
    EXPECT_FALSE(zv::timeBattle.countdown.isRunning());
    for (const zv::Ref<zv::Character>& agent : agents)
        EXPECT_TRUE(agent->isDeleteFlagged());
    const zv::Vector4 back = p->getPosition();
    EXPECT_NEAR(back.x, start.x, 1e-3f);
    EXPECT_NEAR(back.z, start.z, 1e-3f);
    EXPECT_EQ(p->viewAngles[0], 12.0f);
    EXPECT_TRUE(p->description.buddha);
    EXPECT_FALSE(zv::isMusicMuted());
    // Both battle effects popped, then the warp's one-second flash.
    ASSERT_EQ(p->postEffects.entries.size(), 1u);
    EXPECT_FALSE(p->postEffects.locked);
    EXPECT_EQ(p->postEffects.entries[0].duration, 1.0f);
    EXPECT_EQ(p->postEffects.entries[0].effect.get(), zv::playerResources().warp.get());
}

TEST_F(TimeBattleTest, AStrayAgentIsReplacedAndTheAttackOrderRepeatedOneSecondLater) {
    writeSoldierAgents();
    // The attack order takes a seeking (zombie) brain out of zombie mode and
    // starts an attack on the player without limit; the agents that had it.
    zv::Ref<Player> p;
    // Takes p by reference because the player is made further down. A brain in normal mode is
    // counted even if its current action is not an attack; the target is checked only when it is
    // one. Empty slots and agents without a brain are skipped.
    const auto attacks = [&p]() {
        int n = 0;
        for (const zv::Ref<zv::Character>& agent : p->battleAgents) {
            const zv::Ref<zv::AiBrain> brain = agent.isValid() ? agent->getBrain() : zv::Ref<zv::AiBrain>();
            if (brain.isNull() || brain->getMode() != zv::brainNormal)
                continue;
            const zv::Ref<zv::ActionState> action = brain->getCurrentAction();
            if (action.isValid() && action->getKind() == zv::actionAttack)
                EXPECT_EQ(action->getTarget().get(), p.get());
            ++n;
        }
        return n;
    };
    p = makePlayer();
    p->mistakes = 1;
    p->startTimeBattle();
    agentsOf(*p);
    // The battle steps its agents' navigation itself while the world frame
    // leaves the AI alone.
    const zv::Ref<zv::AiEntity> walker = p->battleAgents[1]->getAiEntity();
    ASSERT_TRUE(walker.isValid());
    // Its brain would steer it toward the player: the walk here is the
    // test's own. The attack order still takes the brain out of zombie mode.
    p->battleAgents[1]->getBrain()->setActive(false);
    const zv::Vector4 from = walker->getPosition();
    // The goal is 50 units away, far enough that the walker is still under way after the steps
    // below.
    walker->seekPoint(from + zv::Vector4(50, 0, 0, 0), 1, 0.5f);
    // Nine steps make 0.9 seconds, short of the one-second timer. The 0.15 step after the checks
    // takes the sum to 1.05 and the order goes out.
    for (int i = 0; i < 9; ++i)
        p->updateSnapBack(0.1f);
    EXPECT_EQ(attacks(), 0);
    EXPECT_TRUE(walker->isSeeking());
    EXPECT_GT(walker->getFlatDistance(from), 0.5f);
    p->updateSnapBack(0.15f);
    // The walker counts too: its brain is inactive, but the order still changed the mode.
    EXPECT_EQ(attacks(), 2);
    const float walked = walker->getFlatDistance(from);

    zv::worldVariables.aiUpdate = false;
    const zv::Ref<zv::Character> stray = p->battleAgents[0];
    // Far enough out to count as a stray. The other agent stays in range and must keep its place.
    stray->setPosition(zv::Vector4(151.0f, 1.25f, 0.0f, 1.0f));
    p->updateSnapBack(0.1f);
    EXPECT_FLOAT_EQ(walker->getFlatDistance(from), walked) << "no steps with \"ai.update\" off";
    EXPECT_TRUE(stray->isDeleteFlagged());
    ASSERT_TRUE(p->battleAgents[0].isValid());
    // The newcomer takes the stray's slot in the list, so the walker is still agent 1.
    EXPECT_NE(p->battleAgents[0].get(), stray.get());
    worldtest::madeObjects().push_back(p->battleAgents[0]);
    // The replacement restarts the one-second timer; otherwise the newcomer would never be told to
    // attack.
    EXPECT_EQ(p->snapBackTimer, 1.0f);
    // A stray is replaced, not counted as beaten, so it does not bring the end of the battle
    // closer.
    EXPECT_FALSE(zv::timeBattle.countdown.isRunning());
    EXPECT_EQ(attacks(), 1) << "the newcomer seeks first";
    // 1.1 seconds in all, one step more than the timer needs, so rounding in the sums cannot leave
    // it just short. The order goes out although the AI update is still off.
    for (int i = 0; i < 11; ++i)
        p->updateSnapBack(0.1f);
    EXPECT_EQ(attacks(), 2);

    // Four minutes after the aura kill the countdown starts with agents up.
    zv::advanceGameTime(241.0);
    p->updateSnapBack(0.1f);
    EXPECT_TRUE(zv::timeBattle.countdown.isRunning());
}

} // namespace
