/*
 * Keeps the geometry, bones, instances and sprites that the destruction layer writes, in the form
 * the draw passes bind. The layer creates buffers through the manager, fills them with writeData
 * one semantic at a time, and ties them together in a render resource, which makes itself their
 * owner. Vertices and indices go straight into mapped GL buffers, bones and instances stay in
 * memory as matrices, and sprites are staged in memory until upload. Instance and sprite writes
 * pack the live, visible records to the front, so each frame must write life before the other
 * semantics. After drawing, endFrame swaps the visibility flags and clears the counts.
 */
#include "physics/ApexRenderBuffers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/ConsoleVariable.h"
#include "core/LogChannel.h"
#include "core/PerfHUD.h"
#include "physics/ApexIntegration.h"
#include "render/GL.h"
#include "render/GLCaps.h"
#include "render/GLContext.h"
#include "render/RenderGlobals.h"

namespace zv {

// Read anew at each instance or sprite write, so console changes act on the next write.
ApexBufferSettings apexBufferSettings;

namespace {

// Coordinate given to a record that is drawn this frame but has left the view. It keeps its packed
// slot, so the counts and the other semantics still line up, but it lies ten million units away.
constexpr float parked = -10000000.0f;

// Called at the top of each instance and sprite write; after the first call it only tests the
// flag.
void bindBufferVariables() {
    static bool bound = false;
    if (bound)
        return;
    bound = true;
    ApexBufferSettings& s = apexBufferSettings;
    bindConsoleVariable("apex.sprite.write", &s.spriteWrite);
    bindConsoleVariable("apex.sprite.cullAngle", &s.spriteCullAngle);
    bindConsoleVariable("apex.mesh.write", &s.meshWrite);
    bindConsoleVariable("apex.mesh.cullAngle", &s.meshCullAngle);
    bindConsoleVariable("apex.mesh.fade", &s.meshFade);
}

// Sprite resources are not drawn into the shadow map, so nothing of theirs
// is written while the shadow set is being filled.
bool skipWrite(const ApexRenderResource* owner) {
    // A buffer that no resource has claimed yet has no owner and is written in both passes, as are
    // the buffers of mesh resources.
    return owner && owner->spriteBuffer && isApexShadowPass();
}

// Stops the timer in its destructor, so the early returns of the write functions end it too.
struct TimerScope {
    int timer;
    explicit TimerScope(int t) : timer(t) { PerfHUD::beginTimer(PerfHUD::timerApex, timer); }
    ~TimerScope() { PerfHUD::endTimer(PerfHUD::timerApex, timer); }
};

// Copies the bytes because the layer's strides give no promise of float alignment.
float readFloat(const std::uint8_t* p) {
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

void writeFloat(std::uint8_t* p, float v) {
    std::memcpy(p, &v, 4);
}

// The camera's position and the direction it looks along (its -z axis).
void cameraFrame(Vector4& position, Vector4& forward) {
    // The matrix is column-major: elements 12 to 14 are the position, 8 to 10 the z axis.
    const Matrix4& m = *getCameraMatrix();
    position = Vector4(m.M[12], m.M[13], m.M[14], 1.0f);
    forward = Vector4(-m.M[8], -m.M[9], -m.M[10], 0.0f);
}

// cullAngle is compared with a cosine, not an angle, and forward must have length 1. With the
// camera at the origin looking along (0, 0, -1), the point (3, 0, -4) lies at distance 5 and gives
// 4 / 5 = 0.8: in view for a limit of 0.5, out of view for 0.9.
bool inView(const Vector4& camera, const Vector4& forward, float x, float y, float z, float cullAngle) {
    float dx = x - camera.x, dy = y - camera.y, dz = z - camera.z;
    float len = std::sqrt(dx * dx + dy * dy + dz * dz);
    float dot = (dx * forward.x + dy * forward.y + dz * forward.z) / len;
    return dot > cullAngle;
}

// Clips a write range to the buffer; false when nothing is left.
bool clip(std::uint32_t max, std::uint32_t first, std::uint32_t& count) {
    // This test comes first because max - first would wrap around for a start beyond the end. With
    // max 100, first 90 and count 20, the count becomes 10.
    if (first >= max)
        return false;
    count = std::min(count, max - first);
    return count > 0;
}

bool hasGLBuffers() {
    return hasVertexBufferObjects();
}

// Calls write(i, p, slot) for each record p = first + i of a write that is
// drawn and alive; slot counts those, the packed place of the record.
template <class Write>
void forEachDrawn(const ApexCulledRecords& records, std::uint32_t first, std::uint32_t count, Write write) {
    // The slot starts at 0 in each call, so the semantics of one buffer line up only when they are
    // written over the same range with the same life and drawn flags. With drawn 1 1 0 1 and life
    // 1, 0, 0.5, 0.5, record 0 gets slot 0 and record 3 gets slot 1.
    std::uint32_t slot = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t p = first + i;
        if (records.drawn[p] && records.life[p] > 0.0f)
            write(i, p, slot++);
    }
}

// The position write: culls each live record (at the point position(i, xyz)
// gives) against the camera, keeping it for the next frame when it is in
// view, then calls write(i, p, slot, kept) for each one drawn this frame.
template <class Position, class Write>
void cullAndForEachDrawn(ApexCulledRecords& records, std::uint32_t first, std::uint32_t count, float cullAngle,
                         Position position, Write write) {
    Vector4 camera, forward;
    cameraFrame(camera, forward);
    std::uint32_t slot = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t p = first + i;
        // Written as a negation so that a life that is not a number counts as dead too.
        if (!(records.life[p] > 0.0f))
            continue;
        float at[3];
        position(i, at);
        // Records hidden this frame are tested as well; that is how they return once they come
        // into view.
        records.kept[p] = inView(camera, forward, at[0], at[1], at[2], cullAngle);
        // A drawn record uses up a slot even when it has just left the view, because the life
        // write has already counted it.
        if (records.drawn[p])
            write(i, p, slot++, records.kept[p] != 0);
    }
}

// A smoothed value: the fresh one for a record just born (life 1) or without
// smoothing (no weight on the past), else its mix with the record's history,
// which then holds it.
float smoothed(float& history, float fresh, float life, float previousWeight, float newWeight) {
    // With history 10, fresh value 20 and weights 0.98 and 0.02 the result is 9.8 + 0.4 = 10.2. A
    // newborn record must not be mixed, as its history still belongs to the record that held the
    // place before.
    history = previousWeight == 0.0f || life >= 1.0f ? fresh : previousWeight * history + newWeight * fresh;
    return history;
}

// A new GL buffer of the target holding the bytes, in place of the old one.
GLuint replaceBuffer(GLuint old, GLenum target, const std::vector<std::uint8_t>& bytes, std::uint32_t usage) {
    // The old name is gone after this, so the caller has to store the returned one.
    glDeleteBuffers(1, &old);
    GLuint name = 0;
    glGenBuffers(1, &name);
    glBindBuffer(target, name);
    glBufferData(target, bytes.size(), bytes.data(), usage);
    // Unbinds again, since a buffer left bound would change the meaning of later array or index
    // pointers.
    glBindBuffer(target, 0);
    return name;
}

void createArrayBuffer(MeshBuffer& buffer, std::uint32_t bytes, std::uint32_t usage, std::uint32_t target) {
    // Without buffer objects the name stays 0, which the write, replicate and upload functions
    // test before touching GL.
    if (!hasGLBuffers())
        return;
    GLuint name = 0;
    glGenBuffers(1, &name);
    glBindBuffer(target, name);
    // Only reserves the storage; its contents are undefined until the layer writes them.
    glBufferData(target, bytes, nullptr, usage);
    glBindBuffer(target, 0);
    // Records which GL context the name belongs to.
    buffer.generation = glContextGeneration();
    if (target == GL_ARRAY_BUFFER)
        buffer.vertexBuffer = name;
    else
        buffer.indexBuffer = name;
}

} // namespace

