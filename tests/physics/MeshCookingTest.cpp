// Collision mesh cooking: welding, the cooking description, the cache files
// beside the meshes and their recovery, hull simplification, tree strips.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>

#include "../anim/AnimFiles.h"
#include "anim/Mesh.h"
#include "anim/Skeleton.h"
#include "core/ConsoleVariable.h"
#include "core/LogChannel.h"
#include "physics/ConvexHull.h"
#include "physics/CookedMesh.h"
#include "physics/MeshCooking.h"
#include "physics/PhysicsNodeDesc.h"
#include "physics/PhysicsWorld.h"
#include "render/Material.h"
#include "tests/physics/PhysicsFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFolder.h"

namespace {

using zv::Mesh;
using zv::MeshChunk;
using zv::Ref;
using zv::test::LogCapture;

// The material is parsed from a one-line text, so a chunk gets its physical material by the same
// "MadeOf" keyword a material file would use.
Ref<zv::Material> madeOf(const char* name) {
    Ref<zv::Material> material(new zv::Material);
    material->parse(std::string("MadeOf ") + name, "m.mat", false);
    return material;
}

// The chunk receives raw arrays from new[], and pointers it already holds are overwritten without
// being freed, so pass a chunk that has no geometry yet. Without a material name chunk.material is
// left as it was.
void fillChunk(MeshChunk& chunk, const std::vector<float>& positions, const std::vector<std::uint32_t>& indices,
               const char* material = nullptr) {
    chunk.vertexCount = static_cast<std::uint32_t>(positions.size() / 3);
    chunk.positions = new float[positions.size()];
    std::copy(positions.begin(), positions.end(), chunk.positions);
    chunk.indexCount = static_cast<std::uint32_t>(indices.size());
    chunk.indices = new std::uint32_t[indices.size()];
    std::copy(indices.begin(), indices.end(), chunk.indices);
    if (material)
        chunk.material = madeOf(material);
}

// A unit quad made of two triangles that share no vertices (as chunks come
// out of modelling tools), at height y.
void quadChunk(MeshChunk& chunk, float y, const char* material = nullptr) {
    // Corners 0 and 3 coincide, and so do 2 and 4, so the six source vertices weld down to four.
    fillChunk(chunk, {0, y, 0, 1, y, 0, 1, y, 1, 0, y, 0, 1, y, 1, 0, y, 1}, {0, 1, 2, 3, 4, 5}, material);
}

// The name matters beyond the log messages: the cache paths are derived from it, so two meshes
// with the same name share their cache files.
Ref<Mesh> meshNamed(const std::string& name) {
    Ref<Mesh> mesh = Mesh::createSingleChunk();
    mesh->setName(name);
    return mesh;
}

// A closed box of side 2 around the origin, its faces sharing no vertices,
// plus a point inside it.
Ref<Mesh> boxMesh(const std::string& name, const char* material = "Metal") {
    // Six faces of four corners give 24 source vertices and 12 triangles; welding leaves the 8
    // corners of the box.
    Ref<Mesh> mesh = meshNamed(name);
    std::vector<float> p;
    std::vector<std::uint32_t> idx;
    for (int axis = 0; axis < 3; ++axis)
        for (float side : {-1.0f, 1.0f}) {
            std::uint32_t base = static_cast<std::uint32_t>(p.size() / 3);
            for (int k = 0; k < 4; ++k) {
                float c[3];
                c[axis] = side;
                // k runs round the face as (-1, -1), (1, -1), (1, 1), (-1, 1), so the two
                // triangles below split it along the diagonal from corner 0 to corner 2.
                c[(axis + 1) % 3] = (k == 1 || k == 2) ? 1.0f : -1.0f;
                c[(axis + 2) % 3] = k >= 2 ? 1.0f : -1.0f;
                p.insert(p.end(), c, c + 3);
            }
            idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        }
    fillChunk(mesh->chunk(0), p, idx, material);
    return mesh;
}

// A grid of n x n quads at height y with unshared corners: 6 source
// vertices per quad, (n + 1)^2 after welding.
void gridChunk(MeshChunk& chunk, std::uint32_t n, float y, const char* material = nullptr) {
    std::vector<float> p;
    std::vector<std::uint32_t> idx;
    // Six vertices of three floats make 18 floats per quad.
    p.reserve(18 * n * n);
    for (std::uint32_t i = 0; i < n; ++i)
        for (std::uint32_t j = 0; j < n; ++j) {
            // Multiples of 0.5 are exact in float at these sizes, so neighbouring quads compute
            // identical corners and the welded count comes out exactly.
            float x = static_cast<float>(i) * 0.5f, z = static_cast<float>(j) * 0.5f;
            std::uint32_t base = static_cast<std::uint32_t>(p.size() / 3);
            p.insert(p.end(), {x, y, z, x + 0.5f, y, z, x + 0.5f, y, z + 0.5f, x, y, z, x + 0.5f, y, z + 0.5f,
                               x, y, z + 0.5f});
            for (std::uint32_t k = 0; k < 6; ++k)
                idx.push_back(base + k);
        }
    fillChunk(chunk, p, idx, material);
}

// The weld as the rule states it, comparing every pair.
std::vector<std::uint32_t> quadraticWeld(const std::vector<float>& p) {
    // This is the reference for the grid-based weld. Unclaimed points take the next number in
    // source order, then claim the later points within reach.
    std::size_t n = p.size() / 3;
    std::vector<std::uint32_t> remap(n, ~0u);
    std::uint32_t next = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (remap[i] != ~0u)
            continue;
        remap[i] = next;
        // A point that is already claimed is not skipped here, so a later claim overwrites an
        // earlier one. The library's result has to match this as well.
        for (std::size_t j = i + 1; j < n; ++j) {
            float dx = p[3 * j] - p[3 * i], dy = p[3 * j + 1] - p[3 * i + 1], dz = p[3 * j + 2] - p[3 * i + 2];
            // 0.0001 is the square of the 0.01 weld distance. The comparison is strict, and it is
            // false for NaN, so points with NaN differences stay apart; infinity minus infinity is
            // NaN too.
            if (dx * dx + dy * dy + dz * dz < 0.0001f)
                remap[j] = next;
        }
        ++next;
    }
    return remap;
}

