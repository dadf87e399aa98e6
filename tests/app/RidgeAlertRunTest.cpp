// The ridge in the running game, as its soldiers see and hear the player:
// a rifle shot past the guard post's first soldier raises the post's alarm
// (his alert trigger), and not before; the drill, sent to advance, looks out
// from its own place; and the player, sent to the drill, is marked where to
// meet it, falls in when he gets there (invincible, marched by his AI
// entity) and falls out when the unit is broken up.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "ai/AiEntity.h"
#include "ai/FormationObject.h"
#include "character/DamageInfo.h"
#include "character/NPC.h"
#include "character/Player.h"
#include "core/InputScript.h"
#include "states/GameState.h"
#include "tests/support/HeadlessGame.h"
#include "weapon/BulletTrace.h"
#include "world/CharacterEvents.h"
#include "world/Event.h"
#include "world/Level.h"
#include "world/Trigger.h"
#include "world/TriggerObject.h"

namespace ridgealertruntest {

namespace {

namespace fs = std::filesystem;

// A formation takes an order a second after its officer calls it.
constexpr double advanceAt = 0.3, joinAt = 1.0, meetAt = 1.6, shotAt = 2.2, breakAt = 2.4, brokenAt = 3.9,
                 quitAt = 4.4;

struct RidgeWatch {
    // The alarm.
    bool alarmFound = false;
    bool alarmBeforeShot = false;
    bool shot = false;
    bool alarmAfterShot = false;
    // The drill's eyes while it advances: the frames it looked, those it
    // looked from a man's height above the unit's centre (a retreat moves
    // the unit after it looked, once), and whether it ever picked one of
    // its own side.
    bool advanceSent = false;
    int eyeFrames = 0;
    int eyeFramesAtCentre = 0;
    bool sawAFriend = false;
    // The player's march.
    bool joinSent = false;
    bool rankGiven = false;
    bool markedBeforeMeeting = false;
    bool inRanksBeforeMeeting = false;
    bool moved = false;
    bool inRanks = false;
    bool invincibleInRanks = false;
    bool markerOffInRanks = false;
    float rankAcceleration = 0.0f;
    bool broken = false;
    bool inRanksAfterBreak = true;
    bool invincibleAfterBreak = true;
};
RidgeWatch watch;
// The alarm is watched in a run of its own: the drill's volleys are heard
// at the post too.
bool watchingTheAlarm = false;

class RidgeWatchingState : public zv::GameState {
public:
    void update(double dt) override {
        zv::GameState::update(dt);
        zv::Level* level = zv::currentLevelPointer();
        const zv::InputScript* script = zv::activeInputScript();
        zv::Player* player = zv::Player::current();
        if (!level || !script || !player)
            return;
        const double clock = script->clock();
        if (watchingTheAlarm) {
            watchAlarm(*level, *player, clock);
            return;
        }
        auto* drill = dynamic_cast<zv::FormationObject*>(level->findObject("drill").get());
        if (!drill)
            return;
        watchDrill(*drill, clock);
        watchMarch(*drill, *player, clock);
    }

    static void watchAlarm(zv::Level& level, zv::Player& player, double clock) {
        auto* alarm = dynamic_cast<zv::TriggerObject*>(level.findObject("ridge_post_alarm").get());
        auto* soldier = dynamic_cast<zv::NPC*>(level.findObject("post_soldier_1").get());
        if (!alarm || !soldier || alarm->getTrigger().isNull())
            return;
        watch.alarmFound = true;
        const bool raised = alarm->getTrigger()->active;
        if (!watch.shot)
            watch.alarmBeforeShot = watch.alarmBeforeShot || raised;
        else
            watch.alarmAfterShot = watch.alarmAfterShot || raised;
        if (watch.shot || clock < shotAt)
            return;
        // A rifle bullet from the player's eye that flies two feet over the
        // soldier's head and on.
        watch.shot = true;
        const zv::Vector4 eye = player.getEyePosition();
        zv::Vector4 aim = soldier->getEyePosition() + zv::Vector4(0.0f, 2.0f, 0.0f, 0.0f) - eye;
        aim.w = 0.0f;
        aim.normalize();
        zv::DamageInfo damage;
        damage.type = zv::damageProjectile;
        damage.amount = 40.0f;
        damage.fromPlayer = 1;
        damage.attacker = &player;
        damage.attackerTeams = player.getAiEntity().isValid() ? player.getAiEntity()->getTeam() : 0;
        zv::traceBullet(zv::Ray(eye, aim), damage, 600.0f, 0, false);
    }

    static void watchDrill(zv::FormationObject& drill, double clock) {
        if (clock < advanceAt || clock > breakAt)
            return;
        if (!watch.advanceSent) {
            drill.postEvent(zv::Ref<zv::Event>(new zv::FormationAdvanceEvent));
            watch.advanceSent = true;
            return;
        }
        // The advance looks every frame.
        ++watch.eyeFrames;
        const zv::Vector4 centre = drill.getPosition() + zv::Vector4(0.0f, 5.0f, 0.0f, 0.0f);
        const zv::Vector4 eye = drill.vision.getEyePosition();
        const zv::Vector4 off(eye.x - centre.x, eye.y - centre.y, eye.z - centre.z, 0.0f);
        if (off.length() < 0.5f)
            ++watch.eyeFramesAtCentre;
        const zv::Ref<zv::Object>& seen = drill.vision.getSeen();
        if (seen.isValid() && seen->getAiEntity().isValid() &&
            (seen->getAiEntity()->getTeam() & drill.getTeam()) != 0)
            watch.sawAFriend = true;
    }

