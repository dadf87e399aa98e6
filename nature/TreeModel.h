#pragma once
// Tree models: one loaded tree file, shared by every tree that names it.
//
// TreeModel::load reads the file through our tree kit (nature/TreeKit.h),
// copies what drawing needs into GL buffers of its own layout, loads the
// bark and leaf textures, sets its level-of-detail distances from the
// trunk's size, takes its eight billboard views and its leaf occlusion volume
// (a 16 x 16 x 16 texture of how open each point of the crown is, kept beside
// the tree file as "<name>_occ.tga"), and frees the kit's leaf and frond data.
// The kit tree stays for the branches (the trunk's collision mesh) and its
// collision objects. Models are cached by path for the level; the level
// unload empties the cache (clearTreeCache) and the billboard tables
// (clearTreeBillboards).
//
// Branch and frond buffers hold 60 bytes a vertex as consecutive blocks;
// leaf cards 32 bytes a vertex, four to a card; leaf meshes 24 bytes a
// vertex; billboards 24 bytes a vertex, four to a slot (the tables below).
// Each level of detail is one strip of 16-bit indices.
//
// Main thread only; loading and drawing need the GL context.

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/Matrix.h"
#include "core/Ref.h"
#include "core/Vector.h"
#include "nature/TreeKit.h"
#include "render/ImageResource.h"
#include "render/Shader.h"
#include "render/Texture.h"

class NxTriangleMesh;

