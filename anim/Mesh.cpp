/*
 * Manages the lifetime of a mesh's chunks and arrays, clones meshes and measures their bounds.
 * Each chunk's shared flag decides what may be freed: copyFrom first borrows the source's
 * geometry, ownArrays turns the loan into copies, and destroy and freeArrays read the flag before
 * they delete. Mesh applies these chunk operations across its chunk list, and a clone holds a
 * reference to its source, which keeps borrowed arrays and cooked collision meshes alive. Bounds
 * come from marking the vertices the indices name, then walking the marked ones twice, first for
 * the box and then for the sphere. Reshaping here does not refresh bounds or GPU buffers, so
 * callers do that afterwards.
 */
#include "anim/Mesh.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "anim/MeshBuffer.h"

namespace zv {

NxPhysicsSDK* (*Mesh::physicsSdk)() = nullptr;

namespace {

// Takes the pointer by reference and nulls it, so freeing the same member again does nothing. The
// chunk code relies on this: destroy may run after freeArrays has already dropped some of the
// arrays.
template <class T> void freeArray(T*& array) {
    delete[] array;
    array = nullptr;
}

// A null source gives null, so an array the source lacks stays absent in the copy. A count of 0
// with a source still gives a non-null block, which the owner must delete. The bytes are copied
// raw, so T must be trivially copyable.
template <class T> T* copyArray(const T* source, std::size_t count) {
    if (!source)
        return nullptr;
    T* copy = new T[count];
    if (count)
        std::memcpy(copy, source, count * sizeof(T));
    return copy;
}

// A channel's data has no owner but the chunk, since MeshChannel has no destructor; each block
// must go before the array that points to it. The count drops to 0 with the pointer so that later
// loops see an empty list.
void freeChannels(MeshChunk& c) {
    for (std::uint32_t i = 0; i < c.channelCount && c.channels; ++i)
        delete[] c.channels[i].data;
    delete[] c.channels;
    c.channels = nullptr;
    c.channelCount = 0;
}

void freeTexCoordSets(MeshChunk& c) {
    for (std::uint32_t i = 0; i < c.texCoordSetCount && c.texCoordSets; ++i)
        delete[] c.texCoordSets[i].data;
    delete[] c.texCoordSets;
    c.texCoordSets = nullptr;
    c.texCoordSetCount = 0;
}

} // namespace

// ---- Chunks ----

MeshChunk::~MeshChunk() {
    destroy();
}

// The member defaults make this chunk empty before the assignment runs, so the destroy inside it
// finds nothing to free.
MeshChunk::MeshChunk(MeshChunk&& other) noexcept {
    *this = std::move(other);
}

// Leaves the other chunk with null arrays and shared cleared, so its destructor frees nothing that
// now belongs here. A new array member must be added here, in copyFrom, destroy, detachArrays and,
// if it is geometry, ownArrays.
MeshChunk& MeshChunk::operator=(MeshChunk&& other) noexcept {
    if (this == &other)
        return *this;
    // Has to come before the members are overwritten: it reads this chunk's old shared flag to
    // tell owned arrays from borrowed ones.
    destroy();
    name = std::move(other.name);
    material = std::move(other.material);
    indices = std::exchange(other.indices, nullptr);
    indexCount = std::exchange(other.indexCount, 0u);
    vertexCount = std::exchange(other.vertexCount, 0u);
    positions = std::exchange(other.positions, nullptr);
    normals = std::exchange(other.normals, nullptr);
    colors = std::exchange(other.colors, nullptr);
    colorWidth = std::exchange(other.colorWidth, 0u);
    texCoordSets = std::exchange(other.texCoordSets, nullptr);
    texCoordSetCount = std::exchange(other.texCoordSetCount, 0u);
    tangents = std::exchange(other.tangents, nullptr);
    tangentWidth = std::exchange(other.tangentWidth, 0u);
    binormals = std::exchange(other.binormals, nullptr);
    binormalWidth = std::exchange(other.binormalWidth, 0u);
    boneInfluences = std::exchange(other.boneInfluences, 0u);
    boneIndices = std::exchange(other.boneIndices, nullptr);
    boneWeights = std::exchange(other.boneWeights, nullptr);
    paletteIndices = std::exchange(other.paletteIndices, nullptr);
    paletteSize = std::exchange(other.paletteSize, 0u);
    palette = std::exchange(other.palette, nullptr);
    paletteMatrices = std::exchange(other.paletteMatrices, nullptr);
    channels = std::exchange(other.channels, nullptr);
    channelCount = std::exchange(other.channelCount, 0u);
    replicaCount = std::exchange(other.replicaCount, 1u);
    replicaIndex = std::exchange(other.replicaIndex, nullptr);
    buffer = std::move(other.buffer);
    // Travels with the pointers. Without it, borrowed geometry would look owned and be deleted
    // under the source mesh.
    shared = std::exchange(other.shared, false);
    std::copy(std::begin(other.damageUvScale), std::end(other.damageUvScale), damageUvScale);
    std::copy(std::begin(other.damageColor), std::end(other.damageColor), damageColor);
    damageTexture = std::move(other.damageTexture);
    burnTexture = std::move(other.burnTexture);
    std::copy(std::begin(other.instanceParams), std::end(other.instanceParams), instanceParams);
    expensive = other.expensive;
    return *this;
}

// The source must be a different chunk, because destroy runs first and would free the arrays about
// to be copied.
void MeshChunk::copyFrom(const MeshChunk& s, bool shareArrays) {
    destroy();
    name = s.name;
    material = s.material;
    indexCount = s.indexCount;
    vertexCount = s.vertexCount;
    colorWidth = s.colorWidth;
    tangentWidth = s.tangentWidth;
    binormalWidth = s.binormalWidth;
    boneInfluences = s.boneInfluences;
    paletteSize = s.paletteSize;
    replicaCount = s.replicaCount;
    buffer = s.buffer;
    std::copy(std::begin(s.damageUvScale), std::end(s.damageUvScale), damageUvScale);
    std::copy(std::begin(s.damageColor), std::end(s.damageColor), damageColor);
    damageTexture = s.damageTexture;
    burnTexture = s.burnTexture;
    std::copy(std::begin(s.instanceParams), std::end(s.instanceParams), instanceParams);
    expensive = s.expensive;

    // Always the chunk's own: they change per owner (baked colours, the
    // animation's matrices, per-object channels).
    const std::size_t v = vertexCount;
    // Sixteen floats per palette slot: a palette of 50 bones copies 800 floats.
    paletteMatrices = copyArray(s.paletteMatrices, std::size_t(paletteSize) * 16);
    colors = copyArray(s.colors, v * colorWidth);
    // Counts as no channels when the source has a count but no array, so count and pointer agree
    // in the copy.
    channelCount = s.channels ? s.channelCount : 0;
    if (channelCount) {
        channels = new MeshChannel[channelCount];
        for (std::uint32_t i = 0; i < channelCount; ++i) {
            channels[i].name = s.channels[i].name;
            channels[i].width = s.channels[i].width;
            channels[i].data = copyArray(s.channels[i].data, v * s.channels[i].width);
        }
    }

    // Borrowed first; a copying clone then takes its own copies.
    shared = true;
    // These are plain pointers into the source's blocks. The clone's reference keeps the source
    // mesh alive but does not stop it from freeing or replacing its arrays, so the source must
    // leave them in place while a clone borrows them.
    indices = s.indices;
    positions = s.positions;
    normals = s.normals;
    texCoordSets = s.texCoordSets;
    texCoordSetCount = s.texCoordSets ? s.texCoordSetCount : 0;
    tangents = s.tangents;
    binormals = s.binormals;
    boneIndices = s.boneIndices;
    boneWeights = s.boneWeights;
    paletteIndices = s.paletteIndices;
    palette = s.palette;
    replicaIndex = s.replicaIndex;
    if (!shareArrays)
        ownArrays();
}

// GPU buffer, material and textures stay. A sharing chunk gives up its colours, channels and,
// without keepCollisionData, its palette matrices; its borrowed geometry and its counts remain.
void MeshChunk::freeArrays(bool keepCollisionData) {
    if (shared) {
        freeArray(colors);
        if (!keepCollisionData)
            freeArray(paletteMatrices);
        freeChannels(*this);
        return;
    }
    freeArray(normals);
    freeTexCoordSets(*this);
    freeArray(tangents);
    freeArray(binormals);
    freeArray(paletteIndices);
    freeChannels(*this);
    freeArray(replicaIndex);
    freeArray(colors);
    if (!keepCollisionData) {
        // The counts fall to 0 together with the arrays they describe, so the mesh's vertex, index
        // and triangle totals no longer include this chunk.
        freeArray(indices);
        indexCount = 0;
        freeArray(positions);
        vertexCount = 0;
        freeArray(boneIndices);
        freeArray(boneWeights);
        freeArray(palette);
        paletteSize = 0;
        freeArray(paletteMatrices);
    }
}

// Vertex and index counts and the array widths keep their old values; copyFrom and move assignment
// overwrite them right after.
void MeshChunk::destroy() {
    freeArray(colors);
    freeArray(paletteMatrices);
    freeChannels(*this);
    if (shared) {
        // Borrowed from the source mesh.
        indices = nullptr;
        positions = nullptr;
        normals = nullptr;
        texCoordSets = nullptr;
        texCoordSetCount = 0;
        tangents = nullptr;
        binormals = nullptr;
        boneIndices = nullptr;
        boneWeights = nullptr;
        paletteIndices = nullptr;
        palette = nullptr;
        replicaIndex = nullptr;
    } else {
        freeArray(indices);
        freeArray(positions);
        freeArray(normals);
        freeTexCoordSets(*this);
        freeArray(tangents);
        freeArray(binormals);
        freeArray(boneIndices);
        freeArray(boneWeights);
        freeArray(paletteIndices);
        freeArray(palette);
        freeArray(replicaIndex);
    }
    damageTexture.release();
    burnTexture.release();
    buffer.release();
    material.release();
}

// For arrays whose memory belongs to someone else: afterwards the destructor finds no array to
// free, so whoever supplied them stays responsible. The handles to material, textures and buffer
// are kept.
void MeshChunk::detachArrays() {
    indices = nullptr;
    indexCount = 0;
    vertexCount = 0;
    positions = nullptr;
    normals = nullptr;
    colors = nullptr;
    colorWidth = 0;
    texCoordSets = nullptr;
    texCoordSetCount = 0;
    tangents = nullptr;
    tangentWidth = 0;
    binormals = nullptr;
    binormalWidth = 0;
    boneInfluences = 0;
    boneIndices = nullptr;
    boneWeights = nullptr;
    paletteIndices = nullptr;
    paletteSize = 0;
    palette = nullptr;
    paletteMatrices = nullptr;
    channels = nullptr;
    channelCount = 0;
    replicaIndex = nullptr;
}

// Each copy reads the borrowed pointer and then replaces it; the old block is not deleted, as it
// is the source's. Skin arrays hold one entry per vertex and influence, so 100 vertices with 4
// influences take 400 entries.
void MeshChunk::ownArrays() {
    if (!shared)
        return;
    const std::size_t v = vertexCount;
    const std::size_t n = boneInfluences;
    indices = copyArray(indices, indexCount);
    positions = copyArray(positions, v * 3);
    normals = copyArray(normals, v * 3);
    tangents = copyArray(tangents, v * tangentWidth);
    binormals = copyArray(binormals, v * binormalWidth);
    boneIndices = copyArray(boneIndices, v * n);
    boneWeights = copyArray(boneWeights, v * n);
    paletteIndices = copyArray(paletteIndices, v * n);
    palette = copyArray(palette, paletteSize);
    replicaIndex = copyArray(replicaIndex, v);
    if (texCoordSets) {
        // The list of sets is borrowed as well as the data, so it needs a new list; writing the
        // copied pointers into the old one would change the source mesh.
        const TexCoordSet* borrowed = texCoordSets;
        texCoordSets = new TexCoordSet[texCoordSetCount];
        for (std::uint32_t i = 0; i < texCoordSetCount; ++i) {
            texCoordSets[i].width = borrowed[i].width;
            texCoordSets[i].data = copyArray(borrowed[i].data, v * borrowed[i].width);
        }
    }
    // Cleared once the copies are in place: from here on destroy deletes these arrays.
    shared = false;
}

// ---- Mesh ----

Mesh::~Mesh() {
    clear();
}

void Mesh::allocateChunks(std::uint32_t count) {
    delete[] mChunks;
    mChunks = count ? new MeshChunk[count] : nullptr;
    mChunkCount = count;
}

// Invalidates references to chunks taken earlier, since the list is reallocated. The arrays
// themselves do not move, so pointers borrowed by clones stay good. With two chunks present it
// returns 2 and leaves three.
std::uint32_t Mesh::addChunk() {
    MeshChunk* grown = new MeshChunk[mChunkCount + 1];
    for (std::uint32_t i = 0; i < mChunkCount; ++i)
        grown[i] = std::move(mChunks[i]);
    delete[] mChunks;
    mChunks = grown;
    return mChunkCount++;
}

Ref<Mesh> Mesh::createSingleChunk() {
    Ref<Mesh> mesh(new Mesh);
    mesh->addChunk();
    return mesh;
}

Ref<Mesh> Mesh::clone(const Ref<Mesh>& source, bool shareArrays) {
    if (source.isNull())
        return {};
    const Mesh& s = *source;
    Ref<Mesh> mesh(new Mesh);
    Mesh& m = *mesh;
    m.allocateChunks(s.mChunkCount);
    m.mName = s.mName;
    m.mBoundsMin = s.mBoundsMin;
    m.mBoundsMax = s.mBoundsMax;
    m.mSphereCentre = s.mSphereCentre;
    m.mSphereRadius = s.mSphereRadius;
    m.mCullDistance = s.mCullDistance;
    m.mLodDistance = s.mLodDistance;
    m.mRaycastMode = s.mRaycastMode;
    m.mPhysicsMaterial = s.mPhysicsMaterial;
    m.mCookedConvexMesh = s.mCookedConvexMesh;
    m.mCookedTriangleMesh = s.mCookedTriangleMesh;
    for (std::uint32_t i = 0; i < s.mChunkCount; ++i)
        m.mChunks[i].copyFrom(s.mChunks[i], shareArrays);
    // Set for a copying clone too: its cooked meshes are still the source's, and a non-null source
    // is what keeps clear from releasing them.
    m.mSource = source;
    return mesh;
}

bool Mesh::createBuffers(bool rebuild) {
    for (std::uint32_t i = 0; i < mChunkCount; ++i) {
        MeshChunk& c = mChunks[i];
        if (!rebuild && c.buffer.isValid())
            continue;
        // A failed build leaves the chunk's handle as it was, so a rebuild keeps the old buffer
        // and a chunk without one is tried again next time.
        Ref<MeshBuffer> made = MeshBuffer::create(c);
        if (made.isValid())
            c.buffer = std::move(made);
    }
    return true;
}

void Mesh::releaseBuffers() {
    for (std::uint32_t i = 0; i < mChunkCount; ++i)
        mChunks[i].buffer.release();
}

void Mesh::freeNamedChannels() {
    for (std::uint32_t i = 0; i < mChunkCount; ++i)
        freeChannels(mChunks[i]);
}

void Mesh::freeVertexArrays(bool keepCollisionData) {
    for (std::uint32_t i = 0; i < mChunkCount; ++i)
        mChunks[i].freeArrays(keepCollisionData);
}

void Mesh::clear() {
    delete[] mChunks;
    mChunks = nullptr;
    mChunkCount = 0;
    // A clone only borrowed its source's cooked meshes.
    if (mSource.isNull()) {
        NxPhysicsSDK* sdk = physicsSdk ? physicsSdk() : nullptr;
        if (sdk && mCookedTriangleMesh)
            sdk->releaseTriangleMesh(*mCookedTriangleMesh);
        if (sdk && mCookedConvexMesh)
            sdk->releaseConvexMesh(*mCookedConvexMesh);
    }
    // Must follow the test above, which needs to know whether this mesh was a clone.
    mSource.release();
    // Nulled so that a second clear, such as the destructor's after an explicit one, does not
    // release the cooked meshes twice.
    mCookedTriangleMesh = nullptr;
    mCookedConvexMesh = nullptr;
}

// Detaching comes first because clear deletes the chunks, whose destructors would otherwise free
// the arrays. Cooked meshes are still released.
void Mesh::detachArrays() {
    for (std::uint32_t i = 0; i < mChunkCount; ++i)
        mChunks[i].detachArrays();
    clear();
}

// Writes straight into the positions, so a sharing chunk needs ownArrays first or the source mesh
// is scaled with it. Bounds, sphere and cooked meshes keep their old size.
void Mesh::scale(float factor) {
    if (factor == 1.0f)
        return;
    for (std::uint32_t i = 0; i < mChunkCount; ++i) {
        MeshChunk& c = mChunks[i];
        if (!c.positions)
            continue;
        for (std::size_t k = 0, n = std::size_t(c.vertexCount) * 3; k < n; ++k)
            c.positions[k] *= factor;
    }
    for (auto& [name, point] : mPoints) {
        point.x *= factor;
        point.y *= factor;
        point.z *= factor;
    }
}

namespace {

// The box and sphere around the positions forEachUsed(f) hands to f, each
// used vertex once, chunk by chunk in vertex order. Min and max do not
// depend on the order, so the result is the walk through the indices'.
// False, leaving the outputs alone, without one used position.
template <class ForEachUsed>
bool boundsOfUsed(ForEachUsed&& forEachUsed, Vector4& boundsMin, Vector4& boundsMax, Vector4& sphereCentre,
                  float& sphereRadius) {
    // Starting inside out lets the first position set both ends without a special case.
    const float inf = std::numeric_limits<float>::infinity();
    float lo[3] = {inf, inf, inf};
    float hi[3] = {-inf, -inf, -inf};
    bool any = false;
    forEachUsed([&](const float* p) {
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], p[a]);
            hi[a] = std::max(hi[a], p[a]);
        }
        any = true;
    });
    if (!any)
        return false;
    boundsMin = Vector4(lo[0], lo[1], lo[2], 0.0f);
    boundsMax = Vector4(hi[0], hi[1], hi[2], 0.0f);
    const float centre[3] = {(lo[0] + hi[0]) * 0.5f, (lo[1] + hi[1]) * 0.5f, (lo[2] + hi[2]) * 0.5f};
    float largest = 0.0f;
    // The sphere is centred on the box, so this second walk has to wait for the first and must
    // visit the same positions. Used points (0,0,0), (4,0,0) and (0,2,0) give centre (2,1,0), a
    // largest squared distance of 5 and a radius of about 2.24.
    forEachUsed([&](const float* p) {
        const float dx = p[0] - centre[0], dy = p[1] - centre[1], dz = p[2] - centre[2];
        largest = std::max(largest, dx * dx + dy * dy + dz * dz);
    });
    sphereCentre = Vector4(centre[0], centre[1], centre[2], 0.0f);
    sphereRadius = std::sqrt(largest);
    return true;
}