// Four characters are cut whatever they are: "abcde" keeps "a" and becomes "apmsh", while "a.mesh"
// keeps "a." with its dot. A name of four characters or fewer has nothing left to build on, so
// both functions return false.
TEST(MeshCache, PathsReplaceTheLastFourCharacters) {
    struct Case {
        const char* mesh;
        bool cached;
        const char* pmsh;
        const char* hull;
    } cases[] = {
        {"a.mesh", true, "a.pmsh", "a.hull"},
        {"base/props/crate.mesh", true, "base/props/crate.pmsh", "base/props/crate.hull"},
        {"abcde", true, "apmsh", "ahull"},
        {"x.ms", false, "", ""},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        std::string pmsh, hull;
        EXPECT_EQ(zv::physicsMeshCachePath(c.mesh, pmsh), c.cached) << c.mesh;
        EXPECT_EQ(zv::convexHullCachePath(c.mesh, hull), c.cached) << c.mesh;
        if (c.cached) {
            EXPECT_EQ(pmsh, c.pmsh);
            EXPECT_EQ(hull, c.hull);
        }
    }
}

TEST(MeshCache, BuffersGrowByWhatIsMissingAndReadsStopAtTheEnd) {
    zv::NvxMemoryWriteBuffer out;
    out.storeByte(7);
    EXPECT_EQ(out.size(), 1u);
    // The buffer held nothing and one byte was missing, so it grew by that byte plus a reserve of
    // 4096.
    EXPECT_EQ(out.capacity(), 1u + 4096u);
    out.storeDword(0x01020304u);
    out.storeFloat(2.5f);
    // One byte, a four-byte dword and a four-byte float make nine.
    EXPECT_EQ(out.size(), 9u);
    // Reading from a write buffer yields zero instead of what was stored.
    EXPECT_EQ(out.readByte(), 0);

    zv::NvxMemoryReadBuffer in(out.data(), out.size());
    EXPECT_EQ(in.readByte(), 7);
    EXPECT_EQ(in.readDword(), 0x01020304u);
    EXPECT_FALSE(in.failed());
    // Only four bytes are left: a double does not fit.
    EXPECT_EQ(in.readDouble(), 0.0);
    EXPECT_TRUE(in.failed());
    EXPECT_EQ(in.remaining(), 0u);
}

// The squares are compared: a gap of 0.009 gives 0.000081, below 0.0001, and welds; 0.011 gives
// 0.000121 and does not.
TEST(Weld, DistanceIsBelowOneHundredth) {
    struct Case {
        float gap;
        std::uint32_t count;
    } cases[] = {{0.0f, 1}, {0.009f, 1}, {0.011f, 2}, {1.0f, 2}};
    for (const Case& c : cases) {
        std::vector<float> p = {5.0f, 1.0f, -3.0f, 5.0f + c.gap, 1.0f, -3.0f};
        zv::WeldedVertices w;
        zv::weldVertices(p.data(), 2, w);
        EXPECT_EQ(w.count(), c.count) << c.gap;
    }
}

TEST(Weld, LaterClaimWinsAndTheLastSourceGivesThePosition) {
    // b lies within reach of a and of c; c (unclaimed, before b) claims it
    // again. d sits on a, so a's vertex ends where d is.
    std::vector<float> p = {0.0f, 0, 0,     // a
                            0.015f, 0, 0,   // c: 0.015 from a, unclaimed
                            0.008f, 0, 0,   // b: claimed by a, then by c
                            0.0005f, 0, 0}; // d: claimed by a
    zv::WeldedVertices w;
    zv::weldVertices(p.data(), 4, w);
    ASSERT_EQ(w.count(), 2u);
    // First a claims b (0.008 away) and d (0.0005 away) but not c (0.015 away). Then c, still
    // free, becomes vertex 1 and takes b, which is 0.007 from it. In source order a, c, b, d that
    // reads 0, 1, 1, 0.
    EXPECT_EQ(w.remap, (std::vector<std::uint32_t>{0, 1, 1, 0}));
    // Each source vertex overwrites the position of its welded vertex, so d decides vertex 0 and b
    // vertex 1, whose x is at index 3.
    EXPECT_FLOAT_EQ(w.positions[0], 0.0005f);
    EXPECT_FLOAT_EQ(w.positions[3], 0.008f);
}

