/*
 * Turns a vertex-format word into enabled and pointed GL client arrays and draws with them, from a
 * GPU buffer or from a chunk's own memory. bufferWord and chunkWord cut the requested flags down
 * to the arrays the source has, applyWord switches and points those, and the draw call follows.
 * The chunk path remembers its last word and bindings in batch, and a lone buffered draw opens a
 * batch just for itself. The range path keeps a separate record in bufferBatch: begin, bind
 * arrays, perhaps bind other indices, draw, end. Neither record sees the other's bindings, so the
 * two batches must not overlap.
 */
#include "scene/VertexArrays.h"

#include "anim/Mesh.h"
#include "anim/MeshBuffer.h"
#include "core/PerfHUD.h"
#include "render/GL.h"
#include "render/RenderGlobals.h"

namespace zv {

namespace {

// The flag bits that name arrays.
constexpr int arrayBits = vertexPositions | vertexTexCoord0 | vertexTexCoord1 | vertexChannel0 |
                          vertexChannel1 | vertexNormals | vertexTangents | vertexBinormals | vertexColors |
                          vertexBoneWeights | vertexPaletteIndices | vertexReplicaIndex;
// A cached word that forces every array's state to be set.
constexpr int unknownWord = -1;

// What the open batch last gave GL. The record has to match the real client state, because
// drawCached skips every call it finds already done; code that changes the arrays or bindings in
// between must reset it, as the CPU path of drawVertexArrays does. Buffer 0 means none bound.
struct BatchState {
    bool active = false;
    int word = unknownWord;
    GLuint vertexBuffer = 0;
    GLuint indexBuffer = 0;
} batch;

// The range path's record. indexBuffer also picks the kind of draw: 0 draws the vertices in order,
// anything else draws elements of indexType.
struct BufferBatchState {
    bool active = false;
    GLuint vertexBuffer = 0;
    GLuint indexBuffer = 0;
    GLenum indexType = 0;
} bufferBatch;

// One array: enabled or not, and where its data is.
struct ArraySource {
    GLint size = 0;
    GLenum type = GL_FLOAT;
    GLsizei stride = 0;
    // A byte offset into the bound vertex buffer when filled by bufferWord, a real address when
    // filled by chunkWord.
    const void* pointer = nullptr;
};

// The component counts glTexCoordPointer accepts. A size of 0 stands for an absent array and fails
// here, and the test runs on the 64-bit value before it is narrowed to GLint.
bool fitsCoordinate(std::int64_t size) {
    return size >= 1 && size <= 4;
}

// The bit that turns a texture unit's array on in a word; unit 3 takes the
// replica index only when the second channel is not asked for.
bool unitOn(int word, int unit) {
    switch (unit) {
    case 0:
        return word & vertexTexCoord0;
    case 1:
        return word & vertexTexCoord1;
    case 2:
        return word & vertexChannel0;
    case 3:
        return (word & vertexChannel1) || (word & vertexReplicaIndex);
    case 4:
        return word & vertexTangents;
    case 5:
        return word & vertexBinormals;
    case 6:
        return word & vertexBoneWeights;
    case 7:
        return word & vertexPaletteIndices;
    }
    return false;
}

// Switches an array only when its state changes; forced sets it either way.
void setClientState(GLenum array, bool on, bool wasOn, bool forced) {
    if (on && (forced || !wasOn))
        glEnableClientState(array);
    else if (!on && (forced || wasOn))
        glDisableClientState(array);
}

// Enables, disables and points the arrays of a word; sources[0..7] are the
// texture units, then positions, normals, colours.
struct WordSources {
    ArraySource unit[8];
    ArraySource position, normal, color;
};

// leaveColors: the colour array was pointed elsewhere for this draw.
void applyWord(int word, int oldWord, const WordSources& s, bool leaveColors = false) {
    // With an unknown old word nothing is assumed: forced makes every array be enabled or disabled
    // explicitly. With a known one only the differences are switched, but each array in the new
    // word is pointed again, since the buffer may have changed under the same word.
    const int old = oldWord == unknownWord ? arrayBits : oldWord;
    const bool forced = oldWord == unknownWord;
    setClientState(GL_VERTEX_ARRAY, word & vertexPositions, old & vertexPositions, forced);
    if (word & vertexPositions)
        glVertexPointer(3, GL_FLOAT, s.position.stride, s.position.pointer);
    setClientState(GL_NORMAL_ARRAY, word & vertexNormals, old & vertexNormals, forced);
    if (word & vertexNormals)
        glNormalPointer(s.normal.type, s.normal.stride, s.normal.pointer);
    if (!leaveColors)
        setClientState(GL_COLOR_ARRAY, word & vertexColors, old & vertexColors, forced);
    if ((word & vertexColors) && !leaveColors)
        glColorPointer(s.color.size, s.color.type, s.color.stride, s.color.pointer);
    for (int u = 0; u < 8; ++u) {
        const bool on = unitOn(word, u);
        const bool wasOn = unitOn(old, u);
        // A unit that was off and stays off needs no call, not even the unit switch. A unit that
        // was on and is now off must go on, or its old array would still be read by the next draw.
        if (!on && !wasOn && !forced)
            continue;
        // The enable and the pointer below both act on the client-active unit, so it is selected
        // first.
        glClientActiveTextureARB(GL_TEXTURE0_ARB + GLenum(u));
        setClientState(GL_TEXTURE_COORD_ARRAY, on, wasOn, forced);
        if (on)
            glTexCoordPointer(s.unit[u].size, s.unit[u].type, s.unit[u].stride, s.unit[u].pointer);
    }
    // Unit 0 is left selected, so later texture coordinate calls that name no unit reach the first
    // one.
    glClientActiveTextureARB(GL_TEXTURE0_ARB);
}

// While a buffer is bound, GL reads the pointer argument of the array calls as a byte offset into
// it.
const void* offset(std::int64_t bytes) {
    return reinterpret_cast<const void*>(static_cast<std::intptr_t>(bytes));
}

// The arrays of a word the buffer really has, with their places in it.
int bufferWord(const MeshBuffer& b, int flags, WordSources& s) {
    int word = 0;
    const GLsizei stride = GLsizei(b.stride);
    // Adds an array only if it was asked for and has a usable size. The returned word can
    // therefore hold fewer bits than flags, and applyWord switches the missing arrays off instead
    // of pointing them at nothing.
    auto take = [&](int bit, ArraySource& source, std::int64_t size, GLenum type, std::int64_t at) {
        if (!(flags & bit) || !fitsCoordinate(size))
            return;
        word |= bit;
        source = {GLint(size), type, stride, offset(at)};
    };
    take(vertexPositions, s.position, b.positionSize, GL_FLOAT, b.positionOffset);
    // glNormalPointer takes no size, as normals have three components; the stored size only tells
    // whether there are any, and 0 makes take refuse them.
    take(vertexNormals, s.normal, b.normalSize ? 3 : 0, b.normalType, b.normalOffset);
    if (b.colorSize == 3 || b.colorSize == 4)
        take(vertexColors, s.color, b.colorSize, b.colorType, b.colorOffset);
    if (b.texCoordSetCount >= 1)
        take(vertexTexCoord0, s.unit[0], b.texCoordSizes[0], GL_FLOAT, b.texCoordOffsets[0]);
    if (b.texCoordSetCount >= 2)
        take(vertexTexCoord1, s.unit[1], b.texCoordSizes[1], GL_FLOAT, b.texCoordOffsets[1]);
    if (b.channelCount >= 1)
        take(vertexChannel0, s.unit[2], b.channelSizes[0], GL_FLOAT, b.channelOffsets[0]);
    if (b.channelCount >= 2)
        take(vertexChannel1, s.unit[3], b.channelSizes[1], GL_FLOAT, b.channelOffsets[1]);
    // Unit 3 is shared. The test is on the word and not on flags, so if both arrays are requested
    // but the buffer has a single channel, the replica index still gets the unit.
    if (!(word & vertexChannel1) && b.hasReplicaIndex)
        take(vertexReplicaIndex, s.unit[3], 1, b.replicaIndexType, b.replicaIndexOffset);
    take(vertexTangents, s.unit[4], b.tangentSize, b.tangentType, b.tangentOffset);
    take(vertexBinormals, s.unit[5], b.binormalSize, b.binormalType, b.binormalOffset);
    take(vertexBoneWeights, s.unit[6], b.weightSize, b.weightType, b.weightOffset);
    take(vertexPaletteIndices, s.unit[7], b.paletteIndexSize, b.paletteIndexType, b.paletteIndexOffset);
    return word;
}

// The arrays of a word the chunk has on the CPU.
int chunkWord(const MeshChunk& c, int flags, WordSources& s) {
    int word = 0;
    // The CPU arrays are floats packed without gaps, hence the stride of 0. A null pointer counts
    // as an absent array.
    auto take = [&](int bit, ArraySource& source, const float* data, std::int64_t size) {
        if (!(flags & bit) || !data || !fitsCoordinate(size))
            return;
        word |= bit;
        source = {GLint(size), GL_FLOAT, 0, data};
    };
    take(vertexPositions, s.position, c.positions, 3);
    take(vertexNormals, s.normal, c.normals, 3);
    if (c.colorWidth == 3 || c.colorWidth == 4) {
        // Asking for the CPU colours is as good as asking for colours here, since all arrays of
        // this path come from the CPU. flags is a local copy, so the caller's word stays as it
        // was.
        if (flags & vertexCpuColors)
            flags |= vertexColors;
        take(vertexColors, s.color, c.colors, c.colorWidth);
    }
    if (c.texCoordSets && c.texCoordSetCount >= 1)
        take(vertexTexCoord0, s.unit[0], c.texCoordSets[0].data, c.texCoordSets[0].width);
    if (c.texCoordSets && c.texCoordSetCount >= 2)
        take(vertexTexCoord1, s.unit[1], c.texCoordSets[1].data, c.texCoordSets[1].width);
    if (c.channels && c.channelCount >= 1)
        take(vertexChannel0, s.unit[2], c.channels[0].data, c.channels[0].width);
    if (c.channels && c.channelCount >= 2)
        take(vertexChannel1, s.unit[3], c.channels[1].data, c.channels[1].width);
    if (!(word & vertexChannel1))
        take(vertexReplicaIndex, s.unit[3], c.replicaIndex, 1);
    take(vertexTangents, s.unit[4], c.tangents, c.tangentWidth);
    take(vertexBinormals, s.unit[5], c.binormals, c.binormalWidth);
    take(vertexBoneWeights, s.unit[6], c.boneWeights, c.boneInfluences);
    // Weights and palette indices come in pairs, one of each per influence, so both take the same
    // width.
    take(vertexPaletteIndices, s.unit[7], c.paletteIndices, c.boneInfluences);
    return word;
}

// Counts three elements as one triangle whatever the mode: 36 indices add 12.
void count(std::uint32_t elements, std::uint32_t calls) {
    PerfHUD::addCount(PerfHUD::countTriangles, elements / 3);
    PerfHUD::addCount(PerfHUD::countDrawCalls, calls);
}

// glUniform calls write to the program in use, so the material's program must be bound before the
// draw functions are called. A location below 0 means the program has no such uniform, and the
// upload is skipped.
void loadChunkUniforms(const MeshChunk& c, int flags) {
    if ((flags & vertexSkin) && c.paletteSize > 0 && c.paletteMatrices) {
        const Ref<ShaderUniform> skin = getSkinAttributes();
        if (skin.isValid() && skin->location >= 0)
            glUniformMatrix4fvARB(skin->location, GLsizei(c.paletteSize), GL_FALSE, c.paletteMatrices);
    }
    if (flags & vertexInstanceParams) {
        const Ref<ShaderUniform> instance = getInstanceAttributes();
        if (instance.isValid() && instance->location >= 0)
            glUniform4fvARB(instance->location, 1, c.instanceParams);
    }
}

// The batch path: only what differs from the last draw is bound and pointed.
void drawCached(const MeshBuffer& b, int flags, GLenum mode, bool colorOverride = false) {
    WordSources sources;
    const int word = bufferWord(b, flags, sources);
    // A GL array pointer keeps the buffer that was bound when it was set. A new vertex buffer
    // therefore needs all its arrays pointed again even if the word is the same, and the bind has
    // to come before applyWord.
    if (word != batch.word || b.vertexBuffer != batch.vertexBuffer) {
        if (b.vertexBuffer != batch.vertexBuffer) {
            glBindBufferARB(GL_ARRAY_BUFFER_ARB, b.vertexBuffer);
            batch.vertexBuffer = b.vertexBuffer;
        }
        applyWord(word, batch.word, sources, colorOverride);
        // After an override the colour array's state is not the word's.
        batch.word = colorOverride ? unknownWord : word;
    }
    // The element buffer is bound apart from the arrays, so chunks that share vertices but not
    // indices change just this binding. A buffer without indices leaves the old binding alone, as
    // glDrawArrays does not read it.
    if (b.indexBuffer) {
        if (b.indexBuffer != batch.indexBuffer) {
            glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, b.indexBuffer);
            batch.indexBuffer = b.indexBuffer;
        }
        // The range's end is inclusive: 100 vertices give 0 to 99. The test for 0 keeps the
        // unsigned subtraction from wrapping round to a huge value. The null pointer is offset 0
        // in the element buffer.
        glDrawRangeElements(mode, 0, b.vertexCount ? b.vertexCount - 1 : 0, GLsizei(b.indexCount),
                            b.indexType, nullptr);
        count(b.indexCount, 1);
    } else {
        glDrawArrays(mode, 0, GLsizei(b.vertexCount));
        count(b.vertexCount, 1);
    }
}

// A draw outside a batch that asks for the CPU colours takes them from the
// chunk while everything else comes from the buffer.
bool applyColorOverride(const MeshChunk* c, int flags) {
    if (!c || !(flags & vertexCpuColors) || !c->colors || (c->colorWidth != 3 && c->colorWidth != 4))
        return false;
    // Buffer 0 must be bound while the colours are pointed, so that GL takes the address as client
    // memory. The pointer keeps that source when drawCached binds the vertex buffer afterwards.
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(GLint(c->colorWidth), GL_FLOAT, 0, c->colors);
    return true;
}

// Inside an open batch the chunk's CPU colours are not used, and the colours come from the buffer
// if the word asks for them. Outside one, the draw gets a batch of its own, whose end puts back
// the client state. With an override the colour bit is taken out of the flags, so that the
// buffer's colours do not replace the chunk's.
void drawBuffered(const MeshBuffer& b, int flags, GLenum mode, const MeshChunk* c) {
    if (batch.active) {
        drawCached(b, flags, mode);
        return;
    }
    beginVertexArrays();
    const bool colorOverride = applyColorOverride(c, flags);
    drawCached(b, colorOverride ? flags & ~vertexColors : flags, mode, colorOverride);
    endVertexArrays();
}

} // namespace

