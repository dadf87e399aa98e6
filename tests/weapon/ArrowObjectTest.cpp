// Arrows: the contact's outcome by what was touched, the bounce, and the
// bow's shot without an arrow mesh.

#include "weapon/ArrowObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "character/AnimatedCharacter.h"
#include "physics/CollisionGroups.h"
#include "physics/PhysicsNode.h"
#include "physics/PhysicsWorld.h"
#include "tests/character/PlayerFixture.h"
#include "tests/world/WorldFixture.h"
#include "tools/content/PlayerWeapons.h"
#include "weapon/ArrowWeapon.h"

namespace {

using zv::Vector4;

TEST(ArrowObjectTest, MetalWaterConcreteFutureNoneAndUnknownMaterialsThrowArrowsBack) {
    const struct {
        std::uint16_t material;
        bool bounces;
        float depth;
    } cases[] = {{0, true, 0.0f},  {1, false, 0.8f},  {2, true, 0.0f},   {3, false, 1.0f},  {4, false, 1.6f},
                 {5, true, 0.0f},  {6, true, 0.0f},   {7, false, 1.6f},  {8, false, 2.0f},  {9, false, 0.5f},
                 {10, false, 1.6f}, {11, true, 0.0f}, {12, false, 1.6f}, {13, true, 0.0f}, {400, true, 0.0f}};
    for (const auto& c : cases) {
        float depth = -1.0f;
        EXPECT_EQ(zv::ArrowObject::bouncesOff(c.material, depth), c.bounces) << c.material;
        EXPECT_EQ(depth, c.depth) << c.material;
    }
}

TEST(ArrowObjectTest, ABounceRemovesTheNormalVelocityAndAZeroNormalGivesNoPush) {
    const Vector4 v(3.0f, -4.0f, 0.0f, 0.0f);
    const Vector4 push = zv::ArrowObject::bouncePush(v, Vector4(0.0f, 2.0f, 0.0f, 0.0f), 0.5f);
    EXPECT_FLOAT_EQ(push.x, 0.0f);
    EXPECT_FLOAT_EQ(push.y, 4.0f);
    EXPECT_FLOAT_EQ(push.z, 0.0f);
    const Vector4 none = zv::ArrowObject::bouncePush(v, Vector4(), 0.5f);
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(none.y, 0.0f);
    EXPECT_EQ(none.z, 0.0f);
}

TEST(ArrowObjectTest, OrientingPointsTheSecondAxisAgainstTheFlightAndIgnoresATinyDirection) {
    zv::ArrowObject arrow;
    arrow.orient(Vector4(0.0f, 0.0f, 5.0f, 0.0f));
    const Vector4 y = arrow.localMatrix.column(1);
    EXPECT_NEAR(y.z, -1.0f, 1e-6f);
    const Vector4 x = arrow.localMatrix.column(0), z = arrow.localMatrix.column(2);
    EXPECT_NEAR(x.x * y.x + x.y * y.y + x.z * y.z, 0.0f, 1e-6f);
    EXPECT_NEAR(z.x * y.x + z.y * y.y + z.z * y.z, 0.0f, 1e-6f);
    const zv::Matrix4 before = arrow.localMatrix;
    arrow.orient(Vector4(0.01f, 0.0f, 0.0f, 0.0f));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(arrow.localMatrix.M[i], before.M[i]);
    // Along its own first axis: still a frame, no NaN.
    arrow.localMatrix.setIdentity();
    arrow.orient(Vector4(-1.0f, 0.0f, 0.0f, 0.0f));
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(std::isfinite(arrow.localMatrix.M[i]));
}

// A level object that keeps every hit it takes.
class Struck : public worldtest::TestObject {
public:
    explicit Struck(zv::ObjectKind kind) : mKind(kind) {}
    zv::ObjectKind getKind() const override { return mKind; }
    void applyDamage(zv::DamageInfo& damage, void* extra) override {
        (void)extra;
        hits.push_back(damage);
    }
    std::vector<zv::DamageInfo> hits;

private:
    zv::ObjectKind mKind;
};

// Arrows meeting boxes over the player fixture's floor.
class ArrowContactTest : public playertest::PlayerFixture {
protected:
    void TearDown() override {
        playertest::PlayerFixture::TearDown();
        mUserData.clear();
    }

