// The ridge's soldiers in the running game, played with the shipped
// animation logic and its generated gestures: a soldier told to reload
// plays his reload and keeps at it for his clip's length, a villager told
// to glance at the player turns his head toward him (the head layer's look
// corners blend toward the player's side), and a soldier told to look at a
// player well to his left, beyond his sight, turns his head bone round
// toward him while his body stays. Soldiers beyond the level of detail's
// distance draw the far body, posed by their animation as the near ones are.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "ai/ActionInits.h"
#include "ai/Actions.h"
#include "ai/AiBrain.h"
#include "ai/SoldierBrain.h"
#include "anim/AnimLogic.h"
#include "anim/LookAnimator.h"
#include "anim/Mesh.h"
#include "anim/MeshInstance.h"
#include "character/AnimStateNames.h"
#include "character/AnimatedCharacter.h"
#include "character/NPC.h"
#include "character/Player.h"
#include "core/Clock.h"
#include "core/InputScript.h"
#include "states/GameState.h"
#include "anim/Pose.h"
#include "anim/Skeleton.h"
#include "tests/support/HeadlessGame.h"
#include "tools/content/Units.h"
#include "world/Level.h"

namespace soldierruntest {

namespace {

namespace fs = std::filesystem;

struct ReloadWatch {
    bool started = false;
    bool reloadPlayed = false;
    float clipSeconds = -1.0f;
    double startedAt = -1.0;
    double endedAt = -1.0;
};
ReloadWatch reloadWatch;

class ReloadWatchingState : public zv::GameState {
public:
    void update(double dt) override {
        zv::GameState::update(dt);
        zv::Level* level = zv::currentLevelPointer();
        const zv::InputScript* script = zv::activeInputScript();
        if (!level || !script || reloadWatch.endedAt >= 0.0)
            return;
        auto* soldier = dynamic_cast<zv::NPC*>(level->findObject("post_soldier_1").get());
        if (!soldier || soldier->getBrain().isNull() || soldier->getAnimLogic().isNull())
            return;
        zv::AiBrain& brain = *soldier->getBrain();
        zv::AnimLogic& logic = *soldier->getAnimLogic();
        const double now = zv::getGameTime();
        if (!reloadWatch.started && script->clock() > 1.0) {
            // Standing: no kneel, no blow, no cover.
            brain.startAction(zv::actionReload,
                              zv::ReloadInit(zv::Ref<zv::Object>(), true, 0.0f, false, false));
            reloadWatch.started = true;
            reloadWatch.startedAt = now;
            if (zv::AnimState* reload = logic.findState(zv::animstate::standReload);
                reload && reload->animator.isValid())
                reloadWatch.clipSeconds = reload->animator->getDuration();
            return;
        }
        if (!reloadWatch.started)
            return;
        zv::AnimState* reload = logic.findState(zv::animstate::standReload);
        reloadWatch.reloadPlayed = reloadWatch.reloadPlayed || (reload && logic.isStatePlaying(reload));
        const zv::Ref<zv::ActionState> action = brain.getCurrentAction();
        if (action.isNull() || action->getKind() != zv::actionReload)
            reloadWatch.endedAt = now;
    }
};

struct HeadWatch {
    bool placed = false;
    int measured = 0;
    float yaw = 0.0f; // the look corners' yaw blend, summed
};
HeadWatch headWatch;

// Keeps the player standing a little to the villager's left, 6 m ahead and
// looking at him, while the villager is told to glance at the player.
class HeadWatchingState : public zv::GameState {
public:
    void update(double dt) override {
        zv::GameState::update(dt);
        zv::Level* level = zv::currentLevelPointer();
        const zv::InputScript* script = zv::activeInputScript();
        zv::Player* player = zv::Player::current();
        if (!level || !script || !player || script->clock() < 1.0)
            return;
        auto* villager = dynamic_cast<zv::NPC*>(level->findObject("villager").get());
        if (!villager || villager->getBrain().isNull() || villager->getPose().isNull())
            return;
        auto* brain = static_cast<zv::SoldierBrain*>(villager->getBrain().get());
        const zv::Matrix4 body = villager->getTransform();
        const zv::Vector4 side(body.M[0], body.M[1], body.M[2], 0.0f),
            up(body.M[4], body.M[5], body.M[6], 0.0f), ahead(body.M[8], body.M[9], body.M[10], 0.0f);
        zv::Vector4 spot = villager->getPosition() + ahead * 6.0f + side * 2.5f;
        spot.y += 3.0f;
        spot.w = 1.0f;
        player->dropToGround(spot);
        player->setPosition(spot);
        player->description.buddha = true;
        player->setViewFromDirection(villager->getPosition() - player->getEyePosition());
        brain->lookTarget = player->getHandle();
        headWatch.placed = true;
        if (script->clock() < 2.5)
            return;
        // The head layer's look corners, blended by the brain's look
        // direction: 0.5 is straight ahead, above it toward his left.
        zv::AnimState* look =
            villager->getAnimLogic().isValid() ? villager->getAnimLogic()->getCurrentState(2) : nullptr;
        const auto* corners = look ? dynamic_cast<const zv::LookAnimator*>(look->animator.get()) : nullptr;
        if (!corners)
            return;
        headWatch.yaw += corners->yaw();
        ++headWatch.measured;
    }
};

struct HeadBoneWatch {
    int measured = 0;
    float headAngle = 0.0f; // degrees between the head bone's facing and the player, summed
    float bodyAngle = 0.0f; // the same for the body's facing
};
HeadBoneWatch headBoneWatch;

// Degrees between two directions on the flat.
float flatAngle(const zv::Vector4& a, const zv::Vector4& b) {
    const float la = std::hypot(a.x, a.z), lb = std::hypot(b.x, b.z);
    if (la <= 0.0f || lb <= 0.0f)
        return 180.0f;
    const float c = std::clamp((a.x * b.x + a.z * b.z) / (la * lb), -1.0f, 1.0f);
    return std::acos(c) * 180.0f / 3.1415927f;
}

// Keeps the player standing 50 degrees round to the left of the post's first
// soldier, 30 m off (beyond the post's 25 m sight), while his brain is told
// to look at the player; from the third second on, compares where his head
// bone and his body face.
class HeadBoneWatchingState : public zv::GameState {
public:
    void update(double dt) override {
        zv::GameState::update(dt);
        zv::Level* level = zv::currentLevelPointer();
        const zv::InputScript* script = zv::activeInputScript();
        zv::Player* player = zv::Player::current();
        if (!level || !script || !player || script->clock() < 1.0)
            return;
        auto* soldier = dynamic_cast<zv::NPC*>(level->findObject("post_soldier_1").get());
        if (!soldier || soldier->getBrain().isNull() || soldier->getPose().isNull())
            return;
        auto* brain = static_cast<zv::SoldierBrain*>(soldier->getBrain().get());
        if (ahead.lengthSquared() == 0.0f) {
            const zv::Matrix4 body = soldier->getTransform();
            ahead = zv::Vector4(body.M[8], 0.0f, body.M[10], 0.0f).normalized();
            left = zv::Vector4(body.M[0], 0.0f, body.M[2], 0.0f).normalized();
        }
        zv::Vector4 spot = soldier->getPosition() + (ahead * 0.643f + left * 0.766f) * content::units(30.0f);
        spot.y += content::units(3.0f);
        spot.w = 1.0f;
        player->dropToGround(spot);
        player->setPosition(spot);
        player->description.buddha = true;
        brain->lookTarget = player->getHandle();
        if (script->clock() < 3.0)
            return;
        const zv::Ref<zv::Pose>& pose = soldier->getPose();
        const std::int16_t head = zv::findBoneIndex(pose, "head");
        if (head < 0)
            return;
        zv::Matrix4 headWorld;
        zv::Matrix4::multiply(headWorld, soldier->getModelBase(), pose->bone(static_cast<std::uint32_t>(head)).world);
        const zv::Matrix4 body = soldier->getTransform();
        const zv::Vector4 toPlayer = player->getPosition() - soldier->getPosition();
        headBoneWatch.headAngle +=
            flatAngle(zv::Vector4(headWorld.M[8], headWorld.M[9], headWorld.M[10], 0.0f), toPlayer);
        headBoneWatch.bodyAngle += flatAngle(zv::Vector4(body.M[8], body.M[9], body.M[10], 0.0f), toPlayer);
        ++headBoneWatch.measured;
    }

private:
    zv::Vector4 ahead, left;
};

// What the soldiers draw two seconds in: per level of detail, how many
// draw their own high or low body, and the largest step any far body's
// bone palette has taken from the bind pose.
struct BodyWatch {
    bool looked = false;
    int nearHigh = 0, nearLow = 0, farLow = 0, farHigh = 0, farShared = 0;
    std::uint32_t highTriangles = 0, lowTriangles = 0;
    float farPose = 0.0f;
};
BodyWatch bodyWatch;

class BodyWatchingState : public zv::GameState {
public:
    void update(double dt) override {
        zv::GameState::update(dt);
        zv::Level* level = zv::currentLevelPointer();
        if (!level || bodyWatch.looked || (seconds += dt) < 2.0)
            return;
        bodyWatch.looked = true;
        for (std::uint32_t i = 0; i < level->characters.count; ++i) {
            auto* c = dynamic_cast<zv::AnimatedCharacter*>(level->characters[i].get());
            if (!c || c == zv::Player::current() || c->getMeshInstance().isNull() || c->detailLevel > 1)
                continue;
            const zv::MeshInstance& instance = *c->getMeshInstance();
            const zv::Ref<zv::Mesh>& drawn = instance.getMesh();
            const bool low = drawn == instance.getLowMesh() && drawn != instance.getHighMesh();
            if (c->detailLevel == 0) {
                (low ? bodyWatch.nearLow : bodyWatch.nearHigh) += 1;
                continue;
            }
            if (instance.getLowMesh() == instance.getHighMesh()) {
                ++bodyWatch.farShared;
                continue;
            }
            (low ? bodyWatch.farLow : bodyWatch.farHigh) += 1;
            bodyWatch.highTriangles = instance.getHighMesh()->triangleCount();
            bodyWatch.lowTriangles = drawn->triangleCount();
            const zv::MeshChunk& chunk = drawn->chunk(0);
            for (std::uint32_t b = 0; b < chunk.paletteSize; ++b)
                for (int k : {0, 5, 10})
                    bodyWatch.farPose =
                        std::max(bodyWatch.farPose, std::abs(chunk.paletteMatrices[b * 16 + k] - 1.0f));
        }
    }

private:
    double seconds = 0.0;
};

} // namespace

TEST(SoldierRunTest, ASoldierBeyondTheDetailDistanceDrawsTheFarBody) {
    zv::test::HeadlessGame game("soldierfarbody");
    const fs::path script = fs::path(game.folder()) / "farbody.script";
    std::ofstream(script) << "3 console quit\n";
    game.replaceState("GameState", [] { return std::make_unique<BodyWatchingState>(); });
    bodyWatch = BodyWatch();
    EXPECT_EQ(game.run({"-inputscript", script.string(), "base/level/demo/ridge/ridge.hab"}), 0);
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
    ASSERT_TRUE(bodyWatch.looked);
    // The soldiers near the start draw the full body, those out on the
    // field the far one, which has its own, far lighter, triangles.
    EXPECT_GT(bodyWatch.nearHigh, 0);
    EXPECT_EQ(bodyWatch.nearLow, 0);
    EXPECT_GT(bodyWatch.farLow, 0);
    EXPECT_EQ(bodyWatch.farHigh, 0);
    EXPECT_EQ(bodyWatch.farShared, 0) << "a soldier's body has no far variant";
    EXPECT_GT(bodyWatch.lowTriangles, 0u);
    EXPECT_LT(bodyWatch.lowTriangles * 3, bodyWatch.highTriangles);
    // Posed by the animation, not left at the bind pose.
    EXPECT_GT(bodyWatch.farPose, 0.01f);
}

TEST(SoldierRunTest, ALookingSoldierTurnsHisHeadBoneTowardThePlayer) {
    zv::test::HeadlessGame game("soldierheadbone");
    const fs::path script = fs::path(game.folder()) / "headbone.script";
    std::ofstream(script) << "5 console quit\n";
    game.replaceState("GameState", [] { return std::make_unique<HeadBoneWatchingState>(); });
    headBoneWatch = HeadBoneWatch();
    EXPECT_EQ(game.run({"-inputscript", script.string(), "base/level/demo/ridge/ridge.hab"}), 0);
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
    ASSERT_GT(headBoneWatch.measured, 0);
    const float head = headBoneWatch.headAngle / static_cast<float>(headBoneWatch.measured);
    const float body = headBoneWatch.bodyAngle / static_cast<float>(headBoneWatch.measured);
    // His body stays put, and his head turns well round toward the player.
    EXPECT_GT(body, 40.0f) << "his body turned to the player";
    EXPECT_LT(head, body - 15.0f) << "head " << head << " degrees from the player, body " << body;
}

TEST(SoldierRunTest, AGlanceTurnsTheHeadTowardThePlayer) {
    zv::test::HeadlessGame game("soldierhead");
    const fs::path script = fs::path(game.folder()) / "head.script";
    std::ofstream(script) << "4 console quit\n";
    game.replaceState("GameState", [] { return std::make_unique<HeadWatchingState>(); });
    headWatch = HeadWatch();
    EXPECT_EQ(game.run({"-inputscript", script.string(), "base/level/demo/ridge/ridge.hab"}), 0);
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
    ASSERT_TRUE(headWatch.placed);
    ASSERT_GT(headWatch.measured, 0);
    // About 23 degrees to his left: the head turns most of the way there.
    EXPECT_GT(headWatch.yaw / static_cast<float>(headWatch.measured), 0.65f);
}

TEST(SoldierRunTest, AReloadLastsItsClip) {
    zv::test::HeadlessGame game("soldierreload");
    const fs::path script = fs::path(game.folder()) / "reload.script";
    std::ofstream(script) << "7 console quit\n";
    game.replaceState("GameState", [] { return std::make_unique<ReloadWatchingState>(); });
    reloadWatch = ReloadWatch();
    EXPECT_EQ(game.run({"-inputscript", script.string(), "base/level/demo/ridge/ridge.hab"}), 0);
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
    ASSERT_TRUE(reloadWatch.started);
    EXPECT_TRUE(reloadWatch.reloadPlayed) << "the shipped logic has no standing reload";
    ASSERT_GT(reloadWatch.clipSeconds, 1.0f);
    ASSERT_GE(reloadWatch.endedAt, 0.0) << "the reload never ended";
    // The action looks again every half second, and the brain's own turn
    // may come a tick later than the clip's end.
    const double took = reloadWatch.endedAt - reloadWatch.startedAt;
    EXPECT_GE(took, reloadWatch.clipSeconds - 0.05);
    EXPECT_LE(took, reloadWatch.clipSeconds + 1.5);
}

} // namespace soldierruntest
