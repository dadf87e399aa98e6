// Meshes without a GL context: the mesh file (round trip, damaged and cut
// files), the cache, bounds, clones and freeing the CPU arrays.

#include "anim/Mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "MeshFixtures.h"
#include "core/Stream.h"
#include "tests/support/TestFolder.h"

namespace {

using zv::Mesh;
using zv::MeshChunk;
using zv::Ref;
using zv::test::LogCapture;
using zv::test::TestFolder;
using zv::test::values;

// Meshes read in a scratch folder whose default material has no models, so
// that nothing needs GL.
class MeshTest : public ::testing::Test {
protected:
    // scratch must be declared before folder, which refers to a member of it.
    zv::test::MeshScratch scratch{"mesh"};
    const TestFolder& folder = scratch.folder;
    // The string is built from the iterator range, so zero bytes in the mesh data are kept instead
    // of ending the text.
    std::string writeFile(const std::string& name, const zv::ByteArray& bytes) {
        return folder.write(name, std::string(bytes.begin(), bytes.end()));
    }
};

// Compares the name and the arrays that a mesh file stores; materials and palettes are not part of
// it. A failing ASSERT here leaves only this helper, and the calling test goes on.
void expectSameArrays(const MeshChunk& a, const MeshChunk& b) {
    const std::size_t v = a.vertexCount;
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.vertexCount, b.vertexCount);
    EXPECT_EQ(values(a.positions, v * 3), values(b.positions, v * 3));
    EXPECT_EQ(values(a.normals, v * 3), values(b.normals, v * 3));
    EXPECT_EQ(a.colorWidth, b.colorWidth);
    EXPECT_EQ(values(a.colors, v * a.colorWidth), values(b.colors, v * b.colorWidth));
    // The counts must match before the loop, which indexes the sets of both chunks with the count
    // of a.
    ASSERT_EQ(a.texCoordSetCount, b.texCoordSetCount);
    for (std::uint32_t i = 0; i < a.texCoordSetCount; ++i) {
        EXPECT_EQ(a.texCoordSets[i].width, b.texCoordSets[i].width);
        EXPECT_EQ(values(a.texCoordSets[i].data, v * a.texCoordSets[i].width),
                  values(b.texCoordSets[i].data, v * b.texCoordSets[i].width));
    }
    EXPECT_EQ(a.tangentWidth, b.tangentWidth);
    EXPECT_EQ(values(a.tangents, v * a.tangentWidth), values(b.tangents, v * b.tangentWidth));
    EXPECT_EQ(a.binormalWidth, b.binormalWidth);
    EXPECT_EQ(values(a.binormals, v * a.binormalWidth), values(b.binormals, v * b.binormalWidth));
    EXPECT_EQ(a.boneInfluences, b.boneInfluences);
    EXPECT_EQ(values(a.boneWeights, v * a.boneInfluences), values(b.boneWeights, v * b.boneInfluences));
    EXPECT_EQ(values(a.boneIndices, v * a.boneInfluences), values(b.boneIndices, v * b.boneInfluences));
    ASSERT_EQ(a.channelCount, b.channelCount);
    for (std::uint32_t i = 0; i < a.channelCount; ++i) {
        EXPECT_EQ(a.channels[i].name, b.channels[i].name);
        // Widths of channels are compared only through the length of the two value lists, which is
        // vertices times width.
        EXPECT_EQ(values(a.channels[i].data, v * a.channels[i].width),
                  values(b.channels[i].data, v * b.channels[i].width));
    }
    EXPECT_EQ(values(a.indices, a.indexCount), values(b.indices, b.indexCount));
}

