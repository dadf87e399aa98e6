/*
 * Checks how bone modifiers edit a pose in place: what a mode does to a bone's local rotation or
 * position, and which list entries are applied, skipped or dropped. The tests build a fresh pose
 * from one shared three-bone skeleton, hand modifiers to an animator through addModifier, run
 * update and read the pose back. The modifier handle stays with the caller, so a test can change
 * or delete the object after adding it, and the next update sees that. The last test runs the
 * animator as the upper channel of a mixer.
 */
#include "anim/ModifyAnimator.h"

#include <gtest/gtest.h>

#include <cmath>

#include "AnimFiles.h"
#include "AnimProbe.h"
#include "anim/AnimMixer.h"
#include "anim/Skeleton.h"

namespace {

// Three bones in a chain.
zv::Ref<zv::Pose> chainPose() {
    // Built on the first call and kept by the static handle. Each call returns a new pose, so
    // edits in one test never reach another.
    static zv::Ref<zv::Skeleton> skeleton = [] {
        // The stream takes the address of these bytes, so they have to outlive the read below.
        zv::ByteArray bytes = zv::test::skeletonBytes(
            {{"root"}, {"gun", {0, 1, 0}, {1, 0, 0, 0}, 0}, {"marble", {0, 0, 1}, {1, 0, 0, 0}, 1}});
        zv::MemReadStream in(&bytes);
        return zv::Skeleton::read(in);
    }();
    return skeleton->createPose();
}

zv::Ref<zv::BoneModifier> modifier(std::int16_t bone, std::int32_t mode, bool enabled = true) {
    zv::Ref<zv::BoneModifier> m(new zv::BoneModifier);
    m->boneIndex = bone;
    m->mode = mode;
    m->enabled = enabled;
    return m;
}

// The cast is unchecked: pass only handles that came from ModifyAnimator::create.
zv::ModifyAnimator& modifyOf(const zv::Ref<zv::Animator>& a) {
    return *static_cast<zv::ModifyAnimator*>(a.get());
}

} // namespace