// The whole remap is compared, so the grid must reproduce the numbering order and the overwriting
// of claims, not just the number of vertices. The fixed seed gives the same points on each run
// with the same library.
TEST(Weld, GridAgreesWithComparingEveryPair) {
    std::mt19937 random(26);
    // The small extent crowds the points so that claims overlap heavily; the large one spreads
    // them so that mostly the planted twins weld.
    for (float extent : {0.05f, 0.5f, 20.0f}) {
        std::uniform_real_distribution<float> coordinate(-extent, extent);
        std::vector<float> p;
        for (int i = 0; i < 3000; ++i) {
            float x = coordinate(random), y = coordinate(random), z = coordinate(random);
            p.insert(p.end(), {x, y, z});
            // Every third point gets a near twin, some across cell borders.
            if (i % 3 == 0)
                p.insert(p.end(), {x + 0.006f, y - 0.004f, z});
        }
        // Non-finite points never weld, not even with themselves.
        p.insert(p.end(), {NAN, 0, 0, NAN, 0, 0, INFINITY, 0, 0, INFINITY, 0, 0});
        zv::WeldedVertices w;
        zv::weldVertices(p.data(), static_cast<std::uint32_t>(p.size() / 3), w);
        EXPECT_EQ(w.remap, quadraticWeld(p)) << extent;
    }
}

TEST(CookDescription, IndexWidthMaterialsAndUnindexedVertices) {
    // Two quads of one material: no per-triangle materials, 16-bit indices,
    // the unshared corners welded.
    Ref<Mesh> same = meshNamed("same.mesh");
    quadChunk(same->chunk(0), 0.0f, "Metal");
    // This quad coincides with the first, so welding works across chunks: twelve source vertices
    // become four points.
    quadChunk(same->chunk(same->addChunk()), 0.0f, "Metal");
    // The same object is passed to each call below without being cleared, so describeTriangleMesh
    // has to replace what an earlier call left in it.
    zv::TriangleMeshCooking c;
    ASSERT_TRUE(zv::describeTriangleMesh(*same, false, c));
    EXPECT_EQ(c.soup.points.size(), 4u * 3);
    // The coinciding triangles of the second quad are kept: only vertices are merged, not
    // triangles.
    EXPECT_EQ(c.soup.triangles.size(), 4u * 3);
    EXPECT_TRUE(c.soup.materialIndices.empty());
    EXPECT_EQ(c.materialIndexStride, 0u);
    EXPECT_EQ(c.flags & zv::meshFlag16BitIndices, zv::meshFlag16BitIndices);
    // Three 16-bit indices take six bytes.
    EXPECT_EQ(c.triangleStride, 6u);
    EXPECT_EQ(c.heightFieldVerticalAxis, zv::heightFieldAxisNone);
    EXPECT_EQ(c.unindexedVertices, 0u);

    // Different materials: every triangle its chunk's; a height field.
    Ref<Mesh> mixed = meshNamed("mixed.mesh");
    quadChunk(mixed->chunk(0), 0.0f, "Metal");
    // At height 1 this quad shares no welded vertex with the first, and its two triangles come
    // after those of chunk 0.
    quadChunk(mixed->chunk(mixed->addChunk()), 1.0f, "Glass");
    ASSERT_TRUE(zv::describeTriangleMesh(*mixed, true, c));
    EXPECT_EQ(c.soup.materialIndices,
              (std::vector<std::uint16_t>{zv::madeOfMetal, zv::madeOfMetal, zv::madeOfGlass, zv::madeOfGlass}));
    EXPECT_EQ(c.materialIndexStride, 2u);
    EXPECT_EQ(c.heightFieldVerticalAxis, zv::heightFieldAxisY);
    EXPECT_EQ(c.heightFieldVerticalExtent, -1000.0f);

    // A vertex no triangle uses is counted (and logged by the cook).
    Ref<Mesh> loose = meshNamed("loose.mesh");
    // The fourth vertex, at (9, 9, 9), is not named by the three indices.
    fillChunk(loose->chunk(0), {0, 0, 0, 1, 0, 0, 0, 0, 1, 9, 9, 9}, {0, 1, 2});
    ASSERT_TRUE(zv::describeTriangleMesh(*loose, false, c));
    EXPECT_EQ(c.unindexedVertices, 1u);

    // Nothing to cook.
    Ref<Mesh> empty = meshNamed("empty.mesh");
    EXPECT_FALSE(zv::describeTriangleMesh(*empty, false, c));
}

