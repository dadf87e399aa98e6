// Physics descriptions: body kinds, mass rules, the shape add operations and
// the binary record.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>

#include "anim/Mesh.h"
#include "core/LogChannel.h"
#include "physics/CookedMesh.h"
#include "physics/PhysicsNode.h"
#include "physics/PhysicsNodeDesc.h"
#include "physics/PhysicsServices.h"
#include "physics/PhysicsWorld.h"
#include "render/Material.h"
#include "tests/anim/MeshFixtures.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFolder.h"

namespace {

using zv::test::LogCapture;

// A mesh of the physics' own kind only: a name and the cooked meshes it
// keeps, but no geometry to cook them from.
class BareMesh : public zv::PhysicsMesh {
public:
    explicit BareMesh(std::string name) : mName(std::move(name)) {}
    const std::string& getFileName() const override { return mName; }
    // The cooked meshes are held as plain pointers, neither counted nor released here, and stay
    // null until the cooking code sets them.
    NxTriangleMesh* getCookedTriangleMesh() const override { return mTriangles; }
    void setCookedTriangleMesh(NxTriangleMesh* mesh) override { mTriangles = mesh; }
    NxConvexMesh* getCookedConvexMesh() const override { return mConvex; }
    void setCookedConvexMesh(NxConvexMesh* mesh) override { mConvex = mesh; }
    std::uint16_t getPhysicsMaterial() const override { return mMaterial; }
    void setPhysicsMaterial(std::uint16_t material) override { mMaterial = material; }

private:
    std::string mName;
    NxTriangleMesh* mTriangles = nullptr;
    NxConvexMesh* mConvex = nullptr;
    std::uint16_t mMaterial = 0;
};

// Stands in for the mesh files on disk. SetUp fills it and loadMesh reads it; a test that erases
// an entry makes that mesh impossible to load.
std::map<std::string, zv::Ref<zv::PhysicsMesh>> meshFiles;

// Looks up with find, because operator[] would add an empty entry for each unknown name. A missing
// mesh comes back as a null Ref.
zv::Ref<zv::PhysicsMesh> loadMesh(const std::string& name) {
    auto it = meshFiles.find(name);
    return it == meshFiles.end() ? zv::Ref<zv::PhysicsMesh>() : it->second;
}

// The mesh named so, its one chunk made of the material.
zv::Ref<zv::PhysicsMesh> named(zv::Ref<zv::Mesh> mesh, const std::string& name, const char* madeOf) {
    // The name has to equal the key in meshFiles, since a record refers to a mesh by its name and
    // the loader finds it by that name again.
    mesh->setName(name);
    zv::Ref<zv::Material> material(new zv::Material);
    material->parse(std::string("MadeOf ") + madeOf, "m.mat", false);
    mesh->chunk(0).material = material;
    return zv::Ref<zv::PhysicsMesh>(mesh);
}

// Fixture that brings physics up with two loadable meshes and takes it down again, so that cooked
// meshes, services and log text do not pass from one test to the next.
struct Desc : ::testing::Test {
    void SetUp() override {
        // A fatal failure here keeps the test body from running without physics.
        ASSERT_TRUE(zv::initPhysics());
        // The meshes' cache files go beside them, in the folder.
        std::filesystem::create_directories("base/mesh");
        // Set before any record is read, as reading a mesh shape goes through this hook.
        zv::physicsServices.loadMesh = &loadMesh;
        meshFiles["base/mesh/rock.mesh"] = named(zv::test::cubeMesh(1.0f), "base/mesh/rock.mesh", "Metal");
        zv::Ref<zv::Mesh> floor = zv::Mesh::createSingleChunk();
        zv::test::fillQuad(floor->chunk(0), "floor", 0.0f, false);
        meshFiles["base/mesh/floor.mesh"] = named(floor, "base/mesh/floor.mesh", "Concrete");
    }
    // The meshes go first, while physics is still up, because they carry pointers to cooked
    // meshes. Putting default services back then drops the pointer to loadMesh.
    void TearDown() override {
        meshFiles.clear();
        zv::physicsServices = zv::PhysicsServices();
        zv::shutdownPhysics();
    }

    // How many collision meshes were cooked (rather than taken from a mesh
    // or its cache file) since the test began.
    int cookings() const {
        // Works from the log alone: cooking writes a line to the warning channel, while reuse of a
        // cooked mesh adds none to the count. A test that declares its own local warnings hides
        // the member, but this method still reads the member.
        const std::string text = warnings.text();
        int count = 0;
        for (const char* line : {"cooking mesh: ", "cooking hull: "})
            for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
                ++count;
        return count;
    }

    // Declared ahead of the capture and built before SetUp runs, so the folder is in place when
    // SetUp creates its relative path. Members are destroyed in reverse order, the folder last.
    zv::test::TestFolder folder{"physicsdesc", true};
    LogCapture warnings{zv::warningLog};

    static zv::ByteArray record(const zv::PhysicsNodeDesc& desc) {
        zv::ByteArray bytes;
        zv::MemWriteStream out(&bytes);
        desc.write(out);
        return bytes;
    }

    // Reads with the given data version; false when read fails.
    static bool readBack(const zv::ByteArray& bytes, int version, zv::PhysicsNodeDesc& into) {
        // The version has to be set before the read, because it decides which fields the reader
        // expects. When the result is false, the description may already be partly filled.
        zv::MemReadStream in(&bytes);
        in.setVersion(version);
        return into.read(in);
    }

