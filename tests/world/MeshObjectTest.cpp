// Mesh objects: the mesh set, the collision shape kinds, distances from the
// radius, list flags, leaving the world, the level record and a crate that
// falls onto a floor and rests there.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "PhysicsLevelFixture.h"
#include "character/DamageInfo.h"
#include "core/Stream.h"
#include "effects/ExplosionBlast.h"
#include "render/RenderGlobals.h"
#include "scene/Impostor.h"
#include "scene/VisibleSet.h"
#include "tests/anim/MeshFixtures.h"
#include "world/LevelFile.h"
#include "world/MeshObject.h"
#include "physics/PhysicsNode.h"
#include "physics/PhysicsWorld.h"
#include "world/ObjectFactory.h"

namespace {

using worldtest::adopt;
using zv::test::newArray;

// A box of half extents h around c, one chunk named "box".
zv::Ref<zv::Mesh> boxMesh(const zv::Vector4& h, const zv::Vector4& c = zv::Vector4()) {
    zv::Ref<zv::Mesh> mesh = zv::Mesh::createSingleChunk();
    zv::MeshChunk& chunk = mesh->chunk(0);
    chunk.name = "box";
    std::vector<float> points;
    // Each corner's number spells its signs: bit 0 picks the side in x, bit 1 in y and bit 2 in z.
    // Corner 5 is binary 101, so it lies at +x, -y, +z from c. The face list counts on this
    // numbering, so the two have to change together.
    for (int i = 0; i < 8; ++i)
        points.insert(points.end(), {c.x + (i & 1 ? h.x : -h.x), c.y + (i & 2 ? h.y : -h.y),
                                     c.z + (i & 4 ? h.z : -h.z)});
    chunk.vertexCount = 8;
    chunk.positions = newArray(points);
    // Two triangles to a side, wound so that the cross product of their first two edges points out
    // of the box. Triangle 0, 2, 1 runs up in y and then along x, which gives -z, the outside of
    // the side at z = -h. Turning one round would make that triangle face inwards.
    const std::vector<std::uint32_t> faces = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                              2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    chunk.indexCount = static_cast<std::uint32_t>(faces.size());
    chunk.indices = newArray(faces);
    // The bounds come from the positions, so this has to follow the filling of the chunk.
    mesh->computeBounds();
    return mesh;
}

// A flat floor at y = 0 from -h to h in x and z, cut into cells x cells
// squares of two triangles each, facing up.
zv::Ref<zv::Mesh> gridMesh(float h, int cells) {
    zv::Ref<zv::Mesh> mesh = zv::Mesh::createSingleChunk();
    zv::MeshChunk& chunk = mesh->chunk(0);
    chunk.name = "floor";
    std::vector<float> points;
    std::vector<std::uint32_t> faces;
    // Points along one side: one more than the cells between them. Point (i, k) is number i * n +
    // k, so k walks along z and a step of n moves one row along x. With cells = 20 there are 21 x
    // 21 = 441 points and 800 triangles. The cell count must be at least 1, as the coordinates are
    // divided by it.
    const int n = cells + 1;
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < n; ++k)
            points.insert(points.end(), {-h + 2.0f * h * static_cast<float>(i) / static_cast<float>(cells), 0.0f,
                                         -h + 2.0f * h * static_cast<float>(k) / static_cast<float>(cells)});
    for (int i = 0; i < cells; ++i)
        for (int k = 0; k < cells; ++k) {
            // The cell's four corners: b is a's neighbour in z, c its neighbour in x, and d the
            // one across. The orders a, b, c and b, d, c both give a cross product along +y, which
            // is what makes the floor face up.
            const auto a = static_cast<std::uint32_t>(i * n + k), b = a + 1, c = a + static_cast<std::uint32_t>(n),
                       d = c + 1;
            faces.insert(faces.end(), {a, b, c, b, d, c});
        }
    // The points are stored as loose floats, three to a vertex: 1323 floats make 441 vertices.
    chunk.vertexCount = static_cast<std::uint32_t>(points.size() / 3);
    chunk.positions = newArray(points);
    chunk.indexCount = static_cast<std::uint32_t>(faces.size());
    chunk.indices = newArray(faces);
    mesh->computeBounds();
    return mesh;
}

// Common ground for tests that take their meshes from files. A test writes meshes, rigs and
// materials into a scratch folder, then creates objects by file name, so loading, companion lookup
// and cooking run as part of the test. Objects made through make() are also listed with the world
// fixture, which lets TearDown destroy them at the right moment, before the mesh cache and the
// physics world go.
class MeshObjectTest : public worldtest::PhysicsLevelFixture {
protected:
    void SetUp() override {
        PhysicsLevelFixture::SetUp();
        scratch = std::make_unique<zv::test::MeshScratch>("meshobject");
    }
    void TearDown() override {
        // The meshes keep cooked collision meshes of the physics world: they
        // go before it.
        zv::unloadLevel(false);
        // The level has let go of its objects by now; this ends the ones the tests made. Clearing
        // the cache comes after, once those objects no longer use its meshes, and the physics
        // world that the cooked shapes belong to follows last of the three. The scratch folder was
        // set up last but goes at the very end, when nothing is left that was loaded from it.
        worldtest::destroyMadeObjects();
        zv::Mesh::clearCache();
        PhysicsLevelFixture::TearDown();
        scratch.reset();
    }

    // Stores the mesh in its file form under the given name. The object that loads it gets a mesh
    // read back from those bytes and not the one passed here, so changing the passed mesh
    // afterwards has no effect on the test.
    void writeMesh(const std::string& name, const zv::Ref<zv::Mesh>& mesh) const {
        const zv::ByteArray bytes = zv::test::meshBytes(*mesh);
        scratch->folder.write(name, std::string(bytes.begin(), bytes.end()));
    }
    void writeText(const std::string& name, const std::string& text) const { scratch->folder.write(name, text); }

    // A description of the body kind (0 static, 1 dynamic) placed at p.
    static zv::PhysicsNodeDesc body(int kind, const zv::Vector4& p) {
        // A static body is left without a density. Kind 2, which the blast tests use for kinematic
        // bodies, gets the same density of 1 as a dynamic one. Tests that need another mass call
        // setDensity again on the result.
        zv::PhysicsNodeDesc desc(kind);
        if (kind != 0)
            desc.setDensity(1.0f);
        desc.setPosition(p);
        return desc;
    }
    // Creates the object and lists it for TearDown. A failed creation comes back as a null handle
    // and is not listed, so the failure tests can check for null and callers that need the object
    // assert isValid first.
    static zv::Ref<zv::MeshObject> make(const std::string& name, std::uint16_t shape, const zv::PhysicsNodeDesc& desc) {
        zv::Ref<zv::MeshObject> object = zv::MeshObject::create(name, shape, desc);
        if (object.isValid())
            worldtest::madeObjects().push_back(object);
        return object;
    }

    std::unique_ptr<zv::test::MeshScratch> scratch;
};

