// Visible sets: clearing, the particle lists, sorting and the text dump.

#include "scene/VisibleSet.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "anim/Mesh.h"
#include "anim/MeshInstance.h"
#include "render/RenderGlobals.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFolder.h"

namespace zv {
// The game's drawables, as far as these tests need them: a position each.
class TreeInstance {
public:
    Vector4 position;
    // The sort test finds this number in the bits of the tree's key above the low 16.
    std::uint16_t model = 0;
};
class PSystem {
public:
    Vector4 position;
    // Read through the particleBlur query: a system with this set goes to blurParticleSystems
    // instead of particleSystems.
    bool blur = false;
};
class WaterSurface {
public:
    Vector4 position;
};
} // namespace zv

namespace {

using zv::Ref;
using zv::Vector4;
using zv::VisibleSet;

// Opened in binary so that line ends reach the comparison exactly as written. A file that can't be
// opened gives an empty string, not an error.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Fills in vertex counts alone, with no vertex data, which is enough for counting chunks and
// triangles. The array must hold at least as many entries as there are chunks, and chunks must be
// 1 or more.
Ref<zv::MeshInstance> meshWithTriangles(const std::string& name, std::uint32_t chunkVertices[], int chunks) {
    Ref<zv::Mesh> mesh = zv::Mesh::createSingleChunk();
    // Starts at 1 because the mesh is created with its first chunk already in place.
    for (int c = 1; c < chunks; ++c)
        mesh->addChunk();
    for (int c = 0; c < chunks; ++c)
        mesh->chunk(c).vertexCount = chunkVertices[c];
    mesh->setName(name);
    return zv::MeshInstance::create(mesh, {});
}

// The queries and the camera position are set through free functions and not on the set, so each
// test gets them afresh in SetUp. The set is a member, and gtest builds a new fixture for each
// test, so it starts out new as well.
class VisibleSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        zv::VisibleSetQueries q;
        q.treePosition = [](const zv::TreeInstance& t) { return t.position; };
        q.treeModelNumber = [](const zv::TreeInstance& t) { return t.model; };
        q.particlePosition = [](const zv::PSystem& p) { return p.position; };
        q.particleBlur = [](const zv::PSystem& p) { return p.blur; };
        // Gives the vector from the point to the water, not a length. Both positions have w = 1,
        // so w cancels to 0.
        q.waterDistance = [](const zv::WaterSurface& w, const Vector4& point) { return w.position - point; };
        zv::setVisibleSetQueries(q);
        zv::setCameraPosition(Vector4(0, 0, 0, 1));
    }
    // Replaces the lambdas with empty queries, so that no later test runs on this fixture's
    // answers.
    void TearDown() override { zv::setVisibleSetQueries({}); }
    VisibleSet set;
};

TEST_F(VisibleSetTest, ClearKeepsCapacitiesAndReleasesLights) {
    EXPECT_EQ(set.meshes.capacity, 512u);
    EXPECT_EQ(set.roomMeshes.capacity, 128u);
    // At least, not exactly: a standard vector may reserve more than it was asked for.
    EXPECT_GE(set.meshChunks.capacity(), 1024u);
    Ref<zv::Light> light(new zv::Light);
    zv::WaterSurface water;
    // 600 entries are more than the initial 512, so the list has to grow. Null will do as an entry
    // because only size and capacity are looked at.
    for (int i = 0; i < 600; ++i)
        set.meshes.append(nullptr);
    set.addLight(light);
    set.waters.append(&water);
    set.nearestWater = &water;
    // One reference is the local one, the other is held by the set; after clear() the local one
    // alone remains.
    EXPECT_EQ(light.useCount(), 2);
    const std::uint32_t grown = set.meshes.capacity;
    set.clear();
    EXPECT_EQ(set.meshes.size(), 0u);
    EXPECT_EQ(set.meshes.capacity, grown);
    EXPECT_EQ(set.lights.size(), 0u);
    EXPECT_EQ(light.useCount(), 1);
    EXPECT_EQ(set.nearestWater, nullptr);
}

TEST_F(VisibleSetTest, ParticleSystemsGoToTheirListAndSortFarthestFirst) {
    // Squared distances from the camera at the origin: a 100, b 900, c 900, d 400.
    zv::PSystem a{{0, 0, -10, 1}}, b{{0, 0, -30, 1}}, c{{0, 30, 0, 1}}, d{{0, 0, -20, 1}},
        blurred{{0, 0, -1, 1}, true};
    for (zv::PSystem* p : {&a, &b, &c, &d, &blurred})
        set.addParticleSystem(p);
    ASSERT_EQ(set.blurParticleSystems.size(), 1u);
    EXPECT_EQ(set.blurParticleSystems[0].system, &blurred);
    set.sortAll(false, false, true, false);
    // b and c are equally far: they keep their order of insertion.
    ASSERT_EQ(set.particleSystems.size(), 4u);
    EXPECT_EQ(set.particleSystems[0].system, &b);
    EXPECT_EQ(set.particleSystems[1].system, &c);
    EXPECT_EQ(set.particleSystems[2].system, &d);
    EXPECT_EQ(set.particleSystems[3].system, &a);
    // The key is the squared distance: a is 10 away, so 100.
    EXPECT_FLOAT_EQ(set.particleSystems[3].key, 100.0f);
}

