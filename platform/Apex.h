#pragma once
// The destruction and emitter layer.
//
// A small SDK of ours beside the rigid-body layer (platform/PhysicsSdk.h):
// one SDK object created over the physics SDK, one scene over a physics
// scene, and modules made by name. It draws nothing itself: it asks the
// program for every buffer through the render resource manager handed to it
// and writes its geometry into them, and hands the filled render resources
// to the program's renderer when asked to dispatch.
//
//     NxApexSDK* sdk = NxCreateApexSDK(desc);           // desc names the program's services
//     NxApexScene* scene = sdk->createScene(sceneDesc); // over the physics scene
//     NxModule* destructible = sdk->createModule("Destructible");
//     void* asset = sdk->getNamedResourceProvider()->getResource("DestructibleAsset", "base/apex/crate.pda");
//     ...
//     scene->simulate(dt);   // steps the physics scene and the emitters' particles
//     scene->fetchResults(true, &error);
//
// Assets are named and asked for through the program's resource callback,
// which opens the file and hands the module a read stream; the provider keeps
// each answer until it is released.
//
// Modules: "Destructible" and "Emitter". A destructible asset is a set of
// pre-split convex chunks; its actor keeps them joined in one rigid body
// (static unless created dynamic) until the damage it has taken exceeds the
// asset's limit, and then every chunk becomes a rigid body of its own that
// flies apart and comes to rest. The emitter module makes impact emitters
// (bursts of sprites by impact-set name), ground emitters (sprites on the
// ground around a point, by material) and simple emitters (a steady stream).
// Other module names are not part of this layer: createModule answers null.
//
// File formats, little-endian:
//   destructible asset (.pda): "ZVDA", u32 version 1, f32 damage limit,
//     u32 name length + bytes (material name), u32 chunk count (1-4096), then
//     per chunk u32 point count (4-1024) and the points (3 f32 each), u32
//     triangle count (1-4096) and the triangles (3 u16 point indices each).
//   render mesh (.arm): the same with "ZVRM" and exactly one chunk.
//   emitter asset (.iea, .gea, .aea): "ZVEA", u32 version 1, u32 set count
//     (1-64), per set u32 name length (at most 64) + bytes, u32 sprites per
//     burst (at most 1024), f32 speed, f32 life in seconds, f32 rate per
//     second (steady emitters).
// A short or malformed stream gives no asset and one report on the SDK's
// output stream naming the asset and the fault.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/PhysicsSdk.h"

// ---- Program-supplied services ----

// A read stream over an asset file.
class NxStream {
public:
    virtual ~NxStream() = default;
    virtual std::uint8_t readByte() const = 0;
    virtual std::uint16_t readWord() const = 0;
    virtual std::uint32_t readDword() const = 0;
    virtual float readFloat() const = 0;
    virtual double readDouble() const = 0;
    virtual void readBuffer(void* buffer, std::uint32_t size) const = 0;
    virtual NxStream& storeByte(std::uint8_t value) = 0;
    virtual NxStream& storeWord(std::uint16_t value) = 0;
    virtual NxStream& storeDword(std::uint32_t value) = 0;
    virtual NxStream& storeFloat(float value) = 0;
    virtual NxStream& storeDouble(double value) = 0;
    virtual NxStream& storeBuffer(const void* buffer, std::uint32_t size) = 0;
    // False once a read ran past the end of the data.
    virtual bool isGood() const { return true; }
};

// Everything the layer refers to by name is asked of the program here.
class NxResourceCallback {
public:
    virtual ~NxResourceCallback() = default;
    virtual void* requestResource(const char* nameSpace, const char* name) = 0;
    virtual void releaseResource(const char* nameSpace, const char* name, void* resource) = 0;
};