    // A turn about y plus a shift of (1, 2, 3), so a pose that is lost, transposed or reset to
    // identity differs from it visibly. The translation sits in elements 12 to 14, which makes the
    // matrix column by column.
    static zv::Matrix4 pose() {
        zv::Matrix4 m;
        m.rotate(30.0f, 0.0f, 1.0f, 0.0f);
        m.M[12] = 1.0f, m.M[13] = 2.0f, m.M[14] = 3.0f;
        return m;
    }
};

// Compares with a tolerance, since poses pass through toPhysicsPose and fromPhysicsPose and may
// pick up rounding on the way.
void expectMatrixNear(const zv::Matrix4& a, const zv::Matrix4& b) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.M[i], b.M[i], 1e-5f) << i;
}

// The body kind is not stored by itself but shows in the body: no body is 0, and a body is 1 or 2
// depending on its flags.
TEST_F(Desc, ConstructionDefaultsAndBodyKinds) {
    zv::PhysicsNodeDesc desc;
    EXPECT_EQ(desc.getBodyKind(), 0);
    EXPECT_EQ(desc.actorDesc.density, 1.0f);
    EXPECT_EQ(desc.shapeGroup, 1u);
    EXPECT_EQ(desc.materialType, 0);
    EXPECT_FALSE(desc.createActor);

    zv::PhysicsNodeDesc dynamic(1);
    ASSERT_TRUE(dynamic.body.isValid());
    // The actor description holds a plain pointer to the body that the description owns, so the
    // two must change together.
    EXPECT_EQ(dynamic.actorDesc.body, dynamic.body.get());
    EXPECT_EQ(dynamic.body->flags, 0x900u);
    EXPECT_EQ(dynamic.getBodyKind(), 1);
    EXPECT_FLOAT_EQ(dynamic.body->linearDamping, 0.1f); // material 0
    EXPECT_FLOAT_EQ(dynamic.body->angularDamping, 0.0f);
    // 0x980 is 0x900 with bit 0x80 added, and that bit alone turns kind 1 into kind 2. Setting
    // kind 1 again clears it and brings back 0x900.
    dynamic.body->flags = 0x980;
    EXPECT_EQ(dynamic.getBodyKind(), 2);
    dynamic.setBodyKind(1);
    EXPECT_EQ(dynamic.body->flags, 0x900u);
    // Kind 0 drops the body and returns null. The actor description's pointer has to be cleared as
    // well, or it would point at a freed body.
    EXPECT_EQ(dynamic.setBodyKind(0), nullptr);
    EXPECT_EQ(dynamic.actorDesc.body, nullptr);
    EXPECT_EQ(dynamic.getBodyKind(), 0);

    desc.setCompartment(1);
    EXPECT_EQ(desc.compartmentIndex, 1);
    // An index out of range is ignored rather than clamped: 3 would otherwise end as 2 and -1 as
    // 0, but the earlier 1 stays.
    desc.setCompartment(3);
    desc.setCompartment(-1);
    EXPECT_EQ(desc.compartmentIndex, 1);
}

// A body needs exactly one of mass and density. checkMass settles the cases where both or neither
// are given, and setDensity leads to the same rules.
TEST_F(Desc, MassRules) {
    // Hides the fixture's capture, so the exact comparisons below see only what is logged from
    // here on.
    LogCapture warnings(zv::warningLog);
    // Triggers only: mass 1, no density, inertia about y only.
    zv::PhysicsNodeDesc triggers(1);
    // The last argument makes the box a trigger, which has no volume to weigh; hence the special
    // mass and inertia instead of a density.
    triggers.addBox(1, 1, 1, zv::Matrix4(), 0, true);
    triggers.setDensity(0.0f);
    EXPECT_EQ(triggers.body->mass, 1.0f);
    EXPECT_EQ(triggers.actorDesc.density, 0.0f);
    EXPECT_EQ(triggers.body->massSpaceInertia, NxVec3(0, 1, 0));
    EXPECT_EQ(warnings.text(), "");
    // One solid box more: neither mass nor density is 0 any more... mass 1
    // and density 0 stay valid; take the mass away and density 20 is used.
    triggers.addBox(1, 1, 1, zv::Matrix4(), 0, false);
    // Writing the field directly triggers no check, so checkMass has to be called by hand
    // afterwards.
    triggers.body->mass = 0.0f;
    triggers.checkMass();
    EXPECT_EQ(triggers.actorDesc.density, 20.0f);
    // The inertia set for the triggers must go too. With zero inertia and a density, the engine
    // works the mass properties out from the shapes.
    EXPECT_EQ(triggers.body->massSpaceInertia, NxVec3(0, 0, 0));
    EXPECT_EQ(warnings.text(), "PhysicsNodeDesc has no mass or mass density, using 0, 20\n");
    // Both given: the density wins.
    triggers.body->mass = 5.0f;
    // Mass 5 meets the density 20 left from the step above; the mass is put back to 0 and the
    // density stays.
    triggers.checkMass();
    EXPECT_EQ(triggers.body->mass, 0.0f);
    EXPECT_EQ(triggers.actorDesc.density, 20.0f);
}

