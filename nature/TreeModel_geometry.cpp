// Tree models: the kit's geometry copied into buffers of our own layout.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/LogChannel.h"
#include "core/Random.h"
#include "nature/TreeModel.h"
#include "render/GL.h"
#include "render/GLCaps.h"

namespace zv {

namespace {

// Turns the kit's branches, fronds and leaves into vertex and index buffers and takes the
// billboard views from the kit. setupGeometry drives the work: it frees the old buffers, reads the
// geometry, and packs each part into a byte array that uploadArray copies to GL. Leaves split by
// cluster: packLeafCards writes those without a mesh as cards, cut to the visible picture by
// measureLeafCardSpan, and sizes the level table that packLeafMeshes then adds to. leafCardOrders
// sorts each level's cards once per sight direction, and nearestLeafSight finds the sight closest
// to a given direction. A part with incomplete data gets no buffer.
constexpr std::uint32_t indexedStride = 60;
// Card vertices are interleaved: leaf centre 12 bytes, texture coordinates 8, corner offset 8,
// leaf bytes 4.
constexpr std::uint32_t cardStride = 32;
// Mesh vertices need no corner offset, as their position is already final: position 12 bytes,
// texture coordinates 8, leaf bytes 4.
constexpr std::uint32_t meshStride = 24;

template <class T> void put(std::vector<std::uint8_t>& bytes, std::size_t offset, const T& value) {
    std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

// The caller must have sized the array to at least offset + 4 x count bytes; nothing is checked
// here.
void putFloats(std::vector<std::uint8_t>& bytes, std::size_t offset, const float* values, std::size_t count) {
    std::memcpy(bytes.data() + offset, values, count * sizeof(float));
}

std::uint8_t unitByte(float value) {
    return static_cast<std::uint8_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f);
}

// Wind matrix indices past the twelve the programs hold use the last one.
std::uint8_t windIndex(std::uint8_t index) {
    return std::min<std::uint8_t>(index, 12);
}

// Uploads one element buffer per level: the level's first strip as 16-bit
// indices. Levels without strips draw nothing.
bool uploadLevels(const CSpeedTreeRT::SIndexed& part, std::vector<std::uint32_t>& elements,
                  std::vector<std::uint32_t>& counts) {
    bool any = false;
    // Both lists stay as they were, and the false result makes setupGeometry drop the part.
    if (!hasVertexBufferObjects())
        return false;
    // Levels without a strip get an entry too, so a level number indexes both lists directly, with
    // 0 for no buffer. Buffer names still in the list would be lost here, so they must be deleted
    // first.
    elements.assign(part.strips.size(), 0);
    counts.assign(part.strips.size(), 0);
    for (std::size_t level = 0; level < part.strips.size(); ++level) {
        if (part.strips[level].empty())
            continue;
        const std::vector<std::int32_t>& strip = part.strips[level][0];
        std::vector<std::uint16_t> indices;
        indices.reserve(strip.size());
        // Indices outside the vertex array are left out, as drawing with them would read beyond
        // the buffer.
        for (std::int32_t index : strip)
            if (index >= 0 && static_cast<std::uint32_t>(index) < part.vertexCount)
                indices.push_back(static_cast<std::uint16_t>(index));
        // Fewer than three indices make no triangle, so the level keeps buffer 0 and count 0.
        if (indices.size() < 3)
            continue;
        glGenBuffersARB(1, &elements[level]);
        glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, elements[level]);
        glBufferDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(indices.size() * 2), indices.data(),
                        GL_STATIC_DRAW_ARB);
        counts[level] = static_cast<std::uint32_t>(indices.size());
        any = true;
    }
    // While an element buffer is bound, GL takes client index pointers as offsets into it, so the
    // binding is cleared.
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    return any;
}

// Emptying the lists and zeroing the name makes a second call do nothing, so setupGeometry can
// also use it to clear up a half-made part.
void deleteLevels(std::uint32_t& buffer, std::vector<std::uint32_t>& elements, std::vector<std::uint32_t>& counts) {
    for (std::uint32_t& element : elements)
        if (element)
            glDeleteBuffersARB(1, &element);
    elements.clear();
    counts.clear();
    if (buffer)
        glDeleteBuffersARB(1, &buffer);
    buffer = 0;
}