// Each group of four codes has one to four components of the same width. Code 7 is three
// components of 2 bytes, 6 in all; code 15 is three of 4 bytes, 12 in all; code 18 is two of 4
// bytes, 8 in all. Zero and codes above 21 give 0 bytes.
std::uint32_t apexFormatBytes(std::uint32_t code) {
    if (code == 0 || code > 21)
        return 0;
    if (code <= 4)
        return code;
    if (code <= 8)
        return (code - 4) * 2;
    if (code <= 12)
        return (code - 8) * 2;
    if (code <= 16)
        return (code - 12) * 4;
    if (code <= 20)
        return (code - 16) * 4;
    return 48;
}

// Any hint other than 1 and 2 counts as static.
std::uint32_t apexGLUsage(std::uint32_t hint) {
    if (hint == 1)
        return GL_DYNAMIC_DRAW;
    if (hint == 2)
        return GL_STREAM_DRAW;
    return GL_STATIC_DRAW;
}

// ---- Vertex buffer ----

ApexRenderVertexBuffer::ApexRenderVertexBuffer(const NxUserRenderVertexBufferDesc& desc)
    : usage(apexGLUsage(desc.hint)), buffer(new MeshBuffer), maxVertices(desc.maxVerts) {
    std::copy(std::begin(desc.formats), std::end(desc.formats), formats);
    // Decides how many bytes each semantic takes in a vertex. A semantic with a format not
    // accepted here gets size 0, which leaves it out of the layout and makes writeData ignore it.
    for (std::uint32_t s = 0; s < NX_VERTEX_SEMANTICS; ++s) {
        const std::uint32_t code = formats[s];
        std::uint32_t size = 0;
        switch (s) {
        case 0:
        case 1:
            size = code == NX_FORMAT_FLOAT3 ? 12 : 0;
            break;
        case 2:
        case 3:
            size = code == 19 || code == 20 ? apexFormatBytes(code) : 0;
            break;
        case 4:
            size = code == 19 || code == 20 || code == 4 ? apexFormatBytes(code) : 0;
            break;
        case 5:
            size = code >= 17 && code <= 20 ? apexFormatBytes(code) : 0;
            break;
        case 9:
            // Bone indices take 16 bytes whatever their source format, because writeData turns
            // them into four floats. Code 6 means two 2-byte indices per vertex, code 15 three
            // 4-byte ones.
            if (code >= 5 && code <= 8) {
                size = 16, boneIndexBytes = 2, boneCount = code - 4;
            } else if (code >= 13 && code <= 16) {
                size = 16, boneIndexBytes = 4, boneCount = code - 12;
            }
            break;
        case 10:
            // Weights are widened to four floats as well, the missing ones being written as 0.
            size = code >= 17 && code <= 20 ? 16 : 0;
            break;
        default:
            break;
        }
        sizes[s] = size;
    }
    // The attributes are interleaved in semantic order. With positions, normals and a two-float
    // texture coordinate the offsets are 0, 12 and 24 and the stride is 32; an absent semantic has
    // size 0 and moves nothing.
    std::uint32_t offset = 0;
    for (std::uint32_t s = 0; s < NX_VERTEX_SEMANTICS; ++s) {
        offsets[s] = offset;
        offset += sizes[s];
    }
    MeshBuffer& b = *buffer;
    b.stride = offset;
    b.vertexCount = maxVertices;
    if (sizes[0])
        b.positionSize = 3, b.positionOffset = offsets[0];
    if (sizes[1])
        b.normalSize = 3, b.normalType = GL_FLOAT, b.normalOffset = offsets[1];
    if (sizes[2])
        b.tangentSize = sizes[2] / 4, b.tangentType = GL_FLOAT, b.tangentOffset = offsets[2];
    if (sizes[3])
        b.binormalSize = sizes[3] / 4, b.binormalType = GL_FLOAT, b.binormalOffset = offsets[3];
    if (sizes[4]) {
        // Format 4 packs four byte components into 4 bytes, so dividing the size by 4 would
        // wrongly give one component; the float formats do have 4 bytes per component.
        b.colorSize = formats[4] == 4 ? 4 : sizes[4] / 4;
        b.colorType = formats[4] == 4 ? GL_UNSIGNED_BYTE : GL_FLOAT;
        b.colorOffset = offsets[4];
    }
    if (sizes[5]) {
        b.texCoordSetCount = 1;
        b.texCoordOffsets = {static_cast<std::int32_t>(offsets[5])};
        b.texCoordSizes = {static_cast<std::int32_t>(sizes[5] / 4)};
    }
    if (sizes[9])
        b.paletteIndexSize = 4, b.paletteIndexType = GL_FLOAT, b.paletteIndexOffset = offsets[9];
    if (sizes[10])
        b.weightSize = 4, b.weightType = GL_FLOAT, b.weightOffset = offsets[10];
    createArrayBuffer(b, maxVertices * b.stride, usage, GL_ARRAY_BUFFER);
}

