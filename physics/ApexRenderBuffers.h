#pragma once
// The buffers the destruction layer (platform/Apex.h) draws with.
//
// The layer asks zv::ApexResourceManager for vertex, index, bone, instance
// and sprite buffers and for render resources that tie them together, and
// writes its geometry into them. Vertex and index data go straight into GL
// buffer objects laid out like a MeshBuffer (anim/MeshBuffer.h); sprites and
// instances stay in memory, are culled against the camera and compacted so
// that only live, drawn ones are handed on, culled ones being parked far
// outside the view (x or y at -10,000,000) rather than removed within the
// frame. Bones are kept as column-major 4x4 matrices.
//
// Attribute placement: vertex semantic 2 on texture unit 4, 3 on unit 5,
// bone weights on unit 6, bone indices on unit 7 (as floats, index + 0.01);
// sprite position, unit 4 (3 floats, smoothed), unit 5 (the sprite's index),
// unit 3 (life) and unit 2.
//
// Writes are skipped while the render batch being filled is the shadow set
// and the owning resource draws sprites. Without GL buffer objects the
// in-memory parts still work and nothing is uploaded.
//
// Main thread, GL context current when buffers are made or uploaded.

#include <cstdint>
#include <vector>

#include "anim/MeshBuffer.h"
#include "core/Ref.h"
#include "platform/Apex.h"

namespace zv {

class ApexRenderResource;

// Bytes of one element of a format code; 0 for 0 and codes above 21.
std::uint32_t apexFormatBytes(std::uint32_t code);
// GL_DYNAMIC_DRAW for 1, GL_STREAM_DRAW for 2, GL_STATIC_DRAW otherwise.
std::uint32_t apexGLUsage(std::uint32_t hint);

// Values behind "apex.sprite.write", "apex.sprite.cullAngle",
// "apex.mesh.write", "apex.mesh.cullAngle" and "apex.mesh.fade".
struct ApexBufferSettings {
    bool spriteWrite = true;
    float spriteCullAngle = 0.7f;
    bool meshWrite = true;
    float meshCullAngle = 0.7f;
    float meshFade = 0.97f;
};
extern ApexBufferSettings apexBufferSettings;

class ApexRenderVertexBuffer : public NxUserRenderVertexBuffer {
public:
    explicit ApexRenderVertexBuffer(const NxUserRenderVertexBufferDesc& desc);
    ~ApexRenderVertexBuffer() override;
    void writeData(std::uint32_t semantic, const void* source, std::uint32_t stride, std::uint32_t first,
                   std::uint32_t count) override;
    // Packs n copies of every vertex one after another (once); with the
    // instance id each vertex gets the copy number + 0.001 as one more float.
    void replicate(std::uint32_t count, bool instanceId);

    ApexRenderResource* owner = nullptr;
    std::uint32_t usage = 0;
    Ref<MeshBuffer> buffer;
    std::uint32_t boneIndexBytes = 2;
    std::uint32_t boneCount = 1;
    std::uint32_t replication = 1;
    std::uint32_t maxVertices = 0;
    // Per semantic: byte offset, stored size (0: not stored), format code.
    std::uint32_t offsets[NX_VERTEX_SEMANTICS] = {};
    std::uint32_t sizes[NX_VERTEX_SEMANTICS] = {};
    std::uint32_t formats[NX_VERTEX_SEMANTICS] = {};
    bool hasInstanceAttribute = false;
    std::uint32_t instanceOffset = 0;
};

class ApexRenderIndexBuffer : public NxUserRenderIndexBuffer {
public:
    explicit ApexRenderIndexBuffer(const NxUserRenderIndexBufferDesc& desc);
    ~ApexRenderIndexBuffer() override;
    void writeData(const void* source, std::uint32_t stride, std::uint32_t first, std::uint32_t count) override;
    // n copies, copy i offset by i x (largest index + 1); byte indices
    // become 16-bit ones. Once.
    void replicate(std::uint32_t count);
    // The indices as the GL buffer holds them now (read back), widened.
    std::vector<std::uint32_t> readIndices() const;