// The tests below open caches by bare name and list ".", so they need the test folder to be the
// current directory. Each test gets a new fixture and with it a new folder, so caches do not carry
// over from one test to the next.
struct Cooking : zv::test::StartedPhysics {
    zv::test::TestFolder folder{"cooking", true};
    NxPhysicsSDK& sdk() { return *zv::physicsSdk(); }
};

TEST_F(Cooking, MoreThan65535WeldedVerticesKeep32BitIndices) {
    // 187 x 187 quads: 188^2 = 35344 welded vertices; two grids side by side
    // in separate chunks give 70688.
    Ref<Mesh> mesh = meshNamed("big.mesh");
    gridChunk(mesh->chunk(0), 187, 0.0f);
    // The height of 10 keeps the second grid out of weld reach of the first, so their vertices add
    // up.
    gridChunk(mesh->chunk(mesh->addChunk()), 187, 10.0f);
    zv::TriangleMeshCooking c;
    ASSERT_TRUE(zv::describeTriangleMesh(*mesh, false, c));
    ASSERT_EQ(c.soup.points.size() / 3, 2u * 188 * 188);
    EXPECT_EQ(c.flags & zv::meshFlag16BitIndices, 0u);
    // Three 32-bit indices take twelve bytes.
    EXPECT_EQ(c.triangleStride, 12u);

    NxTriangleMeshShapeDesc desc;
    ASSERT_TRUE(zv::cookTriangleMesh(desc, *mesh, sdk(), false));
    ASSERT_NE(desc.meshData, nullptr);
    const auto& tris = desc.meshData->triangles();
    std::uint32_t highest = *std::max_element(tris.begin(), tris.end());
    // The highest index is 70687. Cut to 16 bits it would turn into 5151 and name a vertex of the
    // first grid, so this check catches a narrowing anywhere on the way through the cook.
    EXPECT_EQ(highest, 2u * 188 * 188 - 1);
    // The last triangle still names the far grid's vertices.
    EXPECT_EQ(desc.meshData->points()[3 * tris.back() + 1], 10.0f);
}

// The first load finds no file, cooks and writes it; the second must take everything, the material
// included, from the file. The log decides which path was taken, as a cached load logs nothing.
TEST_F(Cooking, SecondLoadReadsTheCacheAndCooksNothing) {
    LogCapture warnings(zv::warningLog), errors(zv::errorLog);
    Ref<Mesh> first = boxMesh("crate.mesh");
    NxTriangleMeshShapeDesc desc;
    ASSERT_TRUE(zv::loadTriangleMesh(desc, *first, sdk(), false));
    EXPECT_TRUE(warnings.contains("cannot find physics mesh cache for mesh crate.mesh\n"));
    EXPECT_TRUE(warnings.contains("cooking mesh: crate.mesh\n"));
    EXPECT_TRUE(warnings.contains("Caching physics mesh: crate.pmsh...\n"));
    EXPECT_EQ(desc.materialIndex, zv::madeOfMetal);
    ASSERT_TRUE(std::filesystem::exists("crate.pmsh"));
    std::uint32_t vertices = desc.meshData->getNbVertices();
    // The 24 unshared corners of the box were welded before cooking.
    EXPECT_EQ(vertices, 8u);

    warnings.clear();
    // A new Mesh object holds no cooked mesh from the first load, so the file is the one place the
    // result can come from.
    Ref<Mesh> again = boxMesh("crate.mesh");
    NxTriangleMeshShapeDesc cached;
    ASSERT_TRUE(zv::loadTriangleMesh(cached, *again, sdk(), false));
    EXPECT_EQ(warnings.text(), "");
    EXPECT_EQ(errors.text(), "");
    ASSERT_NE(cached.meshData, nullptr);
    // The cached load creates its own mesh object, with content equal to the cooked one.
    EXPECT_NE(cached.meshData, desc.meshData);
    EXPECT_EQ(cached.meshData->getNbVertices(), vertices);
    EXPECT_EQ(cached.meshData->triangles(), desc.meshData->triangles());
    EXPECT_EQ(cached.materialIndex, zv::madeOfMetal);
    // Loading from the cache also sets the material on the mesh, as cooking does.
    EXPECT_EQ(again->getPhysicsMaterial(), zv::madeOfMetal);

    // The same for hulls: the material comes back from the cache's first byte.
    warnings.clear();
    NxConvexShapeDesc hull;
    // The triangle mesh cache written above does not serve the hull, which has its own file and is
    // cooked here for the first time.
    ASSERT_TRUE(zv::loadConvexMesh(hull, *first, sdk()));
    EXPECT_TRUE(warnings.contains("cannot find convex hull cache for mesh crate.mesh\n"));
    EXPECT_TRUE(warnings.contains("cooking hull: crate.mesh\n"));
    // Byte 4 is the first one after the four-byte size field.
    EXPECT_EQ(zv::test::readBytes("crate.hull").at(4), static_cast<char>(zv::madeOfMetal));
    warnings.clear();
    // This mesh is made of wood but has the same name. Getting metal back shows that the material
    // is read from the cache, and that the cache is found by name without comparing it with the
    // mesh.
    Ref<Mesh> third = boxMesh("crate.mesh", "Wood");
    NxConvexShapeDesc cachedHull;
    ASSERT_TRUE(zv::loadConvexMesh(cachedHull, *third, sdk()));
    EXPECT_EQ(warnings.text(), "");
    EXPECT_EQ(cachedHull.materialIndex, zv::madeOfMetal);
    EXPECT_EQ(cachedHull.meshData->getNbVertices(), hull.meshData->getNbVertices());
    // Each cache was written whole under a name of its own and moved into
    // place: nothing else is left beside them.
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator("."))
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}