namespace zv {

// Counts the changes of any model's detail distances or level counts. A tree
// keeps the span of distances over which its levels hold still
// (TreeModel::lodSpan) and trusts it only while this count is the one it
// took the span under.
extern std::uint32_t treeLodSettings;

// The level of detail a tree is drawn at (also each model's fixed detail).
struct TreeLod {
    std::int16_t branchLod = 0;
    std::int16_t frondLod = 0;
    // Leaf level drawn fully or fading out, and the next one fading in.
    std::int16_t leafLodA = 0;
    std::int16_t leafLodB = 0;
    // Alpha-test thresholds: the higher, the less of the texture survives.
    float leafThresholdA = 0.0f;
    float leafThresholdB = 1.0f;
    // 1.0 means no billboard.
    float billboardThreshold = 1.0f;
    // Set when billboardThreshold differs from its value before.
    std::uint8_t changed = 0;
};

struct LeafLodArrays {
    // Byte offsets in the card buffer; card vertices (4 per card).
    std::uint32_t cardPositions = 0, cardTexCoords = 0, cardCorners = 0, cardBytes = 0;
    std::uint32_t cardCount = 0;
    // Byte offsets in the mesh buffer; mesh vertices.
    std::uint32_t meshPositions = 0, meshTexCoords = 0, meshBytes = 0;
    std::uint32_t meshCount = 0;
    float lodScalar = 1.0f;
    // Byte offset of the level's sorted card orders in the model's order
    // buffer (noLeafOrders: drawn in stored order).
    std::uint32_t cardOrders = 0xFFFFFFFFu;
};
constexpr std::uint32_t noLeafOrders = 0xFFFFFFFFu;

// Leaf cards nearest first. Each level keeps its cards' triangles in one
// order per direction of the cube's 6 faces, 12 edges and 8 corners, each
// sorted by how far along that direction a card's centre stands; a pass
// draws the order nearest to its line of sight, so the depth test throws
// away the hidden cards' pixels before they are shaded.
constexpr int leafSightCount = 26;
// The unit direction of order `sight` (0 ... 25).
Vector4 leafSightDirection(int sight);
// The order whose direction is nearest to `along` (model space, any
// length); -1 for a zero or not-a-number direction.
int nearestLeafSight(const Vector4& along);
// The level's cards (vertexCount vertices at 32 bytes from `cards`, four to
// a card) as two triangles a card, 6 x cards 16-bit indices from the level's
// first vertex per order, the leafSightCount orders one after the other.
// Empty without cards or beyond what 16-bit indices reach.
std::vector<std::uint16_t> leafCardOrders(const std::uint8_t* cards, std::uint32_t vertexCount);

// A leaf stood for by a sphere when the occlusion volume is computed.
struct LeafSphere {
    float centre[3];
    float one;
    float radius;
};

// Fraction 0 ... 1 of the directions from the point that no sphere blocks.
float sampleLeafOpenness(const LeafSphere* spheres, std::size_t count, const Vector4& point);

// The occlusion file of a tree file: its last 4 characters replaced by
// "_occ.tga"; empty for a path of fewer than 5 characters.
std::string treeOcclusionFileName(const std::string& treePath);
// The 16 x 256 voxels (slice z at rows 16z .. 16z + 15) of the first leaf
// level; empty without leaves. minimum and size give the box covered.
std::vector<std::uint8_t> computeLeafOcclusion(const CSpeedTreeRT::SGeometry& geometry, Vector4& minimum,
                                               Vector4& size, bool reportSlices);
// Whether the occlusion file may be written: a relative path inside "base/"
// without ".." parts.
bool treeOcclusionPathWritable(const std::string& path);

// Reads a tree file's bytes into the kit and grows the tree as the game draws
// it (the kit's own wind off: our shaders sway the tree). False, with the
// kit's error in the error log under `name`, on bytes the kit refuses.
bool growKitTree(CSpeedTreeRT& kit, const unsigned char* bytes, std::uint32_t size, const std::string& name);
// The occlusion volume of a grown tree's first leaf level as the 16 x 256
// one-channel image kept in the occlusion file; null without leaves.
Ref<ImageResource> leafOcclusionImage(const CSpeedTreeRT::SGeometry& geometry, bool reportSlices);
// The occlusion image of a tree file's text, grown and computed as the game's
// first load of the tree does: the content builder writes it beside the tree
// file so that the game finds it there. Null when the text grows no tree or
// the tree has no leaves.
Ref<ImageResource> treeOcclusionImage(const std::string& treeText, const std::string& name);

// A map-bank name made a texture path: ".tga.tga" loses one ".tga", a name
// without ".tga" gains one, directories are dropped and the tree file's own
// directory put in front.
std::string fixTreeTextureName(const std::string& name, const std::string& directory);
// The normal map named after a diffuse map: "Normals" before its last 4
// characters; empty for names of 4 characters or fewer.
std::string treeNormalMapName(const std::string& diffuse);

// The near and far distances for a trunk of that height: far = 11 h within
// 170 ... 400 and near 75; without a trunk 50 and 200.
void treeLodDistances(bool hasTrunk, float height, float& nearDistance, float& farDistance);

// The buffers' byte layouts, built from the kit's records.
// Branches: position 0, normal 12n, tangent-frame vectors 24n and 36n,
// texture coordinates 48n, wind bytes 56n; fronds: position 0, texture
// coordinates 12n, normal 20n, tangent-frame vectors 32n and 44n, wind 56n.
struct IndexedBlocks {
    std::uint32_t position, normal, frame1, frame2, texCoords, wind;
};
IndexedBlocks indexedBlockOffsets(std::uint32_t vertexCount, bool fronds);
std::vector<std::uint8_t> packIndexedVertices(const CSpeedTreeRT::SIndexed& part, bool fronds);
// The part of a leaf card its picture can show, as shares of the card: left
// and right along its width (0 at its -w side, 1 at +w), bottom and top
// along its height (0 at -h, 1 at +h).
struct LeafCardSpan {
    float left = 0.0f, right = 1.0f, bottom = 0.0f, top = 1.0f;
};
// A leaf picture is a spray of leaves inside its atlas cell with clear
// texels round it: every texel of the card's rectangle costs a drawn pixel
// in each leaf pass (the eye's, the sun's map, the depth fill), whether the
// alpha test keeps it or not. The span holds every texel of the picture's
// first two levels that a leaf alpha test (thresholds from the model's
// 0.333 up) could keep, widened by the reach of a bilinear read. A card
// smaller on the screen than half its picture reads further levels, where
// the cut may take a fringe below a pixel. The whole card without an
// uncompressed 8-bit RGBA picture, or when the card's texture coordinates
// do not run along its sides (corner order (+w, +h), (-w, +h), (-w, -h),
// (+w, -h), as the kit gives them).
LeafCardSpan measureLeafCardSpan(const ImageResource& picture, const float texCoords[8]);
// Cards of every leaf level in order (32 bytes a vertex); fills each level's
// card fields and adds its mesh vertices to meshTotal. With the leaf picture
// each card is cut to its measured span (corners and texture coordinates
// alike, so every point of the card keeps its texel).
std::vector<std::uint8_t> packLeafCards(const CSpeedTreeRT::SGeometry& geometry, std::vector<LeafLodArrays>& lods,
                                        std::uint32_t& meshTotal, const ImageResource* picture = nullptr);
std::vector<std::uint8_t> packLeafMeshes(const CSpeedTreeRT::SGeometry& geometry, std::vector<LeafLodArrays>& lods);

class TreeModel {
public:
    TreeModel();
    ~TreeModel();
    TreeModel(const TreeModel&) = delete;
    TreeModel& operator=(const TreeModel&) = delete;