// Chooses between the buffer and the CPU arrays. The uniforms are loaded first because both ways
// need them; a chunk without a buffer takes the CPU way even when useBuffer is set.
void drawVertexArrays(const MeshChunk& c, int flags, std::uint32_t mode, bool useBuffer) {
    loadChunkUniforms(c, flags);
    const MeshBuffer* b = c.buffer.get();
    if (b && useBuffer) {
        drawBuffered(*b, flags, mode, &c);
        return;
    }
    // CPU pointers mean offsets while a buffer is bound, so none may be,
    // whoever bound it.
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    // The bindings were just changed behind the batch's back. Recording 0 and an unknown word
    // makes the next buffered draw bind and point everything afresh.
    if (batch.active) {
        batch.vertexBuffer = batch.indexBuffer = 0;
        batch.word = unknownWord;
    }
    // Pushed after the unbinding, so the pop brings back a state with no buffer bound, which is
    // what the batch record now says.
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    WordSources sources;
    const int word = chunkWord(c, flags, sources);
    applyWord(word, unknownWord, sources);
    if (c.indices && c.indexCount) {
        glDrawRangeElements(mode, 0, c.vertexCount ? c.vertexCount - 1 : 0, GLsizei(c.indexCount),
                            GL_UNSIGNED_INT, c.indices);
        count(c.indexCount, 1);
    } else {
        glDrawArrays(mode, 0, GLsizei(c.vertexCount));
        count(c.vertexCount, 1);
    }
    glClientActiveTextureARB(GL_TEXTURE0_ARB);
    glPopClientAttrib();
}

