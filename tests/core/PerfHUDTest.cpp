// The performance display's bookkeeping and layout, driven by a scripted
// clock and GPU query layer.

#include "core/PerfHUD.h"
#include "core/LogChannel.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using zv::PerfHUD;

// A microsecond clock moved by hand and queries whose answers the test sets.
struct FakeBackend : zv::PerfHUDBackend {
    std::int64_t now = 1000000;
    int counterReads = 0;
    bool pinOk = true;
    int pinCalls = 0;
    bool timerQueries = false;
    int finishes = 0;
    std::uint32_t nextId = 1;
    int running = 0;
    struct Query {
        bool available = false;
        std::int64_t nanoseconds = 0;
    };
    std::map<std::uint32_t, Query> queries; // live ones
    std::vector<std::uint32_t> deleted;
    // Every check of availability and every read, in order.
    std::vector<std::uint32_t> checked, read;

    bool pinThread() override {
        ++pinCalls;
        return pinOk;
    }
    std::int64_t readCounter() override {
        ++counterReads;
        return now;
    }
    std::int64_t readFrequency() override { return 1000000; }
    bool hasTimerQueries() override { return timerQueries; }
    std::uint32_t beginQuery() override {
        EXPECT_EQ(running, 0) << "elapsed-time queries cannot nest";
        ++running;
        queries[nextId] = {};
        return nextId++;
    }
    void endQuery() override { --running; }
    bool isQueryAvailable(std::uint32_t id) override {
        checked.push_back(id);
        return queries.at(id).available;
    }
    std::int64_t readQuery(std::uint32_t id) override {
        read.push_back(id);
        return queries.at(id).nanoseconds;
    }
    void deleteQuery(std::uint32_t id) override {
        EXPECT_EQ(queries.erase(id), 1u) << "query " << id << " deleted twice or never made";
        deleted.push_back(id);
    }
    void finishGpu() override { ++finishes; }

    void advanceMs(double ms) { now += static_cast<std::int64_t>(ms * 1000.0); }
    void finish(std::uint32_t id, double ms) {
        queries.at(id).available = true;
        queries.at(id).nanoseconds = static_cast<std::int64_t>(ms * 1e6);
    }
};

struct PainterRecorder : zv::PerfOverlayPainter {
    struct Rect {
        float x, y, width, height, rgba[4];
    };
    struct Text {
        float x, y;
        std::string text;
    };
    std::vector<Rect> rects;
    std::vector<Text> texts;
    void fillRect(float x, float y, float width, float height, const float rgba[4]) override {
        rects.push_back({x, y, width, height, {rgba[0], rgba[1], rgba[2], rgba[3]}});
    }
    void text(float x, float y, const float*, std::string_view text) override {
        texts.push_back({x, y, std::string(text)});
    }
    const Text* find(const std::string& text) const {
        for (const Text& t : texts)
            if (t.text == text)
                return &t;
        return nullptr;
    }
    // The bar on the row at y (bars start at the bar column).
    const Rect* barAt(float y) const {
        for (const Rect& r : rects)
            if (r.y == y && r.x > 0.19f)
                return &r;
        return nullptr;
    }
};

class PerfHUDTest : public ::testing::Test {
protected:
    void SetUp() override {
        PerfHUD::setBackend(&clock);
        PerfHUD::level = 2;
        PerfHUD::showPeaks = false;
        zv::errorLog.addStream(&errors);
    }
    void TearDown() override {
        zv::errorLog.removeStream(&errors);
        PerfHUD::level = 0;
        PerfHUD::showPeaks = false;
        PerfHUD::setBackend(nullptr);
    }

    // One frame of the world's order: the passes, then the end-of-frame work.
    void frame(double updateMs, double frameMs = 20.0) {
        PerfHUD::beginFrame();
        PerfHUD::beginTimer(PerfHUD::timerWorld, PerfHUD::timerUpdate);
        clock.advanceMs(updateMs);
        PerfHUD::endTimer(PerfHUD::timerWorld, PerfHUD::timerUpdate);
        clock.advanceMs(frameMs - updateMs);
        PerfHUD::endFrame();
        PerfHUD::postFrame();
    }

    FakeBackend clock;
    std::ostringstream errors;
};

