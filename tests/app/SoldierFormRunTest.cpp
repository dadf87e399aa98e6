// How the ridge's soldiers are drawn and how they stand, in the running
// game: a soldier far away is drawn as his impostor (a figure, not a blank
// or a square), a soldier whose agent turns round while he stands steps
// round with his turn clip onto the new heading, and a burning wound draws
// the burn map over the body where the flames marked it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "ai/AiEntity.h"
#include "anim/AnimLogic.h"
#include "character/AnimStateNames.h"
#include "character/DamageInfo.h"
#include "character/NPC.h"
#include "character/Player.h"
#include "core/ConsoleVariable.h"
#include "core/InputScript.h"
#include "scene/Impostor.h"
#include "scene/ImpostorLibrary.h"
#include "scene/VisibleSet.h"
#include "tests/support/HeadlessGame.h"
#include "tests/support/PictureCheck.h"
#include "tools/content/Units.h"
#include "world/Level.h"

namespace soldierformruntest {

namespace {

namespace fs = std::filesystem;

zv::NPC* soldierOf(zv::Level& level) {
    return dynamic_cast<zv::NPC*>(level.findObject("post_soldier_1").get());
}

zv::Vector4 forwardOf(const zv::Object& object) {
    const zv::Matrix4 m = object.getTransform();
    zv::Vector4 f(m.M[8], 0.0f, m.M[10], 0.0f);
    return f.normalized();
}

// Keeps the player standing ahead of the soldier, at that distance along
// his forward axis and a little above him, looking at him.
void standBefore(zv::Player& player, const zv::NPC& soldier, const zv::Vector4& ahead, float distance,
                 float rise) {
    zv::Vector4 spot = soldier.getPosition() + ahead * distance;
    spot.y += rise;
    spot.w = 1.0f;
    player.setPosition(spot);
    player.description.buddha = true;
    zv::Vector4 d = soldier.getPosition() - player.getEyePosition();
    d.w = 0.0f;
    d.normalize();
    const float toDegrees = 180.0f / 3.1415927f;
    player.setViewAngles(std::asin(d.y) * toDegrees, std::atan2(-d.x, -d.z) * toDegrees);
}

// Pixels of a box where the two pictures differ by more than a little.
int differingPixels(const zv::test::Picture& a, const zv::test::Picture& b, const zv::test::ScreenBox& box) {
    int count = 0;
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x) {
            const std::uint8_t* p = a.at(x, y);
            const std::uint8_t* q = b.at(x, y);
            if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 24)
                ++count;
        }
    return count;
}

// The impostor the module holds for a character's body.
zv::Impostor* impostorOf(const zv::NPC& npc) {
    const zv::Array<zv::Ref<zv::Impostor>>& all = zv::getCharacterImpostors();
    for (std::uint32_t i = 0; i < all.count; ++i)
        if (all[i].isValid() && !all[i]->parts.empty() && all[i]->parts[0] == npc.getMeshInstance())
            return all[i].get();
    return nullptr;
}

struct FarLook {
    // Each distance: the detail level, whether the impostor showed with a
    // picture, whether the body's mesh was in the frame, the pixels the
    // impostor drew inside its quad and the quad's pixels.
    struct At {
        int detail = -1;
        bool shown = false;
        bool hasPicture = false;
        bool meshDrawn = true;
        int figure = 0;
        int quad = 0;
    };
    At far, near;
};
FarLook farLook;
// The impostor distance as the run found it, put back after it.
std::string keptImpostorDistance;

