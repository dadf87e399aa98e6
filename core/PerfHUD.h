#pragma once
// The performance display: a developer overlay of how long the engine's
// regions take per frame.
//
// There is one fixed table of 38 timers (the world's frame passes, sound, AI,
// physics, APEX and the renderer's passes; see the index constants below).
// Code that wants to be measured brackets its work:
//
//     zv::PerfHUD::beginTimer(zv::PerfHUD::timerWorld, zv::PerfHUD::timerUpdate);
//     ...
//     zv::PerfHUD::endTimer(zv::PerfHUD::timerWorld, zv::PerfHUD::timerUpdate);
//
// A pair (timer, child) measures the same stretch into both, so "World"
// collects the sum of its passes; a region of its own passes -1 as the child.
// Brackets of one timer may nest: only the outermost one counts, so a region
// bracketed whole around its passes is not counted again by them.
// The world's frame calls beginFrame at its start; the end-of-frame work calls
// endFrame and then postFrame; the world's text pass draws it
// (zv::drawPerfHUD, states/PerfHUDDraw.h). Every 32
// frames each timer's accumulated time becomes its shown per-frame average
// and the frame rate is worked out.
//
// Console variables "perf" (level) and "perf.peaks" (showPeaks) are bound by
// the world's variable set. Level 0 is off: every call returns at once, no
// clock is read and nothing is drawn. Levels 1 and 2 measure CPU time with the
// steady clock (1 hides the GPU-flagged renderer passes, 2 shows everything);
// level 3 shows only the GPU-flagged passes. From level 2 up the renderer's
// drawing passes (the GPU-flagged ones and "post fx") are measured with GL
// timer queries where the driver has them, whose results arrive some frames
// later: the CPU only hands the work over, so its clock would not say where
// a frame's time goes. Without timer queries level 3 calls glFinish when such
// a pass begins and before the clock is read at its end, so each pass is
// timed whole at the cost of the overlap between passes; level 2 reads the
// CPU clock alone and marks the row (Timer::shownOnCpu). A pass begun while
// another's query runs (queries do not nest) is measured by the CPU clock
// and marked too.
//
// The clock, the thread pinning and the GL queries go through a
// PerfHUDBackend, so the bookkeeping can be driven without GL.
//
// Program-wide state; main thread only.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zv {

// Where the performance display reads time and runs its GPU timer queries.
class PerfHUDBackend {
public:
    virtual ~PerfHUDBackend() = default;
    // Pins the calling thread to the first processor it may run on. False
    // when the thread's processor set cannot be had; a refused pinning still
    // answers true.
    virtual bool pinThread() = 0;
    // A monotonic tick count and its ticks per second.
    virtual std::int64_t readCounter() = 0;
    virtual std::int64_t readFrequency() = 0;

    // GPU elapsed-time queries; the rest are only called when this is true.
    virtual bool hasTimerQueries() = 0;
    // Creates a query and starts it timing; returns its id.
    virtual std::uint32_t beginQuery() = 0;
    // Stops the running query.
    virtual void endQuery() = 0;
    virtual bool isQueryAvailable(std::uint32_t id) = 0;
    // The elapsed time in nanoseconds.
    virtual std::int64_t readQuery(std::uint32_t id) = 0;
    virtual void deleteQuery(std::uint32_t id) = 0;
    // Waits until the GPU has done all its work.
    virtual void finishGpu() = 0;
};

// The steady clock and the real thread, without GPU timer queries. The game
// installs a backend derived from it that adds the GL queries once its
// context exists (states/PerfHUDDraw.h).
class SystemPerfHUDBackend : public PerfHUDBackend {
public:
    bool pinThread() override;
    std::int64_t readCounter() override;
    std::int64_t readFrequency() override { return 1000000000; }
    bool hasTimerQueries() override { return false; }
    std::uint32_t beginQuery() override { return 0; }
    void endQuery() override {}
    bool isQueryAvailable(std::uint32_t) override { return false; }
    std::int64_t readQuery(std::uint32_t) override { return 0; }
    void deleteQuery(std::uint32_t) override {}
    void finishGpu() override {}
};

// What the overlay is made of, for the GL drawing or a test to execute.
// Positions are in the 2D overlay space: y from 0 at the top to 1 at the
// bottom, x in the same unit. Text starts at (x, y) from a reset pen.
class PerfOverlayPainter {
public:
    virtual ~PerfOverlayPainter() = default;
    virtual void fillRect(float x, float y, float width, float height, const float rgba[4]) = 0;
    virtual void text(float x, float y, const float rgba[4], std::string_view text) = 0;
};