    static void watchMarch(zv::FormationObject& drill, zv::Player& player, double clock) {
        if (!watch.joinSent && clock > joinAt) {
            watch.joinSent = true;
            auto* join = new zv::CharacterJoinFormationEvent;
            join->formation = drill.getName();
            player.postEvent(zv::Ref<zv::Event>(join));
            return;
        }
        if (!watch.joinSent)
            return;
        const bool given = player.formationSlot >= 0 && player.getFormation().get() == &drill;
        watch.rankGiven = watch.rankGiven || given;
        if (given && !watch.moved) {
            watch.markedBeforeMeeting = watch.markedBeforeMeeting || player.hud.isTintOn();
            watch.inRanksBeforeMeeting = watch.inRanksBeforeMeeting || player.inFormation;
        }
        if (given && !watch.moved && clock > meetAt) {
            // The player walks up to his place in the ranks.
            watch.moved = true;
            zv::Vector4 place = drill.slots[static_cast<std::size_t>(player.formationSlot)]->worldPosition();
            place.y += 5.0f;
            player.dropToGround(place);
            player.setPosition(place);
            return;
        }
        if (watch.moved && !watch.broken && player.inFormation) {
            watch.inRanks = true;
            watch.invincibleInRanks = player.isInvincible();
            watch.markerOffInRanks = !player.hud.isTintOn();
            if (player.getAiEntity().isValid())
                watch.rankAcceleration = player.getAiEntity()->acceleration;
        }
        if (!watch.broken && clock > breakAt) {
            watch.broken = true;
            auto* order = new zv::FormationModeEvent;
            order->mode = "break";
            drill.postEvent(zv::Ref<zv::Event>(order));
            return;
        }
        if (watch.broken && clock > brokenAt) {
            watch.inRanksAfterBreak = player.inFormation;
            watch.invincibleAfterBreak = player.isInvincible();
        }
    }
};

int runRidge(const char* name, bool alarm, std::string& errors) {
    zv::test::HeadlessGame game(name);
    const fs::path script = fs::path(game.folder()) / "ridge.script";
    std::ofstream(script) << quitAt << " console quit\n";
    game.replaceState("GameState", [] { return std::make_unique<RidgeWatchingState>(); });
    watch = RidgeWatch();
    watchingTheAlarm = alarm;
    const int code = game.run({"-inputscript", script.string(), "base/level/demo/ridge/ridge.hab"});
    errors = zv::test::withoutTableNotices(game.errors());
    return code;
}

TEST(RidgeAlertRunTest, ARifleShotPastTheSoldierRaisesThePostsAlarm) {
    std::string errors;
    EXPECT_EQ(runRidge("ridgealarmrun", true, errors), 0);
    EXPECT_EQ(errors, "");
    ASSERT_TRUE(watch.alarmFound) << "the ridge has no post alarm";
    EXPECT_FALSE(watch.alarmBeforeShot) << "the alarm went off before any shot";
    ASSERT_TRUE(watch.shot);
    EXPECT_TRUE(watch.alarmAfterShot) << "a bullet past the soldier did not raise his alarm";
}

TEST(RidgeAlertRunTest, TheDrillLooksFromItsPlaceAndThePlayerMarchesWithIt) {
    std::string errors;
    EXPECT_EQ(runRidge("ridgemarchrun", false, errors), 0);
    EXPECT_EQ(errors, "");

    ASSERT_GT(watch.eyeFrames, 2);
    EXPECT_GE(watch.eyeFramesAtCentre, watch.eyeFrames - 1)
        << "the drill looks from somewhere else than its own place";
    EXPECT_FALSE(watch.sawAFriend) << "the drill counted one of its own side as an enemy";

    ASSERT_TRUE(watch.rankGiven) << "the join event gave the player no rank";
    EXPECT_TRUE(watch.markedBeforeMeeting) << "the HUD did not mark the meeting place";
    EXPECT_FALSE(watch.inRanksBeforeMeeting) << "the player fell in far from the drill";
    ASSERT_TRUE(watch.inRanks) << "the player did not fall in at his place";
    EXPECT_TRUE(watch.invincibleInRanks);
    EXPECT_TRUE(watch.markerOffInRanks);
    EXPECT_FLOAT_EQ(watch.rankAcceleration, 10.0f);
    EXPECT_FALSE(watch.inRanksAfterBreak) << "the player stayed in the ranks of a broken unit";
    EXPECT_FALSE(watch.invincibleAfterBreak) << "the player stayed invincible after falling out";
}

} // namespace

} // namespace ridgealertruntest