TEST_F(MeshTest, WriteThenReadGivesTheSameArraysAndTheDefaultMaterial) {
    Ref<Mesh> mesh = zv::test::makeTwoChunkMesh();
    zv::ByteArray bytes = zv::test::meshBytes(*mesh);
    zv::MemReadStream in(&bytes);
    Ref<Mesh> back = Mesh::read(in, false);
    ASSERT_TRUE(back.isValid());
    // The reader has to stop exactly at the end of the data, neither leaving bytes behind nor
    // asking for more.
    EXPECT_EQ(in.tell(), static_cast<int>(bytes.size()));
    ASSERT_EQ(back->getChunkCount(), 2u);
    for (std::uint32_t i = 0; i < 2; ++i) {
        expectSameArrays(mesh->chunk(i), back->chunk(i));
        ASSERT_TRUE(back->chunk(i).material.isValid());
        // A stream has no sidecar, so each chunk gets the default material, and it must be the one
        // cached object and not a copy.
        EXPECT_EQ(back->chunk(i).material, zv::loadMaterial(zv::defaultMaterialPath, true));
    }
    EXPECT_EQ(back->triangleCount(), 4u);
    EXPECT_EQ(back->vertexCount(), 8u);
    EXPECT_EQ(back->indexCount(), 12u);
    // Writing the read mesh gives the same bytes.
    EXPECT_EQ(zv::test::meshBytes(*back), bytes);
}

TEST_F(MeshTest, PresenceWordsReadAsOneWhateverNonZeroValueTheFileHeld) {
    Ref<Mesh> mesh = Mesh::createSingleChunk();
    zv::test::fillQuad(mesh->chunk(0), "q", 1.0f, false);
    zv::ByteArray bytes = zv::test::meshBytes(*mesh);
    // The position flag follows the header (8), the name "q\0" and the count.
    ASSERT_EQ(bytes[8 + 2 + 4], 1);
    // The flag is a 16-bit word, low byte first, so the two bytes 7 and 1 make 263. The reader may
    // only ask whether it is non-zero, and writing the mesh again gives 1 and 0.
    bytes[8 + 2 + 4] = 7;
    bytes[8 + 2 + 4 + 1] = 1;
    zv::MemReadStream in(&bytes);
    Ref<Mesh> back = Mesh::read(in, false);
    ASSERT_TRUE(back.isValid());
    ASSERT_NE(back->chunk(0).positions, nullptr);
    zv::ByteArray again = zv::test::meshBytes(*back);
    EXPECT_EQ(again[8 + 2 + 4], 1);
    EXPECT_EQ(again[8 + 2 + 4 + 1], 0);
}

TEST_F(MeshTest, ZeroChunksKeepZeroBoundsAndTheUnitSphere) {
    // Eight zero bytes are a complete file: the header ends with the chunk count at offset 4,
    // which is 0 here.
    zv::ByteArray bytes(8, 0);
    zv::MemReadStream in(&bytes);
    Ref<Mesh> mesh = Mesh::read(in, false);
    ASSERT_TRUE(mesh.isValid());
    EXPECT_EQ(mesh->getChunkCount(), 0u);
    for (const zv::Vector4* v : {&mesh->getBoundsMin(), &mesh->getBoundsMax()})
        EXPECT_TRUE(v->x == 0 && v->y == 0 && v->z == 0 && v->w == 0);
    const zv::Vector4& c = mesh->getSphereCentre();
    // The default centre has w = 1, while a centre set by computeBounds has w = 0, as the next
    // test shows.
    EXPECT_TRUE(c.x == 0 && c.y == 0 && c.z == 0 && c.w == 1);
    EXPECT_EQ(mesh->getSphereRadius(), 1.0f);
    EXPECT_EQ(mesh->getRaycastMode(), 1u);
    EXPECT_EQ(mesh->getCullDistance(), -1.0f);
}

TEST_F(MeshTest, OnlyIndexedPositionsCountForBounds) {
    Ref<Mesh> mesh = Mesh::createSingleChunk();
    zv::test::fillQuad(mesh->chunk(0), "a", 0.0f, false);
    // A second chunk far away without indices, and an unused far vertex.
    MeshChunk& loose = mesh->chunk(mesh->addChunk());
    // These positions must not count, because no index refers to them; otherwise the maximum would
    // be 100.
    loose.vertexCount = 1;
    loose.positions = zv::test::newArray<float>({100, 100, 100});
    mesh->computeBounds();
    EXPECT_EQ(mesh->getBoundsMin().x, -1.0f);
    EXPECT_EQ(mesh->getBoundsMax().x, 1.0f);
    EXPECT_EQ(mesh->getBoundsMax().y, 0.0f);
    EXPECT_EQ(mesh->getSphereCentre().w, 0.0f);
    // The quad's corners lie 1 from the centre in x and in z, so the radius is the root of 1 + 1.
    EXPECT_FLOAT_EQ(mesh->getSphereRadius(), std::sqrt(2.0f));

    // A mesh whose only chunk has no indices keeps its defaults instead of
    // infinite bounds.
    Ref<Mesh> lone = Mesh::createSingleChunk();
    lone->chunk(0).vertexCount = 1;
    lone->chunk(0).positions = zv::test::newArray<float>({5, 5, 5});
    lone->computeBounds();
    EXPECT_EQ(lone->getBoundsMax().x, 0.0f);
    EXPECT_EQ(lone->getSphereRadius(), 1.0f);
}

