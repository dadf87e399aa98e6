/*
 * Checks how key frame playback turns elapsed time into a position in the animation, finds the
 * pair of keys around it and blends the result into a pose. Most tests use the same 2 s walk,
 * whose values are linear in time, so an expected position can be read off the time. An update
 * with a null pose moves time only, and an update of 0 s writes the pose at the current time; many
 * tests combine the two. Skip flags live in the resource, not in the animator, so animators on one
 * resource share them.
 */
#include "anim/KeyFrameAnimator.h"

#include <gtest/gtest.h>

#include <cmath>

#include "AnimFiles.h"
#include "anim/Skeleton.h"
#include "tests/support/TestFolder.h"

using zv::test::AnimFrame;
using zv::test::AnimKey;

namespace {

// Rotation stays at its default. A flag of 1 marks the bone as skipped for the animator.
AnimKey at(float x, float y = 0.0f, std::uint32_t flags = 0) {
    AnimKey k;
    k.position[0] = x;
    k.position[1] = y;
    k.flags = flags;
    return k;
}

zv::Ref<zv::KeyFrameResource> resource(float length, const std::vector<AnimFrame>& frames) {
    zv::ByteArray bytes = zv::test::animBytes(length, frames);
    zv::MemReadStream in(&bytes);
    zv::Ref<zv::KeyFrameResource> r = zv::KeyFrameResource::read(in);
    // EXPECT rather than ASSERT, because a fatal assertion returns void and cannot be used in a
    // function that returns a value.
    EXPECT_TRUE(r.isValid());
    return r;
}

// Root (bone 0) and one child. The root walks from x 0 to 4 over 2 s; the
// child moves from y 0 to 2.
zv::Ref<zv::KeyFrameResource> walk() {
    return resource(2.0f, {{0.0f, {at(0), at(0, 0)}}, {1.0f, {at(2), at(0, 1)}}, {2.0f, {at(4), at(0, 2)}}});
}

zv::Ref<zv::Pose> twoBonePose() {
    // One skeleton for all calls; the poses created from it are separate, so a test can compare
    // two of them.
    static zv::Ref<zv::Skeleton> skeleton = [] {
        zv::ByteArray bytes = zv::test::skeletonBytes({{"root"}, {"arm", {0, 1, 0}, {1, 0, 0, 0}, 0}});
        zv::MemReadStream in(&bytes);
        return zv::Skeleton::read(in);
    }();
    return skeleton->createPose();
}

struct Player {
    explicit Player(const zv::Ref<zv::KeyFrameResource>& r) : animator(r) {}
    // Moves to a time by one update with a null pose.
    void seek(float time) {
        // The speed is forced to 1 so that the difference in time arrives unscaled, then put back.
        // The target should lie inside the animation, as update() wraps or holds a time beyond it.
        float speed = animator.getSpeed();
        animator.setSpeed(1.0f);
        animator.update(time - animator.getTime(), nullptr, 1.0f);
        animator.setSpeed(speed);
    }
    zv::KeyFrameAnimator animator;
};

} // namespace

