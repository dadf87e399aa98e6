// The path grid: its record, cells, moves, straight lines, the nearest free
// cell and the A* search.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ai/PathFinder.h"
#include "core/LogChannel.h"
#include "core/Stream.h"
#include "tests/support/Bytes.h"
#include "tests/support/LogCapture.h"

namespace aitest {
namespace {

using zv::PathCoord;
using zv::Vector4;

// An open grid of w x h blocks at the origin with the listed cells set.
std::unique_ptr<zv::PathFinder> grid(std::int32_t w, std::int32_t h,
                                     const std::vector<std::pair<PathCoord, std::uint8_t>>& cells = {}) {
    auto g = std::make_unique<zv::PathFinder>();
    g->resize(0.0f, 0.0f, w, h);
    for (const auto& [c, f] : cells)
        g->setCellFlags(c, f);
    return g;
}

zv::ByteArray written(const zv::PathFinder& g) {
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    EXPECT_TRUE(g.writeGrid(out));
    return bytes;
}

// ---- the record ----

TEST(PathGridRecord, RoundTripsAndWritesOpenBlocksWithoutCells) {
    auto g = grid(3, 2, {{{1, 1}, 0x01}, {{40, 20}, 0x42}});
    g->originX = -10.5f;
    g->originZ = 7.0f;
    // A block given cells that are all open again is written as open.
    g->setCellFlags({17, 1}, 0x04);
    g->setCellFlags({17, 1}, 0);
    const zv::ByteArray bytes = written(*g);
    // Head, six block flags and two blocks of cells.
    ASSERT_EQ(bytes.size(), 24u + 6u + 2u * 256u);
    zv::MemReadStream in(&bytes);
    zv::Ref<zv::PathFinder> back = zv::createPathFinder(in);
    ASSERT_TRUE(back.isValid());
    EXPECT_EQ(back->cellDataSize, 512);
    EXPECT_EQ(back->blocks[1].cells, -1);
    EXPECT_EQ(*back->getCellFlags(PathCoord{1, 1}), 0x01);
    EXPECT_EQ(*back->getCellFlags(PathCoord{40, 20}), 0x42);
    EXPECT_EQ(back->originX, -10.5f);
    EXPECT_EQ(written(*back), bytes);
}

TEST(PathGridRecord, FormatZeroConvertsTheOldCellValues) {
    zv::test::Bytes b;
    b.put<std::uint32_t>(0).put(0.0f).put(0.0f).put<std::uint32_t>(1).put<std::uint32_t>(1).put<std::uint32_t>(256);
    b.put<std::uint8_t>(1);
    const std::uint8_t old[] = {1, 2, 16, 32, 64, 128, 5, 0};
    const std::uint8_t now[] = {0x01, 0x02, 0x84, 0x80, 0xC0, 0x82, 0, 0};
    for (int i = 0; i < 256; ++i)
        b.put<std::uint8_t>(i < 8 ? old[i] : 0);
    zv::MemReadStream in(&b.data);
    zv::Ref<zv::PathFinder> g = zv::createPathFinder(in);
    ASSERT_TRUE(g.isValid());
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(*g->getCellFlags(PathCoord{i, 0}), now[i]) << i;
}

// Every malformed record is refused with a line naming the file, and the
// level keeps no path finder.
TEST(PathGridRecord, MalformedRecordsLeaveNoPathFinder) {
    struct Case {
        const char* what;
        std::uint32_t width, height, size;
        int blocksWithCells; // -1: the stream ends inside the head
        float origin;
    };
    const Case cases[] = {
        {"4097 blocks on an axis", 4097, 1, 0, 0, 0.0f},
        {"a cell size that is not whole blocks", 1, 1, 100, 1, 0.0f},
        {"more cell blocks than the size says", 2, 1, 256, 2, 0.0f},
        {"fewer cell blocks than the size says", 2, 1, 512, 1, 0.0f},
        {"blocks beyond the stream", 4000, 4000, 0, 0, 0.0f},
        {"an origin that is no number", 1, 1, 0, 0, NAN},
        {"a head cut short", 1, 1, 0, -1, 0.0f},
    };
    for (const Case& k : cases) {
        zv::test::Bytes b;
        b.put<std::uint32_t>(1).put(k.origin).put(0.0f).put(k.width).put(k.height);
        if (k.blocksWithCells >= 0) {
            b.put(k.size);
            const std::uint32_t blocks = k.width * k.height < 16 ? k.width * k.height : 16;
            for (std::uint32_t i = 0; i < blocks; ++i) {
                const bool cells = static_cast<int>(i) < k.blocksWithCells;
                b.put<std::uint8_t>(cells ? 1 : 0);
                for (int c = 0; cells && c < 256; ++c)
                    b.put<std::uint8_t>(1);
            }
        }
        zv::test::LogCapture errors(zv::errorLog);
        zv::MemReadStream in(&b.data);
        in.setName("yard.hab");
        EXPECT_TRUE(zv::createPathFinder(in).isNull()) << k.what;
        EXPECT_TRUE(errors.contains("yard.hab")) << k.what << ": " << errors.text();
    }
}

// ---- cells ----

TEST(PathGridCells, PointsTruncateTowardZeroAndCellsOutsideAreBlocked) {
    auto g = grid(1, 1);
    g->originX = 10.0f;
    g->originZ = 20.0f;
    // One unit below the origin is -0.5 cells, which truncates to cell 0.
    EXPECT_EQ(g->toCell(Vector4(9.0f, 0.0f, 19.0f, 1.0f)), (PathCoord{0, 0}));
    EXPECT_EQ(g->toCell(Vector4(13.9f, 5.0f, 20.0f, 1.0f)), (PathCoord{1, 0}));
    const Vector4 centre = g->cellCentre({2, 3});
    EXPECT_EQ(centre.x, 15.0f);
    EXPECT_EQ(centre.z, 27.0f);
    EXPECT_EQ(centre.y, 0.0f);
    for (const PathCoord c : {PathCoord{-1, 0}, PathCoord{0, -1}, PathCoord{16, 0}, PathCoord{0, 16}}) {
        EXPECT_EQ(g->getCellFlags(c), nullptr);
        EXPECT_FALSE(g->isFree(c));
    }
    EXPECT_EQ(g->countBlocked({0, 0}, 1, 7), 5) << "the five cells beyond the corner";
    // Far-off points stay far outside instead of wrapping.
    EXPECT_EQ(g->getCellFlags(Vector4(1e30f, 0.0f, 0.0f, 1.0f)), nullptr);
}

TEST(PathGridMoves, NoCornerCuttingAndEnclosedCellsLeaveOnlyByTheirExits) {
    struct Case {
        const char* what;
        std::uint8_t from, to, side;
        PathCoord step;
        bool blocked;
    };
    const Case cases[] = {
        {"a straight step on open ground", 0, 0, 0, {1, 0}, false},
        {"a diagonal past one blocked side cell", 0, 0, 0x01, {1, 1}, true},
        {"a diagonal past a 0x04 side cell", 0, 0, 0x04, {1, 1}, true},
        {"a diagonal past a 0x20 side cell", 0, 0, 0x20, {1, 1}, false},
        {"leaving an enclosed cell for an exit", 0x40, 0x80, 0, {1, 0}, false},
        {"leaving an enclosed cell for another", 0x40, 0x40, 0, {1, 0}, false},
        {"leaving an enclosed cell for 0xA0", 0x40, 0xA0, 0, {1, 0}, true},
        {"leaving an enclosed cell for open ground", 0x40, 0x00, 0, {1, 0}, true},
        {"entering an enclosed cell", 0x00, 0x40, 0, {1, 0}, false},
    };
    for (const Case& k : cases) {
        auto g = grid(1, 1, {{{5, 5}, k.from}, {{5 + k.step.x, 5 + k.step.z}, k.to}});
        if (k.step.z != 0)
            g->setCellFlags({6, 5}, k.side);
        EXPECT_EQ(g->isMoveBlocked({5, 5}, k.step.x, k.step.z, 7), k.blocked) << k.what;
    }
    auto g = grid(1, 1);
    EXPECT_TRUE(g->isMoveBlocked({15, 5}, 1, 0, 7)) << "off the grid";
}

TEST(PathGridLines, TheLineStopsAtTheFirstBlockedCell) {
    auto g = grid(2, 1, {{{10, 4}, 0x01}});
    PathCoord last;
    EXPECT_TRUE(g->lineTest({2, 2}, {20, 6}, 7, 0, &last, true, nullptr) == false);
    EXPECT_EQ(last.x, 9) << "the cell before the obstacle";
    EXPECT_TRUE(g->lineTest({2, 2}, {20, 2}, 7, 0, &last, true, nullptr));
    EXPECT_EQ(last, (PathCoord{20, 2}));
    // Cells near an avoided cell stop the line.
    const std::vector<PathCoord> avoid = {{12, 3}};
    EXPECT_FALSE(g->lineTest({2, 2}, {20, 2}, 7, 0, &last, true, &avoid));
}

TEST(PathGridNearest, StraightNeighboursWinInTableOrder) {
    struct Case {
        const char* what;
        std::vector<PathCoord> blocked;
        PathCoord expected;
    };
    const Case cases[] = {
        {"a free cell stays", {}, {5, 5}},
        {"(-1, 0) before the other straight ones", {{5, 5}}, {4, 5}},
        {"(0, -1) next", {{5, 5}, {4, 5}}, {5, 4}},
        {"any straight one before a diagonal", {{5, 5}, {4, 5}, {5, 4}, {5, 6}}, {6, 5}},
        {"a diagonal when every straight one is blocked", {{5, 5}, {4, 5}, {5, 4}, {5, 6}, {6, 5}}, {4, 6}},
    };
    for (const Case& k : cases) {
        auto g = grid(1, 1);
        for (const PathCoord& c : k.blocked)
            g->setCellFlags(c, 0x01);
        PathCoord p{5, 5};
        g->findNearestFreeCell(p, false, nullptr);
        EXPECT_EQ(p, k.expected) << k.what;
    }
    // A cell reserved by another agent is passed over with the ring around
    // it: the nearest unreserved straight neighbour two cells away wins.
    auto g = grid(1, 1);
    g->reserveEntry({5, 5})->owner = reinterpret_cast<zv::AiEntity*>(0x10);
    PathCoord p{5, 5};
    g->findNearestFreeCell(p, true, nullptr);
    EXPECT_EQ(p, (PathCoord{3, 5}));
    p = {5, 5};
    g->findNearestFreeCell(p, true, reinterpret_cast<zv::AiEntity*>(0x10));
    EXPECT_EQ(p, (PathCoord{5, 5})) << "its owner keeps it";
}

// ---- the search ----

TEST(PathSearch, AClearLineOrTheSameCellNeedsNoSearch) {
    auto g = grid(2, 2);
    zv::Array<PathCoord> path;
    ASSERT_TRUE(g->findPath({3, 3}, {3, 3}, &path, nullptr, nullptr, nullptr));
    ASSERT_EQ(path.size(), 1u);
    EXPECT_EQ(path[0], (PathCoord{3, 3}));
    path.clear();
    ASSERT_TRUE(g->findPath({3, 3}, {25, 17}, &path, nullptr, nullptr, nullptr));
    ASSERT_EQ(path.size(), 1u);
    EXPECT_EQ(path[0], (PathCoord{25, 17}));
    EXPECT_EQ(g->lastExpansions(), 0);
}

TEST(PathSearch, GoesAroundAWallThroughItsGapWithTheGoalFirst) {
    auto g = grid(4, 4);
    for (std::int32_t z = 0; z < 40; ++z)
        if (z != 30)
            g->setCellFlags({20, z}, 0x01);
    zv::Array<PathCoord> path;
    std::int32_t cost = 0;
    ASSERT_TRUE(g->findPath({10, 10}, {30, 10}, &path, nullptr, nullptr, &cost));
    ASSERT_GE(path.size(), 2u);
    EXPECT_EQ(path[0], (PathCoord{30, 10}));
    // Every leg of the smoothed path is a clear straight line.
    PathCoord from{10, 10};
    for (std::uint32_t i = path.size(); i-- > 0;) {
        EXPECT_TRUE(g->lineTest(from, path[i], 7, 0, nullptr, true, nullptr)) << i;
        from = path[i];
    }
    EXPECT_GT(cost, 400);
}

// The goal reached from the cell below and to its left has the parent step
// (-1, -1): it still ends the path.
TEST(PathSearch, AGoalReachedDiagonallyFromBelowLeftStaysInThePath) {
    // One cell on the diagonal forces a search; the goal is open only
    // toward the start.
    auto g = grid(1, 1, {{{5, 5}, 0x01}, {{10, 8}, 0x01}, {{8, 10}, 0x01}, {{11, 9}, 0x01}, {{11, 10}, 0x01}, {{11, 11}, 0x01}, {{10, 11}, 0x01}, {{9, 11}, 0x01}});
    zv::Array<PathCoord> path;
    ASSERT_TRUE(g->findPath({2, 2}, {10, 10}, &path, nullptr, nullptr, nullptr));
    EXPECT_GT(g->lastExpansions(), 0);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path[0], (PathCoord{10, 10}));
}

TEST(PathSearch, EndsFartherApartThanTheWindowFailWithoutASearch) {
    auto g = grid(20, 2);
    zv::Array<PathCoord> path;
    EXPECT_TRUE(g->findPath({5, 5}, {255, 5}, &path, nullptr, nullptr, nullptr)) << "a clear line";
    g->setCellFlags({100, 5}, 0x01);
    path.clear();
    EXPECT_FALSE(g->findPath({5, 5}, {255, 5}, &path, nullptr, nullptr, nullptr));
    EXPECT_TRUE(path.empty());
    EXPECT_EQ(g->lastExpansions(), 0);
}

TEST(PathSearch, AWalledInGoalFailsWhenTheOpenSetRunsOut) {
    auto g = grid(2, 2);
    for (std::int32_t d = -1; d <= 1; ++d) {
        g->setCellFlags({20 + d, 19}, 0x01);
        g->setCellFlags({20 + d, 21}, 0x01);
        g->setCellFlags({19, 20 + d}, 0x01);
        g->setCellFlags({21, 20 + d}, 0x01);
    }
    zv::Array<PathCoord> path;
    EXPECT_FALSE(g->findPath({2, 2}, {20, 20}, &path, nullptr, nullptr, nullptr));
    EXPECT_GT(g->lastExpansions(), 100);
}

// A long winding path through cells the enemy sees costs more than 65535:
// the costs keep their 32 bits, so the search still finds its way and
// reports the whole cost.
TEST(PathSearch, CostsBeyondSixteenBitsDoNotWrap) {
    auto g = grid(8, 8);
    // Sixty corridors along x, 96 cells long, joined at alternate ends: a
    // path of about 5800 steps, all of them seen by team 2.
    for (std::int32_t row = 0; row < 60; ++row) {
        const std::int32_t z = 2 * row + 1;
        for (std::int32_t x = 0; x < 97; ++x)
            if (x != (row % 2 == 0 ? 95 : 0))
                g->setCellFlags({x, z}, 0x01);
    }
    for (std::int32_t z = 0; z < 121; ++z)
        g->setCellFlags({96, z}, 0x01);
    const std::uint16_t team = 1;
    for (std::int32_t z = 0; z < 121; ++z)
        for (std::int32_t x = 0; x < 96; ++x)
            if (g->isFree({x, z}))
                g->danger.findOrCreate(zv::pathCellKey({x, z}))->mask = 2;
    zv::Array<PathCoord> path;
    std::int32_t cost = 0;
    ASSERT_TRUE(g->findPath({0, 0}, {0, 120}, &path, &team, nullptr, &cost));
    EXPECT_GT(cost, 65535);
    EXPECT_EQ(path[0], (PathCoord{0, 120}));
}

} // namespace
} // namespace aitest
