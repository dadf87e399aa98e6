// Tree models: leaf occlusion volumes, how open each point of the crown is.

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/ConsoleVariable.h"
#include "core/FilePath.h"
#include "core/LogChannel.h"
#include "core/Stream.h"
#include "nature/TreeModel.h"
#include "render/GL.h"
#include "render/GLCaps.h"
#include "render/ImageResource.h"
#include "render/TextureCache.h"

namespace zv {

namespace {

// Measures how open the crown of a tree is at 16 x 16 x 16 points and keeps the result as a volume
// texture. The leaves of the first level become a list of spheres and an enclosing box; from each
// grid point in that box a fixed set of directions is tested against the spheres, and the share
// that meets none becomes one byte. TreeModel::buildOcclusionVolume loads the volume from its file
// or computes it, and derives the scale and offset from the same box. treeOcclusionImage makes the
// same image from tree text, without a TreeModel.
constexpr int side = 16;

// The directions sampled: every component from -1 to 1 in steps of 0.2,
// normalised (the zero vector stays zero and is never blocked).
struct Directions {
    // 11 steps on each of three axes give 11 x 11 x 11 = 1331 entries; the divisor in
    // sampleLeafOpenness must match this count.
    float v[1331][3];
    Directions() {
        int n = 0;
        for (int i = 0; i < 11; ++i)
            for (int j = 0; j < 11; ++j)
                for (int k = 0; k < 11; ++k, ++n) {
                    const float x = -1.0f + 0.2f * static_cast<float>(i), y = -1.0f + 0.2f * static_cast<float>(j),
                                z = -1.0f + 0.2f * static_cast<float>(k);
                    const float length = std::sqrt(x * x + y * y + z * z);
                    // The middle entry (i = j = k = 5) has length zero, so the threshold avoids
                    // dividing by it. Other entries can coincide once normalised: (0.2, 0, 0) up
                    // to (1, 0, 0) all become (1, 0, 0), which gives that direction five votes.
                    const float inverse = length > 1e-6f ? 1.0f / length : 0.0f;
                    v[n][0] = x * inverse;
                    v[n][1] = y * inverse;
                    v[n][2] = z * inverse;
                }
    }
};

const Directions& directions() {
    static const Directions table;
    return table;
}

float leafDensity = 0.15f;

bool isLetterPrefix(const std::string& path) {
    // The length test comes first, so the five indexed characters exist. Either case and either
    // slash pass.
    return path.size() >= 5 && (path[0] == 'b' || path[0] == 'B') && (path[1] == 'a' || path[1] == 'A') &&
           (path[2] == 's' || path[2] == 'S') && (path[3] == 'e' || path[3] == 'E') &&
           (path[4] == '/' || path[4] == '\\');
}

} // namespace

float sampleLeafOpenness(const LeafSphere* spheres, std::size_t count, const Vector4& point) {
    static const auto density = bindConsoleVariable("leafdensity", &leafDensity);
    (void)density;
    // A sphere blocks a direction d when the point lies outside it, its
    // centre c lies ahead (t = c.d >= 0) and the ray passes within the
    // radius (|c|^2 - t^2 <= r^2): t >= sqrt(|c|^2 - r^2). A point inside a
    // leaf's sphere is not shaded by that leaf.
    struct Ahead {
        float x, y, z, reach;
    };
    // Kept between calls to reuse its storage, as a volume makes 4096 of them; calls must
    // therefore not overlap.
    static std::vector<Ahead> ahead;
    ahead.clear();
    for (std::size_t s = 0; s < count; ++s) {
        const LeafSphere& sphere = spheres[s];
        const float cx = sphere.centre[0] - point.x, cy = sphere.centre[1] - point.y, cz = sphere.centre[2] - point.z;
        // For a leaf 5 away with radius 3 the gap is 25 - 9 = 16 and the reach 4, so a unit
        // direction is blocked when 5 cos(angle) >= 4, within about 37 degrees of the centre.
        const float gap = cx * cx + cy * cy + cz * cz - sphere.radius * sphere.radius;
        if (gap >= 0.0f)
            ahead.push_back({cx, cy, cz, std::sqrt(gap)});
    }
    int open = 0;
    for (const auto& d : directions().v) {
        bool blocked = false;
        for (const Ahead& c : ahead)
            if (c.x * d[0] + c.y * d[1] + c.z * d[2] >= c.reach) {
                blocked = true;
                // One leaf is enough: further leaves behind or beside it do not darken the
                // direction more.
                break;
            }
        if (!blocked)
            ++open;
    }
    // With no spheres ahead every direction stays open and the result is 1.
    return static_cast<float>(open) / 1331.0f;
}

std::string treeOcclusionFileName(const std::string& treePath) {
    if (treePath.size() < 5)
        return {};
    // Cuts the last four characters whatever they are: "base/oak.spt" becomes "base/oak_occ.tga".
    // Shorter names give an empty string, which treeOcclusionPathWritable refuses.
    return treePath.substr(0, treePath.size() - 4) + "_occ.tga";
}

bool treeOcclusionPathWritable(const std::string& path) {
    return !path.empty() && isInsideGameRoot(path) && isLetterPrefix(path);
}

namespace {

// The box of the first leaf level (each leaf widened by its cluster's full
// width) and a sphere per leaf of half that width.
std::vector<LeafSphere> leafSpheres(const CSpeedTreeRT::SGeometry& geometry, Vector4& minimum, Vector4& size) {
    // Starting from infinities lets the first leaf set both corners. With no usable leaf they
    // remain, and size comes out as minus infinity, so callers must check for an empty list before
    // using the box.
    const float inf = std::numeric_limits<float>::infinity();
    minimum = Vector4(inf, inf, inf, 0.0f);
    Vector4 maximum(-inf, -inf, -inf, 0.0f);
    std::vector<LeafSphere> spheres;
    if (!geometry.leafLods.empty()) {
        for (const CSpeedTreeRT::SLeaf& leaf : geometry.leafLods[0].leaves) {
            if (leaf.cluster >= geometry.clusters.size())
                continue;
            // A leaf at x = 10 with width 2 widens the box to 8..12, while its sphere has radius 1
            // and covers 9..11.
            const float u = geometry.clusters[leaf.cluster].width;
            minimum = Vector4(std::min(minimum.x, leaf.centre[0] - u), std::min(minimum.y, leaf.centre[1] - u),
                              std::min(minimum.z, leaf.centre[2] - u), 0.0f);
            maximum = Vector4(std::max(maximum.x, leaf.centre[0] + u), std::max(maximum.y, leaf.centre[1] + u),
                              std::max(maximum.z, leaf.centre[2] + u), 0.0f);
            spheres.push_back({{leaf.centre[0], leaf.centre[1], leaf.centre[2]}, 1.0f, 0.5f * u});
        }
    }
    size = Vector4(maximum.x - minimum.x, maximum.y - minimum.y, maximum.z - minimum.z, 0.0f);
    return spheres;
}

} // namespace

std::vector<std::uint8_t> computeLeafOcclusion(const CSpeedTreeRT::SGeometry& geometry, Vector4& minimum,
                                               Vector4& size, bool reportSlices) {
    const std::vector<LeafSphere> spheres = leafSpheres(geometry, minimum, size);
    if (spheres.empty())
        return {};
    std::vector<std::uint8_t> voxels(static_cast<std::size_t>(side) * side * side);
    for (int z = 0; z < side; ++z) {
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                // Dividing by 15 puts the first and last samples exactly on the box faces.
                const Vector4 point(minimum.x + static_cast<float>(x) / 15.0f * size.x,
                                    minimum.y + static_cast<float>(y) / 15.0f * size.y,
                                    minimum.z + static_cast<float>(z) / 15.0f * size.z, 1.0f);
                const float open = sampleLeafOpenness(spheres.data(), spheres.size(), point);
                // x runs fastest, then y, then z; leafOcclusionImage relies on this order. The
                // cast truncates, so an openness of 0.5 is stored as 127.
                voxels[static_cast<std::size_t>((z * side + y) * side + x)] =
                    static_cast<std::uint8_t>(255.0f * std::clamp(open, 0.0f, 1.0f));
            }
        if (reportSlices)
            warningLog.write("slice ", z + 1, "/", side, "    \r");
    }
    if (reportSlices)
        warningLog.write("\n");
    return voxels;
}

