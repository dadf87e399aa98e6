#include "anim/RagdollAnimator.h"

#include <gtest/gtest.h>

#include <vector>

#include "anim/Skeleton.h"
#include "core/Array.h"
#include "core/Stream.h"
#include "tools/content/Units.h"

namespace {

// What the animator asks of a ragdoll's bone object: its bone and where its
// body is.
struct TestBone {
    std::uint16_t index = 0;
    zv::Matrix4 transform;
    std::uint16_t getBoneIndex() const { return index; }
    zv::Matrix4 getTransform() const { return transform; }
};

using BoneList = std::vector<zv::Ref<TestBone>>;

zv::Matrix4 placed(float degrees, int axis, float x, float y, float z) {
    zv::Matrix4 m;
    m.setRotationAboutAxis(degrees, axis);
    m.setTranslation({x, y, z});
    return m;
}

void expectMatrix(const zv::Matrix4& actual, const zv::Matrix4& expected, const char* what) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.M[i], expected.M[i], 1e-5f) << what << " element " << i;
}

void expectVector(const zv::Vector3& v, float x, float y, float z, const char* what) {
    EXPECT_NEAR(v.x, x, 1e-5f) << what;
    EXPECT_NEAR(v.y, y, 1e-5f) << what;
    EXPECT_NEAR(v.z, z, 1e-5f) << what;
}

// The generated character skeleton, read past the cache so that the bodies
// given here stay private to the test. Limbs, pelvis, chest and head have
// bodies; spine, neck, clavicles, hands, feet and toes do not.
class RagdollAnimatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        zv::FileReadStream in(std::string(CINDERVALE_TEST_DATA) +
                              "/../../data/base/character/anim/character.skel");
        skeleton = zv::Skeleton::read(in);
        ASSERT_TRUE(skeleton.isValid());
        for (const char* name : {"pelvis", "chest", "head", "l_upperarm", "l_forearm", "r_upperarm",
                                 "r_forearm", "l_thigh", "l_calf", "r_thigh", "r_calf"})
            skeleton->setBoneBody(bone(name), zv::Ref<NxShapeDesc>(new NxBoxShapeDesc));
        pose = skeleton->createPose();
        pose->updateWorldTransforms();
    }

    std::uint16_t bone(const char* name) const {
        const std::int16_t index = skeleton->findBone(name);
        EXPECT_GE(index, 0) << name;
        return static_cast<std::uint16_t>(index);
    }
    zv::PoseBone& poseBone(const char* name) { return pose->bone(bone(name)); }

    // One bone object per body, at the body's current pose place.
    void addBodiesAtPose() {
        for (std::uint16_t i = 0; i < skeleton->boneCount(); ++i)
            if (skeleton->getBoneBody(i).isValid())
                bones.push_back(zv::Ref<TestBone>(new TestBone{i, pose->bone(i).world}));
    }
    TestBone& body(const char* name) {
        for (zv::Ref<TestBone>& b : bones)
            if (b->index == bone(name))
                return *b;
        ADD_FAILURE() << "no body for " << name;
        return *bones.front();
    }

    zv::Ref<zv::Skeleton> skeleton;
    zv::Ref<zv::Pose> pose;
    BoneList bones;
};

} // namespace

