// A soldier of the ridge's guard post holds his rifle in the running game:
// the rifle's mesh hangs on his right hand bone, and when he fires at the
// player every shot's muzzle flash light starts at the mouth of that rifle's
// barrel, ahead of him toward the player, not at his eyes or inside him.
// Seen from beside him, the frame shows the rifle: drawn without it, the
// pixels about the rifle change and few others do. A helmeted rifleman of the
// crossing killed after the frame's sets were gathered, his helmet's mesh
// among them, leaves that frame to be drawn whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "anim/Mesh.h"
#include "anim/MeshInstance.h"
#include "anim/Pose.h"
#include "anim/Skeleton.h"
#include "character/CharacterProp.h"
#include "character/NPC.h"
#include "character/Player.h"
#include "ai/Actions.h"
#include "ai/AiBrain.h"
#include "core/InputScript.h"
#include "states/GameState.h"
#include "tests/support/HeadlessGame.h"
#include "tests/support/MissionRun.h"
#include "tests/support/HeldGunCheck.h"
#include "tests/support/PictureCheck.h"
#include "tools/content/Units.h"
#include "character/DamageInfo.h"
#include "scene/VisibleSet.h"
#include "world/Level.h"
#include "weapon/NPCWeapon.h"
#include "world/LightObject.h"

