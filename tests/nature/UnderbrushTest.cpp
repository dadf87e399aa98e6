// Underbrush fields: the definition file and its faults, the cells and
// patches of finite and infinite fields, the detail each patch draws at,
// the batches and impostor cards, the plants that characters, shots and
// blasts bend, and the level object with its record.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "anim/Mesh.h"
#include "character/DamageInfo.h"
#include "effects/ExplosionBlast.h"
#include "core/LogChannel.h"
#include "core/Stream.h"
#include "nature/UnderBrushObject.h"
#include "nature/Underbrush.h"
#include "render/ConvexHull.h"
#include "render/ImageResource.h"
#include "render/LevelOfDetail.h"
#include "render/TextureCache.h"
#include "weapon/BulletTrace.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFolder.h"
#include "world/Level.h"
#include "world/LevelFile.h"
#include "world/ObjectFactory.h"
#include "world/World.h"

namespace {

using zv::Ref;
using zv::Underbrush;
using zv::UnderbrushPatch;
using zv::Vector4;

// Default-constructed matrices serve as the identity here, so the tests set just the elements that
// differ from it. It is also the default placement in field().
const zv::Matrix4 identity;

// A view whose eye stands at (x, 0, z) and that sees everything within
// 100 km across and up.
zv::frustum viewFrom(float x, float z) {
    zv::Matrix4 wide;
    // A coordinate of 100000 times 1e-5 gives 1, the edge of the clip range.
    wide.M[0] = wide.M[5] = wide.M[10] = 1.0e-5f;
    zv::Matrix4 camera;
    camera.M[12] = x;
    camera.M[14] = z;
    zv::frustum view;
    view.setFromView(wide, identity, &camera);
    return view;
}

// Gives each test a folder with plant.mesh in it, because definitions name their meshes by file.
// Tests reuse the same file names with different contents, so the caches have to be emptied
// between them.
class UnderbrushFixture : public ::testing::Test {
protected:
    UnderbrushFixture() : folder("underbrush", true) {}
    void SetUp() override {
        // A single upright triangle, 1 high.
        Ref<zv::Mesh> mesh = zv::Mesh::createSingleChunk();
        zv::MeshChunk& chunk = mesh->chunk(0);
        chunk.vertexCount = 3;
        chunk.positions = new float[9]{-0.5f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};
        chunk.indexCount = 3;
        chunk.indices = new std::uint32_t[3]{0, 1, 2};
        // The result of close is checked as well as that of write, since buffered data may reach
        // the disk only then.
        zv::FileWriteStream out(folder.path("plant.mesh"));
        ASSERT_TRUE(mesh->write(out));
        ASSERT_EQ(out.close(), 0);
    }
    // The text, mesh and texture caches outlive a test. Left filled, they could hand the next test
    // a file of the same name from a folder that is no longer in use.
    void TearDown() override {
        zv::clearUnderbrushCaches();
        zv::Mesh::clearCache();
        zv::clearTextureCache();
    }
    // Parses the definition straight from the string, past the file cache. The default 10 x 10
    // size matters to the tests that set ClumpSize 10 and then look at patches[0] alone: it makes
    // the field a single cell.
    static Ref<Underbrush> field(const std::string& text, float width = 10.0f, float depth = 10.0f,
                                 const zv::Matrix4& matrix = identity) {
        return Underbrush::fromText("test.ub", text, matrix, width, depth);
    }
    // Writes a 4 x 4 image with the same value in every byte. The folders are made through the
    // test folder but the image is written by its relative path, so both must lead to the same
    // place.
    void writeImage(const std::string& path, std::uint8_t value, std::uint32_t components = 1) {
        std::filesystem::create_directories(std::filesystem::path(folder.path(path)).parent_path());
        Ref<zv::ImageResource> image =
            zv::ImageResource::create(4, 4, components, zv::ImageResource::typeUnsignedByte, true);
        std::fill(image->getData(), image->getData() + image->getDataSize(), value);
        ASSERT_TRUE(image->write(path));
    }
    zv::test::TestFolder folder;
};

// ---------------------------------------------------------------------------
// The definition file

TEST_F(UnderbrushFixture, PlantTypesKeepTheirMeshesAndShadingFollowsTheMaps) {
    // An entry is kept only with a density above 0 and at least one mesh that loads; an alternate
    // can stand in for a missing main mesh. Naming a normal or specular map ends simple shading
    // even when the map's file is missing, while a diffuse map does not. A null in the last column
    // means that the log is not checked, not that it must be empty.
    struct Case {
        const char* text;
        std::vector<std::size_t> meshes; // per entry kept
        bool simpleShading;
        const char* logged;
    } cases[] = {
        {"Mesh plant.mesh { Density 0 }", {}, true, nullptr},
        {"Mesh plant.mesh { Density -1 } Mesh plant.mesh { }", {1}, true, nullptr},
        {"Mesh plant.mesh { NormalMap missing.tga }", {1}, false, nullptr},
        {"Mesh plant.mesh { SpecularMap missing.tga }", {1}, false, nullptr},
        {"Mesh plant.mesh { DiffuseMap missing.tga }", {1}, true, nullptr},
        {"Mesh missing.mesh { }", {}, true, "the mesh \"missing.mesh\" does not load"},
        {"Mesh missing.mesh { Alternate plant.mesh }", {1}, true, "the mesh \"missing.mesh\" does not load"},
        {"Mesh plant.mesh { Alternate plant.mesh AlternateFile missing.mesh }", {2}, true, nullptr},
        {"Mesh plant.mesh { } Mesh plant.mesh { Density 0.02 }", {1, 1}, true, nullptr},
    };
    for (const Case& c : cases) {
        zv::test::LogCapture errors(zv::errorLog);
        Ref<Underbrush> f = field(c.text);
        ASSERT_TRUE(f.isValid());
        // Must stop the test on a mismatch, because the loop below indexes the entries by the
        // expected count.
        ASSERT_EQ(f->entryCount(), c.meshes.size()) << c.text;
        for (std::size_t e = 0; e < c.meshes.size(); ++e) {
            EXPECT_EQ(f->entries[e].meshes.size(), c.meshes[e]) << c.text;
            for (const Ref<zv::Mesh>& mesh : f->entries[e].meshes)
                EXPECT_TRUE(mesh.isValid()) << c.text;
        }
        EXPECT_EQ(f->simpleShading, c.simpleShading) << c.text;
        if (c.logged)
            EXPECT_NE(errors.text().find(c.logged), std::string::npos) << c.text << "\n" << errors.text();
    }
    // A later block starts from the defaults.
    Ref<Underbrush> two = field("Mesh plant.mesh { Density 0.02 Scale 3 NoCull } Mesh plant.mesh { }");
    // The first block's density, scale and culling must not leak into the second, which goes back
    // to 0.01, 1 and culled.
    ASSERT_EQ(two->entryCount(), 2u);
    EXPECT_FLOAT_EQ(two->entries[1].density, 0.01f);
    EXPECT_FLOAT_EQ(two->entries[1].scale, 1.0f);
    EXPECT_TRUE(two->entries[1].cull);
    EXPECT_FALSE(two->entries[0].cull);
}

TEST_F(UnderbrushFixture, ABlockWithoutItsEndTakesTheKeysThatFollow) {
    // One 10 x 10 cell at 0.5 plants a square unit: 50 plants, all of the
    // one type; variance 0 leaves each plant the scale that was set.
    const struct {
        // In the first text the brace closes the block, so the Scale 2 behind it does not reach
        // the plants and they stay at 1. Without the brace the same key still belongs to the plant
        // type. The third text shows that more than one key is taken this way.
        const char* text;
        float scale;
    } cases[] = {
        {"ScaleVariance 0 Mesh plant.mesh { Density 0.5 } Scale 2", 1.0f},
        {"ScaleVariance 0 Mesh plant.mesh { Density 0.5 Scale 2", 2.0f},
        {"ScaleVariance 0 Mesh plant.mesh { Density 0.5 Scale 3 ScaleVariance 0", 3.0f},
    };
    for (const auto& c : cases) {
        Ref<Underbrush> f = field(std::string("ClumpSize 10 ") + c.text);
        ASSERT_EQ(f->patches.size(), 1u) << c.text;
        const UnderbrushPatch& patch = *f->patches[0];
        // 10 * 10 * 0.5 = 50. The count is asserted first so that the loop over the plants cannot
        // pass by being empty.
        ASSERT_EQ(patch.count, 50u) << c.text;
        for (const zv::UnderbrushInstance& plant : patch.instances)
            ASSERT_FLOAT_EQ(plant.scale, c.scale) << c.text;
    }
}

TEST_F(UnderbrushFixture, TheFileTextIsCachedUntilUnloadAndIncludesExpandInEachFile) {
    // The file is rewritten between loads, so the value of Near tells which text was used: 20 from
    // the cache, 30 once the cache has been cleared and the disk is read again.
    folder.write("cached.ub", "Near 20 Mesh plant.mesh { }");
    EXPECT_FLOAT_EQ(Underbrush::load("cached.ub", identity, 10, 10)->near, 20.0f);
    folder.write("cached.ub", "Near 30 Mesh plant.mesh { }");
    EXPECT_FLOAT_EQ(Underbrush::load("cached.ub", identity, 10, 10)->near, 20.0f) << "the disk was read again";
    zv::clearUnderbrushCaches();
    EXPECT_FLOAT_EQ(Underbrush::load("cached.ub", identity, 10, 10)->near, 30.0f);

    folder.write("common.ubi", "Near 15\n");
    // Both files pull in the same include. If it were expanded just once for the run, the second
    // file would miss the 15 and fall back to the default Near of 50.
    folder.write("a.ub", "#include common.ubi\nFar 70\n");
    folder.write("b.ub", "#include common.ubi\nFar 80\n");
    Ref<Underbrush> a = Underbrush::load("a.ub", identity, 10, 10), b = Underbrush::load("b.ub", identity, 10, 10);
    EXPECT_FLOAT_EQ(a->near, 15.0f);
    EXPECT_FLOAT_EQ(b->near, 15.0f);
    EXPECT_FLOAT_EQ(a->far, 70.0f);
    EXPECT_FLOAT_EQ(b->far, 80.0f);

    zv::test::LogCapture errors(zv::errorLog);
    EXPECT_TRUE(Underbrush::load("nothere.ub", identity, 10, 10).isNull());
    // The whole log is compared, so a missing file must give this one line and nothing more, along
    // with a null field.
    EXPECT_EQ(errors.text(), "cannot load underbrush file nothere.ub!\n");
}

TEST_F(UnderbrushFixture, MapsThatWriteTheTextureCacheStayInsideTheGameAndCacheOnlyUnderBase) {
    // Both images exist, so the first three cases differ by folder and key alone and not by
    // whether there is a file to find.
    writeImage("base/plants/leaf.tga", 200, 4);
    writeImage("other/leaf.tga", 200, 4);
    // The refused paths cover an absolute path, one that climbs out at once, and one that begins
    // with base/ but leaves the game's folder after its two steps up. A check of the prefix alone
    // would let the last one through. An image outside base/ still loads but must not write the
    // cache.
    const struct {
        const char* key;
        const char* path;
        bool loads;
        bool writesCache;
    } cases[] = {
        {"DiffuseMap", "base/plants/leaf.tga", true, true},
        {"DiffuseMap", "other/leaf.tga", true, false},
        {"SpecularMap", "base/plants/leaf.tga", true, true},
        {"DiffuseMap", "/tmp/leaf.tga", false, false},
        {"DiffuseMap", "../leaf.tga", false, false},
        {"SpecularMap", "base/../../leaf.tga", false, false},
    };
    for (const auto& c : cases) {
        // The same image is used under different keys, so each case starts without the textures
        // that an earlier one left in the cache.
        zv::clearTextureCache();
        zv::test::LogCapture errors(zv::errorLog);
        Ref<Underbrush> f = field(std::string("Mesh plant.mesh { ") + c.key + " " + c.path + " }");
        ASSERT_EQ(f->entryCount(), 1u);
        // Refers to the map inside the field's entry, so the field must outlive it; both last
        // until the end of the pass.
        const Ref<zv::Texture>& map =
            std::string(c.key) == "DiffuseMap" ? f->entries[0].diffuseMap : f->entries[0].specularMap;
        EXPECT_EQ(map.isValid(), c.loads) << c.path;
        if (map.isValid())
            EXPECT_EQ(map->writesCache(), c.writesCache) << c.path;
        if (!c.loads)
            EXPECT_NE(errors.text().find(std::string(c.key) + " \"" + c.path + "\" lies outside the game's folder"),
                      std::string::npos)
                << errors.text();
    }
}

// ---------------------------------------------------------------------------
// Cells and patches

TEST_F(UnderbrushFixture, AFiniteFieldIsCutIntoCellsWithItsBorder) {
    // The cell count rounds up on each axis: 100 / 17 = 5.9 gives 6 and 40 / 17 = 2.4 gives 3,
    // hence 18 cells. The cells then share the width evenly, so they come out a little smaller
    // than ClumpSize.
    Ref<Underbrush> f = field("ClumpSize 17 Mesh plant.mesh { }", 100.0f, 40.0f);
    ASSERT_EQ(f->patches.size(), 18u);
    int borders = 0;
    for (std::uint32_t i = 0; i < 6; ++i)
        for (std::uint32_t j = 0; j < 3; ++j) {
            // The cells along z run fastest: patch 4 is i = 1, j = 1, the first one that does not
            // touch the edge.
            const UnderbrushPatch& p = *f->patches[i * 3 + j];
            EXPECT_NEAR(p.boxMax.x - p.boxMin.x, 100.0f / 6.0f, 1e-4f);
            EXPECT_NEAR(p.boxMax.z - p.boxMin.z, 40.0f / 3.0f, 1e-4f);
            EXPECT_NEAR(p.boxMin.x, -50.0f + i * 100.0f / 6.0f, 1e-4f);
            EXPECT_FLOAT_EQ(p.boxMax.y - p.boxMin.y, 7.0f);
            // 0.01 a square unit over 222 square units.
            EXPECT_EQ(p.count, 2u);
            // A new patch has no detail chosen yet; that is left to updateGrid.
            EXPECT_EQ(p.lod, UnderbrushPatch::lodNothing);
            // Four cells, i from 1 to 4 in the middle row, have neighbours on all sides. The other
            // 18 - 4 = 14 are border cells.
            EXPECT_EQ(p.border, !(i >= 1 && i <= 4 && j == 1)) << i << " " << j;
            borders += p.border ? 1 : 0;
        }
    EXPECT_EQ(borders, 14);
    // Half the diagonal, which is the distance from the centre of the field to a corner.
    EXPECT_FLOAT_EQ(f->boundsRadius, std::sqrt(100.0f * 100.0f + 40.0f * 40.0f) * 0.5f);
}

TEST_F(UnderbrushFixture, PlantsThatFindNoGroundUnderAMovedFieldAreHidden) {
    // No ground at all: a plant keeps the point made in the field's own
    // frame, which is a place in the world only for an unmoved field.
    zv::Matrix4 turned;
    // A quarter turn about the y axis with no translation, so a field can count as moved even
    // though its centre is still at the origin.
    turned.M[0] = 0.0f, turned.M[2] = -1.0f, turned.M[8] = 1.0f, turned.M[10] = 0.0f;
    zv::Matrix4 moved;
    moved.M[12] = 30.0f;
    const struct {
        const zv::Matrix4* matrix;
        bool hidden;
    } cases[] = {{&identity, false}, {&turned, true}, {&moved, true}};
    // A white mask keeps every plant it is asked about: it must not bring
    // back the ones without ground.
    writeImage("white.tga", 255);
    // Runs each placement without a mask and with the white one; the expected result is the same
    // for both.
    for (const char* mask : {"", " Mask white.tga"})
        for (const auto& c : cases) {
            Ref<Underbrush> f =
                field(std::string("ClumpSize 10 Mesh plant.mesh { Density 0.2 }") + mask, 10.0f, 10.0f, *c.matrix);
            const UnderbrushPatch& p = *f->patches[0];
            // Hidden plants keep their place in the count and in the arrays: 10 * 10 * 0.2 = 20
            // whether they show or not.
            ASSERT_EQ(p.count, 20u);
            for (const zv::UnderbrushInstanceTag& tag : p.tags)
                EXPECT_EQ(tag.hidden != 0, c.hidden) << mask;
        }
}

TEST_F(UnderbrushFixture, PlantTypesTakeBlocksByDensityAndTheMaskThinsThem) {
    writeImage("white.tga", 255);
    writeImage("black.tga", 0);
    // A single cell of 10000 square units: the first type gets 10000 * 0.01 = 100 plants and the
    // second 10000 * 0.03 = 300. The types follow each other in blocks, so the index of a plant
    // tells its entry.
    Ref<Underbrush> f = field("ClumpSize 100 Mesh plant.mesh { } Mesh plant.mesh { Density 0.03 }", 100, 100);
    const UnderbrushPatch& p = *f->patches[0];
    ASSERT_EQ(p.count, 400u);
    for (std::uint32_t k = 0; k < p.count; ++k)
        ASSERT_EQ(p.tags[k].entry, k < 100 ? 0 : 1) << k;

    // Bounds on the number of hidden plants out of 10000 * 0.04 = 400. White hides none, while
    // black may let up to 15 through, so the thinning must not be taken for an exact cut.
    const struct {
        const char* mask;
        std::uint32_t most, least;
    } masks[] = {{"white.tga", 0, 0}, {"black.tga", 400, 385}};
    for (const auto& m : masks) {
        Ref<Underbrush> masked = field(std::string("ClumpSize 100 Mesh plant.mesh { Density 0.04 } Mask ") + m.mask, 100, 100);
        std::uint32_t hidden = 0;
        for (const zv::UnderbrushInstanceTag& tag : masked->patches[0]->tags)
            hidden += tag.hidden;
        EXPECT_LE(hidden, m.most) << m.mask;
        EXPECT_GE(hidden, m.least) << m.mask;
    }
}

TEST_F(UnderbrushFixture, AGridPlacesRowsAndColumnsWithCardsAlongEveryOtherLine) {
    Ref<Underbrush> f =
        field("Grid GridDx 3 GridDz 3 GridDDx 0 GridDDz 0 ClumpSize 17 Mesh plant.mesh { }", 100.0f, 40.0f);
    const UnderbrushPatch& p = *f->patches[0];
    // 16.67 x 13.33: 5 columns 3.33 apart and 4 rows.
    ASSERT_EQ(p.count, 20u);
    // Columns run fastest, so plant 1 is the next column and plant 5 the first of the next row.
    // The spacing is stretched to fill the cell: 16.67 / 5 and 13.33 / 4 both give 3.33 instead of
    // the 3 asked for.
    EXPECT_NEAR(p.instances[1].x - p.instances[0].x, 100.0f / 30.0f, 1e-4f);
    EXPECT_NEAR(p.instances[5].z - p.instances[0].z, 40.0f / 12.0f, 1e-4f);
    // Five cards of four vertices, the number the next test expects for a 5 x 4 grid.
    EXPECT_EQ(p.cardVertexCount, 20u);
    EXPECT_FLOAT_EQ(p.fillFactor, 1.0f);
    // Cells narrower than the spacing hold no plants.
    Ref<Underbrush> narrow = field("Grid GridDx 30 ClumpSize 17 Mesh plant.mesh { }", 100.0f, 40.0f);
    // 16.67 / 30 rounds down to no columns at all, so the cell exists but stays empty.
    EXPECT_EQ(narrow->patches[0]->count, 0u);
}

TEST_F(UnderbrushFixture, GridCardsSpanTheirLinesAndRiseByThePlantType) {
    // A 5 x 4 grid gets cards along columns 0, 2 and 4 and rows 0 and 2, five in all; 2 x 2 gets
    // one each way. With a single row or a single column there are no cards, not even along the
    // one line there is.
    const struct {
        std::uint32_t columns, rows, cards;
    } grids[] = {{5, 4, 5}, {4, 4, 4}, {2, 2, 2}, {5, 1, 0}, {1, 4, 0}};
    for (const auto& g : grids) {
        // The patch is filled by hand, in the order that buildCards expects: plant k stands in
        // column k % columns and row k / columns.
        UnderbrushPatch p;
        p.count = g.columns * g.rows;
        p.instances.resize(p.count);
        p.tags.resize(p.count);
        for (std::uint32_t k = 0; k < p.count; ++k) {
            p.instances[k].x = 2.0f * static_cast<float>(k % g.columns);
            p.instances[k].z = 3.0f * static_cast<float>(k / g.columns);
        }
        // The first plant of the fourth row exists only if the grid has more than three rows. For
        // 5 x 4 this is plant 15; for 5 x 1 the index would lie past the end of the tags.
        if (p.count > 3 * g.columns)
            p.tags[3 * g.columns].entry = 2;
        p.buildCards(g.columns, g.rows);
        // Each card has four vertices, with three position floats and two texture coordinates
        // apiece, which makes 12 and 8 floats a card.
        EXPECT_EQ(p.cardVertexCount, 4 * g.cards) << g.columns << " x " << g.rows;
        EXPECT_EQ(p.cardPositions.size(), 12u * g.cards);
        EXPECT_EQ(p.cardTexcoords.size(), 8u * g.cards);
    }
    // Card 0 runs along column 0 from the first row to the last (D = 3),
    // half a spacing beyond each end; the plant of entry 0 raises its corner
    // by 9, the one of entry 2 by 3.
    UnderbrushPatch p;
    // All x stay 0 because only z and the heights are looked at. The rows stand at z = 0, 3, 6 and
    // 9, and plant 15 begins the last one.
    p.count = 20;
    p.instances.resize(20);
    p.tags.resize(20);
    for (std::uint32_t k = 0; k < 20; ++k)
        p.instances[k].z = 3.0f * static_cast<float>(k / 5);
    p.tags[15].entry = 2;
    p.buildCards(5, 4);
    const std::vector<float>& v = p.cardPositions;
    // The positions are x, y, z in turn. Vertices 0 and 1 give the ends along z, 0 - 1.5 and 9 +
    // 1.5. Vertices 2 and 3 give the heights, with vertex 2 above the far end, where the plant of
    // entry 2 stands.
    EXPECT_FLOAT_EQ(v[2], -1.5f);
    EXPECT_FLOAT_EQ(v[5], 10.5f);
    EXPECT_FLOAT_EQ(v[7], 3.0f);
    EXPECT_FLOAT_EQ(v[10], 9.0f);
    // Either of two offsets is accepted for the second vertex; what is fixed is the span, since
    // the first vertex must lie 2 texture units before it.
    const float j = p.cardTexcoords[2];
    EXPECT_TRUE(j == 1.5f || j == 2.0f) << j;
    EXPECT_FLOAT_EQ(p.cardTexcoords[0], j - 2.0f);
}

TEST_F(UnderbrushFixture, DetailFollowsTheDistanceTheFillFactorAndReducedVegetation) {
    // One 200 x 200 cell centred on the origin, at a level-of-detail scale
    // of 1.
    ASSERT_FLOAT_EQ(zv::getLodScale(), 1.0f);
    Ref<Underbrush> f = field("ClumpSize 200 Near 50 Far 100 Mesh plant.mesh { Density 0.0001 }", 200.0f, 200.0f);
    // The eye's distance to the centre of the cell is compared squared. Near and Far give 2500 and
    // 10000, so 30 (900) draws meshes and 80 (6400) cards. Reduced vegetation lowers the limits to
    // 625 and 5000: 900 becomes cards and 6400 nothing, but a fill factor of 0.69 keeps meshes at
    // 900. At 110 the halved distance is 55, and 3025 still gives cards where the full 12100 would
    // give nothing.
    const struct {
        float eyeX;
        bool reduced;
        float fill;
        std::int32_t lod;
    } cases[] = {
        {30.0f, false, 1.0f, UnderbrushPatch::lodMeshes},
        // Reduced vegetation: nearSq 625, farSq 5000.
        {30.0f, true, 1.0f, UnderbrushPatch::lodCards},
        {20.0f, true, 1.0f, UnderbrushPatch::lodMeshes},
        {30.0f, true, 0.69f, UnderbrushPatch::lodMeshes},
        {80.0f, true, 1.0f, UnderbrushPatch::lodNothing},
        {80.0f, false, 1.0f, UnderbrushPatch::lodCards},
        // Outside the field, a border cell counts at half its distance.
        {110.0f, false, 1.0f, UnderbrushPatch::lodCards},
    };
    for (const auto& c : cases) {
        // Overwrites the factor that placement worked out. The one field serves all cases, so the
        // detail must be chosen anew at each update and not depend on the last one.
        f->patches[0]->fillFactor = c.fill;
        f->updateGrid(0.02f, viewFrom(c.eyeX, 0.0f), c.reduced);
        EXPECT_EQ(f->patches[0]->lod, c.lod) << c.eyeX << (c.reduced ? " reduced" : "") << " fill " << c.fill;
        // Cards do not set the flag, and an update without a patch at full detail must clear it
        // again.
        EXPECT_EQ(f->anyNearVisible, c.lod == UnderbrushPatch::lodMeshes);
    }
}

// ---------------------------------------------------------------------------
// Infinite fields

class InfiniteField : public UnderbrushFixture {
protected:
    // Cells of 10: five plants each.
    Ref<Underbrush> make() { return field("Infinite Near 20 Far 40 Mesh plant.mesh { Density 0.05 }"); }
    // The corner of each patch identifies its cell. Two patches on the same cell would merge into
    // one element, so a set of 25 means that the window has neither gaps nor doubles. Exact floats
    // can serve as keys because a patch that stays keeps its box.
    static std::set<std::pair<float, float>> cells(const Underbrush& f) {
        std::set<std::pair<float, float>> at;
        for (const Ref<UnderbrushPatch>& p : f.patches)
            if (p.isValid())
                at.insert({p->boxMin.x, p->boxMin.z});
        return at;
    }
};

TEST_F(InfiniteField, TheWindowFollowsTheEyeReplacingOnlyTheCellsThatEnter) {
    Ref<Underbrush> f = make();
    // Five by five cells. Far 40 gives cells of 10, and the default of 100 gives cells of 25 in a
    // later test.
    ASSERT_EQ(f->patches.size(), 25u);
    EXPECT_FLOAT_EQ(f->cellSize, 10.0f);
    f->updateGrid(0.02f, viewFrom(1005.0f, 1005.0f), false);
    EXPECT_EQ(f->cellX, 100);
    EXPECT_EQ(f->cellZ, 100);
    // Once the window is filled there must be no spare patch left over.
    EXPECT_TRUE(f->pool.empty());
    for (int row = 0; row < 5; ++row)
        for (int column = 0; column < 5; ++column) {
            // Rows go up along x while columns go down along z. Patch 0 therefore starts at x =
            // 980, z = 1020, and the eye's own cell, 1000 and 1000, is patch 12 in the middle.
            const UnderbrushPatch& p = *f->patches[static_cast<std::size_t>(column + 5 * row)];
            EXPECT_FLOAT_EQ(p.boxMin.x, 10.0f * static_cast<float>(100 + row - 2));
            EXPECT_FLOAT_EQ(p.boxMin.z, 10.0f * static_cast<float>(100 + 2 - column));
            EXPECT_EQ(p.count, 5u);
        }
    // The steps follow on from one another. A diagonal step keeps 4 * 4 cells, so 25 - 16 = 9 are
    // new; a step along one axis brings in one line of 5; a jump of 50 cells keeps nothing.
    const struct {
        float x, z;
        std::size_t replaced;
    } steps[] = {{1015.0f, 1015.0f, 9}, {1015.0f, 1005.0f, 5}, {1005.0f, 1005.0f, 5}, {1505.0f, 1005.0f, 25}};
    for (const auto& s : steps) {
        // Taken before the update, because the field changes its patches in place.
        const std::set<std::pair<float, float>> before = cells(*f);
        f->updateGrid(0.02f, viewFrom(s.x, s.z), false);
        const std::set<std::pair<float, float>> after = cells(*f);
        ASSERT_EQ(after.size(), 25u);
        std::size_t fresh = 0;
        for (const auto& cell : after)
            fresh += before.count(cell) ? 0 : 1;
        EXPECT_EQ(fresh, s.replaced) << s.x << " " << s.z;
        EXPECT_TRUE(f->pool.empty());
    }
}

// The eye's cell is its position over the cell size rounded down: below 0
// too, an exact multiple starts its cell, and an eye beyond any level (or
// no number) keeps the cell it had.
TEST_F(InfiniteField, TheEyesCellRoundsDownAndFarAwayKeepsTheLastOne) {
    // One field goes through all the cases in order, so the rows that expect a kept cell depend on
    // the row before them.
    Ref<Underbrush> f = make();
    // Cutting off the fraction would turn -0.01 into cell 0 instead of -1. The two axes are judged
    // separately: at x = -9999995 the cell would be -1000000, which is too far, so x keeps -999999
    // while z still moves to -1. The row with no number for x likewise takes its z. The last row
    // shows that the field follows the eye again afterwards.
    const struct {
        float x, z;
        std::int32_t cellX, cellZ;
    } cases[] = {
        {5.0f, 5.0f, 0, 0},
        {-0.01f, 10.0f, -1, 1},
        {-10.0f, -10.01f, -1, -2},
        {-9999985.0f, 20.0f, -999999, 2},
        {-9999995.0f, -1.0f, -999999, -1},
        {3.0e12f, 1.0e30f, -999999, -1},
        {std::numeric_limits<float>::quiet_NaN(), 9999985.0f, -999999, 999998},
        {29.99f, -30.0f, 2, -3},
    };
    for (const auto& c : cases) {
        f->updateGrid(0.02f, viewFrom(c.x, c.z), false);
        EXPECT_EQ(f->cellX, c.cellX) << c.x;
        EXPECT_EQ(f->cellZ, c.cellZ) << c.z;
    }
}

TEST_F(InfiniteField, ACellShowsTheSamePlantsWheneverItIsEnteredAgain) {
    Ref<Underbrush> f = make();
    f->updateGrid(0.02f, viewFrom(5.0f, 5.0f), false);
    // Patch 12 is the middle of the window and here covers 0 to 10 on both axes. The plants are
    // copied because the next updates change the patches.
    const std::vector<zv::UnderbrushInstance> first = f->patches[12]->instances;
    // Far enough away that the two windows have no cell in common. The plants must then be made
    // again on the way back, and can match only if their places depend on the cell and not on what
    // was placed in between.
    f->updateGrid(0.02f, viewFrom(505.0f, -395.0f), false);
    f->updateGrid(0.02f, viewFrom(5.0f, 5.0f), false);
    const std::vector<zv::UnderbrushInstance>& again = f->patches[12]->instances;
    ASSERT_EQ(first.size(), again.size());
    for (std::size_t k = 0; k < first.size(); ++k) {
        EXPECT_FLOAT_EQ(first[k].x, again[k].x);
        EXPECT_FLOAT_EQ(first[k].z, again[k].z);
        EXPECT_GE(again[k].x, 0.0f);
        EXPECT_LT(again[k].x, 10.0f);
    }
    // A reset re-places every cell at the next update.
    f->resetGrid();
    // The reset itself places nothing; it sets a marker in place of the cell, and the next update
    // acts on it.
    EXPECT_EQ(f->cellX, Underbrush::resetCell);
    f->updateGrid(0.02f, viewFrom(5.0f, 5.0f), false);
    EXPECT_EQ(f->cellX, 0);
    EXPECT_TRUE(f->pool.empty());
}

TEST_F(InfiniteField, DistancesThatLeaveNoCellsKeepTheDefaults) {
    // Zero or less in either distance discards both: the third text loses its usable Far 30
    // together with the Near of -4. The cell size then follows from the default Far.
    for (const char* text : {"Infinite Near 0", "Infinite Far 0", "Infinite Near -4 Far 30"}) {
        zv::test::LogCapture warnings(zv::warningLog);
        Ref<Underbrush> f = field(std::string(text) + " Mesh plant.mesh { }");
        EXPECT_FLOAT_EQ(f->near, 50.0f) << text;
        EXPECT_FLOAT_EQ(f->far, 100.0f) << text;
        EXPECT_FLOAT_EQ(f->cellSize, 25.0f) << text;
        EXPECT_NE(warnings.text().find("leave no cells; 50 and 100 are used"), std::string::npos) << text;
    }
}

// ---------------------------------------------------------------------------
// Batches

// A field of one full-detail patch whose plants are tagged as given.
Ref<Underbrush> taggedField(const std::vector<zv::UnderbrushInstanceTag>& tags) {
    // Nothing is parsed here, so the field has no entries and no meshes. The batches are formed
    // from the tags of the plants alone.
    Ref<Underbrush> f(new Underbrush);
    Ref<UnderbrushPatch> p(new UnderbrushPatch);
    p->count = p->drawCount = static_cast<std::uint32_t>(tags.size());
    p->tags = tags;
    p->instances.resize(tags.size());
    // Gives each plant its own index as x, so a test can tell from the first translation which
    // plant a batch starts with.
    for (std::size_t k = 0; k < tags.size(); ++k)
        p->instances[k].x = static_cast<float>(k);
    // Detail and visibility are normally the work of updateGrid, which these tests do not call.
    p->lod = UnderbrushPatch::lodMeshes;
    p->visible = true;
    f->patches.push_back(p);
    return f;
}

TEST(UnderbrushBatchTest, PlantsOfOneMeshDrawThirtyTwoAtATime) {
    // Seventy plants with default tags, entry 0 and mesh 0, make two full batches and a rest of 6.
    // The three added below must not join them.
    std::vector<zv::UnderbrushInstanceTag> tags(70);
    tags.push_back({0, 1, 0}); // the entry's one-past-last mesh: no mesh draws it
    tags.push_back({0, 0, 1}); // hidden
    tags.push_back({1, 0, 0}); // another entry
    Ref<Underbrush> f = taggedField(tags);
    std::vector<float> firstPlants;
    // Returns the batch sizes and leaves the x of each batch's first plant in firstPlants. That
    // list is cleared at every call, so it has to be read before the next one.
    const auto batches = [&](std::uint32_t e, std::uint32_t m, bool force) {
        std::vector<std::uint32_t> sizes;
        firstPlants.clear();
        f->forEachBatch(e, m, nullptr, force,
                        [&](const float* translate, const float*, const float*, std::uint32_t n) {
                            sizes.push_back(n);
                            firstPlants.push_back(translate[0]);
                        });
        return sizes;
    };
    EXPECT_EQ(batches(0, 0, false), (std::vector<std::uint32_t>{32, 32, 6}));
    EXPECT_EQ(firstPlants, (std::vector<float>{0.0f, 32.0f, 64.0f}));
    EXPECT_EQ(batches(1, 0, false), (std::vector<std::uint32_t>{1}));
    // The chunk of 32 copies draws six copies' indices in the last batch.
    EXPECT_EQ(Underbrush::batchIndexCount(3 * 32, 6), 18u);
    EXPECT_EQ(Underbrush::batchIndexCount(600 * 32, 32), 600u * 32u);
    // Patches not at full detail draw only when forced.
    f->patches[0]->lod = UnderbrushPatch::lodCards;
    // The same plants give no batches once the patch is at cards, and the same three batches again
    // when the draw is forced.
    EXPECT_TRUE(batches(0, 0, false).empty());
    EXPECT_EQ(batches(0, 0, true), (std::vector<std::uint32_t>{32, 32, 6}));
}

TEST(UnderbrushBatchTest, ThePhaseCarriesTheTurnAndTheBendsSize) {
    Ref<Underbrush> f = taggedField({{}});
    zv::UnderbrushInstance& plant = f->patches[0]->instances[0];
    // Sine and cosine must belong to one angle; 0.6 and 0.8 do, as their squares add up to 1.
    plant.sinA = 0.6f;
    plant.cosA = 0.8f;
    plant.bend = -0.5f;
    plant.dirX = 0.0f;
    plant.dirZ = 1.0f;
    plant.scale = 1.5f;
    // The bend counts by its size, 0.5, though it is stored as -0.5. Its direction (0, 1), seen
    // from the turned plant, is (0.6, 0.8), so the last two phase values are 0.5 * 0.6 = 0.3 and
    // 0.5 * 0.8 = 0.4.
    f->forEachBatch(0, 0, nullptr, false, [](const float*, const float* sr, const float* phase, std::uint32_t n) {
        ASSERT_EQ(n, 1u);
        EXPECT_FLOAT_EQ(sr[2], 1.5f);
        EXPECT_FLOAT_EQ(sr[1], 1.0f);
        EXPECT_FLOAT_EQ(phase[0], 0.6f);
        EXPECT_FLOAT_EQ(phase[2], 0.3f);
        EXPECT_FLOAT_EQ(phase[3], 0.4f);
    });
}

// ---------------------------------------------------------------------------
// What bends plants

class Bending : public UnderbrushFixture {
protected:
    // One plant at the origin of a full-detail cell.
    Ref<Underbrush> make(const std::string& keys) {
        // The keys go into the one plant type, which the default tag refers to as entry 0. The
        // plants that placement made are then replaced, so that position, turn and bend start from
        // known values.
        Ref<Underbrush> f = field("ClumpSize 10 Mesh plant.mesh { Density 0.01 " + keys + " }");
        UnderbrushPatch& p = *f->patches[0];
        // Both counts must agree with the arrays, which shrink or grow to a single plant below.
        p.count = p.drawCount = 1;
        p.instances.assign(1, zv::UnderbrushInstance());
        p.tags.assign(1, zv::UnderbrushInstanceTag());
        p.lod = UnderbrushPatch::lodMeshes;
        return f;
    }
};

TEST_F(Bending, OnlyACharacterFasterThanFourBumpsWhatItTouches) {
    // Speed 4 itself is not enough, and the reach ends somewhere between 2.4 and 2.6. The bump
    // leaves just a tiny negative bend; the visible swing grows out of it in the updates that
    // follow.
    const struct {
        float x, speed, bend;
    } cases[] = {{0.5f, 4.0f, 0.0f}, {0.5f, 4.1f, -0.001f}, {2.4f, 6.0f, -0.001f}, {2.6f, 6.0f, 0.0f}};
    for (const auto& c : cases) {
        Ref<Underbrush> f = make("");
        f->bumpAt(Vector4(c.x, 0.0f, 0.0f, 1.0f), c.speed);
        EXPECT_FLOAT_EQ(f->patches[0]->instances[0].bend, c.bend) << c.x << " at " << c.speed;
        // The patch is marked only if a plant in it was really bent.
        EXPECT_EQ(f->patches[0]->dirty, c.bend != 0.0f);
    }
    // A plant still swinging is not bumped again.
    Ref<Underbrush> f = make("");
    f->patches[0]->instances[0].bend = 0.3f;
    f->bumpAt(Vector4(0.5f, 0.0f, 0.0f, 1.0f), 6.0f);
    EXPECT_FLOAT_EQ(f->patches[0]->instances[0].bend, 0.3f);
}

TEST_F(Bending, AShotBendsThePlantsItPassesWithinTheirReach) {
    // collisionRadius 1 (a reach of 0.3 from the line), height 3.
    const struct {
        // The line passes 0.2 or 0.4 beside the plant, to either side of the 0.3 reach, and at
        // height 1 or 3.5 against a plant height of 3. A negative bend, as a bump leaves it, gives
        // way to the shot's 2, but a positive one stays as it is.
        Vector4 origin, direction;
        float distance, before, after;
    } cases[] = {
        {Vector4(-5, 1, 0.2f, 1), Vector4(1, 0, 0, 0), 100.0f, 0.0f, 2.0f},
        {Vector4(-5, 1, 0.2f, 1), Vector4(1, 0, 0, 0), 100.0f, -0.5f, 2.0f},
        {Vector4(-5, 1, 0.4f, 1), Vector4(1, 0, 0, 0), 100.0f, 0.0f, 0.0f},  // passes wide
        {Vector4(5, 1, 0.2f, 1), Vector4(1, 0, 0, 0), 100.0f, 0.0f, 0.0f},   // the plant is behind it
        {Vector4(-5, 3.5f, 0.2f, 1), Vector4(1, 0, 0, 0), 100.0f, 0.0f, 0.0f}, // over the top
        // The shot's distance bounds how far from the base it reaches.
        {Vector4(-5, 1, 0.2f, 1), Vector4(1, 0, 0, 0), 0.5f, 0.0f, 0.0f},
        {Vector4(-5, 1, 0.2f, 1), Vector4(1, 0, 0, 0), 100.0f, 0.5f, 0.5f},  // still bent by a shot
    };
    for (const auto& c : cases) {
        Ref<Underbrush> f = make("CollisionRadius 1 CollisionHeight 3");
        f->patches[0]->instances[0].bend = c.before;
        f->hitByShot(zv::Ray(c.origin, c.direction), c.distance);
        EXPECT_FLOAT_EQ(f->patches[0]->instances[0].bend, c.after) << c.origin.x << " " << c.origin.y << " "
                                                                   << c.origin.z << " over " << c.distance;
    }
}

TEST_F(Bending, ABlastFlattensPlantsWithinAboutOneAndAThirdRadii) {
    // For a radius of 4 the limit lies between 5.28 and 5.30, which is 1.32 to 1.325 radii. Within
    // it the plant goes down fully, with no fading towards the edge.
    for (const auto& [x, bend] : {std::pair{5.28f, 1.0f}, std::pair{5.30f, 0.0f}}) {
        Ref<Underbrush> f = make("");
        // A hidden plant is bent like the others, so hiding affects drawing but not the blast.
        f->patches[0]->tags[0].hidden = 1;
        f->flattenAt(Vector4(x, 0.0f, 0.0f, 1.0f), 4.0f);
        EXPECT_FLOAT_EQ(f->patches[0]->instances[0].bend, bend) << x;
    }
}

TEST_F(Bending, ABumpSwingsOverAndSpringsBack) {
    Ref<Underbrush> f = make("Stiffness 0.5");
    // Starts the plant at -0.001. The speed has to be above 4 for the bump to take hold.
    f->bumpAt(Vector4(0.5f, 0.0f, 0.0f, 1.0f), 5.0f);
    // The eye stands at the centre of the cell, so the updates below keep it at full detail.
    const zv::frustum view = viewFrom(0.0f, 0.0f);
    const float step = 0.01f;
    // Stays negative until the bend first turns positive. If that does not happen within the 1000
    // steps, or 10 seconds, the -1 fails the comparison below.
    float flippedAt = -1.0f;
    for (int i = 1; i <= 1000 && flippedAt < 0.0f; ++i) {
        f->updateGrid(step, view, false);
        if (f->patches[0]->instances[0].bend > 0.0f)
            flippedAt = static_cast<float>(i) * step;
    }
    // e^(-1.5 t) reaches 0.001 at 4.6 seconds.
    EXPECT_NEAR(flippedAt, 4.6f, 0.05f);
    // Thirty more seconds. The bend must end at exactly 0 and not merely come close, and the patch
    // must drop its mark once its plant is at rest.
    for (int i = 0; i < 3000; ++i)
        f->updateGrid(step, view, false);
    EXPECT_FLOAT_EQ(f->patches[0]->instances[0].bend, 0.0f);
    EXPECT_FALSE(f->patches[0]->dirty);
}

// ---------------------------------------------------------------------------
// The level object

class UnderBrushObjectTest : public UnderbrushFixture {
protected:
    // The base goes first because field.ub names the plant.mesh written there. The level is made
    // current because the objects join it without being handed it.
    void SetUp() override {
        UnderbrushFixture::SetUp();
        level = zv::createLevel();
        zv::setCurrentLevel(level);
        folder.write("field.ub", "ClumpSize 5 Mesh plant.mesh { }");
    }
    // Undoes SetUp in reverse: the level goes before the base clears the caches.
    void TearDown() override {
        zv::unloadLevel(false);
        level.release();
        UnderbrushFixture::TearDown();
    }
    Ref<zv::Level> level;
};

TEST_F(UnderBrushObjectTest, ARecordReadsBackWithItsFileSizeAndAnOrthonormalMatrix) {
    Ref<zv::UnderBrushObject> made(new zv::UnderBrushObject);
    made->fileName = "field.ub";
    made->width = 20.0f;
    made->depth = 12.0f;
    // Turned a little and slightly sheared, as editing leaves a matrix.
    zv::Matrix4 m;
    // The two rows have a dot product of 0.48 - 0.488 = -0.008, and the first is about 1.006 long.
    // Both are far outside the tolerance of 1e-5 used below, so a matrix that was stored and read
    // unchanged would fail.
    m.M[0] = 0.8f, m.M[2] = -0.61f, m.M[8] = 0.6f, m.M[10] = 0.8f;
    m.M[12] = 3.0f, m.M[13] = 1.0f, m.M[14] = -2.0f;
    made->setTransform(m);
    made->setHandle(made);
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    // Writer and reader are given the same version, so that the record is read in the layout in
    // which it was written.
    out.setVersion(static_cast<int>(zv::levelFileVersion));
    ASSERT_TRUE(made->writeLevel(out));
    // The original is gone before the record is read, so what is checked can come only from the
    // bytes.
    made.deleteObject();

    zv::MemReadStream in(&bytes);
    in.setVersion(static_cast<int>(zv::levelFileVersion));
    Ref<zv::Object> object = zv::createLevelObject(zv::UnderBrushObject::kind, in);
    auto* read = dynamic_cast<zv::UnderBrushObject*>(object.get());
    ASSERT_NE(read, nullptr);
    EXPECT_STREQ(read->getTypeName(), "UnderBrush");
    EXPECT_EQ(read->getListFlags(), 0x87);
    EXPECT_EQ(read->fileName, "field.ub");
    EXPECT_FLOAT_EQ(read->width, 20.0f);
    EXPECT_FLOAT_EQ(read->depth, 12.0f);
    const zv::Matrix4 t = read->getTransform();
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
            // Dot products of the rows of the upper 3 x 3 part: 1 for a row with itself and 0 for
            // two different rows.
            float dot = 0.0f;
            for (int k = 0; k < 3; ++k)
                dot += t.M[4 * a + k] * t.M[4 * b + k];
            EXPECT_NEAR(dot, a == b ? 1.0f : 0.0f, 1e-5f) << a << " " << b;
        }
    // Straightening the axes must leave the position alone.
    EXPECT_FLOAT_EQ(t.M[12], 3.0f);
    ASSERT_TRUE(read->getField().isValid());
    // The field is there although the test did not call loadUnderbrush: reading the record loads
    // it. 20 / 5 = 4 cells by 12 / 5 = 2.4, rounded up to 3, makes 12.
    EXPECT_EQ(read->getField()->patches.size(), 12u);
    EXPECT_FLOAT_EQ(read->radius, read->getField()->boundsRadius);
    object.deleteObject();
}

