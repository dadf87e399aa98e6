// Poses in level records survive a save: every kind with a pose writes back
// the pose it was read with while nothing moved it (no drift in the last
// bits, negative zeros and tiny values kept), and a record whose pose places
// nothing sensibly is warned about, naming the file and the object, and made
// orthonormal once at reading, so that every later save gives the same bytes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "PhysicsLevelFixture.h"
#include "ai/AiHintObject.h"
#include "core/Stream.h"
#include "tests/anim/MeshFixtures.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Poses.h"
#include "world/BuildingObject.h"
#include "world/DestructableObject.h"
#include "world/GlueObject.h"
#include "world/LevelFile.h"
#include "world/LogicTrigger.h"
#include "world/MeshObject.h"
#include "world/ObjectFactory.h"
#include "world/TimePortalObject.h"
#include "world/TriggerObject.h"
#include "world/VideoCameraObject.h"
#include "world/WallObject.h"

namespace {

using zv::ByteArray;
using zv::Matrix4;
using zv::Ref;
using zv::test::skewTurn;

// Handed to the reader as the level's name; the warnings about a bad pose are expected to contain
// it.
constexpr const char* levelName = "levels/poses.hab";

Matrix4 placedAt(float x, float y, float z) {
    Matrix4 m;
    m.M[12] = x, m.M[13] = y, m.M[14] = z;
    return m;
}

// Works on raw bytes because comparing floats would call -0.0 and 0.0 equal, and the tests have to
// tell them apart.
ByteArray bytesOf(const Matrix4& m) {
    const auto* raw = reinterpret_cast<const std::uint8_t*>(m.M);
    return ByteArray(raw, raw + sizeof m.M);
}

// Every place the record holds the pose's 64 bytes.
std::vector<std::size_t> placesOf(const ByteArray& record, const Matrix4& pose) {
    const ByteArray pattern = bytesOf(pose);
    std::vector<std::size_t> places;
    // The search goes on one byte after a hit rather than 64, so a copy is found at any offset,
    // aligned or not.
    for (auto at = record.begin(); (at = std::search(at, record.end(), pattern.begin(), pattern.end())) != record.end();
         ++at)
        places.push_back(static_cast<std::size_t>(at - record.begin()));
    return places;
}

Ref<zv::Object> readIntoPoseLevel(zv::ObjectKind kind, const ByteArray& bytes) {
    return worldtest::readIntoLevel(kind, bytes, levelName);
}

// One row for each kind of object with a pose: how to build one, and the kind number needed to
// read its record back.
struct PoseCase {
    const char* what;
    zv::ObjectKind kind;
    // An object of the kind placed by the pose, as a level builder places it.
    std::function<Ref<zv::Object>(const Matrix4&)> place;
};

class StoredPoseTest : public worldtest::PhysicsLevelFixture {
protected:
    void SetUp() override {
        PhysicsLevelFixture::SetUp();
        scratch = std::make_unique<zv::test::MeshScratch>("storedpose");
        // One cube serves as the wall block, the portal's sphere and the crate. The tests look at
        // poses, so the shape does not matter.
        const ByteArray cube = zv::test::meshBytes(*zv::test::cubeMesh(1.0f));
        for (const char* name : {"base/block/wall.mesh", zv::TimePortalObject::sphereMesh, "props/crate.mesh"})
            scratch->folder.write(name, std::string(cube.begin(), cube.end()));
        for (const char* material : {zv::TimePortalObject::normalMaterial, zv::TimePortalObject::enemyMaterial})
            scratch->folder.write(material, "MadeOf Wood\n");
    }
    void TearDown() override {
        // The made objects go first, while the physics level still stands, and the scratch folder
        // with their files goes last.
        worldtest::destroyMadeObjects();
        zv::Mesh::clearCache();
        PhysicsLevelFixture::TearDown();
        scratch.reset();
    }