// The MeshBuffer deletes its GL buffers while their context lives.
ApexRenderVertexBuffer::~ApexRenderVertexBuffer() = default;

void ApexRenderVertexBuffer::writeData(std::uint32_t semantic, const void* source, std::uint32_t stride,
                                       std::uint32_t first, std::uint32_t count) {
    if (skipWrite(owner))
        return;
    TimerScope timer(PerfHUD::timerApexOther);
    // Once replicated, the buffer holds several copies, and a write would reach only the first, so
    // it is refused.
    if (replication > 1 || semantic >= NX_VERTEX_SEMANTICS || sizes[semantic] == 0 || !source)
        return;
    // A write past the end of the buffer is cut at its end.
    if (!clip(maxVertices, first, count) || !buffer->vertexBuffer)
        return;
    glBindBuffer(GL_ARRAY_BUFFER, buffer->vertexBuffer);
    // The whole buffer is mapped but only the bytes of one semantic are written, so the
    // interleaved neighbours keep their earlier data.
    auto* mapped = static_cast<std::uint8_t*>(glMapBuffer(GL_ARRAY_BUFFER, GL_WRITE_ONLY));
    if (!mapped) {
        errorLog.write("glMapBufferARB failed!\n");
        // The write is dropped, with the binding restored as on the normal path.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        return;
    }
    const auto* src = static_cast<const std::uint8_t*>(source);
    const std::uint32_t vertexStride = buffer->stride;
    const std::uint32_t code = formats[semantic];
    for (std::uint32_t i = 0; i < count; ++i) {
        // With stride 32, first 10, i 2 and offset 24 the target is byte 12 * 32 + 24 = 408.
        std::uint8_t* out = mapped + (first + i) * vertexStride + offsets[semantic];
        const std::uint8_t* in = src + i * stride;
        switch (semantic) {
        case 0:
        case 1:
            std::memcpy(out, in, 12);
            break;
        case 2:
        case 3:
        case 5:
            std::memcpy(out, in, sizes[semantic]);
            break;
        case 4:
            std::memcpy(out, in, code == 4 ? 4 : sizes[4]);
            break;
        case 9:
            for (std::uint32_t k = 0; k < 4; ++k) {
                // Unused places hold index 0 in the same offset form as the real indices below;
                // their weight is 0 when the weight format supplies no more components than there
                // are bones.
                float value = 0.01f;
                if (k < boneCount) {
                    std::uint32_t index = 0;
                    if (boneIndexBytes == 2) {
                        std::uint16_t v;
                        std::memcpy(&v, in + k * 2, 2);
                        index = v;
                    } else {
                        std::memcpy(&index, in + k * 4, 4);
                    }
                    // The small addition keeps the stored float just above the whole index, so
                    // cutting off the fraction gives the index back.
                    value = static_cast<float>(index) + 0.01f;
                }
                writeFloat(out + k * 4, value);
            }
            break;
        case 10: {
            // Format 18 supplies two weights; the other two become 0.
            const std::uint32_t supplied = code - 16;
            for (std::uint32_t k = 0; k < 4; ++k)
                writeFloat(out + k * 4, k < supplied ? readFloat(in + k * 4) : 0.0f);
            break;
        }
        default:
            break;
        }
    }
    glUnmapBuffer(GL_ARRAY_BUFFER);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Lays count copies of the vertices one after another, so that one draw call can cover many
// instances. It works once per buffer, and the vertices must have been written before, since later
// writes are refused.
void ApexRenderVertexBuffer::replicate(std::uint32_t count, bool instanceId) {
    if (replication >= 2 || hasInstanceAttribute || count < 2 || !buffer->vertexBuffer)
        return;
    const std::uint32_t oldStride = buffer->stride;
    const std::uint32_t newStride = oldStride + (instanceId ? 4 : 0);
    // The GL buffer is the only place that holds the vertices, so they are read back from it
    // first.
    std::vector<std::uint8_t> old(static_cast<std::size_t>(maxVertices) * oldStride);
    glBindBuffer(GL_ARRAY_BUFFER, buffer->vertexBuffer);
    const void* mapped = glMapBuffer(GL_ARRAY_BUFFER, GL_READ_ONLY);
    if (!mapped) {
        errorLog.write("glMapBufferARB failed!\n");
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        return;
    }
    std::memcpy(old.data(), mapped, old.size());
    glUnmapBuffer(GL_ARRAY_BUFFER);
    std::vector<std::uint8_t> copies(static_cast<std::size_t>(maxVertices) * count * newStride);
    for (std::uint32_t c = 0; c < count; ++c)
        for (std::uint32_t v = 0; v < maxVertices; ++v) {
            // Whole meshes follow each other: with 4 vertices, vertex 1 of copy 2 is element 2 * 4
            // + 1 = 9.
            std::uint8_t* out = &copies[(static_cast<std::size_t>(c) * maxVertices + v) * newStride];
            std::memcpy(out, &old[static_cast<std::size_t>(v) * oldStride], oldStride);
            // The copy number, raised slightly like the bone indices, tells the vertices of one
            // copy from those of the next.
            if (instanceId)
                writeFloat(out + oldStride, static_cast<float>(c) + 0.001f);
        }
    buffer->vertexBuffer = replaceBuffer(buffer->vertexBuffer, GL_ARRAY_BUFFER, copies, usage);
    if (instanceId) {
        hasInstanceAttribute = true;
        // The number sits behind the old attributes, so their offsets remain valid and only the
        // stride grows.
        instanceOffset = oldStride;
        buffer->hasReplicaIndex = true;
        buffer->replicaIndexOffset = static_cast<std::int32_t>(oldStride);
        buffer->replicaIndexType = GL_FLOAT;
        buffer->stride = newStride;
    }
    buffer->vertexCount = maxVertices * count;
    // From here on writeData and further replicate calls return early.
    replication = count;
}

// ---- Index buffer ----

ApexRenderIndexBuffer::ApexRenderIndexBuffer(const NxUserRenderIndexBufferDesc& desc)
    : usage(apexGLUsage(desc.hint)), buffer(new MeshBuffer), maxIndices(desc.maxIndices) {
    switch (desc.format) {
    case NX_INDEX_UBYTE:
        indexBytes = 1, buffer->indexType = GL_UNSIGNED_BYTE;
        break;
    case NX_INDEX_USHORT:
        indexBytes = 2, buffer->indexType = GL_UNSIGNED_SHORT;
        break;
    case NX_INDEX_UINT:
        indexBytes = 4, buffer->indexType = GL_UNSIGNED_INT;
        break;
    default:
        indexBytes = 0;
        break;
    }
    // An unknown format has 0 bytes per index: the buffer counts as empty and ignores writes.
    buffer->indexCount = indexBytes ? maxIndices : 0;
    createArrayBuffer(*buffer, maxIndices * indexBytes, usage, GL_ELEMENT_ARRAY_BUFFER);
}

// The MeshBuffer deletes its GL buffers while their context lives.
ApexRenderIndexBuffer::~ApexRenderIndexBuffer() = default;

// The stride parameter is unused: the source is read as tightly packed indices of the buffer's own
// format.
void ApexRenderIndexBuffer::writeData(const void* source, std::uint32_t, std::uint32_t first, std::uint32_t count) {
    if (skipWrite(owner))
        return;
    TimerScope timer(PerfHUD::timerApexOther);
    // clip shortens count here, so the copy below stays inside the buffer.
    if (replication > 1 || !source || indexBytes == 0 || !clip(maxIndices, first, count) || !buffer->indexBuffer)
        return;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer->indexBuffer);
    auto* mapped = static_cast<std::uint8_t*>(glMapBuffer(GL_ELEMENT_ARRAY_BUFFER, GL_WRITE_ONLY));
    if (mapped) {
        std::memcpy(mapped + first * indexBytes, source, static_cast<std::size_t>(count) * indexBytes);
        glUnmapBuffer(GL_ELEMENT_ARRAY_BUFFER);
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// Returns the indices widened to 32 bits, or an empty list when there is no GL buffer. After
// replicate the list includes the copies.
std::vector<std::uint32_t> ApexRenderIndexBuffer::readIndices() const {
    std::vector<std::uint32_t> out;
    if (!buffer->indexBuffer || !hasGLBuffers())
        return out;
    const std::uint32_t size = buffer->indexType == GL_UNSIGNED_BYTE    ? 1
                               : buffer->indexType == GL_UNSIGNED_SHORT ? 2
                                                                        : 4;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(buffer->indexCount) * size);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer->indexBuffer);
    glGetBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, bytes.size(), bytes.data());
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    for (std::uint32_t i = 0; i < buffer->indexCount; ++i) {
        // Starts at 0 because only the low one, two or four bytes are filled in; this relies on a
        // little-endian machine.
        std::uint32_t v = 0;
        std::memcpy(&v, &bytes[i * size], size);
        out.push_back(v);
    }
    return out;
}