// A second begin does nothing, and the first end closes the batch: nested pairs are not counted.
void beginVertexArrays() {
    if (batch.active)
        return;
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    batch.word = unknownWord;
    batch.vertexBuffer = batch.indexBuffer = 0;
    batch.active = true;
}

void endVertexArrays() {
    if (!batch.active)
        return;
    // The pop can bring back buffers that were bound before the batch, so the unbinding comes
    // after it. Code that runs next finds no buffer bound and can use plain pointers.
    glPopClientAttrib();
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    glClientActiveTextureARB(GL_TEXTURE0_ARB);
    batch.word = unknownWord;
    batch.vertexBuffer = batch.indexBuffer = 0;
    batch.active = false;
}

// Without a chunk no uniforms are loaded, so the draw uses the matrices and instance data the
// program already has.
void drawMeshBuffer(const MeshBuffer& buffer, int flags, std::uint32_t mode, const MeshChunk* chunk) {
    if (chunk)
        loadChunkUniforms(*chunk, flags);
    drawBuffered(buffer, flags, mode, chunk);
}

// ---- The buffer twin ----

void beginBufferBatch() {
    if (bufferBatch.active)
        return;
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    bufferBatch = {true, 0, 0, 0};
}

void endBufferBatch() {
    if (!bufferBatch.active)
        return;
    glPopClientAttrib();
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    glClientActiveTextureARB(GL_TEXTURE0_ARB);
    bufferBatch = {};
}

