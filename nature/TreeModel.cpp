/*
 * Loads tree models, caches them by path and works out which distances share a level of detail. A
 * load grows the kit tree from the file's bytes, then sets up textures, geometry, trunk-based
 * distances and the occlusion volume, and last drops the kit's frond and leaf geometry. A refused
 * file or failed geometry gives a null model that never enters the cache. Every change of
 * distances or level counts raises treeLodSettings, and lodSpan compares that count with the one
 * its table was built under to decide whether buildSpans must run again. The functions at the end
 * walk the cache, so they reach cached models alone.
 */
#include "nature/TreeModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "core/LogChannel.h"
#include "core/Stream.h"
#include "nature/WaterSurface.h"
#include "physics/PhysicsWorld.h"
#include "render/GL.h"
#include "render/GLCaps.h"
#include "render/TextureCache.h"

namespace zv {

namespace {

// The kit's allocations go through the program's own allocation.
class STAllocator : public CSpeedTreeAllocator {
public:
    ~STAllocator() override = default;
    // A failed allocation reaches the kit as null, not as an exception.
    void* Alloc(std::size_t size) override { return new (std::nothrow) char[size]; }
    void Free(void* block) override { delete[] static_cast<char*>(block); }
};

std::map<std::string, Ref<TreeModel>> modelCache;
std::int16_t modelCounter = 0;

// Runs before load creates its kit tree. The allocator is made once and never deleted, so it
// outlives every block the kit still has to free.
void installKitAllocator() {
    static STAllocator* allocator = nullptr;
    if (!allocator) {
        allocator = new STAllocator;
        CSpeedTreeRT::SetAllocator(allocator);
    }
}

bool hasTga(const std::string& name) {
    return name.find(".tga") != std::string::npos || name.find(".TGA") != std::string::npos;
}

} // namespace

// The directory is put in front as it stands, so it must end with its separator. With directory
// "trees/", "maps\Bark" becomes "maps\Bark.tga", then "Bark.tga", then "trees/Bark.tga".
std::string fixTreeTextureName(const std::string& name, const std::string& directory) {
    std::string fixed = name;
    if (fixed.find(".tga.tga") != std::string::npos || fixed.find(".TGA.TGA") != std::string::npos)
        fixed.resize(fixed.size() - 4);
    else if (!hasTga(fixed))
        fixed += ".tga";
    if (const auto slash = fixed.rfind('/'); slash != std::string::npos)
        fixed.erase(0, slash + 1);
    if (const auto backslash = fixed.rfind('\\'); backslash != std::string::npos)
        fixed.erase(0, backslash + 1);
    return directory.empty() ? fixed : directory + fixed;
}

// "bark.tga" gives "barkNormals.tga". An empty diffuse name falls under the length test too, so a
// tree without a bark texture asks for no normal map.
std::string treeNormalMapName(const std::string& diffuse) {
    if (diffuse.size() <= 4)
        return {};
    return diffuse.substr(0, diffuse.size() - 4) + "Normals" + diffuse.substr(diffuse.size() - 4);
}

// A height of 20 gives a far distance of 220; 10 gives 110, raised to 170; 50 gives 550, cut to
// 400.
void treeLodDistances(bool hasTrunk, float height, float& nearDistance, float& farDistance) {
    if (!hasTrunk) {
        nearDistance = 50.0f;
        farDistance = 200.0f;
        return;
    }
    nearDistance = 75.0f;
    farDistance = std::max(std::min(11.0f * height, 400.0f), 170.0f);
    // A NaN height passes through both min and max, because every comparison with it is false, and
    // is caught only here.
    if (!std::isfinite(farDistance))
        farDistance = 170.0f;
}

TreeModel::TreeModel() : mId(modelCounter++) {}

// The model owns its GL buffers, its collision mesh and its kit tree. The mesh can only be given
// back through the physics SDK, so that step is skipped when there is none.
TreeModel::~TreeModel() {
    releaseBuffers();
    if (mBillboardBuffer)
        glDeleteBuffersARB(1, &mBillboardBuffer);
    if (mCollisionMesh) {
        if (NxPhysicsSDK* sdk = physicsSdk())
            sdk->releaseTriangleMesh(*mCollisionMesh);
        mCollisionMesh = nullptr;
    }
    delete mKitTree;
}

// Starts at 1 while a model's mSpansOf starts at 0, so the first lodSpan in the middle band builds
// the table.
std::uint32_t treeLodSettings = 1;

// The squares and the inverse are derived here so that computeLod needs no square root outside the
// middle band. Change the distances only through this method, or these values and the span tables
// go stale.
void TreeModel::setLodDistances(float nearDistance, float farDistance) {
    ++treeLodSettings;
    mNearDistance = nearDistance;
    mFarDistance = farDistance;
    mNearSquared = nearDistance * nearDistance;
    mFarSquared = farDistance * farDistance;
    // With no range between the distances the inverse is 0, which avoids a division by zero and
    // keeps the fraction in computeLod at 0.
    mInverseRange = farDistance > nearDistance ? 1.0f / (farDistance - nearDistance) : 0.0f;
}

// The counts are kept as floats because computeLod multiplies them by the distance fraction.
// mLeafLods is resized along with them, since its size tells computeLod whether a next leaf level
// exists.
void TreeModel::setLodCounts(std::uint32_t branches, std::uint32_t fronds, std::uint32_t leaves) {
    ++treeLodSettings;
    mBranchLodCount = static_cast<float>(branches);
    mFrondLodCount = static_cast<float>(fronds);
    mLeafLodCount = static_cast<float>(leaves);
    mLeafLods.resize(leaves);
}

void TreeModel::scaleLodDistances(float ratio) {
    setLodDistances(mNearDistance * ratio, mFarDistance * ratio);
}

Ref<TreeModel> TreeModel::load(const std::string& path, bool cached) {
    if (cached) {
        if (const auto found = modelCache.find(path); found != modelCache.end())
            return found->second;
    }
    installKitAllocator();
    Ref<TreeModel> model(new TreeModel);
    model->mKitTree = new CSpeedTreeRT;
    loadLog.write("Loading Tree: ", path, "...\n");
    FileReadStream in(path);
    if (!in.isOpen()) {
        errorLog.write("SpeedTree cannot load file ", path, "\n");
        return {};
    }
    // A negative size or a failed read ends up as zero bytes, which leaves it to growKitTree to
    // accept or refuse them.
    const int size = std::max(in.size(), 0);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    const int got = size > 0 ? in.read(bytes.data(), size) : 0;
    in.close();
    CSpeedTreeRT& kit = *model->mKitTree;
    const bool grown = growKitTree(kit, bytes.data(), static_cast<std::uint32_t>(std::max(got, 0)), path);
    bytes.clear();
    bytes.shrink_to_fit();
    model->mName = path;
    if (!grown)
        return {};
    model->loadTextures();
    const bool geometry = model->setupGeometry();
    // Only the cutting of the leaf cards in setupGeometry needs the picture, so it is let go on
    // success and failure alike.
    model->mLeafPicture.release();
    if (!geometry)
        return {};
    float radius = 0.0f, height = 0.0f;
    Vector4 base;
    // Without a trunk the model keeps its initial distances of 50 and 200, the same pair
    // treeLodDistances gives for that case.
    if (model->getTrunk(true, radius, height, base)) {
        float nearDistance = 0.0f, farDistance = 0.0f;
        treeLodDistances(true, height, nearDistance, farDistance);
        model->setLodDistances(nearDistance, farDistance);
    }
    model->buildOcclusionVolume(true);
    kit.DeleteFrondGeometry();
    kit.DeleteLeafGeometry();
    kit.DeleteTransientData();
    // Entered only once complete, so a later call for a path that failed tries the file again.
    if (cached)
        modelCache[path] = model;
    return model;
}

// Each texture gets its filter, compression and colour settings before contextUpload. Missing
// names give null references, which the isValid tests skip.
void TreeModel::loadTextures() {
    std::string directory;
    if (const auto cut = mName.find_last_of("/\\"); cut != std::string::npos)
        directory = mName.substr(0, cut + 1);
    CSpeedTreeRT::SMapBank bank;
    mKitTree->GetMapBank(bank);
    const auto named = [&directory](const std::string& name) {
        return name.empty() ? std::string() : fixTreeTextureName(name, directory);
    };
    const auto fetch = [](const std::string& name) {
        return name.empty() ? Ref<Texture>() : getTexture(name, true);
    };
    const std::string branchDiffuse = named(bank.branchMaps[0]);
    mBranchDiffuse = fetch(branchDiffuse);
    if (mBranchDiffuse.isValid()) {
        mBranchDiffuse->setSRGB(true);
        mBranchDiffuse->applyLowResolution(false);
        mBranchDiffuse->setMipmapFilter(GL_NEAREST);
        mBranchDiffuse->setCompressed(true, false, true);
        mBranchDiffuse->contextUpload(false);
    }
    // The name in the map bank wins; the name derived from the diffuse map is used only when the
    // bank has none.
    std::string branchNormal = named(bank.branchMaps[2]);
    if (branchNormal.empty())
        branchNormal = treeNormalMapName(branchDiffuse);
    mBranchNormal = fetch(branchNormal);
    if (mBranchNormal.isValid()) {
        mBranchNormal->applyLowResolution(false);
        mBranchNormal->setNormalMap(true);
        mBranchNormal->setMipmapFilter(GL_LINEAR);
        mBranchNormal->contextUpload(false);
    }
    mCompositeDiffuse = fetch(named(bank.compositeMaps[0]));
    if (mCompositeDiffuse.isValid()) {
        mCompositeDiffuse->setSRGB(true);
        mCompositeDiffuse->applyLowResolution(false);
        mCompositeDiffuse->setMipmapFilter(GL_NEAREST);
        mCompositeDiffuse->setCompressed(true, false, true);
        if (getGLVendor() == 2)
            mCompositeDiffuse->setLodRange(5.0f, -1000.0f);
        // Must come before the upload, which may replace the image that the leaf cards are
        // measured against.
        mLeafPicture = mCompositeDiffuse->getImage();
        mCompositeDiffuse->contextUpload(false);
    }
    mCompositeNormal = fetch(named(bank.compositeMaps[2]));
    if (mCompositeNormal.isValid()) {
        mCompositeNormal->applyLowResolution(false);
        mCompositeNormal->setMipmapFilter(GL_NEAREST);
        mCompositeNormal->setCompressed(true, false, true);
        mCompositeNormal->contextUpload(false);
    } else {
        mCompositeNormal = getTexture(flatNormalMapFile, true);
        if (mCompositeNormal.isValid())
            mCompositeNormal->contextUpload(false);
    }
}

// Only the first two collision objects are looked at, and their angles are read but not handed on.
// On false the outputs are left untouched.
bool TreeModel::getTrunk(bool largest, float& radius, float& height, Vector4& centre) const {
    if (!mKitTree)
        return false;
    const std::uint32_t count = mKitTree->GetCollisionObjectCount();
    if (count == 0)
        return false;
    int type[2] = {};
    float position[2][3] = {}, dimensions[2][3] = {}, angles[3] = {};
    mKitTree->GetCollisionObject(0, type[0], position[0], dimensions[0], angles);
    std::uint32_t pick = 0;
    if (count >= 2) {
        mKitTree->GetCollisionObject(1, type[1], position[1], dimensions[1], angles);
        const bool secondLarger = dimensions[1][0] > dimensions[0][0];
        // With first dimensions 0.5 and 0.3, secondLarger is false: asking for the largest picks
        // object 0, asking for the smaller picks object 1. On a tie the largest is object 0.
        pick = (largest == secondLarger) ? 1 : 0;
    }
    radius = dimensions[pick][0];
    height = dimensions[pick][1];
    centre = Vector4(position[pick][0], position[pick][1] + 0.5f * height, position[pick][2], 1.0f);
    return true;
}

// The box starts at the first vertex, not at zero, so it does not stretch to the origin when the
// branches stand away from it.
bool TreeModel::getBounds(Vector4& minimum, Vector4& maximum) const {
    if (!mKitTree)
        return false;
    CSpeedTreeRT::SGeometry geometry;
    mKitTree->GetGeometry(geometry, CSpeedTreeRT::GeometryBranches);
    const std::vector<float>& p = geometry.branches.coords;
    if (p.size() < 3)
        return false;
    minimum = Vector4(p[0], p[1], p[2], 1.0f);
    maximum = minimum;
    for (std::size_t i = 0; i + 2 < p.size(); i += 3) {
        minimum = Vector4(std::min(minimum.x, p[i]), std::min(minimum.y, p[i + 1]), std::min(minimum.z, p[i + 2]), 1.0f);
        maximum = Vector4(std::max(maximum.x, p[i]), std::max(maximum.y, p[i + 1]), std::max(maximum.z, p[i + 2]), 1.0f);
    }
    return true;
}


void TreeModel::buildSpans() const {
    mSpans.clear();
    // Recorded before any early return, so unusable counts leave an empty table that is not
    // rebuilt on each call.
    mSpansOf = treeLodSettings;
    // Where a level may change or a fade begin, as fractions of the way from
    // the near to the far distance.
    const float counts[3] = {mBranchLodCount, mFrondLodCount, mLeafLodCount};
    std::vector<float> cuts = {0.0f, 1.0f};
    for (const float count : counts) {
        // Written as a negated range test so that a NaN count is turned away too.
        if (!(count >= 0.0f && count <= 64.0f))
            return;
        for (int k = 1; k < static_cast<int>(count); ++k)
            cuts.push_back(static_cast<float>(k) / count);
    }
    // Within each leaf level the fade starts at 0.7 of the way through, matching the test in
    // computeLod.
    for (int k = 0; k < static_cast<int>(mLeafLodCount); ++k)
        cuts.push_back((static_cast<float>(k) + 0.7f) / mLeafLodCount);
    std::sort(cuts.begin(), cuts.end());
    // Each stretch between two cuts, drawn in a little at both ends, counts
    // when both its ends give the same levels and both fade or neither does:
    // the levels and the fade fraction grow with the distance, so every
    // distance between gives the same levels and the same kind of fade.
    const float range = mFarDistance - mNearDistance;
    // Keeps the ends clear of the cuts, where rounding could put a distance on either side of a
    // level change.
    const float margin = 1e-4f * std::max(std::fabs(mNearDistance) + std::fabs(mFarDistance), 1.0f);
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        const float a = mNearDistance + cuts[i] * range + margin;
        const float b = mNearDistance + cuts[i + 1] * range - margin;
        // Equal cuts, such as those of branches and leaves with the same count, leave a stretch of
        // negative length after the margin and drop out here.
        if (!(0.0f <= a && a <= b))
            continue;
        const float low = std::max(a * a, mNearSquared), high = std::min(b * b, mFarSquared);
        // Stretches must stay ascending and disjoint, because lodSpan finds them by binary search.
        if (!(low <= high) || (!mSpans.empty() && !(mSpans.back().high < low)))
            continue;
        TreeLod atLow, atHigh;
        computeLod(low, atLow);
        computeLod(high, atHigh);
        // In the last leaf level there is no next level, so a fade there shows only in the
        // billboard threshold.
        const auto fades = [](const TreeLod& lod) { return lod.leafLodB >= 0 || lod.billboardThreshold != 1.0f; };
        const bool same = atLow.branchLod == atHigh.branchLod && atLow.frondLod == atHigh.frondLod &&
                          atLow.leafLodA == atHigh.leafLodA && atLow.leafLodB == atHigh.leafLodB &&
                          fades(atLow) == fades(atHigh);
        if (same)
            mSpans.push_back({low, high, fades(atLow)});
    }
}

