/*
 * Covers a skeleton's life from file bytes to skinning: reading and refusing files, linking bones,
 * composing world matrices, writing back and caching by name. Most tests encode a small bone list
 * with skeletonBytes, read it through a memory stream and work on a pose made by createPose. A
 * pose has its own local transforms and points back at the skeleton's shared bones. World matrices
 * must be updated before skin matrices are computed from them. The cache tests go through real
 * files in a test folder and compare the logged text.
 */
#include "anim/Skeleton.h"

#include <gtest/gtest.h>

#include <cmath>

#include "AnimFiles.h"
#include "tests/support/TestFolder.h"

using zv::test::SkelBone;

namespace {

// Reads straight from memory and so stays clear of the name cache. A refused file gives a null
// handle, with the reason in fault if the caller passed one.
zv::Ref<zv::Skeleton> readSkeleton(const zv::ByteArray& bytes, std::string* fault = nullptr) {
    zv::MemReadStream in(&bytes);
    return zv::Skeleton::read(in, fault);
}

// root (1, 2, 3); arm below it at (0, 1, 0); hand below the arm at (1, 0, 0).
std::vector<SkelBone> threeBones() {
    // No parent is given here, which makes this bone a root. The last value of the other two is
    // the parent's index in the returned list.
    SkelBone root{"root", {1, 2, 3}};
    SkelBone arm{"arm", {0, 1, 0}, {1, 0, 0, 0}, 0};
    SkelBone hand{"hand", {1, 0, 0}, {1, 0, 0, 0}, 1};
    return {root, arm, hand};
}

// Looks at the translation elements only; a wrong rotation in the same matrix would pass.
void expectTranslation(const zv::Matrix4& m, float x, float y, float z) {
    EXPECT_NEAR(m.M[12], x, 1e-5f);
    EXPECT_NEAR(m.M[13], y, 1e-5f);
    EXPECT_NEAR(m.M[14], z, 1e-5f);
}

// The cache is static and outlives a test, so it is emptied on both sides: entries from earlier
// tests would spoil the size and log checks, and entries from here would leak into later ones.
class SkeletonCacheTest : public ::testing::Test {
protected:
    void SetUp() override { zv::Skeleton::clearCache(); }
    void TearDown() override { zv::Skeleton::clearCache(); }
    zv::test::TestFolder folder{"skeleton", true};
};

} // namespace

TEST(SkeletonTest, RootsAndChildrenComeFromParentIndices) {
    std::vector<SkelBone> bones = threeBones();
    bones.push_back({"second_root", {0, 0, 0}, {1, 0, 0, 0}, 0x8000}); // bit 15 alone marks a root too
    bones.push_back({"sibling", {0, 0, 0}, {1, 0, 0, 0}, 0});
    zv::Ref<zv::Skeleton> s = readSkeleton(zv::test::skeletonBytes(bones));
    ASSERT_TRUE(s.isValid());
    EXPECT_EQ(s->boneCount(), 5);
    EXPECT_EQ(s->roots(), (std::vector<std::uint16_t>{0, 3}));
    EXPECT_EQ(s->bone(0).parent, -1);
    // Just the sign is checked, since a root's parent need not be -1: 0x8000 read as a signed
    // 16-bit number is -32768.
    EXPECT_LT(s->bone(3).parent, 0);
    ASSERT_EQ(s->bone(0).childCount, 2);
    EXPECT_EQ(s->bone(0).children[0], 1);
    EXPECT_EQ(s->bone(0).children[1], 4);
    EXPECT_EQ(s->bone(1).childCount, 1);
    EXPECT_EQ(s->bone(1).children[0], 2);
    // The order is depth first and not by index: root 0, its child 1, then 2 below that, then
    // sibling 4, and last the second root 3. A parent thus comes before its children.
    EXPECT_EQ(s->updateOrder(), (std::vector<std::uint16_t>{0, 1, 2, 4, 3}));

    zv::Ref<zv::Pose> pose = s->createPose();
    EXPECT_EQ(pose->getRootBone(), 0);
    // Compares addresses: the pose bone refers to the skeleton's own bone, not to a copy.
    EXPECT_EQ(pose->bone(1).skeletonBone, &s->bone(1));
}