// "x.ms" has only four characters and so no cache path. Both loaders must still succeed, and must
// neither look for a cache nor write one.
TEST_F(Cooking, ShortNamesAreCookedEveryTimeAndNeverCached) {
    LogCapture warnings(zv::warningLog);
    for (int pass = 0; pass < 2; ++pass) {
        Ref<Mesh> mesh = boxMesh("x.ms");
        NxTriangleMeshShapeDesc desc;
        ASSERT_TRUE(zv::loadTriangleMesh(desc, *mesh, sdk(), false));
        NxConvexShapeDesc hull;
        ASSERT_TRUE(zv::loadConvexMesh(hull, *mesh, sdk()));
    }
    // The text is taken after both passes, so each cooking message is expected twice: once per
    // pass, since nothing was kept between them.
    std::string text = warnings.text();
    auto count = [&](const std::string& piece) {
        std::size_t n = 0;
        // The search goes on one character after each hit, which would count overlapping matches
        // too.
        for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("cooking mesh: x.ms\n"), 2u);
    EXPECT_EQ(count("cooking hull: x.ms\n"), 2u);
    EXPECT_EQ(count("cannot find"), 0u);
    EXPECT_EQ(count("Caching"), 0u);
    EXPECT_TRUE(std::filesystem::is_empty("."));
}

// Each kind of damage must lead to the same end: an error naming the fault, a new cook, a usable
// mesh and a file restored to its proper bytes.
TEST_F(Cooking, DamagedOrRefusedCachesAreCookedAgainAndRewritten) {
    // Puts the count in front as four raw bytes in the machine's own byte order, the layout of a
    // cache file's size field.
    auto withCount = [](std::uint32_t n, const std::string& rest) {
        return std::string(reinterpret_cast<const char*>(&n), 4) + rest;
    };
    // The fault text is matched exactly against the error log, numbers included: 0x7FFFFFF0 is
    // reported as 2147483632. In the last case the size is right, 12 bytes for 12, so the fault is
    // found only when the data itself is loaded.
    struct Case {
        const char* what;
        std::string bytes;
        const char* fault;
    } cases[] = {
        {"empty", "", "shorter than its size field"},
        {"count cut", "\x10\x00", "shorter than its size field"},
        {"count beyond the file", withCount(0x7FFFFFF0u, "abcd"), "states 2147483632 bytes but 4 follow"},
        {"trailing bytes", withCount(2, "abcd"), "states 2 bytes but 4 follow"},
        {"data refused", withCount(12, std::string(12, 'Z')), "cooked data refused"},
    };
    for (bool convex : {false, true}) {
        const char* path = convex ? "crate.hull" : "crate.pmsh";
        // The bytes a sound cook writes.
        Ref<Mesh> mesh = boxMesh("crate.mesh");
        if (convex) {
            NxConvexShapeDesc d;
            ASSERT_TRUE(zv::cookConvexMesh(d, *mesh, sdk()));
        } else {
            NxTriangleMeshShapeDesc d;
            ASSERT_TRUE(zv::cookTriangleMesh(d, *mesh, sdk(), false));
        }
        // These bytes are the yardstick for the rewritten file. The comparison below relies on
        // cooking the same mesh twice giving identical bytes.
        std::string sound = zv::test::readBytes(path);
        ASSERT_GT(sound.size(), 8u);
        for (const Case& c : cases) {
            folder.write(path, c.bytes);
            // The captures are made anew for each case, so a message from an earlier case cannot
            // satisfy a check here.
            LogCapture errors(zv::errorLog), warnings(zv::warningLog);
            bool made = false;
            if (convex) {
                NxConvexShapeDesc d;
                made = zv::loadConvexMesh(d, *mesh, sdk()) && d.meshData;
            } else {
                NxTriangleMeshShapeDesc d;
                made = zv::loadTriangleMesh(d, *mesh, sdk(), false) && d.meshData;
            }
            // A damaged cache is no failure for the caller: the load still returns true with mesh
            // data.
            EXPECT_TRUE(made) << path << ": " << c.what;
            EXPECT_TRUE(errors.contains(std::string("\"") + path + "\": " + c.fault + "; cooking again\n"))
                << path << ": " << c.what << "\n"
                << errors.text();
            EXPECT_TRUE(warnings.contains(convex ? "cooking hull: crate.mesh\n" : "cooking mesh: crate.mesh\n"));
            // The file must have been replaced as a whole; a leftover tail from the damaged
            // version would show here.
            EXPECT_EQ(zv::test::readBytes(path), sound) << path << ": " << c.what;
        }
    }
}