TEST_F(VisibleSetTest, TreesComeByModelThenNearestFirst) {
    zv::setCameraPosition(Vector4(0, 100, 0, 1)); // height does not count
    // Horizontal distances are 50, 5, 3 and 90. Model 0 comes first, so far0 at 90 still precedes
    // near1 at 5.
    zv::TreeInstance far1{{50, 0, 0, 1}, 1}, near1{{0, 0, 5, 1}, 1}, near0{{3, 0, 0, 1}, 0}, far0{{0, 0, -90, 1}, 0};
    // The keys go in as 0; sortAll has to work out the real ones.
    for (zv::TreeInstance* t : {&far1, &near1, &near0, &far0})
        set.trees.push_back({t, 0});
    set.sortAll(false, true, false, false);
    EXPECT_EQ(set.trees[0].tree, &near0);
    EXPECT_EQ(set.trees[1].tree, &far0);
    EXPECT_EQ(set.trees[2].tree, &near1);
    EXPECT_EQ(set.trees[3].tree, &far1);
    EXPECT_EQ(set.trees[2].key >> 16, 1u);
}

TEST_F(VisibleSetTest, NearestWaterAndMeshChunks) {
    // No water: none is nearest.
    set.sortAll(false, false, false, true);
    EXPECT_EQ(set.nearestWater, nullptr);
    // One water, however far, is the nearest; the first of equals wins.
    zv::WaterSurface far{{1e18f, 0, 0, 1}}, a{{0, 10, 0, 1}}, b{{0, -10, 0, 1}};
    // Squared, 1e18 becomes 1e36, which still fits in a float.
    set.waters.append(&far);
    set.sortAll(false, false, false, true);
    EXPECT_EQ(set.nearestWater, &far);
    set.waters.append(&a);
    // Both a and b are 10 from the camera, so the order in which they were added decides.
    set.waters.append(&b);
    set.sortAll(false, false, false, true);
    EXPECT_EQ(set.nearestWater, &a);

    // Every chunk of every mesh gets its entry.
    std::uint32_t three[] = {3, 6, 9}, one[] = {12};
    Ref<zv::MeshInstance> m1 = meshWithTriangles("a.msh", three, 3), m2 = meshWithTriangles("b.msh", one, 1);
    set.meshes.append(m1.get());
    set.meshes.append(m2.get());
    set.sortAll(true, false, false, false);
    ASSERT_EQ(set.meshChunks.size(), 4u);
    int ofFirst = 0;
    // Counts the entries by owner rather than by position, so the test doesn't depend on the order
    // the sort gives them.
    for (const VisibleSet::ChunkEntry& e : set.meshChunks)
        ofFirst += e.instance == m1.get();
    EXPECT_EQ(ofFirst, 3);
}

TEST_F(VisibleSetTest, DumpWritesTheReport) {
    zv::test::TestFolder folder("visible-set-dump");
    zv::test::LogCapture debug(zv::debugLog);
    const std::string empty = folder.path() + "/visibleSet.txt";
    set.dump(empty);
    EXPECT_EQ(readAll(empty), "Meshes:0\n\n"
                              "------------------------\n"
                              "0 triangles total\n\n\n"
                              "Waters: 0\n"
                              "Lights: 0\n");
    EXPECT_TRUE(debug.contains("Vis list written to " + empty + "\n"));

    // Three vertices make a triangle: 3 + 6 vertices give 1 + 2 = 3 triangles for the crate, 300
    // give 100 for the wall, 103 together.
    std::uint32_t chunks[] = {3, 6}, big[] = {300};
    Ref<zv::MeshInstance> m1 = meshWithTriangles("base/mesh/crate.msh", chunks, 2);
    Ref<zv::MeshInstance> m2 = meshWithTriangles("base/mesh/wall.msh", big, 1);
    set.meshes.append(m1.get());
    set.meshes.append(m2.get());
    zv::WaterSurface water;
    set.waters.append(&water);
    set.addLight(Ref<zv::Light>(new zv::Light));
    set.addLight(Ref<zv::Light>(new zv::Light));
    const std::string full = folder.path() + "/full.txt";
    set.dump(full);
    // Nothing was sorted here, and the meshes are listed in the order they were added, with one
    // line per mesh however many chunks it has.
    EXPECT_EQ(readAll(full), "Meshes:2\n\n"
                             "(3 tris) base/mesh/crate.msh\n"
                             "(100 tris) base/mesh/wall.msh\n"
                             "------------------------\n"
                             "103 triangles total\n\n\n"
                             "Waters: 1\n"
                             "Lights: 2\n");

    // A file that cannot be opened gets nothing, and no log line.
    debug.clear();
    // The log was emptied just before, otherwise the lines of the two successful dumps would still
    // be found below.
    set.dump(folder.path() + "/no/such/folder/x.txt");
    EXPECT_FALSE(debug.contains("Vis list"));
}

} // namespace
