/*
 * Packs the arrays of a mesh chunk into one interleaved vertex block and one index block and hands
 * both to OpenGL. Creation runs through upload, which first empties the record, then uploads the
 * indices, assigns each present array an offset, and finally copies vertex after vertex in that
 * same order. The offsets, component counts and stride left in the record describe the block to
 * the drawing code, so layout and copying must stay in step. An upload that doesn't end with both
 * buffers undoes itself through destroy, and the caller gets null.
 */
#include "anim/MeshBuffer.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "anim/Mesh.h"
#include "render/GL.h"
#include "render/GLCaps.h"
#include "render/GLContext.h"

namespace zv {

std::uint8_t colorByte(float value) {
    // Clamped, not wrapped: an over-bright baked colour stays white.
    const float scaled = value * 255.0f;
    // The negated test also catches a NaN, which fails any comparison; converting one to an
    // integer would be undefined.
    if (!(scaled > 0.0f))
        return 0;
    if (scaled >= 255.0f)
        return 255;
    // The fraction is cut off, not rounded: 0.5 gives 127.5 and is stored as 127.
    return static_cast<std::uint8_t>(scaled);
}

// The GL type fields have no initialisers in the class, so this call gives them their first
// values.
MeshBuffer::MeshBuffer() {
    resetLayout();
}

MeshBuffer::~MeshBuffer() {
    destroy();
}

// Leaves the buffer names and the generation alone, so destroy has to delete the buffers itself
// before it forgets them.
void MeshBuffer::resetLayout() {
    positionSize = positionOffset = 0;
    normalSize = normalOffset = 0;
    colorSize = colorOffset = 0;
    tangentSize = tangentOffset = 0;
    binormalSize = binormalOffset = 0;
    paletteIndexSize = weightSize = weightOffset = paletteIndexOffset = 0;
    normalType = colorType = tangentType = binormalType = weightType = paletteIndexType = replicaIndexType =
        GL_FLOAT;
    texCoordOffsets.clear();
    texCoordSizes.clear();
    channelOffsets.clear();
    channelSizes.clear();
    texCoordSetCount = channelCount = 0;
    replicaIndexOffset = 0;
    hasReplicaIndex = false;
    vertexCount = indexCount = 0;
    indexType = GL_UNSIGNED_INT;
    stride = 0;
}

void MeshBuffer::destroy() {
    // Buffer names mean something only in the context that made them. After a context change the
    // same numbers may belong to other objects, so they are then dropped without a delete.
    if (isGLObjectLive(generation)) {
        if (vertexBuffer)
            glDeleteBuffersARB(1, &vertexBuffer);
        if (indexBuffer)
            glDeleteBuffersARB(1, &indexBuffer);
    }
    // Zeroed in either case, so a second destroy, such as the destructor's after a failed upload,
    // finds nothing to delete.
    vertexBuffer = indexBuffer = 0;
    resetLayout();
}

Ref<MeshBuffer> MeshBuffer::create(const MeshChunk& chunk) {
    // Without buffer objects no upload can succeed: nothing is made, which
    // spares each of a level's rooms that share one mesh a buffer made only
    // to be thrown away.
    if (!hasVertexBufferObjects())
        return {};
    Ref<MeshBuffer> buffer(new MeshBuffer);
    if (!buffer->upload(chunk))
        return {};
    return buffer;
}

bool MeshBuffer::upload(const MeshChunk& c) {
    if (!hasVertexBufferObjects())
        return false;
    // Must come before the fields are filled, since it clears the whole layout as well as any
    // earlier buffers.
    destroy();
    generation = glContextGeneration();
    vertexCount = c.vertexCount;
    indexCount = c.indices ? c.indexCount : 0;
    texCoordSetCount = c.texCoordSets ? c.texCoordSetCount : 0;
    channelCount = c.channels ? c.channelCount : 0;
    // A set or channel without data keeps its slot with size 0, so the numbering of the others
    // doesn't shift.
    texCoordOffsets.assign(texCoordSetCount, 0);
    texCoordSizes.assign(texCoordSetCount, 0);
    channelOffsets.assign(channelCount, 0);
    channelSizes.assign(channelCount, 0);

    if (indexCount) {
        glGenBuffersARB(1, &indexBuffer);
        glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, indexBuffer);
        // With 65535 vertices the largest index is 65534, which still fits in 16 bits.
        if (vertexCount > 65535) {
            indexType = GL_UNSIGNED_INT;
            glBufferDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, GLsizeiptrARB(indexCount) * 4, c.indices,
                            GL_STATIC_DRAW_ARB);
        } else {
            // Every vertex can be numbered in 16 bits: half the memory.
            indexType = GL_UNSIGNED_SHORT;
            // Each index is narrowed here, which keeps its value only because indices stay below
            // vertexCount.
            std::vector<std::uint16_t> shorts(c.indices, c.indices + indexCount);
            glBufferDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, GLsizeiptrARB(indexCount) * 2, shorts.data(),
                            GL_STATIC_DRAW_ARB);
        }
        // Unbound again, because while an element buffer is bound GL reads index pointers as
        // offsets into it, which would upset drawing from CPU arrays.
        glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    }

    // The layout: each present array takes the next bytes of a vertex.
    std::uint32_t at = 0;
    // Example: positions land at 0, normals at 12, colours at 24 and a two-wide texture set at 28,
    // for a stride of 36.
    auto place = [&at](std::int32_t& offset, std::uint32_t bytes) {
        offset = std::int32_t(at);
        at += bytes;
    };
    if (c.positions) {
        positionSize = 3;
        place(positionOffset, 12);
    }
    if (c.normals) {
        normalSize = 3;
        place(normalOffset, 12);
    }
    // Colours take four bytes whatever their source width; the other arrays keep their floats and
    // their width.
    if (c.colors && c.colorWidth) {
        colorSize = 4;
        colorType = GL_UNSIGNED_BYTE;
        place(colorOffset, 4);
    }
    if (c.tangents && c.tangentWidth) {
        tangentSize = std::int32_t(c.tangentWidth);
        place(tangentOffset, 4 * c.tangentWidth);
    }
    if (c.binormals && c.binormalWidth) {
        binormalSize = std::int32_t(c.binormalWidth);
        place(binormalOffset, 4 * c.binormalWidth);
    }
    const bool weights = c.boneWeights && c.boneInfluences;
    const bool palette = c.paletteIndices && c.boneInfluences;
    if (weights) {
        weightSize = std::int32_t(c.boneInfluences);
        place(weightOffset, 4 * c.boneInfluences);
    }
    if (palette) {
        paletteIndexSize = std::int32_t(c.boneInfluences);
        place(paletteIndexOffset, 4 * c.boneInfluences);
    }
    for (std::uint32_t i = 0; i < texCoordSetCount; ++i)
        if (c.texCoordSets[i].data && c.texCoordSets[i].width) {
            texCoordSizes[i] = std::int32_t(c.texCoordSets[i].width);
            place(texCoordOffsets[i], 4 * c.texCoordSets[i].width);
        }
    for (std::uint32_t i = 0; i < channelCount; ++i)
        if (c.channels[i].data && c.channels[i].width) {
            channelSizes[i] = std::int32_t(c.channels[i].width);
            place(channelOffsets[i], 4 * c.channels[i].width);
        }
    if (c.replicaIndex) {
        hasReplicaIndex = true;
        place(replicaIndexOffset, 4);
    }
    stride = at;

    const std::size_t total = std::size_t(stride) * vertexCount;
    if (total) {
        // The copying goes by a running pointer and doesn't look at the offsets, so the order and
        // the conditions below have to match the layout above exactly.
        std::vector<std::uint8_t> block(total);
        std::uint8_t* out = block.data();
        auto copy = [&out](const float* source, std::size_t vertex, std::uint32_t width) {
            std::memcpy(out, source + vertex * width, 4 * std::size_t(width));
            out += 4 * std::size_t(width);
        };
        for (std::size_t v = 0; v < vertexCount; ++v) {
            if (c.positions)
                copy(c.positions, v, 3);
            if (c.normals)
                copy(c.normals, v, 3);
            if (colorSize) {
                const float* rgba = c.colors + v * c.colorWidth;
                // Missing components are filled in: a three-wide colour gets alpha 255, a one-wide
                // colour also gets green and blue 0.
                for (std::uint32_t k = 0; k < 4; ++k)
                    out[k] = k < c.colorWidth ? colorByte(rgba[k]) : (k == 3 ? 255 : 0);
                out += 4;
            }
            if (tangentSize)
                copy(c.tangents, v, c.tangentWidth);
            if (binormalSize)
                copy(c.binormals, v, c.binormalWidth);
            if (weights)
                copy(c.boneWeights, v, c.boneInfluences);
            if (palette)
                copy(c.paletteIndices, v, c.boneInfluences);
            for (std::uint32_t i = 0; i < texCoordSetCount; ++i)
                if (texCoordSizes[i])
                    copy(c.texCoordSets[i].data, v, c.texCoordSets[i].width);
            for (std::uint32_t i = 0; i < channelCount; ++i)
                if (channelSizes[i])
                    copy(c.channels[i].data, v, c.channels[i].width);
            if (hasReplicaIndex)
                copy(c.replicaIndex, v, 1);
        }
        glGenBuffersARB(1, &vertexBuffer);
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, vertexBuffer);
        glBufferDataARB(GL_ARRAY_BUFFER_ARB, GLsizeiptrARB(total), block.data(), GL_STATIC_DRAW_ARB);
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    }

    // One buffer alone is of no use, so a chunk with only indices or only vertex data gives up
    // what it made.
    if (vertexBuffer && indexBuffer)
        return true;
    destroy();
    return false;
}

} // namespace zv