    static std::vector<PoseCase> cases() {
        using worldtest::adopt;
        return {
            {"wall", zv::WallObject::kind,
             [](const Matrix4& pose) -> Ref<zv::Object> {
                 Ref<zv::WallObject> wall = adopt(new zv::WallObject);
                 EXPECT_TRUE(wall->initWall(zv::Vector4(1.0f, 2.0f, 0.5f, 0.0f), pose, 16));
                 return wall;
             }},
            {"time portal", zv::TimePortalObject::kind,
             [](const Matrix4& pose) -> Ref<zv::Object> {
                 Ref<zv::TimePortalObject> portal = zv::TimePortalObject::create();
                 EXPECT_TRUE(portal.isValid());
                 // Objects that come from a create function are entered in the list by hand, so
                 // that destroyMadeObjects in TearDown reaches them too.
                 worldtest::madeObjects().push_back(portal);
                 portal->setTransform(pose);
                 return portal;
             }},
            {"logic trigger", zv::LogicTrigger::kind,
             [](const Matrix4& pose) -> Ref<zv::Object> {
                 Ref<zv::LogicTrigger> logic = adopt(new zv::LogicTrigger);
                 logic->targetName = "door";
                 logic->setTransform(pose);
                 return logic;
             }},
            {"building", zv::BuildingObject::kind,
             [](const Matrix4& pose) -> Ref<zv::Object> {
                 Ref<zv::BuildingObject> house = adopt(new zv::BuildingObject);
                 house->setGrid(4.0f, 1.0f);
                 EXPECT_TRUE(house->addBlock(1, 0, 0, 0, 4.0f, "base/block/wall.mesh"));
                 // The building takes its pose in this last call, after its blocks have been
                 // added.
                 house->finish(pose);
                 return house;
             }},
            {"glue", zv::GlueObject::kind,
             [](const Matrix4& pose) -> Ref<zv::Object> {
                 Ref<zv::GlueObject> glue = zv::GlueObject::create("crate", "cart");
                 worldtest::madeObjects().push_back(glue);
                 glue->setTransform(pose);
                 return glue;
             }},
            {"video camera", zv::VideoCameraObject::kind,
             [](const Matrix4& pose) -> Ref<zv::Object> {
                 Ref<zv::VideoCameraObject> camera = adopt(new zv::VideoCameraObject);
                 camera->setup(64, 32, 50.0f, 0.5f);
                 camera->setTransform(pose);
                 return camera;
             }},
            {"destructable", zv::DestructableObject::kind,
             [](const Matrix4& pose) -> Ref<zv::Object> {
                 Ref<zv::DestructableObject> target = adopt(new zv::DestructableObject);
                 target->setup("good.eff", "", "dead.eff", 80.0f, 50.0f, 1.0f, 2.0f);
                 target->setTransform(pose);
                 return target;
             }},
            {"trigger volume", zv::TriggerObject::kind,
             [](const Matrix4& pose) -> Ref<zv::Object> {
                 Ref<zv::TriggerObject> volume = adopt(new zv::TriggerObject);
                 zv::PhysicsNodeDesc desc(0);
                 desc.addBox(1.0f, 2.0f, 3.0f, Matrix4(), 0, true);
                 // The pose goes into the description before the shapes are made from it; the
                 // volume gets no setTransform afterwards.
                 desc.setGlobalPose(pose);
                 EXPECT_TRUE(volume->setShapesFromDesc(desc));
                 volume->setTrigger(Ref<zv::Trigger>(new zv::Trigger));
                 return volume;
             }},
            {"AI hint", zv::AiHintObject::kind,
             [](const Matrix4& pose) -> Ref<zv::Object> {
                 Ref<zv::AiHintObject> hint = adopt(new zv::AiHintObject);
                 hint->setHintType(zv::hintCover, pose, 0.0f);
                 return hint;
             }},
            {"mesh object", zv::MeshObject::kind,
             [](const Matrix4& pose) -> Ref<zv::Object> {
                 zv::PhysicsNodeDesc desc(0);
                 desc.setGlobalPose(pose);
                 Ref<zv::MeshObject> crate = zv::MeshObject::create("props/crate.mesh", zv::meshShapeBox, desc);
                 EXPECT_TRUE(crate.isValid());
                 worldtest::madeObjects().push_back(crate);
                 return crate;
             }},
        };
    }

    // The record of an object of the case's kind, placed where plainPose
    // places it, with every copy of that pose in the record replaced by the
    // given one: the record a level builder writes for a pose that its own
    // placement would have orthonormalised.
    static ByteArray recordWithPose(const PoseCase& c, const Matrix4& pose) {
        // The plain pose has unit axes at right angles, so orthonormalising leaves it alone and
        // its exact bytes can be found in the record.
        Ref<zv::Object> placed = c.place(plainPose());
        EXPECT_TRUE(placed.isValid());
        // This function returns a value, so a fatal ASSERT is not possible; the empty record keeps
        // the null object from being used below.
        if (placed.isNull())
            return {};
        ByteArray written = worldtest::levelRecord(*placed);
        const std::vector<std::size_t> places = placesOf(written, plainPose());
        // With no place found nothing would be replaced, and the tests would compare plain poses
        // without noticing.
        EXPECT_FALSE(places.empty());
        const ByteArray pattern = bytesOf(pose);
        // The new pose has the same 64 bytes as the old one, so the record keeps its length and
        // the fields around it stay where they are.
        for (std::size_t at : places)
            std::copy(pattern.begin(), pattern.end(), written.begin() + static_cast<std::ptrdiff_t>(at));
        return written;
    }
    static Matrix4 plainPose() { return placedAt(1.0f, 2.0f, 3.0f); }