TEST_F(Cooking, HullIsSimplifiedUnlessTheConsoleSaysNo) {
    // 400 points on a sphere: the simplified hull has at most 3 x 11 vertices.
    Ref<Mesh> ball = meshNamed("ball.mesh");
    std::vector<float> p;
    std::vector<std::uint32_t> idx;
    for (int i = 0; i < 400; ++i) {
        // The half step keeps z between 0.9975 and -0.9975, so the radius r below stays above zero
        // and no points pile up at the poles.
        float z = 1.0f - 2.0f * (static_cast<float>(i) + 0.5f) / 400.0f;
        float r = std::sqrt(1.0f - z * z), a = 2.399963f * static_cast<float>(i);
        p.insert(p.end(), {r * std::cos(a), r * std::sin(a), z});
        idx.push_back(static_cast<std::uint32_t>(i));
    }
    // An index count must be a multiple of three, and 399 is the nearest below 400. The last point
    // is therefore in no triangle.
    idx.resize(399);
    fillChunk(ball->chunk(0), p, idx);
    NxConvexShapeDesc simplified;
    ASSERT_TRUE(zv::cookConvexMesh(simplified, *ball, sdk()));
    EXPECT_LE(simplified.meshData->getNbVertices(), 33u);
    // Four vertices are the fewest that can enclose a volume.
    EXPECT_GE(simplified.meshData->getNbVertices(), 4u);

    zv::ConsoleVariableBase* simplify = zv::findConsoleVariable("hull.simplify");
    ASSERT_NE(simplify, nullptr);
    simplify->setFromString("0");
    NxConvexShapeDesc whole;
    bool made = zv::cookConvexMesh(whole, *ball, sdk());
    // The variable is global to the process, so it is set back before the assertion: a failing
    // ASSERT returns at once and would leave simplification off for the tests that follow.
    simplify->setFromString("1");
    ASSERT_TRUE(made);
    // All 400 points are there, including the one without a triangle, so the hull is cooked from
    // the vertices and not from the indices.
    EXPECT_EQ(whole.meshData->getNbVertices(), 400u);
}

TEST_F(Cooking, HullBuilderFailureCooksTheWholeCloud) {
    // A needle: the hull builder finds no stable extreme across it.
    Ref<Mesh> needle = meshNamed("needle.mesh");
    std::mt19937 random(3);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> p;
    std::vector<std::uint32_t> idx;
    for (std::uint32_t i = 0; i < 40; ++i) {
        // The points spread over 2 units in x but only 0.0002 in y and z. A braced list is
        // evaluated from left to right, so the random numbers are drawn in a fixed order.
        p.insert(p.end(), {u(random), u(random) * 1e-4f, u(random) * 1e-4f});
        idx.push_back(i);
    }
    // 39 indices make 13 whole triangles; the last of the 40 points has none.
    idx.resize(39);
    fillChunk(needle->chunk(0), p, idx);
    zv::HullRequest request;
    request.flags = 0;
    request.vertexCount = 40;
    request.vertices = p.data();
    request.maxVertices = 33;
    zv::HullOutput out;
    // The builder is called directly first to prove that this cloud defeats it. If it ever
    // succeeded, the cook below would no longer reach the fallback, and this assertion reports
    // that.
    ASSERT_EQ(zv::buildConvexHull(request, out), zv::hullFail);

    LogCapture errors(zv::errorLog);
    NxConvexShapeDesc desc;
    // The builder's failure is logged but does not fail the cook, which falls back to the points
    // as they are.
    EXPECT_TRUE(zv::cookConvexMesh(desc, *needle, sdk()));
    EXPECT_TRUE(errors.contains("Hull Helper failed to simply convex hull\n"));
    EXPECT_NE(desc.meshData, nullptr);
}

TEST_F(Cooking, HullTakesTheMaterialOfTheLargestNamedChunk) {
    Ref<Mesh> mesh = boxMesh("parts.mesh", "Glass");
    // A larger chunk without a physical material does not replace it.
    gridChunk(mesh->chunk(mesh->addChunk()), 4, 0.0f);
    NxConvexShapeDesc desc;
    ASSERT_TRUE(zv::cookConvexMesh(desc, *mesh, sdk()));
    EXPECT_EQ(desc.materialIndex, zv::madeOfGlass);
    EXPECT_EQ(mesh->getPhysicsMaterial(), zv::madeOfGlass);
    // A still larger one with a material does; a smaller one after it not.
    gridChunk(mesh->chunk(mesh->addChunk()), 5, 0.0f, "Wood");
    gridChunk(mesh->chunk(mesh->addChunk()), 1, 0.0f, "Flesh");
    NxConvexShapeDesc again;
    // The same mesh is cooked again after it has grown, so the glass set on it by the first cook
    // must not stick.
    ASSERT_TRUE(zv::cookConvexMesh(again, *mesh, sdk()));
    EXPECT_EQ(again.materialIndex, zv::madeOfWood);
}

