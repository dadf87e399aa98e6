// The path grid's side tables and the searches that read them: the danger
// flood, trauma, reservations and the cover search.
#include <gtest/gtest.h>

#include <memory>

#include "ai/AiEntity.h"
#include "ai/PathFinder.h"
#include "core/Clock.h"
#include "tests/world/WorldFixture.h"

namespace aitest {
namespace {

using zv::PathCoord;
using zv::Vector4;

std::unique_ptr<zv::PathFinder> openGrid(std::int32_t blocks) {
    auto g = std::make_unique<zv::PathFinder>();
    g->resize(0.0f, 0.0f, blocks, blocks);
    return g;
}

Vector4 centreOf(const zv::PathFinder& g, PathCoord c) {
    Vector4 p = g.cellCentre(c);
    p.w = 1.0f;
    return p;
}

TEST(PathMaps, CellKeysInterleaveNibbles) {
    EXPECT_EQ(zv::pathCellKey({0x1234, 0xABCD}), 0x12AB3C4Du);
    EXPECT_NE(zv::pathCellKey({1, 0}), zv::pathCellKey({0, 1}));
}

TEST(PathMaps, AWallBesideThePlayerShadowsTheCellsBehindIt) {
    auto g = openGrid(8);
    const PathCoord c{60, 60};
    g->setCellFlags({61, 60}, zv::pathSolid);
    g->floodDanger(centreOf(*g, c), 100.0f, 0x4);
    EXPECT_EQ(g->getDanger(c), 0) << "the centre is never marked";
    EXPECT_EQ(g->getDanger({61, 60}), 0) << "the wall itself";
    for (std::int32_t x = 62; x < 64; ++x)
        EXPECT_EQ(g->getDanger({x, 60}), 0) << x << ": right behind the wall";
    // The shadow of one cell thins from its edges until the cells far behind
    // are seen again.
    EXPECT_EQ(g->getDanger({80, 60}), 0x4);
    EXPECT_EQ(g->getDanger({59, 60}), 0x4) << "the other side is seen";
    EXPECT_EQ(g->getDanger({60, 63}), 0x4);
    EXPECT_EQ(g->getDanger({63, 62}), 0x4) << "beside the shadow";
    // Danger bits only ever grow.
    g->floodDanger(centreOf(*g, c), 100.0f, 0x1);
    EXPECT_EQ(g->getDanger({59, 60}), 0x5);
}

TEST(PathMaps, TheGridEdgeCastsHardShadows) {
    auto g = openGrid(4);
    // One cell in from the low x edge: the ring beyond it is off the grid,
    // so nothing further out on that side is marked, and the rest is.
    g->floodDanger(centreOf(*g, {1, 30}), 20.0f, 0x2);
    EXPECT_EQ(g->getDanger({0, 30}), 0x2);
    EXPECT_EQ(g->getDanger({11, 30}), 0x2);
    EXPECT_EQ(g->getDanger({1, 40}), 0x2);
}

TEST(PathMaps, FullPoolsRefuseSilently) {
    auto g = openGrid(16);
    // The danger pool holds 12800 cells; a flood of radius 130 reaches more.
    g->floodDanger(centreOf(*g, {128, 128}), 260.0f, 1);
    EXPECT_EQ(g->danger.size(), 12800u);
    for (std::int32_t i = 0; i < 300; ++i)
        g->markTrauma({i, 0}, 1.0f, 1);
    EXPECT_EQ(g->trauma.size(), 256u);
    EXPECT_FALSE(g->hasTrauma({290, 0}, 1, 0));
    for (std::int32_t i = 0; i < 1100; ++i)
        if (zv::OccupationCellInfo* e = g->reserveEntry({i % 200, i / 200}))
            e->owner = reinterpret_cast<zv::AiEntity*>(0x10);
    EXPECT_EQ(g->occupation.size(), 1024u);
    EXPECT_EQ(g->reserveEntry({100, 100}), nullptr);
}

TEST(PathMaps, TheFirstTraumaInScanOrderDecides) {
    auto g = openGrid(2);
    g->markTrauma({9, 10}, 0.0f, 0x2);
    g->markTrauma({10, 9}, 0.0f, 0x1);
    // Column x = 9 comes first: its team 2 decides against team 1.
    EXPECT_FALSE(g->hasTrauma({10, 10}, 0x1, 1));
    EXPECT_TRUE(g->hasTrauma({10, 10}, 0x2, 1));
    EXPECT_TRUE(g->hasTrauma({11, 9}, 0x1, 1)) << "only the second in range";
    EXPECT_FALSE(g->hasTrauma({20, 20}, 0xFFFF, 4));
}

TEST(PathMaps, OccupationIgnoresTheOwnersOwnReservation) {
    auto g = openGrid(1);
    auto* agent = reinterpret_cast<zv::AiEntity*>(0x10);
    g->reserveEntry({5, 5})->owner = agent;
    g->reserveEntry({9, 9});  // made but never claimed
    EXPECT_TRUE(g->isOccupied(PathCoord{6, 6}, 1, nullptr));
    EXPECT_FALSE(g->isOccupied(PathCoord{6, 6}, 1, agent));
    EXPECT_FALSE(g->isOccupied(PathCoord{7, 7}, 1, nullptr));
    EXPECT_FALSE(g->isOccupied(PathCoord{9, 9}, 0, nullptr)) << "an unclaimed entry";
}

// A low wall at x = 50 along z; the threat stands east of it.
class CoverSearch : public ::testing::Test {
protected:
    void SetUp() override {
        g = openGrid(8);
        for (std::int32_t z = 0; z < 100; ++z)
            g->setCellFlags({50, z}, zv::pathLowCover);
    }
    bool find(PathCoord threat, float minDistance, float maxDistance, Vector4& out, bool checkPath = false) {
        return g->findCoverPoint(out, centreOf(*g, {20, 50}), centreOf(*g, threat), centreOf(*g, {49, 50}), 40.0f,
                                 true, minDistance, maxDistance, 1, false, checkPath);
    }
    std::unique_ptr<zv::PathFinder> g;
};

TEST_F(CoverSearch, OuterLimitsCompareSquaredCells) {
    Vector4 out;
    // The threat stands 31 cells from the wall: beyond a limit of 20.
    EXPECT_FALSE(find({80, 50}, 0.0f, 20.0f, out));
    ASSERT_TRUE(find({80, 50}, 0.0f, 65535.0f, out));
    EXPECT_EQ(g->toCell(out), (PathCoord{49, 50}));
    // Large limits do not wrap when squared.
    EXPECT_TRUE(find({80, 50}, 0.0f, 50000.0f, out));
    EXPECT_TRUE(find({60, 50}, 0.0f, 20.0f, out)) << "11 cells are within 20";
}

TEST_F(CoverSearch, AMinimumOfTwentyUnitsKeepsTenCellsAway) {
    Vector4 out;
    ASSERT_TRUE(find({58, 50}, 20.0f, 65535.0f, out));
    const PathCoord c = g->toCell(out);
    const std::int32_t dx = 58 - c.x, dz = 50 - c.z;
    EXPECT_GT(dx * dx + dz * dz, 100);
    EXPECT_EQ(c.x, 49) << "still behind the wall";
}

TEST_F(CoverSearch, AvoidsDangerAndFriendsDeathsAndReservedCells) {
    Vector4 out;
    g->danger.findOrCreate(zv::pathCellKey({49, 50}))->mask = 2;
    ASSERT_TRUE(find({80, 50}, 0.0f, 65535.0f, out));
    EXPECT_NE(g->toCell(out), (PathCoord{49, 50})) << "a cell team 2 sees";
    g->reserveEntry({49, 49})->owner = reinterpret_cast<zv::AiEntity*>(0x10);
    ASSERT_TRUE(find({80, 50}, 0.0f, 65535.0f, out));
    const PathCoord c = g->toCell(out);
    EXPECT_TRUE(c.z < 48 || c.z > 50) << c.z;
    ASSERT_TRUE(find({80, 50}, 0.0f, 65535.0f, out, true));
}

// Trauma goes at the first danger update after its lifespan, not exactly
// at it.
class TraumaExpiry : public worldtest::LevelFixture {};

TEST_F(TraumaExpiry, GoesAtTheFirstUpdateAfterThirtySeconds) {
    level->pathFinder = zv::Ref<zv::PathFinder>(new zv::PathFinder);
    level->pathFinder->resize(0.0f, 0.0f, 1, 1);
    zv::bindPathVariables();
    zv::pathSettings.dangerAccumulator = 0.0f;
    zv::Ref<zv::AiEntity> agent = zv::createAiEntity();
    agent->addTeam(4);
    agent->setPosition(5.0f, 0.0f, 5.0f);
    agent->markTrauma();
    ASSERT_TRUE(level->pathFinder->hasTrauma({2, 2}, 4, 0));
    const auto step = [](double seconds) {
        zv::advanceGameTime(seconds);
        zv::updateDangerMap(static_cast<float>(seconds));
    };
    step(28.0);
    EXPECT_TRUE(level->pathFinder->hasTrauma({2, 2}, 4, 0));
    step(2.0);
    EXPECT_TRUE(level->pathFinder->hasTrauma({2, 2}, 4, 0)) << "exactly 30 seconds old";
    step(1.0);
    EXPECT_TRUE(level->pathFinder->hasTrauma({2, 2}, 4, 0)) << "between updates";
    step(1.0);
    EXPECT_FALSE(level->pathFinder->hasTrauma({2, 2}, 4, 0));
}

} // namespace
} // namespace aitest
