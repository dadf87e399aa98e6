// Rig sidecars and bone palettes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MeshFixtures.h"
#include "anim/Mesh.h"
#include "tests/support/TestFolder.h"

namespace {

using zv::Mesh;
using zv::MeshChunk;
using zv::Ref;
using zv::test::LogCapture;
using zv::test::TestFolder;

class MeshRigTest : public ::testing::Test {
protected:
    // The folder reference below points into scratch, and members are initialised in the order of
    // declaration, so scratch has to come first.
    zv::test::MeshScratch scratch{"meshrig"};
    const TestFolder& folder = scratch.folder;
    // The materials are written before a rig is read, because loading a rig line also loads the
    // material it names. The chunks of the fixture mesh are called top and floor.
    void SetUp() override {
        folder.write("mat/metal.mat", "MadeOf Metal\n");
        folder.write("mat/glass.mat", "MadeOf Glass\n");
        mesh = zv::test::makeTwoChunkMesh();
        mesh->setName("props/box.mesh");
    }
    void TearDown() override { mesh.release(); }
    // Writes the sidecar and reads it into the same mesh. Several calls in one test therefore
    // build on each other, except for settings that loadRig resets, such as the raycast mode.
    bool rig(const std::string& text) {
        folder.write("props/box.rig", text);
        return mesh->loadRig("props/box.mesh");
    }
    Ref<Mesh> mesh;
};

// A mesh without a rig is normal: loadRig returns false, logs nothing and leaves the raycast mode
// at its default of 1.
TEST_F(MeshRigTest, MissingSidecarIsNoError) {
    LogCapture errors(zv::errorLog);
    EXPECT_FALSE(mesh->loadRig("props/box.mesh"));
    EXPECT_EQ(errors.text(), "");
    EXPECT_EQ(mesh->getRaycastMode(), 1u);
}

// Only the extension of the last path part may be cut. Cutting at the first dot would turn
// props/v1.2/box.mesh into props/v1.rig. A name without an extension just gets .rig appended.
TEST_F(MeshRigTest, SidecarNameReplacesTheLastExtension) {
    folder.write("props/v1.2/box.rig", "AIBox");
    EXPECT_TRUE(mesh->loadRig("props/v1.2/box.mesh"));
    EXPECT_TRUE(mesh->isAiBox());
    folder.write("props/plain.rig", "NoPathMap");
    EXPECT_TRUE(mesh->loadRig("props/plain"));
    EXPECT_TRUE(mesh->noPathMap());
}

TEST_F(MeshRigTest, KeywordsIgnoreCaseExceptTheTwoRayTraceWords) {
    LogCapture errors(zv::errorLog);
    // Words are separated by any white space, so several keywords may share a line. Point names
    // keep their case, and a repeated name overwrites the earlier point, which leaves two points
    // from three lines.
    ASSERT_TRUE(rig("mchunk top mat/metal.mat\nMCHUNK floor mat/glass.mat\n"
                    "point Muzzle 1 2 3\nPOINT Muzzle 4 5 6\nPoint grip 0.5 x 1\n"
                    "impostor noimpostor aibox NOCOLLISIONWITHCHARACTER nopathmap\n"
                    "culldistance 120 loddistance 40.5\nexpensive\n"));
    EXPECT_EQ(errors.text(), "");
    EXPECT_EQ(mesh->chunk(0).material->getMadeOf(), zv::madeOfMetal);
    EXPECT_EQ(mesh->chunk(1).material->getMadeOf(), zv::madeOfGlass);
    ASSERT_EQ(mesh->getPoints().size(), 2u);
    const zv::Vector4& muzzle = mesh->getPoints().at("Muzzle");
    EXPECT_TRUE(muzzle.x == 4 && muzzle.y == 5 && muzzle.z == 6 && muzzle.w == 0);
    // A word that is not a number reads as 0.
    EXPECT_EQ(mesh->getPoints().at("grip").y, 0.0f);
    EXPECT_TRUE(mesh->wantsImpostor() && mesh->noImpostor() && mesh->isAiBox() &&
                mesh->noCollisionWithCharacter() && mesh->noPathMap());
    EXPECT_EQ(mesh->getCullDistance(), 120.0f);
    EXPECT_EQ(mesh->getLodDistance(), 40.5f);
    // The word names no chunk and marks every chunk of the mesh.
    EXPECT_TRUE(mesh->chunk(0).expensive && mesh->chunk(1).expensive);

    struct Case {
        const char* text;
        std::uint32_t mode;
        const char* error;
    };
    // NoRayTrace and ExactRayTrace give the same modes as RaycastMode none and HighMesh, but match
    // only in this exact spelling. The mode names after RaycastMode ignore case.
    const Case cases[] = {
        {"NoRayTrace", 0, ""},
        {"ExactRayTrace", 2, ""},
        {"norayTrace", 1, "Unkown token \"norayTrace\" found in rig file props/box.rig\n"},
        {"EXACTRAYTRACE", 1, "Unkown token \"EXACTRAYTRACE\" found in rig file props/box.rig\n"},
        {"RaycastMode none", 0, ""},
        {"raycastmode HIGHMESH", 2, ""},
        {"RaycastMode LowMesh", 3, ""},
        {"RaycastMode CollisionMesh", 4, ""},
        {"RaycastMode raymesh", 5, ""},
        {"RaycastMode Sometimes", 1, "Unknown raycast mode \"Sometimes\" found in rig file props/box.rig\n"},
        {"Bogus AIBox", 1, "Unkown token \"Bogus\" found in rig file props/box.rig\n"},
    };
    // One mesh serves all cases. The misspelt norayTrace follows a case that set mode 2 and still
    // expects 1, so each loadRig has to reset the mode before it reads.
    for (const Case& c : cases) {
        LogCapture caseErrors(zv::errorLog);
        ASSERT_TRUE(rig(c.text));
        EXPECT_EQ(mesh->getRaycastMode(), c.mode) << c.text;
        // An unknown word costs one message and only that word is skipped: in "Bogus AIBox" the
        // second word is still read as a keyword.
        EXPECT_EQ(caseErrors.text(), c.error) << c.text;
    }
}

TEST_F(MeshRigTest, MaterialLinesKeepTheDefaultWhereAsked) {
    const Ref<zv::Material> fallback = zv::loadMaterial(zv::defaultMaterialPath, true);
    mesh->chunk(0).material = fallback;
    mesh->chunk(1).material = fallback;
    LogCapture errors(zv::errorLog);
    // The two placeholder words leave the material alone. Chunk names are compared with case, so
    // Top does not match top; a line for a chunk that does not exist is passed over without a
    // message.
    ASSERT_TRUE(rig("MChunk top defaultmtl\nMChunk floor placeholdermaterial\nMChunk nothere mat/metal.mat\n"
                    "MChunk Top mat/metal.mat\n"));
    EXPECT_EQ(mesh->chunk(0).material, fallback);
    EXPECT_EQ(mesh->chunk(1).material, fallback);
    EXPECT_EQ(errors.text(), "");
    // The placeholder word must not be tried as a material path, which would leave an entry in the
    // material cache.
    EXPECT_FALSE(zv::isMaterialCached("defaultmtl"));

    // The last line of a chunk wins; a material that cannot load keeps the
    // chunk's material (the material loader reports it).
    ASSERT_TRUE(rig("MChunk top mat/metal.mat MChunk top mat/glass.mat MChunk floor mat/none.mat"));
    EXPECT_EQ(mesh->chunk(0).material->getMadeOf(), zv::madeOfGlass);
    EXPECT_EQ(mesh->chunk(1).material, fallback);
}

TEST_F(MeshRigTest, DamageLinesSetTheOverlayAndAnUnfinishedLineEndsTheReading) {
    LogCapture errors(zv::errorLog);
    // The numbers are two UV scales and three colour components, followed by the texture. The
    // second line ends after its first number, so it must not overwrite anything: the scale stays
    // 2, not 9.
    ASSERT_TRUE(rig("Damage top 2 3 0.5 0.25 0.125 missing.tga\nDamage top 9"));
    const MeshChunk& c = mesh->chunk(0);
    EXPECT_EQ(c.damageUvScale[0], 2.0f);
    EXPECT_EQ(c.damageUvScale[1], 3.0f);
    EXPECT_EQ(c.damageColor[2], 0.125f);
    // A texture that cannot be loaded leaves the handle null, but the scales and the colour of the
    // line still count.
    EXPECT_TRUE(c.damageTexture.isNull());
    EXPECT_EQ(mesh->chunk(1).damageUvScale[0], 1.0f);
}

// A chunk of v vertices with one influence each on the given bones.
void skin(MeshChunk& c, const std::vector<std::int32_t>& bones, const std::vector<float>& weights) {
    c.name = "skin";
    c.vertexCount = static_cast<std::uint32_t>(bones.size());
    c.boneInfluences = 1;
    c.boneIndices = zv::test::newArray(bones);
    c.boneWeights = zv::test::newArray(weights);
}

TEST_F(MeshRigTest, PalettesListTheUsedBonesInOrder) {
    Ref<Mesh> m = Mesh::createSingleChunk();
    MeshChunk& c = m->chunk(0);
    c.name = "arm";
    c.vertexCount = 3;
    c.boneInfluences = 2;
    // Two influences per vertex: the first vertex has bone 7 and an empty slot, the second bones 3
    // and 12, the third bone 5 with weight 0 and bone 12. The empty slot keeps a weight of 0.5 to
    // show that -1 is left out whatever its weight.
    c.boneIndices = zv::test::newArray<std::int32_t>({7, -1, 3, 12, 5, 12});
    c.boneWeights = zv::test::newArray<float>({1, 0.5f, 0.5f, 0.5f, 0.0f, 0.5f});
    LogCapture errors(zv::errorLog);
    m->buildBonePalettes();
    EXPECT_EQ(errors.text(), "");
    ASSERT_EQ(c.paletteSize, 3u);
    EXPECT_EQ(std::vector<std::int32_t>(c.palette, c.palette + 3), (std::vector<std::int32_t>{3, 7, 12}));
    // Bone 5 only has a zero weight: slot 0.01; the empty slot -1: 0.
    const std::vector<float> expected{1.01f, 0.0f, 0.01f, 2.01f, 0.01f, 2.01f};
    for (std::size_t k = 0; k < expected.size(); ++k)
        EXPECT_FLOAT_EQ(c.paletteIndices[k], expected[k]) << k;
    for (std::uint32_t s = 0; s < 3; ++s)
        for (int e = 0; e < 16; ++e)
            EXPECT_EQ(c.paletteMatrices[s * 16 + e], e % 5 == 0 ? 1.0f : 0.0f);
    // Chunks without skin data are left alone.
    Ref<Mesh> plain = zv::test::makeTwoChunkMesh();
    plain->buildBonePalettes();
    EXPECT_EQ(plain->chunk(1).paletteSize, 0u);
    EXPECT_EQ(plain->chunk(1).paletteIndices, nullptr);
}

TEST_F(MeshRigTest, FiftyBonesPassAndFiftyOneAreReportedButKept) {
    for (int count : {50, 51}) {
        Ref<Mesh> m = Mesh::createSingleChunk();
        std::vector<std::int32_t> bones;
        // The bones are listed from high to low, so the check on the last palette entry, 98 or
        // 100, also shows that the palette is sorted.
        for (int b = count - 1; b >= 0; --b)
            bones.push_back(b * 2);
        skin(m->chunk(0), bones, std::vector<float>(bones.size(), 1.0f));
        LogCapture errors(zv::errorLog);
        m->buildBonePalettes();
        // The limit only triggers a report. With 51 bones the palette still holds all 51 entries,
        // so the vertices keep valid slots.
        EXPECT_EQ(m->chunk(0).paletteSize, static_cast<std::uint32_t>(count));
        EXPECT_EQ(m->chunk(0).palette[count - 1], (count - 1) * 2);
        EXPECT_EQ(errors.text(), count == 50
                                     ? ""
                                     : "------------\nChunk: skin\nToo many bones; limit is 50, found 51\n"
                                       "------------\n");
    }
}

TEST_F(MeshRigTest, LoadReadsTheSidecarAndBuildsPalettes) {
    zv::ByteArray bytes = zv::test::meshBytes(*mesh);
    folder.write("props/box.mesh", std::string(bytes.begin(), bytes.end()));
    // The rig names only the floor chunk, so top keeps the default material, which is wood. The
    // palette of top is checked without a call to buildBonePalettes, because load has to build it.
    folder.write("props/box.rig", "MChunk floor mat/metal.mat RaycastMode RayMesh");
    Ref<Mesh> loaded = Mesh::load("props/box.mesh", false);
    ASSERT_TRUE(loaded.isValid());
    EXPECT_EQ(loaded->getRaycastMode(), 5u);
    EXPECT_EQ(loaded->chunk(1).material->getMadeOf(), zv::madeOfMetal);
    EXPECT_EQ(loaded->chunk(0).material->getMadeOf(), zv::madeOfWood);
    EXPECT_EQ(loaded->chunk(0).paletteSize, 3u);
}

} // namespace