TEST(ModifyAnimatorTest, ModesChangeTheLocalTransform) {
    const float h = std::sqrt(0.5f);
    const zv::Quaternion bone{h, h, 0, 0}; // 90 degrees about x
    const zv::Quaternion turn{h, 0, 0, h}; // 90 degrees about z
    // Both products have w, x and z at 0.5 and differ just in the sign of y, so the y check is
    // what tells mode 0 from mode 1.
    zv::Quaternion turnThenBone, boneThenTurn;
    zv::Quaternion::multiply(turnThenBone, turn, bone);
    zv::Quaternion::multiply(boneThenTurn, bone, turn);
    struct Case {
        std::int32_t mode;
        zv::Quaternion rotation;
        zv::Vector3 position;
    };
    // Modes 0 and 1 multiply the rotation in opposite orders and 4 replaces it. Modes 2 and 3 add
    // the offset, so y goes from 2 to 1, while 5 replaces the position. Values outside 0 to 5,
    // here 6 and -1, leave the bone as it was.
    const Case cases[] = {
        {0, turnThenBone, {1, 2, 3}}, {1, boneThenTurn, {1, 2, 3}}, {2, bone, {1, 1, 3}},
        {3, bone, {1, 1, 3}},         {4, turn, {1, 2, 3}},         {5, bone, {0, -1, 0}},
        {6, bone, {1, 2, 3}},         {-1, bone, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        zv::Ref<zv::Pose> pose = chainPose();
        pose->bone(1).rotation = bone;
        pose->bone(1).position = {1, 2, 3};
        zv::Ref<zv::Animator> modify = zv::ModifyAnimator::create();
        zv::Ref<zv::BoneModifier> m = modifier(1, c.mode);
        m->rotation = turn;
        m->offset = {0, -1, 0, 0};
        modifyOf(modify).addModifier(m);
        modify->update(0.1f, pose.get(), 0.0f); // weight and time do not matter
        const zv::PoseBone& b = pose->bone(1);
        EXPECT_NEAR(b.rotation.w, c.rotation.w, 1e-6f) << c.mode;
        EXPECT_NEAR(b.rotation.x, c.rotation.x, 1e-6f) << c.mode;
        EXPECT_NEAR(b.rotation.y, c.rotation.y, 1e-6f) << c.mode;
        EXPECT_NEAR(b.rotation.z, c.rotation.z, 1e-6f) << c.mode;
        EXPECT_FLOAT_EQ(b.position.x, c.position.x) << c.mode;
        EXPECT_FLOAT_EQ(b.position.y, c.position.y) << c.mode;
        EXPECT_FLOAT_EQ(b.position.z, c.position.z) << c.mode;
    }
}

TEST(ModifyAnimatorTest, ReleasedModifiersLeaveTheList) {
    zv::Ref<zv::Pose> pose = chainPose();
    zv::Ref<zv::Animator> modify = zv::ModifyAnimator::create();
    zv::Ref<zv::BoneModifier> a = modifier(0, 2), b = modifier(1, 2), c = modifier(2, 2);
    b->offset = {1, 0, 0, 0};
    c->offset = {0, 0, 5, 0};
    for (const auto& m : {a, b, c})
        modifyOf(modify).addModifier(m);
    // An empty handle is not stored, so the count stays at three.
    modifyOf(modify).addModifier({});
    ASSERT_EQ(modifyOf(modify).modifiers().size(), 3u);

    a.deleteObject(); // the weapon drops it
    modify->update(0.0f, nullptr, 1.0f);
    EXPECT_EQ(modifyOf(modify).modifiers().size(), 3u); // nothing happens without a pose
    modify->update(0.0f, pose.get(), 1.0f);
    const auto& list = modifyOf(modify).modifiers();
    ASSERT_EQ(list.size(), 2u);
    // The last entry moves into the freed slot, so {a, b, c} becomes {c, b}. List order is
    // therefore not stable, yet c is still applied in the same pass: z is 1 + 5 = 6.
    EXPECT_EQ(list[0], c);
    EXPECT_EQ(list[1], b);
    EXPECT_FLOAT_EQ(pose->bone(1).position.x, 1.0f);
    EXPECT_FLOAT_EQ(pose->bone(2).position.z, 6.0f);
    // The last entry released: its slot simply goes.
    c.deleteObject();
    modify->update(0.0f, pose.get(), 1.0f);
    ASSERT_EQ(modifyOf(modify).modifiers().size(), 1u);
    // Nothing resets the pose between updates, so adding the offset again gives 1 + 1 = 2.
    EXPECT_FLOAT_EQ(pose->bone(1).position.x, 2.0f);

    EXPECT_TRUE(modify->clone().isNull());
    EXPECT_FALSE(modify->isFinished());
}

TEST(ModifyAnimatorTest, BoneOutsideThePoseIsSkipped) {
    zv::Ref<zv::Pose> pose = chainPose();
    zv::Ref<zv::Animator> modify = zv::ModifyAnimator::create();
    // The pose has bones 0 to 2, so 3 is the first index past the end. These entries come before
    // the valid one to show that a skipped entry does not stop the loop.
    for (std::int16_t bone : {std::int16_t(-1), std::int16_t(3), std::int16_t(32000)})
        modifyOf(modify).addModifier(modifier(bone, 5));
    zv::Ref<zv::BoneModifier> inside = modifier(2, 5);
    inside->offset = {0, 7, 0, 0};
    modifyOf(modify).addModifier(inside);
    modify->update(0.0f, pose.get(), 1.0f);
    EXPECT_FLOAT_EQ(pose->bone(2).position.y, 7.0f);
    // A bad bone index is skipped but not removed, unlike a released modifier.
    EXPECT_EQ(modifyOf(modify).modifiers().size(), 4u);
}

TEST(ModifyAnimatorTest, HidesABoneOnTopOfTheLowerChannels) {
    zv::AnimMixer mixer(chainPose());
    zv::Ref<zv::test::Probe> animation = zv::test::Probe::make();
    animation->writeBone = 2;
    animation->writePosition = {0.5f, 0.25f, 1.0f};
    zv::Ref<zv::Animator> modify = zv::ModifyAnimator::create();
    zv::Ref<zv::BoneModifier> hide = modifier(2, 5, false);
    hide->offset = {0, -1000, 0, 0};
    modifyOf(modify).addModifier(hide);
    // Order matters: the modifier channel is added after the animation so that its value wins.
    mixer.addChannel(animation);
    mixer.addChannel(modify);

    mixer.update(0.1f, true);
    const zv::PoseBone& marble = mixer.getPose()->bone(2);
    EXPECT_FLOAT_EQ(marble.position.y, 0.25f); // disabled: the animation's value stays
    hide->enabled = true;
    mixer.update(0.1f, true);
    EXPECT_FLOAT_EQ(marble.position.y, -1000.0f);
    EXPECT_FLOAT_EQ(marble.world.M[13], 1.0f - 1000.0f); // under the gun bone at y 1
}