// Repeats the index list count times, to go with the replicated vertices. A second call, or a
// count below 2, changes nothing.
void ApexRenderIndexBuffer::replicate(std::uint32_t count) {
    if (replication >= 2 || count < 2 || indexBytes == 0 || !buffer->indexBuffer)
        return;
    std::vector<std::uint32_t> indices = readIndices();
    std::uint32_t largest = 0;
    for (std::uint32_t v : indices)
        largest = std::max(largest, v);
    // Byte indices cannot number the copies: they become 16-bit ones.
    const std::uint32_t size = indexBytes == 1 ? 2 : indexBytes;
    std::vector<std::uint8_t> bytes(indices.size() * count * size);
    std::size_t at = 0;
    for (std::uint32_t c = 0; c < count; ++c)
        for (std::uint32_t v : indices) {
            std::uint32_t value = v + c * (largest + 1);
            // Stores the low bytes of the value, again in little-endian order.
            std::memcpy(&bytes[at], &value, size);
            at += size;
        }
    // The name, count, type and index size have to change together, since readIndices and the draw
    // pass take the width of an index from indexType.
    buffer->indexBuffer = replaceBuffer(buffer->indexBuffer, GL_ELEMENT_ARRAY_BUFFER, bytes, usage);
    buffer->indexCount = static_cast<std::uint32_t>(indices.size()) * count;
    buffer->indexType = size == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
    indexBytes = size;
    replication = count;
}