// The bounds as first written: two walks through the indices in their order.
struct IndexWalkBounds {
    // The lowest and highest corner of the box, its middle, and the greatest distance of an
    // indexed vertex from that middle.
    float lo[3], hi[3], centre[3], radius;
};
// An independent reference for computeBounds. Two walks are needed because the radius is measured
// from the centre, which is known only once the box is complete. The mesh must have at least one
// indexed vertex, or the box stays infinite.
IndexWalkBounds boundsByIndexWalk(const Mesh& mesh) {
    const float inf = std::numeric_limits<float>::infinity();
    // The low corner starts at plus infinity and the high one at minus infinity, so the first
    // vertex replaces both.
    IndexWalkBounds b{{inf, inf, inf}, {-inf, -inf, -inf}, {}, 0.0f};
    auto walk = [&](auto&& f) {
        for (std::uint32_t i = 0; i < mesh.getChunkCount(); ++i) {
            const MeshChunk& c = mesh.chunk(i);
            // Chunks without positions or indices are passed over by the loop condition, and an
            // index past the vertices is skipped, so f gets only pointers to existing vertices.
            for (std::uint32_t k = 0; c.positions && c.indices && k < c.indexCount; ++k)
                if (c.indices[k] < c.vertexCount)
                    f(c.positions + std::size_t(c.indices[k]) * 3);
        }
    };
    walk([&](const float* p) {
        for (int a = 0; a < 3; ++a) {
            b.lo[a] = std::min(b.lo[a], p[a]);
            b.hi[a] = std::max(b.hi[a], p[a]);
        }
    });
    for (int a = 0; a < 3; ++a)
        b.centre[a] = (b.lo[a] + b.hi[a]) * 0.5f;
    float largest = 0.0f;
    walk([&](const float* p) {
        const float dx = p[0] - b.centre[0], dy = p[1] - b.centre[1], dz = p[2] - b.centre[2];
        // Squared distances are compared and the root is taken once at the end. Since the test
        // demands equal bits, a change in the order of these operations could make it fail.
        largest = std::max(largest, dx * dx + dy * dy + dz * dz);
    });
    b.radius = std::sqrt(largest);
    return b;
}