// Each add operation returns the shape it made, appends it to both shape lists, and passes its
// material on to the description and its body.
TEST_F(Desc, ShapeAddOperations) {
    zv::PhysicsNodeDesc desc(1);
    desc.shapeGroup = 5;
    zv::Ref<NxShapeDesc> trigger = desc.addBox(1, 2, 3, pose(), 3, true);
    // The solid capsule below has 0x120008; the trigger adds the low three bits, 0x120008 | 7 =
    // 0x12000F, one each for enter, leave and stay.
    EXPECT_EQ(trigger->shapeFlags, 0x12000Fu);
    EXPECT_EQ(trigger->skinWidth, 0.01f);
    // A trigger stays in group 0 although shapeGroup is 5; only the solid shapes take the
    // description's group.
    EXPECT_EQ(trigger->group, 0);
    EXPECT_EQ(static_cast<NxBoxShapeDesc&>(*trigger).dimensions, NxVec3(1, 2, 3));
    EXPECT_EQ(trigger->localPose, zv::toPhysicsPose(pose()));
    // The description's material follows the shape added last, here 3, then 4, then 1, and the
    // body's damping changes with it.
    EXPECT_EQ(desc.materialType, 3);
    EXPECT_FLOAT_EQ(desc.body->angularDamping, 3.0f); // wood

    zv::Ref<NxShapeDesc> capsule = desc.addCapsule(0.5f, 2.0f, zv::Matrix4(), 4, false);
    EXPECT_EQ(capsule->group, 5);
    EXPECT_EQ(capsule->shapeFlags, 0x120008u);
    EXPECT_EQ(desc.materialType, 4);

    // A sphere takes only a centre, so its local rotation must be the identity.
    zv::Ref<NxShapeDesc> sphere = desc.addSphere(0.7f, zv::Vector4(4, 5, 6, 1), 1, false);
    EXPECT_EQ(sphere->localPose.M, NxMat33());
    EXPECT_EQ(sphere->localPose.t, NxVec3(4, 5, 6));
    EXPECT_EQ(desc.materialType, 1);
    EXPECT_FLOAT_EQ(desc.body->linearDamping, 0.6f); // dirt

    ASSERT_EQ(desc.shapes.size(), 3u);
    ASSERT_EQ(desc.actorDesc.shapes.size(), 3u);
    // The actor description's list holds plain pointers to the shapes the description owns, in the
    // same order. Both lists must be emptied together, or the plain pointers would dangle.
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(desc.actorDesc.shapes[i], desc.shapes[i].get());
    desc.clearShapes();
    EXPECT_TRUE(desc.actorDesc.shapes.empty());
}

TEST_F(Desc, MeshShapesCookOnceAndShareTheMesh) {
    zv::Ref<zv::PhysicsMesh> floor = meshFiles["base/mesh/floor.mesh"];
    zv::PhysicsNodeDesc desc;
    // The first add cooks the mesh and stores the result on it; the second finds it there. That is
    // why two shapes make one cooking and carry the same meshData.
    zv::Ref<NxShapeDesc> a = desc.addTriangleMesh(floor, 1.0f, zv::Matrix4(), false);
    zv::Ref<NxShapeDesc> b = desc.addTriangleMesh(floor, 1.0f, pose(), false);
    ASSERT_TRUE(a.isValid());
    ASSERT_TRUE(b.isValid());
    EXPECT_EQ(cookings(), 1);
    auto& meshA = static_cast<NxTriangleMeshShapeDesc&>(*a);
    auto& meshB = static_cast<NxTriangleMeshShapeDesc&>(*b);
    EXPECT_EQ(meshA.meshData, meshB.meshData);
    EXPECT_EQ(meshA.meshData, floor->getCookedTriangleMesh());
    // No material is passed to the add: it comes from the mesh's own Concrete chunk, gives 6, and
    // is also stored on the mesh.
    EXPECT_EQ(meshB.materialIndex, 6);
    EXPECT_EQ(floor->getPhysicsMaterial(), 6);
    // A negative skin width tells the engine to use its global setting, unlike the 0.01 that a box
    // is given.
    EXPECT_EQ(meshA.skinWidth, -1.0f);
    // A mesh shape carries a counted record in userData. The count follows the descriptions and
    // actors that hold the shape: adding the same mesh a second time leaves this one at 1.
    auto* cooked = static_cast<zv::CookedMesh*>(meshA.userData);
    ASSERT_NE(cooked, nullptr);
    EXPECT_EQ(cooked->name, "base/mesh/floor.mesh");
    EXPECT_EQ(cooked->referenceCount, 1u);
    EXPECT_EQ(cooked->triangleMesh, nullptr);

    zv::Ref<NxShapeDesc> smooth =
        desc.addSmoothTriangleMesh(meshFiles["base/mesh/rock.mesh"], 1.0f, zv::Matrix4(), true);
    ASSERT_TRUE(smooth.isValid());
    EXPECT_EQ(static_cast<NxTriangleMeshShapeDesc&>(*smooth).meshFlags, NX_MESH_SMOOTH_SPHERE_COLLISIONS);
    EXPECT_EQ(smooth->shapeFlags & 7u, 7u);

    // Copies share the shapes and count on the records.
    {
        // The copy points at the same shape objects, so the count goes from 1 to 2, and the
        // assignment to an empty description makes it 3.
        zv::PhysicsNodeDesc copy(desc);
        EXPECT_EQ(cooked->referenceCount, 2u);
        zv::PhysicsNodeDesc assigned;
        assigned = copy;
        EXPECT_EQ(cooked->referenceCount, 3u);
        // Assigning over a description that already holds the shape drops one reference and takes
        // one, 3 - 1 + 1 = 3.
        assigned = desc;
        EXPECT_EQ(cooked->referenceCount, 3u);
        // A move hands the references over: none is taken or dropped, and
        // the description moved into lets go of the ones it held before.
        zv::PhysicsNodeDesc moved(std::move(copy));
        EXPECT_EQ(cooked->referenceCount, 3u);
        EXPECT_TRUE(copy.shapes.empty());
        EXPECT_TRUE(copy.actorDesc.shapes.empty());
        ASSERT_EQ(moved.shapes.size(), 3u);
        EXPECT_EQ(moved.actorDesc.shapes.size(), 3u);
        // After a move the plain pointers must match the shapes of the new owner, not merely be
        // equal in number.
        EXPECT_EQ(moved.actorDesc.shapes[0], moved.shapes[0].get());
        // The target gives up the reference it held and takes over the one from assigned, so 3
        // falls to 2: desc and moved remain.
        moved = std::move(assigned);
        EXPECT_EQ(cooked->referenceCount, 2u);
        EXPECT_TRUE(assigned.shapes.empty());
        ASSERT_EQ(moved.shapes.size(), 3u);
        EXPECT_EQ(moved.materialType, desc.materialType);
        // Moved into itself, a description keeps its shapes.
        zv::PhysicsNodeDesc& same = moved;
        moved = std::move(same);
        EXPECT_EQ(moved.shapes.size(), 3u);
        EXPECT_EQ(cooked->referenceCount, 2u);
    }
    // Only moved still held a reference at the end of the block; copy and assigned had been
    // emptied, so their destruction takes nothing away.
    EXPECT_EQ(cooked->referenceCount, 1u);
    // The shape itself lives on through the handle a, which is what allows meshA to be read
    // afterwards. The record must not be touched any more.
    desc.clearShapes();
    EXPECT_EQ(meshA.userData, nullptr); // the last reference went
}