// Data format codes of the render buffer descriptions.
enum NxRenderDataFormat : std::uint32_t {
    NX_FORMAT_UNSPECIFIED = 0,
    NX_FORMAT_UBYTE1 = 1,
    NX_FORMAT_UBYTE4 = 4,
    NX_FORMAT_USHORT1 = 5,
    NX_FORMAT_USHORT4 = 8,
    NX_FORMAT_UINT1 = 13,
    NX_FORMAT_UINT4 = 16,
    NX_FORMAT_FLOAT1 = 17,
    NX_FORMAT_FLOAT2 = 18,
    NX_FORMAT_FLOAT3 = 19,
    NX_FORMAT_FLOAT4 = 20,
    NX_FORMAT_FLOAT3x4 = 21,
};
enum NxRenderIndexFormat : std::uint32_t { NX_INDEX_UBYTE = 1, NX_INDEX_USHORT = 2, NX_INDEX_UINT = 3 };
enum NxRenderBufferHint : std::uint32_t { NX_HINT_STATIC = 0, NX_HINT_DYNAMIC = 1, NX_HINT_STREAMING = 2 };
enum NxRenderPrimitive : std::uint32_t {
    NX_PRIM_TRIANGLES = 1,
    NX_PRIM_TRIANGLE_STRIP = 2,
    NX_PRIM_LINES = 3,
    NX_PRIM_LINE_STRIP = 4,
    NX_PRIM_POINTS = 5,
    NX_PRIM_POINT_SPRITES = 6,
};

// Semantics. Vertex: 0 position, 1 normal, 2 tangent, 3 binormal, 4 colour,
// 5 texture coordinates, 9 bone indices, 10 bone weights. Sprite: 3
// position, 4 colour, 5 index, 6 life, 8 size. Instance: 0 pose, 1 scale,
// 3 colour, 4 life. Bone: 0 pose.
constexpr std::uint32_t NX_VERTEX_SEMANTICS = 11;
constexpr std::uint32_t NX_SPRITE_SEMANTICS = 9;
constexpr std::uint32_t NX_INSTANCE_SEMANTICS = 7;

struct NxUserRenderVertexBufferDesc {
    std::uint32_t maxVerts = 0;
    std::uint32_t hint = NX_HINT_STATIC;
    std::uint32_t formats[NX_VERTEX_SEMANTICS] = {};
};
struct NxUserRenderIndexBufferDesc {
    std::uint32_t maxIndices = 0;
    std::uint32_t hint = NX_HINT_STATIC;
    std::uint32_t format = NX_INDEX_USHORT;
};
struct NxUserRenderBoneBufferDesc {
    std::uint32_t maxBones = 0;
    std::uint32_t hint = NX_HINT_DYNAMIC;
    std::uint32_t format = 1; // 1: 3x4 float poses
};
struct NxUserRenderInstanceBufferDesc {
    std::uint32_t maxInstances = 0;
    std::uint32_t hint = NX_HINT_DYNAMIC;
    std::uint32_t formats[NX_INSTANCE_SEMANTICS] = {};
};
struct NxUserRenderSpriteBufferDesc {
    std::uint32_t maxSprites = 0;
    std::uint32_t hint = NX_HINT_DYNAMIC;
    std::uint32_t formats[NX_SPRITE_SEMANTICS] = {};
};

class NxUserRenderVertexBuffer {
public:
    virtual ~NxUserRenderVertexBuffer() = default;
    virtual void writeData(std::uint32_t semantic, const void* source, std::uint32_t stride, std::uint32_t first,
                           std::uint32_t count) = 0;
};
class NxUserRenderIndexBuffer {
public:
    virtual ~NxUserRenderIndexBuffer() = default;
    virtual void writeData(const void* source, std::uint32_t stride, std::uint32_t first, std::uint32_t count) = 0;
};
class NxUserRenderBoneBuffer {
public:
    virtual ~NxUserRenderBoneBuffer() = default;
    virtual void writeData(std::uint32_t semantic, const void* source, std::uint32_t stride, std::uint32_t first,
                           std::uint32_t count) = 0;
};
class NxUserRenderInstanceBuffer {
public:
    virtual ~NxUserRenderInstanceBuffer() = default;
    virtual void writeData(std::uint32_t semantic, const void* source, std::uint32_t stride, std::uint32_t first,
                           std::uint32_t count) = 0;
};
class NxUserRenderSpriteBuffer {
public:
    virtual ~NxUserRenderSpriteBuffer() = default;
    virtual void writeData(std::uint32_t semantic, const void* source, std::uint32_t stride, std::uint32_t first,
                           std::uint32_t count) = 0;
};