// Starts from an empty span and fills it only when a band or stretch holds d2. A NaN fails all
// three comparisons and leaves it empty, as does a d2 in a gap between stretches.
void TreeModel::lodSpan(float d2, float& low, float& high, bool& fading) const {
    constexpr float infinity = std::numeric_limits<float>::infinity();
    low = infinity;
    high = -infinity;
    fading = false;
    if (d2 > mFarSquared) {
        // computeLod treats exactly mFarSquared as middle band, so the far band begins at the next
        // float above it.
        low = std::nextafter(mFarSquared, infinity);
        high = infinity;
    } else if (d2 < mNearSquared) {
        low = -infinity;
        // computeLod tests the far distance first, so the near band may not reach past mFarSquared
        // even if the far distance is the smaller one.
        high = std::min(std::nextafter(mNearSquared, -infinity), mFarSquared);
    } else if (d2 <= mFarSquared) {
        if (mSpansOf != treeLodSettings)
            buildSpans();
        // Finds the first stretch that ends at or beyond d2; the test of its low end then rejects
        // a d2 lying in the gap before it.
        const auto span = std::lower_bound(mSpans.begin(), mSpans.end(), d2,
                                           [](const LodSpan& s, float v) { return s.high < v; });
        if (span != mSpans.end() && span->low <= d2) {
            low = span->low;
            high = span->high;
            fading = span->fading;
        }
    }
}

const std::map<std::string, Ref<TreeModel>>& treeModelCache() {
    return modelCache;
}

// Drops the cache's references only, so a model held elsewhere lives on. Model numbers are
// therefore unique only between two clears.
void clearTreeCache() {
    modelCache.clear();
    modelCounter = 0;
    setTreeAlphaUniform(Ref<ShaderUniform>());
}

void clearTreeBillboards() {
    for (auto& entry : modelCache)
        entry.second->clearBillboards();
}

// The ratio applies to the current distances, so calls add up: 0.5 followed by 2 returns to the
// start.
void setTreeLodScale(float ratio) {
    // A ratio that is not a positive number would leave no distance range
    // (and an infinite inverse); the distances stay.
    if (!std::isfinite(ratio) || ratio <= 0.0f)
        return;
    for (auto& entry : modelCache)
        entry.second->scaleLodDistances(ratio);
}

// Passing false makes each volume be computed anew instead of read back from its file.
void rebuildTreeOcclusion() {
    for (auto& entry : modelCache) {
        entry.second->mOcclusionVolume = Ref<Texture>();
        entry.second->buildOcclusionVolume(false);
    }
}

} // namespace zv