// Without buffer objects (no GL context: the level tools) nothing is made and
// the part draws nothing.
std::uint32_t uploadArray(const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty() || !hasVertexBufferObjects())
        return 0;
    std::uint32_t buffer = 0;
    glGenBuffersARB(1, &buffer);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer);
    glBufferDataARB(GL_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(bytes.size()), bytes.data(), GL_STATIC_DRAW_ARB);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    return buffer;
}

// A leaf alpha test keeps alpha above the model's base threshold, 0.333
// (85 of 255) at its lowest; compressed alpha may move by up to a
// fourteenth of the range, so texels from 66 up count.
constexpr std::uint8_t cardCouldPass = 66;

// One level of the picture's alpha, row 0 at texture coordinate t = 0.
struct AlphaLevel {
    std::uint32_t width = 0, height = 0;
    // Stored row by row: texel (x, y) is at y * width + x.
    std::vector<std::uint8_t> alpha;
};

// The first two levels: the picture's own, and its stored second level or
// one made as the driver makes it (each texel the mean of four, rounded up
// to stay on the safe side).
std::vector<AlphaLevel> cardAlphaLevels(const ImageResource& picture) {
    const std::uint32_t width = picture.getWidth(), height = picture.getHeight();
    const std::uint8_t* texels = picture.getData();
    // Only uncompressed texels of four one-byte components can be read here. The size is
    // multiplied in 64 bits so that a large picture cannot wrap and pass the test. An empty result
    // makes the caller keep the whole card.
    if (picture.isCompressed() || picture.getComponentCount() != 4 || picture.getBytesPerComponent() != 1 ||
        !texels || width == 0 || height == 0 || static_cast<std::uint64_t>(width) * height * 4u > picture.getDataSize())
        return {};
    std::vector<AlphaLevel> levels(1);
    levels[0].width = width;
    levels[0].height = height;
    levels[0].alpha.resize(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < levels[0].alpha.size(); ++i)
        levels[0].alpha[i] = texels[4 * i + 3];
    AlphaLevel second;
    // Halving rounds down but stops at 1: a width of 5 becomes 2, and 1 stays 1.
    second.width = std::max(width / 2, 1u);
    second.height = std::max(height / 2, 1u);
    second.alpha.resize(static_cast<std::size_t>(second.width) * second.height);
    const std::uint8_t* stored = picture.getMipmapCount() > 0 ? picture.getMipmapData()[0].get() : nullptr;
    // A stored level smaller than the expected size is not read; the level is made from the first
    // one instead.
    if (stored && picture.getMipmapSizes()[0] >= second.alpha.size() * 4u) {
        for (std::size_t i = 0; i < second.alpha.size(); ++i)
            second.alpha[i] = stored[4 * i + 3];
    } else {
        const AlphaLevel& first = levels[0];
        for (std::uint32_t y = 0; y < second.height; ++y)
            for (std::uint32_t x = 0; x < second.width; ++x) {
                std::uint32_t sum = 0;
                for (std::uint32_t k = 0; k < 4; ++k) {
                    // Bit 0 of k picks the column and bit 1 the row of the 2 x 2 block. The min
                    // repeats the last texel where the picture is one texel wide or high.
                    const std::uint32_t fx = std::min(2 * x + (k & 1u), first.width - 1);
                    const std::uint32_t fy = std::min(2 * y + (k >> 1), first.height - 1);
                    sum += first.alpha[static_cast<std::size_t>(fy) * first.width + fx];
                }
                // Alphas 66, 65, 65 and 65 sum to 261 and give 264 / 4 = 66, which still reaches
                // cardCouldPass; plain division would give 65 and lose the texel.
                second.alpha[static_cast<std::size_t>(y) * second.width + x] = static_cast<std::uint8_t>((sum + 3) / 4);
            }
    }
    levels.push_back(std::move(second));
    return levels;
}

} // namespace