class PerfHUD {
public:
    // Timer indices. Sub-timers follow their top-level region.
    enum Index : int {
        timerWorld = 0,
        timerOccasional,
        timerUpdate,
        timerPostUpdate,
        timerVis,
        timerUpdateVis,
        timerPostFrame,
        timerMisc,
        timerSound = 8,
        timerAI = 9,
        timerDecision,
        timerNavigate,
        timerPhysics = 12,
        timerDispatch,
        timerWait,
        timerApex = 15,
        timerApexInstance,
        timerApexSprite,
        timerApexOther,
        timerVboMapping,
        timerRender = 20,
        timerShadows,
        timerReflect,
        timerDepthFill,
        timerMeshes,
        timerTrees,
        timerGrass,
        timerUnderbrush,
        timerDynLight,
        timerWater,
        timerDecals,
        timerParticle,
        timerInventory,
        timerRnodes,
        timerPostFx,
        timerApexMesh,
        timerApexSpriteDraw,
        timerGpuLag = 37,
    };
    static constexpr int timerCount = 38;
    static constexpr int framesPerAverage = 32;
    // Per-frame counts for addCount.
    static constexpr int countTriangles = 0;
    static constexpr int countDrawCalls = 1;

    struct Timer {
        const char* name;
        bool sub;           // indented under the top-level region before it
        bool gpu;           // measured on the GPU in level 3
        double time = 0.0;  // seconds accumulated since the last averaging
        double shown = 0.0; // average seconds per frame of the last window
        double peak = 0.0;  // highest shown since the last reset
        std::int64_t start = 0;
        // Brackets entered and not yet left this frame: a region timed whole
        // around passes that also name it (the renderer's passes within
        // "Render") is counted once, from the outermost bracket.
        int open = 0;
        // A pass timed by queries was measured by the CPU clock instead in
        // this window (onCpu) or in the window shown (shownOnCpu).
        bool onCpu = false;
        bool shownOnCpu = false;
    };

    // "perf": 0 off, 1 basic, 2 detailed, 3 GPU.
    static int level;
    // "perf.peaks": rows show each timer's peak instead of its average.
    static bool showPeaks;

    // Pins the thread on the first call of the run (or logs that it cannot),
    // then reads the clock frequency.
    static void init();
    static void beginFrame();
    // index and child are timer indices; child may be -1. Indices outside
    // the table are ignored.
    static void beginTimer(int index, int child = -1);
    static void endTimer(int index, int child = -1);
    // Adds to countTriangles or countDrawCalls; other counters are ignored.
    static void addCount(int counter, std::uint32_t amount);
    static void endFrame();
    static void postFrame();
    // Lays the overlay out for the current level (any level but 0) into the
    // painter; zv::drawPerfHUD hands it to GL.
    static void paint(PerfOverlayPainter& painter);
    // Times, averages and peaks to 0 and the frame count to 0 ("perf.reset").
    static void resetCounters();

    // The GPU query bookkeeping, run by endFrame and postFrame.
    static void collectGpuTimes();
    static void recycleGpuQueries();

    // Whether a level lists the timer's row.
    static bool isShown(int index, int level);
    // Whether the timer is a renderer pass that timer queries measure from
    // level 2 up (its row is marked when the CPU clock had to do).
    static bool isQueryTimed(int index);
    static const Timer& timer(int index);
    static double fps();
    // Frames counted since start-up (-1 before the first endFrame) or reset.
    static std::int64_t frames();
    static std::uint64_t count(int counter);
    // Queries made and not yet deleted.
    static std::size_t liveQueryCount();

    // Replaces where time and queries come from (null: the default backend)
    // and returns the display to its
    // start-up state: timers, counts, the frame rate, the pinning and every
    // query are forgotten (the old backend's queries are not deleted). The
    // level and the peaks switch stay.
    static void setBackend(PerfHUDBackend* backend);
    // Makes the backend the one null stands for (null: SystemPerfHUDBackend)
    // and switches to it as setBackend does.
    static void setDefaultBackend(PerfHUDBackend* backend);

private:
    // The timer a bracket's query is for, or -1 when the bracket is measured
    // by the CPU clock.
    static int queryTimer(int index, int child);
};

// A program-wide frame number that stamps per-frame values (an object's awake
// stamp, a physics node's moved-this-frame flag). It is not the world's
// culling frame number.
class FrameVariable {
public:
    static std::uint32_t counter;
    // Called once per frame by the end-of-frame world work; wraps to 0 after
    // its largest value, logging the overflow.
    static void advance();
};

} // namespace zv