// ---- Bone buffer ----

ApexRenderBoneBuffer::ApexRenderBoneBuffer(const NxUserRenderBoneBufferDesc& desc) : maxBones(desc.maxBones) {
    // Only format 1 gets storage. For any other the matrix list stays empty, and the draw pass
    // then finds no bones to upload.
    if (desc.format == 1) {
        matrixSize = 64;
        matrices.assign(static_cast<std::size_t>(maxBones) * 16, 0.0f);
    }
}

ApexRenderBoneBuffer::~ApexRenderBoneBuffer() = default;

void ApexRenderBoneBuffer::writeData(std::uint32_t semantic, const void* source, std::uint32_t stride,
                                     std::uint32_t first, std::uint32_t count) {
    if (skipWrite(owner))
        return;
    TimerScope timer(PerfHUD::timerApexOther);
    // Only poses are kept; a buffer without matrices ignores writes.
    if (semantic != 0 || matrices.empty() || !source || !clip(maxBones, first, count))
        return;
    const auto* src = static_cast<const std::uint8_t*>(source);
    for (std::uint32_t i = 0; i < count; ++i) {
        float in[12];
        // Reads 48 bytes per bone; the stride may be larger, and what lies between is skipped.
        std::memcpy(in, src + static_cast<std::size_t>(i) * stride, sizeof in);
        float* m = &matrices[static_cast<std::size_t>(first + i) * 16];
        // The source has the rotation row by row and then the translation, and the target is
        // column-major: in[1], in row 0 and column 1, goes to m[4].
        m[0] = in[0], m[4] = in[1], m[8] = in[2];
        m[1] = in[3], m[5] = in[4], m[9] = in[5];
        m[2] = in[6], m[6] = in[7], m[10] = in[8];
        m[12] = in[9], m[13] = in[10], m[14] = in[11];
        // Completes the bottom row, which the source does not carry.
        m[3] = m[7] = m[11] = 0.0f;
        m[15] = 1.0f;
    }
}

// ---- Culled records ----

ApexCulledRecords::ApexCulledRecords(std::uint32_t count)
    : drawn(count, 1), kept(count, 1), life(count, 0.0f), history(static_cast<std::size_t>(count) * 3, 0.0f) {}

// ---- Instance buffer ----

ApexRenderInstanceBuffer::ApexRenderInstanceBuffer(const NxUserRenderInstanceBufferDesc& desc)
    : ApexCulledRecords(desc.maxInstances), maxInstances(desc.maxInstances) {
    std::copy(std::begin(desc.formats), std::end(desc.formats), formats);
    // Without a pose format there are no records: life is still taken, but the other semantics are
    // ignored and the draw pass is limited to 0 instances.
    if (formats[0] != 0)
        records.assign(static_cast<std::size_t>(maxInstances) * 16, 0.0f);
}