struct NxUserRenderResourceDesc {
    std::vector<NxUserRenderVertexBuffer*> vertexBuffers;
    std::uint32_t firstVertex = 0, numVerts = 0;
    NxUserRenderIndexBuffer* indexBuffer = nullptr;
    std::uint32_t firstIndex = 0, numIndices = 0;
    NxUserRenderBoneBuffer* boneBuffer = nullptr;
    std::uint32_t firstBone = 0, numBones = 0;
    NxUserRenderInstanceBuffer* instanceBuffer = nullptr;
    std::uint32_t firstInstance = 0, numInstances = 0;
    NxUserRenderSpriteBuffer* spriteBuffer = nullptr;
    std::uint32_t firstSprite = 0, numSprites = 0;
    void* material = nullptr;
    std::uint32_t primitives = NX_PRIM_TRIANGLES;
};

class NxUserRenderResource {
public:
    virtual ~NxUserRenderResource() = default;
    virtual void setVertexRange(std::uint32_t first, std::uint32_t count) = 0;
    virtual void setIndexRange(std::uint32_t first, std::uint32_t count) = 0;
    virtual void setBoneRange(std::uint32_t first, std::uint32_t count) = 0;
    virtual void setInstanceRange(std::uint32_t first, std::uint32_t count) = 0;
    virtual void setSpriteRange(std::uint32_t first, std::uint32_t count) = 0;
    virtual void setMaterial(void* material) = 0;
    virtual std::uint32_t getVertexBufferCount() const = 0;
    virtual NxUserRenderVertexBuffer* getVertexBuffer(std::uint32_t index) const = 0;
    virtual NxUserRenderIndexBuffer* getIndexBuffer() const = 0;
    virtual NxUserRenderBoneBuffer* getBoneBuffer() const = 0;
    virtual NxUserRenderInstanceBuffer* getInstanceBuffer() const = 0;
    virtual NxUserRenderSpriteBuffer* getSpriteBuffer() const = 0;
};

// The program makes every buffer and resource the layer draws with.
class NxUserRenderResourceManager {
public:
    virtual ~NxUserRenderResourceManager() = default;
    virtual NxUserRenderVertexBuffer* createVertexBuffer(const NxUserRenderVertexBufferDesc& desc) = 0;
    virtual void releaseVertexBuffer(NxUserRenderVertexBuffer* buffer) = 0;
    virtual NxUserRenderIndexBuffer* createIndexBuffer(const NxUserRenderIndexBufferDesc& desc) = 0;
    virtual void releaseIndexBuffer(NxUserRenderIndexBuffer* buffer) = 0;
    virtual NxUserRenderBoneBuffer* createBoneBuffer(const NxUserRenderBoneBufferDesc& desc) = 0;
    virtual void releaseBoneBuffer(NxUserRenderBoneBuffer* buffer) = 0;
    virtual NxUserRenderInstanceBuffer* createInstanceBuffer(const NxUserRenderInstanceBufferDesc& desc) = 0;
    virtual void releaseInstanceBuffer(NxUserRenderInstanceBuffer* buffer) = 0;
    virtual NxUserRenderSpriteBuffer* createSpriteBuffer(const NxUserRenderSpriteBufferDesc& desc) = 0;
    virtual void releaseSpriteBuffer(NxUserRenderSpriteBuffer* buffer) = 0;
    virtual NxUserRenderResource* createResource(const NxUserRenderResourceDesc& desc) = 0;
    virtual void releaseResource(NxUserRenderResource* resource) = 0;
    virtual std::uint32_t getMaxBonesForMaterial(void* material) = 0;
};