    ApexRenderResource* owner = nullptr;
    std::uint32_t usage = 0;
    Ref<MeshBuffer> buffer;
    std::uint32_t replication = 1;
    std::uint32_t maxIndices = 0;
    std::uint32_t indexBytes = 0; // 1, 2 or 4; 0 for an unknown format
};

class ApexRenderBoneBuffer : public NxUserRenderBoneBuffer {
public:
    explicit ApexRenderBoneBuffer(const NxUserRenderBoneBufferDesc& desc);
    ~ApexRenderBoneBuffer() override;
    void writeData(std::uint32_t semantic, const void* source, std::uint32_t stride, std::uint32_t first,
                   std::uint32_t count) override;

    ApexRenderResource* owner = nullptr;
    // Column-major 4x4 per bone; empty when the format is not 1.
    std::vector<float> matrices;
    std::uint32_t matrixSize = 0;
    std::uint32_t maxBones = 0;
};

// What the instance and the sprite buffers keep of each of their records
// (per instance or sprite): its life, whether it is drawn this frame (as the
// previous frame's culling decided), whether this frame's culling keeps it
// for the next, and three floats of history its smoothed values mix with.
// Only the records drawn and alive are written, packed one after another.
struct ApexCulledRecords {
    explicit ApexCulledRecords(std::uint32_t count);

    std::vector<std::uint8_t> drawn, kept;
    std::vector<float> life;
    std::vector<float> history;
};

class ApexRenderInstanceBuffer : public NxUserRenderInstanceBuffer, public ApexCulledRecords {
public:
    explicit ApexRenderInstanceBuffer(const NxUserRenderInstanceBufferDesc& desc);
    ~ApexRenderInstanceBuffer() override;
    void writeData(std::uint32_t semantic, const void* source, std::uint32_t stride, std::uint32_t first,
                   std::uint32_t count) override;
    void endFrame();

    ApexRenderResource* owner = nullptr;
    std::uint32_t formats[NX_INSTANCE_SEMANTICS] = {};
    std::uint32_t maxInstances = 0;
    // 16 floats per instance, compacted.
    std::vector<float> records;
    std::uint32_t liveCount = 0;
};

class ApexRenderSpriteBuffer : public NxUserRenderSpriteBuffer, public ApexCulledRecords {
public:
    explicit ApexRenderSpriteBuffer(const NxUserRenderSpriteBufferDesc& desc);
    ~ApexRenderSpriteBuffer() override;
    void writeData(std::uint32_t semantic, const void* source, std::uint32_t stride, std::uint32_t first,
                   std::uint32_t count) override;
    void upload();
    void setDefaultAttributes();
    void endFrame();

    ApexRenderResource* owner = nullptr;
    std::uint32_t offsets[NX_SPRITE_SEMANTICS] = {};
    std::uint32_t sizes[NX_SPRITE_SEMANTICS] = {};
    std::uint32_t formats[NX_SPRITE_SEMANTICS] = {};
    std::uint32_t maxSprites = 0;
    std::uint32_t usage = 0;
    Ref<MeshBuffer> buffer;
    std::uint32_t attributeFlags = 0;
    std::uint32_t stride = 0;
    std::uint32_t firstSprite = 0;
    std::uint32_t writtenCount = 0;
    std::uint32_t uploadCount = 0;
    float previousWeight = 0.0f;
    float newWeight = 1.0f;
    std::vector<std::uint8_t> staging;
};

class ApexRenderResource : public NxUserRenderResource {
public:
    explicit ApexRenderResource(const NxUserRenderResourceDesc& desc);
    ~ApexRenderResource() override;
    void setVertexRange(std::uint32_t first, std::uint32_t count) override { firstVertex = first, vertexCount = count; }
    void setIndexRange(std::uint32_t first, std::uint32_t count) override { firstIndex = first, indexCount = count; }
    void setBoneRange(std::uint32_t first, std::uint32_t count) override { firstBone = first, boneCount = count; }
    void setInstanceRange(std::uint32_t first, std::uint32_t count) override {
        firstInstance = first, instanceCount = count;
    }
    void setSpriteRange(std::uint32_t first, std::uint32_t count) override { firstSprite = first, spriteCount = count; }
    void setMaterial(void* m) override { material = m; }
    std::uint32_t getVertexBufferCount() const override { return static_cast<std::uint32_t>(vertexBuffers.size()); }
    // Null for an index not below the count.
    NxUserRenderVertexBuffer* getVertexBuffer(std::uint32_t index) const override {
        return index < vertexBuffers.size() ? vertexBuffers[index] : nullptr;
    }
    NxUserRenderIndexBuffer* getIndexBuffer() const override { return indexBuffer; }
    NxUserRenderBoneBuffer* getBoneBuffer() const override { return boneBuffer; }
    NxUserRenderInstanceBuffer* getInstanceBuffer() const override { return instanceBuffer; }
    NxUserRenderSpriteBuffer* getSpriteBuffer() const override { return spriteBuffer; }
    // The GL primitive of the primitive code; 0 (not drawn) for others.
    std::uint32_t glPrimitive() const;