// The bounds come from marked vertices in one linear pass; they must equal the
// walk through the indices bit for bit, whether computed on a mesh in memory
// or while reading a file (where the index check marks the vertices). Small
// meshes mark their vertices in words: the table crosses both limits (64
// vertices a chunk, 8 chunks a mesh).
TEST_F(MeshTest, BoundsOfMarkedVerticesEqualTheWalkThroughTheIndices) {
    struct Case {
        std::uint32_t chunks, vertices;
    };
    // {8, 64} sits on both limits at once, {3, 65} is one vertex over and {9, 8} one chunk over,
    // so both ways of marking run right at their border.
    for (const Case& shape : {Case{3, 200}, Case{1, 4}, Case{2, 8}, Case{8, 64}, Case{3, 65}, Case{9, 8},
                              Case{8, 63}}) {
        SCOPED_TRACE(std::to_string(shape.chunks) + " chunks of " + std::to_string(shape.vertices));
        Ref<Mesh> mesh = Mesh::createSingleChunk();
        // A fixed seed, set again for each shape, makes every run produce the same mesh, so a
        // failure can be repeated.
        std::uint32_t seed = 12345;
        auto next = [&] {
            // A linear congruential generator whose unsigned product wraps at 32 bits by design.
            // The low 8 bits are dropped because they repeat after short periods.
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        for (std::uint32_t n = 0; n < shape.chunks; ++n) {
            // createSingleChunk already supplies chunk 0. The reference is taken anew in each
            // round, after addChunk has run.
            MeshChunk& c = n == 0 ? mesh->chunk(0) : mesh->chunk(mesh->addChunk());
            c.name = "c" + std::to_string(n);
            c.vertexCount = shape.vertices;
            c.positions = new float[c.vertexCount * 3];
            // next() % 2001 - 1000 lies between -1000 and 1000, so these coordinates stay within
            // about 13 of the origin. The outliers set below at 5000 stand well clear of them.
            for (std::uint32_t k = 0; k < c.vertexCount * 3; ++k)
                c.positions[k] = float(int(next() % 2001) - 1000) * 0.013f;
            // Every fourth vertex is never named and lies far outside the rest.
            for (std::uint32_t v = 3; v < c.vertexCount; v += 4)
                c.positions[v * 3 + n % 3] = n % 3 == 1 ? -5000.0f : 5000.0f;
            c.indexCount = 3 * c.vertexCount;
            c.indices = new std::uint32_t[c.indexCount];
            for (std::uint32_t k = 0; k < c.indexCount; ++k) {
                std::uint32_t v = next() % c.vertexCount;
                // An index that would name an outlier is moved to the vertex before it: 7 becomes
                // 6. So vertices 3, 7, 11 and so on are never referenced.
                c.indices[k] = v % 4 == 3 ? v - 1 : v;
            }
        }
        const IndexWalkBounds expected = boundsByIndexWalk(*mesh);
        auto expectBounds = [&](const Mesh& m) {
            const zv::Vector4 &lo = m.getBoundsMin(), &hi = m.getBoundsMax(), &c = m.getSphereCentre();
            EXPECT_EQ(lo.x, expected.lo[0]);
            EXPECT_EQ(lo.y, expected.lo[1]);
            EXPECT_EQ(lo.z, expected.lo[2]);
            EXPECT_EQ(hi.x, expected.hi[0]);
            EXPECT_EQ(hi.y, expected.hi[1]);
            EXPECT_EQ(hi.z, expected.hi[2]);
            EXPECT_EQ(c.x, expected.centre[0]);
            EXPECT_EQ(c.y, expected.centre[1]);
            EXPECT_EQ(c.z, expected.centre[2]);
            EXPECT_EQ(m.getSphereRadius(), expected.radius);
            // The referenced vertices stay within 13, so a bound beyond 100 means that an
            // unreferenced outlier was counted. These checks do not depend on the reference walk.
            EXPECT_LT(hi.x, 100.0f);
            EXPECT_GT(lo.y, -100.0f);
        };
        mesh->computeBounds();
        expectBounds(*mesh);

        const zv::ByteArray bytes = zv::test::meshBytes(*mesh);
        zv::MemReadStream in(&bytes);
        // No computeBounds follows: read has to set the bounds itself, and they must equal those
        // computed in memory.
        Ref<Mesh> read = Mesh::read(in, false);
        ASSERT_TRUE(read.isValid());
        expectBounds(*read);
    }
}

TEST_F(MeshTest, ScaleMovesPositionsAndPointsButNotNormals) {
    Ref<Mesh> mesh = zv::test::makeTwoChunkMesh();
    // The top chunk stands at height 2, so its first y becomes 4, while the normal keeps its
    // length of 1.
    mesh->scale(2.0f);
    EXPECT_EQ(mesh->chunk(0).positions[1], 4.0f);
    EXPECT_EQ(mesh->chunk(0).normals[1], 1.0f);
    mesh->computeBounds();
    EXPECT_EQ(mesh->getBoundsMax().y, 4.0f);
}

TEST_F(MeshTest, EveryCutOfAFileIsRefusedWithAMessage) {
    Ref<Mesh> mesh = zv::test::makeTwoChunkMesh();
    const zv::ByteArray bytes = zv::test::meshBytes(*mesh);
    // Tries each length from an empty file up to one byte short. All of them must end in a null
    // mesh, whichever field the cut falls into.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        zv::ByteArray part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        zv::MemReadStream in(&part);
        LogCapture errors(zv::errorLog);
        EXPECT_TRUE(Mesh::read(in, false).isNull()) << cut;
        // rfind with position 0 only looks at the start, so the message has to begin with this
        // prefix.
        EXPECT_EQ(errors.text().rfind("Mesh: ", 0), 0u) << cut;
    }
}