// Finds the smallest upright rectangle of the card that holds the reach of each texel able to pass
// the alpha test, as shares of its width and height. Both levels are scanned, because a texel of
// the smaller one reaches further across the card. If the picture cannot be judged, the default
// span is returned.
LeafCardSpan measureLeafCardSpan(const ImageResource& picture, const float tc[8]) {
    // Corner 0 (+w, +h), 1 (-w, +h), 2 (-w, -h), 3 (+w, -h): s must follow
    // the width alone and t the height alone.
    const float sLeft = tc[2], sRight = tc[0], tBottom = tc[5], tTop = tc[1];
    // A turned or skewed card cannot be cut by moving s and t separately, and a side of no length
    // would divide by zero in along.
    if (tc[6] != sRight || tc[4] != sLeft || tc[3] != tTop || tc[7] != tBottom || sLeft == sRight ||
        tBottom == tTop)
        return {};
    const std::vector<AlphaLevel> levels = cardAlphaLevels(picture);
    if (levels.empty())
        return {};
    const float s0 = std::min(sLeft, sRight), s1 = std::max(sLeft, sRight);
    const float t0 = std::min(tBottom, tTop), t1 = std::max(tBottom, tTop);
    constexpr float infinity = std::numeric_limits<float>::infinity();
    // The bounds start inverted, so the first texel found sets all four. If none is found, low
    // stays above high, which the test after the loops detects.
    float sLow = infinity, sHigh = -infinity, tLow = infinity, tHigh = -infinity;
    for (const AlphaLevel& level : levels) {
        const auto w = static_cast<float>(level.width), h = static_cast<float>(level.height);
        for (std::uint32_t y = 0; y < level.height; ++y) {
            // A bilinear read reaches a texel from half a texel before it to
            // half a texel past it.
            const float from = (static_cast<float>(y) - 0.5f) / h, to = (static_cast<float>(y) + 1.5f) / h;
            if (!(from < t1 && to > t0))
                continue;
            for (std::uint32_t x = 0; x < level.width; ++x) {
                if (level.alpha[static_cast<std::size_t>(y) * level.width + x] < cardCouldPass)
                    continue;
                // In a level 8 texels wide, texel 2 reaches from 1.5 / 8 = 0.1875 to 3.5 / 8 =
                // 0.4375.
                const float left = (static_cast<float>(x) - 0.5f) / w, right = (static_cast<float>(x) + 1.5f) / w;
                if (!(left < s1 && right > s0))
                    continue;
                // The reach is clipped to the card's own rectangle, since the card may use only a
                // piece of the picture.
                sLow = std::min(sLow, std::max(left, s0));
                sHigh = std::max(sHigh, std::min(right, s1));
                tLow = std::min(tLow, std::max(from, t0));
                tHigh = std::max(tHigh, std::min(to, t1));
            }
        }
    }
    // A picture with nothing to show keeps its whole card.
    if (!(sLow <= sHigh && tLow <= tHigh))
        return {};
    // From texture coordinates to shares of the card, either way round.
    const auto along = [](float value, float at0, float at1) {
        // On a mirrored card running from 0.75 to 0.25, the value 0.375 gives -0.375 / -0.5 = 0.75
        // of the way across.
        return std::clamp((value - at0) / (at1 - at0), 0.0f, 1.0f);
    };
    const float a = along(sLow, sLeft, sRight), b = along(sHigh, sLeft, sRight);
    const float c = along(tLow, tBottom, tTop), d = along(tHigh, tBottom, tTop);
    // On a mirrored card the low coordinate has the larger share, so each pair is put in order
    // again.
    return {std::min(a, b), std::max(a, b), std::min(c, d), std::max(c, d)};
}

// Each attribute is one block for all n vertices, not interleaved. Fronds have their texture
// coordinates right after the positions, at 12n; branches have them at 48n. The wind block comes
// last in both: for n = 10 it runs from byte 560 to the end at 600.
IndexedBlocks indexedBlockOffsets(std::uint32_t n, bool fronds) {
    if (fronds)
        return {0, 20 * n, 32 * n, 44 * n, 12 * n, 56 * n};
    return {0, 12 * n, 24 * n, 36 * n, 48 * n, 56 * n};
}

