// The bullet trace over a physics scene of its own: a pond (group 6,
// material 5) over a floor, boxes of every material, NPC capsules with team
// bits, and brains that listen for passing bullets.

#include "weapon/BulletTrace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "ai/AiBrain.h"
#include "ai/AiEntity.h"
#include "character/DamageInfo.h"
#include "core/LogChannel.h"
#include "effects/Impacts.h"
#include "physics/CollisionGroups.h"
#include "physics/PhysicsNode.h"
#include "physics/PhysicsWorld.h"
#include "tests/support/LogCapture.h"
#include "tests/world/PhysicsLevelFixture.h"
#include "weapon/Weapon.h"

namespace {

using zv::Ray;
using zv::Vector4;

// A level object that keeps every hit it takes.
class Target : public worldtest::TestObject {
public:
    explicit Target(zv::ObjectKind kind) : mKind(kind) {}
    zv::ObjectKind getKind() const override { return mKind; }
    void applyDamage(zv::DamageInfo& damage, void* extra) override {
        hits.push_back(damage);
        materials.push_back(static_cast<zv::DamageResult*>(extra)->value);
    }
    std::vector<zv::DamageInfo> hits;
    std::vector<std::uint16_t> materials;

private:
    zv::ObjectKind mKind;
};

class BulletTraceTest : public worldtest::PhysicsLevelFixture {
protected:
    void SetUp() override {
        PhysicsLevelFixture::SetUp();
        zv::pmaterial::impactSettings = zv::pmaterial::ImpactSettings();
        // Each impact logs its material, so a test can count the impacts.
        zv::pmaterial::impactSettings.debug = true;
        zv::playerFriendlyFire = false;
    }
    void TearDown() override {
        zv::pmaterial::impactSettings = zv::pmaterial::ImpactSettings();
        zv::playerFriendlyFire = false;
        zv::freeBrainList();
        PhysicsLevelFixture::TearDown();
    }

    // A static box of half extents e at c, owned by the object given.
    NxActor* box(const Vector4& c, const Vector4& e, std::uint16_t group, std::uint16_t material,
                 const zv::Ref<Target>& owner = {}, bool dynamic = false) {
        NxBoxShapeDesc shape;
        shape.dimensions = NxVec3(e.x, e.y, e.z);
        shape.group = group;
        shape.materialIndex = material;
        return place(shape, c, owner, dynamic);
    }
    // An upright capsule in the NPC group, owned by an NPC of the teams given
    // (no agent at all with teams 0).
    zv::Ref<Target> npc(const Vector4& at, std::uint16_t teams) {
        zv::Ref<Target> body = worldtest::adopt(new Target(zv::npcObjectKind));
        if (teams != 0) {
            zv::Ref<zv::AiEntity> agent = zv::createAiEntity();
            agent->addTeam(teams);
            body->setAiEntity(agent);
        }
        NxCapsuleShapeDesc shape;
        shape.radius = 0.5f;
        shape.height = 1.0f;
        shape.group = zv::NVX_NPC_GROUP;
        shape.materialIndex = zv::pmaterial::Flesh;
        place(shape, at, body, false);
        return body;
    }
    // A brain of team 1 that minds every other shooter.
    zv::Ref<zv::AiBrain> listener(const Vector4& at) {
        zv::Ref<zv::AiBrain> brain = zv::AiBrain::create(nullptr);
        brain->entity = zv::createAiEntity();
        brain->entity->setPosition(at.x, at.y, at.z);
        brain->entity->addTeam(1);
        return brain;
    }
    zv::Ref<Target> object(zv::ObjectKind kind = 99) { return worldtest::adopt(new Target(kind)); }

    static zv::DamageInfo playerShot() {
        zv::DamageInfo d;
        d.amount = 30.0f;
        d.direction = Vector4(0, 0, 40, 0);
        d.fromPlayer = 1;
        d.attackerTeams = 2;
        return d;
    }
    // The materials of the impacts logged so far, by name.
    std::vector<std::string> impacts() const {
        std::vector<std::string> found;
        const std::string text = log.text();
        for (std::size_t at = text.find("with material '"); at != std::string::npos;
             at = text.find("with material '", at + 1)) {
            const std::size_t from = at + 15;
            found.push_back(text.substr(from, text.find('\'', from) - from));
        }
        return found;
    }

