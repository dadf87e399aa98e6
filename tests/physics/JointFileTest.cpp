// Joint constraint files: blocks, keys, units, axes, the cache and bones.

#include "physics/JointFile.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "../anim/AnimFiles.h"
#include "anim/Skeleton.h"
#include "core/ConsoleVariable.h"
#include "core/LogChannel.h"
#include "tests/support/LogCapture.h"

namespace {

using zv::test::LogCapture;

const std::string fixture = std::string(CINDERVALE_TEST_DATA) + "/physics/ragdoll.joint";

// Parses text without a file on disk. The name test.joint is what warnings quote, and the caller
// must hold the returned file while it uses references to its joints, since as() hands out a plain
// reference that keeps nothing alive.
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

// The joint file cache is shared by the whole process, so it is emptied before and after each
// test; otherwise the cache size checks would depend on which tests ran first.
struct JointFile : ::testing::Test {
    void SetUp() override { zv::clearJointConstraintFileCache(); }
    void TearDown() override { zv::clearJointConstraintFileCache(); }
};

} // namespace

TEST_F(JointFile, RevoluteBlockGivesRadiansFlagsAndAxes) {
    // Axes counts from 1 and carries the direction in the sign: 1 becomes index 0 with sign 1, and
    // -3 becomes index 2 with sign -1. Limits are given in degrees and stored in radians, so -120
    // becomes -2.0943952.
    auto file = parsed("RevoluteJoint LeftKnee { Limit -120 0 Axes 1 -3 }");
    const auto& knee = as<NxRevoluteJointDesc>(file->find("LeftKnee"));
    EXPECT_FLOAT_EQ(knee.limit.low.value, -2.0943952f);
    EXPECT_FLOAT_EQ(knee.limit.high.value, 0.0f);
    EXPECT_EQ(knee.flags, NX_RJF_LIMIT_ENABLED);
    EXPECT_EQ(knee.projectionMode, NX_JPM_NONE);
    EXPECT_EQ(knee.jointFlags, NX_JF_VISUALIZATION);
    const zv::JointAxes* axes = zv::getJointAxes(knee);
    ASSERT_NE(axes, nullptr);
    // The axes travel in the description's userData pointer, so other code must not store its own
    // data there.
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
    // The flags are compared whole, so the restitution values below are stored without switching
    // the twist limit on.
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
    // The 0.1 for the revolute joint is taken as radians and stored unchanged, while the 10 for
    // the D6 joint is degrees and becomes 10 * pi / 180 = 0.1745. Giving a projection angle also
    // turns projection on, as the mode of R shows.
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
    // An unknown key inside a block is skipped on its own: Unknown has no effect and the Limit
    // after it is still read.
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
    // A number beyond 3 falls back to x but keeps its sign: "2 -7" gives axis y and normal -x. The
    // last case is the smallest 32-bit int, whose negation does not fit in an int, so the reader
    // must not simply negate it to find the axis.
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
        // Compared in both directions, so valid axes must stay silent as well; the capture is new
        // for each case and holds no earlier warnings.
        EXPECT_EQ(warnings.contains("x used"), c.warns);
    }
}