// A shape that cannot be cooked yields a null Ref and leaves the description, the mesh and the
// cache files as they were.
TEST_F(Desc, FailedCookingAddsNothing) {
    // A mesh whose one chunk is empty: no triangle to cook, no point to
    // wrap a hull round.
    const zv::Ref<zv::PhysicsMesh> scrap =
        named(zv::Mesh::createSingleChunk(), "base/mesh/scrap.mesh", "Wood");
    const zv::Ref<zv::PhysicsMesh> bare(new BareMesh("base/mesh/bare.mesh"));
    const std::string noGeometry =
        "Mesh \"base/mesh/bare.mesh\": no geometry to cook a collision mesh from\n";
    // Each case gives the exact error text, so a missing, repeated or reordered line fails. The
    // mesh is held by reference, to a local that outlives the array.
    struct Case {
        const zv::Ref<zv::PhysicsMesh>& mesh;
        bool convex;
        std::string errors;
    } cases[] = {
        {scrap, false, "failed to create NxTriangleMesh\n"},
        {scrap, true,
         "failed to cook convex hull for base/mesh/scrap.mesh (too many planes?)\n"
         "failed to create NxConvexMesh\n"},
        {bare, false, noGeometry + "failed to create NxTriangleMesh\n"},
        {bare, true, noGeometry + "failed to create NxConvexMesh\n"},
    };
    // One description serves all the cases, so a shape added by mistake in any of them is still
    // there for the checks at the end.
    zv::PhysicsNodeDesc desc;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mesh->getFileName() << (c.convex ? " convex" : " triangles"));
        LogCapture errors(zv::errorLog);
        const zv::Ref<NxShapeDesc> shape = c.convex
                                               ? desc.addConvex(c.mesh, 1.0f, zv::Matrix4(), false)
                                               : desc.addTriangleMesh(c.mesh, 1.0f, zv::Matrix4(), false);
        EXPECT_TRUE(shape.isNull());
        EXPECT_EQ(errors.text(), c.errors);
        EXPECT_EQ(c.mesh->getCookedTriangleMesh(), nullptr);
        EXPECT_EQ(c.mesh->getCookedConvexMesh(), nullptr);
    }
    // Nothing failed was kept to be tried again from a cache file.
    EXPECT_FALSE(std::filesystem::exists("base/mesh/scrap.pmsh"));
    // Cache files take the mesh's path with another extension, .pmsh for triangles and .hull for a
    // convex hull.
    EXPECT_FALSE(std::filesystem::exists("base/mesh/scrap.hull"));
    LogCapture errors(zv::errorLog);
    // A null mesh is no error: it gives a null shape without a log line.
    EXPECT_TRUE(desc.addConvex(zv::Ref<zv::PhysicsMesh>(), 1.0f, zv::Matrix4(), false).isNull());
    EXPECT_EQ(errors.text(), "");
    EXPECT_TRUE(desc.shapes.empty());
    // The scrap mesh is made of wood, which would be material 3. It stays 0 because a material is
    // taken over only with a shape that was really added.
    EXPECT_EQ(desc.materialType, 0);
}

