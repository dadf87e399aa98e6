// Joint constraint files: blocks, keys, units, axes, the cache and bones.

#include "physics/JointFile.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "../anim/AnimFiles.h"
#include "anim/Skeleton.h"
#include "core/LogChannel.h"
#include "tests/support/LogCapture.h"

namespace {

using zv::test::LogCapture;

const std::string fixture = std::string(CINDERVALE_TEST_DATA) + "/physics/ragdoll.joint";

std::unique_ptr<zv::JointConstraintFile> parsed(const std::string& text) {
    auto file = std::make_unique<zv::JointConstraintFile>();
    std::istringstream in(text);
    file->parse(in, "test.joint");
    return file;
}

template <class D> const D& as(const zv::Ref<NxJointDesc>& desc) {
    const D* typed = dynamic_cast<const D*>(desc.get());
    EXPECT_NE(typed, nullptr);
    return *typed;
}

struct JointFile : ::testing::Test {
    void SetUp() override { zv::clearJointConstraintFileCache(); }
    void TearDown() override { zv::clearJointConstraintFileCache(); }
};

} // namespace

TEST_F(JointFile, RevoluteBlockGivesRadiansFlagsAndAxes) {
    auto file = parsed("RevoluteJoint LeftKnee { Limit -120 0 Axes 1 -3 }");
    const auto& knee = as<NxRevoluteJointDesc>(file->find("LeftKnee"));
    EXPECT_FLOAT_EQ(knee.limit.low.value, -2.0943952f);
    EXPECT_FLOAT_EQ(knee.limit.high.value, 0.0f);
    EXPECT_EQ(knee.flags, NX_RJF_LIMIT_ENABLED);
    EXPECT_EQ(knee.projectionMode, NX_JPM_NONE);
    EXPECT_EQ(knee.jointFlags, NX_JF_VISUALIZATION);
    const zv::JointAxes* axes = zv::getJointAxes(knee);
    ASSERT_NE(axes, nullptr);
    EXPECT_EQ(knee.userData, axes);
    EXPECT_EQ(axes->axisIndex, 0);
    EXPECT_EQ(axes->axisSign, 1);
    EXPECT_EQ(axes->normalIndex, 2);
    EXPECT_EQ(axes->normalSign, -1);
}

TEST_F(JointFile, FixtureLoadsEveryKindAndTheLaterBlockWins) {
    zv::JointConstraintFile file;
    LogCapture load(zv::loadLog);
    ASSERT_TRUE(file.load(fixture));
    EXPECT_TRUE(load.contains("Loading joint constraint file \"" + fixture + "\" ...\n"));
    EXPECT_EQ(file.joints().size(), 4u);

    // The second LeftKnee block replaced the first one whole.
    const auto& knee = as<NxRevoluteJointDesc>(file.find("LeftKnee"));
    EXPECT_FLOAT_EQ(knee.limit.low.value, -90.0f * 3.1415927f / 180.0f);
    EXPECT_FLOAT_EQ(knee.limit.high.value, 10.0f * 3.1415927f / 180.0f);
    EXPECT_EQ(zv::getJointAxes(knee), nullptr);
    EXPECT_FLOAT_EQ(knee.projectionAngle, 0.0872665f);

    const auto& spine = as<NxD6JointDesc>(file.find("Spine1"));
    EXPECT_EQ(spine.xMotion, NX_D6JOINT_MOTION_LOCKED);
    EXPECT_EQ(spine.twistMotion, NX_D6JOINT_MOTION_LIMITED);
    EXPECT_FLOAT_EQ(spine.twistLimit.low.value, -20.0f * 3.1415927f / 180.0f);
    // Locked after its limit: the value stays, the motion is locked.
    EXPECT_EQ(spine.swing1Motion, NX_D6JOINT_MOTION_LOCKED);
    EXPECT_FLOAT_EQ(spine.swing1Limit.value, 30.0f * 3.1415927f / 180.0f);
    // A limit after the lock limits the motion again.
    EXPECT_EQ(spine.swing2Motion, NX_D6JOINT_MOTION_LIMITED);
    EXPECT_FLOAT_EQ(spine.projectionAngle, 0.17453294f);
    EXPECT_EQ(spine.projectionMode, NX_JPM_POINT_MINDIST);
    EXPECT_EQ(spine.flags, 0u);
    const zv::JointAxes* axes = zv::getJointAxes(spine);
    ASSERT_NE(axes, nullptr);
    EXPECT_EQ(axes->axisIndex, 0);
    EXPECT_EQ(axes->normalIndex, 0);
    EXPECT_EQ(axes->axisSign, 1);
    EXPECT_EQ(axes->normalSign, 1);

    const auto& neck = as<NxSphericalJointDesc>(file.find("Neck"));
    EXPECT_EQ(neck.flags, NX_SJF_SWING_LIMIT_ENABLED | NX_SJF_TWIST_SPRING_ENABLED);
    EXPECT_FLOAT_EQ(neck.swingLimit.value, 45.0f * 3.1415927f / 180.0f);
    EXPECT_FLOAT_EQ(neck.twistSpring.targetValue, 90.0f * 3.1415927f / 180.0f);
    EXPECT_FLOAT_EQ(neck.twistLimit.low.restitution, 0.5f);
    EXPECT_FLOAT_EQ(neck.twistLimit.high.restitution, 0.25f);
    EXPECT_FLOAT_EQ(neck.projectionDistance, 0.2f);
    EXPECT_EQ(neck.projectionMode, NX_JPM_LINEAR_MINDIST);

    const auto& hand = as<NxFixedJointDesc>(file.find("Hand"));
    EXPECT_EQ(hand.type, NX_JOINT_FIXED);
    EXPECT_EQ(file.find("Foot").get(), nullptr);
}