// The companions are found by name alone: LOW, COL or RAY goes between the model's name and its
// extension. The crate has all three files and the plain mesh none, so the two sets show both the
// lookup and what stands in when a file is absent.
TEST_F(MeshObjectTest, MeshSetFindsItsCompanionMeshes) {
    writeText("base/texturelib/crate.mat", "MadeOf Metal\n");
    writeMesh("base/props/crate.mesh", boxMesh(zv::Vector4(1, 1, 1, 0)));
    // Just the model gets a rig. It ties the chunk named "box" to the material; the COL and RAY
    // files hold a chunk of the same name but no material of their own, which is what the checks
    // on the companions' materials rest on.
    writeText("base/props/crate.rig", "MChunk box base/texturelib/crate.mat\n");
    writeMesh("base/props/crateLOW.mesh", boxMesh(zv::Vector4(1, 1, 1, 0)));
    writeMesh("base/props/crateCOL.mesh", boxMesh(zv::Vector4(1, 1, 1, 0)));
    writeMesh("base/props/crateRAY.mesh", boxMesh(zv::Vector4(1, 1, 1, 0)));
    writeMesh("base/props/plain.mesh", boxMesh(zv::Vector4(1, 1, 1, 0)));

    zv::MeshSet crate;
    ASSERT_TRUE(crate.load("base/props/crate.mesh", true, true, true));
    EXPECT_EQ(crate.low->getFileName(), "base/props/crateLOW.mesh");
    EXPECT_EQ(crate.collision->getFileName(), "base/props/crateCOL.mesh");
    ASSERT_TRUE(crate.ray.isValid());
    EXPECT_EQ(crate.ray->getFileName(), "base/props/crateRAY.mesh");
    EXPECT_EQ(crate.high->getRaycastMode(), zv::raycastRayMesh);
    // Companions exported without materials take the model's.
    EXPECT_EQ(crate.collision->chunk(0).material, crate.high->chunk(0).material);
    EXPECT_EQ(crate.ray->chunk(0).material->getMadeOf(), 2);

    zv::MeshSet plain;
    ASSERT_TRUE(plain.load("base/props/plain.mesh", true, true, true));
    EXPECT_EQ(plain.low, plain.high);
    EXPECT_EQ(plain.collision, plain.high);
    EXPECT_TRUE(plain.ray.isNull());
    EXPECT_EQ(plain.high->getRaycastMode(), zv::raycastDefault);

    zv::MeshSet missing;
    EXPECT_FALSE(missing.load("base/props/none.mesh", true, true, true));
    EXPECT_EQ(zv::meshVariantName("base/x/crate.mesh", "LOW"), "base/x/crateLOW.mesh");
}

TEST_F(MeshObjectTest, CullAndLodDistancesComeFromTheRadius) {
    // A cube of half extent h has a bounding radius of h times the root of 3, so these two give
    // radii of exactly 10 and 20, up to rounding.
    const float small = 10.0f / std::sqrt(3.0f), large = 20.0f / std::sqrt(3.0f);
    // LOD is 11 times the radius in the rows without a distance of their own: 110 and 220. Cull is
    // 40 times the radius for a plain mesh (400, and 800 with NoImpostor) and 15 times for one
    // with an impostor (150 and 300). The large mesh takes the impostor unasked, the small one
    // when its rig wants it. Rows with an impostor lack the flags 0x08 and 0x20. Distances named
    // in the rig replace the worked out ones.
    struct Case {
        const char* rig;
        float half;
        float cull, lod;
        std::uint16_t flags;
    } cases[] = {
        {nullptr, small, 400.0f, 110.0f, 0x04 | 0x08 | 0x20},
        {nullptr, large, 300.0f, 220.0f, 0x04},
        {"NoImpostor\n", large, 800.0f, 220.0f, 0x04 | 0x08 | 0x20},
        {"WantsImpostor\n", small, 150.0f, 110.0f, 0x04},
        {"CullDistance 55\nLODDistance 7\n", small, 55.0f, 7.0f, 0x04 | 0x08 | 0x20},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        // A fresh file name for each case keeps the mesh cache from handing back the mesh of the
        // case before, with its radius and rig settings.
        const std::string name = "base/props/m" + std::to_string(n++) + ".mesh";
        writeMesh(name, boxMesh(zv::Vector4(c.half, c.half, c.half, 0)));
        // The rig shares the mesh's base name: the last five characters, ".mesh", are cut off, so
        // "base/props/m2.mesh" gets "base/props/m2.rig". A null rig writes no file, which is how
        // the default distances are reached.
        if (c.rig)
            writeText(name.substr(0, name.size() - 5) + ".rig", c.rig);
        zv::Ref<zv::MeshObject> object = make(name, zv::meshShapeBox, body(1, zv::Vector4(0, 0, 0, 1)));
        ASSERT_TRUE(object.isValid());
        EXPECT_NEAR(object->getCullDistance(), c.cull, 1e-3f);
        EXPECT_NEAR(object->getLodDistance(), c.lod, 1e-3f);
        EXPECT_EQ(object->getListFlags(), c.flags);
    }
}

