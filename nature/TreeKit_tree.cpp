// The tree half of our tree kit: reading a tree file and growing the tree.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <new>
#include <sstream>
#include <string>

#include "nature/TreeKit.h"
#include "nature/TreeKit_local.h"

namespace {

using zv::pi;


// Turns the text of a tree file into settings, grows a trunk, limbs, crossed fronds and leaf cards
// from them, and hands out copies of the result. LoadTree has to succeed before Compute, and until
// Compute has succeeded GetGeometry returns an empty geometry. Compute runs one Grower through
// branches, fronds and leaves in that order, because the fronds sit on the limb tips the first
// step collects and all three steps draw from the same random sequence. Detail levels of branches
// and fronds are index strips over one shared vertex list, while leaf levels are thinned copies of
// the finest leaves. The allocator and the last error text are shared by all trees.
CSpeedTreeAllocator* kitAllocator = nullptr;
std::string kitError;

// The kit's own random sequence (xorshift), so a seed grows the same tree on
// every machine and run.
struct Sequence {
    // Must not be zero: the shifts and xors would then yield zero for ever, so the constructor
    // replaces a zero seed by a fixed constant.
    std::uint32_t state;
    explicit Sequence(std::uint32_t seed) : state(seed ? seed : 0x9E3779B9u) {}
    std::uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // 0 ... 1.
    float unit() { return static_cast<float>(next() >> 8) / 16777215.0f; }
};

struct Vec {
    float x, y, z;
};
Vec operator+(Vec a, Vec b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec operator-(Vec a, Vec b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec operator*(Vec a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
Vec cross(Vec a, Vec b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// A vector without length yields straight up instead of a division by zero.
Vec normalized(Vec a) {
    const float length = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    return length > 0.0f ? a * (1.0f / length) : Vec{0.0f, 1.0f, 0.0f};
}

void push(std::vector<float>& list, Vec v) {
    list.insert(list.end(), {v.x, v.y, v.z});
}

// The atlas cell's texture rectangle; row 0 is the top row of the image.
struct Cell {
    float u0, u1, vBottom, vTop;
};
// Row 0 is the top of the image but v grows upwards, hence the subtraction from 1. In a grid of 8
// columns and 4 rows, column 2 of row 1 gives u from 0.25 to 0.375 and v from 0.5 to 0.75.
Cell atlasCell(const CSpeedTreeRT::Settings& s, std::uint32_t column, std::uint32_t row) {
    const float cols = static_cast<float>(s.atlasColumns), rows = static_cast<float>(s.atlasRows);
    return {static_cast<float>(column) / cols, static_cast<float>(column + 1) / cols,
            1.0f - static_cast<float>(row + 1) / rows, 1.0f - static_cast<float>(row) / rows};
}

// Corner order of cards and billboards: (+w, +h), (-w, +h), (-w, -h), (+w, -h).
void cellCorners(const Cell& cell, float* out) {
    const float corners[8] = {cell.u1, cell.vTop, cell.u0, cell.vTop, cell.u0, cell.vBottom, cell.u1, cell.vBottom};
    std::copy(corners, corners + 8, out);
}

// Holds the settings by reference, so they must outlive it, and takes every random number from its
// one sequence. An added, removed or reordered draw therefore changes everything grown after it
// for the same seed.
class Grower {
public:
    Grower(const CSpeedTreeRT::Settings& settings, std::uint32_t seed) : s(settings), random(seed) {}

    // Appends all vertices of trunk and limbs first, then builds one index strip per detail level
    // over them. Each limb leaves its end point in tips and its wind index in tipWind, at the same
    // position in both, which growFronds relies on.
    bool growBranches(CSpeedTreeRT::SIndexed& out, std::vector<Vec>& tips, std::vector<std::uint8_t>& tipWind) {
        const std::uint32_t sides = s.sides, rings = s.rings;
        // The trunk: rings 0 .. rings, each with a duplicated seam vertex.
        for (std::uint32_t i = 0; i <= rings; ++i) {
            const float f = static_cast<float>(i) / static_cast<float>(rings);
            const float y = s.trunkHeight * f, r = trunkRadiusAt(f);
            // The last column repeats the position of the first but has texture coordinate 1
            // instead of 0, so the bark does not run backwards across the closing face. Each ring
            // thus takes sides + 1 vertices, the stride used for the strips below.
            for (std::uint32_t k = 0; k <= sides; ++k) {
                const float a = 2.0f * pi * static_cast<float>(k) / static_cast<float>(sides);
                const Vec n{std::cos(a), 0.0f, std::sin(a)};
                // The height is divided by the trunk's base circumference, so the bark repeats
                // upwards at the same scale as it wraps around the foot.
                vertex(out, n * r + Vec{0.0f, y, 0.0f}, n, {0.0f, 1.0f, 0.0f}, {-n.z, 0.0f, n.x},
                       static_cast<float>(k) / static_cast<float>(sides), y / (2.0f * pi * s.trunkRadius),
                       trunkWind(f), 0.0f, 0, 0);
            }
        }
        // Limbs: four sides, three rings, from the trunk's axis outwards.
        const std::uint32_t limbBase = out.vertexCount;
        for (std::uint32_t b = 0; b < s.branches; ++b) {
            // Spreads the limbs evenly over the lower nine tenths of the stretch from crown base
            // to trunk top, as fractions of the height. With a trunk of 10, a crown base of 4 and
            // 3 limbs they sit at 0.49, 0.67 and 0.85. A crown base above the trunk top gives more
            // than 1, and the limit then puts all limbs at the top.
            const float f = std::min(1.0f, (s.crownBase + (s.trunkHeight - s.crownBase) * 0.9f *
                                                              (static_cast<float>(b) + 0.5f) /
                                                              static_cast<float>(s.branches)) /
                                               s.trunkHeight);
            // The pitch stays between 25 and 45 degrees, so the limb is never vertical and the
            // cross product with the up axis below cannot vanish.
            const float yaw = 2.0f * pi * random.unit(), pitch = (25.0f + 20.0f * random.unit()) * pi / 180.0f;
            const Vec d{std::cos(yaw) * std::cos(pitch), std::sin(pitch), std::sin(yaw) * std::cos(pitch)};
            // u and v are unit vectors at right angles to the limb and to each other; the limb's
            // rings are drawn in their plane.
            const Vec u = normalized(cross(d, {0.0f, 1.0f, 0.0f})), v = cross(u, d);
            const Vec base{0.0f, s.trunkHeight * f, 0.0f};
            const float r0 = trunkRadiusAt(f) * 0.45f;
            // Matrix 0 is left to the trunk when there are others, and the limbs take turns with
            // the rest: with 4 matrices they get 1, 2, 3, 1 and so on. With one matrix the
            // remainder would divide by zero, so everything uses 0.
            const std::uint8_t index2 =
                s.windMatrices > 1 ? static_cast<std::uint8_t>(1 + b % (s.windMatrices - 1)) : 0;
            for (int ring = 0; ring < 3; ++ring) {
                const float t = 0.5f * static_cast<float>(ring);
                const Vec c = base + d * (s.branchLength * t);
                // The three rings have 100, 65 and 30 percent of the limb's starting radius.
                const float r = r0 * (1.0f - 0.7f * t);
                for (int k = 0; k <= 4; ++k) {
                    const float a = 0.5f * pi * static_cast<float>(k);
                    const Vec n = u * std::cos(a) + v * std::sin(a);
                    // The first weight is the trunk's own at this height, and the second starts at
                    // 0 on the limb's root and reaches 0.6 at its tip. The root therefore carries
                    // the same weights as the trunk around it.
                    vertex(out, c + n * r, n, d, cross(n, d), 0.25f * static_cast<float>(k),
                           t * s.branchLength / (2.0f * pi * std::max(r0, 0.01f)), trunkWind(f), 0.6f * t, 0,
                           index2);
                }
            }
            tips.push_back(base + d * s.branchLength);
            tipWind.push_back(index2);
        }
        if (out.vertexCount > 65535)
            return fail("the branches need more than 65,535 vertices");
        // One strip per level: the trunk with every (2^level)th ring, the limbs
        // on all but the last level (the last is the bare trunk).
        for (std::uint32_t level = 0; level < s.branchLods; ++level) {
            std::vector<std::int32_t> strip;
            // The step is held to the ring count, so a coarse level still has one band from foot
            // to top. The limit on the shift keeps it within the width of the type.
            const std::uint32_t step = std::min<std::uint32_t>(1u << std::min<std::uint32_t>(level, 16), rings);
            std::uint32_t below = 0;
            for (std::uint32_t ring = step; below < rings; ring += step) {
                // The last band is cut off at the top ring when the step does not divide the ring
                // count. With 6 rings and a step of 4 the bands run from 0 to 4 and from 4 to 6,
                // so the trunk keeps its full height on each level.
                const std::uint32_t above = std::min(ring, rings);
                band(strip, below * (sides + 1), above * (sides + 1), sides + 1);
                below = above;
            }
            // The second condition keeps the limbs when there is just one level, which would
            // otherwise count as the last and be bare.
            if (level + 1 < s.branchLods || s.branchLods == 1) {
                for (std::uint32_t b = 0; b < s.branches; ++b) {
                    // A limb has three rings of five vertices, the fifth repeating the first as
                    // the seam, hence 15. This must change together with the vertex loops above.
                    const std::uint32_t first = limbBase + b * 15;
                    if (level == 0) {
                        band(strip, first, first + 5, 5);
                        band(strip, first + 5, first + 10, 5);
                    } else {
                        // Coarser levels skip the middle ring and join the first directly to the
                        // third.
                        band(strip, first, first + 10, 5);
                    }
                }
            }
            out.strips.push_back({strip});
        }
        return true;
    }

    // Each frond is two upright squares crossed at right angles and centred on a limb tip. Fronds
    // beyond the number of tips start again at the first one, and a tree without limbs carries
    // them all at the trunk top.
    void growFronds(CSpeedTreeRT::SIndexed& out, const std::vector<Vec>& tips,
                    const std::vector<std::uint8_t>& tipWind) {
        const Cell cell = atlasCell(s, 0, 0);
        for (std::uint32_t j = 0; j < s.fronds; ++j) {
            const Vec tip = tips.empty() ? Vec{0.0f, s.trunkHeight, 0.0f} : tips[j % tips.size()];
            const std::uint8_t index2 = tipWind.empty() ? 0 : tipWind[j % tipWind.size()];
            const float yaw = 2.0f * pi * random.unit();
            for (int q = 0; q < 2; ++q) {
                const float a = yaw + 0.5f * pi * static_cast<float>(q);
                const Vec e{std::cos(a), 0.0f, std::sin(a)};
                const Vec n = cross(e, {0.0f, 1.0f, 0.0f});
                const float h = 0.5f * s.frondSize;
                // The corners go bottom, top, bottom, top, which is the order a four-index strip
                // needs. The texture coordinates in st follow the same order.
                const Vec corners[4] = {tip - e * h + Vec{0.0f, -h, 0.0f}, tip - e * h + Vec{0.0f, h, 0.0f},
                                        tip + e * h + Vec{0.0f, -h, 0.0f}, tip + e * h + Vec{0.0f, h, 0.0f}};
                const float st[8] = {cell.u0, cell.vBottom, cell.u0, cell.vTop,
                                     cell.u1, cell.vBottom, cell.u1, cell.vTop};
                for (int k = 0; k < 4; ++k)
                    vertex(out, corners[k], n, {0.0f, 1.0f, 0.0f}, e, st[2 * k], st[2 * k + 1],
                           trunkWind(std::min(1.0f, tip.y / s.trunkHeight)), 0.8f, 0, index2);
            }
        }
        for (std::uint32_t level = 0; level < s.frondLods; ++level) {
            if (s.fronds == 0) {
                // An empty strip is stored for each level so that the number of levels still
                // matches the settings.
                out.strips.emplace_back();
                continue;
            }
            std::vector<std::int32_t> strip;
            const std::uint32_t step = 1u << std::min<std::uint32_t>(level, 16);
            // Each level keeps every (2^level)th frond, always with both its squares: of 10
            // fronds, level 2 draws 0, 4 and 8.
            for (std::uint32_t j = 0; j < s.fronds; j += step)
                for (std::uint32_t q = 0; q < 2; ++q) {
                    // Two squares of four vertices make 8 per frond, so the second square of frond
                    // 3 starts at vertex 28.
                    const std::uint32_t first = (j * 2 + q) * 4;
                    quad(strip, first);
                }
            out.strips.push_back({strip});
        }
    }

    // A tree without leaves has no leaf levels.
    void growLeaves(std::vector<CSpeedTreeRT::SLeafLod>& lods, std::vector<CSpeedTreeRT::SLeafCluster>& clusters) {
        if (s.leaves == 0)
            return;
        for (std::uint32_t level = 0; level < s.leafLods; ++level) {
            // A level has about half the leaves of the one before, and growing both sides by the
            // square root of 2 doubles the area of a card, which roughly keeps the foliage
            // covered. On level 2 a quarter of the leaves remain at twice the width and height.
            const float scale = std::pow(1.41421356f, static_cast<float>(level));
            for (std::uint32_t c = 0; c < s.clusters; ++c) {
                CSpeedTreeRT::SLeafCluster cluster;
                cluster.width = s.leafWidth * scale;
                cluster.height = s.leafHeight * scale;
                const Cell cell = atlasCell(s, c, 0);
                cellCorners(cell, cluster.texCoords);
                // The last meshClusters clusters of a level also get a mesh. With 4 clusters and 1
                // mesh cluster that is cluster 3.
                if (c + s.meshClusters >= s.clusters) {
                    // A cupped rosette: the middle raised towards the viewer.
                    const float w = 0.5f * cluster.width, h = 0.5f * cluster.height;
                    cluster.meshCoords = {0.0f, 0.0f, 0.3f * w, w, h, 0.0f, -w, h, 0.0f, -w, -h, 0.0f, w, -h, 0.0f};
                    const float um = 0.5f * (cell.u0 + cell.u1), vm = 0.5f * (cell.vBottom + cell.vTop);
                    cluster.meshTexCoords = {um, vm};
                    cluster.meshTexCoords.insert(cluster.meshTexCoords.end(), cluster.texCoords,
                                                 cluster.texCoords + 8);
                    // Four triangles fan out around vertex 0, the middle. Vertices 1 to 4 are the
                    // corners in the order of cellCorners, which lets its texture coordinates be
                    // appended unchanged.
                    cluster.meshIndices = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1};
                }
                clusters.push_back(cluster);
            }
        }
        // The crown is an ellipsoid three quarters as high as it is wide, resting on the crown
        // base. A base of 4 and a radius of 2 put its middle at 5.5 and its top at 7.
        const float crownY = s.crownBase + 0.75f * s.crownRadius;
        const float top = crownY + 0.75f * s.crownRadius;
        std::vector<CSpeedTreeRT::SLeaf> finest;
        for (std::uint32_t i = 0; i < s.leaves; ++i) {
            CSpeedTreeRT::SLeaf leaf;
            const float yaw = 2.0f * pi * random.unit(), up = pi * (random.unit() - 0.5f);
            // Leaves keep at least 45 percent of the way out from the middle, which leaves the
            // core of the crown empty.
            const float reach = 0.45f + 0.55f * random.unit();
            const Vec p{std::cos(yaw) * std::cos(up) * s.crownRadius * reach,
                        crownY + std::sin(up) * 0.75f * s.crownRadius * reach,
                        std::sin(yaw) * std::cos(up) * s.crownRadius * reach};
            leaf.centre[0] = p.x;
            leaf.centre[1] = p.y;
            leaf.centre[2] = p.z;
            const float turn = 2.0f * pi * random.unit();
            // These are the up axis and two level unit vectors at right angles, turned about it at
            // random. All corners of the leaf receive the same three.
            const Vec a{0.0f, 1.0f, 0.0f}, c{-std::sin(turn), 0.0f, std::cos(turn)},
                b{std::cos(turn), 0.0f, std::sin(turn)};
            for (auto& corner : leaf.orientation) {
                const Vec vectors[3] = {a, c, b};
                for (int k = 0; k < 3; ++k) {
                    corner[k][0] = vectors[k].x;
                    corner[k][1] = vectors[k].y;
                    corner[k][2] = vectors[k].z;
                }
            }
            leaf.values[0] = std::clamp(p.y / std::max(top, 0.001f), 0.0f, 1.0f);
            leaf.values[1] = random.unit();
            // The settings allow 1 to 64 matrices, so the remainder never divides by zero and its
            // result fits a byte.
            leaf.bytes[0] = static_cast<std::uint8_t>(random.next() % s.windMatrices);
            leaf.bytes[1] = static_cast<std::uint8_t>(random.next() % s.windMatrices);
            leaf.cluster = i % s.clusters;
            finest.push_back(leaf);
        }
        for (std::uint32_t level = 0; level < s.leafLods; ++level) {
            CSpeedTreeRT::SLeafLod lod;
            lod.scalars[0] = 1.0f + 0.4f * static_cast<float>(level);
            lod.scalars[1] = 1.0f + 0.5f * static_cast<float>(level);
            const std::uint32_t step = 1u << std::min<std::uint32_t>(level, 16);
            // The first leaf is always kept, so no level is empty even when the step exceeds the
            // number of leaves.
            for (std::uint32_t i = 0; i < finest.size(); i += step) {
                CSpeedTreeRT::SLeaf leaf = finest[i];
                // The clusters of all levels lie in one list, level after level, so a leaf has to
                // move to the enlarged copy of its own cluster. With 4 clusters, cluster 3 becomes
                // 11 on level 2.
                leaf.cluster += level * s.clusters;
                lod.leaves.push_back(leaf);
            }
            lods.push_back(std::move(lod));
        }
    }

    // Set by fail and copied to the shared error text by Compute.
    std::string error;

private:
    // The radius shrinks evenly to 35 percent at the top, where f is 1.
    float trunkRadiusAt(float f) const { return s.trunkRadius * (1.0f - 0.65f * f); }
    // Squaring makes the weight start at 0 on the ground and rise ever faster to 0.35 at the top,
    // so the foot stays put and the trunk bends instead of tilting.
    static float trunkWind(float f) { return 0.35f * f * f; }

    bool fail(const char* text) {
        error = text;
        return false;
    }

    // Every vertex has to be added through here: the separate arrays are matched by position
    // alone, and vertexCount must agree with all of them.
    static void vertex(CSpeedTreeRT::SIndexed& out, Vec p, Vec n, Vec binormal, Vec tangent, float s, float t,
                       float w1, float w2, std::uint8_t i1, std::uint8_t i2) {
        push(out.coords, p);
        push(out.normals, n);
        push(out.binormals, binormal);
        push(out.tangents, tangent);
        out.texCoords.insert(out.texCoords.end(), {s, t});
        out.windWeights1.push_back(w1);
        out.windWeights2.push_back(w2);
        out.windIndices1.push_back(i1);
        out.windIndices2.push_back(i2);
        ++out.vertexCount;
    }

    // Joins the next run of a strip with two repeated indices, which keeps
    // the winding of what follows.
    static void join(std::vector<std::int32_t>& strip, std::int32_t next) {
        if (!strip.empty()) {
            const std::int32_t last = strip.back();
            strip.push_back(last);
            strip.push_back(next);
        }
    }

    // The band between two rings of count vertices each.
    static void band(std::vector<std::int32_t>& strip, std::uint32_t lower, std::uint32_t upper,
                     std::uint32_t count) {
        join(strip, static_cast<std::int32_t>(upper));
        for (std::uint32_t k = 0; k < count; ++k) {
            strip.push_back(static_cast<std::int32_t>(upper + k));
            strip.push_back(static_cast<std::int32_t>(lower + k));
        }
    }

    static void quad(std::vector<std::int32_t>& strip, std::uint32_t first) {
        join(strip, static_cast<std::int32_t>(first));
        for (std::uint32_t k = 0; k < 4; ++k)
            strip.push_back(static_cast<std::int32_t>(first + k));
    }

    const CSpeedTreeRT::Settings& s;
    Sequence random;
};

} // namespace

bool CSpeedTreeRT::sDropToBillboard = false;

// Set this while no tree exists: operator delete goes by the allocator in place at that moment, so
// a block must be released under the one it came from. It serves the tree objects themselves,
// while their vectors and strings use the standard allocator.
void CSpeedTreeRT::SetAllocator(CSpeedTreeAllocator* allocator) {
    kitAllocator = allocator;
}

CSpeedTreeAllocator* CSpeedTreeRT::GetAllocator() {
    return kitAllocator;
}

// The pointer holds only until the next failure changes the text. Success does not clear it, so it
// is meaningful only after a call has reported false.
const char* CSpeedTreeRT::GetCurrentError() {
    return kitError.c_str();
}

void* CSpeedTreeRT::operator new(std::size_t size) {
    void* block = kitAllocator ? kitAllocator->Alloc(size) : std::malloc(size);
    if (!block)
        throw std::bad_alloc();
    return block;
}

void CSpeedTreeRT::operator delete(void* block) {
    if (kitAllocator)
        kitAllocator->Free(block);
    else
        std::free(block);
}

CSpeedTreeRT::CSpeedTreeRT() = default;
CSpeedTreeRT::~CSpeedTreeRT() = default;

// Reads into local copies and stores them only once the whole text has passed. A failed load still
// marks the tree as not loaded, so Compute refuses it until another load succeeds.
bool CSpeedTreeRT::LoadTree(const unsigned char* bytes, std::uint32_t count) {
    mLoaded = mComputed = false;
    if (!bytes) {
        kitError = "no tree data";
        return false;
    }
    Settings next;
    SMapBank bank;
    std::vector<Collision> collision;
    // Numbers are read as signed values and checked against these limits before conversion, so a
    // negative one is refused instead of becoming huge. The growing code depends on the lower
    // limits, since it divides by sides, rings, clusters and windMatrices.
    struct Whole {
        std::uint32_t Settings::*field;
        long lo, hi;
    };
    const std::map<std::string, Whole> wholes = {
        {"Seed", {&Settings::seed, 0, 2147483647L}},     {"Sides", {&Settings::sides, 3, 32}},
        {"Rings", {&Settings::rings, 1, 64}},            {"Branches", {&Settings::branches, 0, 64}},
        {"Leaves", {&Settings::leaves, 0, 4096}},        {"Clusters", {&Settings::clusters, 1, 8}},
        {"MeshClusters", {&Settings::meshClusters, 0, 8}}, {"Fronds", {&Settings::fronds, 0, 64}},
        {"BranchLods", {&Settings::branchLods, 1, 8}},   {"FrondLods", {&Settings::frondLods, 1, 8}},
        {"LeafLods", {&Settings::leafLods, 1, 8}},       {"WindMatrices", {&Settings::windMatrices, 1, 64}},
        {"BillboardRow", {&Settings::billboardRow, 1, 63}}};
    const std::map<std::string, float Settings::*> reals = {
        {"TrunkHeight", &Settings::trunkHeight}, {"TrunkRadius", &Settings::trunkRadius},
        {"BranchLength", &Settings::branchLength}, {"CrownBase", &Settings::crownBase},
        {"CrownRadius", &Settings::crownRadius}, {"FrondSize", &Settings::frondSize}};
    const std::map<std::string, std::string*> maps = {{"BranchMap", &bank.branchMaps[0]},
                                                      {"BranchNormalMap", &bank.branchMaps[2]},
                                                      {"CompositeMap", &bank.compositeMaps[0]},
                                                      {"CompositeNormalMap", &bank.compositeMaps[2]}};
    // Sizes stay within what a level's 16-bit corner offsets can hold.
    const auto sensible = [](float v) { return std::isfinite(v) && v > 0.0f && v <= 1000.0f; };
    // Becomes true with the first recognised key. Unknown keys are skipped without an error, so
    // this is what tells a tree file from some other text.
    bool known = false;
    const auto setting = [&](const std::string& key, std::istringstream& words) {
        const auto bad = [&key]() {
            kitError = "bad value for " + key;
            return false;
        };
        if (const auto w = wholes.find(key); w != wholes.end()) {
            long n = 0;
            if (!(words >> n) || n < w->second.lo || n > w->second.hi)
                return bad();
            next.*(w->second.field) = static_cast<std::uint32_t>(n);
        } else if (const auto r = reals.find(key); r != reals.end()) {
            float v = 0.0f;
            if (!(words >> v) || !sensible(v))
                return bad();
            next.*(r->second) = v;
        } else if (const auto m = maps.find(key); m != maps.end()) {
            if (!(words >> *m->second))
                return bad();
        } else if (key == "LeafSize") {
            if (!(words >> next.leafWidth >> next.leafHeight) || !sensible(next.leafWidth) ||
                !sensible(next.leafHeight))
                return bad();
        } else if (key == "AtlasGrid") {
            long c = 0, r = 0;
            // Eight columns are the least because the eight billboard views take one each, as do
            // up to eight leaf clusters. Two rows are the least because row 0 holds the leaves and
            // the billboards need another.
            if (!(words >> c >> r) || c < 8 || c > 64 || r < 2 || r > 64)
                return bad();
            next.atlasColumns = static_cast<std::uint32_t>(c);
            next.atlasRows = static_cast<std::uint32_t>(r);
        } else if (key == "Billboards") {
            int on = 0;
            if (!(words >> on) || (on != 0 && on != 1))
                return bad();
            next.billboards = on == 1;
        } else if (key == "Collision") {
            Collision c{};
            if (!(words >> c.type >> c.position[0] >> c.position[1] >> c.position[2] >> c.dimensions[0] >>
                  c.dimensions[1] >> c.dimensions[2]))
                return bad();
            for (float v : {c.position[0], c.position[1], c.position[2], c.dimensions[0], c.dimensions[1],
                            c.dimensions[2]})
                if (!std::isfinite(v) || std::fabs(v) > 100000.0f)
                    return bad();
            // Unlike other keys, where a repeated line replaces the earlier value, each of these
            // adds an object. Those past the sixteenth are still checked but dropped.
            if (collision.size() < 16)
                collision.push_back(c);
        } else {
            return true;
        }
        known = true;
        return true;
    };
    if (!treekit::forEachSetting(reinterpret_cast<const char*>(bytes), count, setting))
        return false;
    if (!known) {
        kitError = "not a tree file";
        return false;
    }
    // These limits link two keys each, and lines may come in any order, so they can be checked
    // only after the whole text is read.
    if (next.meshClusters > next.clusters || next.billboardRow >= next.atlasRows) {
        kitError = "bad leaf clusters or billboard row";
        return false;
    }
    mSettings = next;
    mBank = bank;
    mCollision = collision;
    mLoaded = true;
    return true;
}

bool CSpeedTreeRT::Compute(const float* transform, std::uint32_t seedOffset, bool compositeStrips) {
    (void)transform;
    (void)compositeStrips;
    mComputed = false;
    mGrown = SGeometry();
    if (!mLoaded) {
        kitError = "no tree loaded";
        return false;
    }
    // An offset of 1 grows the tree with the file's own seed, and 3 turns a seed of 100 into 102.
    // The sum is unsigned and simply wraps around.
    Grower grower(mSettings, mSettings.seed + seedOffset - 1);
    std::vector<Vec> tips;
    std::vector<std::uint8_t> tipWind;
    if (!grower.growBranches(mGrown.branches, tips, tipWind)) {
        kitError = grower.error;
        // Drops the vertices grown before the failure, so no half-grown tree remains.
        mGrown = SGeometry();
        return false;
    }
    grower.growFronds(mGrown.fronds, tips, tipWind);
    grower.growLeaves(mGrown.leafLods, mGrown.clusters);
    // Lets GetGeometry tell a tree whose leaves were deleted from one that never had any.
    mHasLeaves = mSettings.leaves > 0;
    mComputed = true;
    return true;
}

void CSpeedTreeRT::GetMapBank(SMapBank& bank) const {
    bank = mBank;
}

// Only the direction is kept; it picks the billboard view the next time one is requested.
void CSpeedTreeRT::SetCamera(const float position[3], const float direction[3]) {
    (void)position;
    std::copy(direction, direction + 3, mCameraDirection);
}

// Replaces whatever the caller passed in and fills only the parts named in mask with copies, so
// the caller may change or keep them freely.
void CSpeedTreeRT::GetGeometry(SGeometry& geometry, std::uint32_t mask) const {
    geometry = SGeometry();
    if (!mComputed)
        return;
    if (mask & GeometryBranches)
        geometry.branches = mGrown.branches;
    if (mask & GeometryFronds)
        geometry.fronds = mGrown.fronds;
    if (mask & GeometryLeaves) {
        if (mGrown.leafLods.empty() && mHasLeaves) {
            // Deleted leaves are grown again for the request (the same seed
            // grows the same leaves) and not kept.
            Grower grower(mSettings, mSettings.seed);
            SIndexed branches, fronds;
            std::vector<Vec> tips;
            std::vector<std::uint8_t> tipWind;
            grower.growBranches(branches, tips, tipWind);
            grower.growFronds(fronds, tips, tipWind);
            grower.growLeaves(geometry.leafLods, geometry.clusters);
        } else {
            geometry.leafLods = mGrown.leafLods;
            geometry.clusters = mGrown.clusters;
        }
    }
    if (mask & GeometryBillboards)
        UpdateBillboardGeometry(geometry);
}

void CSpeedTreeRT::UpdateBillboardGeometry(SGeometry& geometry) const {
    geometry.billboard = SBillboard();
    if (!mComputed || !mSettings.billboards)
        return;
    // Eight views around the tree, view i seen along the z axis turned by
    // i x 45 degrees about y.
    const float angle = std::atan2(mCameraDirection[0], mCameraDirection[2]);
    int view = static_cast<int>(std::lround(angle / (pi / 4.0f)));
    // The rounded value runs from -4 to 4, and the remainder of a negative number is negative in
    // C++, so 8 is added before the second remainder. Both -4 and 4 end up as view 4.
    view = ((view % 8) + 8) % 8;
    geometry.billboard.texCoords.resize(8);
    cellCorners(atlasCell(mSettings, static_cast<std::uint32_t>(view), mSettings.billboardRow),
                geometry.billboard.texCoords.data());
    const float half = std::max(mSettings.crownRadius, mSettings.trunkRadius) * 1.15f;
    const float top = std::max(mSettings.trunkHeight, mSettings.crownBase + 1.5f * mSettings.crownRadius) * 1.05f;
    // The card stands on the ground in the plane z = 0 and is not turned here. Its corners follow
    // the order of cellCorners, so they match the texture coordinates above.
    geometry.billboard.coords = {half, top, 0.0f, -half, top, 0.0f, -half, 0.0f, 0.0f, half, 0.0f, 0.0f};
}

void CSpeedTreeRT::DeleteFrondGeometry() {
    // The level count is kept with empty strips, so a caller stepping through the levels finds as
    // many as before. Deleted fronds come back only with another Compute.
    const auto levels = mGrown.fronds.strips.size();
    mGrown.fronds = SIndexed();
    mGrown.fronds.strips.resize(levels);
}

void CSpeedTreeRT::DeleteLeafGeometry() {
    mGrown.leafLods.clear();
    // Clearing alone keeps the memory reserved, so the vectors are also asked to give it back.
    mGrown.leafLods.shrink_to_fit();
    mGrown.clusters.clear();
    mGrown.clusters.shrink_to_fit();
}

void CSpeedTreeRT::DeleteTransientData() {
    mGrown.billboard = SBillboard();
}

// Callers can count index up from 0 until this returns false, in which case the outputs are left
// untouched. The file format has no angles, so they are always zero.
bool CSpeedTreeRT::GetCollisionObject(std::uint32_t index, int& type, float position[3], float dimensions[3],
                                      float angles[3]) const {
    if (index >= mCollision.size())
        return false;
    const Collision& c = mCollision[index];
    type = c.type;
    std::copy(c.position, c.position + 3, position);
    std::copy(c.dimensions, c.dimensions + 3, dimensions);
    std::fill(angles, angles + 3, 0.0f);
    return true;
}
