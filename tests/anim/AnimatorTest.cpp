/*
 * Checks the quaternion maths and the animators that act on a single bone: a wince, which turns a
 * bone and decays, and a stare, which turns it towards a target. Both work on top of the rotation
 * already in the pose, so the tests put the bone back to identity before an update whose result
 * they measure. The angles are expected as quaternions, which hold the cosine and sine of half the
 * turn.
 */
#include "anim/Animator.h"

#include <gtest/gtest.h>

#include <cmath>

#include "AnimFiles.h"
#include "anim/Skeleton.h"
#include "tests/support/TestFolder.h"

using zv::test::SkelBone;

namespace {

using zv::pi;

// Compares component by component, w first, so q and -q count as different although they are the
// same rotation. The slerp tests rely on this to check the sign of the result.
void expectQuat(const zv::Quaternion& q, float w, float x, float y, float z, float tolerance = 1e-5f) {
    EXPECT_NEAR(q.w, w, tolerance);
    EXPECT_NEAR(q.x, x, tolerance);
    EXPECT_NEAR(q.y, y, tolerance);
    EXPECT_NEAR(q.z, z, tolerance);
}

// pelvis (root) with a neck and a head on top.
zv::Ref<zv::Pose> figure() {
    // The last number of a bone is the index of its parent, which comes earlier in the list: neck
    // hangs on 0, head on 1.
    static zv::Ref<zv::Skeleton> skeleton = [] {
        zv::ByteArray bytes = zv::test::skeletonBytes(
            {{"pelvis"}, {"neck", {0, 1, 0}, {1, 0, 0, 0}, 0}, {"head", {0, 0.5f, 0}, {1, 0, 0, 0}, 1}});
        zv::MemReadStream in(&bytes);
        return zv::Skeleton::read(in);
    }();
    return skeleton->createPose();
}

} // namespace

TEST(QuaternionTest, SlerpEndsSignsAndLength) {
    const float h = std::sqrt(0.5f);
    const zv::Quaternion a{h, h, 0, 0};
    const zv::Quaternion minusA{-h, -h, 0, 0};
    zv::Quaternion out;
    // a and -a have a dot product of -1. Once one is flipped they coincide and the midpoint is a
    // itself; without the flip a plain average would be the zero quaternion.
    zv::Quaternion::slerp(a, minusA, 0.5f, out); // the near branch with the sign flip
    expectQuat(out, h, h, 0, 0);

    const zv::Quaternion b{h, 0, h, 0}; // 90 degrees apart from a
    zv::Quaternion::slerp(a, b, 0.0f, out);
    expectQuat(out, a.w, a.x, a.y, a.z);
    zv::Quaternion::slerp(a, b, 1.0f, out);
    expectQuat(out, b.w, b.x, b.y, b.z);
    zv::Quaternion::slerp(a, b, 0.5f, out);
    const float len = std::sqrt(out.w * out.w + out.x * out.x + out.y * out.y + out.z * out.z);
    EXPECT_NEAR(len, 1.0f, 1e-5f);
    // a and b differ only in having x and y swapped, so the midpoint must hold equal shares of
    // both.
    EXPECT_NEAR(out.x, out.y, 1e-6f);

    // A quarter of the way from identity to a half turn about z: 45 degrees.
    const zv::Quaternion identity;
    zv::Quaternion::slerp(identity, {0, 0, 0, 1}, 0.25f, out);
    expectQuat(out, std::cos(pi / 8), 0, 0, std::sin(pi / 8));
    // The shorter arc: towards -q from the other side.
    zv::Quaternion::slerp(identity, {-std::cos(pi / 4), 0, 0, -std::sin(pi / 4)}, 1.0f, out);
    expectQuat(out, std::cos(pi / 4), 0, 0, std::sin(pi / 4));
}

TEST(QuaternionTest, PremultiplyAndAxisAngle) {
    zv::Quaternion q;
    q.setAxisAngle(pi / 2, {0, 0, 1, 0});
    expectQuat(q, std::cos(pi / 4), 0, 0, std::sin(pi / 4));
    zv::Quaternion turnX;
    turnX.setAxisAngle(pi / 2, {1, 0, 0, 0});
    zv::Quaternion expected;
    // multiply() takes the result first, then left and right factor. A tolerance of 0 demands that
    // premultiply() gives exactly the same numbers.
    zv::Quaternion::multiply(expected, turnX, q);
    q.premultiply(turnX);
    expectQuat(q, expected.w, expected.x, expected.y, expected.z, 0.0f);
    // q x this differs from this x q.
    zv::Quaternion other;
    zv::Quaternion::multiply(other, expected, turnX);
    EXPECT_GT(std::fabs(other.z - q.z) + std::fabs(other.y - q.y), 0.1f);
}

TEST(BoneAnimatorTest, NullAnimator) {
    zv::Ref<zv::Animator> null = zv::NullAnimator::create();
    EXPECT_TRUE(null->isNull());
    EXPECT_TRUE(null->isFinished());
    EXPECT_FALSE(null->isWince());
    EXPECT_EQ(null->getDuration(), -1.0f);
    EXPECT_EQ(null->getName(), nullptr);
    // The speeds set here must not show up in the clone, which reports the defaults: speed 1, and
    // -1 for travel and move speed.
    null->setSpeed(2.0f);
    null->setTravelSpeed(3.0f);
    zv::Ref<zv::Animator> copy = null->clone();
    EXPECT_EQ(copy->getSpeed(), 1.0f);
    EXPECT_EQ(copy->getTravelSpeed(), -1.0f);
    EXPECT_EQ(copy->getMoveSpeed(), -1.0f);
    EXPECT_TRUE(copy->isNull());
}