TEST_F(MeshObjectTest, DistanceChoosesTheLowMeshAndCulls) {
    writeMesh("base/props/crate.mesh", boxMesh(zv::Vector4(1, 1, 1, 0)));
    zv::Ref<zv::MeshObject> crate = make("base/props/crate.mesh", zv::meshShapeBox, body(1, zv::Vector4(0, 0, 0, 1)));
    ASSERT_TRUE(crate.isValid());
    const float r = crate->radius; // LOD 11 r, cull 40 r, always drawn within 125
    // The radius is about 1.73, so the low mesh takes over near 19 and the cull distance is near
    // 69. The third case lies well past that, at 124, and is still in range, because nothing is
    // culled within 125. The last one is a single unit beyond that floor.
    struct Case {
        float distance;
        bool low, inRange;
    } cases[] = {{10.0f * r, false, true}, {12.0f * r, true, true}, {124.0f, true, true}, {126.0f, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        zv::setCameraPosition(zv::Vector4(c.distance, 0, 0, 1));
        // The distance is measured between camera and centre, so the centre is put back to the
        // origin to make the camera's x the distance under test.
        crate->centre = zv::Vector4(0, 0, 0, 1);
        crate->updateLod();
        // The crate has no LOW file, so both meshes are the same one and the flag is what shows
        // the choice. It stays set beyond the cull range: the two answers are independent of each
        // other.
        EXPECT_EQ((crate->getMeshInstance()->flags & zv::MeshInstance::useLowMesh) != 0, c.low);
        EXPECT_EQ(crate->isInRange(), c.inRange);
    }
}

TEST_F(MeshObjectTest, LargeMeshesStandInAsImpostorsOnlyWhenTheyHaveAPicture) {
    const float half = 20.0f / std::sqrt(3.0f); // radius 20: impostor, cull distance 300
    writeMesh("base/props/hall.mesh", boxMesh(zv::Vector4(half, half, half, 0)));
    zv::Ref<zv::MeshObject> hall = make("base/props/hall.mesh", zv::meshShapeBox, body(0, zv::Vector4(0, 0, 0, 1)));
    ASSERT_TRUE(hall.isValid());
    ASSERT_TRUE(hall->getImpostor().isValid());
    EXPECT_FALSE(hall->getImpostor()->isActive());
    // Kept in a plain variable, as it is needed after the hall and its impostor are gone. A cell
    // of 0 or more means the impostor holds a place in the atlas; -1 means it got none.
    const std::int32_t cell = hall->getImpostor()->cell;
    EXPECT_GE(cell, 0);

    // One distance on each side of the cull distance of 300. Nearer, the mesh is drawn and the
    // impostor rests; further out the impostor takes over and the mesh must be missing from the
    // visible set, or the hall would be drawn twice.
    struct Case {
        float distance;
        bool active, meshDrawn;
    } cases[] = {{100.0f, false, true}, {400.0f, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        zv::setCameraPosition(zv::Vector4(c.distance, 0, 0, 1));
        hall->updateLod();
        EXPECT_EQ(hall->getImpostor()->isActive(), c.active);
        EXPECT_NEAR(hall->getImpostor()->radius, hall->radius, 1e-4f);
        zv::VisibleSet set;
        hall->addToVisibleSet(set);
        EXPECT_EQ(set.meshes.count == 1, c.meshDrawn);
    }

    // With every atlas cell taken the next hall gets no picture: far away
    // its mesh is still drawn.
    std::vector<zv::Ref<zv::Impostor>> others;
    zv::Ref<zv::MeshInstance> part = hall->getMeshInstance();
    // Takes cells until an impostor comes back without one. The limit of 64 ends the loop should
    // the atlas be larger than that, and the check that the annex has cell -1 then fails instead
    // of the test running on for ever.
    while (others.size() < 64 && (others.empty() || others.back()->cell >= 0))
        others.push_back(zv::createImpostor({part}, zv::Impostor::meshKind));
    zv::Ref<zv::MeshObject> annex = make("base/props/hall.mesh", zv::meshShapeBox, body(0, zv::Vector4(0, 0, 0, 1)));
    ASSERT_TRUE(annex.isValid());
    ASSERT_TRUE(annex->getImpostor().isValid());
    EXPECT_EQ(annex->getImpostor()->cell, -1);
    zv::setCameraPosition(zv::Vector4(400, 0, 0, 1));
    // At 400 the annex is past its cull distance of 300, where the hall hands over to its
    // impostor. With no cell there is no picture to hand over to, so the impostor must stay
    // inactive and the mesh must go on being drawn, or the building would vanish.
    annex->updateLod();
    EXPECT_FALSE(annex->getImpostor()->isActive());
    zv::VisibleSet set;
    annex->addToVisibleSet(set);
    EXPECT_EQ(set.meshes.count, 1u);
    // These impostors were made directly and not through make(), so TearDown doesn't know them and
    // the test has to end them itself.
    for (zv::Ref<zv::Impostor>& other : others)
        other.deleteObject();

    // The object's end frees its cell.
    hall.deleteObject();
    // Had the cell stayed taken, atlas places would run out as objects come and go, and later
    // large meshes would get no picture.
    EXPECT_FALSE(zv::isImpostorCellTaken(cell));
}

TEST_F(MeshObjectTest, ObjectsLeavingTheWorldAreRemoved) {
    writeMesh("base/props/crate.mesh", boxMesh(zv::Vector4(1, 1, 1, 0)));
    // Both limits belong to the world: a crate at exactly -250 or 3000 stays, and half a unit
    // further it is removed. The static body keeps the height it was placed at, so the value under
    // test is not changed by gravity.
    struct Case {
        float y;
        bool removed;
    } cases[] = {{-250.0f, false}, {-250.5f, true}, {3000.0f, false}, {3000.5f, true}, {0.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        zv::Ref<zv::MeshObject> crate =
            make("base/props/crate.mesh", zv::meshShapeBox, body(0, zv::Vector4(0, c.y, 0, 1)));
        ASSERT_TRUE(crate.isValid());
        crate->addToLevel();
        // The height check runs in this call. It marks the object for deletion and does not
        // destroy it on the spot, so the handle can still be asked afterwards.
        crate->updateFromPhysics();
        EXPECT_EQ(crate->isDeleteFlagged(), c.removed);
    }
}

TEST_F(MeshObjectTest, AHitPushesAFreeBodyAndNotAFixedOne) {
    writeMesh("base/props/crate.mesh", boxMesh(zv::Vector4(1, 1, 1, 0)));
    zv::Ref<zv::MeshObject> free = make("base/props/crate.mesh", zv::meshShapeBox, body(1, zv::Vector4(0, 5, 0, 1)));
    zv::Ref<zv::MeshObject> fixed = make("base/props/crate.mesh", zv::meshShapeBox, body(0, zv::Vector4(5, 5, 0, 1)));
    ASSERT_TRUE(free.isValid() && fixed.isValid());
    free->addToLevel();
    fixed->addToLevel();
    zv::DamageInfo shot;
    // The point lies on the free crate's near face, level with its middle, and the push runs along
    // +z through that middle. The speed therefore shows up in z, where gravity has no part in it.
    shot.hitPoint = zv::Vector4(0, 5, -1, 1);
    shot.direction = zv::Vector4(0, 0, 1e6f, 0); // capped at 130 times the mass
    free->applyDamage(shot, nullptr);
    fixed->applyDamage(shot, nullptr);
    // One frame is simulated before the speed is read, so the damping has acted on it once. That
    // is why the check allows a range from 100 up to just above 130 and not one exact value.
    zv::stepPhysics(1.0f / 60.0f);
    zv::fetchPhysicsResults();
    NxActor* actor = free->getPhysicsNode()->getActor();
    ASSERT_NE(actor, nullptr);
    const NxVec3 v = actor->getLinearVelocity();
    // An impulse of 130 times the mass: about 130 m/s, less the damping.
    EXPECT_GT(v.z, 100.0f);
    EXPECT_LT(v.z, 130.5f);
    EXPECT_EQ(fixed->getPhysicsNode()->getActor()->getLinearVelocity().z, 0.0f);
}

// Every free body whose sphere the blast reaches is pushed away from the
// centre by 1.3 x the damage it takes (capped at 130 x its mass), at its
// position: a body whose mass centre lies off that point also turns. Fixed,
// kinematic and unreached bodies keep still; a sleeping body wakes.
TEST_F(MeshObjectTest, ABlastPushesEachFreeBodyInReachAtItsPosition) {
    writeMesh("base/props/crate.mesh", boxMesh(zv::Vector4(0.5f, 0.5f, 0.5f, 0)));
    writeMesh("base/props/high.mesh", boxMesh(zv::Vector4(0.5f, 0.5f, 0.5f, 0), zv::Vector4(0, 0.8f, 0, 1)));
    // The order counts: the last case is the one put to sleep, and cases 1 and 4 are picked out by
    // index at the end. A crate's sphere has a radius of about 0.87, so at 10.5 its near side is
    // 9.63 from the centre, inside the reach of 10, while at 11 it is 10.13 away and outside.
    struct Case {
        const char* name;
        const char* mesh;
        int kind;
        float density;
        zv::Vector4 at;
        bool pushed;
    } cases[] = {
        {"near", "base/props/crate.mesh", 1, 1.0f, zv::Vector4(4, 0, 0, 1), true},
        {"mass centre above its position", "base/props/high.mesh", 1, 1.0f, zv::Vector4(0, 0, -5, 1), true},
        {"just inside the reach", "base/props/crate.mesh", 1, 1.0f, zv::Vector4(10.5f, 0, 0, 1), true},
        {"beyond the reach", "base/props/crate.mesh", 1, 1.0f, zv::Vector4(-11, 0, 0, 1), false},
        {"light: push capped", "base/props/crate.mesh", 1, 0.001f, zv::Vector4(0, 3, 0, 1), true},
        {"on the centre: no push", "base/props/crate.mesh", 1, 1.0f, zv::Vector4(0, 0, 0, 1), false},
        {"kinematic", "base/props/crate.mesh", 2, 1.0f, zv::Vector4(0, 0, 4, 1), false},
        {"fixed", "base/props/crate.mesh", 0, 1.0f, zv::Vector4(-4, 0, 0, 1), false},
        {"asleep", "base/props/crate.mesh", 1, 1.0f, zv::Vector4(-4, 0, 3, 1), true},
    };
    std::vector<zv::Ref<zv::MeshObject>> crates;
    for (const Case& c : cases) {
        zv::PhysicsNodeDesc desc = body(c.kind, c.at);
        if (c.kind != 0)
            desc.setDensity(c.density);
        zv::Ref<zv::MeshObject> crate = make(c.mesh, zv::meshShapeBox, desc);
        ASSERT_TRUE(crate.isValid()) << c.name;
        crate->addToLevel();
        crates.push_back(crate);
    }
    // Put to sleep once all crates are in the level, so that adding a later one can't disturb it.
    // The assertion matters: without it, the later check that the body is awake could pass with no
    // waking done by the blast.
    NxActor* sleeper = crates.back()->getPhysicsNode()->getActor();
    sleeper->putToSleep();
    ASSERT_TRUE(sleeper->isSleeping());

    const zv::Vector4 centre(0, 0, 0, 1);
    const float reach = 10.0f, full = 100.0f, scale = 1.5f;
    zv::DamageInfo damage;
    damage.amount = full;
    // No physics step follows, so the velocities read below are the blast's own doing, free of
    // gravity, damping and contacts, and the bodies still stand unturned where they were placed.
    zv::ExplosionBlast(centre, reach, damage, false, scale, false);

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const zv::MeshObject& crate = *crates[i];
        NxActor* actor = crate.getPhysicsNode()->getActor();
        ASSERT_NE(actor, nullptr);
        const NxVec3 v = actor->getLinearVelocity(), w = actor->getAngularVelocity();
        // Compared for equality with zero, without a tolerance: a body that is not pushed must not
        // be touched at all, not even by a tiny amount.
        if (!cases[i].pushed) {
            EXPECT_EQ(v, NxVec3()) << v.x << " " << v.y << " " << v.z;
            EXPECT_EQ(w, NxVec3());
            continue;
        }
        EXPECT_FALSE(actor->isSleeping());
        // The damage falls off with the distance to the body's sphere.
        const zv::Vector4 offset = crate.centre - centre;
        // Measured to the near side of the sphere and held at 0 when the blast lies inside it, so
        // damage never exceeds the full amount.
        const float d = std::max(0.0f, offset.length() - crate.radius);
        ASSERT_LT(d, reach);
        // For the crate at 4, d is 4 - 0.87 = 3.13. The factor is 1 - 0.7 x 0.313 = 0.78, squared
        // 0.61, so it takes about 61 of the 100. The push is 1.3 x 61 x 1.5, about 119, which is
        // under the cap of 130 for its mass of 1. At the edge of the reach the factor is 0.3, so 9
        // would be left there.
        const float amount = full * (1.0f - 0.7f * d / reach) * (1.0f - 0.7f * d / reach);
        const float mass = actor->getMass();
        const zv::Vector4 impulse = offset.normalized() * std::min(1.3f * amount * scale, 130.0f * mass);
        // The tolerance grows with the expected value, so speeds near 130 and components near 0
        // can share one rule.
        EXPECT_NEAR(v.x, impulse.x / mass, 1e-3f * (1.0f + std::fabs(impulse.x / mass)));
        EXPECT_NEAR(v.y, impulse.y / mass, 1e-3f * (1.0f + std::fabs(impulse.y / mass)));
        EXPECT_NEAR(v.z, impulse.z / mass, 1e-3f * (1.0f + std::fabs(impulse.z / mass)));
        // Struck at its position: the turn is the impulse's moment about the
        // mass centre over the (unturned) body's inertia.
        const NxMat34 pose = actor->getGlobalPose();
        // The mass centre is given in the body's own frame. Adding it to the position without
        // rotating it is right just because the body has not turned yet.
        const NxMat34 massFrame = actor->getCMassLocalPose();
        const zv::Vector4 massCentre(pose.t.x + massFrame.t.x, pose.t.y + massFrame.t.y, pose.t.z + massFrame.t.z, 1);
        const zv::Vector4 moment = zv::Vector4::cross(crate.getPosition() - massCentre, impulse);
        const NxVec3 inertia = actor->getMassSpaceInertiaTensor();
        EXPECT_NEAR(w.x, moment.x / inertia.x, 1e-3f * (1.0f + std::fabs(moment.x / inertia.x)));
        EXPECT_NEAR(w.y, moment.y / inertia.y, 1e-3f * (1.0f + std::fabs(moment.y / inertia.y)));
        EXPECT_NEAR(w.z, moment.z / inertia.z, 1e-3f * (1.0f + std::fabs(moment.z / inertia.z)));
    }
    // The body above its position turns; the capped one moves at 130 m/s.
    EXPECT_GT(std::fabs(crates[1]->getPhysicsNode()->getActor()->getAngularVelocity().x), 0.1f);
    const NxVec3 fast = crates[4]->getPhysicsNode()->getActor()->getLinearVelocity();
    EXPECT_NEAR(fast.y, 130.0f, 0.01f);
}

// A mesh object of a derived class: a blast hits it through applyDamage,
// never through its body's push record.
class GeneralPathCrate final : public zv::MeshObject {};

// Plain crates, which a blast pushes through their bodies' push records,
// and twins of a derived class in the same places, which take the hit
// through applyDamage, stay the same to the bit over blasts between which
// bodies are moved, put to sleep, switched kinematic, culled and made
// again, removed, and added into the slots of released bodies.
TEST_F(MeshObjectTest, ABlastPushesPlainCratesThroughTheirRecordsAsTheirHitWould) {
    writeMesh("base/props/crate.mesh", boxMesh(zv::Vector4(0.5f, 0.5f, 0.5f, 0)));
    writeMesh("base/props/high.mesh", boxMesh(zv::Vector4(0.5f, 0.5f, 0.5f, 0), zv::Vector4(0, 0.8f, 0, 1)));
    // Two crates of the same mesh, density and place, one for each way of being pushed. They may
    // overlap, since no physics step runs in this test and nothing pushes them apart.
    struct Pair {
        zv::Ref<zv::MeshObject> plain, twin;
    };
    std::vector<Pair> pairs;
    auto addPair = [&](const char* mesh, const zv::Vector4& at, float density) {
        zv::PhysicsNodeDesc desc = body(1, at);
        desc.setDensity(density);
        Pair pair{make(mesh, zv::meshShapeBox, desc), {}};
        // MeshObject::create makes plain mesh objects, so the twin is built by hand: init, then
        // its own handle, then the list that TearDown destroys from. The lambda gives back false
        // on failure, because its callers assert on the answer.
        zv::Ref<GeneralPathCrate> twin(new GeneralPathCrate);
        zv::PhysicsNodeDesc twinDesc = desc;
        if (pair.plain.isNull() || !twin->init(mesh, zv::meshShapeBox, twinDesc))
            return false;
        twin->setHandle(twin);
        worldtest::madeObjects().push_back(twin);
        pair.twin = twin;
        pair.plain->addToLevel();
        pair.twin->addToLevel();
        pairs.push_back(pair);
        return true;
    };
    ASSERT_TRUE(addPair("base/props/crate.mesh", zv::Vector4(4, 0, 0, 1), 1.0f));
    ASSERT_TRUE(addPair("base/props/high.mesh", zv::Vector4(0, 0, -5, 1), 1.0f));
    ASSERT_TRUE(addPair("base/props/crate.mesh", zv::Vector4(0, 3, 0, 1), 0.001f)); // push capped
    ASSERT_TRUE(addPair("base/props/high.mesh", zv::Vector4(-4, 1, 3, 1), 2.0f));
    ASSERT_TRUE(addPair("base/props/crate.mesh", zv::Vector4(3, -1, 3, 1), 1.0f));
    ASSERT_TRUE(addPair("base/props/crate.mesh", zv::Vector4(-3, 0, -3, 1), 1.0f));

    auto actorOf = [](const zv::Ref<zv::MeshObject>& object) { return object->getPhysicsNode()->getActor(); };
    // One blast hits both halves of the pairs, then each plain crate is compared with its twin.
    // Speeds from earlier blasts are still on the bodies, as nothing steps the world, so a
    // difference at one stage would carry into the later ones. An ASSERT in here leaves the lambda
    // and not the test.
    auto blastAndCompare = [&](const char* stage) {
        SCOPED_TRACE(stage);
        zv::DamageInfo damage;
        damage.amount = 100.0f;
        zv::ExplosionBlast(zv::Vector4(0.5f, 0.25f, 0, 1), 10.0f, damage, false, 1.5f, false);
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            NxActor* plain = actorOf(pairs[i].plain);
            NxActor* twin = actorOf(pairs[i].twin);
            // Either both crates have an actor or neither does. The second case is a pair whose
            // bodies were switched off: there is nothing to compare, so it is passed over.
            ASSERT_EQ(plain == nullptr, twin == nullptr) << i;
            if (!plain)
                continue;
            const NxVec3 v = plain->getLinearVelocity(), w = plain->getAngularVelocity();
            const NxVec3 tv = twin->getLinearVelocity(), tw = twin->getAngularVelocity();
            // Equality and not nearness is the point here: the short way through the records has
            // to do the same arithmetic as the full hit, down to rounding.
            EXPECT_TRUE(v == tv && w == tw)
                << "pair " << i << ": (" << v.x << ", " << v.y << ", " << v.z << ") (" << w.x << ", " << w.y
                << ", " << w.z << ") against (" << tv.x << ", " << tv.y << ", " << tv.z << ") (" << tw.x
                << ", " << tw.y << ", " << tw.z << ")";
            EXPECT_EQ(plain->isSleeping(), twin->isSleeping()) << i;
            // The twin never has a record to be pushed through.
            EXPECT_EQ(pairs[i].twin->findPushRecord(), nullptr) << i;
        }
    };
    blastAndCompare("as added");
    // Guards the comparison itself. If the plain crates had no records, or nothing had moved, both
    // halves would agree without the short way having been used.
    for (const Pair& pair : pairs) {
        EXPECT_NE(pair.plain->findPushRecord(), nullptr);
        EXPECT_NE(actorOf(pair.plain)->getLinearVelocity(), NxVec3());
    }
    EXPECT_GT(std::fabs(actorOf(pairs[1].plain)->getAngularVelocity().x), 0.1f);

    // Makes the same change to plain crate and twin, so that a later difference can come from the
    // way they are pushed and from nothing else.
    auto onBoth = [](const Pair& pair, auto&& change) {
        change(*pair.plain);
        change(*pair.twin);
    };
    onBoth(pairs[0], [](zv::MeshObject& crate) { crate.setPosition(zv::Vector4(5, 1, -1, 1)); });
    onBoth(pairs[1], [&](zv::MeshObject& crate) { crate.getPhysicsNode()->getActor()->putToSleep(); });
    onBoth(pairs[2], [&](zv::MeshObject& crate) {
        crate.getPhysicsNode()->getActor()->raiseBodyFlag(NX_BF_KINEMATIC);
    });
    onBoth(pairs[3], [](zv::MeshObject& crate) {
        crate.getPhysicsNode()->setEnabled(false);
        crate.getPhysicsNode()->setEnabled(true);
    });
    // The old key of the body made again finds nothing; the next hit takes
    // the new one.
    EXPECT_EQ(pairs[3].plain->findPushRecord(), nullptr);
    onBoth(pairs[4], [](zv::MeshObject& crate) { crate.removeFromLevel(); });
    // Erasing moves the sixth pair down to index 4, so the next change to pairs[4] hits a
    // different pair from the one just removed.
    pairs.erase(pairs.begin() + 4);
    // Culled for good: its released slot goes to a new crate, which its old
    // key must not reach.
    onBoth(pairs[4], [](zv::MeshObject& crate) { crate.getPhysicsNode()->setEnabled(false); });
    // Added after the bodies above were let go, so that the new ones can take over the released
    // slots. Adding them earlier would leave stale keys untested.
    ASSERT_TRUE(addPair("base/props/crate.mesh", zv::Vector4(-1, 0, 4, 1), 1.0f));
    ASSERT_TRUE(addPair("base/props/high.mesh", zv::Vector4(2, 2, -2, 1), 1.0f));
    blastAndCompare("moved, asleep, kinematic, made again, removed, added");
    EXPECT_FALSE(actorOf(pairs[1].plain)->isSleeping());
    EXPECT_EQ(actorOf(pairs[2].plain)->getLinearVelocity(), NxVec3());
    // The lookup that found nothing before the blast finds a record now: the hit gave the crate
    // the key of its new body.
    EXPECT_NE(pairs[3].plain->findPushRecord(), nullptr);

    // The change back matters as well: a crate that was kinematic for one blast must be pushed
    // again by the next.
    onBoth(pairs[2], [&](zv::MeshObject& crate) {
        crate.getPhysicsNode()->getActor()->clearBodyFlag(NX_BF_KINEMATIC);
    });
    blastAndCompare("free again");
    EXPECT_NE(actorOf(pairs[2].plain)->getLinearVelocity(), NxVec3());
}

// A long row of plain crates (more than a blast works out at once, ended
// inside a group of four, broken by a kinematic crate in the middle) takes
// from a blast, to the bit, what the same crates of the derived class take
// one hit at a time; the damage record ends as the last hit in reach left it.
TEST_F(MeshObjectTest, ABlastGivesARowOfPlainCratesTheBitsOfOneHitEach) {
    writeMesh("base/props/crate.mesh", boxMesh(zv::Vector4(0.5f, 0.5f, 0.5f, 0)));
    writeMesh("base/props/high.mesh", boxMesh(zv::Vector4(0.5f, 0.5f, 0.5f, 0), zv::Vector4(0, 0.8f, 0, 1)));
    const zv::Vector4 centre(0.5f, 0.25f, 0, 1);
    struct Spot {
        zv::Vector4 at;
        const char* mesh = "base/props/crate.mesh";
        int kind = 1;
        float density = 1.0f;
        bool asleep = false;
    };
    std::vector<Spot> spots;
    // Ten crates across and seven rows deep. The first stands at x = -9.9, z = -7.5, nearly 13
    // from the blast and well out of its reach of 10. Heights cycle through 0, 0.3 and 0.6, and
    // each seventh crate has its mass centre above its position, so pushes differ in direction and
    // in turn.
    for (int k = 0; k < 70; ++k) {
        Spot spot;
        // Rows 2.2 apart across and 2.5 deep: the corners lie beyond the reach.
        spot.at = zv::Vector4(2.2f * (static_cast<float>(k % 10) - 4.5f), 0.3f * static_cast<float>(k % 3),
                              2.5f * (static_cast<float>(k / 10) - 3.0f), 1);
        if (k % 7 == 3)
            spot.mesh = "base/props/high.mesh";
        spots.push_back(spot);
    }
    // These indices are used again in the checks at the end; moving a special case here means
    // changing it there too. Crate 45 is also one of the high ones, so the sleeping body is woken
    // by a push that turns it.
    spots[33].at = centre;       // on the centre: no push, still woken
    spots[34].density = 0.001f;  // push capped
    spots[41].kind = 2;          // kinematic: taken through its hit
    spots[45].asleep = true;
    spots[12].density = 3.0f;

    // What one run leaves behind, copied out before its crates go. The damage record is part of
    // it, because the blast writes into the record it is given.
    struct Outcome {
        std::vector<NxVec3> linear, angular;
        std::vector<bool> asleep;
        zv::DamageInfo damage;
    };
    // Runs the whole scene with crates of one class: build the row, blast it once, note the
    // results, clear the level. Plain crates and twins go through separate runs, so each run's
    // blast meets nothing but its own kind.
    auto blastRow = [&](bool plain) {
        std::vector<zv::Ref<zv::MeshObject>> row;
        for (const Spot& spot : spots) {
            zv::PhysicsNodeDesc desc = body(spot.kind, spot.at);
            desc.setDensity(spot.density);
            zv::Ref<zv::MeshObject> crate;
            if (plain) {
                crate = make(spot.mesh, zv::meshShapeBox, desc);
            } else {
                zv::Ref<GeneralPathCrate> twin(new GeneralPathCrate);
                if (twin->init(spot.mesh, zv::meshShapeBox, desc)) {
                    twin->setHandle(twin);
                    worldtest::madeObjects().push_back(twin);
                    crate = twin;
                }
            }
            // An empty outcome stands for a failed build. The size assertions after the two runs
            // catch it before any element is read.
            if (crate.isNull())
                return Outcome{};
            crate->addToLevel();
            if (spot.asleep)
                crate->getPhysicsNode()->getActor()->putToSleep();
            // Every free plain crate goes the short way.
            EXPECT_EQ(crate->findPushRecord() != nullptr, plain && spot.kind == 1);
            row.push_back(crate);
        }
        Outcome outcome;
        outcome.damage.amount = 100.0f;
        zv::ExplosionBlast(centre, 10.0f, outcome.damage, false, 1.5f, false);
        for (const zv::Ref<zv::MeshObject>& crate : row) {
            NxActor* actor = crate->getPhysicsNode()->getActor();
            outcome.linear.push_back(actor->getLinearVelocity());
            outcome.angular.push_back(actor->getAngularVelocity());
            outcome.asleep.push_back(actor->isSleeping());
            // The second run puts its crates in the same places, so the first row must be out of
            // the level by then, or its crates would take part in the second blast.
            crate->removeFromLevel();
        }
        return outcome;
    };
    const Outcome plain = blastRow(true);
    const Outcome twins = blastRow(false);
    ASSERT_EQ(plain.linear.size(), spots.size());
    ASSERT_EQ(twins.linear.size(), spots.size());
    // The counts keep the comparison from passing on a row where nothing happened. The crates that
    // keep still are the ones out of reach, the one on the centre and the kinematic one.
    int pushed = 0, still = 0;
    for (std::size_t i = 0; i < spots.size(); ++i) {
        SCOPED_TRACE(i);
        const NxVec3 v = plain.linear[i], w = plain.angular[i];
        const NxVec3 tv = twins.linear[i], tw = twins.angular[i];
        EXPECT_TRUE(v == tv && w == tw) << "(" << v.x << ", " << v.y << ", " << v.z << ") (" << w.x << ", "
                                        << w.y << ", " << w.z << ") against (" << tv.x << ", " << tv.y << ", "
                                        << tv.z << ") (" << tw.x << ", " << tw.y << ", " << tw.z << ")";
        EXPECT_EQ(plain.asleep[i], twins.asleep[i]);
        (v == NxVec3() ? still : pushed) += 1;
    }
    // Some crates lie beyond the reach, most within it.
    EXPECT_GT(still, 4);
    EXPECT_GT(pushed, 50);
    EXPECT_EQ(plain.linear[33], NxVec3());
    EXPECT_FALSE(plain.asleep[33]);
    EXPECT_FALSE(plain.asleep[45]);
    const NxVec3 fast = plain.linear[34];
    EXPECT_NEAR(std::sqrt(fast.x * fast.x + fast.y * fast.y + fast.z * fast.z), 130.0f, 0.01f);
    // Compares component by component with ==, since the two damage records have to agree as
    // exactly as the velocities do.
    const auto same = [](const zv::Vector4& a, const zv::Vector4& b) {
        return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
    };
    EXPECT_EQ(plain.damage.amount, twins.damage.amount);
    EXPECT_TRUE(same(plain.damage.hitPoint, twins.damage.hitPoint));
    EXPECT_TRUE(same(plain.damage.direction, twins.damage.direction));
    EXPECT_TRUE(same(plain.damage.sourcePosition, centre));
    EXPECT_TRUE(same(plain.damage.hitNormal, twins.damage.hitNormal));
    EXPECT_EQ(plain.damage.type, twins.damage.type);
    // The blast was given 100 and must have written the reduced amount of a hit over it. Without
    // this check, two untouched records would pass as equal.
    EXPECT_NE(plain.damage.amount, 100.0f);
}

TEST_F(MeshObjectTest, ShapeKinds) {
    // Three different half extents and a centre off the origin, so that swapped axes or a lost
    // offset would show in the shapes' sizes.
    writeMesh("base/props/crate.mesh", boxMesh(zv::Vector4(1, 2, 3, 0), zv::Vector4(0, 2, 0, 0)));
    // A mesh whose one chunk is empty: no collision mesh or hull can be
    // cooked from it.
    zv::Ref<zv::Mesh> empty = zv::Mesh::createSingleChunk();
    empty->chunk(0).name = "box";
    writeMesh("base/props/scrap.mesh", empty);
    // Each case asks for a dynamic body. A triangle mesh shape turns it static, the other kinds
    // leave it dynamic. When cooking fails, the object falls back to a box and stays dynamic, even
    // if a triangle mesh was asked for, and the error text tells that it happened.
    struct Case {
        std::uint16_t kind;
        const char* mesh;
        NxShapeType shape;
        bool dynamic;
        const char* error;
    } cases[] = {
        {zv::meshShapeTriangleMesh, "base/props/crate.mesh", NX_SHAPE_MESH, false, ""},
        {zv::meshShapeTriangleMesh, "base/props/scrap.mesh", NX_SHAPE_BOX, true,
         "failed to create NxTriangleMesh\n"},
        {zv::meshShapeConvex, "base/props/crate.mesh", NX_SHAPE_CONVEX, true, ""},
        {zv::meshShapeConvex, "base/props/scrap.mesh", NX_SHAPE_BOX, true,
         "failed to cook convex hull for base/props/scrap.mesh (too many planes?)\n"
         "failed to create NxConvexMesh\n"},
        {zv::meshShapeBox, "base/props/crate.mesh", NX_SHAPE_BOX, true, ""},
        {zv::meshShapeCapsule, "base/props/crate.mesh", NX_SHAPE_CAPSULE, true, ""},
        {zv::meshShapeSphere, "base/props/crate.mesh", NX_SHAPE_SPHERE, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.mesh);
        zv::Mesh::clearCache(); // cooked meshes are kept per mesh
        worldtest::ErrorListener errors;
        zv::Ref<zv::MeshObject> crate = make(c.mesh, c.kind, body(1, zv::Vector4(0, 10, 0, 1)));
        ASSERT_TRUE(crate.isValid());
        const zv::PhysicsNodeDesc& desc = crate->getPhysicsNode()->getDesc();
        ASSERT_EQ(desc.shapes.size(), 1u);
        EXPECT_EQ(desc.shapes[0]->getType(), c.shape);
        EXPECT_EQ(crate->getPhysicsNode()->isDynamic(), c.dynamic);
        EXPECT_EQ(errors.text(), c.error);
        if (c.shape == NX_SHAPE_BOX) {
            // The box of the mesh's bounds; the empty mesh has none.
            const float scale = std::string(c.mesh) == "base/props/scrap.mesh" ? 0.0f : 1.0f;
            const auto& box = static_cast<const NxBoxShapeDesc&>(*desc.shapes[0]);
            // Box dimensions are half extents, so they equal the numbers the mesh was made with.
            // The shape's local pose carries the mesh's centre, 2 up.
            EXPECT_FLOAT_EQ(box.dimensions.x, 1.0f * scale);
            EXPECT_FLOAT_EQ(box.dimensions.z, 3.0f * scale);
            EXPECT_FLOAT_EQ(box.localPose.t.y, 2.0f * scale);
        } else if (c.shape == NX_SHAPE_CAPSULE) {
            // r = half the x-z diagonal; height what is left of y.
            const auto& capsule = static_cast<const NxCapsuleShapeDesc&>(*desc.shapes[0]);
            // The mesh is 2 wide and 6 deep, so the diagonal is the root of 4 + 36 = 40 and the
            // radius 3.16. The two caps alone would take 6.32 of a height of 4, which leaves less
            // than nothing, and the cylinder between them is held at 0.
            EXPECT_NEAR(capsule.radius, 0.5f * std::sqrt(40.0f), 1e-5f);
            EXPECT_FLOAT_EQ(capsule.height, 0.0f);
        }
    }
}

TEST_F(MeshObjectTest, StaticMeshWithARayMeshGetsACollisionShapeAndARayShape) {
    writeMesh("base/props/wall.mesh", boxMesh(zv::Vector4(2, 2, 0.5f, 0)));
    writeMesh("base/props/wallRAY.mesh", boxMesh(zv::Vector4(2, 2, 0.25f, 0)));
    zv::Ref<zv::MeshObject> wall = make("base/props/wall.mesh", zv::meshShapeBox, body(0, zv::Vector4(0, 0, 0, 1)));
    ASSERT_TRUE(wall.isValid());
    const zv::PhysicsNodeDesc& desc = wall->getPhysicsNode()->getDesc();
    // The two shapes share the work: the box collides and is passed over by raycasts, the ray mesh
    // answers raycasts and doesn't collide. With either flag missing, one of the jobs would be
    // done twice.
    ASSERT_EQ(desc.shapes.size(), 2u);
    EXPECT_EQ(desc.shapes[0]->getType(), NX_SHAPE_BOX);
    EXPECT_TRUE(desc.shapes[0]->shapeFlags & NX_SF_DISABLE_RAYCASTING);
    EXPECT_EQ(desc.shapes[1]->getType(), NX_SHAPE_MESH);
    EXPECT_TRUE(desc.shapes[1]->shapeFlags & NX_SF_DISABLE_COLLISION);

    // A dynamic body keeps one shape.
    zv::Ref<zv::MeshObject> loose = make("base/props/wall.mesh", zv::meshShapeBox, body(1, zv::Vector4(0, 9, 0, 1)));
    ASSERT_TRUE(loose.isValid());
    EXPECT_EQ(loose->getPhysicsNode()->getDesc().shapes.size(), 1u);
}

// Three ways for creation to fail, each giving a null handle and a message: no shape asked for, no
// mesh file, and a shape kind that is not known. Each block has a listener of its own, so it sees
// one case's errors. The searched texts start at the colon, as what stands before it is the
// object's name.
TEST_F(MeshObjectTest, FailuresNameTheObject) {
    writeMesh("base/props/crate.mesh", boxMesh(zv::Vector4(1, 1, 1, 0)));
    {
        worldtest::ErrorListener errors;
        EXPECT_TRUE(make("base/props/crate.mesh", zv::meshShapeNone, body(1, zv::Vector4())).isNull());
        EXPECT_NE(errors.text().find(": MeshObject::init was given NO_SHAPE, its gotta have a shape ...\n"),
                  std::string::npos);
    }
    {
        worldtest::ErrorListener errors;
        EXPECT_TRUE(make("base/props/gone.mesh", zv::meshShapeBox, body(1, zv::Vector4())).isNull());
        EXPECT_NE(errors.text().find(": MeshSet::load failed on file 'base/props/gone.mesh'\n"), std::string::npos);
    }
    {
        // Kind 6 adds nothing.
        worldtest::ErrorListener errors;
        EXPECT_TRUE(make("base/props/crate.mesh", 6, body(1, zv::Vector4())).isNull());
        EXPECT_NE(errors.text().find(": MeshObject::initPhysicsDesc failed to create collision shape\n"),
                  std::string::npos);
    }
}

TEST_F(MeshObjectTest, PhysicsObjectRecordsLoadTheMeshesTheirShapesName) {
    struct Body : zv::PhysicsObject {
        zv::ObjectKind getKind() const override { return 98; }
    };
    writeMesh("base/props/rock.mesh", boxMesh(zv::Vector4(1, 1, 1, 0)));
    zv::PhysicsNodeDesc desc = body(1, zv::Vector4(0, 3, 0, 1));
    ASSERT_TRUE(desc.addConvex(zv::Mesh::load("base/props/rock.mesh"), 1.0f, zv::Matrix4(), false).isValid());
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    out.setVersion(zv::levelFileVersion);
    // Puts the record together by hand in the order init reads it: the object head first, then the
    // physics description.
    worldtest::TestObject().writeLevel(out);
    desc.write(out);
    // Drops the mesh that was loaded to build the shape. Reading the record then has to fetch it
    // again by the name stored with the shape, which the cache check at the end confirms.
    zv::Mesh::clearCache();

    zv::Ref<Body> back = adopt(new Body);
    zv::MemReadStream in(&bytes);
    in.setVersion(zv::levelFileVersion);
    worldtest::ErrorListener errors;
    ASSERT_TRUE(back->init(in));
    EXPECT_EQ(errors.text(), "");
    const zv::PhysicsNodeDesc& read = back->getPhysicsNode()->getDesc();
    ASSERT_EQ(read.shapes.size(), 1u);
    EXPECT_EQ(read.shapes[0]->getType(), NX_SHAPE_CONVEX);
    EXPECT_TRUE(zv::Mesh::isCached("base/props/rock.mesh"));
}

class MeshObjectRecordTest : public MeshObjectTest {
protected:
    static zv::ByteArray record(zv::Object& object) {
        zv::ByteArray bytes;
        zv::MemWriteStream out(&bytes);
        out.setVersion(zv::levelFileVersion);
        EXPECT_TRUE(object.writeLevel(out));
        return bytes;
    }
    // Reads through the factory by kind, the way a level's objects are made. If asked, it reports
    // how many bytes were left over: 0 says the reader took exactly what the writer wrote, which
    // matters as records follow one another in a level. A failed read gives null and lists
    // nothing.
    static zv::Ref<zv::Object> readRecord(const zv::ByteArray& bytes, int* left = nullptr) {
        zv::MemReadStream in(&bytes);
        in.setVersion(zv::levelFileVersion);
        zv::Ref<zv::Object> object = zv::createLevelObject(zv::MeshObject::kind, in);
        if (left)
            *left = static_cast<int>(bytes.size()) - in.tell();
        if (object.isValid())
            worldtest::madeObjects().push_back(object);
        return object;
    }
};

TEST_F(MeshObjectRecordTest, LevelRecordRoundTripsThroughTheFactory) {
    writeMesh("base/props/crate.mesh", boxMesh(zv::Vector4(1, 1, 1, 0)));
    zv::Ref<zv::MeshObject> crate =
        make("base/props/crate.mesh", zv::meshShapeCapsule, body(1, zv::Vector4(1, 2, 3, 1)));
    ASSERT_TRUE(crate.isValid());
    // Moved after creation, so the record has to hold where the crate is now. A reader that got
    // the creation place back would show y = 2 and z = 3 instead of 5 and 6.
    crate->setPosition(zv::Vector4(4, 5, 6, 1));
    const zv::ByteArray bytes = record(*crate);

    int left = -1;
    zv::Ref<zv::Object> back = readRecord(bytes, &left);
    ASSERT_TRUE(back.isValid());
    EXPECT_EQ(left, 0);
    auto* mesh = dynamic_cast<zv::MeshObject*>(back.get());
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->getName(), crate->getName());
    EXPECT_EQ(mesh->getMeshSet().high->getFileName(), "base/props/crate.mesh");
    EXPECT_FLOAT_EQ(mesh->getPosition().y, 5.0f);
    EXPECT_FLOAT_EQ(mesh->getMeshInstance()->world.M[14], 6.0f);
    EXPECT_EQ(mesh->getPhysicsNode()->getDesc().shapes.size(), 1u);
    EXPECT_EQ(mesh->getPhysicsNode()->getDesc().shapes[0]->getType(), NX_SHAPE_CAPSULE);
    EXPECT_TRUE(mesh->getPhysicsNode()->isDynamic());
    EXPECT_EQ(zv::lastCreatedObjectKind(), zv::MeshObject::kind);
    // An unknown kind after it names the mesh object as the last one made.
    worldtest::ErrorListener errors;
    zv::MemReadStream in(&bytes);
    EXPECT_TRUE(zv::createLevelObject(13, in).isNull());
    EXPECT_EQ(errors.text(),
              "Level: dont recognize object of type 13\nLevel: last successfully loaded type: 4\n");
}

