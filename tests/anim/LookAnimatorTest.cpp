/*
 * Checks an animator that blends four corner poses by where a target lies. setTarget turns a
 * direction into a yaw and a pitch from 0 to 1, and update mixes the corners by them into a pose,
 * at the given weight. The fixture writes four small files from a table of distinct corners, and
 * expectBlend works out the expected mix from the same table. The last test repeats the check with
 * files from the data folder.
 */
#include "anim/LookAnimator.h"

#include <gtest/gtest.h>

#include <cmath>

#include "AnimFiles.h"
#include "anim/Skeleton.h"
#include "tests/support/TestFolder.h"

using zv::test::AnimKey;

namespace {

using zv::pi;

zv::Quaternion about(float degrees, int axis) {
    zv::Quaternion q;
    zv::Vector4 v;
    (axis == 0 ? v.x : axis == 1 ? v.y : v.z) = 1.0f;
    q.setAxisAngle(degrees * pi / 180.0f, v);
    return q;
}

// Writes the rotation in the file's order, w first, whatever order Quaternion declares its members
// in.
AnimKey key(const zv::Vector3& p, const zv::Quaternion& q) {
    AnimKey k;
    k.position[0] = p.x, k.position[1] = p.y, k.position[2] = p.z;
    k.rotation[0] = q.w, k.rotation[1] = q.x, k.rotation[2] = q.y, k.rotation[3] = q.z;
    return k;
}

// Each corner's first frame; the second frame (at 1 s) is its first moved
// 10 up, so animated corners can be told from static ones.
struct Corner {
    zv::Vector3 position;
    zv::Quaternion rotation;
};
// The turns within each pair are opposite, so the middle of A and B, and of C and D, is no turn at
// all. The positions give x = wA + wD, y = wB + wD and z = wC + wD, so with weights adding up to 1
// each mix of corners has its own position.
const Corner corners[4] = {
    {{1, 0, 0}, about(20, 2)},  // A
    {{0, 1, 0}, about(-20, 2)}, // B
    {{0, 0, 1}, about(30, 0)},  // C
    {{1, 1, 1}, about(-30, 0)}, // D
};

class LookAnimatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int c = 0; c < 4; ++c) {
            const Corner& k = corners[c];
            const zv::Vector3 up{k.position.x, k.position.y + 10, k.position.z};
            // Two bones: bone 1 is bone 0 shifted by 5 in z.
            const zv::Vector3 p1{k.position.x, k.position.y, k.position.z + 5};
            const zv::Vector3 up1{up.x, up.y, up.z + 5};
            names[c] = folder.write(std::string("corner") + char('a' + c) + ".anim",
                                    zv::test::asString(zv::test::animBytes(
                                        1.0f, {{0.0f, {key(k.position, k.rotation), key(p1, k.rotation)}},
                                               {1.0f, {key(up, k.rotation), key(up1, k.rotation)}}})));
        }
    }
    // Each test writes the same file names, and resources are cached by name, so an entry left
    // behind could answer for the next test's file.
    void TearDown() override { zv::KeyFrameResource::clearCache(); }

    zv::Ref<zv::Animator> make(bool animated) {
        zv::Ref<zv::Animator> look =
            zv::LookAnimator::create(names[0], names[1], names[2], names[3], animated);
        EXPECT_TRUE(look.isValid());
        return look;
    }
    // Three bones: one more than the corners have.
    zv::Ref<zv::Pose> pose() {
        zv::ByteArray bytes = zv::test::skeletonBytes(
            {{"root"}, {"spine", {}, {1, 0, 0, 0}, 0}, {"head", {}, {1, 0, 0, 0}, 1}});
        zv::MemReadStream in(&bytes);
        skeleton = zv::Skeleton::read(in);
        return skeleton->createPose();
    }

    zv::test::TestFolder folder{"look"};
    std::string names[4];
    zv::Ref<zv::Skeleton> skeleton;
};