    zv::test::LogCapture log{zv::debugLog};

private:
    NxActor* place(NxShapeDesc& shape, const Vector4& c, const zv::Ref<Target>& owner, bool dynamic) {
        NxActorDesc desc;
        desc.shapes.push_back(&shape);
        desc.globalPose.t = NxVec3(c.x, c.y, c.z);
        NxBodyDesc body;
        if (dynamic) {
            body.mass = 10.0f;
            desc.body = &body;
        }
        NxActor* actor = zv::createActor(desc);
        EXPECT_NE(actor, nullptr);
        if (actor && owner.isValid()) {
            mUserData.push_back(std::make_unique<zv::ActorUserData>());
            const zv::Ref<zv::Object> base = owner;
            mUserData.back()->set(base.weak(), base.weak());
            actor->userData = mUserData.back().get();
        }
        return actor;
    }
    std::vector<std::unique_ptr<zv::ActorUserData>> mUserData;
};

TEST(BulletPathTest, ALevelShotCarriesAboutThreeTimesItsRangeThenFallsAboutTenDegrees) {
    const float k = zv::bulletElevation(Vector4(0, 0, 1, 0));
    EXPECT_NEAR(k, 0.732f, 0.001f);
    EXPECT_NEAR(k * 4.0f + (1.0f - k), 3.2f, 0.01f);
    const Vector4 down = zv::bulletDropDirection(Vector4(0.6f, 0, 0.8f, 0), k);
    EXPECT_NEAR(down.x, 1.464f * 0.6f, 0.002f);
    EXPECT_NEAR(down.y, -0.268f, 0.002f);
    EXPECT_NEAR(down.z, 1.464f * 0.8f, 0.002f);
    const float degrees = std::atan2(-down.y, std::sqrt(down.x * down.x + down.z * down.z)) * 57.29578f;
    EXPECT_NEAR(degrees, 10.4f, 0.2f);
    // A shot raised by 43 degrees is the best; steep ones carry less; an
    // upward heading still falls.
    const struct {
        Vector4 d;
        float low, high;
    } cases[] = {{Vector4(0, 0.6820f, 0.7314f, 0), 0.9999f, 1.0f},
                 {Vector4(0, 1, 0, 0), 0.0f, 0.0f},
                 {Vector4(0, -0.7071f, 0.7071f, 0), 0.0f, 0.05f},
                 {Vector4(0, 0.9f, 0.4359f, 0), 0.9f, 0.95f}};
    for (const auto& c : cases) {
        const float e = zv::bulletElevation(c.d);
        EXPECT_GE(e, c.low) << c.d.y;
        EXPECT_LE(e, c.high) << c.d.y;
        EXPECT_LE(zv::bulletDropDirection(c.d, e).y, 0.0f) << c.d.y;
    }
}

TEST_F(BulletTraceTest, TheDropSegmentStartsAtTheScaledRangeAndHitsOnlyWithinIt) {
    // A wide floor 5 units below the line of fire, from z = 200 on: the
    // straight segment passes over it, the drop segment comes down on it
    // about 28 units after its start.
    zv::Ref<Target> floor = object();
    box(Vector4(0, -6, 700, 1), Vector4(100, 1, 500, 0), zv::NVX_ROOM_GROUP, zv::pmaterial::Dirt, floor);
    zv::Ref<zv::AiBrain> brain = listener(Vector4(3, 0, 50, 1));
    const struct {
        float range;
        bool drop;
        float hitZ; // 0: no hit
        const char* what;
    } cases[] = {{100.0f, true, 320.0f + 27.8f, "straight 320 units, then down"},
                 {1.0f, true, 0.0f, "drop segment hit beyond the scaled range"},
                 {100.0f, false, 0.0f, "no drop, out of range"},
                 {0.0f, true, 0.0f, "unlimited: never scaled, no drop segment"},
                 {-5.0f, true, 0.0f, "negative is unlimited too"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        floor->hits.clear();
        log.clear();
        brain->getFireReceiver().bulletPassed = false;
        zv::DamageInfo d = playerShot();
        EXPECT_TRUE(zv::traceBullet(Ray(Vector4(0, 0, 0, 1), Vector4(0, 0, 1, 0)), d, c.range, 0, c.drop));
        EXPECT_TRUE(brain->getFireReceiver().bulletPassed);
        if (c.hitZ == 0.0f) {
            EXPECT_TRUE(floor->hits.empty());
            EXPECT_TRUE(impacts().empty());
            continue;
        }
        ASSERT_EQ(floor->hits.size(), 1u);
        EXPECT_NEAR(floor->hits[0].hitPoint.y, -5.0f, 0.01f);
        EXPECT_NEAR(floor->hits[0].hitPoint.z, c.hitZ, 1.0f);
        EXPECT_EQ(floor->materials[0], zv::pmaterial::Dirt);
        EXPECT_EQ(impacts(), std::vector<std::string>{"Dirt"});
    }
}

TEST_F(BulletTraceTest, AHitFillsTheRecordAndTheTargetTakesTheShapesMaterial) {
    // Boxes of materials 1 to 12 in a row across x, each 10 units ahead.
    std::vector<zv::Ref<Target>> boxes;
    for (std::uint16_t m = 1; m <= 12; ++m) {
        boxes.push_back(object());
        box(Vector4(m * 4.0f, 0, 11, 1), Vector4(1, 1, 1, 0), zv::NVX_OBJECT_GROUP, m, boxes.back());
    }
    for (std::uint16_t m = 1; m <= 12; ++m) {
        SCOPED_TRACE(m);
        log.clear();
        zv::DamageInfo d = playerShot();
        // A direction that is not of unit length is normalised for the cast;
        // the push takes the caller's heading.
        ASSERT_TRUE(zv::traceBullet(Ray(Vector4(m * 4.0f, 0, 0, 1), Vector4(0, 0, 2, 0)), d, 50.0f, 0, false));
        const Target& hit = *boxes[m - 1];
        ASSERT_EQ(hit.hits.size(), 1u);
        EXPECT_EQ(hit.materials[0], m);
        EXPECT_NEAR(d.hitPoint.z, 10.0f, 0.01f);
        EXPECT_EQ(d.hitPoint.w, 1.0f);
        EXPECT_NEAR(d.hitNormal.z, -1.0f, 0.01f);
        EXPECT_EQ(d.hitNormal.w, 0.0f);
        EXPECT_EQ(d.sourcePosition.x, m * 4.0f);
        EXPECT_NEAR(d.direction.z, 80.0f, 0.01f);
        EXPECT_NE(d.hitShape, nullptr);
        EXPECT_EQ(impacts(), std::vector<std::string>{zv::pmaterial::materialName(m)});
    }
}

TEST_F(BulletTraceTest, APlayersBulletSparesAFriendlyNpcUnlessFriendlyFireIsOn) {
    const struct {
        std::uint16_t npcTeams; // 0: no agent, counts as every team
        bool fromPlayer;
        bool friendlyFire;
        bool spared;
        const char* what;
    } cases[] = {{2, true, false, true, "friend"},
                 {0, true, false, true, "no agent"},
                 {2, true, true, false, "friendly fire on"},
                 {4, true, false, false, "enemy"},
                 {2, false, false, false, "not the player's bullet"}};
    float x = 0.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        x += 10.0f;
        // An NPC (kind 7) in the line of fire, a wall behind it, and a brain
        // beside the line that minds the shooter.
        zv::Ref<Target> body = npc(Vector4(x, 0, 10, 1), c.npcTeams);
        zv::Ref<Target> wall = object();
        box(Vector4(x, 0, 40, 1), Vector4(1, 5, 1, 0), zv::NVX_ROOM_GROUP, zv::pmaterial::Concrete, wall);
        zv::Ref<zv::AiBrain> brain = listener(Vector4(x + 3, 0, 20, 1));
        log.clear();
        zv::playerFriendlyFire = c.friendlyFire;
        zv::DamageInfo d = playerShot();
        d.fromPlayer = c.fromPlayer ? 1 : 0;
        const bool result = zv::traceBullet(Ray(Vector4(x, 0, 0, 1), Vector4(0, 0, 1, 0)), d, 0.0f, 0, false);
        EXPECT_EQ(result, !c.spared);
        EXPECT_EQ(body->hits.empty(), c.spared);
        EXPECT_EQ(impacts().empty(), c.spared);
        EXPECT_EQ(brain->getFireReceiver().bulletPassed, !c.spared);
        EXPECT_TRUE(wall->hits.empty());
        brain->setActive(false);
    }
}

TEST_F(BulletTraceTest, GroupsFollowTheRestrictionTheExclusionAndTheShooter) {
    // One shape of each group in a row along x, each 10 units ahead.
    const std::uint16_t groups[] = {1, 3, 4, 5, 7, 9, 10, 12, 17, 19, 22, 2, 6, 8, 11};
    std::vector<zv::Ref<Target>> owners;
    for (std::size_t i = 0; i < std::size(groups); ++i) {
        owners.push_back(object());
        box(Vector4(i * 4.0f, 0, 11, 1), Vector4(1, 1, 1, 0), groups[i], zv::pmaterial::Wood, owners.back());
    }
    const struct {
        std::uint8_t restricted;
        std::uint8_t fromPlayer;
        std::uint32_t excluded;
        std::uint32_t expected; // mask of the groups hit
    } cases[] = {{0, 0, 0, 0x4A16BAu},
                 {1, 0, 0, 0x30u},
                 {0, 1, 0, 0x4A16BAu & ~0x10u},
                 {1, 1, 0, 0x20u},
                 {0, 0, 0x8u | 0x400u, 0x4A16BAu & ~0x408u}};
    for (const auto& c : cases) {
        for (std::size_t i = 0; i < std::size(groups); ++i) {
            zv::DamageInfo d = playerShot();
            d.killAtOnce = c.restricted;
            d.fromPlayer = c.fromPlayer;
            owners[i]->hits.clear();
            zv::traceBullet(Ray(Vector4(i * 4.0f, 0, 0, 1), Vector4(0, 0, 1, 0)), d, 50.0f, c.excluded, false);
            const bool hittable = ((c.expected >> groups[i]) & 1u) != 0;
            EXPECT_EQ(owners[i]->hits.size(), hittable ? 1u : 0u)
                << "group " << groups[i] << " restricted " << int(c.restricted) << " player "
                << int(c.fromPlayer) << " excluded " << c.excluded;
        }
    }
}

TEST_F(BulletTraceTest, WaterCrossedBeforeTheBottomSplashesAndTheBottomIsHitToo) {
    zv::Ref<Target> pond = object();
    zv::Ref<Target> bottom = object();
    box(Vector4(0, -1, 20, 1), Vector4(10, 1, 10, 0), zv::NVX_WATER_GROUP, zv::pmaterial::Water, pond);
    box(Vector4(0, -4, 20, 1), Vector4(10, 1, 10, 0), zv::NVX_ROOM_GROUP, zv::pmaterial::Dirt, bottom);
    // Down into the pond at 45 degrees, then a shot that misses everything.
    const Vector4 dir(0, -0.7071068f, 0.7071068f, 0);
    zv::DamageInfo d = playerShot();
    ASSERT_TRUE(zv::traceBullet(Ray(Vector4(0, 2, 10, 1), dir), d, 100.0f, 0, false));
    EXPECT_EQ(impacts(), (std::vector<std::string>{"Dirt", "Water"}));
    ASSERT_EQ(bottom->hits.size(), 1u);
    ASSERT_EQ(pond->hits.size(), 1u);
    EXPECT_EQ(pond->materials[0], 0u);
    EXPECT_NEAR(pond->hits[0].hitPoint.y, 0.0f, 0.01f);
    EXPECT_NEAR(d.direction.y, dir.y * 50.0f, 0.01f);
    EXPECT_NEAR(d.direction.z, dir.z * 50.0f, 0.01f);
    // A miss of the straight segment tests no water: no splash.
    log.clear();
    zv::DamageInfo up = playerShot();
    ASSERT_TRUE(zv::traceBullet(Ray(Vector4(0, 2, 10, 1), Vector4(0, 0, -1, 0)), up, 100.0f, 0, false));
    EXPECT_TRUE(impacts().empty());
}

TEST_F(BulletTraceTest, MovingBodiesGoneOwnersAndBrokenRaysAreHandledSafely) {
    zv::Ref<Target> crate = object();
    NxActor* moving = box(Vector4(0, 0, 10, 1), Vector4(1, 1, 1, 0), zv::NVX_OBJECT_GROUP, zv::pmaterial::Wood,
                          crate, true);
    ASSERT_TRUE(moving->isDynamic());
    zv::DamageInfo d = playerShot();
    ASSERT_TRUE(zv::traceBullet(Ray(Vector4(0, 0, 0, 1), Vector4(0, 0, 1, 0)), d, 0.0f, 0, false));
    EXPECT_EQ(crate->hits.size(), 1u);

    // An owner about to be deleted, then one that is gone: the shape belongs
    // to nobody, yet the impact still shows.
    crate->setLifetime(0.0f);
    ASSERT_TRUE(crate->isDeleteFlagged());
    for (int gone = 0; gone < 2; ++gone) {
        if (gone)
            crate.deleteObject();
        log.clear();
        ASSERT_TRUE(zv::traceBullet(Ray(Vector4(0, 0, 0, 1), Vector4(0, 0, 1, 0)), d, 0.0f, 0, false));
        EXPECT_EQ(impacts(), std::vector<std::string>{"Wood"});
        if (!gone)
            EXPECT_EQ(crate->hits.size(), 1u);
    }

    // Rays without a heading trace nothing; nothing odd reaches the scene.
    zv::Ref<zv::AiBrain> brain = listener(Vector4(0, 0, 5, 1));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Ray broken[] = {Ray(Vector4(0, 0, 0, 1), Vector4(0, 0, 0, 0)),
                          Ray(Vector4(0, 0, 0, 1), Vector4(nan, 0, 1, 0)),
                          Ray(Vector4(nan, 0, 0, 1), Vector4(0, 0, 1, 0))};
    for (const Ray& ray : broken) {
        log.clear();
        zv::DamageInfo shot = playerShot();
        EXPECT_TRUE(zv::traceBullet(ray, shot, 100.0f, 0, true));
        EXPECT_TRUE(impacts().empty());
        EXPECT_FALSE(brain->getFireReceiver().bulletPassed);
    }
}

TEST_F(BulletTraceTest, WithRayCastsSwitchedOffEverythingMissesButTheNoticeGoesOut) {
    zv::Ref<Target> wall = object();
    box(Vector4(0, 0, 10, 1), Vector4(5, 5, 1, 0), zv::NVX_ROOM_GROUP, zv::pmaterial::Concrete, wall);
    zv::Ref<zv::AiBrain> brain = listener(Vector4(2, 0, 5, 1));
    zv::physicsSettings.raytracing = false;
    zv::DamageInfo d = playerShot();
    EXPECT_TRUE(zv::traceBullet(Ray(Vector4(0, 0, 0, 1), Vector4(0, 0, 1, 0)), d, 100.0f, 0, true));
    zv::physicsSettings.raytracing = true;
    EXPECT_TRUE(wall->hits.empty());
    EXPECT_TRUE(impacts().empty());
    EXPECT_TRUE(brain->getFireReceiver().bulletPassed);
}

} // namespace