std::vector<std::uint8_t> packIndexedVertices(const CSpeedTreeRT::SIndexed& part, bool fronds) {
    const std::uint32_t n = part.vertexCount;
    const std::size_t n3 = 3 * static_cast<std::size_t>(n), n2 = 2 * static_cast<std::size_t>(n);
    // The lengths are checked before copying because putFloats reads without a test. One short
    // array makes the result empty, and uploadArray then makes no buffer.
    if (n == 0 || part.coords.size() < n3 || part.normals.size() < n3 || part.binormals.size() < n3 ||
        part.tangents.size() < n3 || part.texCoords.size() < n2 || part.windWeights1.size() < n ||
        part.windWeights2.size() < n || part.windIndices1.size() < n || part.windIndices2.size() < n)
        return {};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(indexedStride) * n);
    const IndexedBlocks at = indexedBlockOffsets(n, fronds);
    putFloats(bytes, at.position, part.coords.data(), n3);
    putFloats(bytes, at.normal, part.normals.data(), n3);
    // The kit's third per-vertex vector first, then its second.
    putFloats(bytes, at.frame1, part.tangents.data(), n3);
    putFloats(bytes, at.frame2, part.binormals.data(), n3);
    putFloats(bytes, at.texCoords, part.texCoords.data(), n2);
    for (std::uint32_t v = 0; v < n; ++v) {
        // Two weights as bytes, then two matrix indices; a weight of 0.5 is stored as 127.
        const std::uint8_t wind[4] = {unitByte(part.windWeights1[v]), unitByte(part.windWeights2[v]),
                                      windIndex(part.windIndices1[v]), windIndex(part.windIndices2[v])};
        std::memcpy(bytes.data() + at.wind + 4 * static_cast<std::size_t>(v), wind, 4);
    }
    return bytes;
}