// y and p are the expected yaw and pitch, lift the height the corners have gained. Positions
// weight A by y x p, while rotations slerp from A towards B by y, so y = 1, p = 1 gives A's
// position and B's rotation. With 0.5 and 0.5 every weight is 0.25. The weights add up to 1, so a
// lift shared by all corners raises the result by just that much.
void expectBlend(const zv::PoseBone& bone, float y, float p, float lift, const char* what) {
    const float w[4] = {y * p, (1 - y) * p, y * (1 - p), (1 - y) * (1 - p)};
    zv::Vector3 pos;
    for (int c = 0; c < 4; ++c) {
        pos.x += w[c] * corners[c].position.x;
        pos.y += w[c] * (corners[c].position.y + lift);
        pos.z += w[c] * corners[c].position.z;
    }
    zv::Quaternion upper, lower, rot;
    zv::Quaternion::slerp(corners[0].rotation, corners[1].rotation, y, upper);
    zv::Quaternion::slerp(corners[2].rotation, corners[3].rotation, y, lower);
    zv::Quaternion::slerp(lower, upper, p, rot);
    EXPECT_NEAR(bone.position.x, pos.x, 1e-5f) << what;
    EXPECT_NEAR(bone.position.y, pos.y, 1e-5f) << what;
    EXPECT_NEAR(bone.position.z, pos.z, 1e-5f) << what;
    EXPECT_NEAR(bone.rotation.w, rot.w, 1e-5f) << what;
    EXPECT_NEAR(bone.rotation.x, rot.x, 1e-5f) << what;
    EXPECT_NEAR(bone.rotation.y, rot.y, 1e-5f) << what;
    EXPECT_NEAR(bone.rotation.z, rot.z, 1e-5f) << what;
}

} // namespace

TEST_F(LookAnimatorTest, TargetsSetTheCornerWeights) {
    // The x of (0.3, 0, 1) at unit length, about 0.287. The limits -0.7071 and 0.7071 map to 0 and
    // 1, so the expected yaw is (0.7071 + 0.287) / 1.4142, about 0.703.
    const float nx = 0.3f / std::sqrt(1.09f);
    struct Case {
        const char* what;
        zv::Vector4 target;
        float yaw, pitch;
    };
    // Only x and y of the unit direction count, so ahead and behind both give the middle. (1, 1,
    // 0) has x = y = 0.70711, a hair over the limit, and is clamped to 1. A zero vector cannot be
    // scaled to unit length and gives the middle too.
    const Case cases[] = {
        {"ahead", {0, 0, -1, 0}, 0.5f, 0.5f},
        {"behind", {0, 0, 1, 0}, 0.5f, 0.5f},
        {"up-right, just past the limit", {1, 1, 0, 0}, 1.0f, 1.0f},
        {"left", {-1, 0, 0, 0}, 0.0f, 0.5f},
        {"down, far past the limit", {0, -5, 0.1f, 0}, 0.5f, 0.0f},
        {"a little to the side", {0.3f, 0, 1, 0}, (0.7071f + nx) / (2 * 0.7071f), 0.5f},
        {"no direction", {0, 0, 0, 0}, 0.5f, 0.5f},
    };
    zv::Ref<zv::Animator> look = make(false);
    auto& typed = *static_cast<zv::LookAnimator*>(look.get());
    for (const Case& c : cases) {
        zv::Ref<zv::Pose> p = pose();
        look->setTarget(&c.target);
        EXPECT_NEAR(typed.yaw(), c.yaw, 1e-5f) << c.what;
        EXPECT_NEAR(typed.pitch(), c.pitch, 1e-5f) << c.what;
        look->update(0.25f, p.get(), 1.0f);
        expectBlend(p->bone(0), c.yaw, c.pitch, 0.0f, c.what);
    }
    look->setTarget(nullptr); // ignored
    EXPECT_NEAR(typed.pitch(), 0.5f, 1e-5f);

    // Up-right: the position is corner A's, the rotation corner B's.
    zv::Ref<zv::Pose> p = pose();
    const zv::Vector4 upRight{1, 1, 0, 0};
    look->setTarget(&upRight);
    look->update(0.0f, p.get(), 1.0f);
    EXPECT_NEAR(p->bone(0).position.x, 1.0f, 1e-5f);
    EXPECT_NEAR(p->bone(0).position.y, 0.0f, 1e-5f);
    // B's z is the sine of -10 degrees, about -0.174; A's would be +0.174, so the sign tells which
    // corner won.
    EXPECT_NEAR(p->bone(0).rotation.z, corners[1].rotation.z, 1e-6f);
}