TEST_F(UnderBrushObjectTest, TheFieldJoinsTheLevelOnceAndAnUnreadableFileLeavesItOut) {
    Ref<zv::UnderBrushObject> object(new zv::UnderBrushObject);
    object->fileName = "field.ub";
    object->setHandle(object);
    object->loadUnderbrush();
    object->addToLevel();
    ASSERT_EQ(level->underbrush.size(), 1u);
    // Loading again while the object is in the level must not add a second field, and the one in
    // the list has to be the field that the object now holds.
    object->loadUnderbrush();
    ASSERT_EQ(level->underbrush.size(), 1u);
    EXPECT_EQ(level->underbrush[0].get(), object->getField().get());
    EXPECT_EQ(level->visibleUpdateList.size(), 1u);
    // The environment reset leaves finite fields as they are.
    level->resetVegetation();
    // An infinite field would have its cell set to the reset marker here; a finite one keeps the
    // value it was made with.
    EXPECT_EQ(level->underbrush[0]->cellX, Underbrush::madeCell);
    object->removeFromLevel();
    EXPECT_TRUE(level->underbrush.empty());
    object.deleteObject();

    zv::test::LogCapture errors(zv::errorLog);
    Ref<zv::UnderBrushObject> missing(new zv::UnderBrushObject);
    missing->fileName = "gone.ub";
    missing->setHandle(missing);
    missing->loadUnderbrush();
    // Adding an object without a field must leave the level's list empty. The single line in the
    // log also shows that this does not try the file a second time.
    missing->addToLevel();
    EXPECT_TRUE(missing->getField().isNull());
    EXPECT_TRUE(level->underbrush.empty());
    EXPECT_EQ(errors.text(), "cannot load underbrush file gone.ub!\n");
}