std::vector<std::uint8_t> packLeafCards(const CSpeedTreeRT::SGeometry& geometry, std::vector<LeafLodArrays>& lods,
                                        std::uint32_t& meshTotal, const ImageResource* picture) {
    // Each cluster's cut, measured once.
    std::vector<LeafCardSpan> spans(geometry.clusters.size());
    // Without a picture the default spans stand and no card is cut.
    if (picture)
        for (std::size_t c = 0; c < spans.size(); ++c)
            spans[c] = measureLeafCardSpan(*picture, geometry.clusters[c].texCoords);
    std::size_t leaves = 0;
    for (const CSpeedTreeRT::SLeafLod& lod : geometry.leafLods)
        leaves += lod.leaves.size();
    // Room for each leaf as a card. Leaves with a mesh or an unknown cluster write nothing, so the
    // array is trimmed to fill at the end.
    std::vector<std::uint8_t> bytes(leaves * 4 * cardStride);
    lods.assign(geometry.leafLods.size(), LeafLodArrays{});
    meshTotal = 0;
    std::size_t fill = 0;
    for (std::size_t level = 0; level < geometry.leafLods.size(); ++level) {
        const CSpeedTreeRT::SLeafLod& source = geometry.leafLods[level];
        LeafLodArrays& lod = lods[level];
        const auto at = static_cast<std::uint32_t>(fill);
        // Byte offsets of the level's first vertex fields. A level starting at byte 640 has
        // texture coordinates at 652, corners at 660 and leaf bytes at 668.
        lod.cardPositions = at;
        lod.cardTexCoords = at + 12;
        lod.cardCorners = at + 20;
        lod.cardBytes = at + 28;
        lod.lodScalar = 0.5f * (source.scalars[0] + source.scalars[1]);
        for (const CSpeedTreeRT::SLeaf& leaf : source.leaves) {
            if (leaf.cluster >= geometry.clusters.size())
                continue;
            const CSpeedTreeRT::SLeafCluster& cluster = geometry.clusters[leaf.cluster];
            // A cluster with a mesh gets no card. Its indices are counted before packLeafMeshes
            // checks them, so meshTotal is an upper bound that tells setupGeometry whether a mesh
            // pass is needed.
            if (!cluster.meshIndices.empty()) {
                meshTotal += static_cast<std::uint32_t>(cluster.meshIndices.size());
                continue;
            }
            // The cut card: corner and texture coordinate moved along the
            // card's sides together.
            const LeafCardSpan& span = spans[leaf.cluster];
            const float* tc = cluster.texCoords;
            const auto lerp = [](float a, float b, float f) { return a + (b - a) * f; };
            // With a width of 4 and a left share of 0.25, the edge lies at -0.25 x 4 = -1 instead
            // of -2.
            const float left = lerp(-0.5f, 0.5f, span.left) * cluster.width;
            const float right = lerp(-0.5f, 0.5f, span.right) * cluster.width;
            const float bottom = lerp(-0.5f, 0.5f, span.bottom) * cluster.height;
            const float top = lerp(-0.5f, 0.5f, span.top) * cluster.height;
            const float sLeft = lerp(tc[2], tc[0], span.left), sRight = lerp(tc[2], tc[0], span.right);
            const float tBottom = lerp(tc[5], tc[1], span.bottom), tTop = lerp(tc[5], tc[1], span.top);
            const float corners[4][2] = {{right, top}, {left, top}, {left, bottom}, {right, bottom}};
            const float cutTexCoords[8] = {sRight, tTop, sLeft, tTop, sLeft, tBottom, sRight, tBottom};
            // An uncut card takes the cluster's own eight coordinates. The rebuilt set draws only
            // on tc[0], tc[1], tc[2] and tc[5], so it would straighten a turned picture.
            const bool whole = span.left == 0.0f && span.right == 1.0f && span.bottom == 0.0f && span.top == 1.0f;
            const float* texCoords = whole ? tc : cutTexCoords;
            const std::uint8_t leafBytes[4] = {unitByte(leaf.values[0]), unitByte(leaf.values[1]), leaf.bytes[0],
                                               leaf.bytes[1]};
            for (int corner = 0; corner < 4; ++corner) {
                putFloats(bytes, fill, leaf.centre, 3);
                putFloats(bytes, fill + 12, texCoords + 2 * corner, 2);
                putFloats(bytes, fill + 20, corners[corner], 2);
                std::memcpy(bytes.data() + fill + 28, leafBytes, 4);
                fill += cardStride;
            }
            // cardCount counts vertices, four to a card, and leafCardOrders divides by four again.
            lod.cardCount += 4;
        }
    }
    bytes.resize(fill);
    return bytes;
}

// Writes each mesh leaf as loose vertices, one per index, already turned and moved into place.
// packLeafCards must run first, because it sizes lods; levels beyond that size are skipped.
std::vector<std::uint8_t> packLeafMeshes(const CSpeedTreeRT::SGeometry& geometry, std::vector<LeafLodArrays>& lods) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t level = 0; level < geometry.leafLods.size() && level < lods.size(); ++level) {
        LeafLodArrays& lod = lods[level];
        const auto at = static_cast<std::uint32_t>(bytes.size());
        lod.meshPositions = at;
        lod.meshTexCoords = at + 12;
        lod.meshBytes = at + 20;
        lod.meshCount = 0;
        for (const CSpeedTreeRT::SLeaf& leaf : geometry.leafLods[level].leaves) {
            if (leaf.cluster >= geometry.clusters.size())
                continue;
            const CSpeedTreeRT::SLeafCluster& cluster = geometry.clusters[leaf.cluster];
            // A = first, C = second, B = third orientation vector of corner 0.
            const float* a = leaf.orientation[0][0];
            const float* c = leaf.orientation[0][1];
            const float* b = leaf.orientation[0][2];
            const std::size_t vertices = cluster.meshCoords.size() / 3;
            for (std::int32_t index : cluster.meshIndices) {
                // An index must have both a position and a texture coordinate pair; otherwise its
                // vertex is left out and not counted.
                if (index < 0 || static_cast<std::size_t>(index) >= vertices ||
                    2 * static_cast<std::size_t>(index) + 1 >= cluster.meshTexCoords.size())
                    continue;
                const float* v = cluster.meshCoords.data() + 3 * index;
                float p[3];
                // A mesh vertex (1, 0, 0) lands at the leaf centre plus b, (0, 1, 0) at the centre
                // plus a, and (0, 0, 1) at the centre plus c.
                for (int k = 0; k < 3; ++k)
                    p[k] = leaf.centre[k] + v[0] * b[k] + v[1] * a[k] + v[2] * c[k];
                const std::size_t fill = bytes.size();
                bytes.resize(fill + meshStride);
                putFloats(bytes, fill, p, 3);
                putFloats(bytes, fill + 12, cluster.meshTexCoords.data() + 2 * index, 2);
                // The first two bytes are a fixed 90 here, where cards carry the leaf's own two
                // values.
                const std::uint8_t leafBytes[4] = {90, 90, leaf.bytes[0], leaf.bytes[1]};
                std::memcpy(bytes.data() + fill + 20, leafBytes, 4);
                ++lod.meshCount;
            }
        }
    }
    return bytes;
}