TEST_F(JointFile, ProjectionAngleUnitsDifferByKind) {
    auto file = parsed("RevoluteJoint R { ProjAngle 0.1 }\n"
                       "Joint D { ProjectionAngle 10 }\n"
                       "SphericalJoint S { ProjDist 0.5 }\n");
    EXPECT_FLOAT_EQ(as<NxRevoluteJointDesc>(file->find("R")).projectionAngle, 0.1f);
    EXPECT_EQ(as<NxRevoluteJointDesc>(file->find("R")).projectionMode, NX_JPM_POINT_MINDIST);
    EXPECT_FLOAT_EQ(as<NxD6JointDesc>(file->find("D")).projectionAngle, 0.17453294f);
    // Spherical blocks have no angle key; the default stays.
    EXPECT_FLOAT_EQ(as<NxSphericalJointDesc>(file->find("S")).projectionAngle, 0.0872665f);
}

TEST_F(JointFile, TopLevelWordsAreSkippedAndKeywordsInThemStartBlocks) {
    // Between blocks a comment is plain words; "Joint" inside it starts one.
    auto file =
        parsed("// the Joint Arm { TwistLocked }\nnonsense 12 RevoluteJoint Knee { Unknown Limit 0 90 }");
    ASSERT_TRUE(file->find("Arm").isValid());
    EXPECT_EQ(as<NxD6JointDesc>(file->find("Arm")).twistMotion, NX_D6JOINT_MOTION_LOCKED);
    EXPECT_EQ(as<NxRevoluteJointDesc>(file->find("Knee")).flags, NX_RJF_LIMIT_ENABLED);
    // A block without its closing brace ends with the text and is kept.
    auto open = parsed("SphericalJoint Open { SwingLimit 10");
    EXPECT_EQ(as<NxSphericalJointDesc>(open->find("Open")).flags, NX_SJF_SWING_LIMIT_ENABLED);
}

TEST_F(JointFile, AxesBeyondZAreRefusedWithAWarning) {
    struct Case {
        const char* values;
        int axis, axisSign, normal, normalSign;
        bool warns;
    };
    const Case cases[] = {
        {"3 -2", 2, 1, 1, -1, false}, {"-1 1", 0, -1, 0, 1, false},         {"4 2", 0, 1, 1, 1, true},
        {"2 -7", 1, 1, 0, -1, true},  {"-2147483648 1", 0, -1, 0, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values);
        LogCapture warnings(zv::warningLog);
        auto file = parsed(std::string("SphericalJoint N { Axes ") + c.values + " }");
        const zv::JointAxes* axes = zv::getJointAxes(*file->find("N"));
        ASSERT_NE(axes, nullptr);
        EXPECT_EQ(axes->axisIndex, c.axis);
        EXPECT_EQ(axes->axisSign, c.axisSign);
        EXPECT_EQ(axes->normalIndex, c.normal);
        EXPECT_EQ(axes->normalSign, c.normalSign);
        EXPECT_EQ(warnings.contains("x used"), c.warns);
    }
}