TEST(KeyFrameAnimatorTest, TimeArithmetic) {
    struct Case {
        const char* what;
        bool looping;
        float start, speed, dt, expected;
        bool finished;
    };
    // On the 2 s walk 1.5 + 1 wraps to 0.5, and 7 s leave 1 after three lengths. Backwards, 0.25 -
    // 0.5 = -0.25 wraps to 1.75 even without looping; only running past the end counts as
    // finished.
    const Case cases[] = {
        {"loop wraps", true, 1.5f, 1.0f, 1.0f, 0.5f, false},
        {"loop wraps several lengths", true, 0.0f, 1.0f, 7.0f, 1.0f, false},
        {"hold at the end", false, 1.5f, 1.0f, 1.0f, 2.0f, true},
        {"backwards wraps", true, 0.25f, -1.0f, 0.5f, 1.75f, false},
        {"backwards wraps when not looping", false, 0.25f, -1.0f, 0.5f, 1.75f, false},
        {"double speed", true, 0.0f, 2.0f, 0.25f, 0.5f, false},
    };
    for (const Case& c : cases) {
        Player p(walk());
        p.animator.setLooping(c.looping);
        p.seek(c.start);
        p.animator.setSpeed(c.speed);
        p.animator.update(c.dt, nullptr, 1.0f);
        EXPECT_NEAR(p.animator.getTime(), c.expected, 1e-5f) << c.what;
        EXPECT_EQ(p.animator.isFinished(), c.finished) << c.what;
    }

    Player held(walk());
    held.animator.setLooping(false);
    held.animator.update(5.0f, nullptr, 1.0f);
    // The first update overshoots and is held at exactly 2; a further one must neither move the
    // time nor clear the finished state.
    held.animator.update(1.0f, nullptr, 1.0f);
    EXPECT_EQ(held.animator.getTime(), 2.0f);
    EXPECT_TRUE(held.animator.isFinished());
    held.animator.restart();
    EXPECT_EQ(held.animator.getTime(), 0.0f);
    EXPECT_FALSE(held.animator.isFinished());

    // Travel speed 2 and move speed 1: half as fast.
    Player travel(walk());
    travel.animator.setTravelSpeed(2.0f);
    travel.animator.setMoveSpeed(1.0f);
    // The step is scaled by move speed over travel speed: 0.5 * 1 / 2 = 0.25.
    travel.animator.update(0.5f, nullptr, 1.0f);
    EXPECT_FLOAT_EQ(travel.animator.getTime(), 0.25f);

    travel.animator.setSpeed(4.0f);
    // The duration follows the speed, 2 / 4 = 0.5 s. The ratio of move to travel speed set above
    // does not enter, or the result would be 1.
    EXPECT_FLOAT_EQ(travel.animator.getDuration(), 0.5f);
}

TEST(KeyFrameAnimatorTest, SeekPutsTheTimeExactlyWherePlayingOnWould) {
    struct Case {
        const char* what;
        bool looping;
        float time, expected;
        bool finished;
    };
    // Unlike playing backwards, a negative time does not wrap: -1 gives 0, not 1. Past the end the
    // looping flag decides, so 5 wraps to 1 while 7 is held at 2.
    const Case cases[] = {
        {"inside, kept to the bit", false, 0.7f, 0.7f, false},
        {"past the end of a loop wraps", true, 5.0f, 1.0f, false},
        {"past the end of a fall holds it", false, 7.0f, 2.0f, true},
        {"negative starts over", false, -1.0f, 0.0f, false},
        {"not a number starts over", true, std::nanf(""), 0.0f, false},
    };
    for (const Case& c : cases) {
        zv::KeyFrameAnimator seeking(walk());
        seeking.setLooping(c.looping);
        // Starts the seek from the middle of the second key pair, so that the pair left over from
        // playing has to be replaced, backwards or forwards.
        seeking.update(1.3f, nullptr, 1.0f);
        seeking.seek(c.time);
        // Compared exactly: seek() must store 0.7 as given, which adding up differences of times
        // could miss by a rounding error.
        EXPECT_EQ(seeking.getTime(), c.expected) << c.what;
        EXPECT_EQ(seeking.isFinished(), c.finished) << c.what;
        // The pose written there is the one playing on to the time writes.
        zv::Ref<zv::Pose> sought = twoBonePose(), played = twoBonePose();
        seeking.update(0.0f, sought.get(), 1.0f);
        // Played on in small steps from the start, as a game's frames do.
        zv::KeyFrameAnimator onward(walk());
        onward.setLooping(c.looping);
        // Stops while a full step would still fall short of the target, and the remainder below
        // lands on it. For a target of 0 the loop does not run and the last update writes the
        // first frame.
        while (onward.getTime() + 0.05f < c.expected)
            onward.update(0.05f, played.get(), 1.0f);
        onward.update(c.expected - onward.getTime(), played.get(), 1.0f);
        EXPECT_FLOAT_EQ(sought->bone(0).position.x, played->bone(0).position.x) << c.what;
        EXPECT_FLOAT_EQ(sought->bone(1).position.y, played->bone(1).position.y) << c.what;
    }
}