// Fields get values unlike their defaults, so one that the writer or the reader skips shows up as
// a difference.
TEST_F(Desc, RecordRoundTripKeepsEveryField) {
    zv::PhysicsNodeDesc desc(1);
    desc.setGlobalPose(pose());
    desc.setDensity(3.5f);
    desc.actorDesc.flags = 0x12;
    desc.actorDesc.group = 9;
    desc.setCompartment(2);
    desc.shapeGroup = 5;
    desc.createActor = true;
    desc.buoyancy.reset(new zv::BuoyancyPoints);
    desc.buoyancy->massDivisor = 12.0f;
    desc.buoyancy->sampleDensity = 3.0f;
    // The order matters: the checks below find the box at 0, the sphere at 1, the capsule at 2,
    // the convex at 3 and the triangle mesh at 4.
    desc.addBox(1, 2, 3, pose(), 3, true);
    desc.addSphere(0.5f, zv::Vector4(1, 0, 0, 1), 2, false);
    desc.addCapsule(0.25f, 1.5f, zv::Matrix4(), 4, false);
    desc.addConvex(meshFiles["base/mesh/rock.mesh"], 1.0f, zv::Matrix4(), false);
    desc.addTriangleMesh(meshFiles["base/mesh/floor.mesh"], 1.0f, zv::Matrix4(), false);
    // The body is changed after the shapes are added, because an add overwrites the dampings with
    // those of its material.
    NxBodyDesc& b = *desc.body;
    // Keeps bit 0x800, which the reader switches on anyway; without it the flags would not come
    // back equal.
    b.flags = 0x904;
    b.angularDamping = 0.5f;
    b.angularVelocity = NxVec3(1, 2, 3);
    b.sleepAngularVelocity = 0.3f;
    b.maxAngularVelocity = 9.0f;
    b.linearDamping = 0.2f;
    b.linearVelocity = NxVec3(4, 5, 6);
    b.sleepLinearVelocity = 0.4f;
    b.sleepEnergyThreshold = 0.02f;
    b.sleepDamping = 0.1f;
    b.CCDMotionThreshold = 0.5f;
    b.solverIterationCount = 7;
    b.wakeUpCounter = 0.8f;
    b.massLocalPose = zv::toPhysicsPose(pose());
    // The fields were written directly, so mass and density are settled once more before the
    // record is made.
    desc.checkMass();

    zv::ByteArray bytes = record(desc);
    zv::PhysicsNodeDesc back;
    ASSERT_TRUE(readBack(bytes, 105, back));
    expectMatrixNear(back.getGlobalPose(), pose());
    EXPECT_EQ(back.actorDesc.density, 3.5f);
    EXPECT_EQ(back.actorDesc.flags, 0x12u);
    EXPECT_EQ(back.actorDesc.group, 9);
    EXPECT_EQ(back.compartmentIndex, 2);
    EXPECT_EQ(back.shapeGroup, 5u);
    EXPECT_TRUE(back.createActor);
    ASSERT_TRUE(back.buoyancy.isValid());
    EXPECT_EQ(back.buoyancy->massDivisor, 12.0f);
    EXPECT_EQ(back.buoyancy->sampleDensity, 3.0f);
    EXPECT_EQ(back.carriedWord, 0u);
    ASSERT_EQ(back.getBodyKind(), 1);
    const NxBodyDesc& r = *back.body;
    EXPECT_EQ(r.flags, 0x904u);
    EXPECT_EQ(r.angularDamping, 0.5f);
    EXPECT_EQ(r.angularVelocity, NxVec3(1, 2, 3));
    EXPECT_EQ(r.sleepAngularVelocity, 0.3f);
    EXPECT_EQ(r.maxAngularVelocity, 9.0f);
    EXPECT_EQ(r.linearDamping, 0.2f);
    EXPECT_EQ(r.linearVelocity, NxVec3(4, 5, 6));
    EXPECT_EQ(r.sleepLinearVelocity, 0.4f);
    EXPECT_EQ(r.sleepEnergyThreshold, 0.02f);
    EXPECT_EQ(r.sleepDamping, 0.1f);
    // Compared with the source's value after checkMass rather than a constant, as that call may
    // have changed it.
    EXPECT_EQ(r.mass, b.mass);
    EXPECT_EQ(r.massSpaceInertia, b.massSpaceInertia);
    expectMatrixNear(zv::fromPhysicsPose(r.massLocalPose), pose());
    EXPECT_EQ(r.CCDMotionThreshold, 0.5f);
    EXPECT_EQ(r.solverIterationCount, 7u);
    EXPECT_EQ(r.wakeUpCounter, 0.8f);

    ASSERT_EQ(back.shapes.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        const NxShapeDesc& was = *desc.shapes[i];
        const NxShapeDesc& is = *back.shapes[i];
        EXPECT_EQ(is.getType(), was.getType()) << i;
        EXPECT_EQ(is.materialIndex, was.materialIndex) << i;
        EXPECT_EQ(is.shapeFlags, was.shapeFlags) << i;
        EXPECT_EQ(is.skinWidth, was.skinWidth) << i;
        expectMatrixNear(zv::fromPhysicsPose(is.localPose), zv::fromPhysicsPose(was.localPose));
    }
    EXPECT_EQ(static_cast<const NxBoxShapeDesc&>(*back.shapes[0]).dimensions, NxVec3(1, 2, 3));
    EXPECT_EQ(static_cast<const NxSphereShapeDesc&>(*back.shapes[1]).radius, 0.5f);
    EXPECT_EQ(static_cast<const NxCapsuleShapeDesc&>(*back.shapes[2]).height, 1.5f);
    EXPECT_EQ(static_cast<const zv::CookedMesh*>(back.shapes[4]->userData)->name, "base/mesh/floor.mesh");
    // One cooking each for rock and floor when they were added. Reading gets the same mesh objects
    // from the loader and cooks nothing more.
    EXPECT_EQ(cookings(), 2); // the meshes kept their cooking
    EXPECT_EQ(back.materialType, 6);

    // Written again, the record is the same bytes.
    EXPECT_EQ(record(back), bytes);
}

