#pragma once
// Meshes: the geometry every drawn thing of the world uses.
//
// A mesh is a list of chunks, each one material's worth of triangles with its
// own per-vertex arrays (positions, normals, colours, texture-coordinate
// sets, a tangent frame, bone weights and indices, extra named channels). It
// also carries its bounds and bounding sphere, the named points and settings
// of its .rig sidecar, the collision meshes the physics code cooked from it
// and one GPU buffer per chunk (anim/MeshBuffer.h).
//
// Meshes come from binary .mesh files through the cache:
//
//     zv::Ref<zv::Mesh> crate = zv::Mesh::load("base/props/crate.mesh");
//     if (crate) ... crate->chunk(0).material ...
//
// Code that changes a mesh works on a Mesh::clone. The same binary layout is
// embedded in other streams (a projected decal keeps its clipped mesh in the
// level file) through Mesh::read and Mesh::write.
//
// The mesh file (little-endian, no magic, no version):
//     u32 reserved (0), u32 chunk count, then per chunk:
//     name (zero-terminated), u32 vertex count,
//     u16 has positions [f32 x 3 x vertices], u16 has normals [f32 x 3 x vertices],
//     u16 colour width [f32 x width x vertices],
//     u16 set count, per set: u16 width [f32 x width x vertices],
//     u16 tangent width [...], u16 binormal width [...],
//     u16 bone influences n [f32 weights x n x vertices, i32 bones x n x vertices],
//     u16 channel count, per channel: name, u16 width [f32 x width x vertices],
//     u32 index count, u32 indices.
// The reader checks every count against the bytes left and every index
// against the vertex count: a cut or damaged file is reported and gives no
// mesh.
//
// Ownership: a chunk owns its arrays. A chunk marked shared (a clone made
// with sharing) borrows its geometry arrays from the source mesh, which the
// clone keeps alive; its colours, palette matrices and channels are its own.
// Main thread only.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "anim/PhysicsMesh.h"
#include "core/Matrix.h"
#include "core/Ref.h"
#include "core/Vector.h"
#include "render/Material.h"
#include "render/Texture.h"