TEST_F(JointFile, BlockReadersOnPlainDescriptionsDropTheAxes) {
    NxRevoluteJointDesc desc;
    // The field readers start at the opening brace; kind and name are not part of their input. A
    // plain description has no room for axes, but their two numbers must still be consumed or the
    // Limit after them would be misread.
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
    // With false the file has to be read, and a failure gives a null reference, the same line in
    // both the error and the load log, and no cache entry.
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
    // With true the name need not exist on disk: an empty file object is made and cached under it,
    // which brings the cache to two entries.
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
    // Bone indices follow this list: Spine1 is 0, LeftKnee 1 and Toe 2. The file has blocks for
    // the first two but none for Toe.
    zv::ByteArray bytes =
        zv::test::skeletonBytes({SkelBone{"Spine1"}, SkelBone{"LeftKnee", {0, 1, 0}, {1, 0, 0, 0}, 0},
                                 SkelBone{"Toe", {}, {1, 0, 0, 0}, 1}});
    zv::MemReadStream in(&bytes);
    zv::Ref<zv::Skeleton> skeleton = zv::Skeleton::read(in);
    ASSERT_TRUE(skeleton.isValid());
    zv::Ref<zv::Pose> pose = skeleton->createPose();

    // Bones 0 and 2 share one description from the start, so a kept joint can be told from a
    // replaced one by its address; bone 1 has none and must be filled even without overwriting.
    zv::Ref<NxJointDesc> own(new NxSphericalJointDesc);
    skeleton->setBoneJoint(0, own);
    skeleton->setBoneJoint(2, own);
    zv::JointConstraintFile file;
    ASSERT_TRUE(file.load(fixture));
    // false fills only bones without a joint; true below makes the file decide for each bone,
    // which includes clearing one it has no block for.
    EXPECT_TRUE(file.applyToSkeleton(pose, false));
    EXPECT_EQ(skeleton->getBoneJoint(0).get(), own.get());                   // kept despite the file's Spine1
    EXPECT_EQ(skeleton->getBoneJoint(1).get(), file.find("LeftKnee").get()); // shared, not copied
    EXPECT_EQ(skeleton->getBoneJoint(2).get(), own.get());

    EXPECT_TRUE(file.applyToSkeleton(pose, true));
    EXPECT_EQ(skeleton->getBoneJoint(0).get(), file.find("Spine1").get());
    EXPECT_TRUE(skeleton->getBoneJoint(2).isNull()); // no "Toe" block: cleared

    // The descriptions and their axes outlive the file on the bones.
    const void* axes = zv::getJointAxes(*file.find("Spine1"));
    // The axes pointer is fetched before clear(), since afterwards the file has no Spine1 to look
    // up. The bones hold their own counted references, which keep the description alive.
    file.clear();
    EXPECT_EQ(zv::getJointAxes(*skeleton->getBoneJoint(0)), axes);
}

TEST_F(JointFile, D6OverridesFollowTheConsoleVariables) {
    NxD6JointDesc desc;
    // With default settings a fresh D6 description gets locked linear motion and a twist of 1
    // degree. For a revolute joint the call also returns true but leaves the flags as they were; 5
    // is just a non-zero value to recognise.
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

TEST_F(JointFile, AnUnreadableNumberEndsItsBlockAndTheNextBlockIsRead) {
    struct Case {
        const char* text;
        const char* key;
    } cases[] = {
        {"Joint A { TwistLimit -10 x20 Swing1Limit 5 TwistLocked }\nRevoluteJoint B { Limit 0 90 }", "TwistLimit"},
        {"RevoluteJoint A { Limit 0 ninety Spring 3 }\nRevoluteJoint B { Limit 0 90 }", "Limit"},
        {"SphericalJoint A { Axes 1 } SwingLimit 10 }\nRevoluteJoint B { Limit 0 90 }", "Axes"},
    };
    // In the last case the closing brace stands where Axes expects its second number. Whether that
    // brace or the next one ends the block, SwingLimit must not reach A and B must still be read.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        LogCapture warnings(zv::warningLog);
        auto file = parsed(c.text);
        ASSERT_TRUE(file->find("A").isValid());
        EXPECT_TRUE(warnings.contains(std::string("Joint constraint file \"test.joint\": unreadable number after \"") +
                                      c.key + "\", the rest of the block is skipped\n"))
            << warnings.text();
        // Nothing after the bad number was applied to A; B was read whole.
        const NxJointDesc& a = *file->find("A");
        if (const auto* d6 = dynamic_cast<const NxD6JointDesc*>(&a)) {
            // -10 was read before x20 failed, so it stays as the low twist limit. Swing1Limit 5
            // and TwistLocked come after the bad number, which leaves swing 1 at its starting
            // value of 1 degree and the twist not locked.
            EXPECT_FLOAT_EQ(d6->twistLimit.low.value, -10.0f * 3.1415927f / 180.0f);
            EXPECT_EQ(d6->twistMotion, NX_D6JOINT_MOTION_LIMITED);
            EXPECT_FLOAT_EQ(d6->swing1Limit.value, 3.1415927f / 180.0f);
        } else if (const auto* revolute = dynamic_cast<const NxRevoluteJointDesc*>(&a)) {
            EXPECT_EQ(revolute->flags & NX_RJF_SPRING_ENABLED, 0u);
        } else {
            EXPECT_EQ(as<NxSphericalJointDesc>(file->find("A")).flags, 0u);
        }
        ASSERT_TRUE(file->find("B").isValid());
        EXPECT_FLOAT_EQ(as<NxRevoluteJointDesc>(file->find("B")).limit.high.value, 90.0f * 3.1415927f / 180.0f);
    }
}