// Sight 0 gives (-1, -1, -1) before normalising. Sight 13 moves on to cell 14, which gives (1, 0,
// 0); cell 13 would be the zero vector, which has no direction.
Vector4 leafSightDirection(int sight) {
    // The 26 neighbours of a cell in a 3 x 3 x 3 block, the middle left out.
    const int cell = sight < 13 ? sight : sight + 1;
    Vector4 direction(static_cast<float>(cell % 3 - 1), static_cast<float>(cell / 3 % 3 - 1),
                      static_cast<float>(cell / 9 - 1), 0.0f);
    direction.normalize();
    return direction;
}

int nearestLeafSight(const Vector4& along) {
    int best = -1;
    float bestDot = 0.0f;
    const float length = std::sqrt(along.x * along.x + along.y * along.y + along.z * along.z);
    // Written as a negated test so that NaN fails it too. The result -1 means that no sight fits.
    if (!(length > 0.0f) || !std::isfinite(length))
        return -1;
    for (int sight = 0; sight < leafSightCount; ++sight) {
        const Vector4 d = leafSightDirection(sight);
        const float dot = (d.x * along.x + d.y * along.y + d.z * along.z) / length;
        // Only a larger dot product replaces the best, so equally near sights resolve to the
        // lowest number.
        if (best < 0 || dot > bestDot) {
            best = sight;
            bestDot = dot;
        }
    }
    return best;
}

// Returns one run of 6 x count indices per sight, so sight s starts at entry 6 x count x s.
// Indices count from the first card passed in. More than 65536 vertices give an empty result,
// since 16-bit indices could not reach them all.
std::vector<std::uint16_t> leafCardOrders(const std::uint8_t* cards, std::uint32_t vertexCount) {
    const std::uint32_t count = vertexCount / 4;
    if (!cards || count == 0 || vertexCount > 0x10000u)
        return {};
    std::vector<float> centres(3 * count);
    // The four corners of a card all begin with the same leaf centre, so the first one is enough.
    for (std::uint32_t card = 0; card < count; ++card)
        std::memcpy(&centres[3 * card], cards + 4u * cardStride * card, 3 * sizeof(float));
    std::vector<std::uint16_t> orders;
    orders.reserve(static_cast<std::size_t>(leafSightCount) * 6u * count);
    std::vector<float> depth(count);
    std::vector<std::uint32_t> order(count);
    for (int sight = 0; sight < leafSightCount; ++sight) {
        const Vector4 d = leafSightDirection(sight);
        for (std::uint32_t card = 0; card < count; ++card) {
            depth[card] = centres[3 * card] * d.x + centres[3 * card + 1] * d.y + centres[3 * card + 2] * d.z;
            order[card] = card;
        }
        // Cards that come first along the sight are listed first; cards at equal depth keep their
        // table order.
        std::stable_sort(order.begin(), order.end(),
                         [&depth](std::uint32_t a, std::uint32_t b) { return depth[a] < depth[b]; });
        // The quad's two triangles as GL splits a quad, so each pixel is the
        // one the quad would give.
        for (std::uint32_t card : order) {
            const auto v = static_cast<std::uint16_t>(4 * card);
            // Card 2 starts at vertex 8 and gives 8, 9, 11 and 9, 10, 11.
            for (int corner : {0, 1, 3, 1, 2, 3})
                orders.push_back(static_cast<std::uint16_t>(v + corner));
        }
    }
    return orders;
}