// Older records are made by cutting from a current one the bytes those versions did not have.
// Reading with the matching version must fill the gaps and still find the later fields.
TEST_F(Desc, OlderVersionsFillTheDefaults) {
    zv::PhysicsNodeDesc desc(1);
    desc.setCompartment(1);
    desc.body->sleepEnergyThreshold = 0.5f;
    desc.body->sleepDamping = 0.5f;
    // Cleared on purpose, to show that the reader adds 0x800 by itself.
    desc.body->flags = 0;
    desc.addBox(1, 1, 1, pose(), 0, false);
    zv::ByteArray bytes = record(desc);
    // Layout: pose 64, density 4, flags 4, group 2, compartment byte at 74,
    // body byte, body flags at 76 ... sleep energy threshold at 124.
    zv::PhysicsNodeDesc v105, v94, v32, v24;
    ASSERT_TRUE(readBack(bytes, 105, v105));
    EXPECT_EQ(v105.body->flags, 0x800u); // the energy sleep test is always on
    EXPECT_EQ(v105.compartmentIndex, 1);

    zv::ByteArray old = bytes;
    // Removes two floats, the sleep energy threshold at 124 to 127 and the sleep damping at 128 to
    // 131. If the reader still expected them, the shape that follows would be read from the wrong
    // place.
    old.erase(old.begin() + 124, old.begin() + 132);
    ASSERT_TRUE(readBack(old, 94, v94));
    EXPECT_EQ(v94.body->sleepEnergyThreshold, 0.01f);
    EXPECT_EQ(v94.body->sleepDamping, 0.0f);
    EXPECT_EQ(v94.compartmentIndex, 1);
    EXPECT_EQ(v94.shapes.size(), 1u);

    // Takes out the compartment byte on top of the earlier cut. Offset 74 is still right, because
    // the bytes removed before lay behind it.
    old.erase(old.begin() + 74);
    ASSERT_TRUE(readBack(old, 32, v32));
    EXPECT_EQ(v32.compartmentIndex, 0);
    ASSERT_EQ(v32.shapes.size(), 1u);
    expectMatrixNear(zv::fromPhysicsPose(v32.shapes[0]->localPose), pose());

    // The same bytes under an older version: the read succeeds, but the shape's pose comes out as
    // the identity instead of the one recorded.
    ASSERT_TRUE(readBack(old, 24, v24));
    expectMatrixNear(zv::fromPhysicsPose(v24.shapes[0]->localPose), zv::Matrix4());
}

// The mesh lies between two boxes, so the second box reads correctly only if the reader steps over
// the whole mesh shape.
TEST_F(Desc, AMissingMeshIsLeftOutAndTheRecordStillReads) {
    zv::PhysicsNodeDesc desc;
    desc.addBox(1, 1, 1, zv::Matrix4(), 0, false);
    desc.addConvex(meshFiles["base/mesh/rock.mesh"], 1.0f, zv::Matrix4(), false);
    desc.addBox(2, 2, 2, zv::Matrix4(), 0, false);
    zv::ByteArray bytes = record(desc);
    // Erased after the record was written, so the record still names a mesh that can no longer be
    // loaded.
    meshFiles.erase("base/mesh/rock.mesh");
    // Missing from the cache, and with no loader at all: the same line.
    for (bool loader : {true, false}) {
        SCOPED_TRACE(loader);
        if (!loader)
            zv::physicsServices.loadMesh = nullptr;
        LogCapture errors(zv::errorLog);
        zv::PhysicsNodeDesc back;
        zv::MemReadStream in(&bytes);
        in.setVersion(105);
        // The stream's name appears in the error line, which is why this test sets up the stream
        // itself instead of using readBack.
        in.setName("level/yard.hab");
        ASSERT_TRUE(back.read(in));
        ASSERT_EQ(back.shapes.size(), 2u);
        // The second box was third in the record and moves up to index 1, leaving no null entry
        // for the mesh.
        EXPECT_EQ(static_cast<const NxBoxShapeDesc&>(*back.shapes[1]).dimensions, NxVec3(2, 2, 2));
        EXPECT_EQ(errors.text(), "PhysicsNodeDesc::read() cannot load mesh \"base/mesh/rock.mesh\" in "
                                 "level/yard.hab, its shape is left out\n");
    }
}

// Unlike a missing mesh, which costs only its own shape, an unknown type makes the whole read
// fail.
TEST_F(Desc, AnUnknownShapeTypeAbortsTheRead) {
    LogCapture errors(zv::errorLog);
    zv::PhysicsNodeDesc desc;
    desc.addBox(1, 1, 1, zv::Matrix4(), 0, false);
    zv::ByteArray bytes = record(desc);
    // Static record: the shape count ends the fixed part; the first shape's
    // type follows it.
    std::size_t typeAt = 64 + 4 + 4 + 2 + 1 + 1 + 4 + 1 + 1 + 4 + 4 + 4;
    std::uint32_t wheel = NX_SHAPE_WHEEL;
    // Copied with memcpy because offset 94 is not aligned for a 32-bit value.
    std::memcpy(bytes.data() + typeAt, &wheel, 4);
    zv::PhysicsNodeDesc back;
    EXPECT_FALSE(readBack(bytes, 105, back));
    EXPECT_EQ(errors.text(), "NxShapeType #4 not handled in PhysicsNodeDesc::read, aborting\n");
}

TEST_F(Desc, AShapeTheRecordCannotCarryIsLeftOutSoTheRecordReadsBack) {
    // A bare shape description that has only its type, added through addShape as no add operation
    // makes one.
    struct WheelDesc : NxShapeDesc {
        WheelDesc() : NxShapeDesc(NX_SHAPE_WHEEL) {}
    };
    LogCapture warnings(zv::warningLog);
    zv::PhysicsNodeDesc desc;
    desc.addBox(1, 1, 1, zv::Matrix4(), 0, false);
    desc.addShape(zv::Ref<NxShapeDesc>(new WheelDesc));
    desc.addSphere(1, zv::Vector4(0, 0, 0, 1), 0, false);
    zv::ByteArray bytes = record(desc);
    EXPECT_EQ(warnings.text(), "NxShapeType #4 not handled in PhysicsNodeDesc::write, ignoring\n");
    zv::PhysicsNodeDesc back;
    // Succeeds only if the recorded shape count leaves the wheel out as well; a count of 3 would
    // send the reader past the last shape.
    ASSERT_TRUE(readBack(bytes, 105, back));
    ASSERT_EQ(back.shapes.size(), 2u);
    EXPECT_EQ(back.shapes[1]->getType(), NX_SHAPE_SPHERE);
}