TEST_F(LookAnimatorTest, WeightBlendsFromThePoseAndExtraBonesStay) {
    zv::Ref<zv::Animator> look = make(false);
    zv::Ref<zv::Pose> p = pose();
    const zv::Vector4 upRight{1, 1, 0, 0};
    look->setTarget(&upRight);
    p->bone(0).position = {3, 4, 0};
    p->bone(2).position = {9, 9, 9};
    look->update(0.0f, p.get(), 0.5f);
    EXPECT_NEAR(p->bone(0).position.x, 2.0f, 1e-5f); // half way to corner A's (1, 0, 0)
    EXPECT_NEAR(p->bone(0).position.y, 2.0f, 1e-5f);
    zv::Quaternion half;
    zv::Quaternion::slerp(zv::Quaternion{}, corners[1].rotation, 0.5f, half);
    EXPECT_NEAR(p->bone(0).rotation.z, half.z, 1e-6f);
    EXPECT_NEAR(p->bone(1).position.z, 2.5f, 1e-5f); // the corners' second bone
    // The pose's third bone is in no corner: untouched.
    EXPECT_FLOAT_EQ(p->bone(2).position.x, 9.0f);
    EXPECT_FLOAT_EQ(p->bone(2).rotation.w, 1.0f);
}

TEST_F(LookAnimatorTest, CornerWithFewerBonesLimitsTheBlend) {
    // Must precede make, which opens the files by these names. Corner C now has one bone, so only
    // bone 0 is in all four.
    names[2] =
        folder.write("short.anim", zv::test::asString(zv::test::animBytes(
                                       1.0f, {{0.0f, {key(corners[2].position, corners[2].rotation)}}})));
    zv::Ref<zv::Animator> look = make(false);
    zv::Ref<zv::Pose> p = pose();
    p->bone(1).position = {7, 7, 7};
    // No target was set: a new animator starts in the middle, at 0.5 and 0.5.
    look->update(0.0f, p.get(), 1.0f);
    expectBlend(p->bone(0), 0.5f, 0.5f, 0.0f, "bone every corner has");
    EXPECT_FLOAT_EQ(p->bone(1).position.x, 7.0f);
}

TEST_F(LookAnimatorTest, BonesTheFirstCornerDoesNotPlayKeepTheLowerChannels) {
    // Corner A marks its first bone as not played: a head-only set leaves
    // the body to the channels below.
    AnimKey skipped = key(corners[0].position, corners[0].rotation);
    skipped.flags = 1;
    const zv::Vector3 p1{corners[0].position.x, corners[0].position.y, corners[0].position.z + 5};
    names[0] = folder.write("skipping.anim", zv::test::asString(zv::test::animBytes(
                                                 1.0f, {{0.0f, {skipped, key(p1, corners[0].rotation)}}})));
    zv::Ref<zv::Animator> look = make(false);
    zv::Ref<zv::Pose> p = pose();
    p->bone(0).position = {7, 7, 7};
    look->update(0.0f, p.get(), 1.0f);
    EXPECT_FLOAT_EQ(p->bone(0).position.x, 7.0f);
    EXPECT_FLOAT_EQ(p->bone(0).rotation.w, 1.0f);
    // The corners' second bones have z = 5, 5, 6 and 6; at 0.25 each that makes 5.5.
    EXPECT_NEAR(p->bone(1).position.z, 0.5f * 0.5f * (0 + 0 + 1 + 1) + 5.0f, 1e-5f)
        << "the played bone blends";
}

TEST_F(LookAnimatorTest, StaticCornersUseTheFirstFrameAndNeverFinish) {
    zv::Ref<zv::Animator> look = make(false);
    zv::Ref<zv::Pose> p = pose();
    for (int i = 0; i < 3; ++i) {
        look->update(0.6f, p.get(), 1.0f);
        EXPECT_FALSE(look->isFinished());
    }
    expectBlend(p->bone(0), 0.5f, 0.5f, 0.0f, "static");
    EXPECT_FLOAT_EQ(static_cast<zv::LookAnimator*>(look.get())->corner(0).getTime(), 0.0f);
}