    // The cached model of the path, else a newly loaded one (entered in the
    // cache when cached); null when the file cannot be loaded (logged).
    static Ref<TreeModel> load(const std::string& path, bool cached);

    void computeLod(float d2, TreeLod& lod) const;
    // Inside a fading span: computeLod's fade thresholds for d2, the levels
    // kept.
    void computeFade(float d2, TreeLod& lod) const;
    // computeFade's thresholds for count trees, four at a time: at d2[k]
    // with leaf level levels[k], out[k] for the level fading out and in[k]
    // for what fades in (the next level or the billboard); the same bits as
    // computeFade gives.
    void computeFades(std::size_t count, const float* d2, const float* levels, float* out, float* in) const;
    // The closed span [low, high] of squared distances around d2 over which
    // the levels computeLod gives stay those it gives for d2: the whole far
    // or near band, or a stretch between them. In a stretch where
    // nothing fades, computeLod gives exactly lod throughout (fading false);
    // in one where a leaf level or the billboard fades, only the thresholds
    // move, as computeFade gives them (fading true). Empty (low > high) for
    // a d2 that is no number and at the few distances no stretch covers.
    void lodSpan(float d2, float& low, float& high, bool& fading) const;
    // The trunk from the kit's collision objects: the one object, or of the
    // first two the one with the larger (largest) or smaller first dimension.
    // False without collision objects. centre is the base raised by half the
    // height.
    bool getTrunk(bool largest, float& radius, float& height, Vector4& centre) const;
    // The box of the branch geometry (model space); false without branches.
    bool getBounds(Vector4& minimum, Vector4& maximum) const;

    bool hasBranches() const { return mHasBranches != 0; }
    bool hasFronds() const { return mFrondBuffer != 0; }
    bool hasLeafCards() const { return mLeafCardBuffer != 0; }
    bool hasLeafMeshes() const { return mLeafMeshBuffer != 0; }
    bool hasLeafOrders() const { return mLeafOrderBuffer != 0; }
    std::int16_t getId() const { return mId; }
    const std::string& getName() const { return mName; }
    CSpeedTreeRT* getKitTree() const { return mKitTree; }
    NxTriangleMesh* getCollisionMesh() const { return mCollisionMesh; }
    void setCollisionMesh(NxTriangleMesh* mesh) { mCollisionMesh = mesh; }
    const TreeLod& getFixedLod() const { return mFixedLod; }
    float getNearDistance() const { return mNearDistance; }
    float getFarDistance() const { return mFarDistance; }
    float getThresholdBase() const { return mThresholdBase; }
    const Ref<Texture>& getCompositeDiffuse() const { return mCompositeDiffuse; }
    const Ref<Texture>& getOcclusionVolume() const { return mOcclusionVolume; }
    const Vector4& getOcclusionScale() const { return mOcclusionScale; }
    const Vector4& getOcclusionOffset() const { return mOcclusionOffset; }
    std::uint32_t getLeafLodCount() const { return static_cast<std::uint32_t>(mLeafLods.size()); }
    const LeafLodArrays& getLeafLod(std::uint32_t lod) const { return mLeafLods[lod]; }

    // Level-of-detail settings, also for tests of the detail choice.
    void setLodDistances(float nearDistance, float farDistance);
    void setLodCounts(std::uint32_t branches, std::uint32_t fronds, std::uint32_t leaves);
    // Multiplies both distances by the ratio.
    void scaleLodDistances(float ratio);

    // Sets the box, loads (loadFirst) or computes the occlusion volume and
    // prepares its texture.
    void buildOcclusionVolume(bool loadFirst);

    // ---- Billboards ----
    // A new slot at the position; null when billboards are disabled.
    Ref<std::int32_t> addBillboard(const Vector4& position);
    void setBillboard(const Ref<std::int32_t>& slot, const Vector4& position, float threshold);
    void activateBillboard(const Ref<std::int32_t>& slot);
    void deactivateBillboard(const Ref<std::int32_t>& slot);
    void clearBillboards();
    void drawBillboards(bool useBuffer);
    bool billboardsEnabled() const { return mBillboardsEnabled != 0; }
    std::uint32_t billboardSlotCount() const { return static_cast<std::uint32_t>(mSlots.size()); }
    std::uint32_t activeBillboards() const { return mActiveCount; }
    // The 96 bytes of a slot record.
    const std::uint8_t* billboardRecord(std::uint32_t index) const { return mVertices.data() + 96 * index; }
    // Bytes the last drawBillboards uploaded.
    std::uint32_t lastBillboardUpload() const { return mLastUpload; }
    // The views and corners as the kit gave them; for tests.
    void setBillboardViews(const float views[64], const float corners[12]);