// The soldier 80 m away with the impostor distance brought in to 30 m (so
// that 80 is beyond twice it and no full-model slot keeps him), then at 20 m
// with it at 9 m, where his figure is big enough to show its outline.
class FarLookState : public zv::GameState {
public:
    void update(double dt) override {
        zv::GameState::update(dt);
        zv::Level* level = zv::currentLevelPointer();
        const zv::InputScript* script = zv::activeInputScript();
        zv::Player* player = zv::Player::current();
        if (!level || !script || !player || script->clock() < 1.0)
            return;
        zv::NPC* soldier = soldierOf(*level);
        if (!soldier || soldier->getMeshInstance().isNull())
            return;
        if (ahead.lengthSquared() == 0.0f)
            ahead = forwardOf(*soldier);
        const bool nearPhase = script->clock() >= 4.0;
        if (zv::ConsoleVariableBase* v = zv::findConsoleVariable("lod.characterimpostorsquared")) {
            if (keptImpostorDistance.empty())
                keptImpostorDistance = v->valueString();
            const float within = content::units(nearPhase ? 9.0f : 30.0f);
            v->setFromString(std::to_string(within * within));
        }
        const float distance = content::units(nearPhase ? 20.0f : 80.0f);
        standBefore(*player, *soldier, ahead, distance, distance * 0.15f);
        const double measureAt = nearPhase ? 6.0 : 3.0;
        FarLook::At& at = nearPhase ? farLook.near : farLook.far;
        if (script->clock() < measureAt || at.detail >= 0)
            return;
        at.detail = soldier->detailLevel;
        at.meshDrawn = false;
        for (std::uint32_t i = 0; i < zv::visibleSet.meshes.count; ++i)
            at.meshDrawn = at.meshDrawn || zv::visibleSet.meshes[i] == soldier->getMeshInstance().get();
        zv::Impostor* impostor = impostorOf(*soldier);
        if (!impostor)
            return;
        at.shown = impostor->isActive() && impostor->visible;
        at.hasPicture = impostor->character.isValid() && impostor->character->getColorTexture().isValid();
        if (!at.shown || !at.hasPicture)
            return;
        // The frame with and without the impostor, read inside its quad.
        const zv::test::Picture with = zv::test::drawFrame();
        impostor->active = false;
        const zv::test::Picture without = zv::test::drawFrame();
        impostor->active = true;
        const float w = impostor->character->getHalfWidth(), h = impostor->character->getHalfHeight();
        const std::optional<zv::test::ScreenBox> box =
            zv::test::projectSphere("soldier", impostor->centre, std::max(w, h));
        if (!box)
            return;
        at.figure = differingPixels(with, without, *box);
        // The quad: as wide as 2w and as tall as 2h of the sphere's box.
        const float side = 2.0f * std::max(w, h);
        at.quad = static_cast<int>(static_cast<float>(box->area()) * (2.0f * w / side) * (2.0f * h / side));
    }

private:
    zv::Vector4 ahead;
};

struct TurnWatch {
    bool placed = false;
    bool turnPlayed = false;
    bool turning = false;
    // The body's heading against the way to the player at the end, degrees.
    float offAtEnd = -1.0f;
};
TurnWatch turnWatch;

// The player stands 6 m behind the soldier; the soldier's agent is told to
// look at him and turns round, while the soldier stands.
class TurnWatchingState : public zv::GameState {
public:
    void update(double dt) override {
        zv::GameState::update(dt);
        zv::Level* level = zv::currentLevelPointer();
        const zv::InputScript* script = zv::activeInputScript();
        zv::Player* player = zv::Player::current();
        if (!level || !script || !player || script->clock() < 1.0)
            return;
        zv::NPC* soldier = soldierOf(*level);
        if (!soldier || soldier->getAiEntity().isNull() || soldier->getAnimLogic().isNull())
            return;
        if (ahead.lengthSquared() == 0.0f)
            ahead = forwardOf(*soldier);
        standBefore(*player, *soldier, ahead, content::units(-6.0f), content::units(0.5f));
        soldier->getAiEntity()->lookAtObject(player->getHandle(), false);
        turnWatch.placed = true;
        zv::AnimLogic& logic = *soldier->getAnimLogic();
        for (const char* name : {zv::animstate::turnLeft, zv::animstate::turnRight})
            if (zv::AnimState* state = logic.findState(name))
                turnWatch.turnPlayed = turnWatch.turnPlayed || logic.isStatePlaying(state);
        turnWatch.turning = turnWatch.turning || soldier->isTurningInPlace();
        zv::Vector4 toPlayer = player->getPosition() - soldier->getPosition();
        toPlayer.y = 0.0f;
        toPlayer.w = 0.0f;
        const zv::Vector4 body = forwardOf(*soldier);
        const zv::Vector4 way = toPlayer.normalized();
        const float c = std::clamp(body.x * way.x + body.z * way.z, -1.0f, 1.0f);
        turnWatch.offAtEnd = std::acos(c) * 180.0f / 3.14159265f;
    }

private:
    zv::Vector4 ahead;
};