TEST_F(JointFile, BlockReadersOnPlainDescriptionsDropTheAxes) {
    NxRevoluteJointDesc desc;
    std::istringstream in("{ Axes 2 3 Limit 0 90 }");
    LogCapture warnings(zv::warningLog);
    EXPECT_TRUE(zv::readRevoluteJointFields(desc, in, "machine.joint"));
    EXPECT_EQ(desc.userData, nullptr);
    EXPECT_EQ(zv::getJointAxes(desc), nullptr);
    EXPECT_EQ(desc.flags, NX_RJF_LIMIT_ENABLED);
    EXPECT_TRUE(warnings.contains("axes ignored"));
}

TEST_F(JointFile, MissingFileIsLoggedAndNothingIsCached) {
    LogCapture errors(zv::errorLog);
    LogCapture load(zv::loadLog);
    const std::string missing = "no/such/file.joint";
    EXPECT_TRUE(zv::getJointConstraintFile(missing, false).isNull());
    const std::string line = "Failed to open joint constraint file \"" + missing + "\"\n";
    EXPECT_TRUE(errors.contains(line));
    EXPECT_TRUE(load.contains(line));
    EXPECT_EQ(zv::jointConstraintFileCacheSize(), 0u);
    zv::JointConstraintFile file;
    EXPECT_FALSE(file.load(""));
}

TEST_F(JointFile, CacheSharesOneFileAndCreateEmptyReadsNothing) {
    zv::Ref<zv::JointConstraintFile> a = zv::getJointConstraintFile(fixture, false);
    ASSERT_TRUE(a.isValid());
    EXPECT_EQ(zv::getJointConstraintFile(fixture, false).get(), a.get());
    zv::Ref<zv::JointConstraintFile> empty = zv::getJointConstraintFile("later.joint", true);
    ASSERT_TRUE(empty.isValid());
    EXPECT_TRUE(empty->joints().empty());
    EXPECT_EQ(empty->fileName(), "later.joint");
    EXPECT_EQ(zv::jointConstraintFileCacheSize(), 2u);
    EXPECT_TRUE(a->reload());
    EXPECT_EQ(a->joints().size(), 4u);
}

TEST_F(JointFile, ApplyToSkeletonSharesDescriptionsAndKeepsExistingOnes) {
    using zv::test::SkelBone;
    zv::ByteArray bytes =
        zv::test::skeletonBytes({SkelBone{"Spine1"}, SkelBone{"LeftKnee", {0, 1, 0}, {1, 0, 0, 0}, 0},
                                 SkelBone{"Toe", {}, {1, 0, 0, 0}, 1}});
    zv::MemReadStream in(&bytes);
    zv::Ref<zv::Skeleton> skeleton = zv::Skeleton::read(in);
    ASSERT_TRUE(skeleton.isValid());
    zv::Ref<zv::Pose> pose = skeleton->createPose();

    zv::Ref<NxJointDesc> own(new NxSphericalJointDesc);
    skeleton->setBoneJoint(0, own);
    skeleton->setBoneJoint(2, own);
    zv::JointConstraintFile file;
    ASSERT_TRUE(file.load(fixture));
    EXPECT_TRUE(file.applyToSkeleton(pose, false));
    EXPECT_EQ(skeleton->getBoneJoint(0).get(), own.get());                   // kept despite the file's Spine1
    EXPECT_EQ(skeleton->getBoneJoint(1).get(), file.find("LeftKnee").get()); // shared, not copied
    EXPECT_EQ(skeleton->getBoneJoint(2).get(), own.get());

    EXPECT_TRUE(file.applyToSkeleton(pose, true));
    EXPECT_EQ(skeleton->getBoneJoint(0).get(), file.find("Spine1").get());
    EXPECT_TRUE(skeleton->getBoneJoint(2).isNull()); // no "Toe" block: cleared

    // The descriptions and their axes outlive the file on the bones.
    const void* axes = zv::getJointAxes(*file.find("Spine1"));
    file.clear();
    EXPECT_EQ(zv::getJointAxes(*skeleton->getBoneJoint(0)), axes);
}

TEST_F(JointFile, D6OverridesFollowTheConsoleVariables) {
    NxD6JointDesc desc;
    EXPECT_TRUE(zv::applyJointOverrides(desc));
    EXPECT_EQ(desc.xMotion, NX_D6JOINT_MOTION_LOCKED);
    EXPECT_EQ(desc.twistMotion, NX_D6JOINT_MOTION_LIMITED);
    EXPECT_FLOAT_EQ(desc.twistLimit.high.value, 3.1415927f / 180.0f);
    EXPECT_EQ(desc.projectionMode, NX_JPM_NONE);
    NxRevoluteJointDesc revolute;
    revolute.flags = 5;
    EXPECT_TRUE(zv::applyJointOverrides(revolute));
    EXPECT_EQ(revolute.flags, 5u);
}