    // ---- Drawing (nature/TreeDraw.cpp) ----
    void drawBranches(std::int32_t lod);
    void drawFronds(std::int32_t lod);
    // sight: leafSightDirection's number of the order to draw (nearest first
    // along it), or -1 for the stored order.
    void drawLeafCards(const TreeLod& lod, int sight = -1);
    void drawLeafTriangles(const TreeLod& lod);

private:
    friend void rebuildTreeOcclusion();
    bool setupGeometry();
    void buildSpans() const;
    void fadeThresholds(float f, TreeLod& lod) const;
    void loadTextures();
    void releaseBuffers();
    void swapSlots(std::uint32_t a, std::uint32_t b);
    void bindLeafArrays(std::int32_t lod, bool cards);
    void bindLeafCardModel();
    void bindLeafMeshModel();

    CSpeedTreeRT* mKitTree = nullptr;
    std::string mName;
    std::int16_t mId = 0;
    NxTriangleMesh* mCollisionMesh = nullptr;
    Ref<Texture> mBranchDiffuse, mBranchNormal, mCompositeDiffuse, mCompositeNormal, mOcclusionVolume;
    // The leaf picture as read, before an upload that compresses may replace
    // it: the leaf cards are cut to it while the model loads.
    Ref<ImageResource> mLeafPicture;
    Vector4 mOcclusionScale{0.0f, 0.0f, 0.0f, 0.0f};
    Vector4 mOcclusionOffset{0.0f, 0.0f, 0.0f, 0.0f};
    TreeLod mFixedLod;
    std::uint8_t mHasBranches = 0;
    float mNearDistance = 50.0f, mFarDistance = 200.0f;
    float mNearSquared = 2500.0f, mFarSquared = 40000.0f;
    float mInverseRange = 1.0f / 150.0f;
    float mBranchLodCount = 0.0f, mFrondLodCount = 0.0f, mLeafLodCount = 0.0f;
    float mThresholdBase = 0.333f;
    // The middle band's stretches (squared distances, ascending), as of the
    // settings count mSpansOf.
    struct LodSpan {
        float low, high;
        bool fading;
    };
    mutable std::vector<LodSpan> mSpans;
    mutable std::uint32_t mSpansOf = 0;

    std::uint32_t mBranchBuffer = 0, mBranchVertexCount = 0;
    IndexedBlocks mBranchBlocks{};
    std::vector<std::uint32_t> mBranchElements, mBranchIndexCounts;
    std::uint32_t mFrondBuffer = 0, mFrondVertexCount = 0;
    IndexedBlocks mFrondBlocks{};
    std::vector<std::uint32_t> mFrondElements, mFrondIndexCounts;
    std::uint32_t mLeafCardBuffer = 0, mLeafMeshBuffer = 0, mLeafOrderBuffer = 0;
    std::uint32_t mLeafStride = 32;
    std::vector<LeafLodArrays> mLeafLods;