TEST_F(MeshTest, DamagedCountsAndIndicesAreRefused) {
    Ref<Mesh> mesh = Mesh::createSingleChunk();
    zv::test::fillQuad(mesh->chunk(0), "q", 1.0f, false);
    const zv::ByteArray good = zv::test::meshBytes(*mesh);
    // Offsets: chunk count 4, vertex count 10, index count after the 48
    // bytes of positions and seven u16 words, then the indices.
    const std::size_t vertexCount = 10, indexCount = 10 + 4 + 2 + 48 + 14, firstIndex = indexCount + 4;
    struct Case {
        const char* what;
        std::size_t at;
        std::uint32_t value;
        const char* message;
    };
    // The counts are chosen to overflow: 0x40000000 vertices of 12 bytes are 3 * 2^32 bytes, which
    // is 0 in 32 bits, so a size check needs a wider type. Index 4 is the smallest invalid one for
    // 4 vertices.
    const Case cases[] = {
        {"huge chunk count", 4, 0xffffffffu, "chunk count"},
        {"huge vertex count", vertexCount, 0x40000000u, "positions"},
        {"huge index count", indexCount, 0x7fffffffu, "indices"},
        {"index past the vertices", firstIndex, 4, "index 4 beyond the 4 vertices"},
        {"negative-looking index", firstIndex + 8, 0xffffffffu, "index 4294967295"},
    };
    for (const Case& c : cases) {
        zv::ByteArray bytes = good;
        // memcpy is used because an offset such as 78 is not aligned for a 32-bit write. Each case
        // starts from a fresh copy of the good bytes, so only one field is wrong at a time.
        std::memcpy(&bytes[c.at], &c.value, 4);
        zv::MemReadStream in(&bytes);
        LogCapture errors(zv::errorLog);
        EXPECT_TRUE(Mesh::read(in, false).isNull()) << c.what;
        EXPECT_NE(errors.text().find(c.message), std::string::npos) << c.what << ": " << errors.text();
    }
}

TEST_F(MeshTest, LoadCachesByExactNameAndRemembersMissingFiles) {
    Ref<Mesh> mesh = zv::test::makeTwoChunkMesh();
    writeFile("props/box.mesh", zv::test::meshBytes(*mesh));

    LogCapture loads(zv::loadLog);
    Ref<Mesh> first = Mesh::load("props/box.mesh", false);
    ASSERT_TRUE(first.isValid());
    EXPECT_EQ(first->getName(), "props/box.mesh");
    EXPECT_EQ(loads.text().rfind("Mesh: loading mesh props/box.mesh...\n", 0), 0u) << loads.text();
    EXPECT_EQ(Mesh::load("props/box.mesh", false).get(), first.get());
    // With the third argument false the cache is neither asked nor changed: a new mesh comes back,
    // and the next normal load still returns the first one.
    Ref<Mesh> fresh = Mesh::load("props/box.mesh", false, false);
    ASSERT_TRUE(fresh.isValid());
    EXPECT_NE(fresh.get(), first.get());
    EXPECT_EQ(Mesh::load("props/box.mesh", false).get(), first.get());

    // A missing file: one message, then the negative entry answers.
    LogCapture errors(zv::errorLog);
    EXPECT_TRUE(Mesh::load("props/none.mesh", false).isNull());
    EXPECT_EQ(errors.text(), "Mesh: couldn't load mesh file \"props/none.mesh\"!\n");
    // The file exists now, but the remembered failure still answers, and without a second message.
    writeFile("props/none.mesh", zv::test::meshBytes(*mesh));
    EXPECT_TRUE(Mesh::load("props/none.mesh", false).isNull());
    EXPECT_EQ(errors.text(), "Mesh: couldn't load mesh file \"props/none.mesh\"!\n");
    // Quiet says nothing but still remembers.
    EXPECT_TRUE(Mesh::load("props/other.mesh", false, true, true).isNull());
    // isCached is also true for a name that failed to load, so it does not promise a usable mesh.
    EXPECT_TRUE(Mesh::isCached("props/other.mesh"));
    EXPECT_EQ(errors.text(), "Mesh: couldn't load mesh file \"props/none.mesh\"!\n");

    // Only clearing the cache drops the remembered failures, after which the file written above is
    // found.
    Mesh::clearCache();
    EXPECT_TRUE(Mesh::load("props/none.mesh", false).isValid());
}