TEST_F(RagdollAnimatorTest, BodiesPlaceTheirBonesWhateverTheStepAndWeight) {
    addBodiesAtPose();
    body("pelvis").transform = placed(30.0f, 1, 1.0f, 0.5f, 2.0f);
    body("l_forearm").transform = placed(-45.0f, 2, 3.0f, 4.0f, 5.0f);
    const zv::Vector3 oldForearm{poseBone("l_forearm").world.M[12], poseBone("l_forearm").world.M[13],
                                 poseBone("l_forearm").world.M[14]};

    zv::Ref<zv::Animator> ragdoll = zv::RagdollAnimator::create(&bones);
    ragdoll->update(0.0f, pose.get(), 0.0f); // neither the step nor the weight matters
    for (const zv::Ref<TestBone>& b : bones) {
        const zv::PoseBone& p = pose->bone(b->index);
        expectMatrix(p.world, b->transform, skeleton->getBoneName(b->index).c_str());
        EXPECT_TRUE(p.flags & zv::PoseBone::worldSetFlag) << skeleton->getBoneName(b->index);
    }
    expectVector(poseBone("l_forearm").worldDelta, 3.0f - oldForearm.x, 4.0f - oldForearm.y,
                 5.0f - oldForearm.z, "forearm move");

    // The next world update keeps every matrix the ragdoll wrote.
    std::vector<zv::Matrix4> written;
    for (std::uint16_t i = 0; i < pose->boneCount(); ++i)
        written.push_back(pose->bone(i).world);
    pose->updateWorldTransforms();
    for (std::uint16_t i = 0; i < pose->boneCount(); ++i) {
        expectMatrix(pose->bone(i).world, written[i], skeleton->getBoneName(i).c_str());
        EXPECT_FALSE(pose->bone(i).flags & zv::PoseBone::worldSetFlag);
    }
}

TEST_F(RagdollAnimatorTest, BonesWithoutBodiesRideOnTheirParents) {
    addBodiesAtPose();
    // Forearm turned a quarter about z (x becomes y) and moved; the hand
    // has its own quarter turn about x.
    body("l_forearm").transform = placed(90.0f, 2, 1.0f, 2.0f, 3.0f);
    const float h = 0.70710678f;
    poseBone("l_hand").rotation = {h, h, 0.0f, 0.0f};
    // Pelvis turned a quarter about y: the two bodiless spine bones above it
    // stack their offsets straight up.
    body("pelvis").transform = placed(90.0f, 1, 0.0f, 1.0f, 0.0f);
    // Calf moved only: foot and toe keep their offsets below it.
    body("l_calf").transform = placed(0.0f, 0, 0.5f, 0.2f, -1.0f);
    const zv::Vector3 oldHand{poseBone("l_hand").world.M[12], poseBone("l_hand").world.M[13],
                              poseBone("l_hand").world.M[14]};

    zv::Ref<zv::Animator> ragdoll = zv::RagdollAnimator::create(&bones);
    ragdoll->update(0.016f, pose.get(), 1.0f);

    // Hand: 0.25 m along the forearm's x axis, which now points along y.
    using content::units;
    const float handY = 2.0f + units(0.25f);
    zv::Matrix4 hand;
    hand.setAxes({0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0}, {1.0f, handY, 3.0f});
    expectMatrix(poseBone("l_hand").world, hand, "hand");
    EXPECT_TRUE(poseBone("l_hand").flags & zv::PoseBone::worldSetFlag);
    expectVector(poseBone("l_hand").worldDelta, 1.0f - oldHand.x, handY - oldHand.y, 3.0f - oldHand.z,
                 "hand move");

    // spine 0.1 m and spine1 0.15 m above the pelvis.
    expectMatrix(poseBone("spine").world, placed(90.0f, 1, 0.0f, 1.0f + units(0.1f), 0.0f), "spine");
    expectMatrix(poseBone("spine1").world, placed(90.0f, 1, 0.0f, 1.0f + units(0.25f), 0.0f), "spine1");
    // foot 0.43 m below the calf, toe 0.07 m lower and 0.12 m forward.
    expectMatrix(poseBone("l_foot").world, placed(0.0f, 0, 0.5f, 0.2f - units(0.43f), -1.0f), "foot");
    expectMatrix(poseBone("l_toe").world, placed(0.0f, 0, 0.5f, 0.2f - units(0.5f), -1.0f + units(0.12f)), "toe");
    // A bone with a body is never carried by its bodiless parent: the upper
    // arm stays where its body is although the clavicle above it moved.
    expectMatrix(poseBone("l_upperarm").world, body("l_upperarm").transform, "upper arm");
}