// The mesh's shapes carry their material's damping; a body saved with
// damping of its own (a level's tuned crate, a record of an older level)
// keeps it, and its record writes back as it was read.
TEST_F(MeshObjectRecordTest, ABodysOwnDampingSurvivesItsRecord) {
    writeMesh("base/props/crate.mesh", boxMesh(zv::Vector4(1, 1, 1, 0)));
    zv::Ref<zv::MeshObject> crate = make("base/props/crate.mesh", zv::meshShapeBox, body(1, zv::Vector4(0, 2, 0, 1)));
    ASSERT_TRUE(crate.isValid());
    NxBodyDesc& own = *crate->getPhysicsNode()->getDesc().body;
    // If the material's damping happened to be 0.75 already, the test would pass without the
    // body's own value having been kept.
    ASSERT_NE(own.linearDamping, 0.75f);
    own.linearDamping = 0.75f;
    own.angularDamping = 0.625f;
    const zv::ByteArray bytes = record(*crate);

    zv::Ref<zv::Object> back = readRecord(bytes);
    ASSERT_TRUE(back.isValid());
    // Being added to the level must not put the material's damping back either, so the values are
    // read after this and not straight after loading.
    back->addToLevel();
    auto& mesh = dynamic_cast<zv::MeshObject&>(*back);
    const NxBodyDesc* read = mesh.getPhysicsNode()->getDesc().body.get();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->linearDamping, 0.75f);
    EXPECT_EQ(read->angularDamping, 0.625f);
    EXPECT_EQ(record(mesh), bytes);
}