    float mViews[8][4][2] = {};
    float mCorners[4][3] = {};
    std::uint8_t mBillboardsEnabled = 1;
    std::uint8_t mDirty = 0;
    std::uint32_t mActiveCount = 0;
    std::vector<std::uint8_t> mVertices;
    std::vector<Ref<std::int32_t>> mSlots;
    std::uint32_t mBillboardBuffer = 0, mBillboardBufferSlots = 0;
    std::uint32_t mLastUpload = 0;
};

// The thresholds of a fade fraction f above 0.7 of leaf level leafLodA, into
// leafLodB where there is one, else into the billboard.
inline void TreeModel::fadeThresholds(float f, TreeLod& lod) const {
    const float s = (f - 0.7f) / 0.3f;
    lod.leafThresholdA = (1.0f - s) * mThresholdBase + s * 0.7f;
    if (lod.leafLodB >= 0) {
        lod.leafThresholdB = (1.0f - s) * 0.7f + s * mThresholdBase;
        lod.billboardThreshold = 1.0f;
    } else {
        lod.leafThresholdB = 1.0f;
        lod.billboardThreshold = s * mThresholdBase + (1.0f - s) * 0.7f;
    }
}

inline void TreeModel::computeFade(float d2, TreeLod& lod) const {
    const float before = lod.billboardThreshold;
    const float t = (std::sqrt(d2) - mNearDistance) * mInverseRange;
    fadeThresholds(t * mLeafLodCount - static_cast<float>(lod.leafLodA), lod);
    lod.changed = lod.billboardThreshold != before ? 1 : 0;
}

// Called by every tree step, hence inline.
inline void TreeModel::computeLod(float d2, TreeLod& lod) const {
    const float before = lod.billboardThreshold;
    if (d2 > mFarSquared) {
        lod.branchLod = lod.frondLod = lod.leafLodA = lod.leafLodB = -1;
        lod.leafThresholdA = lod.leafThresholdB = 1.0f;
        lod.billboardThreshold = mThresholdBase;
    } else if (d2 < mNearSquared) {
        lod.branchLod = lod.frondLod = lod.leafLodA = 0;
        lod.leafLodB = -1;
        lod.leafThresholdA = mThresholdBase;
        lod.leafThresholdB = 1.0f;
        lod.billboardThreshold = 1.0f;
    } else {
        const float t = (std::sqrt(d2) - mNearDistance) * mInverseRange;
        lod.branchLod = static_cast<std::int16_t>(mBranchLodCount * t);
        lod.frondLod = static_cast<std::int16_t>(mFrondLodCount * t);
        const float x = t * mLeafLodCount;
        lod.leafLodA = static_cast<std::int16_t>(x);
        const float f = x - static_cast<float>(lod.leafLodA);
        const auto leafCount = static_cast<std::int32_t>(mLeafLods.size());
        if (f > 0.7f) {
            lod.leafLodB = static_cast<std::int16_t>(lod.leafLodA + 1 < leafCount ? lod.leafLodA + 1 : -1);
            fadeThresholds(f, lod);
        } else {
            lod.leafLodB = -1;
            lod.leafThresholdA = mThresholdBase;
            lod.leafThresholdB = 1.0f;
            lod.billboardThreshold = 1.0f;
        }
    }
    lod.changed = lod.billboardThreshold != before ? 1 : 0;
}

// Empties the model cache, restarts the model numbers at 0 and drops the
// current alpha-threshold uniform.
void clearTreeCache();
// Frees every cached model's billboard tables.
void clearTreeBillboards();
// Multiplies every cached model's near and far distances; a ratio that is
// not a positive finite number changes nothing.
void setTreeLodScale(float ratio);
// Recomputes and rewrites every cached model's occlusion volume ("tree-ao").
void rebuildTreeOcclusion();
// Draws every cached model's active billboards (the renderer's billboard
// pass has bound its program and calls it through zv::drawTreeBillboards).
void drawKitTreeBillboards();
// The cached models, for the level dump and the console.
const std::map<std::string, Ref<TreeModel>>& treeModelCache();

// ---- Tree draw state (nature/TreeDraw.cpp) ----
constexpr std::uint32_t treeArrayTextures = 0x02;
constexpr std::uint32_t treeArrayNormals = 0x20;
constexpr std::uint32_t treeArrayFrames = 0x40;
void beginTreeBranches(std::uint32_t flags);
void endTreeBranches();
void beginTreeLeaves(std::uint32_t flags, bool constantUnit1);
void endTreeLeaves();
void setTreeAlphaUniform(const Ref<ShaderUniform>& handle);
void setTreeOcclusionUniforms(const Vector4& scale, const Vector4& offset);
void setTreeAlphaThreshold(float value);
void bindTreeArrayBuffer(std::uint32_t id);
// Binds the texture on the unit (0, 1, ...) when there is one.
void bindTreeTexture(const Ref<Texture>& texture, std::uint32_t unit);
// An array pointer: the client memory plus the offset, or with a bound
// buffer (memory null) the offset into it.
inline const void* treeArrayAddress(const std::uint8_t* memory, std::size_t offset) {
    return memory ? static_cast<const void*>(memory + offset) : reinterpret_cast<const void*>(offset);
}
// Forgets the occlusion values sent, so the next model sends its own.
void forgetTreeOcclusionUniforms();

// What the draw caches hold, and how often model arrays were bound.
struct TreeDrawState {
    std::uint32_t flags = 0;
    std::uint32_t arrayBuffer = 0, elementBuffer = 0;
    float threshold = -1.0f;
    std::int32_t branchModel = -1, frondModel = -1, leafModel = -1, leafLod = -1;
    float scale[4] = {}, offset[4] = {};
    std::uint32_t modelBinds = 0;
};
const TreeDrawState& treeDrawState();

// Fills the renderer's tree hooks and the visible sets' tree queries, the
// level-of-detail rescale hook and the billboard drawer.
void installTreePasses();

} // namespace zv