// A bad pose does not fail the read: it is logged, the rotation becomes the identity and the
// position is kept.
TEST_F(Desc, AnInvalidPoseIsReportedAndItsRotationReplaced) {
    LogCapture errors(zv::errorLog);
    zv::PhysicsNodeDesc desc;
    desc.setPosition(zv::Vector4(1, 2, 3, 1));
    zv::ByteArray bytes = record(desc);
    float nan = std::numeric_limits<float>::quiet_NaN();
    float tiny = 1e-8f;
    // The pose opens the record, so the first float is row 0, column 0. The next is row 1, column
    // 0, as the matrix is stored by columns.
    std::memcpy(bytes.data(), &nan, 4);
    std::memcpy(bytes.data() + 4, &tiny, 4);
    zv::PhysicsNodeDesc back;
    ASSERT_TRUE(readBack(bytes, 105, back));
    EXPECT_EQ(back.actorDesc.globalPose.M, NxMat33());
    EXPECT_EQ(back.actorDesc.globalPose.t, NxVec3(1, 2, 3));
    std::string text = errors.text();
    const std::string head = "PhysicsNodeDesc::read() read an invalid globalPose\n";
    ASSERT_EQ(text.substr(0, head.size()), head);
    std::string dump = text.substr(head.size());
    // Row 0 holds the not-a-number; row 1 shows the tiny value as 0.
    EXPECT_EQ(dump.substr(dump.find('\n') + 1), "|0, 1, 0, 2|\n|0, 0, 1, 3|\n|0, 0, 0, 1|\n\n");
    EXPECT_EQ(dump.front(), '|');
}

// Tries each length from 0 to one byte short of the full record, so cuts inside a field and cuts
// exactly between two fields are both covered.
TEST_F(Desc, ATruncatedRecordFailsWithALogLine) {
    zv::PhysicsNodeDesc desc(1);
    desc.addBox(1, 1, 1, zv::Matrix4(), 0, false);
    desc.addCapsule(1, 1, zv::Matrix4(), 0, false);
    zv::ByteArray bytes = record(desc);
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        // A new capture for each length, so a line logged for an earlier cut cannot satisfy the
        // check.
        LogCapture errors(zv::errorLog);
        zv::ByteArray part(bytes.begin(), bytes.begin() + static_cast<long>(cut));
        zv::PhysicsNodeDesc back;
        EXPECT_FALSE(readBack(part, 105, back)) << cut;
        EXPECT_TRUE(errors.contains("PhysicsNodeDesc::read() record cut short")) << cut;
    }
}

TEST_F(Desc, ADescriptionMakesAnActorThatFalls) {
    zv::PhysicsNodeDesc desc(1);
    desc.setPosition(zv::Vector4(0, 10, 0, 1));
    desc.addBox(0.5f, 0.5f, 0.5f, zv::Matrix4(), 3, false);
    desc.setDensity(2.0f);
    NxActor* actor = zv::createActor(desc.actorDesc);
    ASSERT_NE(actor, nullptr);
    // The box sizes are half extents, so 0.5 each way makes a unit cube: volume 1 times density 2
    // gives mass 2.
    EXPECT_NEAR(actor->getMass(), 2.0f, 1e-5f);
    EXPECT_FLOAT_EQ(actor->getAngularDamping(), 3.0f);
    // Ten steps of 1/35 s are about 0.29 s of falling. Each step is followed by its fetch, so the
    // position read afterwards is up to date.
    for (int i = 0; i < 10; ++i) {
        zv::stepPhysics(1.0f / 35.0f);
        zv::fetchPhysicsResults();
    }
    EXPECT_LT(actor->getGlobalPosition().y, 10.0f);
}

} // namespace

