/*
 * Checks how a Squib places a copy of its effect and lets it follow an object. The squib tests
 * spawn with an empty pool, so no sound is involved, and read the result from the effect's
 * instances and from attachmentCount. Spawn attaches a copy only when there is an object and the
 * copy has systems; update moves the copy with the object and drops the attachment once either is
 * gone.
 */
#include "effects/Squib.h"

#include <gtest/gtest.h>

#include <cmath>

#include "EffectFixture.h"
#include "effects/PSystemPool.h"
#include "sound/SoundPool.h"
#include "world/MatrixObject.h"

namespace {

using zv::PEffect;
using zv::PSystem;
using zv::Ref;
using zv::Squib;
using zv::Vector4;

// A level object that stands where it is put.
class Target : public zv::MatrixObject {
public:
    zv::ObjectKind getKind() const override { return 30; }
};

class SquibTest : public zv::test::EffectTest {
protected:
    Ref<PEffect> localEffect() {
        folder.write("local.part", std::string(zv::test::endlessGlow) + "RelativeSpace\n");
        return effectOf("System local.part System glow.part CacheSize 2", "squib.pfx");
    }
};

// Components are looked at in the order x, y, z: (1, 1, 0) has its first zero in z and gives (0,
// 0, 1), while the zero vector stops at x and gives (1, 0, 0).
TEST(VectorPerpendicular, TheFirstZeroComponentChoosesTheAxis) {
    struct Case {
        Vector4 d;
        Vector4 expected;
    } cases[] = {
        {{0, 1, 0, 0}, {1, 0, 0, 0}},
        {{1, 1, 0, 0}, {0, 0, 1, 0}},
        {{1, 0, 1, 0}, {0, 1, 0, 0}},
        {{0, 0, 0, 0}, {1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const Vector4 p = c.d.perpendicular();
        EXPECT_EQ(p.x, c.expected.x);
        EXPECT_EQ(p.y, c.expected.y);
        EXPECT_EQ(p.z, c.expected.z);
        EXPECT_EQ(p.w, 0.0f);
    }
    // No zero component: a unit vector at right angles.
    const Vector4 d(1.0f, 2.0f, 3.0f, 0.0f);
    const Vector4 p = d.perpendicular();
    EXPECT_NEAR(p.x * d.x + p.y * d.y + p.z * d.z, 0.0f, 1e-6f);
    EXPECT_NEAR(p.length(), 1.0f, 1e-6f);
    // With x = y the right angle gives 3x + 3z = 0, so z = -x, and unit length makes x about 0.577
    // in size.
    EXPECT_EQ(p.x, p.y);
}

TEST_F(SquibTest, TheEffectsYAxisFollowsTheDirection) {
    Ref<Squib> squib = Squib::create(effectOf("System glow.part"), Ref<zv::SoundPool>());
    const Vector4 d = Vector4(1.0f, 1.0f, 0.0f, 0.0f).normalized();
    squib->spawn(Vector4(2, 3, 4, 1), d, Ref<zv::Object>());
    ASSERT_EQ(squib->getEffect()->instances.count, 1u);
    const zv::Matrix4& m = squib->getEffect()->instances[0]->systems[0]->emitterMatrix;
    // M[4..6] hold the y axis, M[0..2] the x axis and M[12..14] the position; d is about (0.707,
    // 0.707, 0).
    EXPECT_FLOAT_EQ(m.M[4], d.x);
    EXPECT_FLOAT_EQ(m.M[5], d.y);
    EXPECT_FLOAT_EQ(m.M[6], d.z);
    EXPECT_EQ(m.M[0], 0.0f);
    EXPECT_EQ(m.M[2], 1.0f) << "x is (0, 0, 1): the direction has no z";
    EXPECT_EQ(m.M[12], 2.0f);
    EXPECT_EQ(m.M[14], 4.0f);
    EXPECT_EQ(squib->attachmentCount(), 0u) << "nothing to follow";
}

TEST_F(SquibTest, AFollowedObjectCarriesTheCopyUntilItIsReleased) {
    Ref<Squib> squib = Squib::create(localEffect(), Ref<zv::SoundPool>());
    Ref<Target> target(new Target);
    zv::Matrix4 start;
    start.M[12] = 10.0f;
    target->setTransform(start);
    squib->spawn(Vector4(10, 1, 0, 1), Vector4(0, 1, 0, 0), target);
    ASSERT_EQ(squib->attachmentCount(), 1u);
    const zv::PEffectInstance& copy = *squib->getEffect()->instances[0];
    ASSERT_EQ(copy.systems.count, 2u);
    PSystem& local = *copy.systems[0];
    PSystem& world = *copy.systems[1];
    ASSERT_TRUE(local.localSpace);
    // Spawn point and object both have x = 10, so the offset in the object's frame is 10 - 10 = 0
    // in x and 1 in y. Added to the object's later x = 20, it puts the world system at (20, 1).
    EXPECT_FLOAT_EQ(local.emitterMatrix.M[12], 0.0f) << "a local system's emitter sits in the object's frame";
    EXPECT_FLOAT_EQ(local.emitterMatrix.M[13], 1.0f);

    zv::Matrix4 moved;
    moved.M[12] = 20.0f;
    target->setTransform(moved);
    squib->update(0.05f);
    EXPECT_FLOAT_EQ(local.localMatrix.M[12], 20.0f);
    EXPECT_FLOAT_EQ(world.emitterMatrix.M[12], 20.0f) << "the other systems are moved with the object";
    EXPECT_FLOAT_EQ(world.emitterMatrix.M[13], 1.0f);

    // Nobody else holds the object: the attachment goes, the copy runs on
    // where it was last put.
    target.release();
    squib->update(0.05f);
    EXPECT_EQ(squib->attachmentCount(), 0u);
    EXPECT_EQ(squib->getEffect()->instances.count, 1u);
    EXPECT_FLOAT_EQ(world.emitterMatrix.M[12], 20.0f);
}

TEST_F(SquibTest, AnAttachmentEndsWithItsCopy) {
    Ref<Squib> squib = Squib::create(effectOf("System burst.part"), Ref<zv::SoundPool>());
    Ref<Target> target(new Target);
    squib->spawn(Vector4(0, 0, 0, 1), Vector4(0, 1, 0, 0), target);
    ASSERT_EQ(squib->attachmentCount(), 1u);
    for (int i = 0; i < 40; ++i)
        squib->update(0.05f);
    EXPECT_EQ(squib->getEffect()->instances.count, 0u);
    // The loop ran 40 steps of 0.05, 2 seconds, to let the burst end. One more update comes before
    // the attachment is counted, since it is update that drops it.
    squib->update(0.05f);
    EXPECT_EQ(squib->attachmentCount(), 0u);
}

TEST_F(SquibTest, ACopyWithoutSystemsIsNotAttached) {
    Ref<Squib> squib = Squib::create(effectOf("System burst.part Chance 0"), Ref<zv::SoundPool>());
    // A fixed random state makes the Chance draw the same on every run.
    zv::globalRandom.state = 1;
    Ref<Target> target(new Target);
    squib->spawn(Vector4(0, 0, 0, 1), Vector4(0, 1, 0, 0), target);
    EXPECT_EQ(squib->attachmentCount(), 0u);
}

} // namespace