TEST_F(MeshTest, ADamagedFileLoadsNothingAndIsRememberedAsMissing) {
    zv::ByteArray bytes = zv::test::meshBytes(*zv::test::makeTwoChunkMesh());
    // Three bytes are cut from the end, so everything before the last values still parses and the
    // load fails late.
    bytes.resize(bytes.size() - 3);
    writeFile("cut.mesh", bytes);
    LogCapture errors(zv::errorLog);
    EXPECT_TRUE(Mesh::load("cut.mesh", false).isNull());
    EXPECT_NE(errors.text().find("Mesh: damaged mesh data in \"cut.mesh\""), std::string::npos)
        << errors.text();
    // Damage is remembered just like a missing file, so the second load gives null again.
    EXPECT_TRUE(Mesh::isCached("cut.mesh"));
    EXPECT_TRUE(Mesh::load("cut.mesh", false).isNull());
}

TEST_F(MeshTest, SharedCloneKeepsItsArraysAfterTheSourceHandlesGo) {
    Ref<Mesh> source = zv::test::makeTwoChunkMesh();
    source->setName("src.mesh");
    const float* positions = source->chunk(0).positions;
    Ref<Mesh> shared = Mesh::clone(source, true);
    Ref<Mesh> copied = Mesh::clone(source, false);
    // Cloning a null handle gives a null handle and does not fail.
    EXPECT_TRUE(Mesh::clone(Ref<Mesh>(), true).isNull());

    EXPECT_TRUE(shared->chunk(0).shared);
    EXPECT_EQ(shared->chunk(0).positions, positions);
    // Even a shared clone has its own colours and channels, so these can be changed per clone
    // without touching the source.
    EXPECT_NE(shared->chunk(0).colors, source->chunk(0).colors);
    EXPECT_NE(shared->chunk(0).channels[0].data, source->chunk(0).channels[0].data);
    EXPECT_FALSE(copied->chunk(0).shared);
    EXPECT_NE(copied->chunk(0).positions, positions);
    EXPECT_EQ(shared->getName(), "src.mesh");
    EXPECT_EQ(shared->getSphereRadius(), source->getSphereRadius());

    // This drops only the test's handle. The borrowed positions stay valid because the clone keeps
    // the source alive.
    source.release();
    // The clone holds the source; its borrowed arrays are still there.
    EXPECT_EQ(shared->chunk(0).positions[1], 2.0f);
    expectSameArrays(shared->chunk(0), copied->chunk(0));
    // On a shared clone only its own arrays may be freed. The borrowed positions belong to the
    // source, and the pointer to them stays.
    shared->freeVertexArrays(false);
    EXPECT_EQ(shared->chunk(0).colors, nullptr);
    EXPECT_NE(shared->chunk(0).positions, nullptr);
}