    // A static box at c owned by a new object of the kind, its shape of the
    // material.
    NxActor* block(const Vector4& c, zv::ObjectKind kind, std::uint16_t material, zv::Ref<Struck>& owner) {
        owner = worldtest::adopt(new Struck(kind));
        return block(c, material, owner);
    }

    // A static box at c owned by the object, its shape of the material.
    NxActor* block(const Vector4& c, std::uint16_t material, const zv::Ref<zv::Object>& owner,
                   const NxVec3& halfSize = NxVec3(1.0f, 1.0f, 1.0f)) {
        owner->setPosition(Vector4(c.x, c.y, c.z, 1.0f));
        NxBoxShapeDesc shape;
        shape.dimensions = halfSize;
        shape.group = zv::NVX_OBJECT_GROUP;
        shape.materialIndex = material;
        NxActorDesc desc;
        desc.shapes.push_back(&shape);
        desc.globalPose.t = NxVec3(c.x, c.y, c.z);
        NxActor* actor = zv::createActor(desc);
        EXPECT_NE(actor, nullptr);
        if (actor) {
            mUserData.push_back(std::make_unique<zv::ActorUserData>());
            mUserData.back()->set(owner.weak(), owner.weak());
            actor->userData = mUserData.back().get();
        }
        return actor;
    }

