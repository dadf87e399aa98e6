// Mesh and character impostors without drawing: atlas cells, the refresh
// test's thresholds and the module's lists.

#include "scene/Impostor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "anim/Mesh.h"
#include "render/RenderGlobals.h"

namespace {

using zv::Impostor;
using zv::Ref;

class ImpostorTest : public ::testing::Test {
protected:
    void SetUp() override {
        zv::releaseImpostors();
        mesh = zv::Mesh::createSingleChunk();
        part = zv::MeshInstance::create(mesh, {});
        zv::setCameraPosition(zv::Vector4(0, 0, 0, 1));
    }
    void TearDown() override {
        for (Ref<Impostor>& impostor : made)
            impostor.deleteObject();
        made.clear();
        zv::releaseImpostors();
    }
    Ref<Impostor> make(std::uint32_t kind = Impostor::meshKind) {
        Ref<Impostor> impostor = zv::createImpostor({part}, kind);
        made.push_back(impostor);
        return impostor;
    }
    // An impostor whose cell was last rendered from the origin at (0, 0, -100).
    Ref<Impostor> renderedAhead() {
        Ref<Impostor> impostor = make();
        impostor->setBoundingSphere(zv::Vector4(0, 0, -100, 1), 5.0f);
        impostor->setActive(true);
        impostor->setVisible(true);
        impostor->renderedDirection = zv::Vector4(0, 0, -1, 1);
        impostor->renderedDistance = 100.0f;
        return impostor;
    }
    Ref<zv::Mesh> mesh;
    Ref<zv::MeshInstance> part;
    std::vector<Ref<Impostor>> made;
};

TEST_F(ImpostorTest, CellRectanglesFollowTheEightByEightGrid) {
    struct Case {
        std::int32_t cell;
        float uMin, vMin, uMax, vMax;
        std::uint32_t x, y;
    };
    const Case cases[] = {
        {0, 0.0f, 0.0f, 0.125f, 0.125f, 0, 0},
        {9, 0.125f, 0.125f, 0.25f, 0.25f, 128, 128},
        {63, 0.875f, 0.875f, 1.0f, 1.0f, 896, 896},
        // No cell: signed division puts it at column -1, row 0.
        {-1, -0.125f, 0.0f, 0.0f, 0.125f, static_cast<std::uint32_t>(-128), 0},
    };
    for (const Case& c : cases) {
        float u0, v0, u1, v1;
        std::uint32_t x, y;
        ASSERT_TRUE(zv::getImpostorCellRect(Impostor::meshKind, c.cell, u0, v0, u1, v1, x, y));
        EXPECT_FLOAT_EQ(u0, c.uMin) << c.cell;
        EXPECT_FLOAT_EQ(v0, c.vMin) << c.cell;
        EXPECT_FLOAT_EQ(u1, c.uMax) << c.cell;
        EXPECT_FLOAT_EQ(v1, c.vMax) << c.cell;
        EXPECT_EQ(x, c.x) << c.cell;
        EXPECT_EQ(y, c.y) << c.cell;
    }
    float u0, v0, u1, v1;
    std::uint32_t x, y;
    EXPECT_FALSE(zv::getImpostorCellRect(Impostor::characterKind, 3, u0, v0, u1, v1, x, y));
}

TEST_F(ImpostorTest, SixtyFourCellsThenNoneAndFreedCellsAreReused) {
    std::vector<Ref<Impostor>> impostors;
    for (int i = 0; i < 64; ++i) {
        impostors.push_back(make());
        EXPECT_EQ(impostors.back()->cell, i);
        EXPECT_FALSE(impostors.back()->isActive());
    }
    // The 65th has no picture to show: it stays inactive, so its owner
    // keeps drawing its meshes, and the refresh and drawing skip it.
    Ref<Impostor> extra = make();
    EXPECT_EQ(extra->cell, -1);
    extra->setBoundingSphere(zv::Vector4(0, 0, -50, 1), 2.0f);
    extra->setActive(true);
    extra->setVisible(true);
    EXPECT_FALSE(extra->isActive());
    zv::updateImpostors();
    EXPECT_EQ(zv::getPendingImpostors().count, 0u);

    // Destroying the cell-less one frees nothing.
    extra.deleteObject();
    for (int i = 0; i < 64; ++i)
        EXPECT_TRUE(zv::isImpostorCellTaken(i));
    // Destroying two frees exactly their cells; creation takes the lowest.
    impostors[40].deleteObject();
    impostors[7].deleteObject();
    EXPECT_FALSE(zv::isImpostorCellTaken(7));
    EXPECT_FALSE(zv::isImpostorCellTaken(40));
    EXPECT_TRUE(zv::isImpostorCellTaken(8));
    EXPECT_EQ(make()->cell, 7);
    EXPECT_EQ(make()->cell, 40);
    EXPECT_EQ(make()->cell, -1);

    // Character impostors take no cells and go to their own list.
    Ref<Impostor> character = make(Impostor::characterKind);
    EXPECT_EQ(character->cell, -1);
    character->setActive(true);
    EXPECT_TRUE(character->isActive());
    EXPECT_EQ(zv::getCharacterImpostors().count, 1u);
}

TEST_F(ImpostorTest, EmptyPartsGiveNoImpostorAndClaimNoCell) {
    const std::vector<std::vector<Ref<zv::MeshInstance>>> bad = {
        {part, Ref<zv::MeshInstance>()},
        {Ref<zv::MeshInstance>()},
    };
    for (const auto& parts : bad)
        EXPECT_TRUE(zv::createImpostor(parts, Impostor::meshKind).isNull());
    EXPECT_FALSE(zv::isImpostorCellTaken(0));
    EXPECT_EQ(zv::getMeshImpostors().count, 0u);
    EXPECT_EQ(make()->cell, 0);
}

TEST_F(ImpostorTest, DestroyedImpostorsLeaveTheListsInOrder) {
    Ref<Impostor> a = make(), b = make(), c = make(), d = make();
    for (const Ref<Impostor>& i : {a, b, c, d}) {
        i->setActive(true);
        i->setVisible(true);
        i->setBoundingSphere(zv::Vector4(0, 0, -20, 1), 1.0f);
    }
    b.deleteObject();
    // Its own end swapped the last entry into its place.
    const auto& list = zv::getMeshImpostors();
    ASSERT_EQ(list.count, 3u);
    EXPECT_EQ(list[0].get(), a.get());
    EXPECT_EQ(list[1].get(), d.get());
    EXPECT_EQ(list[2].get(), c.get());
    // Every new impostor is pending at once.
    zv::updateImpostors();
    EXPECT_EQ(zv::getPendingImpostors().count, 3u);
}

TEST_F(ImpostorTest, OnlyMovesPastEitherThresholdAskForANewPicture) {
    struct Case {
        const char* what;
        zv::Vector4 eye;
        std::uint32_t pending;
    };
    const float side = 100.0f * std::tan(2.0f * 3.14159265f / 180.0f);
    const float farSide = 100.0f * std::tan(4.0f * 3.14159265f / 180.0f);
    const Case cases[] = {
        {"still", {0, 0, 0, 1}, 0},
        {"4 % closer", {0, 0, -4, 1}, 0},
        {"4 % further", {0, 0, 4, 1}, 0},
        {"2 degrees aside", {side, 0, 0, 1}, 0},
        {"6 % closer", {0, 0, -6, 1}, 1},
        {"6 % further", {0, 0, 6, 1}, 1},
        {"4 degrees aside", {farSide, 0, 0, 1}, 1},
        {"4 degrees above", {0, farSide, 0, 1}, 1},
    };
    for (const Case& c : cases) {
        zv::releaseImpostors();
        renderedAhead();
        zv::setCameraPosition(c.eye);
        zv::updateImpostors();
        EXPECT_EQ(zv::getPendingImpostors().count, c.pending) << c.what;
        // Asked again before the atlas is drawn: still one request.
        zv::updateImpostors();
        EXPECT_EQ(zv::getPendingImpostors().count, c.pending) << c.what;
    }
    // Inactive or unseen impostors are never refreshed.
    zv::releaseImpostors();
    renderedAhead();
    Ref<Impostor> hidden = renderedAhead();
    hidden->setVisible(false);
    Ref<Impostor> off = renderedAhead();
    off->setActive(false);
    zv::setCameraPosition(zv::Vector4(0, 0, 50, 1));
    zv::updateImpostors();
    EXPECT_EQ(zv::getPendingImpostors().count, 1u);
}

TEST_F(ImpostorTest, ReleaseEmptiesTheModuleAndSurvivorsFreeNothingLater) {
    Ref<Impostor> kept = make();
    kept->setActive(true);
    zv::releaseImpostors();
    EXPECT_EQ(zv::getMeshImpostors().count, 0u);
    EXPECT_FALSE(zv::isImpostorCellTaken(0));
    EXPECT_FALSE(kept->isActive());
    // The next level's first impostor takes cell 0; the survivor's end
    // must not free it.
    Ref<Impostor> next = make();
    EXPECT_EQ(next->cell, 0);
    kept.deleteObject();
    EXPECT_TRUE(zv::isImpostorCellTaken(0));
    EXPECT_EQ(zv::getMeshImpostors().count, 1u);
}

} // namespace