TEST_F(MeshTest, ClearingACloneLeavesTheSourcesCookedMeshes) {
    NxPhysicsSDK* sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION, nullptr, nullptr);
    ASSERT_NE(sdk, nullptr);
    // The lambda below captures nothing, so it can reach only variables with static storage. The
    // pointer is assigned in a separate statement because a static is initialised just once, even
    // if the test runs repeatedly.
    static NxPhysicsSDK* current = nullptr;
    current = sdk;
    Mesh::physicsSdk = [] { return current; };

    NxTriangleMeshDesc desc;
    desc.points = {0, 0, 0, 1, 0, 0, 0, 0, 1};
    desc.triangles = {0, 1, 2};
    std::vector<std::uint8_t> cooked;
    ASSERT_TRUE(NxCookTriangleMesh(desc, cooked));

    Ref<Mesh> source = zv::test::makeTwoChunkMesh();
    // The source takes over the cooked mesh: the SDK's count falls to 0 when the source goes,
    // without a release in this test.
    source->setCookedTriangleMesh(sdk->createTriangleMesh(cooked.data(), cooked.size()));
    source->setPhysicsMaterial(6);
    Ref<Mesh> clone = Mesh::clone(source, true);
    EXPECT_EQ(clone->getCookedTriangleMesh(), source->getCookedTriangleMesh());
    EXPECT_EQ(clone->getPhysicsMaterial(), 6);
    // The clone only forgets its pointer, since the cooked mesh belongs to the source; the SDK
    // still counts one. Clearing also lets go of the source, so releasing the last handle below
    // destroys it while the clone lives on.
    clone->clear();
    EXPECT_EQ(sdk->getNbTriangleMeshes(), 1u);
    EXPECT_EQ(clone->getCookedTriangleMesh(), nullptr);
    source.release();
    EXPECT_EQ(sdk->getNbTriangleMeshes(), 0u);

    // The hook is static and outlives this test, so it is reset before the SDK it returns is
    // released.
    Mesh::physicsSdk = nullptr;
    sdk->release();
}

TEST_F(MeshTest, FreeingVertexArraysKeepsCollisionDataWhenAsked) {
    Ref<Mesh> mesh = zv::test::makeTwoChunkMesh();
    mesh->buildBonePalettes();
    MeshChunk& c = mesh->chunk(0);
    // With true, the arrays used only for drawing go, while positions, indices, bone weights and
    // palette matrices stay for collision work.
    mesh->freeVertexArrays(true);
    EXPECT_EQ(c.normals, nullptr);
    EXPECT_EQ(c.colors, nullptr);
    EXPECT_EQ(c.texCoordSetCount, 0u);
    EXPECT_EQ(c.channelCount, 0u);
    EXPECT_EQ(c.paletteIndices, nullptr);
    EXPECT_NE(c.positions, nullptr);
    EXPECT_NE(c.indices, nullptr);
    EXPECT_NE(c.boneWeights, nullptr);
    EXPECT_NE(c.paletteMatrices, nullptr);
    // Freed arrays keep their widths, yet the mesh still writes a file that
    // reads back.
    zv::ByteArray bytes = zv::test::meshBytes(*mesh);
    zv::MemReadStream in(&bytes);
    EXPECT_TRUE(Mesh::read(in, false).isValid());

    // With false the remaining arrays go too, and the counts drop to 0 so that no loop over
    // vertices or indices runs into null pointers.
    mesh->freeVertexArrays(false);
    EXPECT_EQ(c.positions, nullptr);
    EXPECT_EQ(c.vertexCount, 0u);
    EXPECT_EQ(c.indexCount, 0u);
    EXPECT_EQ(c.paletteSize, 0u);
    EXPECT_EQ(mesh->triangleCount(), 0u);
}

TEST_F(MeshTest, AddChunkKeepsTheEarlierChunksArrays) {
    Ref<Mesh> mesh = Mesh::createSingleChunk();
    zv::test::fillQuad(mesh->chunk(0), "a", 3.0f, true);
    const float* positions = mesh->chunk(0).positions;
    EXPECT_EQ(mesh->addChunk(), 1u);
    EXPECT_EQ(mesh->addChunk(), 2u);
    // Adding chunks may move the chunk records, but the arrays they own must neither be copied nor
    // freed. Pointer equality shows this; equal values would not.
    EXPECT_EQ(mesh->chunk(0).positions, positions);
    EXPECT_EQ(mesh->chunk(0).name, "a");
    EXPECT_EQ(mesh->chunk(2).replicaCount, 1u);
    EXPECT_EQ(mesh->chunk(2).instanceParams[3], 1.0f);

    // Arrays handed elsewhere: detaching forgets them without freeing.
    Ref<Mesh> giver = Mesh::createSingleChunk();
    zv::test::fillQuad(giver->chunk(0), "g", 3.0f, false);
    float* kept = giver->chunk(0).positions;
    std::uint32_t* keptIndices = giver->chunk(0).indices;
    // Detaching hands the arrays to whoever kept the pointers, so they must be saved before the
    // call and freed by the test afterwards. Freeing them in the mesh as well would be a double
    // delete.
    giver->detachArrays();
    EXPECT_EQ(giver->getChunkCount(), 0u);
    EXPECT_EQ(kept[1], 3.0f);
    delete[] kept;
    delete[] keptIndices;
}

} // namespace