bool growKitTree(CSpeedTreeRT& kit, const unsigned char* bytes, std::uint32_t size, const std::string& name) {
    const bool read = kit.LoadTree(bytes, size);
    kit.SetOptionWord(0);
    kit.SetBranchWindMethod(0);
    kit.SetFrondWindMethod(0);
    kit.SetLeafWindMethod(0);
    // Compute runs only after a successful load; both failures share the log line below.
    if (!read || !kit.Compute(nullptr, 1, true)) {
        errorLog.write(name, ": ", CSpeedTreeRT::GetCurrentError(), "\n");
        return false;
    }
    return true;
}

Ref<ImageResource> leafOcclusionImage(const CSpeedTreeRT::SGeometry& geometry, bool reportSlices) {
    Vector4 minimum, size;
    const std::vector<std::uint8_t> voxels = computeLeafOcclusion(geometry, minimum, size, reportSlices);
    if (voxels.empty())
        return {};
    // The slices are stacked down a 16 by 256 image, so the voxel array copies straight in: voxel
    // (3, 2, 1) has index 291, which is column 3 of row 18.
    Ref<ImageResource> image = ImageResource::create(side, side * side, 1, ImageResource::typeUnsignedByte, true);
    if (image.isValid())
        std::copy(voxels.begin(), voxels.end(), image->getData());
    return image;
}