TEST_F(Cooking, ShapeBuildersCookAndCacheTheirMeshes) {
    Ref<Mesh> mesh = boxMesh("floor.mesh", "Concrete");
    zv::PhysicsNodeDesc node;
    // The handle and mesh refer to the same object, so what the shape builders store through the
    // handle can be read back through mesh.
    Ref<zv::PhysicsMesh> handle(mesh);
    ASSERT_TRUE(node.addTriangleMesh(handle, 1.0f, zv::Matrix4(), false).isValid());
    EXPECT_NE(mesh->getCookedTriangleMesh(), nullptr);
    EXPECT_EQ(mesh->getPhysicsMaterial(), zv::madeOfConcrete);
    EXPECT_TRUE(std::filesystem::exists("floor.pmsh"));
    // The same node takes the mesh in both forms, and each form has its own cooked object and its
    // own cache file.
    ASSERT_TRUE(node.addConvex(handle, 1.0f, zv::Matrix4(), false).isValid());
    EXPECT_NE(mesh->getCookedConvexMesh(), nullptr);
    EXPECT_TRUE(std::filesystem::exists("floor.hull"));
}

TEST_F(Cooking, LevelMeshLoadedTwiceIsCookedOnce) {
    // The mesh is copied into the test folder so that its cache is written there and not beside
    // the level data, where it would make the next test run find a cache in the first pass.
    std::filesystem::copy_file(std::string(CINDERVALE_TEST_DATA) + "/../../data/base/meshes/samples/floor.mesh",
                               "floor.mesh");
    LogCapture warnings(zv::warningLog);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        // Without this the second pass could be handed the Mesh of the first, cooked mesh
        // included, and would say nothing about the cache file.
        Mesh::clearCache();
        Ref<Mesh> mesh = Mesh::load("floor.mesh", false);
        ASSERT_TRUE(mesh.isValid());
        zv::PhysicsNodeDesc node;
        ASSERT_TRUE(node.addTriangleMesh(Ref<zv::PhysicsMesh>(mesh), 1.0f, zv::Matrix4(), false).isValid());
        EXPECT_NE(mesh->getCookedTriangleMesh(), nullptr);
        bool cooked = warnings.contains("cooking mesh: floor.mesh\n");
        // The first pass cooks; the second must find the file the first one wrote.
        EXPECT_EQ(cooked, run == 0);
        EXPECT_EQ(warnings.contains("cannot find physics mesh cache"), run == 0);
        warnings.clear();
    }
    // The mesh cache outlives the test, so the entry is removed for the tests that follow.
    Mesh::clearCache();
}