struct BurnWatch {
    bool burnt = false;
    bool burnSlotFilled = false;
    bool inBloodPass = false;
    // Pixels inside his box the burn map darkened, and pixels outside it
    // that changed.
    int darkened = 0;
    int changedOutside = 0;
    // Where the burnt frame is written for a person to look at.
    std::string picture;
};
BurnWatch burnWatch;

// The player stands 5 m behind the soldier, out of his sight; a burning ray
// hits his back, and the next frame is drawn with and without his burn slot.
class BurnWatchingState : public zv::GameState {
public:
    void update(double dt) override {
        zv::GameState::update(dt);
        zv::Level* level = zv::currentLevelPointer();
        const zv::InputScript* script = zv::activeInputScript();
        zv::Player* player = zv::Player::current();
        if (!level || !script || !player || script->clock() < 1.0 || burnWatch.darkened > 0)
            return;
        zv::NPC* soldier = soldierOf(*level);
        if (!soldier || soldier->getSkinnedModel().isNull())
            return;
        if (ahead.lengthSquared() == 0.0f)
            ahead = forwardOf(*soldier);
        standBefore(*player, *soldier, ahead, content::units(-5.0f), content::units(0.5f));
        if (script->clock() < 2.0)
            return;
        if (!burnWatch.burnt) {
            zv::DamageInfo flame;
            flame.type = 11; // burning
            flame.amount = 1.0f;
            flame.sourcePosition = player->getEyePosition();
            flame.hitPoint = soldier->getPosition() + zv::Vector4(0.0f, 0.3f, 0.0f, 0.0f);
            flame.direction = flame.hitPoint - flame.sourcePosition;
            flame.direction.w = 0.0f;
            zv::DamageResult result;
            soldier->applyDamage(flame, &result);
            burnWatch.burnt = true;
            return;
        }
        const zv::Ref<zv::Mesh> body = soldier->getMeshInstance()->getHighMesh();
        if (body.isNull() || body->getChunkCount() == 0)
            return;
        burnWatch.burnSlotFilled =
            body->chunk(0).burnTexture.isValid() && body->chunk(0).burnTexture == zv::getBurnMap();
        for (std::uint32_t i = 0; i < zv::visibleSet.bloodMeshes.count; ++i)
            burnWatch.inBloodPass =
                burnWatch.inBloodPass || zv::visibleSet.bloodMeshes[i] == soldier->getMeshInstance().get();
        if (!burnWatch.burnSlotFilled || !burnWatch.inBloodPass)
            return;
        const zv::test::Picture burnt = zv::test::drawFrame();
        burnt.write(burnWatch.picture);
        std::vector<zv::Ref<zv::Texture>> kept;
        for (std::uint32_t c = 0; c < body->getChunkCount(); ++c)
            kept.push_back(std::exchange(body->chunk(c).burnTexture, zv::Ref<zv::Texture>()));
        const zv::test::Picture plain = zv::test::drawFrame();
        for (std::uint32_t c = 0; c < body->getChunkCount(); ++c)
            body->chunk(c).burnTexture = kept[c];
        const zv::MeshInstance::WorldSphere& sphere = soldier->getMeshInstance()->getWorldSphere();
        const std::optional<zv::test::ScreenBox> box =
            zv::test::projectSphere("soldier", sphere.centre, sphere.radius);
        if (!box)
            return;
        for (int y = 0; y < burnt.height; ++y)
            for (int x = 0; x < burnt.width; ++x) {
                const std::uint8_t* p = burnt.at(x, y);
                const std::uint8_t* q = plain.at(x, y);
                const int darker = (q[0] + q[1] + q[2]) - (p[0] + p[1] + p[2]);
                if (box->contains(x, y))
                    burnWatch.darkened += darker > 30 ? 1 : 0;
                else
                    burnWatch.changedOutside += std::abs(darker) > 30 ? 1 : 0;
            }
    }

private:
    zv::Vector4 ahead;
};

} // namespace