TEST_F(MeshObjectRecordTest, ObjectWithoutShapesWritesShapeKindNoneAndFailsToRead) {
    writeMesh("base/props/crate.mesh", boxMesh(zv::Vector4(1, 1, 1, 0)));
    zv::Ref<zv::MeshObject> crate = make("base/props/crate.mesh", zv::meshShapeBox, body(1, zv::Vector4()));
    ASSERT_TRUE(crate.isValid());
    // Leaves the object itself whole and takes away its shapes, a state that creation refuses but
    // that the writer can still meet.
    crate->getPhysicsNode()->getDesc().clearShapes();
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    out.setVersion(zv::levelFileVersion);
    {
        // The writer says the record is not whole, so a level write leaves
        // the object out.
        worldtest::ErrorListener errors;
        EXPECT_FALSE(crate->writeLevel(out));
        EXPECT_EQ(errors.text(), "Mesh: " + crate->getName() + ": the body has no shape a level record can store\n");
    }

    worldtest::ErrorListener errors;
    // The bytes written before the refusal are read on purpose: the record carries the shape kind
    // none, and init turns that down with the same message as a direct creation would.
    EXPECT_TRUE(readRecord(bytes).isNull());
    EXPECT_EQ(errors.text(), crate->getName() + ": MeshObject::init was given NO_SHAPE, its gotta have a shape ...\n");
}