// A mesh of at most this many chunks, none of more than 64 vertices, marks
// its used vertices in one word per chunk.
constexpr std::uint32_t wordMarkedChunks = 8;
// Bound to the 64 bits of a mark word: an index is used as a shift count, and shifting by 64 or
// more is undefined.
constexpr std::uint32_t wordMarkedVertices = 64;

} // namespace

void Mesh::computeBounds() {
    // Small meshes (props, the cells of a level cut into many rooms, each
    // room taking its bounds again) keep their marks in words: setting up
    // the byte marks below costs them more than the walk itself.
    if (mChunkCount <= wordMarkedChunks) {
        std::uint64_t words[wordMarkedChunks] = {};
        bool small = true;
        for (std::uint32_t i = 0; i < mChunkCount && small; ++i) {
            const MeshChunk& c = mChunks[i];
            if (!c.positions || !c.indices)
                continue;
            // A chunk of 65 vertices clears the flag, which ends both loops before any shift, and
            // the byte marks then start afresh. Chunks without positions or indices are skipped
            // first, so their size does not matter.
            small = c.vertexCount <= wordMarkedVertices;
            for (std::uint32_t k = 0; small && k < c.indexCount; ++k)
                if (c.indices[k] < c.vertexCount)
                    words[i] |= std::uint64_t(1) << c.indices[k];
        }
        if (small) {
            boundsOfUsed(
                [&](auto&& f) {
                    for (std::uint32_t i = 0; i < mChunkCount; ++i) {
                        const MeshChunk& c = mChunks[i];
                        if (!c.positions || !c.indices)
                            continue;
                        // Takes the lowest set bit, then w &= w - 1 clears it. Marks 10010 in
                        // binary visit vertex 1 at float offset 3, then vertex 4 at offset 12.
                        for (std::uint64_t w = words[i]; w != 0; w &= w - 1)
                            f(c.positions + std::size_t(std::countr_zero(w)) * 3);
                    }
                },
                mBoundsMin, mBoundsMax, mSphereCentre, mSphereRadius);
            return;
        }
    }
    // The marks are scratch kept between calls: a level's rooms sharing one
    // mesh each take its bounds again, and fresh marks would cost each of
    // them an allocation per chunk.
    thread_local std::vector<std::vector<std::uint8_t>> used;
    if (used.size() < mChunkCount)
        used.resize(mChunkCount);
    for (std::uint32_t i = 0; i < mChunkCount; ++i) {
        const MeshChunk& c = mChunks[i];
        if (!c.positions || !c.indices) {
            used[i].clear();
            continue;
        }
        // Resets the marks as well as the size; leftovers from an earlier mesh would count
        // vertices this one does not use.
        used[i].assign(c.vertexCount, 0);
        for (std::uint32_t k = 0; k < c.indexCount; ++k)
            if (c.indices[k] < c.vertexCount)
                used[i][c.indices[k]] = 1;
    }
    computeBounds(used.data());
}