TEST(RagdollChunks, EachBoneGetsABoxAroundItsChunkInBindSpace) {
    using zv::test::SkelBone;
    zv::ByteArray bytes =
        zv::test::skeletonBytes({SkelBone{"hips"}, SkelBone{"chest", {0, 2, 0}, {1, 0, 0, 0}, 0}});
    // The skeleton is read from bytes in memory. The chest is a child of bone 0, two units up and
    // without rotation, so model space and chest space differ only by that offset.
    zv::MemReadStream in(&bytes);
    Ref<zv::Skeleton> skeleton = zv::Skeleton::read(in);
    ASSERT_TRUE(skeleton.isValid());

    // Chunk 0 around the hips (bone 0), chunk 1 around the chest (bone 1, at
    // y = 2 in the model).
    Ref<Mesh> mesh = meshNamed("body.mesh");
    // Each vertex has two influence slots. The first ties it fully to the given bone; the second
    // is unused and marked with bone -1 and weight 0.
    auto skin = [](MeshChunk& chunk, const std::vector<float>& p, std::int32_t bone) {
        fillChunk(chunk, p, {0, 1, 2});
        chunk.boneInfluences = 2;
        chunk.boneIndices = new std::int32_t[2 * chunk.vertexCount];
        chunk.boneWeights = new float[2 * chunk.vertexCount];
        for (std::uint32_t v = 0; v < chunk.vertexCount; ++v) {
            chunk.boneIndices[2 * v] = bone;
            chunk.boneIndices[2 * v + 1] = -1;
            chunk.boneWeights[2 * v] = 1.0f;
            chunk.boneWeights[2 * v + 1] = 0.0f;
        }
    };
    skin(mesh->chunk(0), {-1, -1, -1, 1, 1, 1, 0, 0, 0}, 0);
    skin(mesh->chunk(mesh->addChunk()), {-0.5f, 1.5f, 0, 0.5f, 2.5f, 1, 0, 2, 0}, 1);
    ASSERT_TRUE(zv::buildRagdollChunks(*skeleton, *mesh));

    // The box is 0.8 times the chunk's half extents, while the radius uses the full ones. Chunk 1
    // spans y 1.5 to 2.5 and z 0 to 1: less the chest's y of 2 the centre is (0, 0, 0.5), the half
    // extent 0.5 becomes 0.4, and the radius is 0.5 times the root of 3.
    struct Expect {
        float centre[3], half[3], radius;
    } expect[] = {{{0, 0, 0}, {0.8f, 0.8f, 0.8f}, std::sqrt(3.0f)},
                  {{0, 0, 0.5f}, {0.4f, 0.4f, 0.4f}, 0.5f * std::sqrt(3.0f)}};
    for (std::uint16_t b = 0; b < 2; ++b) {
        SCOPED_TRACE(b);
        Ref<NxShapeDesc> body = skeleton->getBoneBody(b);
        ASSERT_TRUE(body.isValid());
        ASSERT_EQ(body->getType(), NX_SHAPE_BOX);
        const auto& box = static_cast<const NxBoxShapeDesc&>(*body);
        EXPECT_NEAR(box.localPose.t.x, expect[b].centre[0], 1e-5f);
        EXPECT_NEAR(box.localPose.t.y, expect[b].centre[1], 1e-5f);
        EXPECT_NEAR(box.localPose.t.z, expect[b].centre[2], 1e-5f);
        EXPECT_NEAR(box.dimensions.x, expect[b].half[0], 1e-5f);
        EXPECT_NEAR(box.dimensions.y, expect[b].half[1], 1e-5f);
        EXPECT_EQ(box.materialIndex, 4);
        EXPECT_NEAR(skeleton->getBoneBounds(b).radius, expect[b].radius, 1e-5f);
        EXPECT_EQ(skeleton->getBoneBounds(b).centre.w, 1.0f);
    }

    // A bone that has a body keeps it; a chunk without bone indices stops
    // the build.
    Ref<NxShapeDesc> hips = skeleton->getBoneBody(0);
    MeshChunk& bare = mesh->chunk(mesh->addChunk());
    fillChunk(bare, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
    LogCapture errors(zv::errorLog);
    // The first two chunks are still good, but one chunk without bone indices makes the whole call
    // return false.
    EXPECT_FALSE(zv::buildRagdollChunks(*skeleton, *mesh));
    EXPECT_TRUE(errors.contains("ragdoll mesh \"body.mesh\" does not contain bone indices!\n"));
    // The pointers are compared, so a new body of equal size would not pass. Holding hips also
    // keeps the old body alive, so its address cannot be given to a new one.
    EXPECT_EQ(skeleton->getBoneBody(0).get(), hips.get());
}

// In a strip each vertex after the second closes a triangle with the two before it, which reverses
// the winding every time. Swapping the first two vertices of every second triangle undoes that: 1,
// 2, 3 is written as 2, 1, 3.
TEST(TreeStrips, EveryOtherTriangleIsTurnedRound) {
    EXPECT_TRUE(zv::stripsToTriangles({{0, 1}}).empty());
    EXPECT_EQ(zv::stripsToTriangles({{0, 1, 2, 3, 4}}),
              (std::vector<std::uint16_t>{0, 1, 2, 2, 1, 3, 2, 3, 4}));
    // Strips with fewer than three vertices add nothing, and the turning starts afresh in each
    // strip: 8, 9, 10 comes out unturned although one triangle precedes it.
    EXPECT_EQ(zv::stripsToTriangles({{5, 6, 7}, {}, {1, 2}, {8, 9, 10, 11}}),
              (std::vector<std::uint16_t>{5, 6, 7, 8, 9, 10, 10, 9, 11}));
}

TEST_F(Cooking, TreeMeshUsesTheLastLevelAndIsNeverCached) {
    zv::TreeBranchGeometry tree;
    tree.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 0, 2, 0};
    // The first level would give three triangles, the last gives two, so the count below tells
    // which one was cooked.
    tree.lodStrips = {{{0, 1, 2, 3, 4}}, {{0, 1, 2, 3}}};
    NxTriangleMeshShapeDesc desc;
    ASSERT_TRUE(zv::cookTreeMesh(desc, tree, sdk()));
    EXPECT_EQ(desc.meshData->getNbTriangles(), 2u);
    EXPECT_TRUE(std::filesystem::is_empty("."));

    LogCapture errors(zv::errorLog);
    // The last level now holds no triangle. The first level still has one, but it must not be used
    // in its place: the cook fails and logs the error.
    tree.lodStrips = {{{0, 1, 2}}, {{}}};
    NxTriangleMeshShapeDesc none;
    EXPECT_FALSE(zv::cookTreeMesh(none, tree, sdk()));
    EXPECT_TRUE(errors.contains("Failed to create triangle mesh for tree, no vertices found!\n"));
}

} // namespace