Ref<ImageResource> treeOcclusionImage(const std::string& treeText, const std::string& name) {
    CSpeedTreeRT kit;
    if (!growKitTree(kit, reinterpret_cast<const unsigned char*>(treeText.data()),
                     static_cast<std::uint32_t>(treeText.size()), name))
        return {};
    CSpeedTreeRT::SGeometry geometry;
    kit.GetGeometry(geometry, CSpeedTreeRT::GeometryLeaves);
    // The kit is local to this call, so the image must be complete before returning; a tree
    // without usable leaves gives a null image.
    return leafOcclusionImage(geometry, false);
}

void TreeModel::buildOcclusionVolume(bool loadFirst) {
    const std::string file = treeOcclusionFileName(mName);
    // The tree's path comes from a level record that may be shared: its
    // occlusion file is read and written only inside the game's base folder.
    const bool allowed = treeOcclusionPathWritable(file);
    // A missing file is no fault: the volume is computed and written.
    if (loadFirst && allowed && FileReadStream(file).isOpen())
        mOcclusionVolume = getTexture(file, true);
    CSpeedTreeRT::SGeometry geometry;
    if (mKitTree)
        mKitTree->GetGeometry(geometry, CSpeedTreeRT::GeometryLeaves);
    Vector4 minimum, size;
    // The box is needed even when the volume came from the file, because the scale and offset are
    // taken from the geometry.
    const bool hasLeaves = !leafSpheres(geometry, minimum, size).empty();
    // Turns an extent of 4 into 0.25, and zero, negative or infinite extents into 0; the minus
    // infinity of a leafless tree ends here.
    const auto inverse = [](float v) { return v > 0.0f && std::isfinite(v) ? 1.0f / v : 0.0f; };
    mOcclusionScale = Vector4(inverse(size.x), inverse(size.y), inverse(size.z), 0.0f);
    mOcclusionOffset = hasLeaves ? Vector4(minimum.x, minimum.y, minimum.z, 0.0f) : Vector4(0.0f, 0.0f, 0.0f, 0.0f);
    // A volume already held, from the file or an earlier call, is not computed again.
    if (mOcclusionVolume.isNull()) {
        warningLog.write("Generating occlusion volume for ", mName, "\n");
        Ref<ImageResource> image = leafOcclusionImage(geometry, true);
        if (image.isValid()) {
            if (allowed)
                image->write(file);
            else
                errorLog.write("Tree: ", mName, ": the occlusion volume is not written to \"", file,
                               "\": only relative paths inside base/ without \"..\" are\n");
            // The texture is created even when the path is refused; it then just does not take the
            // file's name.
            Ref<Texture> texture = createTextureFromImage(image, "base/atexture.tga", false);
            if (texture.isValid() && allowed)
                texture->setName(file, texture);
            mOcclusionVolume = texture;
        }
    }
    if (mOcclusionVolume.isValid()) {
        // The stacked image becomes 16 depth slices. Clamping keeps lookups outside the box on the
        // nearest face instead of wrapping to the opposite side of the crown.
        mOcclusionVolume->setDepthSlices(side);
        mOcclusionVolume->setWrap(GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
        if (getGLVendor() == 2)
            mOcclusionVolume->setMipmapFilter(GL_NEAREST);
        mOcclusionVolume->contextUpload(false);
    }
}

} // namespace zv