TEST_F(LookAnimatorTest, AnimatedCornersPlayAndFinishWithD) {
    zv::Ref<zv::Animator> look = make(true);
    auto& typed = *static_cast<zv::LookAnimator*>(look.get());
    // With looping off, the corners stop at their end, so the animator can finish. All four last 1
    // s and end together.
    for (int c = 0; c < 4; ++c)
        typed.corner(c).setLooping(false);
    look->update(0.25f, nullptr, 1.0f); // advances without a pose
    EXPECT_FLOAT_EQ(typed.corner(2).getTime(), 0.25f);
    zv::Ref<zv::Pose> p = pose();
    look->update(0.25f, p.get(), 1.0f);
    // 0.25 + 0.25 = 0.5 s, so the update without a pose counted; half of the 10 up is a lift of 5.
    expectBlend(p->bone(0), 0.5f, 0.5f, 5.0f, "half way through the corners");
    EXPECT_FALSE(look->isFinished());
    look->update(0.5f, p.get(), 1.0f);
    EXPECT_TRUE(look->isFinished());
    look->restart();
    EXPECT_FALSE(look->isFinished());
    EXPECT_FLOAT_EQ(typed.corner(0).getTime(), 0.0f);
}

TEST_F(LookAnimatorTest, CloneCopiesTheBlendAndCloneCorners) {
    zv::Ref<zv::Animator> look = make(true);
    // Off centre both ways: yaw clamps to 0 and pitch comes to (0.7071 + 0.196) / 1.4142, about
    // 0.639. Values other than the starting 0.5 show that clone really copies them.
    const zv::Vector4 left{-1, 0.2f, 0, 0};
    look->setTarget(&left);
    zv::Ref<zv::Animator> copy = look->clone();
    ASSERT_TRUE(copy.isValid());
    const auto& a = *static_cast<zv::LookAnimator*>(look.get());
    const auto& b = *static_cast<zv::LookAnimator*>(copy.get());
    EXPECT_FLOAT_EQ(b.yaw(), a.yaw());
    EXPECT_FLOAT_EQ(b.pitch(), a.pitch());
    EXPECT_TRUE(b.animated());
    for (int c = 0; c < 4; ++c) {
        EXPECT_NE(&b.corner(c), &a.corner(c));
        EXPECT_EQ(b.corner(c).resource(), a.corner(c).resource());
    }
}

TEST_F(LookAnimatorTest, MissingCornerGivesNull) {
    zv::Ref<zv::Animator> look =
        zv::LookAnimator::create(names[0], names[1], folder.path("missing.anim"), names[3], false);
    EXPECT_TRUE(look.isNull());
}

TEST(LookAnimatorContentTest, GeneratedCornersTurnTheHead) {
    const std::string folder = std::string(CINDERVALE_TEST_DATA) + "/../../data/base/character/anim/";
    zv::Ref<zv::Pose> pose = zv::getSkeleton(folder + "character.skel");
    ASSERT_TRUE(pose.isValid());
    zv::Ref<zv::Animator> look =
        zv::LookAnimator::create(folder + "look_ul.anim", folder + "look_ur.anim", folder + "look_dl.anim",
                                 folder + "look_dr.anim", false);
    ASSERT_TRUE(look.isValid());
    const std::int16_t head = zv::findBoneIndex(pose, "head");
    // ahead gives 0.5 and 0.5. up has y = 0.98 at unit length, past the limit, so pitch is 1 and
    // only the two upper corners count, half each.
    const zv::Vector4 ahead{0, 0, 1, 0}, up{0, 1, 0.2f, 0};
    look->setTarget(&ahead);
    look->update(0.0f, pose.get(), 1.0f);
    EXPECT_NEAR(pose->bone(head).rotation.y, 0.0f, 1e-3f); // left and right cancel
    EXPECT_NEAR(pose->bone(head).rotation.x, 0.0f, 1e-2f);
    look->setTarget(&up);
    look->update(0.0f, pose.get(), 1.0f);
    EXPECT_NEAR(pose->bone(head).rotation.y, 0.0f, 1e-3f);
    // x is the sine of half the angle, so for a turn about x alone this asks for more than about
    // 5.7 degrees.
    EXPECT_LT(pose->bone(head).rotation.x, -0.05f); // chin up: a turn about -x
    zv::Skeleton::clearCache();
    zv::KeyFrameResource::clearCache();
}