namespace zv {

class FileReadStream;
class FileWriteStream;
class MeshBuffer;

// Raycast modes of a mesh (which of an object's meshes answers ray casts).
enum MeshRaycastMode : std::uint32_t {
    raycastNone = 0,
    raycastDefault = 1,
    raycastHighMesh = 2,
    raycastLowMesh = 3,
    raycastCollisionMesh = 4,
    raycastRayMesh = 5,
};

// Vertex-format bits: which arrays a material channel draws.
enum MeshVertexFormat : int {
    vertexPositions = 0x1,
    vertexTexCoord0 = 0x2,
    vertexTexCoord1 = 0x4,
    vertexChannel0 = 0x8,
    vertexChannel1 = 0x10,
    vertexNormals = 0x20,
    vertexTangents = 0x40,
    vertexBinormals = 0x80,
    vertexColors = 0x100,
    vertexBoneWeights = 0x200,
    vertexPaletteIndices = 0x400,
    vertexSkin = 0x600,
    vertexCpuColors = 0x800,
    vertexInstanceParams = 0x1000,
    vertexReplicaIndex = 0x2000,
};

// Bones one chunk's palette may hold: the skinning shaders' matrix count.
constexpr std::uint32_t maxPaletteBones = 50;

struct TexCoordSet {
    float* data = nullptr;
    std::uint32_t width = 0;
};

struct MeshChannel {
    std::string name;
    float* data = nullptr;
    std::uint32_t width = 0;
};

struct MeshChunk {
    std::string name;
    Ref<Material> material;
    std::uint32_t* indices = nullptr;
    std::uint32_t indexCount = 0;
    std::uint32_t vertexCount = 0;
    float* positions = nullptr; // 3 per vertex
    float* normals = nullptr;   // 3 per vertex
    float* colors = nullptr;    // colorWidth per vertex, 0 ... 1
    std::uint32_t colorWidth = 0;
    TexCoordSet* texCoordSets = nullptr;
    std::uint32_t texCoordSetCount = 0;
    float* tangents = nullptr;
    std::uint32_t tangentWidth = 0;
    float* binormals = nullptr;
    std::uint32_t binormalWidth = 0;
    // Influences per vertex; 0 for an unskinned chunk. A negative bone index
    // is an empty slot.
    std::uint32_t boneInfluences = 0;
    std::int32_t* boneIndices = nullptr;
    float* boneWeights = nullptr;
    // Derived at load: each influence's palette slot plus 0.01, so that the
    // shader's truncation lands on the slot.
    float* paletteIndices = nullptr;
    std::uint32_t paletteSize = 0;
    std::int32_t* palette = nullptr;  // skeleton bone of each slot, ascending
    float* paletteMatrices = nullptr; // paletteSize x 16, written per frame
    MeshChannel* channels = nullptr;
    std::uint32_t channelCount = 0;
    std::uint32_t replicaCount = 1;
    float* replicaIndex = nullptr; // 1 per vertex after replication
    Ref<MeshBuffer> buffer;
    bool shared = false;
    float damageUvScale[2] = {1.0f, 1.0f};
    float damageColor[3] = {1.0f, 1.0f, 1.0f};
    Ref<Texture> damageTexture;
    // The burn slot: a body's charring, drawn by the blood pass where the
    // vertices are marked, in place of the damage overlay. Empty until the
    // body burns.
    Ref<Texture> burnTexture;
    float instanceParams[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // Left out when the renderer draws material channel 1.
    bool expensive = false;

    MeshChunk() = default;
    ~MeshChunk();
    MeshChunk(const MeshChunk&) = delete;
    MeshChunk& operator=(const MeshChunk&) = delete;
    // Takes every array and handle; the moved-from chunk keeps none.
    MeshChunk(MeshChunk&& other) noexcept;
    MeshChunk& operator=(MeshChunk&& other) noexcept;

    // Makes this chunk a copy of the source: handles, settings and buffer are
    // shared; colours, palette matrices and channels are always copied; the
    // geometry arrays are borrowed when shareArrays is set (the chunk is then
    // shared) and copied otherwise.
    void copyFrom(const MeshChunk& source, bool shareArrays);
    // Frees the CPU copies once the chunk is on the GPU; keepCollisionData
    // keeps positions, indices and the skin data for ray casts, cooking and
    // software skinning.
    void freeArrays(bool keepCollisionData);
    // Frees what the chunk owns and drops its handles.
    void destroy();
    // Forgets every array without freeing it.
    void detachArrays();
    // Gives a shared chunk copies of the geometry it borrows, so that
    // reshaping it leaves the source mesh alone; nothing for an owning chunk.
    void ownArrays();
};

// Blocks of 32-bit per-vertex values.
// A new block of first's values followed by second's; null when either is
// null or there is nothing to hold.
template <class T>
T* concatArrays(const T* first, std::size_t firstCount, const T* second, std::size_t secondCount) {
    if (!first || !second || firstCount + secondCount == 0)
        return nullptr;
    T* joined = new T[firstCount + secondCount];
    std::copy(first, first + firstCount, joined);
    std::copy(second, second + secondCount, joined + firstCount);
    return joined;
}

// Replaces the block by n copies of its count values one after the other.
template <class T> void repeatArray(T*& array, std::size_t count, std::uint32_t n) {
    if (!array)
        return;
    T* repeated = new T[count * n];
    for (std::uint32_t k = 0; k < n; ++k)
        std::copy(array, array + count, repeated + k * count);
    delete[] array;
    array = repeated;
}

class Mesh : public PhysicsMesh {
public:
    Mesh() = default;
    ~Mesh() override;
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    // The cached or freshly read mesh of a file (rig sidecar applied); null
    // when the file is missing or damaged, which is remembered until the
    // cache is cleared.
    static Ref<Mesh> load(const std::string& name, bool buildBuffers = true, bool useCache = true,
                          bool quiet = false, float scale = 1.0f);
    // One mesh in the file layout from the stream's position; null (logged)
    // when the data is cut short or inconsistent.
    static Ref<Mesh> read(FileReadStream& stream, bool buildBuffers, float scale = 1.0f);
    bool write(FileWriteStream& stream) const;
    // Null for a null source.
    static Ref<Mesh> clone(const Ref<Mesh>& source, bool shareArrays);
    // A new mesh with one default chunk for callers that fill arrays.
    static Ref<Mesh> createSingleChunk();
    // Level unload.
    static void clearCache();
    static bool isCached(const std::string& name);

    // Appends a default chunk; its index.
    std::uint32_t addChunk();
    // Builds each chunk's GPU buffer (every chunk's with rebuild, else only
    // those without one). Needs the GL context.
    bool createBuffers(bool rebuild);
    void releaseBuffers();
    void freeVertexArrays(bool keepCollisionData);
    // Frees every chunk's named channels (data and names); channel counts
    // become 0.
    void freeNamedChannels();

    // Reshaping (anim/MeshOps.cpp). None of these rebuilds GPU buffers: the
    // caller runs createBuffers afterwards. Bounds, sphere and named points
    // are left as they were.
    //
    // Moves every vertex by the matrix; normals and the first three
    // components of tangents and binormals by its 3 x 3 part, not
    // renormalised.
    void transform(const Matrix4& matrix);
    // Repeats the geometry of every chunk not replicated before n times into
    // one draw; each vertex learns its copy number (replicaIndex). n.
    std::uint32_t replicate(std::uint32_t n);
    // Merges chunks i and j into one at the lower index, which keeps its
    // name, material and array widths (the other's values are widened or cut
    // to them). False when either index is out of range.
    bool mergeChunks(std::uint32_t i, std::uint32_t j);
    // Constant colours (and alpha 1 when width is 4 or more) for the chunks
    // that have none; width below 3 changes nothing.
    void fillVertexColors(float red, float green, float blue, std::uint32_t width);
    // True when every chunk has colours.
    bool hasVertexColors() const;
    // Replaces every chunk's named channels by "staticColor0" (and
    // "staticColor1" when two is set), each vertex (0, 0, 0, 1) cut to the
    // width, for baked lighting; then releases the buffers so that the next
    // createBuffers binds them.
    void addStaticColorChannel(bool two, std::uint32_t width);
    void clear();
    void detachArrays();

