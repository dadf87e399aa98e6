#pragma once
// The GPU buffers of one mesh chunk.
//
// One interleaved static vertex buffer holds every per-vertex array the chunk
// has, in this order: positions, normals, colours (four bytes), tangents,
// binormals, bone weights, palette indices, the texture-coordinate sets, the
// named channels, the replica index; one static index buffer holds the
// triangle list, in 16 bits whenever every vertex can be numbered so. The
// record keeps each attribute's component count, GL type and byte offset, so
// that the drawing code (scene/VertexArrays.h) can point the GL arrays into
// the buffer for any vertex-format word. A chunk without indices or vertex
// arrays gets no buffer and is drawn from its CPU arrays.
//
// A buffer is never changed in place: a changed chunk gets a new one. Main
// thread, GL context current.

#include <cstdint>
#include <vector>

#include "core/Ref.h"

namespace zv {

struct MeshChunk;

class MeshBuffer {
public:
    MeshBuffer();
    ~MeshBuffer();
    MeshBuffer(const MeshBuffer&) = delete;
    MeshBuffer& operator=(const MeshBuffer&) = delete;

    // A new record uploaded from the chunk; null when there are no vertex
    // buffer objects or the chunk has nothing to upload.
    static Ref<MeshBuffer> create(const MeshChunk& chunk);
    bool upload(const MeshChunk& chunk);
    // Deletes both GL buffers and returns the record to its empty state.
    void destroy();

    std::uint32_t vertexBuffer = 0;
    std::uint32_t indexBuffer = 0;
    // The GL context the buffers were made in.
    std::uint32_t generation = 0;
    std::int32_t positionSize = 0;
    std::int32_t positionOffset = 0;
    std::int32_t normalSize = 0;
    std::uint32_t normalType;
    std::int32_t normalOffset = 0;
    std::int32_t colorSize = 0;
    std::uint32_t colorType;
    std::int32_t colorOffset = 0;
    std::int32_t tangentSize = 0;
    std::uint32_t tangentType;
    std::int32_t tangentOffset = 0;
    std::int32_t binormalSize = 0;
    std::uint32_t binormalType;
    std::int32_t binormalOffset = 0;
    std::int32_t paletteIndexSize = 0;
    std::int32_t weightSize = 0;
    std::uint32_t weightType;
    std::uint32_t paletteIndexType;
    std::int32_t weightOffset = 0;
    std::int32_t paletteIndexOffset = 0;
    std::vector<std::int32_t> texCoordOffsets;
    std::vector<std::int32_t> texCoordSizes;
    std::uint32_t texCoordSetCount = 0;
    std::vector<std::int32_t> channelOffsets;
    std::vector<std::int32_t> channelSizes;
    std::uint32_t channelCount = 0;
    std::int32_t replicaIndexOffset = 0;
    bool hasReplicaIndex = false;
    std::uint32_t replicaIndexType;
    std::uint32_t vertexCount = 0;
    std::uint32_t indexCount = 0;
    std::uint32_t indexType;
    std::uint32_t stride = 0;

private:
    void resetLayout();
};

// A colour component as the buffer stores it: 255 x value, clamped to
// 0 ... 255 (a NaN gives 0).
std::uint8_t colorByte(float value);

} // namespace zv