TEST_F(PerfHUDTest, LevelZeroReadsNothingCountsNothingDrawsNothing) {
    PerfHUD::level = 0;
    for (int i = 0; i < 40; ++i)
        frame(10.0);
    EXPECT_EQ(clock.counterReads, 0);
    EXPECT_EQ(clock.pinCalls, 0);
    EXPECT_EQ(PerfHUD::frames(), -1);
    EXPECT_EQ(PerfHUD::timer(PerfHUD::timerWorld).time, 0.0);
    PainterRecorder painter;
    PerfHUD::paint(painter);
    EXPECT_TRUE(painter.rects.empty());
    EXPECT_TRUE(painter.texts.empty());
}

// 0.32 seconds over a 32-frame window: 0.01 per frame, drawn as the rate 100
// and a bar 0.136 long at half the full scale, half red and 0.75 green.
TEST_F(PerfHUDTest, WindowAveragesRateAndBar) {
    PerfHUD::endFrame(); // the first end of frame closes an empty window
    EXPECT_EQ(PerfHUD::frames(), 0);
    {
        // No window timed yet: no frame rate and no bar for it.
        PainterRecorder painter;
        PerfHUD::paint(painter);
        ASSERT_NE(painter.find("0 fps"), nullptr);
        EXPECT_EQ(painter.barAt(painter.find("0 fps")->y), nullptr);
    }
    for (int i = 0; i < 31; ++i)
        frame(10.0);
    EXPECT_EQ(PerfHUD::timer(PerfHUD::timerWorld).shown, 0.0) << "averaged before the window closed";
    frame(10.0);
    EXPECT_NEAR(PerfHUD::timer(PerfHUD::timerWorld).shown, 0.01, 1e-12);
    EXPECT_NEAR(PerfHUD::timer(PerfHUD::timerUpdate).shown, 0.01, 1e-12);
    EXPECT_EQ(PerfHUD::timer(PerfHUD::timerWorld).time, 0.0);
    EXPECT_NEAR(PerfHUD::fps(), 50.0, 1e-9); // 32 frames of 20 ms

    PainterRecorder painter;
    PerfHUD::paint(painter);
    ASSERT_NE(painter.find("50 fps"), nullptr);
    const PainterRecorder::Rect* frameBar = painter.barAt(painter.find("50 fps")->y);
    ASSERT_NE(frameBar, nullptr);
    EXPECT_FLOAT_EQ(frameBar->width, 0.02f * 13.6f);

    const PainterRecorder::Text* world = painter.find("World");
    ASSERT_NE(world, nullptr);
    const PainterRecorder::Text* rate = painter.find("100 fps");
    ASSERT_NE(rate, nullptr);
    EXPECT_EQ(rate->y, world->y);
    EXPECT_FLOAT_EQ(rate->x, world->x + 0.0612f);
    const PainterRecorder::Rect* bar = painter.barAt(world->y);
    ASSERT_NE(bar, nullptr);
    EXPECT_FLOAT_EQ(bar->x, world->x + 0.16065f);
    EXPECT_NEAR(bar->width, 0.136f, 1e-6f);
    EXPECT_FLOAT_EQ(bar->height, 0.0126437f);
    EXPECT_NEAR(bar->rgba[0], 0.5f, 1e-6f);
    EXPECT_NEAR(bar->rgba[1], 0.75f, 1e-6f);
    EXPECT_EQ(bar->rgba[2], 0.0f);
    EXPECT_FLOAT_EQ(bar->rgba[3], 0.7f);

    // A sub-row is indented and shows its bar but no rate.
    const PainterRecorder::Text* update = painter.find("update");
    ASSERT_NE(update, nullptr);
    EXPECT_FLOAT_EQ(update->x, world->x + 0.0765f);
    ASSERT_NE(painter.barAt(update->y), nullptr);
    EXPECT_FLOAT_EQ(painter.barAt(update->y)->x, world->x + 0.16065f);
    int rates = 0;
    for (const auto& t : painter.texts)
        rates += t.y == update->y && t.text.find("fps") != std::string::npos;
    EXPECT_EQ(rates, 0);
    // A region never entered shows neither.
    const PainterRecorder::Text* sound = painter.find("Sound");
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(painter.barAt(sound->y), nullptr);
}

