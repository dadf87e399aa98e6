#pragma once
// Drawing mesh chunks with GL vertex arrays.
//
// A material channel says which per-vertex arrays its program reads through
// a vertex-format word (the bits of zv::MeshVertexFormat in anim/Mesh.h);
// drawVertexArrays points those arrays at the chunk's GPU buffer
// (anim/MeshBuffer.h) or, for a chunk without one, at its CPU arrays, and
// draws the chunk. Texture units carry the extra arrays: 0 and 1 the
// coordinate sets, 2 and 3 the named channels (3 also the replica index), 4
// tangents, 5 binormals, 6 bone weights, 7 palette indices.
//
// Passes that draw many chunks open a batch so that the client state is kept
// between draws and only what changes is re-pointed:
//
//     zv::beginVertexArrays();
//     for (each visible chunk) {
//         chunk.material->bind(1);
//         zv::drawVertexArrays(chunk, format, GL_TRIANGLES, true);
//     }
//     zv::endVertexArrays();
//
// The buffer twin (beginBufferBatch ... endBufferBatch) serves render
// resources that draw ranges of a buffer record. Every draw adds its
// triangles and one call to the performance counters. Main thread, GL
// context current.

#include <cstdint>

namespace zv {

struct MeshChunk;
class MeshBuffer;

void drawVertexArrays(const MeshChunk& chunk, int flags, std::uint32_t mode, bool useBuffer);
void beginVertexArrays();
void endVertexArrays();
// Draws a buffer record directly; the chunk, when given, supplies the
// skinning matrices, instance data and CPU colours.
void drawMeshBuffer(const MeshBuffer& buffer, int flags, std::uint32_t mode, const MeshChunk* chunk);

void beginBufferBatch();
void endBufferBatch();
void bindBufferArrays(const MeshBuffer& buffer, int flags);
// Draws the batch's next ranges with the given element buffer (0: none, the
// vertices in order) when the arrays and the indices live in different
// buffer records.
void bindBufferIndices(std::uint32_t indexBuffer, std::uint32_t indexType);
void drawBufferRange(std::uint32_t firstIndex, std::uint32_t indexCount, std::uint32_t firstVertex,
                     std::uint32_t vertexCount, std::uint32_t mode);
void drawBufferInstanced(std::uint32_t firstIndex, std::uint32_t indexCount, std::uint32_t firstVertex,
                         std::uint32_t vertexCount, std::uint32_t instanceCount, std::uint32_t mode);
// Loads count 4x4 matrices into the current skinning uniform.
void setBoneMatrices(const float* matrices, std::uint32_t count);

} // namespace zv
