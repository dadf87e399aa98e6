// The grid splitter the content tools cut destructible assets with.
#include <gtest/gtest.h>

#include "tools/DestructibleSplit.h"

namespace {

// The volume of a closed chunk from its outward triangles.
float volume(const NxChunkMesh& chunk) {
    // Sums a . (b x c) / 6 over the triangles, the signed volume of the tetrahedron each forms
    // with the origin. Over a closed surface the parts outside cancel, so the origin may lie
    // anywhere. Triangles wound inward would give a negative total, which the check on each chunk
    // catches.
    double v = 0.0;
    for (std::size_t t = 0; t + 2 < chunk.triangles.size(); t += 3) {
        const float* a = &chunk.points[chunk.triangles[t] * 3];
        const float* b = &chunk.points[chunk.triangles[t + 1] * 3];
        const float* c = &chunk.points[chunk.triangles[t + 2] * 3];
        v += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
              a[2] * (b[0] * c[1] - b[1] * c[0])) / 6.0;
    }
    return static_cast<float>(v);
}

TEST(DestructibleSplit, CellsOfABoxAndOfAPyramidKeepTheVolume) {
    std::vector<float> box;
    for (int c = 0; c < 8; ++c)
        box.insert(box.end(), {c & 4 ? 1.0f : -1.0f, c & 2 ? 1.0f : -1.0f, c & 1 ? 1.0f : -1.0f});
    // The base is 2 by 2 at y = 0 and the tip is at y = 2, so the volume is 4 * 2 / 3 = 8/3.
    const std::vector<float> pyramid = {-1, 0, -1, 1, 0, -1, 1, 0, 1, -1, 0, 1, 0, 2, 0};
    const struct {
        const std::vector<float>* points;
        int x, y, z;
        std::size_t chunks;
        float volume;
    } rows[] = {
        {&box, 2, 2, 2, 8, 8.0f},
        {&box, 3, 1, 1, 3, 8.0f},
        {&pyramid, 2, 2, 2, 8, 8.0f / 3.0f},
        {&pyramid, 1, 1, 1, 1, 8.0f / 3.0f},
    };
    for (const auto& row : rows) {
        NxChunkedMeshData data = tools::splitIntoGrid(*row.points, row.x, row.y, row.z, 25.0f, "m.mat");
        ASSERT_EQ(data.chunks.size(), row.chunks) << row.x << row.y << row.z;
        float total = 0.0f;
        for (const NxChunkMesh& chunk : data.chunks) {
            EXPECT_GT(volume(chunk), 0.0f);
            total += volume(chunk);
        }
        // The cells must add up to the whole shape, so material lost or counted twice at a cut
        // shows here.
        EXPECT_NEAR(total, row.volume, 1e-3f);
        EXPECT_EQ(data.damageLimit, 25.0f);
        EXPECT_EQ(data.materialName, "m.mat");
        // What the writer stores the reader gives back.
        std::vector<std::uint8_t> bytes;
        NxWriteChunkedMesh("ZVDA", data, bytes);
        NxMemoryStream stream(bytes);
        NxChunkedMeshData back;
        std::string fault;
        ASSERT_TRUE(NxReadChunkedMesh(stream, "ZVDA", back, fault)) << fault;
        EXPECT_EQ(back.chunks.size(), data.chunks.size());
        EXPECT_EQ(back.chunks[0].points, data.chunks[0].points);
        // Every cut short copy is refused with a fault.
        for (std::size_t cut = 0; cut < bytes.size(); cut += 7) {
            NxMemoryStream shortStream(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + cut));
            EXPECT_FALSE(NxReadChunkedMesh(shortStream, "ZVDA", back, fault)) << cut;
            EXPECT_FALSE(fault.empty());
        }
    }
}

TEST(DestructibleSplit, ReadersRefuseBadCountsAndIndices) {
    NxChunkedMeshData data = tools::splitIntoGrid({-1, -1, -1, 1, -1, -1, -1, 1, -1, -1, -1, 1}, 1, 1, 1, 5.0f, "");
    ASSERT_EQ(data.chunks.size(), 1u);
    // The writer stores the bad index as it is, so the range check has to come from the reader.
    data.chunks[0].triangles[2] = 40; // past the points
    std::vector<std::uint8_t> bytes;
    NxWriteChunkedMesh("ZVDA", data, bytes);
    NxMemoryStream stream(bytes);
    NxChunkedMeshData back;
    std::string fault;
    EXPECT_FALSE(NxReadChunkedMesh(stream, "ZVDA", back, fault));
    EXPECT_EQ(fault, "triangle index beyond the chunk's points");
    // The bytes were written as ZVDA, so asking for ZVRM must fail. A new stream is needed because
    // the first has already been read from.
    NxMemoryStream wrongMagic(bytes);
    EXPECT_FALSE(NxReadChunkedMesh(wrongMagic, "ZVRM", back, fault));
}

} // namespace