TEST_F(MeshObjectRecordTest, BodyOfTriggerShapesOnlyIsLeftOutOfALevelWrite) {
    // The record stores a shape kind and the reader makes the mesh's solid
    // shapes: a body of triggers (an old record's) cannot come back as it was.
    writeMesh("base/props/crate.mesh", boxMesh(zv::Vector4(1, 1, 1, 0)));
    zv::Ref<zv::MeshObject> crate = make("base/props/crate.mesh", zv::meshShapeBox, body(1, zv::Vector4()));
    ASSERT_TRUE(crate.isValid());
    // Every shape is marked, because the refusal is for bodies made up of triggers alone.
    for (zv::Ref<NxShapeDesc>& shape : crate->getPhysicsNode()->getDesc().shapes)
        shape->shapeFlags |= NX_TRIGGER_ENABLE;
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    out.setVersion(zv::levelFileVersion);
    worldtest::ErrorListener errors;
    EXPECT_FALSE(crate->writeLevel(out));
    EXPECT_EQ(errors.text(),
              "Mesh: " + crate->getName() + ": a body of trigger shapes only cannot be stored in a level record\n");
}

TEST_F(MeshObjectRecordTest, CutRecordsFail) {
    writeMesh("base/props/crate.mesh", boxMesh(zv::Vector4(1, 1, 1, 0)));
    zv::Ref<zv::MeshObject> crate = make("base/props/crate.mesh", zv::meshShapeBox, body(1, zv::Vector4()));
    ASSERT_TRUE(crate.isValid());
    const zv::ByteArray bytes = record(*crate);
    // Nothing at all, a few bytes, half the record, and all but the last byte: the cuts fall at
    // different depths of the reading. Each has to give no object, a raised unreadable mark and
    // some error text.
    for (std::size_t keep : {std::size_t(0), std::size_t(5), bytes.size() / 2, bytes.size() - 1}) {
        SCOPED_TRACE(keep);
        worldtest::ErrorListener errors;
        const zv::ByteArray cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(keep));
        EXPECT_TRUE(readRecord(cut).isNull());
        EXPECT_TRUE(zv::lastLevelRecordUnreadable());
        EXPECT_FALSE(errors.text().empty());
    }
}

