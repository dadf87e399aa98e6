// The generated character content in data/base/character/anim/ plays.

#include <gtest/gtest.h>

#include <cmath>

#include "anim/KeyFrameAnimator.h"
#include "anim/Skeleton.h"
#include "tools/content/Units.h"

namespace {

// File names are appended directly, so the trailing slash is needed.
const std::string folder = std::string(CINDERVALE_TEST_DATA) + "/../../data/base/character/anim/";

class CharacterContentTest : public ::testing::Test {
protected:
    // Both caches outlive a test; clearing them makes the next test load its files afresh.
    void TearDown() override {
        zv::Skeleton::clearCache();
        zv::KeyFrameResource::clearCache();
    }
};

} // namespace

TEST_F(CharacterContentTest, WalkMovesTheRootAndKeepsTheFeetBelowThePelvis) {
    // Returns a pose ready to be animated, not the skeleton itself.
    zv::Ref<zv::Pose> pose = zv::getSkeleton(folder + "character.skel");
    ASSERT_TRUE(pose.isValid());
    EXPECT_EQ(pose->boneCount(), 22);
    EXPECT_EQ(pose->getRootBone(), zv::findBoneIndex(pose, "pelvis"));
    zv::Ref<zv::Animator> walk = zv::KeyFrameAnimator::create(folder + "walk.anim");
    ASSERT_TRUE(walk.isValid());
    EXPECT_FLOAT_EQ(walk->getDuration(), 1.0f);
    EXPECT_NEAR(walk->getRootEndPosition(pose).z - walk->getRootStartPosition(pose).z, content::units(1.4f), 1e-4f);

    // Half of the 1 s cycle, so half of the 1.4 units() stride is expected as motion.
    walk->update(0.5f, pose.get(), 1.0f);
    EXPECT_NEAR(walk->getMotionOffset().z, content::units(0.7f), 1e-3f);
    // update() writes only bone-local values. World transforms must come next, because the skin
    // matrices are computed from them; the checks below read both.
    pose->updateWorldTransforms();
    pose->computeSkinMatrices(*pose->skeleton()->bindPose());
    const zv::Matrix4& pelvis = pose->bone(zv::findBoneIndex(pose, "pelvis")).world;
    const zv::Matrix4& foot = pose->bone(zv::findBoneIndex(pose, "l_foot")).world;
    EXPECT_LT(foot.M[13], pelvis.M[13] - content::units(0.7f));
    // Bone 21 is the last of the 22, and skin[9] is its x translation.
    EXPECT_TRUE(std::isfinite(pose->bone(21).skin[9]));
}

TEST_F(CharacterContentTest, IdleAndLookCornersLoad) {
    zv::Ref<zv::Animator> idle = zv::KeyFrameAnimator::create(folder + "idle.anim");
    ASSERT_TRUE(idle.isValid());
    auto* keyFrames = static_cast<zv::KeyFrameAnimator*>(idle.get());
    EXPECT_EQ(keyFrames->resource()->frameCount(), 21u);
    // Bones that never move share one key after compression.
    EXPECT_LT(keyFrames->resource()->keyCount(), 21u * 22u);
    for (const char* corner : {"look_ul.anim", "look_ur.anim", "look_dl.anim", "look_dr.anim"}) {
        zv::Ref<zv::Animator> look = zv::KeyFrameAnimator::create(folder + corner);
        ASSERT_TRUE(look.isValid()) << corner;
        // A single frame makes each corner a still pose.
        EXPECT_EQ(static_cast<zv::KeyFrameAnimator*>(look.get())->resource()->frameCount(), 1u);
    }
}