TEST_F(UnderBrushObjectTest, BlastsAndThePlayersShotsReachTheLevelsFields) {
    folder.write("reach.ub", "ClumpSize 10 Mesh plant.mesh { Density 0.01 CollisionRadius 1 CollisionHeight 3 }");
    // Puts a fresh object with one upright plant into the level, loading the field before it is
    // added. The caller has to take the object out of the level, clear the list and delete it.
    const auto plant = [&] {
        Ref<zv::UnderBrushObject> object(new zv::UnderBrushObject);
        object->fileName = "reach.ub";
        object->width = object->depth = 10.0f;
        object->setHandle(object);
        object->loadUnderbrush();
        level->allObjects.append(Ref<zv::Object>(object));
        object->addToLevel();
        // One plant at the origin of a full-detail cell.
        UnderbrushPatch& p = *object->getField()->patches[0];
        // The plant is swapped in after the object has joined. This still counts because the level
        // refers to the same field and not to a copy.
        p.count = p.drawCount = 1;
        p.instances.assign(1, zv::UnderbrushInstance());
        p.tags.assign(1, zv::UnderbrushInstanceTag());
        p.lod = UnderbrushPatch::lodMeshes;
        return object;
    };
    const auto bendOf = [](const Ref<zv::UnderBrushObject>& object) {
        return object->getField()->patches[0]->instances[0].bend;
    };
    {
        Ref<zv::UnderBrushObject> object = plant();
        zv::DamageInfo blast;
        blast.amount = 50.0f;
        // The plant is 1 away from a blast of radius 4, well inside its reach. The field is not
        // addressed directly: the blast has to find it through the level.
        zv::ExplosionBlast(Vector4(1.0f, 0.0f, 0.0f, 1.0f), 4.0f, blast, false, 1.0f, false);
        EXPECT_FLOAT_EQ(bendOf(object), 1.0f) << "the blast left the plant standing";
        // Clears the level for the shots below, so that no field from this part is left in it.
        object->removeFromLevel();
        level->allObjects.clear();
        object.deleteObject();
    }
    // A shot past the plant bends it when the player fired it, not otherwise.
    for (const bool fromPlayer : {true, false}) {
        // A new plant for each shot, because one already bent to 2 would hide whether the second
        // shot did anything.
        Ref<zv::UnderBrushObject> object = plant();
        zv::DamageInfo shot;
        shot.amount = 10.0f;
        shot.fromPlayer = fromPlayer;
        // The line passes 0.2 beside the plant at height 1, inside the 0.3 reach and the height of
        // 3, so who fired is the one thing that differs between the two shots.
        zv::traceBullet(zv::Ray(Vector4(-5.0f, 1.0f, 0.2f, 1.0f), Vector4(1.0f, 0.0f, 0.0f, 0.0f)), shot, 100.0f, 0,
                        false);
        EXPECT_FLOAT_EQ(bendOf(object), fromPlayer ? 2.0f : 0.0f) << fromPlayer;
        object->removeFromLevel();
        level->allObjects.clear();
        object.deleteObject();
    }
}

} // namespace
