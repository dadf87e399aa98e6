#include "tools/content/Trees.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/Stream.h"
#include "core/TextTokens.h"
#include "nature/TreeModel.h"
#include "tools/content/ContentWriters.h"
#include "tools/content/Units.h"
#include "world/GroupObject.h"

namespace content {

namespace {

// The composite atlas: 8 x 4 cells of 64 pixels. Row 0 (the top) holds the
// eight leaf pictures; row 1 + s the eight billboard views of species s.
constexpr int atlasColumns = 8;
constexpr int atlasRows = 4;
constexpr int cellPixels = 64;

struct Species {
    const char* name;
    float trunkHeight, trunkRadius, crownBase, crownRadius, branchLength;
    int branches, leaves, meshClusters, fronds;
    float leafSize, frondSize;
    // Leaf colour and the crown's outline wobble.
    Colour leaf;
    std::uint32_t seed;
};

const Species species[] = {
    {"oak", 12.0f, 0.55f, 5.5f, 4.5f, 2.6f, 6, 90, 0, 0, 2.8f, 0.0f, {0.20f, 0.36f, 0.12f}, 17},
    {"pine", 16.0f, 0.4f, 5.0f, 3.2f, 2.2f, 7, 100, 0, 10, 2.2f, 1.8f, {0.10f, 0.26f, 0.14f}, 29},
    {"birch", 11.0f, 0.3f, 5.0f, 3.6f, 2.0f, 5, 80, 1, 0, 2.4f, 0.0f, {0.32f, 0.44f, 0.14f}, 43},
};

// Where the stand's trees go, with their species: beyond the pond ahead of
// where the player lands (he looks along +x), on both sides of his line and
// off the hut's, and two more around the ridge. From 35 m on they stay small
// in the view, which keeps the frame rate of a software renderer.
const TreePlanting stand[] = {
    {42.0f, 18.0f, 10.0f, 0}, {48.0f, 25.0f, 80.0f, 1}, {55.0f, 18.5f, 200.0f, 2}, {40.0f, 1.5f, 140.0f, 2},
    {50.0f, 2.0f, 300.0f, 0}, {58.0f, 34.0f, 120.0f, 1}, {16.0f, 48.0f, 170.0f, 0}, {44.0f, 52.0f, 60.0f, 2},
};

std::string treeFile(const Species& s) {
    return std::string(treeFolder) + s.name + ".spt";
}

} // namespace

std::size_t treeKindCount() {
    return std::size(species);
}

std::string treeFileText(const TreeFile& tree) {
    const CSpeedTreeRT::Settings& s = tree.settings;
    std::string text;
    if (!tree.comment.empty()) {
        text = "; ";
        text += tree.comment;
        text += '\n';
    }
    const auto line = [&text](const std::string& key, const std::string& value) {
        text += key + " " + value + "\n";
    };
    const auto whole = [](std::uint32_t n) { return std::to_string(n); };
    line("Seed", whole(s.seed));
    line("TrunkHeight", zv::exactText(s.trunkHeight));
    line("TrunkRadius", zv::exactText(s.trunkRadius));
    line("Sides", whole(s.sides));
    line("Rings", whole(s.rings));
    line("Branches", whole(s.branches));
    line("BranchLength", zv::exactText(s.branchLength));
    line("CrownBase", zv::exactText(s.crownBase));
    line("CrownRadius", zv::exactText(s.crownRadius));
    line("Leaves", whole(s.leaves));
    line("LeafSize", zv::exactText(s.leafWidth) + " " + zv::exactText(s.leafHeight));
    line("Clusters", whole(s.clusters));
    line("MeshClusters", whole(s.meshClusters));
    line("Fronds", whole(s.fronds));
    if (s.fronds > 0)
        line("FrondSize", zv::exactText(s.frondSize));
    line("BranchLods", whole(s.branchLods));
    line("FrondLods", whole(s.frondLods));
    line("LeafLods", whole(s.leafLods));
    line("WindMatrices", whole(s.windMatrices));
    line("AtlasGrid", whole(s.atlasColumns) + " " + whole(s.atlasRows));
    line("BillboardRow", whole(s.billboardRow));
    if (!s.billboards)
        line("Billboards", "0");
    const std::pair<const char*, const std::string*> maps[] = {{"BranchMap", &tree.maps.branchMaps[0]},
                                                               {"BranchNormalMap", &tree.maps.branchMaps[2]},
                                                               {"CompositeMap", &tree.maps.compositeMaps[0]},
                                                               {"CompositeNormalMap", &tree.maps.compositeMaps[2]}};
    for (const auto& [key, name] : maps)
        if (!name->empty())
            line(key, *name);
    for (const TreeFile::Collision& c : tree.collisions) {
        std::string values = std::to_string(c.type);
        for (float v : c.position) {
            values += ' ';
            values += zv::exactText(v);
        }
        for (float v : c.dimensions) {
            values += ' ';
            values += zv::exactText(v);
        }
        line("Collision", values);
    }
    return text;
}

std::string treeFileText(std::size_t k) {
    const Species& s = species[k];
    TreeFile tree;
    tree.comment = "Grown by our tree kit: " + std::string(s.name);
    CSpeedTreeRT::Settings& t = tree.settings;
    t.seed = s.seed;
    t.trunkHeight = units(s.trunkHeight);
    t.trunkRadius = units(s.trunkRadius);
    t.sides = 8;
    t.rings = 6;
    t.branches = static_cast<std::uint32_t>(s.branches);
    t.branchLength = units(s.branchLength);
    t.crownBase = units(s.crownBase);
    t.crownRadius = units(s.crownRadius);
    t.leaves = static_cast<std::uint32_t>(s.leaves);
    t.leafWidth = t.leafHeight = units(s.leafSize);
    t.clusters = 4;
    t.meshClusters = static_cast<std::uint32_t>(s.meshClusters);
    t.fronds = static_cast<std::uint32_t>(s.fronds);
    t.frondSize = units(s.frondSize);
    t.branchLods = 3;
    t.frondLods = 2;
    t.leafLods = 3;
    t.windMatrices = 6;
    t.atlasColumns = atlasColumns;
    t.atlasRows = atlasRows;
    t.billboardRow = static_cast<std::uint32_t>(1 + k);
    // The oak names its bark normal map; the others take the one named
    // after their bark. Only the oak and the pine name the atlas's normal
    // map; the birch's leaves take the flat one.
    tree.maps.branchMaps[0] = "bark.tga";
    if (k == 0)
        tree.maps.branchMaps[2] = "barkNormals.tga";
    tree.maps.compositeMaps[0] = "composite.tga";
    if (k != 2)
        tree.maps.compositeMaps[2] = "compositeNormals.tga";
    tree.collisions.push_back({1, {0.0f, 0.0f, 0.0f}, {t.trunkRadius, t.trunkHeight, 0.0f}});
    return treeFileText(tree);
}

namespace {

void writeTreeFiles() {
    for (std::size_t k = 0; k < std::size(species); ++k) {
        const std::string text = treeFileText(k);
        const std::string file = treeFile(species[k]);
        // Each tree's occlusion volume ships beside its file, computed as the
        // game's first load would: the game then only reads it. Computing one
        // takes seconds, so an unchanged tree keeps the one it has.
        const std::string occlusion = zv::treeOcclusionFileName(file);
        std::ifstream before(file, std::ios::binary);
        const std::string old((std::istreambuf_iterator<char>(before)), std::istreambuf_iterator<char>());
        writeText(file, text);
        if (old == text && std::filesystem::exists(occlusion))
            continue;
        const zv::Ref<zv::ImageResource> image = zv::treeOcclusionImage(text, file);
        const bool written = image.isValid() && image->write(occlusion);
        // Never a volume of the tree as it grew before.
        std::error_code error;
        if (!written)
            std::filesystem::remove(occlusion, error);
        report(written, occlusion);
    }
}

float barkHeight(float u, float v) {
    return 0.7f * fractalNoise(u * 4.0f, v, 8, 3, 501) + 0.3f * std::fabs(std::sin(u * 2.0f * pi * 12.0f));
}

// One leaf picture: a spray of small leaves inside the cell.
float leafCover(float u, float v, int cell) {
    const float du = u - 0.5f, dv = v - 0.5f;
    const float r = std::sqrt(du * du + dv * dv);
    const float edge = 0.36f + 0.12f * valueNoise(u * 6.0f, v * 6.0f, 6, 700 + static_cast<std::uint32_t>(cell));
    const float holes = fractalNoise(u, v, 8, 2, 800 + static_cast<std::uint32_t>(cell));
    return (r < edge && holes > 0.35f) ? 1.0f : 0.0f;
}

// A billboard view of a species seen from view * 45 degrees: the trunk and
// the crown's outline within the card's corners (half width and height as
// the kit makes them).
float viewCover(const Species& s, int view, float u, float v, bool& bark) {
    const float half = s.crownRadius * 1.15f;
    const float top = std::max(s.trunkHeight, s.crownBase + 1.5f * s.crownRadius) * 1.05f;
    const float x = (u - 0.5f) * 2.0f * half, y = v * top;
    bark = false;
    const float crownY = s.crownBase + 0.75f * s.crownRadius;
    const float dx = x / s.crownRadius, dy = (y - crownY) / (0.75f * s.crownRadius);
    const float wobble = 0.15f * valueNoise(std::atan2(dy, dx) * 2.0f + static_cast<float>(view), 0.5f, 16,
                                            s.seed + static_cast<std::uint32_t>(view));
    const float holes = fractalNoise(u, v, 8, 2, s.seed * 7 + static_cast<std::uint32_t>(view));
    if (dx * dx + dy * dy < (0.85f + wobble) * (0.85f + wobble) && holes > 0.3f)
        return 1.0f;
    if (std::fabs(x) < s.trunkRadius * (1.0f - 0.5f * y / top) && y < s.trunkHeight) {
        bark = true;
        return 1.0f;
    }
    return 0.0f;
}

void writeAtlas() {
    const std::string folder = treeFolder;
    const std::string atlas = folder + "composite.tga";
    report(writeImage(atlas, atlasColumns * cellPixels, atlasRows * cellPixels, true,
                      [](float u, float v) {
                          const int column = std::min(static_cast<int>(u * atlasColumns), atlasColumns - 1);
                          const int rowFromTop = std::min(static_cast<int>((1.0f - v) * atlasRows), atlasRows - 1);
                          const float cu = u * atlasColumns - static_cast<float>(column);
                          const float cv = v * atlasRows - static_cast<float>(atlasRows - 1 - rowFromTop);
                          if (rowFromTop == 0) {
                              const Species& s = species[static_cast<std::size_t>(column) % std::size(species)];
                              const float cover = leafCover(cu, cv, column);
                              const float shade = 0.8f + 0.4f * fractalNoise(cu, cv, 4, 2, 900);
                              return Colour{s.leaf.r * shade, s.leaf.g * shade, s.leaf.b * shade, cover};
                          }
                          const Species& s = species[static_cast<std::size_t>(rowFromTop - 1) % std::size(species)];
                          bool bark = false;
                          const float cover = viewCover(s, column, cu, cv, bark);
                          if (bark)
                              return Colour{0.28f, 0.21f, 0.15f, cover};
                          const float shade = 0.6f + 0.5f * cv;
                          return Colour{s.leaf.r * shade, s.leaf.g * shade, s.leaf.b * shade, cover};
                      }),
           atlas);
    report(writeNormalMap(folder + "compositeNormals.tga", 256, 3.0f,
                          [](float u, float v) { return fractalNoise(u, v, 16, 2, 950); }),
           folder + "compositeNormals.tga");
    report(writeImage(folder + "bark.tga", 128, 128, false,
                      [](float u, float v) {
                          const float h = barkHeight(u, v);
                          return Colour{0.22f + 0.18f * h, 0.16f + 0.12f * h, 0.10f + 0.08f * h};
                      }),
           folder + "bark.tga");
    report(writeNormalMap(folder + "barkNormals.tga", 128, 4.0f, barkHeight), folder + "barkNormals.tga");
}

// A tree's level record without its model loaded (that needs the tree file
// read and grown): exactly a tree's record with an empty legacy block.
class TreePlacement final : public zv::Object {
public:
    TreePlacement(std::string file, const zv::Matrix4& transform) : mFile(std::move(file)), mTransform(transform) {
        makeUniqueName();
        centre = mTransform.column(3);
        radius = units(8.0f);
    }
    zv::ObjectKind getKind() const override { return zv::GroupObject::treeKind; }
    const char* getTypeName() const override { return "Tree"; }
    zv::Vector4 getPosition() const override { return mTransform.column(3); }
    void setPosition(const zv::Vector4& at) override { mTransform.setTranslation({at.x, at.y, at.z}); }
    void setTransform(const zv::Matrix4& m) override { mTransform = m; }
    zv::Matrix4 getTransform() const override { return mTransform; }
    bool writeLevel(zv::FileWriteStream& out) override {
        const bool ok = Object::writeLevel(out);
        zv::writeString(out, mFile);
        // As the game writes a tree: the rotation made orthonormal twice.
        zv::Matrix4 m = mTransform;
        m.orthonormalize();
        m.orthonormalize();
        for (float value : m.M)
            zv::writeValue(out, value);
        zv::writeValue(out, std::uint32_t(0));
        zv::writeValue(out, std::uint32_t(0));
        return ok;
    }

private:
    std::string mFile;
    zv::Matrix4 mTransform;
};

} // namespace

void buildTrees() {
    writeTreeFiles();
    writeAtlas();
}

void plantTrees(LevelPlan& plan, const std::vector<TreePlanting>& plantings,
                const std::function<float(float, float)>& groundHeight) {
    zv::GroupObject* group = nullptr;
    for (const zv::Ref<zv::Object>& object : plan.level->allObjects)
        if (auto* found = dynamic_cast<zv::GroupObject*>(object.get()))
            group = found;
    if (!group) {
        report(false, plan.name + "'s tree group");
        return;
    }
    for (const TreePlanting& p : plantings) {
        zv::Matrix4 transform;
        transform.rotate(p.turn, 0.0f, 1.0f, 0.0f);
        // A little into the ground, so that no root shows on a slope.
        transform.setTranslation({units(p.x), units(groundHeight(p.x, p.z) - 0.3f), units(p.z)});
        zv::Ref<zv::Object> tree(new TreePlacement(treeFile(species[static_cast<std::size_t>(p.kind) % std::size(species)]), transform));
        tree->setHandle(tree);
        group->addMember(tree);
    }
    group->computeBounds();
}

void plantRidgeTrees(LevelPlan& plan, const std::function<float(float, float)>& groundHeight) {
    plantTrees(plan, std::vector<TreePlanting>(std::begin(stand), std::end(stand)), groundHeight);
}

} // namespace content