namespace {

// A node made from a description its caller gives up keeps the same
// description as one made from a description the caller keeps: the given
// one's shapes take the read-back from the actor in place of new ones, and
// the cooked-mesh records end with the same counts. A shape the caller still
// holds is not taken.
TEST_F(Desc, AGivenUpDescriptionReadsBackLikeAKeptOne) {
    struct Case {
        const char* name;
        // Body kind as for setBodyKind: 0 static, 1 dynamic, 2 kinematic.
        int kind;
        // Keeps a handle on the second shape while the node is made.
        bool holdOne;
    };
    const Case cases[] = {
        {"static room mesh", 0, false},
        {"dynamic box, trigger sphere, convex", 1, false},
        {"kinematic mesh and capsule", 2, false},
        {"dynamic, second shape held by the caller", 1, true},
        {"kinematic, mesh held by the caller", 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One slot for each of the two nodes: 0 for the kept description, 1 for the one given up.
        // Both stay null unless the case holds a shape.
        zv::Ref<NxShapeDesc> held[2];
        // Builds the same description each time it is called, so the kept, the given and the plain
        // one differ only in what happens to them afterwards.
        auto build = [&](zv::PhysicsNodeDesc& desc, zv::Ref<NxShapeDesc>& keep) {
            desc.setBodyKind(c.kind);
            desc.shapeGroup = 5;
            desc.createActor = true;
            desc.setPosition(zv::Vector4(1, 2, 3, 1));
            // A local handle that goes when the lambda returns. If it lived longer, the shape
            // would count as held by the caller in every case.
            zv::Ref<NxShapeDesc> second;
            if (c.kind == 1) {
                desc.addBox(0.5f, 1.0f, 1.5f, pose(), 3, false);
                second = desc.addSphere(0.7f, zv::Vector4(0, 1, 0, 1), 1, true);
                desc.addConvex(meshFiles["base/mesh/rock.mesh"], 1.0f, zv::Matrix4(), false);
                desc.setDensity(2.0f);
            } else {
                desc.addTriangleMesh(meshFiles["base/mesh/floor.mesh"], 1.0f, zv::Matrix4(), false);
                second = desc.addTriangleMesh(meshFiles["base/mesh/rock.mesh"], 1.0f, pose(), false);
                if (c.kind == 2)
                    desc.addCapsule(0.25f, 1.5f, zv::Matrix4(), 4, false);
            }
            if (c.holdOne)
                keep = second;
        };
        // As the add operations leave a description: the last shape's
        // material is its own and a body's damping follows it.
        zv::PhysicsNodeDesc added;
        zv::Ref<NxShapeDesc> unused;
        build(added, unused);
        zv::Ref<zv::PhysicsNode> kept, given;
        {
            // The block ends the life of both descriptions before the counts are checked;
            // otherwise a would still hold references of its own.
            zv::PhysicsNodeDesc a, b;
            build(a, held[0]);
            build(b, held[1]);
            kept = zv::PhysicsNode::create(a);
            // The move lets the node take the shapes over, and b must be left with both lists
            // empty.
            given = zv::PhysicsNode::create(std::move(b));
            ASSERT_TRUE(kept.isValid());
            ASSERT_TRUE(given.isValid());
            EXPECT_TRUE(b.shapes.empty());
            EXPECT_TRUE(b.actorDesc.shapes.empty());
        }
        const zv::PhysicsNodeDesc& k = kept->getDesc();
        const zv::PhysicsNodeDesc& g = given->getDesc();
        EXPECT_EQ(record(g), record(k));
        EXPECT_EQ(g.materialType, k.materialType);
        EXPECT_EQ(g.materialType, added.materialType);
        ASSERT_EQ(g.body.isValid(), added.body.isValid());
        if (g.body.isValid()) {
            EXPECT_EQ(g.body->linearDamping, added.body->linearDamping);
            EXPECT_EQ(g.body->angularDamping, added.body->angularDamping);
        }
        EXPECT_EQ(g.createActor, k.createActor);
        EXPECT_EQ(g.actorDesc.body, g.body.get());
        ASSERT_EQ(g.shapes.size(), k.shapes.size());
        ASSERT_EQ(g.actorDesc.shapes.size(), g.shapes.size());
        NxShape* const* shapes = given->getActor()->getShapes();
        for (std::size_t i = 0; i < g.shapes.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(g.actorDesc.shapes[i], g.shapes[i].get());
            // Matters when the caller holds the second shape: the node needs another object there,
            // since reading back into the held one would change it under the caller. Otherwise
            // held[1] is null and this only asks for a shape.
            EXPECT_NE(g.shapes[i].get(), held[1].get());
            EXPECT_EQ(g.shapes[i]->getType(), k.shapes[i]->getType());
            EXPECT_EQ(g.shapes[i]->group, k.shapes[i]->group);
            EXPECT_EQ(g.shapes[i]->name, k.shapes[i]->name);
            // The description and the live actor share the same record for a shape, not two with
            // equal contents.
            EXPECT_EQ(g.shapes[i]->userData, shapes[i]->userData);
            auto* cookedGiven = static_cast<zv::CookedMesh*>(g.shapes[i]->userData);
            auto* cookedKept = static_cast<zv::CookedMesh*>(k.shapes[i]->userData);
            ASSERT_EQ(cookedGiven == nullptr, cookedKept == nullptr);
            if (cookedGiven) {
                // The actor's reference and the node description's.
                EXPECT_EQ(cookedGiven->referenceCount, 2u);
                EXPECT_EQ(cookedKept->referenceCount, 2u);
                EXPECT_EQ(cookedGiven->name, cookedKept->name);
            }
        }
        // The node still rebuilds its actor from what it kept.
        ASSERT_TRUE(given->setEnabled(false));
        ASSERT_TRUE(given->setEnabled(true));
        EXPECT_EQ(given->getActor()->getNbShapes(), static_cast<std::uint32_t>(g.shapes.size()));
        // Both nodes are deleted before the next case; k and g refer into them and are not used
        // after this.
        kept.deleteObject();
        given.deleteObject();
    }
}

// A static box trigger reaches from -1 to 1 on each axis, and a ball dropped from above must give
// enter, then stay, then leave.
TEST_F(Desc, ATriggerVolumeReportsAPassingSphereInTheWorld) {
    struct Log : NxUserTriggerReport {
        std::vector<std::uint32_t> events;
        void onTrigger(NxShape&, NxShape&, NxTriggerFlag status) override { events.push_back(status); }
    } log;
    zv::physicsScene()->setUserTriggerReport(&log);
    zv::PhysicsNodeDesc volume;
    // The add puts a trigger in group 0, so the test sets the group on the returned shape before
    // the actor is made from it.
    volume.addBox(1, 1, 1, zv::Matrix4(), 0, true)->group = 2;
    ASSERT_NE(zv::createActor(volume.actorDesc), nullptr);
    zv::PhysicsNodeDesc ball(1);
    ball.setPosition(zv::Vector4(0, 4, 0, 1));
    ball.addSphere(0.25f, zv::Vector4(0, 0, 0, 1), 0, false)->group = 1;
    ball.setDensity(1.0f);
    ASSERT_NE(zv::createActor(ball.actorDesc), nullptr);
    // The ball, radius 0.25 and starting at y = 4, touches the box after falling 2.75 and is clear
    // of it after 5.25. Sixty steps of 1/35 s give about 1.7 s for that.
    for (int i = 0; i < 60; ++i) {
        zv::stepPhysics(1.0f / 35.0f);
        zv::fetchPhysicsResults();
    }
    // At least three events are needed for the first, second and last to be different entries.
    ASSERT_GE(log.events.size(), 3u);
    EXPECT_EQ(log.events.front(), NX_TRIGGER_ON_ENTER);
    EXPECT_EQ(log.events[1], NX_TRIGGER_ON_STAY);
    EXPECT_EQ(log.events.back(), NX_TRIGGER_ON_LEAVE);
}

} // namespace