namespace {

// The sample meshes in data/base/meshes/samples/ (tools/mesh_fixtures.cpp).
TEST_F(MeshTest, SampleMeshesReadWithTheirBoundsAndNameSampleMaterials) {
    const std::string base = std::string(CINDERVALE_TEST_DATA) + "/../../data/base/";
    struct Case {
        const char* name;
        std::uint32_t triangles;
        float min[3], max[3];
    };
    // The crate and the sphere stand on the ground, with y from 0 to 1, and are centred in x and
    // z. The crate's 12 triangles are two for each of its six faces.
    const Case cases[] = {
        {"crate", 12, {-0.5f, 0, -0.5f}, {0.5f, 1, 0.5f}},
        {"floor", 2, {-8, 0, -8}, {8, 0, 8}},
        {"sphere", 1024, {-0.5f, 0, -0.5f}, {0.5f, 1, 0.5f}},
    };
    for (const Case& c : cases) {
        zv::FileReadStream in(base + "meshes/samples/" + c.name + ".mesh");
        ASSERT_TRUE(in.isOpen()) << c.name;
        // The mesh is read from a stream and not through load, so its sidecar is not applied; the
        // text of the rig is checked separately below.
        Ref<Mesh> mesh = Mesh::read(in, false);
        ASSERT_TRUE(mesh.isValid()) << c.name;
        EXPECT_EQ(mesh->triangleCount(), c.triangles) << c.name;
        const MeshChunk& chunk = mesh->chunk(0);
        EXPECT_TRUE(chunk.normals && chunk.tangents && chunk.binormals && chunk.texCoordSetCount == 1);
        const zv::Vector4 &lo = mesh->getBoundsMin(), &hi = mesh->getBoundsMax();
        EXPECT_NEAR(lo.x, c.min[0], 1e-5f) << c.name;
        EXPECT_NEAR(lo.y, c.min[1], 1e-5f) << c.name;
        EXPECT_NEAR(lo.z, c.min[2], 1e-5f) << c.name;
        EXPECT_NEAR(hi.x, c.max[0], 1e-5f) << c.name;
        EXPECT_NEAR(hi.y, c.max[1], 1e-5f) << c.name;
        EXPECT_NEAR(hi.z, c.max[2], 1e-5f) << c.name;
        // Unit normals, and tangent x binormal along the normal.
        for (std::uint32_t v = 0; v < chunk.vertexCount; ++v) {
            // Tangents and binormals are stepped through three floats at a time, so the samples
            // must store them 3 wide. Four-wide tangents would be read at the wrong offsets.
            const float *n = chunk.normals + v * 3, *t = chunk.tangents + v * 3, *b = chunk.binormals + v * 3;
            EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0f, 1e-4f);
            const float cross[3] = {t[1] * b[2] - t[2] * b[1], t[2] * b[0] - t[0] * b[2],
                                    t[0] * b[1] - t[1] * b[0]};
            // The product is close to 1 when the three directions are at right angles and
            // right-handed. A mirrored frame would give about -1 and fail.
            EXPECT_GT(cross[0] * n[0] + cross[1] * n[1] + cross[2] * n[2], 0.99f) << c.name << " " << v;
        }
        // The sidecar names a sample material that exists.
        const std::string rig = zv::test::readBytes(base + "meshes/samples/" + c.name + ".rig");
        const std::string prefix = std::string("MChunk ") + c.name + " base/";
        ASSERT_EQ(rig.rfind(prefix, 0), 0u) << rig;
        // The prefix ends in "base/", and stepping back 5 characters keeps that part in the path.
        // For crate the prefix has 18 characters, so the path starts at 13 and runs to the end of
        // the line.
        const std::string material = rig.substr(prefix.size() - 5, rig.find('\n') - (prefix.size() - 5));
        // The path already begins with base/, so it is resolved from the folder above base.
        EXPECT_TRUE(std::filesystem::exists(base + "../" + material)) << material;
    }
}

} // namespace
