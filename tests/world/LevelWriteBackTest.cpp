// Records written by a level builder (bodies never made) read back into a
// running world and written again come out byte for byte: the body's state
// taken from the physics engine (its pose's zeros, its mass frame) does not
// replace what the record says while the body has not moved.
#include <gtest/gtest.h>

#include "../anim/MeshFixtures.h"
#include "PhysicsLevelFixture.h"
#include "core/Stream.h"
#include "physics/PhysicsNode.h"
#include "world/LevelFile.h"
#include "world/MeshObject.h"
#include "world/ObjectFactory.h"
#include "world/TriggerObject.h"

namespace {

using zv::ByteArray;
using zv::Ref;

// A prop placed the way the content builder places one: its body is not
// made before its record is written.
class PlacedProp : public zv::MeshObject {
public:
    bool place(const std::string& mesh, const zv::Matrix4& pose) {
        if (!mMeshes.load(mesh, true, true, true))
            return false;
        zv::PhysicsNodeDesc desc(1);
        desc.setDensity(300.0f);
        desc.setGlobalPose(pose);
        return initPhysics(zv::meshShapeBox, desc) && initMeshHugger();
    }
};

using worldtest::readIntoLevel;

ByteArray record(zv::Object& object) {
    return worldtest::levelRecord(object);
}

class LevelWriteBackTest : public worldtest::PhysicsLevelFixture {
protected:
    void SetUp() override {
        PhysicsLevelFixture::SetUp();
        scratch = std::make_unique<zv::test::MeshScratch>("writeback");
        scratch->writeTwoChunkMesh("props/crate.mesh");
    }
    void TearDown() override {
        PhysicsLevelFixture::TearDown();
        scratch.reset();
    }
    std::unique_ptr<zv::test::MeshScratch> scratch;
};

TEST_F(LevelWriteBackTest, PlacedPropsComeBackAsWritten) {
    // Turned by nothing: the rotation holds a negative zero.
    zv::Matrix4 pose;
    pose.setRotationAboutAxis(0.0f, 1);
    pose.M[12] = 1.5f, pose.M[14] = 1.5f;
    ASSERT_TRUE(std::signbit(pose.M[2]) || std::signbit(pose.M[8]));
    Ref<PlacedProp> placed = worldtest::adopt(new PlacedProp);
    ASSERT_TRUE(placed->place("props/crate.mesh", pose));
    const ByteArray written = record(*placed);

    Ref<zv::Object> read = readIntoLevel(zv::MeshObject::kind, written);
    ASSERT_TRUE(read.isValid());
    auto* prop = static_cast<zv::MeshObject*>(read.get());
    NxActor* actor = prop->getPhysicsNode()->getActor();
    ASSERT_NE(actor, nullptr);
    ASSERT_TRUE(actor->isDynamic());
    // The body worked its own mass frame out; the record keeps the given one.
    EXPECT_EQ(record(*prop), written);

    // A body that moved writes where it is now.
    zv::Matrix4 moved = pose;
    moved.M[13] = 2.0f;
    prop->setTransform(moved);
    const ByteArray after = record(*prop);
    ASSERT_EQ(after.size(), written.size());
    EXPECT_NE(after, written);
    zv::MemReadStream again(&after);
    again.setVersion(static_cast<int>(zv::levelFileVersion));
    Ref<zv::Object> reread = zv::createLevelObject(zv::MeshObject::kind, again);
    ASSERT_TRUE(reread.isValid());
    worldtest::madeObjects().push_back(reread);
    EXPECT_NEAR(reread->getTransform().M[13], 2.0f, 1e-5f);
}

// A trigger volume built from a description is in the trigger group, as
// one read from a level is, and its record says so.
TEST_F(LevelWriteBackTest, BuiltTriggerVolumesComeBackAsWritten) {
    Ref<zv::TriggerObject> built = worldtest::adopt(new zv::TriggerObject);
    zv::PhysicsNodeDesc desc(0);
    desc.addBox(1.0f, 2.0f, 3.0f, zv::Matrix4(), 0, true);
    ASSERT_TRUE(built->setShapesFromDesc(desc));
    built->setTrigger(Ref<zv::Trigger>(new zv::Trigger));
    EXPECT_EQ(built->getPhysicsNode()->getDesc().shapeGroup, 2u);
    const ByteArray written = record(*built);
    Ref<zv::Object> read = readIntoLevel(zv::TriggerObject::kind, written);
    ASSERT_TRUE(read.isValid());
    EXPECT_EQ(record(*read), written);
}

} // namespace