ApexRenderInstanceBuffer::~ApexRenderInstanceBuffer() = default;

// Makes the visibility found during this frame's position write the selection for the next one.
// Run without a position write in between, it would bring back older flags.
void ApexRenderInstanceBuffer::endFrame() {
    std::swap(drawn, kept);
    liveCount = 0;
}

void ApexRenderInstanceBuffer::writeData(std::uint32_t semantic, const void* source, std::uint32_t stride,
                                         std::uint32_t first, std::uint32_t count) {
    bindBufferVariables();
    if (!apexBufferSettings.meshWrite || skipWrite(owner) || !source || !clip(maxInstances, first, count))
        return;
    TimerScope timer(PerfHUD::timerApexInstance);
    const auto* src = static_cast<const std::uint8_t*>(source);
    auto value = [&](std::uint32_t i, std::uint32_t k) { return readFloat(src + static_cast<std::size_t>(i) * stride + k * 4); };
    auto record = [&](std::uint32_t slot) { return &records[static_cast<std::size_t>(slot) * 16]; };
    // Life comes first in a frame: it decides which records get a slot in the later writes. The
    // counting condition is the same as theirs, so liveCount equals the number of slots they fill.
    if (semantic == 4) {
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t p = first + i;
            life[p] = value(i, 0);
            if (life[p] > 0.0f && drawn[p])
                ++liveCount;
        }
        return;
    }
    if (records.empty())
        return;
    switch (semantic) {
    case 0:
        cullAndForEachDrawn(
            *this, first, count, apexBufferSettings.meshCullAngle,
            [&](std::uint32_t i, float at[3]) {
                // The translation follows the nine rotation values in the source.
                for (std::uint32_t k = 0; k < 3; ++k)
                    at[k] = value(i, 9 + k);
            },
            [&](std::uint32_t i, std::uint32_t p, std::uint32_t slot, bool inView) {
                float* r = record(slot);
                if (inView) {
                    // Two columns of the rotation go to r[0] to r[2] and r[4] to r[6]. The third,
                    // source values 2, 5 and 8, is not stored: its place in the record takes
                    // semantic 3, and the fourth element of the first three columns takes semantic
                    // 1. The last element carries the life instead of the usual 1.
                    r[0] = value(i, 0), r[1] = value(i, 3), r[2] = value(i, 6);
                    r[4] = value(i, 1), r[5] = value(i, 4), r[6] = value(i, 7);
                    r[12] = value(i, 9), r[13] = value(i, 10), r[14] = value(i, 11);
                    r[15] = life[p];
                } else {
                    // Only the y coordinate is replaced; the rest of the slot keeps its earlier
                    // contents.
                    r[13] = parked;
                }
            });
        break;
    case 3: {
        // The share of the past in the mix: 0 turns the smoothing off, and 0.9 takes a tenth of
        // the new value at each write.
        const float fade = apexBufferSettings.meshFade;
        forEachDrawn(*this, first, count, [&](std::uint32_t i, std::uint32_t p, std::uint32_t slot) {
            // The history belongs to the record p and not to its slot, because slots shift when an
            // earlier record dies or leaves the view.
            float* h = &history[static_cast<std::size_t>(p) * 3];
            for (std::uint32_t k = 0; k < 3; ++k)
                record(slot)[8 + k] = smoothed(h[k], value(i, k), life[p], fade, 1.0f - fade);
        });
        break;
    }
    case 1:
        forEachDrawn(*this, first, count, [&](std::uint32_t i, std::uint32_t, std::uint32_t slot) {
            float* r = record(slot);
            r[3] = value(i, 0), r[7] = value(i, 1), r[11] = value(i, 2);
        });
        break;
    default:
        break;
    }
}

// ---- Sprite buffer ----

ApexRenderSpriteBuffer::ApexRenderSpriteBuffer(const NxUserRenderSpriteBufferDesc& desc)
    : ApexCulledRecords(desc.maxSprites), maxSprites(desc.maxSprites), usage(apexGLUsage(desc.hint)),
      buffer(new MeshBuffer) {
    std::copy(std::begin(desc.formats), std::end(desc.formats), formats);
    struct Row {
        std::uint32_t semantic, size, flag;
    };
    // The order of the rows is the order in the vertex. With all five present the offsets are 0,
    // 12, 24, 28 and 32 and the stride is 36; with only semantics 3 and 6 requested they are 0, 12
    // for the index and 16, with stride 20.
    static const Row rows[] = {{3, 12, 0x1}, {4, 12, 0x40}, {5, 4, 0x80}, {6, 4, 0x10}, {8, 4, 0x8}};
    std::uint32_t offset = 0;
    for (const Row& row : rows) {
        // The sprite index is always laid out: the position write fills it.
        if (row.semantic != 5 && formats[row.semantic] == 0)
            continue;
        offsets[row.semantic] = offset;
        sizes[row.semantic] = row.size;
        attributeFlags |= row.flag;
        offset += row.size;
    }
    stride = offset;
    MeshBuffer& b = *buffer;
    b.stride = stride;
    if (sizes[3])
        b.positionSize = 3, b.positionOffset = offsets[3];
    if (sizes[4])
        b.tangentSize = 3, b.tangentType = GL_FLOAT, b.tangentOffset = offsets[4];
    // The sprite index travels as a one-component binormal, as semantic 4 above travels as the
    // tangent.
    b.binormalSize = 1, b.binormalType = GL_FLOAT, b.binormalOffset = offsets[5];
    // Writes go to this copy in memory and reach GL only in upload, so the layer can write
    // semantic after semantic without mapping the buffer.
    staging.assign(static_cast<std::size_t>(maxSprites) * stride, 0);
    createArrayBuffer(b, maxSprites * stride, usage, GL_ARRAY_BUFFER);
}