// One draw: the resource and its local-to-world transform with the inverse,
// each a 3x3 rotation row by row followed by the translation.
struct NxApexRenderContext {
    NxUserRenderResource* renderResource = nullptr;
    float local2world[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    float world2local[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
};

class NxUserRenderer {
public:
    virtual ~NxUserRenderer() = default;
    virtual void renderResource(const NxApexRenderContext& context) = 0;
};

// Something of the layer that draws: its buffers are written by
// updateRenderResources and handed to a renderer by dispatchRenderResources,
// both between lock and unlock.
class NxApexRenderable {
public:
    virtual ~NxApexRenderable() = default;
    virtual void lockRenderResources() {}
    virtual void unlockRenderResources() {}
    virtual void updateRenderResources(bool rewriteBuffers = false) = 0;
    virtual void dispatchRenderResources(NxUserRenderer& renderer) = 0;
    // World bounds of what it draws; empty (min above max) when nothing.
    virtual NxBounds3 getBounds() const = 0;
};

// Answers the ground material (0 and up, or 666 for none) of points.
struct NxMaterialLookupRequest {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    std::uint32_t materialIndex = 666;
};
class NxMaterialLookupCallback {
public:
    virtual ~NxMaterialLookupCallback() = default;
    virtual void lookupMaterials(std::uint32_t count, NxMaterialLookupRequest* requests) = 0;
};

// ---- SDK ----

class NxApexSDK;
class NxApexScene;

struct NxApexSDKDesc {
    std::uint32_t reserved = 0;
    NxUserAllocator* allocator = nullptr;
    NxUserRenderResourceManager* renderResourceManager = nullptr;
    NxUserOutputStream* outputStream = nullptr;
    NxPhysicsSDK* physXSDK = nullptr;
    NxCookingInterface* cooking = nullptr;
    NxResourceCallback* resourceCallback = nullptr;
    std::uint32_t physXSDKVersion = 0;
    std::uint32_t reserved2 = 0;
    const char* wireframeMaterial = nullptr;
    const char* solidShadedMaterial = nullptr;
};

struct NxApexSceneDesc {
    std::uint32_t reserved = 0;
    NxScene* scene = nullptr;
    std::uint32_t mask = 0xFFFFFFFFu;
    NxVec3 boundsMin{-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
    NxVec3 boundsMax{3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
};

// Named resources, asked of the program's callback on first use and kept
// until released.
class NxResourceProvider {
public:
    // The answer of the callback for that name space and name; the first
    // request asks the callback, later ones give the kept answer. Null stays
    // null and is asked again next time.
    void* getResource(const char* nameSpace, const char* name);
    // Hands the kept answer back to the callback and forgets it.
    void releaseResource(const char* nameSpace, const char* name);
    // Remembers a name to be loaded by forceLoadAssets.
    void addPending(const char* nameSpace, const char* name);
    // Loads one pending name; the number still pending.
    std::uint32_t forceLoadAssets();
    // Releases everything still kept.
    void releaseAll();

private:
    friend class NxApexSDK;
    friend NxApexSDK* NxCreateApexSDK(const NxApexSDKDesc&, std::uint32_t*, std::uint32_t);
    struct Entry {
        std::string nameSpace, name;
        void* resource = nullptr;
    };
    NxResourceCallback* mCallback = nullptr;
    std::vector<Entry> mEntries;
    std::vector<Entry> mPending;
};

class NxModule {
public:
    virtual ~NxModule() = default;
    virtual const char* getName() const = 0;
    virtual void init(const void* moduleDesc) { (void)moduleDesc; }
    // A setting of the module; the layer keeps it.
    virtual void setIntValue(std::uint32_t parameterIndex, std::uint32_t value) { (void)parameterIndex, (void)value; }
    virtual void setLODUnitCost(float) {}
    virtual void setLODBenefitValue(float) {}
    NxApexSDK& getSdk() const { return *mSdk; }

protected:
    friend class NxApexSDK;
    NxApexSDK* mSdk = nullptr;
};

class NxApexActor {
public:
    virtual ~NxApexActor() = default;
    virtual void release() = 0;
    virtual NxApexRenderable* getRenderable() { return nullptr; }
};

class NxApexAsset {
public:
    virtual ~NxApexAsset() = default;
    virtual void release() = 0;
    virtual const char* getName() const { return mName.c_str(); }

protected:
    std::string mName;
};

class NxApexScene {
public:
    NxScene* getPhysXScene() const { return mScene; }
    void setLODResourceBudget(float budget) { mBudget = budget; }
    float getLODResourceBudget() const { return mBudget; }
    void setViewerPosition(const NxVec3& position) { mViewer = position; }
    const NxVec3& getViewerPosition() const { return mViewer; }
    // Steps the physics scene and then the layer's own simulation.
    void simulate(float dt);
    // Fetches the physics scene's results; error gets 0 or the physics error.
    bool fetchResults(bool block, std::uint32_t* errorState);
    NxApexSDK& getSdk() const { return *mSdk; }

    // Actors of the layer's modules in this scene register here so the step
    // reaches them.
    class Steppable {
    public:
        virtual ~Steppable() = default;
        virtual void step(float dt) = 0;
        virtual void afterFetch() {}
        // The scene is being released: forget it.
        virtual void detachScene() = 0;
    };
    void addSteppable(Steppable* steppable);
    void removeSteppable(Steppable* steppable);

private:
    friend class NxApexSDK;
    NxApexScene() = default;
    NxApexSDK* mSdk = nullptr;
    NxScene* mScene = nullptr;
    float mBudget = 0.0f;
    NxVec3 mViewer;
    float mPendingStep = 0.0f;
    std::vector<Steppable*> mSteppables;
};

class NxApexSDK {
public:
    NxApexScene* createScene(const NxApexSceneDesc& desc);
    void releaseScene(NxApexScene* scene);
    // "Destructible" or "Emitter"; null for any other name.
    NxModule* createModule(const char* name);
    void releaseModule(NxModule* module);
    NxResourceProvider* getNamedResourceProvider() { return &mProvider; }
    // A render mesh from its stream; null when the stream does not hold one.
    NxApexAsset* createAsset(NxStream& stream, const char* name);
    void releaseAsset(NxApexAsset& asset);
    // Releases every scene and module, then the SDK.
    void release();

    const NxApexSDKDesc& getDesc() const { return mDesc; }
    NxUserRenderResourceManager* getRenderResourceManager() const { return mDesc.renderResourceManager; }
    NxPhysicsSDK* getPhysXSDK() const { return mDesc.physXSDK; }
    // Reports on the output stream when there is one.
    void report(NxErrorCode code, const std::string& message) const;
    // The module made by that name, null when not made.
    NxModule* findModule(const char* name) const;

private:
    friend NxApexSDK* NxCreateApexSDK(const NxApexSDKDesc&, std::uint32_t*, std::uint32_t);
    NxApexSDK() = default;
    ~NxApexSDK();
    NxApexSDKDesc mDesc;
    NxResourceProvider mProvider;
    std::vector<NxApexScene*> mScenes;
    std::vector<NxModule*> mModules;
};

// Null when the description lacks the physics SDK or names another physics
// version; errorCode (when given) gets 1 then.
NxApexSDK* NxCreateApexSDK(const NxApexSDKDesc& desc, std::uint32_t* errorCode = nullptr,
                           std::uint32_t version = 0);
// The one SDK made, or null.
NxApexSDK* NxGetApexSDK();

// ---- Chunked meshes (the asset formats' common part) ----

// A convex piece: its points (3 floats each) and its triangles.
struct NxChunkMesh {
    std::vector<float> points;
    std::vector<std::uint16_t> triangles;
};

// Reads an asset of the format with that magic; false (and fault set to a
// short description) when the stream is short or malformed.
struct NxChunkedMeshData {
    float damageLimit = 0.0f;
    std::string materialName;
    std::vector<NxChunkMesh> chunks;
};
bool NxReadChunkedMesh(const NxStream& stream, const char magic[4], NxChunkedMeshData& out, std::string& fault);
// Writes the same format into bytes.
void NxWriteChunkedMesh(const char magic[4], const NxChunkedMeshData& data, std::vector<std::uint8_t>& out);

// A stream over bytes in memory (read from the start; stores append).
class NxMemoryStream : public NxStream {
public:
    NxMemoryStream() = default;
    explicit NxMemoryStream(std::vector<std::uint8_t> bytes) : mBytes(std::move(bytes)) {}
    std::uint8_t readByte() const override;
    std::uint16_t readWord() const override;
    std::uint32_t readDword() const override;
    float readFloat() const override;
    double readDouble() const override;
    void readBuffer(void* buffer, std::uint32_t size) const override;
    NxStream& storeByte(std::uint8_t value) override;
    NxStream& storeWord(std::uint16_t value) override;
    NxStream& storeDword(std::uint32_t value) override;
    NxStream& storeFloat(float value) override;
    NxStream& storeDouble(double value) override;
    NxStream& storeBuffer(const void* buffer, std::uint32_t size) override;
    bool isGood() const override { return mGood; }
    const std::vector<std::uint8_t>& bytes() const { return mBytes; }

private:
    std::vector<std::uint8_t> mBytes;
    mutable std::size_t mOffset = 0;
    mutable bool mGood = true;
};

// Streams report overruns through isGood where they can; the readers of this
// layer also stop on absurd counts.