TEST(SoldierFormRunTest, ADistantSoldierIsDrawnAsHisImpostor) {
    zv::test::HeadlessGame game("soldierfar", zv::test::Drawing::asPreferred);
    const fs::path script = fs::path(game.folder()) / "far.script";
    std::ofstream(script) << "7 console quit\n";
    game.replaceState("GameState", [] { return std::make_unique<FarLookState>(); });
    farLook = FarLook();
    keptImpostorDistance.clear();
    EXPECT_EQ(game.run({"-inputscript", script.string(), "base/level/demo/ridge/ridge.hab"}), 0);
    if (zv::ConsoleVariableBase* v = zv::findConsoleVariable("lod.characterimpostorsquared");
        v && !keptImpostorDistance.empty())
        v->setFromString(keptImpostorDistance);
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
    for (const FarLook::At* at : {&farLook.far, &farLook.near}) {
        SCOPED_TRACE(at == &farLook.far ? "80 m" : "20 m");
        EXPECT_EQ(at->detail, 2);
        EXPECT_FALSE(at->meshDrawn) << "the full model is drawn as well";
        EXPECT_TRUE(at->shown);
        EXPECT_TRUE(at->hasPicture) << "no impostor library for the soldier";
        EXPECT_GT(at->figure, 0) << "the impostor draws nothing";
    }
    // Near enough to see his outline: a figure fills part of its quad, not
    // all of it and not a speck.
    ASSERT_GT(farLook.near.quad, 100);
    EXPECT_GT(farLook.near.figure, farLook.near.quad / 8);
    EXPECT_LT(farLook.near.figure, farLook.near.quad * 3 / 4);
}

TEST(SoldierFormRunTest, ASoldierTurningTowardThePlayerStepsRoundWithHisTurnClip) {
    zv::test::HeadlessGame game("soldierturn", zv::test::Drawing::asPreferred);
    const fs::path script = fs::path(game.folder()) / "turn.script";
    std::ofstream(script) << "5 console quit\n";
    game.replaceState("GameState", [] { return std::make_unique<TurnWatchingState>(); });
    turnWatch = TurnWatch();
    EXPECT_EQ(game.run({"-inputscript", script.string(), "base/level/demo/ridge/ridge.hab"}), 0);
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
    ASSERT_TRUE(turnWatch.placed);
    EXPECT_TRUE(turnWatch.turning) << "the body never turned in place";
    EXPECT_TRUE(turnWatch.turnPlayed) << "no turn clip played";
    // Round onto the agent's heading: within the 30 degrees a standing body
    // may lag.
    EXPECT_GE(turnWatch.offAtEnd, 0.0f);
    EXPECT_LT(turnWatch.offAtEnd, 31.0f);
}

TEST(SoldierFormRunTest, ABurningWoundDrawsTheBurnMap) {
    zv::test::HeadlessGame game("soldierburn", zv::test::Drawing::asPreferred);
    const fs::path script = fs::path(game.folder()) / "burn.script";
    std::ofstream(script) << "4 console quit\n";
    game.replaceState("GameState", [] { return std::make_unique<BurnWatchingState>(); });
    burnWatch = BurnWatch();
    // Left beside the build for a person to look at, as the picture runs do.
    fs::create_directories(fs::path(CINDERVALE_BUILD_DIR) / "picture_run");
    burnWatch.picture = (fs::path(CINDERVALE_BUILD_DIR) / "picture_run" / "soldier_burnt.tga").string();
    EXPECT_EQ(game.run({"-inputscript", script.string(), "base/level/demo/ridge/ridge.hab"}), 0);
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
    ASSERT_TRUE(burnWatch.burnt);
    EXPECT_TRUE(burnWatch.burnSlotFilled) << "the body's parts did not take the burn map";
    EXPECT_TRUE(burnWatch.inBloodPass) << "the burnt body is not in the blood pass";
    // The charring darkens the marked band across his back, and nothing
    // beyond him.
    EXPECT_GT(burnWatch.darkened, 40);
    EXPECT_LT(burnWatch.changedOutside, burnWatch.darkened / 10 + 5);
}

} // namespace soldierformruntest