// The MeshBuffer deletes its GL buffers while their context lives.
ApexRenderSpriteBuffer::~ApexRenderSpriteBuffer() = default;

void ApexRenderSpriteBuffer::writeData(std::uint32_t semantic, const void* source, std::uint32_t sourceStride,
                                       std::uint32_t first, std::uint32_t count) {
    bindBufferVariables();
    // A semantic that was not requested at creation has size 0 and is ignored here.
    if (!apexBufferSettings.spriteWrite || skipWrite(owner) || buffer.isNull() || semantic >= NX_SPRITE_SEMANTICS ||
        sizes[semantic] == 0 || !source)
        return;
    if (staging.empty()) {
        errorLog.write("glMapBufferARB failed!\n");
        return;
    }
    if (!clip(maxSprites, first, count))
        return;
    TimerScope timer(PerfHUD::timerApexSprite);
    const auto* src = static_cast<const std::uint8_t*>(source);
    auto in = [&](std::uint32_t i) { return src + static_cast<std::size_t>(i) * sourceStride; };
    auto slotAt = [&](std::uint32_t slot) { return staging.data() + static_cast<std::size_t>(slot) * stride; };
    switch (semantic) {
    case 6:
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t p = first + i;
            const float v = readFloat(in(i));
            if (v > 0.0f && drawn[p]) {
                life[p] = v;
                // Counts up across life writes until endFrame clears it.
                ++writtenCount;
            }
        }
        break;
    case 3:
        cullAndForEachDrawn(
            *this, first, count, apexBufferSettings.spriteCullAngle,
            [&](std::uint32_t i, float at[3]) {
                for (std::uint32_t k = 0; k < 3; ++k)
                    at[k] = readFloat(in(i) + k * 4);
            },
            [&](std::uint32_t i, std::uint32_t p, std::uint32_t slot, bool inView) {
                std::uint8_t* out = slotAt(slot);
                if (inView) {
                    std::memcpy(out + offsets[3], in(i), 12);
                    // Life enters the vertex here, since the life write itself only records the
                    // value.
                    if (sizes[6])
                        writeFloat(out + offsets[6], life[p]);
                    // Stores the record number and not the slot, so a sprite keeps its number
                    // while the packing around it changes. A float holds such numbers exactly up
                    // to 16777216.
                    writeFloat(out + offsets[5], static_cast<float>(p));
                } else {
                    // Replaces only x, which is enough to move the point away; the other bytes of
                    // the slot are left as they were.
                    writeFloat(out + offsets[3], parked);
                }
            });
        break;
    case 4:
        forEachDrawn(*this, first, count, [&](std::uint32_t i, std::uint32_t p, std::uint32_t slot) {
            // Kept per record for the same reason as in the instance buffer. The two weights are
            // those the sprite pass set when it last drew this buffer.
            float* h = &history[static_cast<std::size_t>(p) * 3];
            for (std::uint32_t k = 0; k < 3; ++k)
                writeFloat(slotAt(slot) + offsets[4] + k * 4,
                           smoothed(h[k], readFloat(in(i) + k * 4), life[p], previousWeight, newWeight));
        });
        break;
    default:
        forEachDrawn(*this, first, count, [&](std::uint32_t i, std::uint32_t, std::uint32_t slot) {
            std::memcpy(slotAt(slot) + offsets[semantic], in(i), sizes[semantic]);
        });
        break;
    }
    // Refreshed after each write. The cap keeps upload and the draw inside the buffer even if life
    // was written more than once in a frame.
    uploadCount = std::min(writtenCount, maxSprites);
    firstSprite = 0;
}

void ApexRenderSpriteBuffer::upload() {
    if (skipWrite(owner) || !buffer->vertexBuffer)
        return;
    TimerScope timer(PerfHUD::timerVboMapping);
    glBindBuffer(GL_ARRAY_BUFFER, buffer->vertexBuffer);
    // Sends only the packed front part: 50 sprites with stride 36 make 1800 bytes, however large
    // the buffer is.
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(firstSprite) * stride,
                    static_cast<GLsizeiptr>(uploadCount) * stride, staging.data() + static_cast<std::size_t>(firstSprite) * stride);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void ApexRenderSpriteBuffer::setDefaultAttributes() {
    // These are GL current values, used for an attribute only while no array supplies it.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glNormal3f(1.0f, 1.0f, 1.0f);
    glMultiTexCoord1f(GL_TEXTURE2, 1.0f);
    glMultiTexCoord1f(GL_TEXTURE3, 1.0f);
    glMultiTexCoord3f(GL_TEXTURE4, 0.0f, 0.0f, 0.0f);
    glMultiTexCoord1f(GL_TEXTURE5, 0.0f);
}