TEST_F(PerfHUDTest, BarColourRunsGreenToRedThenBlue) {
    struct Case {
        double seconds;
        float r, g, b;
    } cases[] = {
        {0.0025, 0.125f, 1.0f - 0.125f * 0.125f, 0.0f},
        {0.02, 1.0f, 0.0f, 0.0f},
        {0.03, 1.0f, 0.0f, 0.5f},
        {0.05, 1.0f, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        PerfHUD::setBackend(&clock);
        PerfHUD::endFrame();
        for (int i = 0; i < 32; ++i) {
            PerfHUD::beginTimer(PerfHUD::timerSound);
            clock.advanceMs(c.seconds * 1000.0);
            PerfHUD::endTimer(PerfHUD::timerSound);
            PerfHUD::endFrame();
        }
        PainterRecorder painter;
        PerfHUD::paint(painter);
        const PainterRecorder::Rect* bar = painter.barAt(painter.find("Sound")->y);
        ASSERT_NE(bar, nullptr) << c.seconds;
        EXPECT_NEAR(bar->rgba[0], c.r, 1e-5f) << c.seconds;
        EXPECT_NEAR(bar->rgba[1], c.g, 1e-5f) << c.seconds;
        EXPECT_NEAR(bar->rgba[2], c.b, 1e-5f) << c.seconds;
    }
}

TEST_F(PerfHUDTest, LevelsChooseRows) {
    const std::set<std::string> gpuPasses = {
        "shadows", "depth fill", "meshes",   "trees",     "grass",  "underbrush", "dyn light",
        "water",   "decals",     "particle", "inventory", "rnodes", "apex mesh",  "apex sprite"};
    for (int level = 1; level <= 3; ++level) {
        PerfHUD::level = level;
        PainterRecorder painter;
        PerfHUD::paint(painter);
        std::set<std::string> rows;
        for (int i = 0; i < PerfHUD::timerCount; ++i) {
            if (painter.find(PerfHUD::timer(i).name))
                rows.insert(PerfHUD::timer(i).name);
            EXPECT_EQ(PerfHUD::isShown(i, level), painter.find(PerfHUD::timer(i).name) != nullptr) << i;
        }
        std::size_t gpuRows = 0;
        for (const std::string& name : gpuPasses)
            gpuRows += rows.count(name);
        SCOPED_TRACE(level);
        switch (level) {
        case 1:
            EXPECT_EQ(rows.size(), 38u - 14u);
            EXPECT_EQ(gpuRows, 0u);
            ASSERT_NE(painter.find("Basic Mode - measures CPU times 1/3"), nullptr);
            break;
        case 2:
            EXPECT_EQ(rows.size(), 38u);
            ASSERT_NE(painter.find("Detailed Mode - measures CPU times 2/3"), nullptr);
            break;
        case 3:
            EXPECT_EQ(rows, gpuPasses);
            ASSERT_NE(painter.find("GPU Fence Mode - measures GPU times 3/3"), nullptr);
            break;
        }
    }
    // Rows step down 0.02125, top-level ones a further 0.010625.
    PerfHUD::level = 2;
    PainterRecorder painter;
    PerfHUD::paint(painter);
    EXPECT_NEAR(painter.find("World")->y - painter.find("0 fps")->y, 0.02125f + 0.010625f, 1e-6f);
    EXPECT_NEAR(painter.find("occasional")->y - painter.find("World")->y, 0.02125f, 1e-6f);
    EXPECT_NEAR(painter.find("GPU Lag")->y - painter.find("apex sprite")->y, 0.02125f + 0.010625f, 1e-6f);
}

TEST_F(PerfHUDTest, PeaksStayUntilReset) {
    PerfHUD::showPeaks = true;
    PerfHUD::endFrame();
    for (int i = 0; i < 32; ++i)
        frame(10.0);
    for (int i = 0; i < 32; ++i)
        frame(1.0);
    EXPECT_NEAR(PerfHUD::timer(PerfHUD::timerWorld).shown, 0.001, 1e-12);
    EXPECT_NEAR(PerfHUD::timer(PerfHUD::timerWorld).peak, 0.01, 1e-12);
    {
        PainterRecorder painter;
        PerfHUD::paint(painter);
        EXPECT_NE(painter.find("100 fps"), nullptr);
        EXPECT_NE(painter.find("Detailed Mode - measures CPU times 2/3\nDisplaying Peaks"), nullptr);
    }
    PerfHUD::showPeaks = false;
    {
        PainterRecorder painter;
        PerfHUD::paint(painter);
        EXPECT_NE(painter.find("1000 fps"), nullptr);
    }
    PerfHUD::showPeaks = true;
    PerfHUD::resetCounters();
    EXPECT_EQ(PerfHUD::frames(), 0);
    EXPECT_EQ(PerfHUD::timer(PerfHUD::timerWorld).peak, 0.0);
    EXPECT_EQ(PerfHUD::timer(PerfHUD::timerUpdate).shown, 0.0);
    PainterRecorder painter;
    PerfHUD::paint(painter);
    EXPECT_EQ(painter.barAt(painter.find("World")->y), nullptr);
    // The next window closes 32 frames after the reset.
    for (int i = 0; i < 31; ++i)
        frame(4.0);
    EXPECT_EQ(PerfHUD::timer(PerfHUD::timerWorld).peak, 0.0);
    frame(4.0);
    EXPECT_NEAR(PerfHUD::timer(PerfHUD::timerWorld).peak, 0.004, 1e-12);
}

TEST_F(PerfHUDTest, CountsShowAndClearEachFrame) {
    PerfHUD::addCount(PerfHUD::countTriangles, 250);
    PerfHUD::addCount(PerfHUD::countTriangles, 50);
    PerfHUD::addCount(PerfHUD::countDrawCalls, 1);
    PerfHUD::addCount(PerfHUD::countDrawCalls, 1);
    PerfHUD::addCount(7, 1); // no such counter
    PainterRecorder painter;
    PerfHUD::paint(painter);
    EXPECT_NE(painter.find("Triangles: 300\nDraw Calls: 2\n"), nullptr);
    PerfHUD::endFrame();
    EXPECT_EQ(PerfHUD::count(PerfHUD::countTriangles), 0u);
    EXPECT_EQ(PerfHUD::count(PerfHUD::countDrawCalls), 0u);
}

TEST_F(PerfHUDTest, PinningIsTriedOnceAndItsFailureLoggedOnce) {
    clock.pinOk = false;
    for (int i = 0; i < 3; ++i)
        frame(1.0);
    EXPECT_EQ(clock.pinCalls, 1);
    EXPECT_EQ(errors.str(),
              "\nEPIC FAIL: cannot set thread affinity; perfhud numbers may be inaccurate!\n\n");
}

TEST_F(PerfHUDTest, OutOfRangeIndicesAreIgnored) {
    PerfHUD::beginTimer(PerfHUD::timerCount);
    PerfHUD::endTimer(-5);
    PerfHUD::beginTimer(PerfHUD::timerAI, 99);
    PerfHUD::endTimer(PerfHUD::timerAI, 99);
    EXPECT_EQ(clock.counterReads, 0);
}

// The world's drawing brackets "Render" whole while the renderer brackets
// each pass as ("Render", pass): the region counts its time once, the passes
// their own.
TEST_F(PerfHUDTest, ARegionBracketedAroundItsOwnPassesCountsItsTimeOnce) {
    PerfHUD::endFrame(); // the first end of frame closes an empty window
    for (int i = 0; i < PerfHUD::framesPerAverage; ++i) {
        PerfHUD::beginFrame();
        PerfHUD::beginTimer(PerfHUD::timerRender);
        clock.advanceMs(1.0);
        PerfHUD::beginTimer(PerfHUD::timerRender, PerfHUD::timerShadows);
        clock.advanceMs(4.0);
        PerfHUD::endTimer(PerfHUD::timerRender, PerfHUD::timerShadows);
        PerfHUD::beginTimer(PerfHUD::timerRender, PerfHUD::timerMeshes);
        clock.advanceMs(6.0);
        PerfHUD::endTimer(PerfHUD::timerRender, PerfHUD::timerMeshes);
        clock.advanceMs(2.0);
        PerfHUD::endTimer(PerfHUD::timerRender);
        // A bracket left open by an early return ends with its frame.
        if (i == 0)
            PerfHUD::beginTimer(PerfHUD::timerSound);
        clock.advanceMs(7.0);
        PerfHUD::endFrame();
        PerfHUD::postFrame();
    }
    EXPECT_NEAR(PerfHUD::timer(PerfHUD::timerRender).shown, 0.013, 1e-12);
    EXPECT_NEAR(PerfHUD::timer(PerfHUD::timerShadows).shown, 0.004, 1e-12);
    EXPECT_NEAR(PerfHUD::timer(PerfHUD::timerMeshes).shown, 0.006, 1e-12);
    EXPECT_EQ(PerfHUD::timer(PerfHUD::timerSound).open, 0);
    // Without the outer bracket the passes add up as before.
    PerfHUD::beginFrame();
    PerfHUD::beginTimer(PerfHUD::timerRender, PerfHUD::timerShadows);
    clock.advanceMs(3.0);
    PerfHUD::endTimer(PerfHUD::timerRender, PerfHUD::timerShadows);
    PerfHUD::beginTimer(PerfHUD::timerRender, PerfHUD::timerMeshes);
    clock.advanceMs(5.0);
    PerfHUD::endTimer(PerfHUD::timerRender, PerfHUD::timerMeshes);
    EXPECT_NEAR(PerfHUD::timer(PerfHUD::timerRender).time, 0.008, 1e-12);
}

// Level 3: the renderer's GPU-flagged passes run elapsed-time queries whose
// results are read at a later end of frame, once each, and then deleted.
TEST_F(PerfHUDTest, GpuQueriesAreReadOnceWhenDoneAndThenDeleted) {
    PerfHUD::level = 3;
    clock.timerQueries = true;
    PerfHUD::endFrame();

    // Frame 1: meshes twice (the reflection and the main pass), shadows once,
    // reflect (not GPU-flagged) on the CPU.
    PerfHUD::beginFrame();
    const int readsBefore = clock.counterReads;
    PerfHUD::beginTimer(PerfHUD::timerShadows);
    PerfHUD::endTimer(PerfHUD::timerShadows);
    PerfHUD::beginTimer(PerfHUD::timerReflect);
    PerfHUD::beginTimer(PerfHUD::timerMeshes);
    PerfHUD::endTimer(PerfHUD::timerMeshes);
    PerfHUD::endTimer(PerfHUD::timerReflect);
    PerfHUD::beginTimer(PerfHUD::timerMeshes);
    PerfHUD::endTimer(PerfHUD::timerMeshes);
    EXPECT_EQ(clock.counterReads - readsBefore, 2) << "only reflect reads the clock";
    EXPECT_EQ(clock.finishes, 0);
    EXPECT_EQ(PerfHUD::liveQueryCount(), 3u);
    PerfHUD::endFrame();
    PerfHUD::postFrame();

    // Frame 2: nothing has finished; frame 1 waits, no query is read.
    PerfHUD::beginFrame();
    PerfHUD::beginTimer(PerfHUD::timerMeshes);
    PerfHUD::endTimer(PerfHUD::timerMeshes);
    PerfHUD::endFrame();
    PerfHUD::postFrame();
    EXPECT_TRUE(clock.read.empty());
    EXPECT_EQ(PerfHUD::liveQueryCount(), 4u);

    // Frame 3: frame 1's queries are done, frame 2's not.
    clock.finish(1, 2.0); // shadows
    clock.finish(2, 1.0); // meshes in the reflection
    clock.finish(3, 3.0); // meshes
    PerfHUD::endFrame();
    EXPECT_EQ(clock.read, (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_NEAR(PerfHUD::timer(PerfHUD::timerShadows).time, 0.002, 1e-12);
    EXPECT_NEAR(PerfHUD::timer(PerfHUD::timerMeshes).time, 0.004, 1e-12);
    PerfHUD::postFrame();
    EXPECT_EQ(clock.deleted, (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_EQ(PerfHUD::liveQueryCount(), 1u);

    // Frame 4 adds nothing twice.
    PerfHUD::endFrame();
    PerfHUD::postFrame();
    EXPECT_NEAR(PerfHUD::timer(PerfHUD::timerMeshes).time, 0.004, 1e-12);

    clock.finish(4, 0.5);
    PerfHUD::endFrame();
    PerfHUD::postFrame();
    EXPECT_NEAR(PerfHUD::timer(PerfHUD::timerMeshes).time, 0.0045, 1e-12);
    EXPECT_EQ(PerfHUD::liveQueryCount(), 0u);
    EXPECT_TRUE(clock.queries.empty());
}

// Once one query of a frame is done, a later one still running is given up
// (read as 0) rather than waited for; it is still deleted.
TEST_F(PerfHUDTest, RunningQueryAfterAFinishedOneIsGivenUp) {
    PerfHUD::level = 3;
    clock.timerQueries = true;
    PerfHUD::beginTimer(PerfHUD::timerWater);
    PerfHUD::endTimer(PerfHUD::timerWater);
    PerfHUD::beginTimer(PerfHUD::timerDecals);
    PerfHUD::endTimer(PerfHUD::timerDecals);
    PerfHUD::endFrame();
    PerfHUD::postFrame();
    clock.finish(1, 1.0);
    PerfHUD::endFrame();
    EXPECT_EQ(clock.read, (std::vector<std::uint32_t>{1}));
    EXPECT_NEAR(PerfHUD::timer(PerfHUD::timerWater).time, 0.001, 1e-12);
    EXPECT_EQ(PerfHUD::timer(PerfHUD::timerDecals).time, 0.0);
    PerfHUD::postFrame();
    EXPECT_EQ(clock.deleted, (std::vector<std::uint32_t>{1, 2}));
}

// Frames without queries (a lower level, or a frame that drew nothing) must
// neither hold up the queue nor pile up in it.
TEST_F(PerfHUDTest, FramesWithoutQueriesDoNotStallTheQueue) {
    clock.timerQueries = true;
    PerfHUD::level = 1;
    for (int i = 0; i < 5; ++i)
        frame(1.0);
    PerfHUD::level = 3;
    PerfHUD::beginTimer(PerfHUD::timerGrass);
    PerfHUD::endTimer(PerfHUD::timerGrass);
    PerfHUD::endFrame();
    PerfHUD::postFrame();
    PerfHUD::level = 2;
    for (int i = 0; i < 3; ++i)
        frame(1.0);
    clock.finish(1, 1.5);
    frame(1.0);
    EXPECT_NEAR(PerfHUD::timer(PerfHUD::timerGrass).time, 0.0015, 1e-12);
    EXPECT_EQ(clock.deleted, (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(clock.checked, (std::vector<std::uint32_t>{1, 1, 1, 1}));
}

// Each pass is timed whole: the GPU finishes what came before it and then
// its own work; the post chain is a renderer pass too, other regions wait
// for nothing.
TEST_F(PerfHUDTest, WithoutTimerQueriesGpuPassesWaitForTheGpu) {
    PerfHUD::level = 3;
    PerfHUD::beginTimer(PerfHUD::timerTrees);
    clock.advanceMs(3.0);
    PerfHUD::endTimer(PerfHUD::timerTrees);
    EXPECT_EQ(clock.finishes, 2);
    EXPECT_NEAR(PerfHUD::timer(PerfHUD::timerTrees).time, 0.003, 1e-12);
    PerfHUD::beginTimer(PerfHUD::timerRender, PerfHUD::timerPostFx);
    PerfHUD::endTimer(PerfHUD::timerRender, PerfHUD::timerPostFx);
    EXPECT_EQ(clock.finishes, 4);
    PerfHUD::beginTimer(PerfHUD::timerSound);
    PerfHUD::endTimer(PerfHUD::timerSound);
    EXPECT_EQ(clock.finishes, 4);
    // Below level 3 nothing waits.
    PerfHUD::level = 2;
    PerfHUD::beginTimer(PerfHUD::timerTrees);
    PerfHUD::endTimer(PerfHUD::timerTrees);
    EXPECT_EQ(clock.finishes, 4);
}

// The detailed level times the renderer's passes (bracketed with "Render",
// as the renderer does) with queries into the pass's own row: "Render" keeps
// its CPU time from its outer bracket, and a pass begun while another's
// query runs is measured by the CPU clock and marked, never nesting queries.
TEST_F(PerfHUDTest, DetailedLevelTimesRendererPassesWithQueries) {
    clock.timerQueries = true;
    PerfHUD::endFrame();
    PerfHUD::beginFrame();
    PerfHUD::beginTimer(PerfHUD::timerRender);
    PerfHUD::beginTimer(PerfHUD::timerRender, PerfHUD::timerDynLight);
    clock.advanceMs(1.0);
    // Nested inside the lights' query: the CPU clock measures it.
    PerfHUD::beginTimer(PerfHUD::timerRender, PerfHUD::timerParticle);
    clock.advanceMs(2.0);
    PerfHUD::endTimer(PerfHUD::timerRender, PerfHUD::timerParticle);
    PerfHUD::endTimer(PerfHUD::timerRender, PerfHUD::timerDynLight);
    PerfHUD::beginTimer(PerfHUD::timerRender, PerfHUD::timerPostFx);
    PerfHUD::endTimer(PerfHUD::timerRender, PerfHUD::timerPostFx);
    clock.advanceMs(1.0);
    PerfHUD::endTimer(PerfHUD::timerRender);
    EXPECT_EQ(clock.running, 0);
    EXPECT_EQ(PerfHUD::liveQueryCount(), 2u);
    EXPECT_NEAR(PerfHUD::timer(PerfHUD::timerRender).time, 0.004, 1e-12) << "its own bracket, once";
    EXPECT_NEAR(PerfHUD::timer(PerfHUD::timerParticle).time, 0.002, 1e-12);
    EXPECT_EQ(PerfHUD::timer(PerfHUD::timerDynLight).time, 0.0);
    PerfHUD::endFrame();
    PerfHUD::postFrame();

    clock.finish(1, 12.0);
    clock.finish(2, 5.0);
    for (int i = 0; i < PerfHUD::framesPerAverage - 1; ++i)
        frame(1.0);
    EXPECT_NEAR(PerfHUD::timer(PerfHUD::timerDynLight).shown, 0.012 / PerfHUD::framesPerAverage, 1e-12);
    EXPECT_NEAR(PerfHUD::timer(PerfHUD::timerPostFx).shown, 0.005 / PerfHUD::framesPerAverage, 1e-12);
    EXPECT_FALSE(PerfHUD::timer(PerfHUD::timerDynLight).shownOnCpu);
    EXPECT_FALSE(PerfHUD::timer(PerfHUD::timerPostFx).shownOnCpu);
    EXPECT_TRUE(PerfHUD::timer(PerfHUD::timerParticle).shownOnCpu);
    // The mark lasts one window.
    for (int i = 0; i < PerfHUD::framesPerAverage; ++i)
        frame(1.0);
    EXPECT_FALSE(PerfHUD::timer(PerfHUD::timerParticle).shownOnCpu);
}

// Without timer queries the detailed level reads the CPU clock for the
// passes, without waiting for the GPU, and marks their rows in the overlay;
// the basic level never uses queries.
TEST_F(PerfHUDTest, PassesWithoutQueriesAreCpuTimedAndMarked) {
    PerfHUD::endFrame();
    PerfHUD::beginTimer(PerfHUD::timerRender, PerfHUD::timerMeshes);
    clock.advanceMs(3.0);
    PerfHUD::endTimer(PerfHUD::timerRender, PerfHUD::timerMeshes);
    EXPECT_EQ(clock.finishes, 0);
    for (int i = 0; i < PerfHUD::framesPerAverage; ++i)
        frame(1.0);
    EXPECT_NEAR(PerfHUD::timer(PerfHUD::timerMeshes).shown, 0.003 / PerfHUD::framesPerAverage, 1e-12);
    EXPECT_TRUE(PerfHUD::timer(PerfHUD::timerMeshes).shownOnCpu);
    PainterRecorder overlay;
    PerfHUD::paint(overlay);
    EXPECT_NE(overlay.find("meshes*"), nullptr);
    EXPECT_NE(overlay.find("shadows"), nullptr) << "a pass not drawn this window has no mark";

    clock.timerQueries = true;
    PerfHUD::level = 1;
    PerfHUD::beginTimer(PerfHUD::timerRender, PerfHUD::timerPostFx);
    PerfHUD::endTimer(PerfHUD::timerRender, PerfHUD::timerPostFx);
    EXPECT_EQ(PerfHUD::liveQueryCount(), 0u);
}

TEST(FrameVariableTest, WrapsAfterLoggingTheOverflowOnce) {
    std::ostringstream errors;
    zv::errorLog.addStream(&errors);
    const std::uint32_t saved = zv::FrameVariable::counter;
    zv::FrameVariable::counter = 4294967294u;
    zv::FrameVariable::advance();
    EXPECT_EQ(zv::FrameVariable::counter, 4294967295u);
    EXPECT_EQ(errors.str(), "");
    zv::FrameVariable::advance();
    EXPECT_EQ(zv::FrameVariable::counter, 0u);
    zv::FrameVariable::advance();
    EXPECT_EQ(zv::FrameVariable::counter, 1u);
    EXPECT_EQ(errors.str(), "ERROR: FrameVariable counter overflow! Reached 4294967295!!!\n");
    zv::errorLog.removeStream(&errors);
    zv::FrameVariable::counter = saved;
}

} // namespace