// Drops a crate of the given shape from y = 4 onto a floor of the given
// shape (top at y = 0) and runs four seconds of frames.
class CrateDropTest : public MeshObjectTest,
                      public ::testing::WithParamInterface<std::pair<std::uint16_t, std::uint16_t>> {};

TEST_P(CrateDropTest, CrateFallsAndRestsOnTheFloor) {
    // The pair holds the floor's shape first and the crate's second.
    const auto [floorShape, crateShape] = GetParam();
    // The floor is 1 thick and placed at y = -0.5, which puts its top at 0. The crate's half
    // height is 0.5, so it has come to rest when its position is 0.5 up.
    writeMesh("base/props/floor.mesh", boxMesh(zv::Vector4(20, 0.5f, 20, 0)));
    writeMesh("base/props/crate.mesh", boxMesh(zv::Vector4(0.5f, 0.5f, 0.5f, 0)));
    worldtest::ErrorListener errors;
    zv::Ref<zv::MeshObject> floor =
        make("base/props/floor.mesh", floorShape, body(0, zv::Vector4(0, -0.5f, 0, 1)));
    zv::Ref<zv::MeshObject> crate = make("base/props/crate.mesh", crateShape, body(1, zv::Vector4(1, 4, 2, 1)));
    ASSERT_TRUE(floor.isValid());
    ASSERT_TRUE(crate.isValid());
    EXPECT_EQ(errors.text(), "");
    EXPECT_EQ(floor->getPhysicsNode()->getDesc().shapes[0]->getType(),
              floorShape == zv::meshShapeTriangleMesh ? NX_SHAPE_MESH : NX_SHAPE_BOX);
    EXPECT_EQ(crate->getPhysicsNode()->getDesc().shapes[0]->getType(),
              crateShape == zv::meshShapeConvex ? NX_SHAPE_CONVEX : NX_SHAPE_BOX);
    floor->addToLevel();
    crate->addToLevel();
    // Added near the camera, both have their actors.
    ASSERT_NE(floor->getPhysicsNode()->getActor(), nullptr);
    ASSERT_NE(crate->getPhysicsNode()->getActor(), nullptr);
    EXPECT_EQ(floor->getListFlags() & zv::listFlagNoPhysicsUpdate, 0x80);

    // The lowest height of the whole run is kept, because a crate that sank through the floor and
    // was thrown back up could still end at the right place.
    float lowest = 4.0f;
    for (int i = 0; i < 240; ++i) {
        frame();
        lowest = std::min(lowest, crate->getPosition().y);
    }
    const zv::Vector4 p = crate->getPosition();
    EXPECT_NEAR(p.y, 0.5f, 0.05f);
    EXPECT_GT(lowest, 0.0f) << "it never fell through the floor";
    // A landing on triangles may tip the crate a little way: it stays on.
    EXPECT_LT(std::hypot(p.x - 1.0f, p.z - 2.0f), 1.5f);
    const NxVec3 v = crate->getPhysicsNode()->getActor()->getLinearVelocity();
    EXPECT_LT(std::fabs(v.y), 0.05f);
    // The drawn instance and the sphere followed the body.
    EXPECT_NEAR(crate->getMeshInstance()->world.M[13], p.y, 1e-4f);
    EXPECT_NEAR(crate->centre.y, p.y, 1e-3f);
    EXPECT_FALSE(crate->isDeleteFlagged());
}