    std::unique_ptr<zv::test::MeshScratch> scratch;
};

TEST_F(StoredPoseTest, APoseNothingMovedIsWrittenBackBitForBit) {
    const Matrix4 pose = skewTurn();
    // Guards the test itself: if orthonormalising left this pose unchanged, a reader that wrongly
    // did so would still pass.
    Matrix4 twice = pose;
    twice.orthonormalize();
    twice.orthonormalize();
    ASSERT_NE(bytesOf(twice), bytesOf(pose)) << "the pose must be one that orthonormalising moves";
    for (const PoseCase& c : cases()) {
        SCOPED_TRACE(c.what);
        const ByteArray written = recordWithPose(c, pose);
        Ref<zv::Object> read = readIntoPoseLevel(c.kind, written);
        ASSERT_TRUE(read.isValid());
        // Bodies that stand still through a few frames have not moved.
        for (int i = 0; i < 3; ++i)
            frame();
        ByteArray again = worldtest::levelRecord(*read);
        // Compared with the bytes first read, so a single changed bit after the three frames is
        // enough to fail.
        EXPECT_EQ(again, written);
        // Both passes read the same record, so the second also shows that reading it once left
        // nothing behind that changes the next result.
        for (int i = 0; i < 2; ++i) {
            Ref<zv::Object> reread = readIntoPoseLevel(c.kind, again);
            ASSERT_TRUE(reread.isValid());
            EXPECT_EQ(worldtest::levelRecord(*reread), written);
        }
    }
}

TEST_F(StoredPoseTest, DegeneratePosesAreWarnedAboutAndRepairedOnce) {
    const Matrix4 plain = plainPose();
    // Elements 0 to 2 are the x axis, 4 to 6 the y axis, 8 to 10 the z axis and 12 to 14 the
    // position. With 0 and 1 in its first two elements the x axis becomes (0, 1, 0), the same as
    // y.
    Matrix4 parallel = plain, zeroAxis = plain, bottomRow = plain;
    // The x axis along the y axis; no z axis; a projective bottom row.
    parallel.M[0] = 0.0f, parallel.M[1] = 1.0f;
    zeroAxis.M[10] = 0.0f;
    // Element 7 is the fourth value of the y column, which is zero in a pose that only turns and
    // moves.
    bottomRow.M[7] = 0.25f;
    const struct {
        const char* what;
        Matrix4 pose;
    } poses[] = {{"parallel axes", parallel}, {"zero axis", zeroAxis}, {"bottom row", bottomRow}};
    // Ten kinds times three bad poses make thirty records; the trace names both, so a failure
    // tells which one it was.
    for (const PoseCase& c : cases()) {
        for (const auto& degenerate : poses) {
            SCOPED_TRACE(std::string(c.what) + ", " + degenerate.what);
            const ByteArray broken = recordWithPose(c, degenerate.pose);
            // Opened after the record was made, so messages from building the object are not taken
            // for warnings of the reader.
            zv::test::LogCapture warnings(zv::warningLog);
            Ref<zv::Object> read = readIntoPoseLevel(c.kind, broken);
            // A bad pose does not make the reader refuse the record; the object is still made.
            ASSERT_TRUE(read.isValid());
            EXPECT_TRUE(warnings.contains(levelName)) << warnings.text();
            EXPECT_TRUE(warnings.contains(read->getName() + " has a degenerate pose")) << warnings.text();
            const ByteArray first = worldtest::levelRecord(*read);
            EXPECT_FALSE(zv::isDegeneratePose(read->getTransform()));

            // The first reading's warnings are dropped, so the check below sees only what the
            // second reading says.
            warnings.clear();
            Ref<zv::Object> reread = readIntoPoseLevel(c.kind, first);
            ASSERT_TRUE(reread.isValid());
            EXPECT_FALSE(warnings.contains("degenerate")) << warnings.text();
            // The repaired pose has to come back bit for bit: a second repair that moved even the
            // last bits would fail here.
            EXPECT_EQ(worldtest::levelRecord(*reread), first);
        }
    }
}

// Negative zeros and tiny values in a pose nothing moved come back as they
// were stored, not as +0.0.
TEST_F(StoredPoseTest, NegativeZerosAndDenormalsAreKept) {
    // The -0.0 given for y lands in element 13, whose sign is checked at the end.
    Matrix4 pose = placedAt(0.0f, -0.0f, 5.0f);
    pose.M[1] = -0.0f;
    pose.M[4] = -0.0f;
    // This value and the next lie below the smallest normal float, about 1.18e-38, so arithmetic
    // that flushes such values to zero would lose them.
    pose.M[8] = 1e-40f;
    pose.M[6] = -1e-39f;
    for (const PoseCase& c : cases()) {
        SCOPED_TRACE(c.what);
        const ByteArray written = recordWithPose(c, pose);
        Ref<zv::Object> read = readIntoPoseLevel(c.kind, written);
        ASSERT_TRUE(read.isValid());
        EXPECT_EQ(worldtest::levelRecord(*read), written);
        // The bytes above speak for the record; this looks at the live matrix as well. signbit is
        // needed because -0.0 == 0.0 is true, while the tiny values can be compared directly.
        if (c.kind == zv::GlueObject::kind) {
            const Matrix4 kept = read->getTransform();
            EXPECT_TRUE(std::signbit(kept.M[1]));
            EXPECT_TRUE(std::signbit(kept.M[13]));
            EXPECT_EQ(kept.M[8], 1e-40f);
            EXPECT_EQ(kept.M[6], -1e-39f);
        }
    }
}

} // namespace
