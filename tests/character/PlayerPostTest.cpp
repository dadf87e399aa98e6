/*
 * Checks how the player's view effects are queued, blended and saved, and how air running out
 * under water turns into drowning damage. Effects come from two places: a base effect chosen by a
 * global name, and a queue on the player that is blended over it and can be locked against
 * newcomers. The fixture writes small effect files with telling values, so a composed sharpness or
 * bloom gamma shows which effect is at work and how strongly. Time moves only where a test passes
 * seconds to an update or sets a timer itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "character/PlayerResources.h"
#include "core/Settings.h"
#include "core/Stream.h"
#include "gui/HudResources.h"
#include "render/OverlayLayer.h"
#include "render/RenderOptions.h"
#include "tests/character/PlayerFixture.h"
#include "tests/support/LogCapture.h"
#include "world/LevelFile.h"

namespace {

using zv::Player;
using zv::PostEffectSettings;
using zv::Ref;

// A player that keeps every damage record handed to it.
class WatchedPlayer : public Player {
public:
    // The record is copied before the base class sees it, since it is passed by reference and
    // could be changed there. The damage then takes its normal course.
    void applyDamage(zv::DamageInfo& d, void* result) override {
        hits.push_back(d);
        Player::applyDamage(d, result);
    }
    std::vector<zv::DamageInfo> hits;
};

// Writes the effect files before anything is loaded from them and drops cached effects on both
// sides of a test, so a file of an earlier test folder is not served from memory. Only "mood" lies
// under base/interface, for the test of the second search place.
class PlayerPostTest : public playertest::PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        zv::clearPostEffectSettings();
        folder.write("base/post/death.post", "sharpness 1.75\n");
        folder.write("base/post/warp.post", "bloomGamma 3\n");
        folder.write("base/post/sharp", "sharpness 1.75\n");
        folder.write("base/interface/mood", "bloomGamma 4\n");
        zv::loadPortalEffects();
        zv::bindPlayerResponseVariables();
        savedDifficulty = zv::difficulty;
        zv::playerResponseSettings.post.clear();
        // The applied name is kept apart from the wanted one, and a difference between them calls
        // for a new composition. Both are global, so both are cleared.
        zv::appliedPlayerPostName().clear();
    }
    void TearDown() override {
        zv::playerSettings.god = false;
        zv::difficulty = savedDifficulty;
        zv::playerResponseSettings.post.clear();
        zv::appliedPlayerPostName().clear();
        zv::releasePlayerResources();
        zv::clearPostEffectSettings();
        PlayerFixture::TearDown();
    }

    // Does the work of makePlayer() for the watching subclass. The player must be initialised
    // before it enters the level.
    Ref<WatchedPlayer> makeWatched() {
        Ref<WatchedPlayer> p = worldtest::adopt(new WatchedPlayer);
        const float angles[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        EXPECT_TRUE(p->init(zv::Vector4(0.0f, 1.5f, 0.0f, 1.0f), angles));
        p->addToLevel();
        return p;
    }

    // More than a read: composing also takes up a changed base name and starts its blend. A test
    // that calls this moves the player's effect state on.
    static float sharpness(Player& p) {
        zv::RenderOptions options;
        p.composePostEffect(options);
        return options.postEffects.sharpness;
    }

    // The achievements the player reported in the debug log, in order.
    std::vector<unsigned> achievements() const {
        std::vector<unsigned> ids;
        const std::string text = debug.text();
        const std::string head = "ACHIEVEMENT UNLOCKED!\n\tid: ";
        // Each number is read up to the first character that is not a digit, and the search
        // resumes one character past the last match.
        for (std::size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1))
            ids.push_back(static_cast<unsigned>(std::stoul(text.substr(at + head.size()))));
        return ids;
    }
    // A member, so it captures from the fixture's construction on and also holds what SetUp
    // logged.
    zv::test::LogCapture debug{zv::debugLog};
    std::uint32_t savedDifficulty = 1;
};

TEST_F(PlayerPostTest, KillingLocksTheDeathEffectInAndReviveLetsItFadeBack) {
    zv::Ref<Player> p = makePlayer();
    ASSERT_TRUE(zv::playerResources().death.isValid());
    zv::DamageInfo kill;
    kill.type = zv::damageDrown;
    kill.fromPlayer = 1;
    // An empty texture is enough, because the test compares the pointer and not the picture.
    // Layers left by others are cleared next, so the one counted below comes from the kill.
    zv::hudResources().painBlur = zv::Ref<zv::Texture>(new zv::Texture);
    zv::clearOverlayLayers(zv::getBlurLayers());
    p->onKilled(kill);
    EXPECT_EQ(p->getHealth(), 0.0f);
    EXPECT_EQ(achievements(), (std::vector<unsigned>{12, 11}));
    // The pain blur stays over the dying view for 30 s.
    ASSERT_EQ(zv::getBlurLayers().size(), 1u);
    EXPECT_EQ(zv::getBlurLayers()[0]->texture.get(), zv::hudResources().painBlur.get());
    EXPECT_FLOAT_EQ(zv::getBlurLayers()[0]->duration, 30.0f);
    zv::clearOverlayLayers(zv::getBlurLayers());
    zv::hudResources().painBlur = zv::Ref<zv::Texture>();
    EXPECT_GE(p->viewSway.sinkTime, 0.0f);
    EXPECT_FLOAT_EQ(p->viewSway.sinkDepth, 4.0f);
    ASSERT_EQ(p->postEffects.entries.size(), 1u);
    EXPECT_EQ(p->postEffects.newestEffect().get(), zv::playerResources().death.get());
    // Held, the effect stays once it has faded in over 2.5 seconds, for as long as the player is
    // dead.
    EXPECT_TRUE(p->postEffects.entries[0].hold);
    EXPECT_EQ(p->postEffects.entries[0].fade, 2.5f);
    EXPECT_TRUE(p->postEffects.locked);
    // Nothing covers it while the player lies dead.
    p->playWarpEffect();
    EXPECT_EQ(p->postEffects.entries.size(), 1u);

    // Reviving lifts the lock, empties the queue and sets the base blend to 1 second, which is
    // what lets the death look fade away instead of vanishing at once.
    p->revive();
    EXPECT_FALSE(p->postEffects.locked);
    EXPECT_TRUE(p->postEffects.entries.empty());
    EXPECT_EQ(p->postBlendTime, 1.0f);
    EXPECT_EQ(p->getHealth(), 100.0f);

    // Revived under something newer than the death effect: everything goes.
    p->onKilled(kill);
    // Lifts the lock for a moment to get a warp effect in above the death effect; the locked queue
    // would turn it away. The lock is set again so that revive() meets the state it has after a
    // kill.
    p->postEffects.locked = false;
    p->playWarpEffect();
    p->postEffects.locked = true;
    p->description.health = 0.0f;
    p->revive();
    EXPECT_TRUE(p->postEffects.entries.empty());
}

TEST_F(PlayerPostTest, GodModeRestoresHealthAndQueuesNothing) {
    zv::Ref<Player> p = makePlayer();
    zv::playerSettings.god = true;
    // Set to zero first, so that the 100 checked below must come from onKilled().
    p->description.health = 0.0f;
    p->onKilled(zv::DamageInfo());
    EXPECT_EQ(p->getHealth(), 100.0f);
    EXPECT_TRUE(p->postEffects.entries.empty());
    EXPECT_FALSE(p->postEffects.locked);
    EXPECT_TRUE(achievements().empty());
}

TEST_F(PlayerPostTest, WarpEffectsArriveAtFullStrengthOrLeaveAndLock) {
    zv::Ref<Player> p = makePlayer();
    p->playWarpEffect();
    ASSERT_EQ(p->postEffects.entries.size(), 1u);
    // Arriving starts at full strength and wears off within 4 seconds. Leaving, below, starts at
    // nothing, builds up and is held.
    EXPECT_EQ(p->postEffects.entries[0].factor(), 1.0f);
    EXPECT_EQ(p->postEffects.entries[0].remaining, 4.0f);
    EXPECT_FALSE(p->postEffects.locked);
    p->beginWarpOut();
    ASSERT_EQ(p->postEffects.entries.size(), 2u);
    EXPECT_TRUE(p->postEffects.entries[1].hold);
    EXPECT_EQ(p->postEffects.entries[1].factor(), 0.0f);
    // The lock comes after the push: the leaving effect is in the queue itself, and later ones are
    // kept out.
    EXPECT_TRUE(p->postEffects.locked);
}

TEST_F(PlayerPostTest, TheBaseEffectFollowsPlayerPostWithAOneSecondBlendAndTheQueueOnTop) {
    zv::Ref<Player> p = makePlayer();
    // A new player composes once, then has nothing to do.
    EXPECT_TRUE(p->needsPostEffectUpdate());
    EXPECT_FLOAT_EQ(sharpness(*p), 0.75f);
    // Below zero means that no blend is running.
    EXPECT_EQ(p->postBlendTime, -1.0f);
    EXPECT_FALSE(p->needsPostEffectUpdate());

    zv::playerResponseSettings.post = "sharp";
    EXPECT_TRUE(p->needsPostEffectUpdate());
    // The first composition after the change only starts the blend. With the whole second still to
    // go the old 0.75 shows unchanged.
    EXPECT_FLOAT_EQ(sharpness(*p), 0.75f);
    EXPECT_EQ(p->postBlendTime, 1.0f);
    EXPECT_EQ(p->postBlendDuration, 1.0f);
    // The timer counts down, so a quarter of the old look remains: 0.25 x 0.75 + 0.75 x 1.75 =
    // 1.5.
    p->postBlendTime = 0.25f;
    EXPECT_FLOAT_EQ(sharpness(*p), 1.5f);
    p->postBlendTime = 0.0f;
    zv::RenderOptions options;
    p->composePostEffect(options);
    EXPECT_FLOAT_EQ(options.postEffects.sharpness, 1.75f);
    EXPECT_EQ(options.postEffects.name, p->basePost.name);
    EXPECT_FALSE(p->needsPostEffectUpdate());

    // A name found only under base/interface/.
    zv::playerResponseSettings.post = "mood";
    p->composePostEffect(options);
    EXPECT_EQ(p->basePost.bloomGamma, 4.0f);
    // The outgoing base is kept here for the blend; its sharpness of 1.75 is that of "sharp".
    EXPECT_FLOAT_EQ(p->blendPost.sharpness, 1.75f);

    // A name found nowhere changes nothing and is not looked for again.
    p->postBlendTime = -1.0f;
    zv::playerResponseSettings.post = "nothing";
    p->composePostEffect(options);
    // The name is noted as applied although no file was found. Without that the player would ask
    // for an update, and search again, on every check.
    EXPECT_EQ(zv::appliedPlayerPostName(), "nothing");
    EXPECT_EQ(p->basePost.bloomGamma, 4.0f);
    EXPECT_EQ(p->postBlendTime, -1.0f);
    EXPECT_FALSE(p->needsPostEffectUpdate());

    // Queued effects blend over the base.
    p->pushPostEffect(zv::getPostEffectSettings("sharp", true), -1.0f, 2.0f);
    EXPECT_TRUE(p->needsPostEffectUpdate());
    EXPECT_FLOAT_EQ(sharpness(*p), 1.75f);
    p->postEffects.update(1.0f);
    EXPECT_FLOAT_EQ(sharpness(*p), 1.25f);
}

TEST_F(PlayerPostTest, TheSavedGameKeepsTheQueueAndTheBaseNames) {
    zv::Ref<Player> p = makePlayer();
    zv::playerResponseSettings.post = "sharp";
    zv::RenderOptions options;
    p->composePostEffect(options);
    p->pushPostEffect(zv::playerResources().warp, 1.0f, 3.0f);
    // Comes after the other push because it locks the queue. The half second that follows moves
    // the timers off their starting values.
    p->beginWarpOut();
    p->postEffects.update(0.5f);
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    out.setVersion(static_cast<int>(zv::levelFileVersion));
    ASSERT_TRUE(p->writeState(out));

    zv::Ref<Player> q = makePlayer(5.0f, 5.0f);
    zv::MemReadStream in(&bytes);
    // The version is not part of the bytes, so the reader must be given the one used for writing.
    in.setVersion(static_cast<int>(zv::levelFileVersion));
    ASSERT_TRUE(q->readState(in));
    EXPECT_EQ(in.tell(), static_cast<int>(bytes.size()));
    EXPECT_TRUE(q->postEffects.locked);
    ASSERT_EQ(q->postEffects.entries.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        // The pointers are equal: a loaded entry refers to the shared effect and not to a copy of
        // it.
        EXPECT_EQ(q->postEffects.entries[i].effect.get(), zv::playerResources().warp.get());
        EXPECT_EQ(q->postEffects.entries[i].remaining, p->postEffects.entries[i].remaining);
        EXPECT_EQ(q->postEffects.entries[i].hold, p->postEffects.entries[i].hold);
    }
    EXPECT_EQ(q->basePost.name, p->basePost.name);
    EXPECT_FLOAT_EQ(q->basePost.sharpness, 1.75f);
    EXPECT_EQ(q->postBlendTime, p->postBlendTime);
}

TEST_F(PlayerPostTest, AirRunsOutAfter15SecondsThenAStepOfDrowningEvery3) {
    zv::Ref<WatchedPlayer> p = makeWatched();
    p->immersion = 1.0f;
    std::vector<float> stepTimes;
    float t = 0.0f;
    // 48 steps of half a second make 24 seconds, enough for the first hit at 15 and three more.
    // Halves are exact in a float, so the times can be compared without tolerance.
    for (int i = 0; i < 48; ++i) {
        // At 50 damage a step the second hit would kill, and a dead player takes no more.
        p->setHealth(100.0f);
        const std::size_t before = p->hits.size();
        p->updateUnderwater(0.5f);
        t += 0.5f;
        if (p->hits.size() > before)
            stepTimes.push_back(t);
    }
    EXPECT_EQ(stepTimes, (std::vector<float>{15.0f, 18.0f, 21.0f, 24.0f}));
    EXPECT_EQ(p->footsteps.rateFactor, 0.0f);
    ASSERT_FALSE(p->hits.empty());
    EXPECT_EQ(p->hits[0].type, std::uint32_t(zv::damageDrown));
    EXPECT_EQ(p->hits[0].amount, 50.0f);

    // The wound flag tells whether the step can kill.
    struct Case {
        float health;
        bool hit;
        bool wound;
    };
    // A step takes 50. From 60 the player is left with 10 and is wounded; at exactly 50 nothing is
    // left, so the flag is off. At zero there is no hit at all.
    for (const Case& c : {Case{60.0f, true, true}, Case{50.0f, true, false}, Case{10.0f, true, false},
                          Case{0.0f, false, false}}) {
        SCOPED_TRACE(c.health);
        p->description.health = c.health;
        p->hits.clear();
        p->drownStep();
        ASSERT_EQ(p->hits.size(), c.hit ? 1u : 0u);
        if (c.hit) {
            EXPECT_EQ(p->hits[0].wound != 0, c.wound);
        }
    }
}

TEST_F(PlayerPostTest, SurfacingRefillsTheAirAndAGaspingPlayerPants) {
    zv::Ref<Player> p = makePlayer();
    p->immersion = 1.0f;
    for (int i = 0; i < 4; ++i)
        p->updateUnderwater(0.25f);
    // Four quarter seconds use up 1 of the 15 seconds of air.
    EXPECT_FLOAT_EQ(p->breath, 14.0f);
    EXPECT_TRUE(p->headUnderwater);
    p->immersion = 0.5f;
    p->updateUnderwater(0.25f);
    EXPECT_FALSE(p->headUnderwater);
    // Air returns three times as fast as it is spent: a quarter second gives 0.75.
    EXPECT_FLOAT_EQ(p->breath, 14.75f);
    EXPECT_EQ(p->exhaustion, 0.0f);
    EXPECT_EQ(p->footsteps.rateFactor, 0.0f);
    p->updateUnderwater(0.25f);
    // Steps are heard again one update after surfacing, not in the same one.
    EXPECT_EQ(p->footsteps.rateFactor, 1.0f);
    p->updateUnderwater(1.0f);
    // The refill stops at 15, whatever the length of the step.
    EXPECT_EQ(p->breath, 15.0f);

    // Coming up with less than 3 seconds of air left.
    p->immersion = 1.0f;
    p->breath = 2.5f;
    // A step of no length marks the head as under water without using air, so the player surfaces
    // with exactly 2.5 seconds left.
    p->updateUnderwater(0.0f);
    p->immersion = 0.0f;
    p->updateUnderwater(0.0f);
    EXPECT_EQ(p->exhaustion, 35.0f);
}

} // namespace