    std::vector<ApexRenderVertexBuffer*> vertexBuffers;
    std::uint32_t firstVertex = 0, vertexCount = 0;
    ApexRenderIndexBuffer* indexBuffer = nullptr;
    std::uint32_t firstIndex = 0, indexCount = 0;
    ApexRenderBoneBuffer* boneBuffer = nullptr;
    std::uint32_t firstBone = 0, boneCount = 0;
    ApexRenderInstanceBuffer* instanceBuffer = nullptr;
    std::uint32_t firstInstance = 0, instanceCount = 0;
    ApexRenderSpriteBuffer* spriteBuffer = nullptr;
    std::uint32_t firstSprite = 0, spriteCount = 0;
    void* material = nullptr;
    std::uint32_t primitive = NX_PRIM_TRIANGLES;
};

// Makes and frees the buffers and resources above for the layer.
class ApexResourceManager : public NxUserRenderResourceManager {
public:
    ~ApexResourceManager() override = default;
    NxUserRenderVertexBuffer* createVertexBuffer(const NxUserRenderVertexBufferDesc& desc) override;
    void releaseVertexBuffer(NxUserRenderVertexBuffer* buffer) override;
    NxUserRenderIndexBuffer* createIndexBuffer(const NxUserRenderIndexBufferDesc& desc) override;
    void releaseIndexBuffer(NxUserRenderIndexBuffer* buffer) override;
    NxUserRenderBoneBuffer* createBoneBuffer(const NxUserRenderBoneBufferDesc& desc) override;
    void releaseBoneBuffer(NxUserRenderBoneBuffer* buffer) override;
    NxUserRenderInstanceBuffer* createInstanceBuffer(const NxUserRenderInstanceBufferDesc& desc) override;
    void releaseInstanceBuffer(NxUserRenderInstanceBuffer* buffer) override;
    NxUserRenderSpriteBuffer* createSpriteBuffer(const NxUserRenderSpriteBufferDesc& desc) override;
    void releaseSpriteBuffer(NxUserRenderSpriteBuffer* buffer) override;
    NxUserRenderResource* createResource(const NxUserRenderResourceDesc& desc) override;
    void releaseResource(NxUserRenderResource* resource) override;
    std::uint32_t getMaxBonesForMaterial(void*) override { return 50; }
};

// The renderer's APEX passes (scene/Renderer.h), installed into it by
// installApexPasses when the layer starts. Meshes: instanced resources draw
// their live instances (or their whole range without "apex.packBuffers") in
// batches of the hardware's instance limit and skip an empty buffer with
// "apex.earlyOut"; skinned ones load their bones; plain ones draw under their
// world pose; line and point resources draw white without a material.
// Resources without a material take the default (skinned) material. Sprites
// upload and draw their points with their material, smoothed over frames
// when it is a sprite model.
struct ApexDrawSettings {
    bool packBuffers = true;
    bool earlyOut = true;
};
extern ApexDrawSettings apexDrawSettings;
// Counted since the start: resources drawn, instances, instance batches,
// sprite resources.
struct ApexDrawCounts {
    std::uint64_t resources = 0;
    std::uint64_t instances = 0;
    std::uint64_t batches = 0;
    std::uint64_t sprites = 0;
};
extern ApexDrawCounts apexDrawCounts;
struct VisibleSet;
class RenderOptions;
void drawApexMeshList(const VisibleSet& set, const RenderOptions& options, int channel);
void drawApexSpriteList(const VisibleSet& set, const RenderOptions& options, int channel);
void installApexPasses();

} // namespace zv