TEST(BoneAnimatorTest, WinceTurnsOnceAndDecays) {
    zv::Ref<zv::Pose> pose = figure();
    // The axis is deliberately not of unit length and carries a stray w. The expected turn is
    // still 45 degrees about z, so neither may affect the result.
    zv::Ref<zv::Animator> wince = zv::WinceAnimator::create("neck", pose, 45.0f, {0, 0, 2, 7});
    ASSERT_TRUE(wince.isValid());
    EXPECT_TRUE(wince->isWince());
    EXPECT_TRUE(wince->isFinished()); // at rest until restarted
    wince->update(0.1f, pose.get(), 1.0f);
    expectQuat(pose->bone(1).rotation, 1, 0, 0, 0);

    wince->restart();
    EXPECT_FALSE(wince->isFinished());
    // The turn is applied before the decay: this update still rotates by the full 45 degrees and
    // only then lowers the amount to exp(-4 * 0.1).
    wince->update(0.1f, pose.get(), 1.0f);
    expectQuat(pose->bone(1).rotation, std::cos(pi / 8), 0, 0, std::sin(pi / 8));
    auto* w = static_cast<zv::WinceAnimator*>(wince.get());
    EXPECT_NEAR(w->wince(), std::exp(-0.4f), 1e-6f);

    // Weight 0 turns nothing but still decays; no pose: nothing at all.
    pose->bone(1).rotation = {};
    wince->update(0.1f, pose.get(), 0.0f);
    expectQuat(pose->bone(1).rotation, 1, 0, 0, 0);
    EXPECT_NEAR(w->wince(), std::exp(-0.8f), 1e-6f);
    wince->update(0.1f, nullptr, 1.0f);
    EXPECT_NEAR(w->wince(), std::exp(-0.8f), 1e-6f);
    // Another 2 s bring the amount to about exp(-8.8), or 0.00015, which counts as finished; an
    // exponential never reaches 0 by itself.
    for (int i = 0; i < 20; ++i)
        wince->update(0.1f, pose.get(), 0.0f);
    EXPECT_TRUE(wince->isFinished());

    // The clone takes over the bone but not the speed of 3.
    wince->setSpeed(3.0f);
    wince->restart();
    zv::Ref<zv::Animator> copy = wince->clone();
    EXPECT_EQ(copy->getSpeed(), 1.0f);
    EXPECT_FALSE(copy->isFinished());
    EXPECT_EQ(static_cast<zv::WinceAnimator*>(copy.get())->boneIndex(), 1);
}

TEST(BoneAnimatorTest, MissingBonesAreReported) {
    zv::Ref<zv::Pose> pose = figure();
    // Has to exist before the animators are created, since their messages are compared as one
    // text. The two types differ on a missing bone: the wince is created with index -1, the stare
    // yields an empty handle.
    zv::test::LogCapture errors(zv::errorLog);
    zv::Ref<zv::Animator> wince = zv::WinceAnimator::create("tail", pose, 45.0f, {1, 0, 0, 0});
    ASSERT_TRUE(wince.isValid());
    EXPECT_EQ(static_cast<zv::WinceAnimator*>(wince.get())->boneIndex(), -1);
    wince->restart();
    wince->update(0.1f, pose.get(), 1.0f); // decays, turns nothing
    EXPECT_TRUE(zv::StareAnimator::create("tail", pose).isNull());
    EXPECT_EQ(errors.text(),
              "Cannot find bone tail for WinceAnimator!\nCannot create StareAnimator for bone tail!\n");
}

TEST(BoneAnimatorTest, StareTurnsTheBoneTowardsATargetInReach) {
    zv::Ref<zv::Pose> pose = figure();
    zv::Ref<zv::Animator> stare = zv::StareAnimator::create("head", pose);
    ASSERT_TRUE(stare.isValid());
    auto* s = static_cast<zv::StareAnimator*>(stare.get());
    // A unit vector, as 0.25 + 0.75 = 1, turned 30 degrees from z towards x. The expected rotation
    // about y therefore uses half of that, pi / 12.
    const zv::Vector4 target{0.5f, 0.0f, std::sqrt(0.75f), 0.0f}; // 30 degrees to the side
    stare->setTarget(&target);
    for (int i = 0; i < 60; ++i) {
        pose->bone(2).rotation = {}; // lower channels write the animated rotation every frame
        stare->update(0.1f, pose.get(), 1.0f);
    }
    EXPECT_FLOAT_EQ(s->amount(), 1.0f);
    expectQuat(pose->bone(2).rotation, std::cos(pi / 12), 0, std::sin(pi / 12), 0, 1e-3f);

    // Straight behind: the amount falls to 0 within half a second and the
    // bone keeps its animated rotation.
    const zv::Vector4 behind{0, 0, -1, 0};
    stare->setTarget(&behind);
    for (int i = 0; i < 40; ++i) {
        pose->bone(2).rotation = {};
        stare->update(0.1f, pose.get(), 1.0f);
    }
    EXPECT_EQ(s->amount(), 0.0f);
    expectQuat(pose->bone(2).rotation, 1, 0, 0, 0);
    // Unlike a wince, a stare is not finished when its amount is 0.
    EXPECT_FALSE(stare->isFinished());

    zv::Ref<zv::Animator> copy = stare->clone();
    EXPECT_EQ(static_cast<zv::StareAnimator*>(copy.get())->amount(), 0.0f);
}