// Arrays are pointed only when the vertex buffer changes; a further call with the same buffer does
// not look at flags.
void bindBufferArrays(const MeshBuffer& b, int flags) {
    if (b.vertexBuffer != bufferBatch.vertexBuffer) {
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, b.vertexBuffer);
        bufferBatch.vertexBuffer = b.vertexBuffer;
        WordSources sources;
        const int word = bufferWord(b, flags, sources);
        // Arrays are only switched on here; the batch's end restores the
        // state it found.
        applyWord(word, 0, sources);
    }
    if (b.indexBuffer != bufferBatch.indexBuffer) {
        glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, b.indexBuffer);
        bufferBatch.indexBuffer = b.indexBuffer;
        bufferBatch.indexType = b.indexType;
    }
}

// Goes after bindBufferArrays, which would otherwise bind the record's own indices over these. The
// type is stored even if the buffer stays, since drawing takes its index size from it.
void bindBufferIndices(std::uint32_t indexBuffer, std::uint32_t indexType) {
    if (indexBuffer != bufferBatch.indexBuffer)
        glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, indexBuffer);
    bufferBatch.indexBuffer = indexBuffer;
    bufferBatch.indexType = indexType;
}

namespace {
// Turns an index number into bytes: index 12 of 16-bit indices lies at byte 24. The cast comes
// before the multiplication, so a large index does not overflow 32 bits where pointers are wider.
std::uintptr_t indexOffset(std::uint32_t firstIndex) {
    switch (bufferBatch.indexType) {
    case GL_UNSIGNED_INT:
        return std::uintptr_t(firstIndex) * 4;
    case GL_UNSIGNED_SHORT:
        return std::uintptr_t(firstIndex) * 2;
    case GL_UNSIGNED_BYTE:
        return firstIndex;
    }
    return 0;
}
} // namespace

