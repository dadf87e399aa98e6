#pragma once
// Collision meshes cooked from the program's meshes, and their cache files.
//
// Triangle-mesh and convex shapes need cooked collision data. A mesh's
// vertices are welded (chunks share no vertices in the file, so their seams
// would otherwise be open) and cooked; the cooked bytes are kept in a cache
// file next to the mesh, which the next load reads instead of cooking:
//
//     base/props/crate.mesh  ->  base/props/crate.pmsh   triangle mesh
//                            ->  base/props/crate.hull   convex hull
//
// Cache files (little-endian): u32 n, then n bytes of cooked data; a hull
// cache's first byte is the shape's material index, the cooked hull follows.
// A cache whose stated size disagrees with the file, or whose data the SDK
// refuses, counts as missing: the mesh is cooked again and the file
// rewritten. A mesh name shorter than five characters has no cache.
//
//     NxTriangleMeshShapeDesc shape;
//     if (zv::loadTriangleMesh(shape, *mesh, *zv::physicsSdk(), false)) ...
//
// The mesh shapes of the physics descriptions (physics/PhysicsNodeDesc.h)
// load theirs through loadTriangleMesh and loadConvexMesh. Main thread only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Ref.h"
#include "platform/PhysicsSdk.h"

namespace zv {

class FileReadStream;
class Mesh;
class Skeleton;

// ---- Cooked-data buffers ----

// Cooked bytes being produced: values are appended in machine order; the
// block grows by what is missing plus 4096 bytes.
class NvxMemoryWriteBuffer {
public:
    NvxMemoryWriteBuffer() = default;
    ~NvxMemoryWriteBuffer();
    NvxMemoryWriteBuffer(const NvxMemoryWriteBuffer&) = delete;
    NvxMemoryWriteBuffer& operator=(const NvxMemoryWriteBuffer&) = delete;

    void storeByte(std::uint8_t value) { storeBuffer(&value, sizeof value); }
    void storeWord(std::uint16_t value) { storeBuffer(&value, sizeof value); }
    void storeDword(std::uint32_t value) { storeBuffer(&value, sizeof value); }
    void storeFloat(float value) { storeBuffer(&value, sizeof value); }
    void storeDouble(double value) { storeBuffer(&value, sizeof value); }
    void storeBuffer(const void* source, std::size_t size);
    // A write buffer has nothing to read.
    std::uint8_t readByte() const { return 0; }

    // The cache file: u32 byte count, then the bytes. False (not reported)
    // when the file cannot be created.
    bool writeToFile(const std::string& path) const;

    const std::uint8_t* data() const { return mData; }
    std::uint32_t size() const { return mCount; }
    std::uint32_t capacity() const { return mCapacity; }

private:
    std::uint32_t mCount = 0;
    std::uint32_t mCapacity = 0;
    std::uint8_t* mData = nullptr;
};

// A cursor over bytes someone else owns. Reads stop at the end of the bytes:
// a read that does not fit returns 0 (or copies nothing), leaves the cursor
// at the end and marks the buffer failed.
class NvxMemoryReadBuffer {
public:
    NvxMemoryReadBuffer() = default;
    NvxMemoryReadBuffer(const std::uint8_t* data, std::size_t size) : mCursor(data), mLeft(data ? size : 0) {}

    std::uint8_t readByte();
    std::uint16_t readWord();
    std::uint32_t readDword();
    float readFloat();
    double readDouble();
    bool readBuffer(void* destination, std::size_t size);
    // A read buffer takes no stores.
    void storeByte(std::uint8_t) {}