// Same exchange of flags as for instances. With uploadCount at 0 a further draw is skipped until
// new data is written.
void ApexRenderSpriteBuffer::endFrame() {
    std::swap(drawn, kept);
    writtenCount = 0;
    uploadCount = 0;
}

// ---- Render resource ----

ApexRenderResource::ApexRenderResource(const NxUserRenderResourceDesc& desc)
    : firstVertex(desc.firstVertex), vertexCount(desc.numVerts),
      indexBuffer(static_cast<ApexRenderIndexBuffer*>(desc.indexBuffer)), firstIndex(desc.firstIndex),
      indexCount(desc.numIndices), boneBuffer(static_cast<ApexRenderBoneBuffer*>(desc.boneBuffer)),
      firstBone(desc.firstBone), boneCount(desc.numBones),
      instanceBuffer(static_cast<ApexRenderInstanceBuffer*>(desc.instanceBuffer)), firstInstance(desc.firstInstance),
      instanceCount(desc.numInstances), spriteBuffer(static_cast<ApexRenderSpriteBuffer*>(desc.spriteBuffer)),
      firstSprite(desc.firstSprite), spriteCount(desc.numSprites), material(desc.material),
      primitive(desc.primitives) {
    // Null entries are dropped, so the first element is the first buffer actually supplied, the
    // one the draw pass binds.
    for (NxUserRenderVertexBuffer* vb : desc.vertexBuffers)
        if (vb)
            vertexBuffers.push_back(static_cast<ApexRenderVertexBuffer*>(vb));
    // owner is a plain pointer that the writes follow. A buffer shared by several resources
    // answers to the last one created, and it must not be written once that resource is gone.
    for (ApexRenderVertexBuffer* vb : vertexBuffers)
        vb->owner = this;
    if (indexBuffer)
        indexBuffer->owner = this;
    if (boneBuffer)
        boneBuffer->owner = this;
    if (instanceBuffer)
        instanceBuffer->owner = this;
    if (spriteBuffer)
        spriteBuffer->owner = this;
}

// The buffers are the layer's: it releases them through the manager.
ApexRenderResource::~ApexRenderResource() = default;

std::uint32_t ApexRenderResource::glPrimitive() const {
    switch (primitive) {
    case NX_PRIM_TRIANGLES:
        return GL_TRIANGLES;
    case NX_PRIM_TRIANGLE_STRIP:
        return GL_TRIANGLE_STRIP;
    case NX_PRIM_LINES:
        return GL_LINES;
    case NX_PRIM_LINE_STRIP:
        return GL_LINE_STRIP;
    case NX_PRIM_POINTS:
    case NX_PRIM_POINT_SPRITES:
        return GL_POINTS;
    default:
        return 0;
    }
}

// ---- Manager ----

NxUserRenderVertexBuffer* ApexResourceManager::createVertexBuffer(const NxUserRenderVertexBufferDesc& desc) {
    // The new object belongs to the layer until it hands it back to the matching release function;
    // the other create functions work the same way.
    return new ApexRenderVertexBuffer(desc);
}
void ApexResourceManager::releaseVertexBuffer(NxUserRenderVertexBuffer* buffer) {
    // Deletes through the interface type, which therefore needs a virtual destructor; this holds
    // for each release function below.
    delete buffer;
}
NxUserRenderIndexBuffer* ApexResourceManager::createIndexBuffer(const NxUserRenderIndexBufferDesc& desc) {
    return new ApexRenderIndexBuffer(desc);
}
void ApexResourceManager::releaseIndexBuffer(NxUserRenderIndexBuffer* buffer) {
    delete buffer;
}
NxUserRenderBoneBuffer* ApexResourceManager::createBoneBuffer(const NxUserRenderBoneBufferDesc& desc) {
    return new ApexRenderBoneBuffer(desc);
}
void ApexResourceManager::releaseBoneBuffer(NxUserRenderBoneBuffer* buffer) {
    delete buffer;
}
NxUserRenderInstanceBuffer* ApexResourceManager::createInstanceBuffer(const NxUserRenderInstanceBufferDesc& desc) {
    return new ApexRenderInstanceBuffer(desc);
}
void ApexResourceManager::releaseInstanceBuffer(NxUserRenderInstanceBuffer* buffer) {
    delete buffer;
}
NxUserRenderSpriteBuffer* ApexResourceManager::createSpriteBuffer(const NxUserRenderSpriteBufferDesc& desc) {
    return new ApexRenderSpriteBuffer(desc);
}
void ApexResourceManager::releaseSpriteBuffer(NxUserRenderSpriteBuffer* buffer) {
    delete buffer;
}
NxUserRenderResource* ApexResourceManager::createResource(const NxUserRenderResourceDesc& desc) {
    return new ApexRenderResource(desc);
}
void ApexResourceManager::releaseResource(NxUserRenderResource* resource) {
    // Frees the resource alone; its buffers each come back through their own release call.
    delete resource;
}

} // namespace zv