// firstVertex and vertexCount give the inclusive range the indices may refer to: 50 vertices from
// 100 on give 100 to 149. The indices are absolute, and firstVertex is not added to them. Without
// an index buffer the same two values are the range drawn.
void drawBufferRange(std::uint32_t firstIndex, std::uint32_t indexCount, std::uint32_t firstVertex,
                     std::uint32_t vertexCount, std::uint32_t mode) {
    if (bufferBatch.indexBuffer) {
        glDrawRangeElements(mode, firstVertex, firstVertex + (vertexCount ? vertexCount - 1 : 0),
                            GLsizei(indexCount), bufferBatch.indexType,
                            reinterpret_cast<const void*>(indexOffset(firstIndex)));
        PerfHUD::addCount(PerfHUD::countTriangles, indexCount / 3);
    } else {
        glDrawArrays(mode, GLint(firstVertex), GLsizei(vertexCount));
        PerfHUD::addCount(PerfHUD::countTriangles, vertexCount / 3);
    }
}

// Draws the same range instanceCount times in one call; 10 instances of 36 indices add 120
// triangles.
void drawBufferInstanced(std::uint32_t firstIndex, std::uint32_t indexCount, std::uint32_t firstVertex,
                         std::uint32_t vertexCount, std::uint32_t instanceCount, std::uint32_t mode) {
    if (bufferBatch.indexBuffer) {
        glDrawElementsInstanced(mode, GLsizei(indexCount), bufferBatch.indexType,
                                reinterpret_cast<const void*>(indexOffset(firstIndex)),
                                GLsizei(instanceCount));
        PerfHUD::addCount(PerfHUD::countTriangles, instanceCount * (indexCount / 3));
    } else {
        glDrawArraysInstanced(mode, GLint(firstVertex), GLsizei(vertexCount), GLsizei(instanceCount));
        PerfHUD::addCount(PerfHUD::countTriangles, instanceCount * (vertexCount / 3));
    }
}

// Replaces the matrices for the draws that follow, so it belongs after the program is bound and
// before the range is drawn. Null matrices or a program without the uniform leave everything
// unchanged.
void setBoneMatrices(const float* matrices, std::uint32_t count) {
    const Ref<ShaderUniform> skin = getSkinAttributes();
    if (skin.isValid() && skin->location >= 0 && matrices)
        glUniformMatrix4fvARB(skin->location, GLsizei(count), GL_FALSE, matrices);
}

} // namespace zv