TEST_F(MeshObjectTest, CratesOfALevelFileFallOntoItsFloor) {
    // The floor is a triangle mesh as room floors are, cut into cells of
    // 2 x 2 units: cooked once, read from its cache file when the level is
    // loaded again.
    writeMesh("base/props/floor.mesh", gridMesh(20.0f, 20));
    writeMesh("base/props/crate.mesh", boxMesh(zv::Vector4(0.5f, 0.5f, 0.5f, 0)));
    make("base/props/floor.mesh", zv::meshShapeTriangleMesh, body(0, zv::Vector4(0, 0, 0, 1)))->addToLevel();
    make("base/props/crate.mesh", zv::meshShapeBox, body(1, zv::Vector4(-3, 2, 1, 1)))->addToLevel();
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    ASSERT_TRUE(level->write(out, false));
    // Level and cache are both emptied, so the second load can't reuse a mesh from memory. The
    // floor's cooked form then has to come from its cache file, and the absence of the "cooking
    // mesh: " warning shows that it did.
    zv::unloadLevel(false);
    zv::Mesh::clearCache();

    // The new level also replaces the fixture's own, so the frames run below and the clean-up work
    // on the loaded level.
    level = zv::createLevel();
    zv::setCurrentLevel(level);
    zv::MemReadStream in(&bytes);
    {
        zv::test::LogCapture warnings(zv::warningLog);
        ASSERT_TRUE(level->load(in, false, nullptr));
        EXPECT_FALSE(warnings.contains("cooking mesh: ")) << warnings.text();
    }
    // Loaded objects are new ones, so the crate has to be looked for. The two mesh objects are
    // told apart by height: the floor lies at 0 and the crate still hangs at 2, as no frame has
    // run yet.
    zv::MeshObject* crate = nullptr;
    int meshes = 0;
    for (const zv::Ref<zv::Object>& object : level->allObjects) {
        if (object->getKind() != zv::MeshObject::kind)
            continue;
        ++meshes;
        if (object->getPosition().y > 1.0f)
            crate = static_cast<zv::MeshObject*>(object.get());
    }
    EXPECT_EQ(meshes, 2);
    ASSERT_NE(crate, nullptr);
    for (int i = 0; i < 240; ++i)
        frame();
    const zv::Vector4 p = crate->getPosition();
    EXPECT_NEAR(p.y, 0.5f, 0.05f);
    EXPECT_LT(std::hypot(p.x + 3.0f, p.z - 1.0f), 1.5f);
}

// Boxes, and the cooked shapes: a convex crate on a triangle-mesh floor.
INSTANTIATE_TEST_SUITE_P(Shapes, CrateDropTest,
                         ::testing::Values(std::make_pair(zv::meshShapeBox, zv::meshShapeBox),
                                           std::make_pair(zv::meshShapeTriangleMesh, zv::meshShapeConvex)));

} // namespace
