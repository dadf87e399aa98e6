// The generated character's ragdoll as the build writes it: every human
// description on the generated body names the ragdoll mesh and its joints,
// every bone of the skeleton gets a box and (below the root) a joint, and no
// two boxes that no joint holds together start inside one another (the
// physics would throw them apart on the ragdoll's first step).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "anim/Mesh.h"
#include "anim/Skeleton.h"
#include "core/Matrix.h"
#include "core/Vector.h"
#include "physics/JointFile.h"
#include "physics/MeshCooking.h"
#include "tests/support/GLTestContext.h"

namespace characterragdolltest {

namespace {

namespace fs = std::filesystem;

const fs::path base = fs::path(CINDERVALE_BUILD_DIR) / "base";

// The value of a description's key, empty without it.
std::string keyOf(const fs::path& guy, const std::string& key) {
    std::ifstream in(guy);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string k, value;
        if ((words >> k >> value) && k == key)
            return value;
    }
    return {};
}

TEST(CharacterRagdoll, EveryHumanOnTheGeneratedBodyNamesTheRagdollAndItsJoints) {
    int humans = 0;
    for (const auto& entry : fs::directory_iterator(base / "character")) {
        if (entry.path().extension() != ".guy" || keyOf(entry.path(), "Mesh") != "base/character/character.mesh")
            continue;
        ++humans;
        EXPECT_EQ(keyOf(entry.path(), "Ragdoll"), "base/character/ragdoll.mesh") << entry.path();
        EXPECT_EQ(keyOf(entry.path(), "Joints"), "base/character/character.joint") << entry.path();
    }
    // The riflemen, the guard post, the trench soldier, the villager, the
    // allies, the future soldiers and the fighters.
    EXPECT_GE(humans, 8);
}

TEST(CharacterRagdoll, EveryBoneHasABoxAndAJointAndUnjoinedBoxesStartApart) {
    // The mesh's chunks name their materials, which the game loads with its
    // window's GL context current.
    zv::test::GLTestContext gl;
    zv::Ref<zv::Pose> pose = zv::getSkeleton((base / "character/anim/character.skel").string());
    ASSERT_TRUE(pose.isValid() && pose->skeleton());
    zv::Skeleton& skeleton = *pose->skeleton();
    zv::Ref<zv::Mesh> mesh = zv::Mesh::load((base / "character/ragdoll.mesh").string());
    ASSERT_TRUE(mesh.isValid());
    ASSERT_TRUE(zv::buildRagdollChunks(skeleton, *mesh));
    zv::JointConstraintFile joints;
    ASSERT_TRUE(joints.load((base / "character/character.joint").string()));
    pose->updateWorldTransforms();
    ASSERT_TRUE(joints.applyToSkeleton(pose, false));

    struct Box {
        float lo[3], hi[3];
    };
    const std::uint16_t count = skeleton.boneCount();
    ASSERT_GT(count, 20);
    std::vector<Box> boxes(count);
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::string name = skeleton.getBoneName(i);
        zv::Ref<NxShapeDesc> body = skeleton.getBoneBody(i);
        ASSERT_TRUE(body.isValid()) << name << " has no box";
        ASSERT_EQ(body->getType(), NX_SHAPE_BOX) << name;
        const auto& box = static_cast<const NxBoxShapeDesc&>(*body);
        EXPECT_EQ(skeleton.getBoneJoint(i).isValid(), skeleton.bone(i).parent >= 0)
            << name << ": a bone below the root hangs on a joint, the root on none";
        // The bind pose holds model space into the bone's space; its inverse
        // places the box in the model.
        zv::Matrix4 toModel = skeleton.bindPose()->bone(i).world;
        toModel.invertAffine();
        const zv::Vector4 centre = zv::Vector4::transformed(
            toModel, zv::Vector4(box.localPose.t.x, box.localPose.t.y, box.localPose.t.z, 1.0f));
        const float half[3] = {box.dimensions.x, box.dimensions.y, box.dimensions.z};
        const float mid[3] = {centre.x, centre.y, centre.z};
        for (int a = 0; a < 3; ++a) {
            EXPECT_GT(half[a], 0.01f) << name << " axis " << a;
            boxes[i].lo[a] = mid[a] - half[a];
            boxes[i].hi[a] = mid[a] + half[a];
        }
    }
    for (std::uint16_t i = 0; i < count; ++i)
        for (std::uint16_t j = static_cast<std::uint16_t>(i + 1); j < count; ++j) {
            if (skeleton.bone(i).parent == j || skeleton.bone(j).parent == i)
                continue;
            bool apart = false;
            for (int a = 0; a < 3; ++a)
                apart = apart || boxes[i].hi[a] <= boxes[j].lo[a] || boxes[j].hi[a] <= boxes[i].lo[a];
            EXPECT_TRUE(apart) << skeleton.getBoneName(i) << " and " << skeleton.getBoneName(j)
                               << " start inside one another";
        }
}

} // namespace

} // namespace characterragdolltest