// One linear pass per chunk over the marked vertices instead of two passes
// through the indices: the indices name most vertices several times and in
// scattered order.
void Mesh::computeBounds(const std::vector<std::uint8_t>* used) {
    boundsOfUsed(
        [&](auto&& f) {
            for (std::uint32_t i = 0; i < mChunkCount; ++i) {
                const MeshChunk& c = mChunks[i];
                // The marks are read by vertex number, so a list of any other length is passed
                // over.
                if (!c.positions || !c.indices || used[i].size() != c.vertexCount)
                    continue;
                const std::uint8_t* marks = used[i].data();
                for (std::uint32_t v = 0; v < c.vertexCount; ++v)
                    if (marks[v])
                        f(c.positions + std::size_t(v) * 3);
            }
        },
        mBoundsMin, mBoundsMax, mSphereCentre, mSphereRadius);
}

// A chunk without indices counts as a plain triangle list: 36 indices give 12 triangles, 24
// unindexed vertices give 8. The division is per chunk, so leftovers of two chunks do not add up
// to a triangle.
std::uint32_t Mesh::triangleCount() const {
    std::uint32_t total = 0;
    for (std::uint32_t i = 0; i < mChunkCount; ++i)
        total += (mChunks[i].indexCount ? mChunks[i].indexCount : mChunks[i].vertexCount) / 3;
    return total;
}

std::uint32_t Mesh::vertexCount() const {
    std::uint32_t total = 0;
    for (std::uint32_t i = 0; i < mChunkCount; ++i)
        total += mChunks[i].vertexCount;
    return total;
}

// Unindexed chunks add 0 here although triangleCount counts their triangles, so this total is not
// simply three times that one.
std::uint32_t Mesh::indexCount() const {
    std::uint32_t total = 0;
    for (std::uint32_t i = 0; i < mChunkCount; ++i)
        total += mChunks[i].indexCount;
    return total;
}

} // namespace zv