    // An arrow flying along +z (its second axis against the flight).
    static zv::Ref<zv::ArrowObject> arrowFlyingAlongZ() {
        zv::Ref<zv::ArrowObject> arrow = worldtest::adopt(new zv::ArrowObject);
        arrow->orient(Vector4(0.0f, 0.0f, 1.0f, 0.0f));
        arrow->damage.amount = 120.0f;
        return arrow;
    }

private:
    std::vector<std::unique_ptr<zv::ActorUserData>> mUserData;
};

TEST_F(ArrowContactTest, AContactWithoutPointsRemovesTheArrowAtTheEndOfTheFrame) {
    zv::Ref<Struck> self, wall;
    NxActor* own = block(Vector4(0, 5, 0, 0), 98, 3, self);
    NxActor* other = block(Vector4(0, 5, 10, 0), 99, 3, wall);
    zv::Ref<zv::ArrowObject> arrow = arrowFlyingAlongZ();
    NxContactPair pair;
    pair.actors[0] = other;
    pair.actors[1] = own;
    arrow->onContact(pair, NX_NOTIFY_ON_START_TOUCH);
    EXPECT_TRUE(arrow->isDeleteFlagged());
    EXPECT_TRUE(wall->hits.empty());
}

TEST_F(ArrowContactTest, TheTouchedMaterialOrACharacterDecidesBetweenStickingAndBouncing) {
    const struct {
        zv::ObjectKind kind;
        std::uint16_t material;
        bool bounced;
        float lifetime;
    } cases[] = {
        {99, 3, false, 20.0f},                 // wood: stuck for "arrow.life"
        {99, 2, true, 5.0f},                   // metal: thrown back
        {99, 6, true, 5.0f},                   // concrete
        {zv::npcObjectKind, 2, false, 0.15f}, // a character, whatever his shape is made of
    };
    for (const auto& c : cases) {
        zv::Ref<Struck> self, target;
        NxActor* own = block(Vector4(0, 5, 0, 0), 98, 3, self);
        NxActor* other = block(Vector4(0, 5, 10, 0), c.kind, c.material, target);
        zv::Ref<zv::ArrowObject> arrow = arrowFlyingAlongZ();
        NxContactPair pair;
        pair.actors[0] = other;
        pair.actors[1] = own;
        pair.pointCount = 2;
        pair.points[0].position = NxVec3(0.0f, 5.0f, 9.0f);
        pair.points[0].normal = NxVec3(0.0f, 0.0f, -1.0f);
        pair.points[1].position = NxVec3(0.0f, 5.0f, 30.0f);
        arrow->onContact(pair, NX_NOTIFY_ON_START_TOUCH);
        EXPECT_FALSE(arrow->armed) << c.material;
        EXPECT_EQ(arrow->bounced, c.bounced) << c.material;
        EXPECT_FLOAT_EQ(arrow->getLifetime(), c.lifetime) << c.material;
        // The nearest point was taken; a stuck arrow damages what it hit.
        EXPECT_NEAR(arrow->contactNormal.z, -1.0f, 1e-6f);
        ASSERT_EQ(target->hits.size(), c.bounced ? 0u : 1u) << c.material;
        if (!c.bounced) {
            EXPECT_EQ(target->hits[0].type, zv::damageArrow);
            EXPECT_EQ(target->hits[0].amount, 120.0f);
        }
        // Only the first contact counts.
        arrow->onContact(pair, NX_NOTIFY_ON_START_TOUCH);
        EXPECT_EQ(target->hits.size(), c.bounced ? 0u : 1u);
    }
}

// A non-player character with a body of its own: it keeps the arrows that
// stick in it.
class ArrowTarget : public zv::AnimatedCharacter {
public:
    zv::ObjectKind getKind() const override { return zv::npcObjectKind; }
    std::int32_t getStance() const override { return 0; }
    void applyDamage(zv::DamageInfo&, void*) override { ++hits; }
    int hits = 0;
};

TEST_F(ArrowContactTest, ACharacterKeepsTheLastArrowThatStuckInHim) {
    zv::Ref<Struck> self;
    NxActor* own = block(Vector4(0, 5, 0, 0), 98, 3, self);
    zv::Ref<ArrowTarget> target = worldtest::adopt(new ArrowTarget);
    NxActor* body = block(Vector4(0, 5, 10, 0), 3, target);
    NxContactPair pair;
    pair.actors[0] = body;
    pair.actors[1] = own;
    pair.pointCount = 1;
    pair.points[0].position = NxVec3(0.0f, 5.0f, 9.0f);
    pair.points[0].normal = NxVec3(0.0f, 0.0f, -1.0f);
    zv::Ref<zv::ArrowObject> first = arrowFlyingAlongZ(), second = arrowFlyingAlongZ();
    first->onContact(pair, NX_NOTIFY_ON_START_TOUCH);
    EXPECT_EQ(target->stuckArrow.get(), first.get());
    EXPECT_FLOAT_EQ(first->getLifetime(), 0.15f);
    second->onContact(pair, NX_NOTIFY_ON_START_TOUCH);
    EXPECT_EQ(target->stuckArrow.get(), second.get());
    EXPECT_EQ(target->hits, 2);
}

TEST_F(ArrowContactTest, ALaunchedArrowLiesAlongItsShotFromItsFirstStep) {
    // The arrow is longer than a man is tall: shot level at 1.2 m over the
    // floor, it must not take its first step upright and strike the floor.
    content::writeArrow();
    // Ground that takes arrows (the fixture's floor has no owner to hit).
    const zv::Ref<Struck> ground = worldtest::adopt(new Struck(2));
    block(Vector4(0.0f, -1.0f, 0.0f, 0.0f), 3, ground, NxVec3(100.0f, 1.0f, 100.0f));
    for (const float dt : {1.0f / 60.0f, 0.1f, 0.3f}) {
        zv::Ray ray;
        ray.origin = Vector4(0.0f, 1.2f, 0.0f, 1.0f);
        ray.direction = Vector4(1.0f, 0.0f, 0.0f, 0.0f);
        zv::Ref<zv::ArrowObject> arrow = zv::ArrowWeapon::spawnArrow(ray, 75.0f, zv::DamageInfo());
        ASSERT_TRUE(arrow.isValid());
        for (int i = 0; i < 3; ++i)
            frame(dt);
        EXPECT_TRUE(arrow->armed) << "frames of " << dt << " s";
        EXPECT_GT(arrow->getPosition().x, 1.0f) << "frames of " << dt << " s";
        EXPECT_GT(arrow->getPosition().y, 0.5f) << "frames of " << dt << " s";
        arrow->removeFromLevel();
        arrow.deleteObject();
    }
}

TEST_F(ArrowContactTest, ABowShotThatMakesNoArrowSpendsNoRound) {
    // The test has no content: the arrow's mesh is missing.
    zv::ArrowWeapon bow;
    bow.loadedAmmo = 3;
    bow.fireShot();
    EXPECT_EQ(bow.loadedAmmo, 3);
}

} // namespace