TEST(KeyFrameAnimatorTest, InterpolatesAndBlendsIntoThePose) {
    zv::Ref<zv::Pose> pose = twoBonePose();
    Player p(walk());
    // Halfway between the keys at 0 s and 1 s: the root goes from 0 to 2 and is at 1, the child
    // from 0 to 1 and is at 0.5.
    p.animator.update(0.5f, pose.get(), 1.0f);
    EXPECT_FLOAT_EQ(pose->bone(0).position.x, 1.0f);
    EXPECT_FLOAT_EQ(pose->bone(1).position.y, 0.5f);

    // Weight 0.5 from (0, 0, 0) towards a key at (2, 0, 0).
    zv::Ref<zv::Pose> blended = twoBonePose();
    blended->bone(0).position = {};
    Player half(walk());
    // At 1 s the root's key is x = 2, and half weight from the cleared position gives 0 + 0.5 * 2
    // = 1. The update of 0 s writes without moving on.
    half.seek(1.0f);
    half.animator.update(0.0f, blended.get(), 0.5f);
    EXPECT_FLOAT_EQ(blended->bone(0).position.x, 1.0f);
    // The animator's own weight multiplies in; 0 writes nothing.
    half.animator.setWeight(0.0f);
    // A value that occurs in no key, so anything written would show.
    blended->bone(0).position = {7, 7, 7};
    half.animator.update(0.0f, blended.get(), 1.0f);
    EXPECT_EQ(blended->bone(0).position.x, 7.0f);

    // Rotations are interpolated with slerp.
    AnimKey turned;
    // w = 0 and z = 1 is a half turn about z. Halfway from identity lies a quarter turn, with w
    // and z both sqrt(0.5).
    turned.rotation[0] = 0.0f;
    turned.rotation[3] = 1.0f;
    Player rot(resource(1.0f, {{0.0f, {AnimKey{}}}, {1.0f, {turned}}}));
    rot.seek(0.5f);
    rot.animator.update(0.0f, pose.get(), 1.0f);
    EXPECT_NEAR(pose->bone(0).rotation.w, std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(pose->bone(0).rotation.z, std::sqrt(0.5f), 1e-5f);
    zv::Vector4 position;
    zv::Quaternion rotation;
    ASSERT_TRUE(rot.animator.sampleBone(0, position, rotation));
    EXPECT_NEAR(rotation.z, std::sqrt(0.5f), 1e-5f);
    // The resource has keys for bone 0 only, so sampling bone 1 reports failure although the pose
    // has such a bone.
    EXPECT_FALSE(rot.animator.sampleBone(1, position, rotation));
}

TEST(KeyFrameAnimatorTest, SkippedAndMissingBonesAreLeftAlone) {
    // Bone 1 is skipped; bone 2 does not exist in the two-bone pose.
    zv::Ref<zv::KeyFrameResource> r =
        resource(1.0f, {{0.0f, {at(1), at(1, 0, 1), at(5)}}, {1.0f, {at(1), at(1, 0, 1), at(5)}}});
    zv::Ref<zv::Pose> pose = twoBonePose();
    pose->bone(1).position = {9, 9, 9};
    zv::KeyFrameAnimator animator(r);
    // One skipped bone is enough to lose opacity, since whatever lies below must still supply it.
    // A weight under 1 has the same effect, as checked at the end.
    EXPECT_FALSE(animator.isOpaque());
    animator.update(0.25f, pose.get(), 1.0f);
    EXPECT_EQ(pose->bone(0).position.x, 1.0f);
    EXPECT_EQ(pose->bone(1).position.x, 9.0f);

    zv::KeyFrameAnimator plain(walk());
    EXPECT_TRUE(plain.isOpaque());
    plain.setWeight(0.5f);
    EXPECT_FALSE(plain.isOpaque());
}

TEST(KeyFrameAnimatorTest, RootMotion) {
    zv::Ref<zv::Pose> pose = twoBonePose();
    zv::KeyFrameAnimator animator(walk());
    // Start and end are read from the first and last frame without playing. They are points with w
    // = 1, whereas a motion delta has w = 0.
    EXPECT_EQ(animator.getRootStartPosition(pose).x, 0.0f);
    EXPECT_EQ(animator.getRootEndPosition(pose).x, 4.0f);
    EXPECT_EQ(animator.getRootEndPosition(pose).w, 1.0f);
    animator.update(0.5f, pose.get(), 1.0f);
    EXPECT_FLOAT_EQ(animator.getMotionOffset().x, 1.0f);
    animator.update(0.5f, pose.get(), 1.0f);
    EXPECT_FLOAT_EQ(animator.getMotionOffset().x, 2.0f);
    // The offset went from 1 to 2 in this update, hence a delta of 1.
    EXPECT_FLOAT_EQ(animator.getMotionDelta().x, 1.0f);
    EXPECT_EQ(animator.getMotionDelta().w, 0.0f);
    // A wrap to the start reports no delta.
    animator.update(1.5f, pose.get(), 1.0f);
    EXPECT_FLOAT_EQ(animator.getTime(), 0.5f);
    EXPECT_EQ(animator.getMotionDelta().x, 0.0f);
    EXPECT_FLOAT_EQ(animator.getMotionOffset().x, 1.0f);
}

TEST(KeyFrameAnimatorTest, KeySearchAcrossTheLoopSeam) {
    // Keys at 0.5 s and 1.5 s of a 2 s loop: from 1.5 s on the pair runs
    // across the end of the loop back to the key at 0.5 s.
    zv::Ref<zv::KeyFrameResource> r = resource(2.0f, {{0.5f, {at(0)}}, {1.5f, {at(4)}}});
    zv::Ref<zv::Pose> pose = twoBonePose();
    struct Case {
        float time, x;
    };
    // The gap over the seam is 2 - 1.5 + 0.5 = 1 s, in which x falls from 4 to 0. At 1.75 s a
    // quarter has passed, giving 3; at 0.25 s three quarters, giving 1. A time exactly on a key
    // gives that key's value.
    for (const Case& c : {Case{1.0f, 2.0f}, Case{1.75f, 3.0f}, Case{0.25f, 1.0f}, Case{0.5f, 0.0f}}) {
        Player p(r);
        p.seek(c.time);
        p.animator.update(0.0f, pose.get(), 1.0f);
        EXPECT_NEAR(pose->bone(0).position.x, c.x, 1e-5f) << c.time;
    }
    // Playing forward walks the pair on from where it was.
    Player p(r);
    // Eight steps of 0.25 s add up to exactly 2, and reaching the length already wraps to 0. The
    // pair is then the one across the seam, from key 1 to key 0.
    for (int i = 0; i < 8; ++i)
        p.animator.update(0.25f, pose.get(), 1.0f);
    EXPECT_EQ(p.animator.getTime(), 0.0f);
    EXPECT_EQ(p.animator.prevKey(), 1u);
    EXPECT_EQ(p.animator.nextKey(), 0u);
}

TEST(KeyFrameAnimatorTest, DegenerateAnimationsTerminate) {
    zv::Ref<zv::Pose> pose = twoBonePose();
    // Length 0 played backwards: the time stays at 0.
    zv::KeyFrameAnimator still(resource(0.0f, {{0.0f, {at(3)}}}));
    // Adding the length until the time is no longer negative would never end here, since the
    // length is 0.
    still.setSpeed(-1.0f);
    still.update(0.5f, pose.get(), 1.0f);
    EXPECT_EQ(still.getTime(), 0.0f);
    EXPECT_EQ(pose->bone(0).position.x, 3.0f); // the single frame is played
    // A negative length does not loop either way.
    zv::KeyFrameAnimator negative(resource(-1.0f, {{0.0f, {at(3)}}}));
    negative.setLooping(false);
    negative.update(0.5f, pose.get(), 1.0f);
    EXPECT_EQ(negative.getTime(), 0.0f);

    // Frame times that do not ascend: the search gives up after one round
    // and plays a key.
    zv::KeyFrameAnimator shuffled(resource(2.0f, {{1.5f, {at(1)}}, {0.5f, {at(2)}}, {1.0f, {at(3)}}}));
    // 3 s in all, so the search also meets the wrap at 2 s. Which key is played is left open; only
    // the end of the search and the range of the time are checked.
    for (int i = 0; i < 10; ++i)
        shuffled.update(0.3f, pose.get(), 1.0f);
    EXPECT_GE(shuffled.getTime(), 0.0f);
    EXPECT_LT(shuffled.getTime(), 2.0f);

    // No frames: time moves, nothing is written.
    zv::KeyFrameAnimator empty(resource(1.0f, {}));
    // Marks the position, so that a write from an animation without frames would show.
    pose->bone(0).position = {8, 8, 8};
    empty.update(0.5f, pose.get(), 1.0f);
    EXPECT_EQ(empty.getTime(), 0.5f);
    EXPECT_EQ(pose->bone(0).position.x, 8.0f);
    zv::Vector4 position;
    zv::Quaternion rotation;
    EXPECT_FALSE(empty.sampleBone(0, position, rotation));
    EXPECT_EQ(empty.getRootEndPosition(pose).x, 0.0f);

    // A time that is not a number starts again from 0.
    zv::KeyFrameAnimator lost(walk());
    lost.update(NAN, pose.get(), 1.0f);
    EXPECT_EQ(lost.getTime(), 0.0f);
    // Must be reduced without counting lengths off one at a time: 1e30 - 2 rounds back to 1e30 in
    // a float, so such a loop would not end. The same holds for the negative direction below.
    lost.update(1e30f, pose.get(), 1.0f);
    EXPECT_GE(lost.getTime(), 0.0f);
    EXPECT_LE(lost.getTime(), 2.0f);
    lost.setSpeed(-1.0f);
    lost.update(1e30f, pose.get(), 1.0f);
    EXPECT_GE(lost.getTime(), 0.0f);
    EXPECT_LE(lost.getTime(), 2.0f);
}

TEST(KeyFrameAnimatorTest, SubSkeletonRestrictionIsShared) {
    zv::Ref<zv::KeyFrameResource> r = walk();
    zv::Ref<zv::Pose> pose = twoBonePose();
    zv::KeyFrameAnimator upper(r), other(r);
    // Sets the skip flag on bones outside the part that starts at arm and clears it inside. As the
    // flags belong to the resource, other is restricted too, although it was never asked.
    upper.restrictToSubSkeleton("arm", pose);
    EXPECT_EQ(r->boneFlags(0), 1);
    EXPECT_EQ(r->boneFlags(1), 0);
    EXPECT_FALSE(other.isOpaque());
    pose->bone(0).position = {9, 9, 9};
    // The root keeps its marker value while the arm is animated as usual, to 0.5 at 0.5 s.
    other.update(0.5f, pose.get(), 1.0f);
    EXPECT_EQ(pose->bone(0).position.x, 9.0f);
    EXPECT_FLOAT_EQ(pose->bone(1).position.y, 0.5f);
    // A bone the skeleton lacks leaves every bone skipped.
    upper.restrictToSubSkeleton("tail", pose);
    // The root was skipped already; now the arm is as well, so the skip flag is common to both.
    EXPECT_EQ(r->flagsAnd(), 1u);
}

TEST(KeyFrameAnimatorTest, CloneAndCreate) {
    zv::KeyFrameAnimator original(walk());
    original.setLooping(false);
    original.setSpeed(2.0f);
    original.setTravelSpeed(3.0f);
    original.setMoveSpeed(1.0f);
    original.setWeight(0.5f);
    original.update(0.5f, nullptr, 1.0f);
    // Looping, speed, travel speed and weight carry over; move speed goes back to -1 and time to
    // 0. The resource is shared, not copied, so restricting a clone to part of the skeleton
    // changes the original as well.
    zv::Ref<zv::Animator> copy = original.clone();
    EXPECT_FALSE(copy->isLooping());
    EXPECT_EQ(copy->getSpeed(), 2.0f);
    EXPECT_EQ(copy->getTravelSpeed(), 3.0f);
    EXPECT_EQ(copy->getMoveSpeed(), -1.0f);
    EXPECT_EQ(copy->getWeight(), 0.5f);
    EXPECT_EQ(copy->getTime(), 0.0f);
    EXPECT_EQ(static_cast<zv::KeyFrameAnimator*>(copy.get())->resource().get(), original.resource().get());

    // The cache is shared by the whole test program. Emptying it first makes create() read the
    // file written below, and emptying it again at the end keeps that resource from later tests.
    zv::KeyFrameResource::clearCache();
    zv::test::TestFolder folder("keyframe-animator", true);
    folder.write("walk.anim",
                 zv::test::asString(zv::test::animBytes(2.0f, {{0.0f, {at(0)}}, {2.0f, {at(4)}}})));
    zv::Ref<zv::Animator> created = zv::KeyFrameAnimator::create("walk.anim");
    ASSERT_TRUE(created.isValid());
    EXPECT_STREQ(created->getName(), "walk.anim");
    zv::test::LogCapture errors(zv::errorLog);
    // A file that cannot be opened gives an empty handle and one line in the error log, so callers
    // have to check the handle.
    EXPECT_TRUE(zv::KeyFrameAnimator::create("x.anim").isNull());
    EXPECT_EQ(errors.text(), "KeyFrameAnimator: cant open file x.anim\n");
    zv::KeyFrameResource::clearCache();
}