TEST_F(JointFile, D6BlocksStartFromTheConsoleValues) {
    constexpr float degree = 3.1415927f / 180.0f;
    // Defaults: linear motion locked, twist +-1 degree, swings 1 degree, no
    // projection.
    auto plain = parsed("Joint D { }");
    const auto& d = as<NxD6JointDesc>(plain->find("D"));
    EXPECT_EQ(d.xMotion, NX_D6JOINT_MOTION_LOCKED);
    EXPECT_EQ(d.yMotion, NX_D6JOINT_MOTION_LOCKED);
    EXPECT_EQ(d.zMotion, NX_D6JOINT_MOTION_LOCKED);
    EXPECT_EQ(d.twistMotion, NX_D6JOINT_MOTION_LIMITED);
    EXPECT_EQ(d.swing1Motion, NX_D6JOINT_MOTION_LIMITED);
    EXPECT_EQ(d.swing2Motion, NX_D6JOINT_MOTION_LIMITED);
    EXPECT_FLOAT_EQ(d.twistLimit.low.value, -degree);
    EXPECT_FLOAT_EQ(d.twistLimit.high.value, degree);
    EXPECT_FLOAT_EQ(d.swing1Limit.value, degree);
    EXPECT_FLOAT_EQ(d.swing2Limit.value, degree);
    EXPECT_EQ(d.projectionMode, NX_JPM_NONE);
    EXPECT_EQ(d.flags, 0u);

    struct Setting {
        const char* name;
        const char* value;
    };
    // Console variables are global, so the last call of this lambda puts the defaults back; other
    // tests, such as the one on D6 overrides, expect them. The ASSERT returns from the lambda
    // only, and needs it to return void.
    auto set = [](std::initializer_list<Setting> settings) {
        for (const Setting& s : settings) {
            zv::ConsoleVariableBase* v = zv::findConsoleVariable(s.name);
            ASSERT_NE(v, nullptr) << s.name;
            v->setFromString(s.value);
        }
    };
    set({{"joint.project", "1"}, {"joint.twist.angle", "10"}, {"joint.swing.limit", "0"},
         {"joint.twist.spring", "7"}, {"joint.collide", "1"}});
    // A swing limit of 0 frees the swing rather than holding it at zero degrees, and a collide
    // setting of 1 sets the lowest bit of flags.
    NxD6JointDesc projected;
    zv::applyJointOverrides(projected);
    EXPECT_EQ(projected.projectionMode, NX_JPM_POINT_MINDIST);
    // The angle is in degrees: the default 0.087 is about 0.00152 radians.
    EXPECT_NEAR(projected.projectionAngle, 0.00152f, 1e-5f);
    EXPECT_FLOAT_EQ(projected.projectionDistance, 0.1f);
    EXPECT_FLOAT_EQ(projected.twistLimit.high.value, 10.0f * degree);
    EXPECT_FLOAT_EQ(projected.twistLimit.low.spring, 7.0f);
    EXPECT_EQ(projected.swing1Motion, NX_D6JOINT_MOTION_FREE);
    EXPECT_EQ(projected.flags & 1u, 1u);
    // The block reader clears the flags word the collide setting wrote.
    EXPECT_EQ(as<NxD6JointDesc>(parsed("Joint D { }")->find("D")).flags, 0u);
    set({{"joint.project.angle", "5"}});
    // Applying again to the same description replaces the earlier angle: 5 degrees give 5 * pi /
    // 180 = 0.0873.
    zv::applyJointOverrides(projected);
    EXPECT_NEAR(projected.projectionAngle, 0.0873f, 1e-4f);

    set({{"joint.project", "0"}, {"joint.project.angle", "0.087"}, {"joint.twist.angle", "1"},
         {"joint.swing.limit", "1"}, {"joint.twist.spring", "0"}, {"joint.collide", "0"}});
}