    void scale(float factor);
    // The box and sphere around the positions the indices use (loose
    // vertices are not drawn and do not count; indices past the vertex count
    // are skipped). Without one used position both keep their values.
    void computeBounds();

    // The rig sidecar (the path with ".rig" in place of its extension);
    // false without one.
    bool loadRig(const std::string& meshPath);
    bool buildBonePalettes();

    std::uint32_t getChunkCount() const { return mChunkCount; }
    MeshChunk& chunk(std::uint32_t index) { return mChunks[index]; }
    const MeshChunk& chunk(std::uint32_t index) const { return mChunks[index]; }

    std::uint32_t triangleCount() const;
    std::uint32_t vertexCount() const;
    std::uint32_t indexCount() const;
    void getBounds(const Vector4*& boundsMin, const Vector4*& boundsMax) const {
        boundsMin = &mBoundsMin;
        boundsMax = &mBoundsMax;
    }
    const Vector4& getBoundsMin() const { return mBoundsMin; }
    const Vector4& getBoundsMax() const { return mBoundsMax; }
    void getBoundingSphere(const Vector4*& centre, const float*& radius) const {
        centre = &mSphereCentre;
        radius = &mSphereRadius;
    }
    const Vector4& getSphereCentre() const { return mSphereCentre; }
    float getSphereRadius() const { return mSphereRadius; }

    const std::string& getName() const { return mName; }
    void setName(const std::string& name) { mName = name; }
    const std::map<std::string, Vector4>& getPoints() const { return mPoints; }
    std::uint32_t getRaycastMode() const { return mRaycastMode; }
    void setRaycastMode(std::uint32_t mode) { mRaycastMode = mode; }
    const Ref<Mesh>& getSource() const { return mSource; }

    float getCullDistance() const { return mCullDistance; }
    float getLodDistance() const { return mLodDistance; }
    bool wantsImpostor() const { return mWantsImpostor; }
    bool noImpostor() const { return mNoImpostor; }
    bool isAiBox() const { return mAiBox; }
    bool noCollisionWithCharacter() const { return mNoCollisionWithCharacter; }
    bool noPathMap() const { return mNoPathMap; }

    // PhysicsMesh: the file name and the collision meshes cooked from it.
    const std::string& getFileName() const override { return mName; }
    NxTriangleMesh* getCookedTriangleMesh() const override { return mCookedTriangleMesh; }
    void setCookedTriangleMesh(NxTriangleMesh* mesh) override { mCookedTriangleMesh = mesh; }
    NxConvexMesh* getCookedConvexMesh() const override { return mCookedConvexMesh; }
    void setCookedConvexMesh(NxConvexMesh* mesh) override { mCookedConvexMesh = mesh; }
    std::uint16_t getPhysicsMaterial() const override { return mPhysicsMaterial; }
    void setPhysicsMaterial(std::uint16_t material) override { mPhysicsMaterial = material; }

    // Where a mesh without a source releases its cooked meshes: the physics
    // world's SDK, installed by the physics start-up (the physics library
    // sits above this one). Null: the cooked meshes are only forgotten.
    static NxPhysicsSDK* (*physicsSdk)();

private:
    // computeBounds over vertices already marked: used[i] holds one byte per
    // vertex of chunk i, non-zero where some index names it.
    void computeBounds(const std::vector<std::uint8_t>* used);

    std::uint32_t mRaycastMode = raycastDefault;
    std::map<std::string, Vector4> mPoints;
    Vector4 mBoundsMin;
    Vector4 mBoundsMax;
    Vector4 mSphereCentre{0.0f, 0.0f, 0.0f, 1.0f};
    float mSphereRadius = 1.0f;
    std::string mName;
    MeshChunk* mChunks = nullptr;
    std::uint32_t mChunkCount = 0;
    Ref<Mesh> mSource;
    NxConvexMesh* mCookedConvexMesh = nullptr;
    NxTriangleMesh* mCookedTriangleMesh = nullptr;
    float mCullDistance = -1.0f;
    float mLodDistance = -1.0f;
    std::uint16_t mPhysicsMaterial = 0;
    bool mWantsImpostor = false;
    bool mNoImpostor = false;
    bool mAiBox = false;
    bool mNoCollisionWithCharacter = false;
    bool mNoPathMap = false;

    void allocateChunks(std::uint32_t count);
};

} // namespace zv