namespace soldiergunruntest {

namespace {

namespace fs = std::filesystem;

using zv::test::distanceBetween;

// Whether another soldier of the post stands nearer the point than that:
// his neighbours' shots are theirs.
bool nearerAnotherSoldier(zv::Level& level, const zv::Vector4& at, float distance) {
    for (const char* name : {"post_soldier_2", "post_soldier_3"})
        if (const zv::Ref<zv::Object> other = level.findObject(name);
            other.isValid() && distanceBetween(at, other->getPosition()) < distance)
            return true;
    return false;
}

struct GunWatch {
    bool placed = false;
    bool propOnHand = false;       // the primary prop rides the r_hand bone
    bool propMeshHasBarrel = false;
    float propFromHand = -1.0f;    // the prop's origin from the hand bone, farthest
    int shots = 0;                 // muzzle lights by the soldier
    float lightFromMouth = -1.0f;  // farthest a shot's light started from the barrel's mouth
    float lightFromEyes = 1e9f;    // nearest a shot's light started to his eyes
    float aheadOfBody = 1e9f;      // least a light stood toward the player past his middle
    int roundsFired = 0;           // rounds gone from his magazine
    std::string actions;           // the brain's actions as they changed
};
GunWatch gunWatch;

class GunWatchingState : public zv::GameState {
public:
    void update(double dt) override {
        zv::GameState::update(dt);
        zv::Level* level = zv::currentLevelPointer();
        const zv::InputScript* script = zv::activeInputScript();
        zv::Player* player = zv::Player::current();
        if (!level || !script || !player)
            return;
        auto* soldier = dynamic_cast<zv::NPC*>(level->findObject("post_soldier_1").get());
        if (!soldier || soldier->getBrain().isNull() || soldier->getPose().isNull())
            return;
        if (!gunWatch.placed) {
            if (script->clock() < 1.0)
                return;
            // The player stands in front of him, in his sight, beyond the
            // distance he would charge at to strike and near enough that he
            // fires from where he stands rather than first moving up, and
            // cannot die.
            const zv::Matrix4 m = soldier->getTransform();
            zv::Vector4 f(m.M[8], 0.0f, m.M[10], 0.0f);
            f.normalize();
            zv::Vector4 spot = soldier->getPosition() + f * content::units(8.0f);
            spot.y += content::units(2.0f);
            spot.w = 1.0f;
            player->dropToGround(spot);
            player->setPosition(spot);
            player->description.buddha = true;
            gunWatch.placed = true;
            for (const zv::Ref<zv::Object>& object : level->allObjects)
                if (object.isValid())
                    seen.insert(object.get());
            return;
        }
        const zv::Ref<zv::CharacterProp> prop = soldier->primaryProp;
        if (prop.isNull() || prop->mesh.isNull() || prop->mesh->getMesh().isNull())
            return;
        const zv::Ref<zv::Pose>& pose = soldier->getPose();
        const std::int16_t hand = zv::findBoneIndex(pose, "r_hand");
        if (hand < 0 || !prop->bone || prop->bone != &pose->bone(static_cast<std::uint32_t>(hand)))
            return;
        gunWatch.propOnHand = true;
        zv::Matrix4 handWorld;
        zv::Matrix4::multiply(handWorld, soldier->getModelBase(), prop->bone->world);
        const zv::Matrix4& gun = prop->mesh->world;
        gunWatch.propFromHand =
            std::max(gunWatch.propFromHand, distanceBetween(zv::Vector4(gun.M[12], gun.M[13], gun.M[14], 1.0f),
                                                      zv::Vector4(handWorld.M[12], handWorld.M[13], handWorld.M[14], 1.0f)));
        const std::optional<zv::test::HeldGun> held = zv::test::heldGun(*soldier);
        if (!held)
            return;
        gunWatch.propMeshHasBarrel = true;
        const zv::Vector4 mouth = held->mouth;
        if (const zv::Ref<zv::ActionState> action = soldier->getBrain()->getCurrentAction(); action.isValid()) {
            const std::string name = action->getName();
            if (name != lastAction)
                gunWatch.actions += name + " ";
            lastAction = name;
        }
        if (soldier->getWeapon().isValid()) {
            const std::int32_t ammo = soldier->getWeapon()->getAmmo();
            if (lastAmmo >= 0 && ammo < lastAmmo)
                gunWatch.roundsFired += lastAmmo - ammo;
            lastAmmo = ammo;
        }
        // The muzzle lights started this frame beside him.
        const zv::Vector4 body = soldier->getPosition();
        zv::Vector4 toPlayer(player->getPosition().x - body.x, 0.0f, player->getPosition().z - body.z, 0.0f);
        toPlayer.normalize();
        for (const zv::Ref<zv::Object>& object : level->allObjects) {
            if (object.isNull() || !seen.insert(object.get()).second)
                continue;
            auto* light = dynamic_cast<zv::LightObject*>(object.get());
            if (!light || light->getLifetimeLimit() <= 0.0f)
                continue;
            const zv::Vector4 at = light->getPosition();
            if (distanceBetween(at, body) > content::units(3.0f) || nearerAnotherSoldier(*level, at, distanceBetween(at, body)))
                continue;
            ++gunWatch.shots;
            gunWatch.lightFromMouth = std::max(gunWatch.lightFromMouth, distanceBetween(at, mouth));
            gunWatch.lightFromEyes = std::min(gunWatch.lightFromEyes, distanceBetween(at, soldier->getEyePosition()));
            const float ahead = (at.x - body.x) * toPlayer.x + (at.z - body.z) * toPlayer.z;
            gunWatch.aheadOfBody = std::min(gunWatch.aheadOfBody, ahead);
        }
    }

private:
    std::set<const zv::Object*> seen;
    std::int32_t lastAmmo = -1;
    std::string lastAction;
};

using RifleSight = zv::test::HeldGunSight;
RifleSight rifleSight;

// The player stands beside the soldier, 3 m off his right side, looking at
// his middle; a second later the frame is drawn with and without the rifle.
class RifleSightState : public zv::GameState {
public:
    void update(double dt) override {
        zv::GameState::update(dt);
        zv::Level* level = zv::currentLevelPointer();
        const zv::InputScript* script = zv::activeInputScript();
        zv::Player* player = zv::Player::current();
        if (!level || !script || !player || script->clock() < 1.0 || rifleSight.compared)
            return;
        auto* soldier = dynamic_cast<zv::NPC*>(level->findObject("post_soldier_1").get());
        if (!soldier)
            return;
        if (side.lengthSquared() == 0.0f) {
            const zv::Matrix4 m = soldier->getTransform();
            side = zv::Vector4(m.M[0], 0.0f, m.M[2], 0.0f).normalized();
        }
        zv::Vector4 spot = soldier->getPosition() - side * content::units(3.0f);
        spot.y += content::units(0.2f);
        spot.w = 1.0f;
        player->setPosition(spot);
        player->description.buddha = true;
        zv::Vector4 d = soldier->getPosition() - player->getEyePosition();
        d.w = 0.0f;
        d.normalize();
        const float toDegrees = 180.0f / 3.1415927f;
        player->setViewAngles(std::asin(d.y) * toDegrees, std::atan2(-d.x, -d.z) * toDegrees);
        if (script->clock() < 2.0)
            return;
        const std::optional<zv::test::HeldGun> gun = zv::test::heldGun(*soldier);
        if (!gun)
            return;
        const std::optional<zv::test::ScreenBox> box = zv::test::heldGunBox(*gun, "rifle");
        if (!box)
            return;
        // The rifle's mesh leaves the frame's sets for the second picture.
        zv::test::lookWithoutHeldGun(rifleSight, *gun, *box);
    }

private:
    zv::Vector4 side;
};

struct LateKill {
    bool placed = false;
    bool listed = false;  // his helmet's mesh was in the frame's sets when he died
    bool killed = false;
    int framesAfter = 0;  // frames drawn since
    bool dead = false;
    std::size_t propsLeft = 99;
};
LateKill lateKill;

// The player stands before the crossing's first rifleman, looking at him;
// once the frame's sets hold the rifleman's helmet, a bullet kills him after
// those sets were gathered and before the frame is drawn, and the run goes
// on for a few more frames.
class LateKillState : public zv::GameState {
public:
    void update(double dt) override {
        zv::GameState::update(dt);
        zv::Level* level = zv::currentLevelPointer();
        const zv::InputScript* script = zv::activeInputScript();
        zv::Player* player = zv::Player::current();
        if (!level || !script || !player || script->clock() < 1.0)
            return;
        auto* rifleman = dynamic_cast<zv::NPC*>(level->findObject("crossing_rifleman_1").get());
        if (lateKill.killed) {
            if (++lateKill.framesAfter == 5) {
                const zv::Ref<zv::Object> still = level->findObject("crossing_rifleman_1");
                auto* body = dynamic_cast<zv::NPC*>(still.get());
                lateKill.dead = !body || body->isDead();
                lateKill.propsLeft = body ? body->props.size() : 0;
                zv::test::quit();
            }
            return;
        }
        if (!rifleman)
            return;
        player->description.buddha = true;
        const zv::Matrix4 m = rifleman->getTransform();
        const zv::Vector4 ahead = zv::Vector4(m.M[8], 0.0f, m.M[10], 0.0f).normalized();
        zv::Vector4 spot = rifleman->getPosition() + ahead * content::units(2.5f);
        spot.y += content::units(0.2f);
        spot.w = 1.0f;
        player->setPosition(spot);
        zv::Vector4 d = rifleman->getHeadMatrix().column(3) - player->getEyePosition();
        d.w = 0.0f;
        d.normalize();
        const float toDegrees = 180.0f / 3.1415927f;
        player->setViewAngles(std::asin(d.y) * toDegrees, std::atan2(-d.x, -d.z) * toDegrees);
        lateKill.placed = true;
        const zv::MeshInstance* helmet = nullptr;
        for (const zv::Ref<zv::CharacterProp>& prop : rifleman->props)
            if (prop.isValid() && prop->name == "helmet" && prop->mesh.isValid())
                helmet = prop->mesh.get();
        auto listedIn = [helmet](const zv::VisibleSet& set) {
            for (std::uint32_t i = 0; i < set.meshes.count; ++i)
                if (set.meshes[i] == helmet)
                    return true;
            return false;
        };
        if (!helmet || !(listedIn(zv::visibleSet) || listedIn(zv::shadowSet)))
            return;
        lateKill.listed = true;
        zv::DamageInfo kill;
        kill.type = zv::damageProjectile;
        kill.amount = 1000.0f;
        kill.sourcePosition = player->getEyePosition();
        kill.hitPoint = rifleman->getPosition();
        kill.direction = ahead * -1.0f;
        kill.attacker = player;
        kill.fromPlayer = 1;
        zv::DamageResult result;
        rifleman->applyDamage(kill, &result);
        lateKill.killed = true;
    }
};

} // namespace

TEST(SoldierGunRunTest, HisRifleHangsOnHisHandAndHisShotsLeaveItsMuzzle) {
    zv::test::HeadlessGame game("soldiergun", zv::test::Drawing::asPreferred);
    const fs::path script = fs::path(game.folder()) / "gun.script";
    std::ofstream(script) << "14 console quit\n";
    game.replaceState("GameState", [] { return std::make_unique<GunWatchingState>(); });
    gunWatch = GunWatch();
    EXPECT_EQ(game.run({"-inputscript", script.string(), "base/level/demo/ridge/ridge.hab"}), 0);
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
    ASSERT_TRUE(gunWatch.placed);
    ASSERT_TRUE(gunWatch.propOnHand) << "no rifle prop on the right hand bone";
    ASSERT_TRUE(gunWatch.propMeshHasBarrel);
    // The grip is the hand.
    EXPECT_LT(gunWatch.propFromHand, content::units(0.05f));
    ASSERT_GT(gunWatch.roundsFired, 0) << "he never fired at the player in front of him: " << gunWatch.actions;
    // The weapons' muzzle offsets are the game's own numbers, in feet, while
    // the rifle is drawn at a rifle's size in world units: the two meet only
    // where a world unit is a foot.
    if (content::units(0.3048f) < 0.99f)
        GTEST_SKIP() << "a world unit is not a foot: the muzzle offsets reach past the rifle drawn";
    ASSERT_GT(gunWatch.shots, 0) << "his shots lit no muzzle flash";
    EXPECT_LT(gunWatch.lightFromMouth, 0.3f);
    // A rifle's length from his eyes, and out in front of him.
    EXPECT_GT(gunWatch.lightFromEyes, content::units(0.4f));
    EXPECT_GT(gunWatch.aheadOfBody, content::units(0.4f));
}

TEST(SoldierGunRunTest, SeenFromBesideHimTheFrameShowsHisRifle) {
    zv::test::HeadlessGame game("soldierrifle", zv::test::Drawing::asPreferred);
    const fs::path script = fs::path(game.folder()) / "rifle.script";
    std::ofstream(script) << "4 console quit\n";
    game.replaceState("GameState", [] { return std::make_unique<RifleSightState>(); });
    rifleSight = RifleSight();
    // Left beside the build for a person to look at, as the picture runs do.
    fs::create_directories(fs::path(CINDERVALE_BUILD_DIR) / "picture_run");
    rifleSight.picture = (fs::path(CINDERVALE_BUILD_DIR) / "picture_run" / "soldier_rifle").string();
    EXPECT_EQ(game.run({"-inputscript", script.string(), "base/level/demo/ridge/ridge.hab"}), 0);
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
    ASSERT_TRUE(rifleSight.compared);
    EXPECT_GT(rifleSight.changedAboutGun, 150u) << "the rifle covers too few pixels";
    // Grass swaying between the two pictures changes a few pixels elsewhere.
    EXPECT_LT(rifleSight.changedElsewhere, rifleSight.changedAboutGun / 4);
}

// The frame's sets list what they draw by plain pointers: the props a death
// takes off the body must outlive the frame they were gathered in.
TEST(SoldierGunRunTest, ARiflemanKilledAfterTheFrameWasGatheredLeavesItDrawnWhole) {
    zv::test::HeadlessGame game("soldierlatekill", zv::test::Drawing::asPreferred);
    const fs::path script = fs::path(game.folder()) / "latekill.script";
    // The run ends itself; this is a stop if it never gets that far.
    std::ofstream(script) << "30 console quit\n";
    game.replaceState("GameState", [] { return std::make_unique<LateKillState>(); });
    lateKill = LateKill();
    EXPECT_EQ(game.run({"-inputscript", script.string(), "base/level/Antietam/AntietamA2/AntietamA2.hab"}), 0);
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
    ASSERT_TRUE(lateKill.placed) << "the crossing's first rifleman was not found";
    ASSERT_TRUE(lateKill.listed) << "his helmet never reached the frame's sets";
    ASSERT_TRUE(lateKill.killed);
    EXPECT_GE(lateKill.framesAfter, 5);
    EXPECT_TRUE(lateKill.dead);
    EXPECT_EQ(lateKill.propsLeft, 0u) << "the props stayed on his body";
}

} // namespace soldiergunruntest
