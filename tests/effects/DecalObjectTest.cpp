// Projected decals on static mesh objects: only faces turned to the
// projector receive the decal, dynamic objects never do, and a mesh whose
// arrays went to the graphics card is read again from its file for the
// build.

#include <gtest/gtest.h>

#include "../anim/MeshFixtures.h"
#include "../world/PhysicsLevelFixture.h"
#include "DecalFixture.h"
#include "world/MeshObject.h"

namespace {

using decaltest::Triangle;
using zv::Ref;
using zv::Vector4;

// A mesh object placed the way a level builder places one.
class PlacedMesh : public zv::MeshObject {
public:
    bool place(const std::string& mesh, const Vector4& at, bool dynamic) {
        if (!mMeshes.load(mesh, true, true, true))
            return false;
        zv::PhysicsNodeDesc desc(dynamic ? 1 : 0);
        if (dynamic)
            desc.setDensity(300.0f);
        zv::Matrix4 pose;
        pose.setTranslation({at.x, at.y, at.z});
        desc.setGlobalPose(pose);
        if (!initPhysics(zv::meshShapeBox, desc))
            return false;
        centre = at;
        radius = 2.0f;
        return true;
    }
    void dropNormals() { mMeshes.high->freeVertexArrays(true); }
};

class DecalObjectTest : public worldtest::PhysicsLevelFixture {
protected:
    void SetUp() override {
        PhysicsLevelFixture::SetUp();
        scratch = std::make_unique<zv::test::MeshScratch>("decalobjects");
        scratch->folder.write("base/decals/plain.mat", "MadeOf Wood\n");
        // A face turned up and the same face turned down beside it.
        const Ref<zv::Mesh> mesh = decaltest::triangleMesh(
            {{{-1, 0, -1, 1}, {-1, 0, 1, 1}, {1, 0, 1, 1}}, {{-1, 0, -1, 1}, {1, 0, 1, 1}, {-1, 0, 1, 1}}});
        const zv::ByteArray bytes = zv::test::meshBytes(*mesh);
        scratch->folder.write("base/props/slab.mesh", std::string(bytes.begin(), bytes.end()));
    }
    void TearDown() override {
        PhysicsLevelFixture::TearDown();
        zv::clearDecalCaches();
        scratch.reset();
    }
    Ref<PlacedMesh> slab(const Vector4& at, bool dynamic) {
        Ref<PlacedMesh> object = worldtest::adopt(new PlacedMesh);
        EXPECT_TRUE(object->place("base/props/slab.mesh", at, dynamic));
        object->addToLevel();
        return object;
    }
    Ref<zv::ProjectionDecalObject> decalAt(const Vector4& at) {
        Ref<zv::ProjectionDecalObject> decal = worldtest::adopt(new zv::ProjectionDecalObject);
        decal->load("base/decals/plain.mat");
        decal->setPosition(at);
        decal->setScale({4, 4, 4});
        decal->mOnObjects = true;
        decal->mOnRooms = false;
        decal->addToLevel();
        return decal;
    }
    std::unique_ptr<zv::test::MeshScratch> scratch;
};

TEST_F(DecalObjectTest, OnlyStaticFacesTurnedUpGetTheDecal) {
    struct Case {
        bool dynamic;
        bool dropNormals;
        std::size_t triangles;
    };
    for (const Case& c : {Case{false, false, 1}, Case{true, false, 0}, Case{false, true, 1}}) {
        Ref<PlacedMesh> object = slab({0, 1, 0, 1}, c.dynamic);
        if (c.dropNormals)
            object->dropNormals();
        Ref<zv::ProjectionDecalObject> decal = decalAt({0, 1.5f, 0, 1});
        zv::DecalGeometry g;
        decal->gatherObjectTriangles(g);
        EXPECT_EQ(g.triangleCount(), c.triangles) << "dynamic " << c.dynamic << " normals dropped " << c.dropNormals;
        for (std::uint32_t i = 0; i < g.vertexCount(); ++i) {
            EXPECT_FLOAT_EQ(g.position(i).y, 1.0f) << "placed by the object's transform";
            EXPECT_FLOAT_EQ(g.normal(i).y, 1.0f);
        }
        zv::releaseDecalBuildSources();
        decal.deleteObject();
        object.deleteObject();
    }
}

TEST_F(DecalObjectTest, ObjectsTheBoxCoversAwayFromTheirCentreGetTheDecal) {
    Ref<PlacedMesh> object = slab({10, 1, 0, 1}, false);
    Ref<zv::ProjectionDecalObject> decal = decalAt({6.5f, 1.5f, 0, 1});
    struct Case {
        float x;
        Vector4 scale;
        std::size_t triangles;
    } cases[] = {
        // The box reaches over the slab, whose sphere (radius 2) ends 1.5
        // short of the decal's centre: the slab still gets the decal.
        {6.5f, {10, 4, 10, 0}, 1},
        // A box too small to reach the slab, and one far away.
        {6.5f, {2, 4, 2, 0}, 0},
        {-10.0f, {10, 4, 10, 0}, 0},
        // Close to the centre a small box covers it as well.
        {10.0f, {2, 4, 2, 0}, 1},
    };
    for (const Case& c : cases) {
        decal->setPosition({c.x, 1.5f, 0, 1});
        decal->setScale({c.scale.x, c.scale.y, c.scale.z});
        zv::DecalGeometry g;
        decal->gatherObjectTriangles(g);
        EXPECT_EQ(g.triangleCount(), c.triangles) << "at " << c.x << " box " << c.scale.x;
    }
}

} // namespace