    const std::uint8_t* cursor() const { return mCursor; }
    std::size_t remaining() const { return mLeft; }
    bool failed() const { return mFailed; }

protected:
    void reset(const std::uint8_t* data, std::size_t size) {
        mCursor = data;
        mLeft = data ? size : 0;
        mFailed = false;
    }

private:
    const std::uint8_t* mCursor = nullptr;
    std::size_t mLeft = 0;
    bool mFailed = false;
};

// A cache file's cooked bytes: the u32 count and that many bytes, copied.
// The count must match the bytes that follow it exactly; otherwise the
// buffer is empty, not valid, and fault() says why.
class NvxFileReadBuffer : public NvxMemoryReadBuffer {
public:
    explicit NvxFileReadBuffer(FileReadStream& stream);
    bool isValid() const { return mValid; }
    const std::string& fault() const { return mFault; }

private:
    std::vector<std::uint8_t> mBytes;
    bool mValid = false;
    std::string mFault;
};

// ---- Cache files ----

// The mesh name with its last four characters replaced by "pmsh" or
// "hull"; false (no cache) for a name shorter than five characters.
bool physicsMeshCachePath(const std::string& meshName, std::string& path);
bool convexHullCachePath(const std::string& meshName, std::string& path);

// ---- Welding ----

// Vertices closer than this (squared: 0.0001) become one.
constexpr float weldDistance = 0.01f;

// The welded form of a vertex list. Vertices are taken in order; an
// unclaimed vertex starts a new vertex and claims every later vertex within
// the weld distance, even one an earlier vertex had claimed (the later claim
// wins). A new vertex sits where the last source vertex it took lies.
struct WeldedVertices {
    std::vector<std::uint32_t> remap;   // source vertex -> new vertex
    std::vector<float> positions;       // x, y, z per new vertex
    std::uint32_t count() const { return static_cast<std::uint32_t>(positions.size() / 3); }
};
// positions: x, y, z per vertex. Runs in time proportional to the vertex
// count for meshes whose vertices are spread out (a grid of weld-sized
// cells); non-finite positions never weld.
void weldVertices(const float* positions, std::uint32_t vertexCount, WeldedVertices& out);

// ---- Triangle meshes ----

// The cooking description of a mesh, before the SDK cooks it.
constexpr std::uint32_t meshFlag16BitIndices = 1u << 1;   // NX_MF_16_BIT_INDICES
constexpr std::uint32_t heightFieldAxisNone = 255;
constexpr std::uint32_t heightFieldAxisY = 1;

struct TriangleMeshCooking {
    NxTriangleMeshDesc soup;            // welded points, triangles, materials
    std::uint32_t flags = 0;            // meshFlag16BitIndices up to 65535 vertices
    std::uint32_t triangleStride = 12;  // bytes per triangle: 6 with 16-bit indices
    std::uint32_t pointStride = 12;
    std::uint32_t materialIndexStride = 0; // 2 with per-triangle materials
    float convexEdgeThreshold = 0.001f;
    std::uint32_t heightFieldVerticalAxis = heightFieldAxisNone;
    float heightFieldVerticalExtent = 0.0f;
    std::uint32_t unindexedVertices = 0;
};
// False when the mesh has no vertices or no triangles.
bool describeTriangleMesh(const Mesh& mesh, bool heightField, TriangleMeshCooking& out);

// The shape's material and collision mesh from the mesh's cache, else
// cooked (and the cache written). False when nothing could be made.
bool loadTriangleMesh(NxTriangleMeshShapeDesc& desc, Mesh& mesh, NxPhysicsSDK& sdk, bool heightField);
bool cookTriangleMesh(NxTriangleMeshShapeDesc& desc, Mesh& mesh, NxPhysicsSDK& sdk, bool heightField);

// ---- Convex hulls ----

bool loadConvexMesh(NxConvexShapeDesc& desc, Mesh& mesh, NxPhysicsSDK& sdk);
bool cookConvexMesh(NxConvexShapeDesc& desc, Mesh& mesh, NxPhysicsSDK& sdk);

// ---- Tree branches ----

// A tree's branch geometry as the tree kit hands it over: positions
// (x, y, z each) and, per level of detail, triangle strips of 16-bit indices.
struct TreeBranchGeometry {
    std::vector<float> positions;
    std::vector<std::vector<std::vector<std::uint16_t>>> lodStrips;
};
// Triangles of strips: n indices give n - 2 triangles, every other one
// turned round so that all face the same way; shorter strips give none.
std::vector<std::uint16_t> stripsToTriangles(const std::vector<std::vector<std::uint16_t>>& strips);
// The branch collision mesh of the last level of detail; never cached.
bool cookTreeMesh(NxTriangleMeshShapeDesc& desc, const TreeBranchGeometry& tree, NxPhysicsSDK& sdk);

// ---- Ragdolls ----

// Gives each bone of the skeleton that has no body yet a box around the mesh
// chunk skinned to it (the chunk's first vertex names the bone), in the
// bone's bind space: four fifths of the chunk's bounds, material 4, and the
// matching bounding sphere. False when a chunk has no bone indices.
bool buildRagdollChunks(Skeleton& skeleton, const Mesh& mesh);

} // namespace zv