// Names are set to zero once deleted, so a repeated call is harmless. The billboard buffer is not
// among those freed here.
void TreeModel::releaseBuffers() {
    deleteLevels(mBranchBuffer, mBranchElements, mBranchIndexCounts);
    deleteLevels(mFrondBuffer, mFrondElements, mFrondIndexCounts);
    for (std::uint32_t* buffer : {&mLeafCardBuffer, &mLeafMeshBuffer, &mLeafOrderBuffer})
        if (*buffer) {
            glDeleteBuffersARB(1, buffer);
            *buffer = 0;
        }
    mHasBranches = 0;
}

bool TreeModel::setupGeometry() {
    releaseBuffers();
    CSpeedTreeRT& kit = *mKitTree;
    const float camera[3] = {-10000.0f, 0.0f, 0.0f}, along[3] = {1.0f, 0.0f, 0.0f};
    kit.SetCamera(camera, along);
    CSpeedTreeRT::SetDropToBillboard(true);
    CSpeedTreeRT::SGeometry geometry;
    kit.GetGeometry(geometry, CSpeedTreeRT::GeometryAll);
    const std::uint32_t branchLods = kit.GetNumBranchLodLevels();

    // Branches.
    mBranchVertexCount = geometry.branches.vertexCount;
    mBranchBlocks = indexedBlockOffsets(mBranchVertexCount, false);
    mBranchBuffer = uploadArray(packIndexedVertices(geometry.branches, false));
    // Branches need both the vertices and at least one level of indices; if either is lacking,
    // whatever was made is deleted again.
    if (mBranchBuffer && uploadLevels(geometry.branches, mBranchElements, mBranchIndexCounts)) {
        mHasBranches = 1;
    } else {
        deleteLevels(mBranchBuffer, mBranchElements, mBranchIndexCounts);
        mHasBranches = 0;
    }

    // Leaves.
    std::uint32_t meshTotal = 0;
    mLeafStride = cardStride;
    // The bytes are kept after the upload because leafCardOrders reads the card centres from them.
    // This call also fills mLeafLods, which the steps below rely on.
    const std::vector<std::uint8_t> cardBytes = packLeafCards(geometry, mLeafLods, meshTotal, mLeafPicture.get());
    mLeafCardBuffer = uploadArray(cardBytes);
    if (mLeafCardBuffer) {
        std::vector<std::uint16_t> orders;
        for (LeafLodArrays& level : mLeafLods) {
            const std::vector<std::uint16_t> levelOrders =
                leafCardOrders(cardBytes.data() + level.cardPositions, level.cardCount);
            // A byte offset into the shared order buffer, taken before the level's own indices are
            // added: after 600 earlier indices it is 1200. Levels without orders get noLeafOrders.
            level.cardOrders =
                levelOrders.empty() ? noLeafOrders : static_cast<std::uint32_t>(2 * orders.size());
            orders.insert(orders.end(), levelOrders.begin(), levelOrders.end());
        }
        if (!orders.empty()) {
            glGenBuffersARB(1, &mLeafOrderBuffer);
            glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, mLeafOrderBuffer);
            glBufferDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(2 * orders.size()),
                            orders.data(), GL_STATIC_DRAW_ARB);
            glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
        }
    }
    if (meshTotal > 0)
        mLeafMeshBuffer = uploadArray(packLeafMeshes(geometry, mLeafLods));

    // Fronds.
    const std::uint32_t frondLods = kit.GetNumFrondLodLevels();
    mFrondVertexCount = geometry.fronds.vertexCount;
    mFrondBlocks = indexedBlockOffsets(mFrondVertexCount, true);
    mFrondBuffer = uploadArray(packIndexedVertices(geometry.fronds, true));
    if (!mFrondBuffer || !uploadLevels(geometry.fronds, mFrondElements, mFrondIndexCounts))
        deleteLevels(mFrondBuffer, mFrondElements, mFrondIndexCounts);

    // Billboard views: the tree seen from eight sides, each mirrored or not
    // at random so that neighbours differ.
    for (int view = 0; view < 8; ++view) {
        Matrix4 turn;
        // View 2 looks along +z turned by 90 degrees about y. Only the direction turns; the camera
        // position is the same for all eight views.
        turn.rotate(45.0f * static_cast<float>(view), 0.0f, 1.0f, 0.0f);
        const Vector4 direction = Vector4::transformed(turn, Vector4(0.0f, 0.0f, 1.0f, 0.0f));
        const float from[3] = {0.0f, 0.0f, -10000.0f}, towards[3] = {direction.x, direction.y, direction.z};
        kit.SetCamera(from, towards);
        kit.SetLodLevel(0.0f);
        CSpeedTreeRT::SGeometry billboard;
        kit.GetGeometry(billboard, CSpeedTreeRT::GeometryBillboards);
        kit.UpdateBillboardGeometry(billboard);
        // Four corners need 8 texture values and 12 coordinates. With fewer, billboards are
        // switched off for this model and addBillboard returns an empty reference.
        if (billboard.billboard.texCoords.size() < 8 || billboard.billboard.coords.size() < 12) {
            mBillboardsEnabled = 0;
            break;
        }
        for (int corner = 0; corner < 4; ++corner) {
            mViews[view][corner][0] = billboard.billboard.texCoords[2 * corner];
            mViews[view][corner][1] = billboard.billboard.texCoords[2 * corner + 1];
        }
        // Swapping s between corners 0 and 1 and between 2 and 3 mirrors the picture left to
        // right; t is untouched, so it stays upright.
        if (globalRandom.rangeInt(0, 1) != 0) {
            std::swap(mViews[view][0][0], mViews[view][1][0]);
            std::swap(mViews[view][2][0], mViews[view][3][0]);
        }
        // All views share one set of corners, taken from the first; only the texture coordinates
        // differ between them.
        if (view == 0)
            for (int corner = 0; corner < 4; ++corner)
                for (int k = 0; k < 3; ++k)
                    mCorners[corner][k] = billboard.billboard.coords[3 * corner + k];
    }
    // Small trees are never far enough to need a billboard. A model without
    // collision objects has no trunk size to judge by and keeps them.
    float radius = 0.0f, height = 0.0f;
    Vector4 base;
    // A trunk of radius 1 and height 8 is judged by the 8 and loses its billboards; at 10 or more
    // it keeps them.
    if (getTrunk(true, radius, height, base) && std::max(radius, height) < 10.0f)
        mBillboardsEnabled = 0;

    const std::uint32_t leafLods = static_cast<std::uint32_t>(mLeafLods.size());
    mFixedLod = TreeLod();
    // The count is made signed before subtracting, so a single level gives -1 instead of wrapping:
    // 4 levels give 2.
    mFixedLod.branchLod = static_cast<std::int16_t>(static_cast<std::int32_t>(branchLods) - 2);
    mFixedLod.frondLod = static_cast<std::int16_t>(static_cast<std::int32_t>(frondLods) - 2);
    // Two or more leaf levels give level 1, a single one gives 0, and none gives -1.
    mFixedLod.leafLodA = static_cast<std::int16_t>(leafLods >= 3 ? 1 : static_cast<std::int32_t>(leafLods) - 1);
    mFixedLod.leafLodB = -1;
    mFixedLod.leafThresholdA = mThresholdBase;
    mFixedLod.leafThresholdB = 1.0f;
    mFixedLod.billboardThreshold = 1.0f;
    mBranchLodCount = static_cast<float>(branchLods);
    mFrondLodCount = static_cast<float>(frondLods);
    mLeafLodCount = static_cast<float>(leafLods);
    ++treeLodSettings;
    // Missing parts do not fail the setup: their buffers are 0, and the result is true all the
    // same.
    return true;
}

} // namespace zv
