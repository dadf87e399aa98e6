/*
 * Checks the two ways a killed character can fall: as a physics ragdoll that replaces it in the
 * level, or in a wounded animation that leaves the body where it stood. The first test feeds bare
 * situations to chooseDeath; the others kill a real character placed 10 units ahead of or behind
 * the player, because the player's view helps to pick the branch. Kills enter through applyDamage,
 * onKilled or deathStep, and the results are read back from the ragdoll, the delete flag, the
 * playing state and the death timer. The last test carries a wounded body on through settleWounded
 * and then revive.
 */
#include <gtest/gtest.h>

#include "ai/AiBrain.h"
#include "AnimatedFixture.h"
#include "character/BoneObject.h"
#include "character/Player.h"
#include "character/RagdollObject.h"
#include "tests/character/PlayerFixture.h"
#include "world/Level.h"

namespace chartest {
namespace {

using zv::DeathChoice;
using zv::Ref;
using zv::Vector4;

// The rows fix which rule wins when several apply. A limb wound gives the wounded fall even with
// the aura set and no ragdolls live, while the aura overrides both the view and the count (30
// live, behind the player). Having no wounded states, or stance 2, gives a ragdoll even with a
// wound and 40 live.
TEST(DeathChoiceTest, RagdollOrWoundedFall) {
    struct Case {
        const char* what;
        int stance;
        bool woundedStates, wound, fromPlayer, aura, inView;
        // Ragdolls already in the level before this kill, so 13 means that the new one would be
        // the 14th.
        int live;
        DeathChoice expected;
    } cases[] = {
        {"in view, few ragdolls", 0, true, false, false, false, true, 0, DeathChoice::ragdoll},
        {"13 live: the 14th is made", 0, true, false, false, false, true, 13, DeathChoice::ragdoll},
        {"14 live, not the player's kill", 0, true, false, false, false, true, 14, DeathChoice::wounded},
        {"14 live, the player's kill", 0, true, false, true, false, true, 14, DeathChoice::ragdoll},
        {"19 live, the player's kill", 0, true, false, true, false, true, 19, DeathChoice::ragdoll},
        {"20 live, the player's kill", 0, true, false, true, false, true, 20, DeathChoice::wounded},
        {"behind the player", 0, true, false, true, false, false, 0, DeathChoice::wounded},
        {"behind the player, aura", 0, true, false, true, true, false, 30, DeathChoice::ragdoll},
        {"limb wound", 0, true, true, true, true, true, 0, DeathChoice::wounded},
        {"no wounded states", 0, false, true, false, false, false, 40, DeathChoice::ragdoll},
        {"prone", 2, true, true, false, false, false, 40, DeathChoice::ragdoll},
        {"kneeling", 1, true, false, false, false, false, 0, DeathChoice::wounded},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        zv::DeathSituation s;
        s.stance = k.stance;
        s.hasWoundedStates = k.woundedStates;
        s.wound = k.wound;
        s.fromPlayer = k.fromPlayer;
        s.aura = k.aura;
        s.inPlayerView = k.inView;
        s.liveRagdolls = k.live;
        // The rows' edges hang on this limit: a count equal to it still passes and 14 does not,
        // while a kill by the player passes up to 19 and stops at 20. Changing it means changing
        // the rows.
        s.countLimit = 13;
        EXPECT_EQ(zv::chooseDeath(s), k.expected);
    }
}

// A killed character with the level's player standing at the origin.
class AnimatedDeathTest : public AnimatedFixture {
protected:
    // The base runs first because it makes the scratch folder and the body files that body.guy
    // names. The player has to be in the level before a test kills anyone, as the view that
    // chooses the fall is his.
    void SetUp() override {
        AnimatedFixture::SetUp();
        // The settings are global, so they go back to their defaults here and no test sees values
        // left by an earlier one.
        zv::ragdollSettings = zv::RagdollSettings();
        writeGuy("body.guy", "");
        folder->write("base/character/player.guy", playertest::playerGuy);
        player = worldtest::adopt(new zv::Player);
        const float angles[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        ASSERT_TRUE(player->init(Vector4(0, 1.25f, 0, 1), angles));
        player->addToLevel();
    }

    // Builds a hit that kills whatever the victim's health, so the tests set no damage amount. The
    // zone matters to the wounded fall, which picks its animation from it.
    zv::DamageInfo kill(std::uint32_t type, bool fromPlayer, std::int32_t zone = 0) {
        zv::DamageInfo d;
        d.type = type;
        d.fromPlayer = fromPlayer ? 1 : 0;
        d.zone = zone;
        d.killAtOnce = 1;
        return d;
    }

    Ref<zv::Player> player;
};

TEST_F(AnimatedDeathTest, AKillInViewMakesARagdollAndTheCharacterLeaves) {
    // Only x and z are taken from the point ahead; the body's height is fixed at 1.25, the same as
    // the player's start.
    const Vector4 ahead = player->getEyePosition() + player->getViewDirection() * 10.0f;
    Ref<TestAnimated> c = makeAnimated("body.guy", Vector4(ahead.x, 1.25f, ahead.z, 1));
    zv::DamageInfo d = kill(0, true);
    c->applyDamage(d, nullptr);
    Ref<zv::RagdollObject> r = c->getRagdoll();
    ASSERT_TRUE(r.isValid());
    EXPECT_TRUE(c->isDeleteFlagged());
    // The ragdoll takes over the visible body, so the character keeps no mesh. With ragdolls
    // switched off the mesh stays, as NoRagdollStillTakesTheCharacterOutOfTheLevel checks.
    EXPECT_TRUE(c->meshInstance.isNull());
    EXPECT_TRUE(r->isInLevel());
    EXPECT_EQ(r->getBones().size(), 3u);
    EXPECT_FALSE(r->startDead);
    EXPECT_EQ(r->damage.type, 0u);
    ASSERT_EQ(level->fallen.size(), 1u);
    EXPECT_EQ(level->fallen[0].id, c->getId());
}

// Where the turned player looks is where the camera draws from: the eye
// matrix's forward (its third axis reversed) and its origin. A body straight
// ahead of that view, whatever way the player faces, falls as a ragdoll; one
// straight behind it takes the wounded fall.
TEST_F(AnimatedDeathTest, TheTurnedPlayersViewIsTheDrawnViewAndDecidesTheFall) {
    const struct {
        float yaw, pitch;
    } turns[] = {{90.0f, 0.0f}, {-90.0f, 0.0f}, {150.0f, -20.0f}, {-35.0f, 10.0f}, {0.0f, 30.0f}};
    for (const auto& turn : turns) {
        SCOPED_TRACE(::testing::Message() << "yaw " << turn.yaw << ", pitch " << turn.pitch);
        // Yaw and pitch are held in different places: yaw in the player's orientation, pitch in
        // the view sway. Both must be set for the eye matrix to show the turn.
        player->orientation.setRotation3x3(turn.yaw, 0.0f, 1.0f, 0.0f);
        player->viewSway.update(turn.pitch, 0.0f);
        const zv::Matrix4 eye = player->getEyeMatrix();
        const Vector4 drawn(-eye.M[8], -eye.M[9], -eye.M[10], 0.0f);
        const Vector4 view = player->getViewDirection(), at = player->getEyePosition();
        EXPECT_NEAR(view.x, drawn.x, 1e-5f);
        EXPECT_NEAR(view.y, drawn.y, 1e-5f);
        EXPECT_NEAR(view.z, drawn.z, 1e-5f);
        EXPECT_NEAR(at.x, eye.M[12], 1e-5f);
        EXPECT_NEAR(at.y, eye.M[13], 1e-5f);
        EXPECT_NEAR(at.z, eye.M[14], 1e-5f);

        // Level with the eye, so that the pitch keeps the body well inside
        // the cone ahead and well outside it behind.
        const Vector4 flat = Vector4(drawn.x, 0.0f, drawn.z, 0.0f).normalized();
        // At pitch 30 the body ahead lies about 30 degrees off the view and the one behind about
        // 150, so neither is near the edge that separates the two falls.
        const Vector4 ahead = at + flat * 10.0f, behind = at - flat * 10.0f;
        Ref<TestAnimated> seen = makeAnimated("body.guy", Vector4(ahead.x, at.y, ahead.z, 1));
        zv::DamageInfo d = kill(0, true);
        seen->onKilled(d);
        EXPECT_TRUE(seen->getRagdoll().isValid()) << "a body ahead of the view took the wounded fall";
        Ref<TestAnimated> unseen = makeAnimated("body.guy", Vector4(behind.x, at.y, behind.z, 1));
        zv::DamageInfo e = kill(0, true);
        unseen->onKilled(e);
        EXPECT_TRUE(unseen->getRagdoll().isNull()) << "a body behind the view fell as a ragdoll";
        EXPECT_FALSE(unseen->isDeleteFlagged());
    }
}

// Each zone from 1 to 4 has its own limb state. Zone -1 names no limb and falls back to
// WoundedRightArm, yet woundZone still records -1 rather than the zone of the arm that was played.
TEST_F(AnimatedDeathTest, AKillOutOfViewPlaysTheWoundedFallForItsZone) {
    struct Case {
        std::int32_t zone;
        const char* state;
    } cases[] = {{1, "WoundedLeftArm"}, {3, "WoundedLeftLeg"}, {4, "WoundedRightLeg"}, {2, "WoundedRightArm"},
                 {-1, "WoundedRightArm"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.zone);
        const Vector4 behind = player->getEyePosition() - player->getViewDirection() * 10.0f;
        Ref<TestAnimated> c = makeAnimated("body.guy", Vector4(behind.x, 1.25f, behind.z, 1));
        zv::DamageInfo d = kill(0, true, k.zone);
        c->onKilled(d);
        EXPECT_TRUE(c->getRagdoll().isNull());
        EXPECT_FALSE(c->isDeleteFlagged());
        EXPECT_EQ(c->deathTimer, 0.0f);
        EXPECT_EQ(c->woundZone, k.zone);
        EXPECT_TRUE(c->animLogic->isStatePlaying(c->animLogic->findState(k.state)));
        EXPECT_TRUE(c->props.empty());
    }
}

// The stab takes precedence over the zone: the hit names zone 3, but WoundedStabbed plays instead
// of the left leg state and woundZone becomes -1. The timer does not start at 0 as in the limb
// falls but one below corpseTime, here 40 - 1 = 39.
TEST_F(AnimatedDeathTest, AMeleeKillByAnotherCharacterIsAStab) {
    const Vector4 behind = player->getEyePosition() - player->getViewDirection() * 10.0f;
    Ref<TestAnimated> c = makeAnimated("body.guy", Vector4(behind.x, 1.25f, behind.z, 1));
    c->corpseTime = 40.0f;
    zv::DamageInfo d = kill(zv::damageMelee, false, 3);
    c->onKilled(d);
    EXPECT_TRUE(c->animLogic->isStatePlaying(c->animLogic->findState("WoundedStabbed")));
    EXPECT_EQ(c->woundZone, -1);
    EXPECT_FLOAT_EQ(c->deathTimer, 39.0f);
}

TEST_F(AnimatedDeathTest, AHitOnAWoundedBodyNamesTheCharacterOnceAmongTheFallen) {
    const Vector4 behind = player->getEyePosition() - player->getViewDirection() * 10.0f;
    Ref<TestAnimated> c = makeAnimated("body.guy", Vector4(behind.x, 1.25f, behind.z, 1));
    zv::DamageInfo d = kill(0, true, 1);
    c->applyDamage(d, nullptr);
    // Confirms that the first hit led to the wounded fall, since the second hit must land on a
    // body that is dead but still in the level.
    ASSERT_EQ(c->deathTimer, 0.0f);
    zv::DamageInfo again = kill(0, true, 1);
    c->applyDamage(again, nullptr);
    EXPECT_EQ(level->fallen.size(), 1u);
}

TEST_F(AnimatedDeathTest, AMeleeKillDrivesTheBodyAwayFromTheAttacker) {
    const Vector4 ahead = player->getEyePosition() + player->getViewDirection() * 10.0f;
    Ref<TestAnimated> c = makeAnimated("body.guy", Vector4(ahead.x, 1.25f, ahead.z, 1));
    // The blow comes from 5 units before the victim, its direction recorded
    // the wrong way round (from the victim to the attacker).
    const Vector4 at = c->getPosition();
    zv::DamageInfo d = kill(zv::damageMelee, true);
    d.sourcePosition = Vector4(at.x, at.y + 0.9f, at.z - 5.0f, 1.0f);
    d.hitPoint = at;
    // The victim stands on the +z side of the source, so this direction points back at the
    // attacker. The ragdoll must get it reversed, to +z, with its length of 50 kept.
    d.direction = Vector4(0, 0, -50, 0);
    c->onKilled(d);
    Ref<zv::RagdollObject> r = c->getRagdoll();
    ASSERT_TRUE(r.isValid());
    EXPECT_GT(r->damage.direction.z, 0.0f);
    EXPECT_NEAR(r->damage.direction.length(), 50.0f, 1e-3f);
    // The body the ray finds moves away from the attacker (+z).
    const auto pushZ = [&r]() {
        float sum = 0.0f;
        for (const auto& bone : r->getBones())
            sum += bone->getPhysicsNode()->getActor()->getLinearVelocity().z;
        return sum;
    };
    r->update(0.02f);
    // Read after one update, so that the comparison measures what the second update adds and not
    // any speed the bones already had.
    const float before = pushZ();
    r->update(0.02f);
    EXPECT_GT(pushZ(), before + 0.1f);
    EXPECT_FALSE(r->bloodPainted);
}

TEST_F(AnimatedDeathTest, TheStartDeadDeathMarksTheRagdollAsACorpse) {
    const Vector4 ahead = player->getEyePosition() + player->getViewDirection() * 10.0f;
    Ref<TestAnimated> c = makeAnimated("body.guy", Vector4(ahead.x, 1.25f, ahead.z, 1));
    // Without the wounded states the body always becomes a ragdoll.
    c->stance = 2;
    // With the counter at 4, a single deathStep call carries out the death and sets the counter
    // back to 0.
    c->deathStepCounter = 4;
    c->deathStep();
    EXPECT_EQ(c->deathStepCounter, 0);
    Ref<zv::RagdollObject> r = c->getRagdoll();
    ASSERT_TRUE(r.isValid());
    EXPECT_TRUE(r->startDead);
    EXPECT_EQ(r->getListFlags(), 12);
    // No damage record is passed in here, so the push of length 100 comes from deathStep itself.
    EXPECT_NEAR(r->damage.direction.length(), 100.0f, 1e-2f);
    EXPECT_FALSE(c->isAgentActive());
}

TEST_F(AnimatedDeathTest, NoRagdollStillTakesTheCharacterOutOfTheLevel) {
    // Needs no restoring, because the fixture's SetUp resets these settings before each test.
    zv::animatedCharacterSettings.ragdoll = false;
    const Vector4 ahead = player->getEyePosition() + player->getViewDirection() * 10.0f;
    Ref<TestAnimated> c = makeAnimated("body.guy", Vector4(ahead.x, 1.25f, ahead.z, 1));
    c->stance = 2;
    zv::DamageInfo d = kill(0, false);
    c->onKilled(d);
    EXPECT_TRUE(c->getRagdoll().isNull());
    EXPECT_TRUE(c->isDeleteFlagged());
    EXPECT_TRUE(c->meshInstance.isValid());
}

TEST_F(AnimatedDeathTest, AWoundedBodyIsLaidDownAndCanBeRevived) {
    box(0, -0.5f, 0, 50, 0.5f, 50); // a floor at height 0
    const Vector4 behind = player->getEyePosition() - player->getViewDirection() * 10.0f;
    Ref<TestAnimated> c = makeAnimated("body.guy", Vector4(behind.x, 1.25f, behind.z, 1));
    Ref<zv::GuyItem> gun(new zv::GuyItem);
    // The prop is set as primary but not added to props, so the single entry found after revive
    // shows that revive put it there.
    c->primaryProp = zv::createCharacterProp(*gun);
    // Joining the level gave it an agent its friends steer around; a brain
    // thinks for it.
    const Ref<zv::AiEntity> agent = c->getAiEntity();
    ASSERT_TRUE(agent.isValid());
    EXPECT_TRUE(agent->isActive() && agent->isSolid());
    EXPECT_EQ(agent->getRadius(), 1.0f);
    EXPECT_NEAR(agent->getFlatDistance(c->getPosition()), 0.0f, 1e-4f);
    c->brain = zv::AiBrain::create(c.get());
    EXPECT_EQ(c->brain->getAgent().get(), agent.get());
    // Taken before the kill, because settleWounded scales the box in place and the checks below
    // compare against the standing size.
    const Vector4 extents = c->getControllerExtents();
    zv::DamageInfo d = kill(0, true, 4);
    c->onKilled(d);
    ASSERT_TRUE(c->isDead());
    EXPECT_FALSE(agent->isActive());
    EXPECT_FALSE(c->brain->isActive());
    // Called directly instead of waiting for the fall to play out. It needs a body that is already
    // dead, hence the assertion above.
    EXPECT_TRUE(c->settleWounded());
    EXPECT_TRUE(c->settled);
    // Zone 4 takes wound entry 1: the default scale (1.4, 0.2, 3.7).
    const Vector4 flat = c->getControllerExtents();
    EXPECT_NEAR(flat.x, extents.x * 1.4f, 1e-4f);
    EXPECT_NEAR(flat.y, extents.y * 0.2f, 1e-4f);
    EXPECT_NEAR(flat.z, extents.z * 3.7f, 1e-4f);
    EXPECT_NEAR(c->centreOffset.y, flat.y * 0.5f, 1e-4f);
    // Laid on the floor, half a unit above it.
    EXPECT_NEAR(c->getPosition().y, 0.5f, 0.05f);

    // Undoes the death: health returns to its maximum, and the agent and the brain that the kill
    // switched off run again.
    c->revive();
    EXPECT_FALSE(c->isDead());
    EXPECT_TRUE(agent->isActive());
    EXPECT_TRUE(c->brain->isActive());
    EXPECT_EQ(c->brain->getCurrentAction()->getKind(), zv::actionGuard) << "the action it had stays";
    c->brain.release();
    EXPECT_FALSE(c->settled);
    EXPECT_FLOAT_EQ(c->getHealth(), c->description.maxHealth);
    ASSERT_EQ(c->props.size(), 1u);
    EXPECT_TRUE(c->props[0] == c->primaryProp);
    // The flat box stays until something else resizes it.
    EXPECT_NEAR(c->getControllerExtents().y, flat.y, 1e-4f);
}

} // namespace
} // namespace chartest
