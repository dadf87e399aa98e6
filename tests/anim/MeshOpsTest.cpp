// Reshaping meshes: transform, replicate, merging chunks, vertex colours and
// the static colour channels of baked lighting.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MeshFixtures.h"
#include "anim/Mesh.h"

namespace {

using zv::Mesh;
using zv::MeshChunk;
using zv::Ref;
using zv::test::fillQuad;
using zv::test::newArray;
using zv::test::values;

// A mesh of named quads; every quad has every array when full is set.
Ref<Mesh> quads(const std::vector<std::string>& names, bool full) {
    Ref<Mesh> mesh(new Mesh);
    // The height rises by one per quad, so names[0] lies at y = 0, names[1] at y = 1 and so on.
    // The merge test reads the heights back to see whose vertices ended up where.
    float y = 0.0f;
    for (const std::string& name : names)
        fillQuad(mesh->chunk(mesh->addChunk()), name, y++, full);
    return mesh;
}

TEST(MeshOps, ConcatAndRepeatBlocks) {
    const std::uint32_t a[] = {1, 2}, b[] = {3};
    std::uint32_t* joined = zv::concatArrays(a, 2, b, 1);
    EXPECT_EQ(values(joined, 3), (std::vector<std::uint32_t>{1, 2, 3}));
    delete[] joined;
    // nullptr has no element type to deduce, so it is spelled out here. A join with an absent side
    // gives null even though b has an element, and so does a join of total length 0.
    EXPECT_EQ(zv::concatArrays<std::uint32_t>(nullptr, 0, b, 1), nullptr);
    EXPECT_EQ(zv::concatArrays(a, 0, b, 0), nullptr);

    std::uint32_t* block = newArray<std::uint32_t>({7, 8});
    // The array holds 2 values, yet 6 are read back through the same variable, so the call has to
    // replace the pointer with a larger array. Only that final array is left for the test to free.
    zv::repeatArray(block, 2, 3);
    EXPECT_EQ(values(block, 6), (std::vector<std::uint32_t>{7, 8, 7, 8, 7, 8}));
    delete[] block;
    float* none = nullptr;
    zv::repeatArray(none, 4, 3);
    EXPECT_EQ(none, nullptr);
}

TEST(MeshOps, TransformMovesPositionsAndTurnsDirectionsWithoutRenormalising) {
    Ref<Mesh> mesh = quads({"a"}, true);
    mesh->computeBounds();
    // getBoundsMax returns a reference into the mesh, so a copy is taken; a reference would
    // compare the bounds with themselves at the end.
    const zv::Vector4 boundsMax = mesh->getBoundsMax();
    zv::Matrix4 m; // scale 2, then a quarter turn about y, then move by (10, 20, 30)
    // The elements run column by column: x' = M[0]x + M[4]y + M[8]z plus the translation. M[0] and
    // M[10] must be cleared because a default matrix is the identity.
    m.M[0] = 0, m.M[2] = -2, m.M[5] = 2, m.M[8] = 2, m.M[10] = 0;
    m.setTranslation({10, 20, 30});
    mesh->transform(m);

    const MeshChunk& c = mesh->chunk(0);
    // Vertex 1 was (1, 0, -1): x' = 2z + 10, y' = 2y + 20, z' = -2x + 30.
    EXPECT_EQ(values(c.positions + 3, 3), (std::vector<float>{8, 20, 28}));
    // The normal (0, 1, 0) takes the scale and comes out with length 2, but the translation does
    // not touch it. Callers that need unit directions must normalise them afterwards.
    EXPECT_EQ(values(c.normals, 3), (std::vector<float>{0, 2, 0}));
    // Tangent (1, 0, 0, 1): the fourth component is the handedness and stays.
    EXPECT_EQ(values(c.tangents, 4), (std::vector<float>{0, 0, -2, 1}));
    EXPECT_EQ(values(c.binormals, 3), (std::vector<float>{2, 0, 0}));
    // The stored bounds still describe the old positions: vertex 1 now has x = 8 while the maximum
    // is unchanged. computeBounds has to run again after a transform.
    EXPECT_EQ(mesh->getBoundsMax().x, boundsMax.x);
}

TEST(MeshOps, ReshapingASharedCloneLeavesTheSourceAlone) {
    Ref<Mesh> source = quads({"a"}, true);
    const std::vector<float> positions = values(source->chunk(0).positions, 12);
    const std::vector<std::uint32_t> indices = values(source->chunk(0).indices, 6);

    // A shared clone borrows positions and indices from its source, so transform and replicate
    // must first give the clone arrays of its own. Writing in place would change the source too.
    Ref<Mesh> moved = Mesh::clone(source, true);
    zv::Matrix4 m;
    m.setTranslation({5, 0, 0});
    moved->transform(m);
    Ref<Mesh> grass = Mesh::clone(source, true);
    grass->replicate(3);
    EXPECT_FALSE(moved->chunk(0).shared);
    // Vertex 0 had x = -1, and the translation adds 5.
    EXPECT_EQ(moved->chunk(0).positions[0], 4.0f);
    EXPECT_EQ(grass->chunk(0).indexCount, 18u);

    EXPECT_EQ(values(source->chunk(0).positions, 12), positions);
    EXPECT_EQ(values(source->chunk(0).indices, 6), indices);
    EXPECT_EQ(source->chunk(0).replicaCount, 1u);
}

TEST(MeshOps, ReplicateRepeatsEveryArrayAndNumbersTheCopies) {
    Ref<Mesh> mesh = quads({"a"}, true);
    const std::vector<float> colors = values(mesh->chunk(0).colors, 12);
    EXPECT_EQ(mesh->replicate(3), 3u);

    const MeshChunk& c = mesh->chunk(0);
    EXPECT_EQ(c.replicaCount, 3u);
    EXPECT_EQ(c.vertexCount, 12u);
    EXPECT_EQ(c.indexCount, 18u);
    // The copies lie one after another in the vertex arrays, so copy k adds 4k to each index: 0 2
    // 1 becomes 4 6 5, then 8 10 9.
    EXPECT_EQ(values(c.indices, 18),
              (std::vector<std::uint32_t>{0, 2, 1, 0, 3, 2, 4, 6, 5, 4, 7, 6, 8, 10, 9, 8, 11, 10}));
    EXPECT_EQ(values(c.replicaIndex, 12), (std::vector<float>{0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2}));
    // With 4 vertices and 3 floats per colour a copy takes 12 floats, so offset 24 starts the
    // third copy. Bone indices, two per vertex, reach it at 16, and the 4-wide tangents at 32.
    EXPECT_EQ(values(c.colors + 24, 12), colors);
    EXPECT_EQ(values(c.texCoordSets[1].data + 8, 4), values(c.texCoordSets[1].data, 4));
    EXPECT_EQ(values(c.boneIndices + 16, 8), values(c.boneIndices, 8));
    EXPECT_EQ(values(c.channels[0].data + 32, 16), values(c.channels[0].data, 16));
    EXPECT_EQ(values(c.tangents + 32, 16), values(c.tangents, 16));

    // Chunks replicated before are left alone; 0 and 1 do nothing.
    for (std::uint32_t n : {4u, 0u, 1u}) {
        // The return value echoes the request and does not tell how many copies exist:
        // replicate(4) answers 4 while the chunk keeps its 3.
        EXPECT_EQ(mesh->replicate(n), n);
        EXPECT_EQ(mesh->chunk(0).vertexCount, 12u);
        EXPECT_EQ(mesh->chunk(0).indexCount, 18u);
    }
    Ref<Mesh> plain = quads({"a"}, false);
    plain->replicate(1);
    EXPECT_EQ(plain->chunk(0).replicaIndex, nullptr);
}

TEST(MeshOps, MergingKeepsTheOrderAndPutsTheMergedChunkAtTheLowerIndex) {
    Ref<Mesh> mesh = quads({"c0", "c1", "c2", "c3", "c4"}, false);
    // The order of the arguments does not matter: c3 is appended to c1, which keeps its name and
    // index. Only chunks behind the removed one shift, so c4 moves from index 4 to 3.
    EXPECT_TRUE(mesh->mergeChunks(3, 1));
    ASSERT_EQ(mesh->getChunkCount(), 4u);
    std::vector<std::string> names;
    for (std::uint32_t i = 0; i < 4; ++i)
        names.push_back(mesh->chunk(i).name);
    EXPECT_EQ(names, (std::vector<std::string>{"c0", "c1", "c2", "c4"}));

    const MeshChunk& m = mesh->chunk(1);
    EXPECT_EQ(m.vertexCount, 8u);
    EXPECT_EQ(values(m.indices, m.indexCount),
              (std::vector<std::uint32_t>{0, 2, 1, 0, 3, 2, 4, 6, 5, 4, 7, 6}));
    // c1 stands at height 1, c3 at 3.
    EXPECT_EQ(m.positions[1], 1.0f);
    // Element 13 is the y of vertex 4 (4 * 3 + 1), the first vertex that came from c3.
    EXPECT_EQ(m.positions[13], 3.0f);
    EXPECT_EQ(m.normals, nullptr);

    // Merging a chunk with itself counts as success and changes nothing, while an index equal to
    // the chunk count is refused.
    EXPECT_TRUE(mesh->mergeChunks(2, 2));
    EXPECT_EQ(mesh->getChunkCount(), 4u);
    EXPECT_FALSE(mesh->mergeChunks(0, mesh->getChunkCount()));
    EXPECT_EQ(mesh->getChunkCount(), 4u);
}

TEST(MeshOps, MergingChunksWithDifferentArrays) {
    Ref<Mesh> mesh = quads({"lo", "hi"}, true);
    MeshChunk& hi = mesh->chunk(1);
    // hi: 4-wide colours, one coordinate set, 3-wide tangents, one influence,
    // two named channels.
    delete[] hi.colors;
    hi.colorWidth = 4;
    hi.colors = newArray<float>(std::vector<float>(16, 0.5f));
    delete[] hi.texCoordSets[1].data;
    // The slot outlives its array, so its pointer is cleared rather than left dangling.
    hi.texCoordSets[1].data = nullptr;
    hi.texCoordSetCount = 1;
    delete[] hi.tangents;
    hi.tangentWidth = 3;
    hi.tangents = newArray<float>({0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0});
    delete[] hi.boneIndices;
    delete[] hi.boneWeights;
    hi.boneInfluences = 1;
    hi.boneIndices = newArray<std::int32_t>({5, 5, 6, 6});
    hi.boneWeights = newArray<float>({1, 1, 1, 1});

    ASSERT_TRUE(mesh->mergeChunks(0, 1));
    const MeshChunk& m = mesh->chunk(0);
    EXPECT_EQ(m.name, "lo");
    // Colours of 3 and 4 floats per vertex cannot share one array, so the merged chunk has none
    // and its width drops to 0. Tangents and bone influences are padded instead.
    EXPECT_EQ(m.colors, nullptr);
    EXPECT_EQ(m.colorWidth, 0u);
    // The merged chunk keeps only the coordinate sets that both sides have, here one of lo's two.
    EXPECT_EQ(m.texCoordSetCount, 1u);
    EXPECT_EQ(m.texCoordSets[0].width, 2u);
    EXPECT_EQ(values(m.texCoordSets[0].data + 8, 8), (std::vector<float>{0, 0, 1, 0, 1, 1, 0, 1}));
    // hi's values take lo's widths: tangents padded, influences padded with
    // empty slots.
    EXPECT_EQ(m.tangentWidth, 4u);
    EXPECT_EQ(values(m.tangents + 16, 8), (std::vector<float>{0, 1, 0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(m.boneInfluences, 2u);
    // An unused influence is bone -1 with weight 0, which buildBonePalettes also treats as empty.
    EXPECT_EQ(values(m.boneIndices + 8, 8), (std::vector<std::int32_t>{5, -1, 5, -1, 6, -1, 6, -1}));
    EXPECT_EQ(values(m.boneWeights + 8, 8), (std::vector<float>{1, 0, 1, 0, 1, 0, 1, 0}));
    EXPECT_EQ(m.channelCount, 1u);
    EXPECT_EQ(m.channels[0].name, "staticColor0");
    EXPECT_EQ(m.paletteIndices, nullptr);
    EXPECT_EQ(m.palette, nullptr);
    EXPECT_EQ(m.paletteSize, 0u);

    // Equal widths join; a side without channels leaves none.
    Ref<Mesh> two = quads({"a", "b"}, true);
    two->chunk(1).colors[0] = 0.25f;
    two->freeNamedChannels();
    // The mesh owns this array from here on, so the test does not delete it. Only chunk 0 has a
    // channel now, and the merge has to drop it because chunk 1 has no data for its vertices.
    two->chunk(0).channels = new zv::MeshChannel[1];
    two->chunk(0).channelCount = 1;
    ASSERT_TRUE(two->mergeChunks(1, 0));
    EXPECT_EQ(two->chunk(0).colorWidth, 3u);
    // Element 12 is the first colour value of the second quad (4 vertices * 3 floats), marked
    // above with 0.25.
    EXPECT_EQ(two->chunk(0).colors[12], 0.25f);
    EXPECT_EQ(two->chunk(0).channels, nullptr);
    EXPECT_EQ(two->chunk(0).channelCount, 0u);
}

TEST(MeshOps, VertexColoursFillOnlyChunksWithout) {
    // With no chunks there is none that lacks colours, so an empty mesh answers true.
    EXPECT_TRUE(Ref<Mesh>(new Mesh)->hasVertexColors());
    Ref<Mesh> mesh = quads({"coloured"}, true);
    fillQuad(mesh->chunk(mesh->addChunk()), "bare", 1, false);
    EXPECT_FALSE(mesh->hasVertexColors());

    // A width of 2 is ignored; the calls below show that 3 and 4 are accepted.
    mesh->fillVertexColors(1, 1, 1, 2);
    EXPECT_EQ(mesh->chunk(1).colors, nullptr);
    mesh->fillVertexColors(1, 0.5f, 0.25f, 3);
    EXPECT_TRUE(mesh->hasVertexColors());
    EXPECT_EQ(values(mesh->chunk(0).colors, 3), (std::vector<float>{1, 0, 0}));
    EXPECT_EQ(mesh->chunk(1).colorWidth, 3u);
    EXPECT_EQ(values(mesh->chunk(1).colors + 9, 3), (std::vector<float>{1, 0.5f, 0.25f}));

    Ref<Mesh> wide = quads({"a"}, false);
    wide->fillVertexColors(0.5f, 0.5f, 0.5f, 4);
    // Offset 12 is the last of the 4 vertices. Only three components are passed in, and the fourth
    // is filled with 1.
    EXPECT_EQ(values(wide->chunk(0).colors + 12, 4), (std::vector<float>{0.5f, 0.5f, 0.5f, 1}));
}

TEST(MeshOps, StaticColourChannelsReplaceTheNamedChannels) {
    Ref<Mesh> mesh = quads({"a", "b"}, true);
    // The flag chooses between two channels and one. Existing named channels are replaced, not
    // added to, so calling it again with false goes from two channels back to one.
    mesh->addStaticColorChannel(true, 4);
    for (std::uint32_t i = 0; i < 2; ++i) {
        const MeshChunk& c = mesh->chunk(i);
        ASSERT_EQ(c.channelCount, 2u);
        EXPECT_EQ(c.channels[0].name, "staticColor0");
        EXPECT_EQ(c.channels[1].name, "staticColor1");
        EXPECT_EQ(c.channels[1].width, 4u);
        // New 4-wide channels start as black with a fourth component of 1; 3-wide ones, checked
        // below, are all zero.
        EXPECT_EQ(values(c.channels[1].data + 12, 4), (std::vector<float>{0, 0, 0, 1}));
    }
    mesh->addStaticColorChannel(false, 3);
    EXPECT_EQ(mesh->chunk(0).channelCount, 1u);
    EXPECT_EQ(values(mesh->chunk(0).channels[0].data, 12), std::vector<float>(12, 0.0f));

    mesh->freeNamedChannels();
    EXPECT_EQ(mesh->chunk(1).channels, nullptr);
    EXPECT_EQ(mesh->chunk(1).channelCount, 0u);
}

} // namespace