TEST_F(RagdollAnimatorTest, MovingTheWholeRagdollMovesEveryBoneAlike) {
    addBodiesAtPose();
    std::vector<zv::Matrix4> before;
    for (std::uint16_t i = 0; i < pose->boneCount(); ++i)
        before.push_back(pose->bone(i).world);
    for (zv::Ref<TestBone>& b : bones)
        b->transform.M[14] += 5.0f;

    zv::Ref<zv::Animator> ragdoll = zv::RagdollAnimator::create(&bones);
    ragdoll->update(0.016f, pose.get(), 1.0f);
    for (std::uint16_t i = 0; i < pose->boneCount(); ++i) {
        zv::Matrix4 expected = before[i];
        expected.M[14] += 5.0f;
        expectMatrix(pose->bone(i).world, expected, skeleton->getBoneName(i).c_str());
        expectVector(pose->bone(i).worldDelta, 0.0f, 0.0f, 5.0f, skeleton->getBoneName(i).c_str());
    }
}

TEST_F(RagdollAnimatorTest, ListIsReadEveryFrameAndBadEntriesArePassedOver) {
    zv::Array<zv::Ref<TestBone>> list; // the engine's own array works as well
    zv::Ref<zv::Animator> ragdoll = zv::RagdollAnimator::create(&list);
    const zv::Matrix4 pelvisBefore = poseBone("pelvis").world;
    ragdoll->update(0.016f, pose.get(), 1.0f);
    expectMatrix(poseBone("pelvis").world, pelvisBefore, "no bodies yet: the root stays");

    // Added after create: followed from the next frame on. An empty handle
    // and bone indices outside the pose change nothing.
    list.append(zv::Ref<TestBone>());
    list.append(zv::Ref<TestBone>(new TestBone{pose->boneCount(), placed(0.0f, 0, 9, 9, 9)}));
    list.append(zv::Ref<TestBone>(new TestBone{0xffff, placed(0.0f, 0, 9, 9, 9)}));
    list.append(zv::Ref<TestBone>(new TestBone{bone("pelvis"), placed(0.0f, 0, 0.0f, 3.0f, 0.0f)}));
    ragdoll->update(0.016f, pose.get(), 1.0f);
    expectMatrix(poseBone("pelvis").world, placed(0.0f, 0, 0.0f, 3.0f, 0.0f), "pelvis");
    expectMatrix(poseBone("spine").world, placed(0.0f, 0, 0.0f, 3.0f + content::units(0.1f), 0.0f), "spine");

    // No pose, a pose without a skeleton, no list: nothing happens.
    ragdoll->update(0.016f, nullptr, 1.0f);
    zv::Pose loose;
    loose.resize(3);
    ragdoll->update(0.016f, &loose, 1.0f);
    expectMatrix(loose.bone(0).world, placed(0.0f, 0, 0.0f, 3.0f, 0.0f), "a loose pose still takes the body");
    expectMatrix(loose.bone(1).world, zv::Matrix4(), "but has no hierarchy to follow");
    zv::Ref<zv::Animator> unlisted = zv::RagdollAnimator::create(static_cast<const BoneList*>(nullptr));
    unlisted->update(0.016f, pose.get(), 1.0f);

    // Everything else is the animator default.
    EXPECT_FALSE(ragdoll->isFinished());
    EXPECT_EQ(ragdoll->getTime(), 0.0f);
    EXPECT_TRUE(ragdoll->isLooping());
    EXPECT_FALSE(ragdoll->isOpaque());
    EXPECT_TRUE(ragdoll->clone().isNull());
    EXPECT_EQ(ragdoll->getName(), nullptr);
    EXPECT_LT(ragdoll->getDuration(), 0.0f);
    EXPECT_EQ(ragdoll->getMotionDelta().z, 0.0f);
    EXPECT_EQ(ragdoll->getSpeed(), 1.0f);
    EXPECT_EQ(ragdoll->getWeight(), 1.0f);
}
