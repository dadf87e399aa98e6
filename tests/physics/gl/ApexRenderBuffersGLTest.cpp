// The layer's vertex and index buffers in a real GL context.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "physics/ApexRenderBuffers.h"
#include "render/GL.h"
#include "render/GLCaps.h"
#include "tests/support/GLTestContext.h"

namespace zv {
namespace {

std::vector<float> readVertices(const ApexRenderVertexBuffer& buffer, std::uint32_t floats) {
    std::vector<float> out(floats);
    glBindBuffer(GL_ARRAY_BUFFER, buffer.buffer->vertexBuffer);
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, floats * 4, out.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return out;
}

TEST(ApexRenderBuffersGL, VertexWritesInterleaveAndBoneIndicesBecomeFloats) {
    test::GLTestContext context;
    ASSERT_TRUE(context.ok()) << context.error();
    setGLDriverInfo(nullptr);
    if (!hasVertexBufferObjects())
        GTEST_SKIP() << "no buffer objects";
    NxUserRenderVertexBufferDesc desc;
    desc.maxVerts = 2;
    desc.formats[0] = NX_FORMAT_FLOAT3;
    desc.formats[9] = 6; // two 16-bit bone indices
    ApexRenderVertexBuffer buffer(desc);
    ASSERT_EQ(buffer.buffer->stride, 28u);
    const float positions[6] = {1, 2, 3, 4, 5, 6};
    const std::uint16_t bones[4] = {3, 7, 1, 0};
    buffer.writeData(0, positions, 12, 0, 2);
    buffer.writeData(9, bones, 4, 0, 2);
    // Writes past the end are cut, not written past the buffer.
    buffer.writeData(0, positions, 12, 1, 5);
    std::vector<float> v = readVertices(buffer, 14);
    EXPECT_EQ((std::vector<float>(v.begin(), v.begin() + 3)), (std::vector<float>{1, 2, 3}));
    EXPECT_FLOAT_EQ(v[3], 3.01f);
    EXPECT_FLOAT_EQ(v[4], 7.01f);
    EXPECT_FLOAT_EQ(v[5], 0.01f); // missing ones
    EXPECT_FLOAT_EQ(v[6], 0.01f);
    EXPECT_EQ((std::vector<float>(v.begin() + 7, v.begin() + 10)), (std::vector<float>{1, 2, 3}));
    EXPECT_FLOAT_EQ(v[10], 1.01f);

    buffer.replicate(3, true);
    EXPECT_EQ(buffer.replication, 3u);
    EXPECT_EQ(buffer.buffer->stride, 32u);
    std::vector<float> copies = readVertices(buffer, 6 * 8);
    EXPECT_FLOAT_EQ(copies[7], 0.001f);
    EXPECT_FLOAT_EQ(copies[5 * 8 + 7], 2.001f);
    EXPECT_EQ(copies[4 * 8], 1.0f); // copy 2, vertex 0
    // Once only, and later writes are ignored.
    buffer.replicate(5, true);
    EXPECT_EQ(buffer.replication, 3u);
    buffer.writeData(0, bones, 12, 0, 1);
    EXPECT_EQ(readVertices(buffer, 1)[0], 1.0f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(ApexRenderBuffersGL, ByteIndicesReplicateIntoShortsOnce) {
    test::GLTestContext context;
    ASSERT_TRUE(context.ok()) << context.error();
    setGLDriverInfo(nullptr);
    if (!hasVertexBufferObjects())
        GTEST_SKIP() << "no buffer objects";
    NxUserRenderIndexBufferDesc desc;
    desc.maxIndices = 3;
    desc.format = NX_INDEX_UBYTE;
    ApexRenderIndexBuffer buffer(desc);
    const std::uint8_t indices[3] = {0, 1, 2};
    buffer.writeData(indices, 1, 0, 3);
    EXPECT_EQ(buffer.readIndices(), (std::vector<std::uint32_t>{0, 1, 2}));
    buffer.replicate(3);
    EXPECT_EQ(buffer.buffer->indexType, static_cast<std::uint32_t>(GL_UNSIGNED_SHORT));
    EXPECT_EQ(buffer.readIndices(), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    buffer.replicate(2);
    EXPECT_EQ(buffer.readIndices().size(), 9u);
    EXPECT_EQ(buffer.replication, 3u);

    NxUserRenderIndexBufferDesc unknown;
    unknown.maxIndices = 4;
    unknown.format = 9;
    ApexRenderIndexBuffer none(unknown);
    EXPECT_EQ(none.indexBytes, 0u);
    none.writeData(indices, 1, 0, 3);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
} // namespace zv
