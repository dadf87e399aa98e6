// Whole-mesh operations that reshape a loaded or cloned mesh's arrays:
// placing building blocks, merging chunks, replicating ground cover into one
// draw, and the colour arrays of baked lighting.
#include <algorithm>
#include <utility>

#include "anim/Mesh.h"
#include "anim/MeshBuffer.h"

namespace zv {

namespace {

// Multiplies width-wide vectors by the matrix's 3 x 3 part, in place.
void transformDirections(float* data, std::uint32_t vertexCount, std::uint32_t width, const float* e) {
    // Two-wide vectors can't be turned by a 3 x 3 matrix and stay as they are. In wider ones only
    // the first three components change.
    if (!data || width < 3)
        return;
    for (std::uint32_t v = 0; v < vertexCount; ++v) {
        float* d = data + std::size_t(v) * width;
        // The old values are taken first, because d[0] is overwritten before the second and third
        // rows need it.
        const float x = d[0], y = d[1], z = d[2];
        // The matrix is stored by columns, so a row steps by four. The translation in e[12] to
        // e[14] is left out, as directions have no place. Lengths follow the matrix: one that
        // doubles sizes gives a unit normal length 2.
        d[0] = e[0] * x + e[4] * y + e[8] * z;
        d[1] = e[1] * x + e[5] * y + e[9] * z;
        d[2] = e[2] * x + e[6] * y + e[10] * z;
    }
}

// first's per-vertex values followed by second's, both at the first's width:
// second's vertices are cut or padded with fill when its width differs, so
// the block always holds (firstVertices + secondVertices) x firstWidth values.
template <class T>
T* concatVertices(const T* first, std::uint32_t firstVertices, std::uint32_t firstWidth, const T* second,
                  std::uint32_t secondVertices, std::uint32_t secondWidth, T fill) {
    // Example: 10 vertices two wide joined with 5 vertices three wide give 20 + 10 = 30 values,
    // with the third component of the second side dropped.
    const std::size_t firstCount = std::size_t(firstVertices) * firstWidth;
    if (secondWidth == firstWidth)
        return concatArrays(first, firstCount, second, std::size_t(secondVertices) * secondWidth);
    const std::size_t total = firstCount + std::size_t(secondVertices) * firstWidth;
    // On this path an attribute missing on either side is missing in the result, since there is
    // nothing true to give the other side's vertices.
    if (!first || !second || total == 0)
        return nullptr;
    T* joined = new T[total];
    std::copy(first, first + firstCount, joined);
    // If the first side is three wide and the second two wide, two values are copied per vertex
    // and the third becomes fill. If the second is wider, fill has nothing to do.
    const std::uint32_t kept = std::min(firstWidth, secondWidth);
    for (std::uint32_t v = 0; v < secondVertices; ++v) {
        const T* from = second + std::size_t(v) * secondWidth;
        T* to = joined + firstCount + std::size_t(v) * firstWidth;
        std::copy(from, from + kept, to);
        std::fill(to + kept, to + firstWidth, fill);
    }
    return joined;
}

// Builds the union of two chunks in new arrays, lo's vertices first, and leaves the sources for
// mergeChunks to delete. Name and material are lo's, so hi's triangles are drawn with lo's
// material afterwards. Most optional attributes survive only where both sides have them.
MeshChunk mergedChunk(MeshChunk& lo, MeshChunk& hi) {
    MeshChunk m;
    m.name = lo.name;
    m.material = lo.material;
    const std::uint32_t loV = lo.vertexCount, hiV = hi.vertexCount;
    m.vertexCount = loV + hiV;
    // A side without an index block adds no indices.
    const std::uint32_t loIndices = lo.indices ? lo.indexCount : 0,
                        hiIndices = hi.indices ? hi.indexCount : 0;
    m.indexCount = loIndices + hiIndices;
    if (m.indexCount) {
        m.indices = new std::uint32_t[m.indexCount];
        std::copy(lo.indices, lo.indices + loIndices, m.indices);
        // hi's vertices now start after lo's: with 100 vertices in lo, hi's index 3 becomes 103.
        for (std::uint32_t k = 0; k < hiIndices; ++k)
            m.indices[loIndices + k] = hi.indices[k] + loV;
    }
    m.positions = concatArrays(lo.positions, std::size_t(loV) * 3, hi.positions, std::size_t(hiV) * 3);
    m.normals = concatArrays(lo.normals, std::size_t(loV) * 3, hi.normals, std::size_t(hiV) * 3);
    // Colours are not cut or padded like the other attributes: with unequal widths the merged
    // chunk has none. The width is set only together with the data.
    if (lo.colorWidth == hi.colorWidth) {
        m.colors = concatArrays(lo.colors, std::size_t(loV) * lo.colorWidth, hi.colors,
                                std::size_t(hiV) * hi.colorWidth);
        if (m.colors)
            m.colorWidth = lo.colorWidth;
    }

    // Only the sets both sides have are kept: three sets merged with one give one.
    const std::uint32_t sets =
        std::min(lo.texCoordSets ? lo.texCoordSetCount : 0u, hi.texCoordSets ? hi.texCoordSetCount : 0u);
    if (sets) {
        m.texCoordSetCount = sets;
        m.texCoordSets = new TexCoordSet[sets];
        for (std::uint32_t i = 0; i < sets; ++i) {
            const TexCoordSet &a = lo.texCoordSets[i], &b = hi.texCoordSets[i];
            m.texCoordSets[i].width = a.width;
            m.texCoordSets[i].data = concatVertices(a.data, loV, a.width, b.data, hiV, b.width, 0.0f);
        }
    }
    m.tangentWidth = lo.tangentWidth;
    m.tangents = concatVertices(lo.tangents, loV, lo.tangentWidth, hi.tangents, hiV, hi.tangentWidth, 0.0f);
    m.binormalWidth = lo.binormalWidth;
    m.binormals =
        concatVertices(lo.binormals, loV, lo.binormalWidth, hi.binormals, hiV, hi.binormalWidth, 0.0f);

    // A widened vertex gets empty influence slots.
    m.boneInfluences = lo.boneInfluences;
    // With four influences in lo and two in hi, hi's vertices get index -1 and weight 0 in slots 2
    // and 3.
    m.boneIndices = concatVertices(lo.boneIndices, loV, lo.boneInfluences, hi.boneIndices, hiV,
                                   hi.boneInfluences, std::int32_t(-1));
    m.boneWeights =
        concatVertices(lo.boneWeights, loV, lo.boneInfluences, hi.boneWeights, hiV, hi.boneInfluences, 0.0f);

    // Channels are paired by position and take lo's names and widths. Unequal counts leave the
    // merged chunk without channels.
    if (lo.channels && hi.channels && lo.channelCount && lo.channelCount == hi.channelCount) {
        m.channelCount = lo.channelCount;
        m.channels = new MeshChannel[m.channelCount];
        for (std::uint32_t i = 0; i < m.channelCount; ++i) {
            const MeshChannel &a = lo.channels[i], &b = hi.channels[i];
            m.channels[i].name = a.name;
            m.channels[i].width = a.width;
            m.channels[i].data = concatVertices(a.data, loV, a.width, b.data, hiV, b.width, 0.0f);
        }
    }
    return m;
}

} // namespace

void Mesh::transform(const Matrix4& matrix) {
    const float* e = matrix.M;
    for (std::uint32_t i = 0; i < mChunkCount; ++i) {
        MeshChunk& c = mChunks[i];
        // Has to precede the loops, which write through the chunk's array pointers in place.
        c.ownArrays();
        if (c.positions) {
            for (std::uint32_t v = 0; v < c.vertexCount; ++v) {
                float* p = c.positions + std::size_t(v) * 3;
                const float x = p[0], y = p[1], z = p[2];
                // Unlike the directions below, positions also take the translation.
                p[0] = e[0] * x + e[4] * y + e[8] * z + e[12];
                p[1] = e[1] * x + e[5] * y + e[9] * z + e[13];
                p[2] = e[2] * x + e[6] * y + e[10] * z + e[14];
            }
        }
        transformDirections(c.normals, c.vertexCount, 3, e);
        transformDirections(c.tangents, c.vertexCount, c.tangentWidth, e);
        transformDirections(c.binormals, c.vertexCount, c.binormalWidth, e);
    }
}

// Turns each chunk into n copies of itself laid end to end, so one draw covers them all, and gives
// each vertex the number of its copy. The copies start out identical; only replicaIndex tells them
// apart. For n of 0 or 1 nothing changes.
std::uint32_t Mesh::replicate(std::uint32_t n) {
    if (n <= 1)
        return n;
    for (std::uint32_t i = 0; i < mChunkCount; ++i) {
        MeshChunk& c = mChunks[i];
        // A chunk that has already been replicated is skipped, so a second call doesn't multiply
        // the copies again.
        if (c.replicaCount != 1)
            continue;
        c.ownArrays();
        // The size of a single copy. The chunk's own counts stay at their old values until the end
        // of the loop body, because the steps in between measure in single copies.
        const std::size_t v = c.vertexCount;
        c.replicaCount = n;
        repeatArray(c.positions, v * 3, n);
        repeatArray(c.normals, v * 3, n);
        repeatArray(c.colors, v * c.colorWidth, n);
        repeatArray(c.tangents, v * c.tangentWidth, n);
        repeatArray(c.binormals, v * c.binormalWidth, n);
        repeatArray(c.boneIndices, v * c.boneInfluences, n);
        repeatArray(c.boneWeights, v * c.boneInfluences, n);
        repeatArray(c.paletteIndices, v * c.boneInfluences, n);
        for (std::uint32_t s = 0; s < c.texCoordSetCount && c.texCoordSets; ++s)
            repeatArray(c.texCoordSets[s].data, v * c.texCoordSets[s].width, n);
        for (std::uint32_t s = 0; s < c.channelCount && c.channels; ++s)
            repeatArray(c.channels[s].data, v * c.channels[s].width, n);
        repeatArray(c.indices, c.indexCount, n);
        if (c.indices) {
            // Copy 0 keeps its indices; each later one is moved to its own vertices. With 4
            // vertices per copy, copy 2 adds 8.
            for (std::uint32_t k = 1; k < n; ++k) {
                std::uint32_t* copy = c.indices + std::size_t(k) * c.indexCount;
                const std::uint32_t offset = std::uint32_t(k * v);
                for (std::uint32_t x = 0; x < c.indexCount; ++x)
                    copy[x] += offset;
            }
        }
        delete[] c.replicaIndex;
        c.replicaIndex = new float[v * n];
        // The integer division gives the copy number: with v = 4, vertices 0 to 3 get 0 and 4 to 7
        // get 1. For an empty chunk the loop doesn't run, so nothing is divided by zero.
        for (std::size_t x = 0; x < v * n; ++x)
            c.replicaIndex[x] = float(x / v);
        c.vertexCount *= n;
        c.indexCount *= n;
    }
    return n;
}

// The merged chunk takes the lower of the two places and chunks after the higher one move down by
// one, so chunk numbers held by a caller can go stale. Merging 1 and 3 of five chunks leaves 0,
// the merged one, 2 and 4. The order of i and j doesn't matter.
bool Mesh::mergeChunks(std::uint32_t i, std::uint32_t j) {
    if (i >= mChunkCount || j >= mChunkCount)
        return false;
    if (i == j)
        return true;
    const std::uint32_t lo = std::min(i, j), hi = std::max(i, j);
    // Two different valid numbers mean at least two chunks, so the new array has at least one.
    MeshChunk* chunks = new MeshChunk[mChunkCount - 1];
    for (std::uint32_t from = 0, to = 0; from < mChunkCount; ++from) {
        // hi is read here and matches neither branch when its turn comes, so it stays in the old
        // array and goes with it.
        if (from == lo)
            chunks[to++] = mergedChunk(mChunks[lo], mChunks[hi]);
        else if (from != hi)
            chunks[to++] = std::move(mChunks[from]);
    }
    delete[] mChunks;
    mChunks = chunks;
    --mChunkCount;
    return true;
}

// Gives one flat colour to the chunks that have no colours yet; existing colours stay. Components
// from the fourth on become 1, so a width of 4 gives an opaque colour. A width below 3 can't hold
// the colour and changes nothing.
void Mesh::fillVertexColors(float red, float green, float blue, std::uint32_t width) {
    if (width < 3)
        return;
    for (std::uint32_t i = 0; i < mChunkCount; ++i) {
        MeshChunk& c = mChunks[i];
        if (c.colors)
            continue;
        c.colorWidth = width;
        c.colors = new float[std::size_t(c.vertexCount) * width];
        for (std::uint32_t v = 0; v < c.vertexCount; ++v) {
            float* d = c.colors + std::size_t(v) * width;
            d[0] = red;
            d[1] = green;
            d[2] = blue;
            std::fill(d + 3, d + width, 1.0f);
        }
    }
}

// One chunk without colours is enough for false; a mesh without chunks gives true.
bool Mesh::hasVertexColors() const {
    for (std::uint32_t i = 0; i < mChunkCount; ++i)
        if (!mChunks[i].colors)
            return false;
    return true;
}

// Replaces all named channels with one or two float channels for static colours, starting out
// black.
void Mesh::addStaticColorChannel(bool two, std::uint32_t width) {
    freeNamedChannels();
    const std::uint32_t count = two ? 2 : 1;
    static const char* const names[2] = {"staticColor0", "staticColor1"};
    for (std::uint32_t i = 0; i < mChunkCount; ++i) {
        MeshChunk& c = mChunks[i];
        c.channelCount = count;
        c.channels = new MeshChannel[count];
        for (std::uint32_t k = 0; k < count; ++k) {
            MeshChannel& channel = c.channels[k];
            channel.name = names[k];
            channel.width = width;
            channel.data = new float[std::size_t(c.vertexCount) * width];
            // The fourth component starts at 1: at width 4 these are values 3, 7, 11 and so on. At
            // width 3 the remainder doesn't reach 3 and all values are 0.
            for (std::size_t x = 0; x < std::size_t(c.vertexCount) * width; ++x)
                channel.data[x] = (x % width == 3) ? 1.0f : 0.0f;
        }
    }
    // Buffers made earlier don't hold the new channels, and a buffer isn't changed in place, so
    // they are given up.
    releaseBuffers();
}

} // namespace zv