TEST(SkeletonTest, WorldTransformsComposeParentFirst) {
    std::vector<SkelBone> bones = threeBones();
    zv::Ref<zv::Skeleton> s = readSkeleton(zv::test::skeletonBytes(bones));
    ASSERT_TRUE(s.isValid());
    zv::Ref<zv::Pose> pose = s->createPose();
    pose->updateWorldTransforms();
    expectTranslation(pose->bone(0).world, 1, 2, 3);
    expectTranslation(pose->bone(1).world, 1, 3, 3);
    expectTranslation(pose->bone(2).world, 2, 3, 3);
    // These are the nine rotation elements; the diagonal ones are 0, 5 and 10, the multiples of 5.
    for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10})
        EXPECT_FLOAT_EQ(pose->bone(1).world.M[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
    // The first update moved the bones from the origin.
    EXPECT_FLOAT_EQ(pose->bone(1).worldDelta.y, 3.0f);

    // Turning the arm 90 degrees about z swings the hand from +x to +y.
    const float h = std::sqrt(0.5f);
    // Rotations are stored w first. The hand's offset (1, 0, 0) turns into (0, 1, 0), so from the
    // arm at (1, 3, 3) it lands at (1, 4, 3). It was at (2, 3, 3), which gives the move (-1, 1,
    // 0).
    pose->bone(1).rotation = {h, 0, 0, h};
    pose->updateWorldTransforms();
    expectTranslation(pose->bone(2).world, 1, 4, 3);
    EXPECT_NEAR(pose->bone(2).worldDelta.x, -1.0f, 1e-5f);
    EXPECT_NEAR(pose->bone(2).worldDelta.y, 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(pose->bone(2).world.M[15], 1.0f);
    EXPECT_FLOAT_EQ(pose->bone(2).world.M[3], 0.0f);
}

TEST(SkeletonTest, WorldSetFromOutsideIsKeptForOneUpdate) {
    zv::Ref<zv::Skeleton> s = readSkeleton(zv::test::skeletonBytes(threeBones()));
    ASSERT_TRUE(s.isValid());
    zv::Ref<zv::Pose> pose = s->createPose();
    pose->updateWorldTransforms();
    zv::Matrix4 placed;
    placed.setTranslation({10, 0, 0});
    pose->bone(1).setWorld(placed);
    // setWorld records the move itself: from x 1 to x 10 is 9.
    EXPECT_FLOAT_EQ(pose->bone(1).worldDelta.x, 9.0f);
    // The flag tells the next update to keep this matrix instead of composing it from the local
    // transform. That update clears it, so whoever places a bone from outside has to set it again
    // each frame.
    pose->bone(1).flags |= zv::PoseBone::worldSetFlag;
    pose->updateWorldTransforms();
    expectTranslation(pose->bone(1).world, 10, 0, 0);
    EXPECT_EQ(pose->bone(1).flags & zv::PoseBone::worldSetFlag, 0u);
    expectTranslation(pose->bone(2).world, 11, 0, 0); // the child follows the kept matrix
    pose->updateWorldTransforms();
    expectTranslation(pose->bone(1).world, 1, 3, 3); // back to its local transform
}

TEST(SkeletonTest, BindPoseHoldsInverseBindMatricesAndSkinsToIdentity) {
    std::vector<SkelBone> bones = threeBones();
    const float h = std::sqrt(0.5f);
    // A quarter turn about y, so that the inverse bind matrices must undo a rotation and not just
    // an offset.
    bones[1].rotation[0] = h;
    bones[1].rotation[2] = h;
    zv::Ref<zv::Skeleton> s = readSkeleton(zv::test::skeletonBytes(bones));
    ASSERT_TRUE(s.isValid());
    zv::Ref<zv::Pose> pose = s->createPose();
    pose->updateWorldTransforms();
    pose->computeSkinMatrices(*s->bindPose());
    // Skin matrices hold twelve floats, three per axis and then the translation in elements 9 to
    // 11.
    const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    for (int b = 0; b < 3; ++b)
        for (int i = 0; i < 12; ++i)
            EXPECT_NEAR(pose->bone(b).skin[i], identity[i], 1e-5f) << b << " " << i;

    // Moving the root moves every skinned vertex by the same offset.
    pose->bone(0).position = {1, 2, 5};
    pose->updateWorldTransforms();
    pose->computeSkinMatrices(*s->bindPose());
    // The root went from z 3 to z 5, and the hand two levels down gets the same 2.
    EXPECT_NEAR(pose->bone(2).skin[11], 2.0f, 1e-5f);
    EXPECT_NEAR(pose->bone(2).skin[9], 0.0f, 1e-5f);

    // Bone counts that differ change nothing.
    zv::Pose other(s.get());
    other.resize(2);
    float before = pose->bone(2).skin[11];
    // This pose has three bones and the other was sized to two; the call leaves the old skin
    // values in place.
    pose->computeSkinMatrices(other);
    EXPECT_EQ(pose->bone(2).skin[11], before);
}

TEST(SkeletonTest, BoneNamesAndLookups) {
    std::vector<SkelBone> bones = threeBones();
    bones[2].name = "arm"; // a second bone of the same name
    zv::Ref<zv::Skeleton> s = readSkeleton(zv::test::skeletonBytes(bones));
    ASSERT_TRUE(s.isValid());
    // With a repeated name the lowest index wins; bone 2 can then be reached by index only.
    EXPECT_EQ(s->findBone("arm"), 1);
    EXPECT_EQ(s->findBone("root"), 0);
    EXPECT_EQ(s->findBone("tail"), -1);
    EXPECT_EQ(s->getBoneName(1), "arm");
    EXPECT_EQ(s->getBoneName(2), "arm");
    // Index 3 is the first past the end. A bad index gives a placeholder name, so callers can log
    // it without a range check.
    EXPECT_EQ(s->getBoneName(3), "-none-");
    EXPECT_EQ(s->getBoneName(65535), "-none-");

    zv::Ref<zv::Pose> pose = s->createPose();
    EXPECT_EQ(zv::findBoneIndex(pose, "root"), 0);
    // A null pose and a pose without a skeleton both answer -1, the same as an unknown name.
    EXPECT_EQ(zv::findBoneIndex(zv::Ref<zv::Pose>(), "root"), -1);
    EXPECT_EQ(zv::findBoneIndex(zv::Ref<zv::Pose>(new zv::Pose), "root"), -1);
}

TEST(SkeletonTest, ChildLimitWarnsAndLeavesExtraChildrenUnlinked) {
    std::vector<SkelBone> bones{{"hub"}};
    // The spokes get indices 1 to 25, one more than the hub can link, so bone 25 is the one left
    // out.
    for (int i = 0; i < 25; ++i)
        bones.push_back({"spoke" + std::to_string(i), {1, 0, 0}, {1, 0, 0, 0}, 0});
    zv::test::LogCapture warnings(zv::warningLog);
    zv::Ref<zv::Skeleton> s = readSkeleton(zv::test::skeletonBytes(bones));
    ASSERT_TRUE(s.isValid());
    EXPECT_EQ(warnings.text(), "Bone child limit exceeded! This bone has more than 24 children!\n");
    // Going over the limit is a warning and not a load failure: the file is accepted with the
    // first 24 children linked.
    EXPECT_EQ(s->bone(0).childCount, 24);
    zv::Ref<zv::Pose> pose = s->createPose();
    pose->updateWorldTransforms();
    expectTranslation(pose->bone(24).world, 1, 0, 0);
    expectTranslation(pose->bone(25).world, 0, 0, 0); // never reached through the hierarchy

    zv::SkeletonBone bone;
    // addChild returns the child's slot. Adding 3 again finds slot 0 and does not grow the count.
    EXPECT_EQ(bone.addChild(3), 0);
    EXPECT_EQ(bone.addChild(5), 1);
    EXPECT_EQ(bone.addChild(3), 0);
    EXPECT_EQ(bone.childCount, 2);
}

TEST(SkeletonTest, BadFilesAreRefused) {
    struct Case {
        const char* what;
        zv::ByteArray bytes;
        // A part of the expected message, searched for in the reported fault, so the wording
        // around it may change.
        const char* fault;
    };
    std::vector<SkelBone> outOfRange = threeBones();
    // With three bones the valid parents are 0 to 2, so 3 is the smallest index that is out of
    // range.
    outOfRange[1].parent = 3;
    std::vector<SkelBone> selfParent = threeBones();
    selfParent[2].parent = 2;
    std::vector<SkelBone> circle = threeBones();
    // Both indices are in range, so a range check alone would pass this. Bones 1 and 2 lead only
    // to each other and never to a root.
    circle[1].parent = 2; // arm below hand below arm
    std::vector<SkelBone> highBits = threeBones();
    highBits[1].parent = 0x7fff0000; // only the low 16 bits count: parent 0
    const Case cases[] = {
        {"parent past the last bone", zv::test::skeletonBytes(outOfRange), "names parent 3 of only 3 bones"},
        {"own parent", zv::test::skeletonBytes(selfParent), "is its own ancestor"},
        {"circle", zv::test::skeletonBytes(circle), "is its own ancestor"},
        {"count larger than the file", zv::test::skeletonBytes(threeBones(), 4000), "do not fit"},
        {"count one too many", zv::test::skeletonBytes(threeBones(), 4), "do not fit"},
        {"empty", {}, "header"},
    };
    for (const Case& c : cases) {
        std::string fault;
        EXPECT_TRUE(readSkeleton(c.bytes, &fault).isNull()) << c.what;
        EXPECT_NE(fault.find(c.fault), std::string::npos) << c.what << ": " << fault;
    }
    zv::Ref<zv::Skeleton> s = readSkeleton(zv::test::skeletonBytes(highBits));
    ASSERT_TRUE(s.isValid());
    EXPECT_EQ(s->bone(1).parent, 0);
}

TEST(SkeletonTest, TruncatedFilesAreRefusedAtEveryLength) {
    const zv::ByteArray whole = zv::test::skeletonBytes(threeBones());
    // Runs from zero bytes to one byte short, so a cut inside any field is covered. The whole file
    // is read afterwards to show that the length was the reason for the refusals.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        zv::ByteArray part(whole.begin(), whole.begin() + n);
        EXPECT_TRUE(readSkeleton(part).isNull()) << n;
    }
    EXPECT_TRUE(readSkeleton(whole).isValid());
}

TEST(SkeletonTest, WriteReadsBackTheSameBytes) {
    std::vector<SkelBone> bones = threeBones();
    // Not a unit quaternion: the byte comparison would fail if reading or writing normalised it.
    bones[2].rotation[0] = 0.5f;
    bones[2].rotation[3] = -0.25f;
    // An empty name, and a parent value with bits above the low 16. Bit 15 is set, so the bone is
    // a root, and all 32 bits must still come back unchanged.
    bones.push_back({"", {0, 0, 0}, {1, 0, 0, 0}, 0xffff8123u});
    const zv::ByteArray original = zv::test::skeletonBytes(bones);
    zv::Ref<zv::Skeleton> s = readSkeleton(original);
    ASSERT_TRUE(s.isValid());
    zv::ByteArray written;
    zv::MemWriteStream out(&written);
    ASSERT_TRUE(s->write(out));
    // The reserved first word is not kept.
    ASSERT_EQ(written.size(), original.size());
    EXPECT_TRUE(std::equal(written.begin() + 4, written.end(), original.begin() + 4));
}

TEST(SkeletonTest, SlotsAndPoseResize) {
    zv::Ref<zv::Skeleton> s = readSkeleton(zv::test::skeletonBytes(threeBones()));
    ASSERT_TRUE(s.isValid());
    EXPECT_FALSE(s->hasJoints());
    EXPECT_TRUE(s->getBoneJoint(1).isNull());
    s->setBoneJoint(1, zv::Ref<NxJointDesc>(new NxJointDesc));
    EXPECT_TRUE(s->hasJoints());
    EXPECT_TRUE(s->getBoneJoint(1).isValid());
    // Reading a slot outside the skeleton gives an empty handle, the same as a slot that was never
    // filled.
    EXPECT_TRUE(s->getBoneJoint(7).isNull());
    s->setBoneBody(2, zv::Ref<NxShapeDesc>(new NxBoxShapeDesc));
    EXPECT_TRUE(s->getBoneBody(2).isValid());
    EXPECT_TRUE(s->getBoneBody(0).isNull());
    s->setBoneBody(9, zv::Ref<NxShapeDesc>(new NxBoxShapeDesc)); // outside: not stored
    // Bounds that were never set default to radius 1 with w 1 in the centre.
    EXPECT_EQ(s->getBoneBounds(0).radius, 1.0f);
    EXPECT_EQ(s->getBoneBounds(0).centre.w, 1.0f);
    s->setBoneBounds(0, {{1, 2, 3, 1}, 0.5f});
    EXPECT_EQ(s->getBoneBounds(0).radius, 0.5f);

    zv::Ref<zv::Pose> pose = s->createPose();
    pose->bone(1).position = {4, 5, 6};
    pose->resize(2); // never shrinks
    EXPECT_EQ(pose->boneCount(), 3);
    pose->resize(5);
    EXPECT_EQ(pose->boneCount(), 5);
    // Growing keeps the existing bones' values and their skeleton links; the added bones have no
    // skeleton bone.
    EXPECT_EQ(pose->bone(1).position.y, 5.0f);
    EXPECT_EQ(pose->bone(1).skeletonBone, &s->bone(1));
    EXPECT_EQ(pose->bone(4).skeletonBone, nullptr);
    pose->updateWorldTransforms(); // the extra bones are not in the hierarchy
    pose->free();
    EXPECT_EQ(pose->boneCount(), 0);

    // Zero bones is a valid file, not an error; its pose reports -1 as the root, so check that
    // before indexing.
    zv::Ref<zv::Skeleton> empty = readSkeleton(zv::test::skeletonBytes({}));
    ASSERT_TRUE(empty.isValid());
    EXPECT_EQ(empty->createPose()->getRootBone(), -1);
}

TEST_F(SkeletonCacheTest, LoadCachesByNameAndPosesAreIndependent) {
    folder.write("guy.skel", zv::test::asString(zv::test::skeletonBytes(threeBones())));
    zv::test::LogCapture loads(zv::loadLog);
    zv::Ref<zv::Pose> a = zv::getSkeleton("guy.skel");
    zv::Ref<zv::Pose> b = zv::getSkeleton("guy.skel");
    ASSERT_TRUE(a.isValid() && b.isValid());
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(a->skeleton(), b->skeleton());
    // One log line for two calls shows that the second was served from the cache.
    EXPECT_EQ(loads.text(), "Skeleton: loading file guy.skel\n");
    EXPECT_EQ(zv::Skeleton::cacheSize(), 1u);
    // Moving a bone in one pose leaves the other at the file's x of 1, although both share one
    // skeleton.
    a->bone(0).position = {9, 9, 9};
    EXPECT_EQ(b->bone(0).position.x, 1.0f);
    EXPECT_EQ(a->skeleton()->name(), "guy.skel");
}

TEST_F(SkeletonCacheTest, MissingAndBadFilesLogAndCacheNothing) {
    std::vector<SkelBone> bad = threeBones();
    bad[2].parent = 40;
    folder.write("bad.skel", zv::test::asString(zv::test::skeletonBytes(bad)));
    zv::test::LogCapture loads(zv::loadLog);
    zv::test::LogCapture errors(zv::errorLog);
    EXPECT_TRUE(zv::getSkeleton("nothere.skel").isNull());
    // The loading line is logged before the file is known to exist, so a missing file leaves a
    // line in both logs.
    EXPECT_EQ(loads.text(), "Skeleton: loading file nothere.skel\n");
    EXPECT_EQ(errors.text(), "Skeleton: cannot load file nothere.skel\n");
    EXPECT_TRUE(zv::Skeleton::load("bad.skel").isNull());
    // The capture keeps adding text. Finding the second message exactly where the first one ends
    // shows that nothing else was logged between them.
    EXPECT_EQ(errors.text().find("Skeleton: cannot load file bad.skel: bone 2 names parent 40"),
              std::string("Skeleton: cannot load file nothere.skel\n").size());
    EXPECT_EQ(zv::Skeleton::cacheSize(), 0u);

    // The next call tries the file again.
    folder.write("nothere.skel", zv::test::asString(zv::test::skeletonBytes(threeBones())));
    // Failures are not remembered: the name that failed above loads once its file is there.
    EXPECT_TRUE(zv::getSkeleton("nothere.skel").isValid());
}
