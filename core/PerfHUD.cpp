// The performance display's timing: the timer table, the averaging window,
// the GPU query bookkeeping and the frame-stamp counter. The overlay itself
// is laid out and drawn in PerfHUD_draw.cpp.

#include "core/PerfHUD.h"

#include <sched.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <deque>
#include <utility>
#include <vector>

#include "core/LogChannel.h"

namespace zv {

// The steady clock agrees across processors; the pinning keeps the main
// thread from migrating while it is measured, so cache and scheduler effects
// stay comparable from frame to frame.
bool SystemPerfHUDBackend::pinThread() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return false;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            cpu_set_t first;
            CPU_ZERO(&first);
            CPU_SET(cpu, &first);
            // Refusal changes nothing about the numbers' meaning.
            (void)sched_setaffinity(0, sizeof first, &first);
            break;
        }
    }
    return true;
}

std::int64_t SystemPerfHUDBackend::readCounter() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

namespace {

SystemPerfHUDBackend systemBackend;
PerfHUDBackend* defaultBackend = &systemBackend;

// The renderer's passes, timers 20 to 36, have one query list each per
// frame.
constexpr int gpuListFirst = PerfHUD::timerRender;
constexpr int gpuListCount = PerfHUD::timerApexSpriteDraw - PerfHUD::timerRender + 1;

struct GpuQuery {
    std::uint32_t id;
    std::int64_t result; // nanoseconds
    bool active;
};
using QuerySet = std::array<std::vector<GpuQuery>, gpuListCount>;

bool isEmpty(const QuerySet& set) {
    return std::all_of(set.begin(), set.end(), [](const auto& list) { return list.empty(); });
}

std::array<PerfHUD::Timer, PerfHUD::timerCount> timers = {{
    {"World", false, false},      {"occasional", true, false},  {"update", true, false},
    {"post-update", true, false}, {"vis", true, false},         {"updatevis", true, false},
    {"post-frame", true, false},  {"misc", true, false},        {"Sound", false, false},
    {"AI", false, false},         {"decision", true, false},    {"navigate", true, false},
    {"Physics", false, false},    {"dispatch", true, false},    {"wait", true, false},
    {"Apex", false, false},       {"instance", true, false},    {"sprite", true, false},
    {"other", true, false},       {"vbo mapping", true, false}, {"Render", false, false},
    {"shadows", true, true},      {"reflect", true, false},     {"depth fill", true, true},
    {"meshes", true, true},       {"trees", true, true},        {"grass", true, true},
    {"underbrush", true, true},   {"dyn light", true, true},    {"water", true, true},
    {"decals", true, true},       {"particle", true, true},     {"inventory", true, true},
    {"rnodes", true, true},       {"post fx", true, false},     {"apex mesh", true, true},
    {"apex sprite", true, true},  {"GPU Lag", false, false},
}};

struct State {
    PerfHUDBackend* backend = &systemBackend;
    std::int64_t frequency = 1000000000;
    std::int64_t lastAverage = 0;
    // The first averaging only starts the clock of the next window.
    bool windowStarted = false;
    double fps = 0.0;
    std::int64_t frames = -1;
    std::uint64_t counts[2] = {0, 0};
    bool pinned = false;

    // This frame's queries, earlier frames' waiting for their results, and
    // those read and due for deletion. Emptied sets are kept for reuse, so a
    // steady GPU mode allocates nothing.
    QuerySet current;
    // The timer whose query runs now (-1: none), and the query-timed
    // brackets begun inside it, which the CPU clock measures.
    int runningQuery = -1;
    int nestedInQuery = 0;
    std::deque<QuerySet> pending;
    std::vector<QuerySet> completed;
    std::vector<QuerySet> spare;
};

State state;

bool validIndex(int index) {
    return index >= 0 && index < PerfHUD::timerCount;
}

QuerySet takeSpareSet() {
    if (state.spare.empty())
        return {};
    QuerySet set = std::move(state.spare.back());
    state.spare.pop_back();
    return set;
}

} // namespace

int PerfHUD::level = 0;
bool PerfHUD::showPeaks = false;

void PerfHUD::setDefaultBackend(PerfHUDBackend* backend) {
    defaultBackend = backend ? backend : &systemBackend;
    setBackend(nullptr);
}

void PerfHUD::setBackend(PerfHUDBackend* backend) {
    state = State();
    state.backend = backend ? backend : defaultBackend;
    state.frequency = state.backend->readFrequency();
    for (Timer& t : timers)
        t.time = t.shown = t.peak = 0.0, t.start = 0, t.open = 0, t.onCpu = t.shownOnCpu = false;
}

void PerfHUD::init() {
    if (!state.pinned) {
        if (!state.backend->pinThread())
            errorLog.write("\nEPIC FAIL: cannot set thread affinity; perfhud numbers may be inaccurate!\n\n");
        state.pinned = true;
    }
    state.frequency = state.backend->readFrequency();
}

// The pinning happens before the first region of the frame is measured.
void PerfHUD::beginFrame() {
    if (level == 0)
        return;
    init();
    // A bracket a frame left open (an early return) does not swallow the
    // next frame's, nor does its query stay running.
    for (Timer& t : timers)
        t.open = 0;
    if (state.runningQuery >= 0)
        state.backend->endQuery();
    state.runningQuery = -1;
    state.nestedInQuery = 0;
}

bool PerfHUD::isQueryTimed(int index) {
    return index > timerRender && index < gpuListFirst + gpuListCount &&
           (timers[index].gpu || index == timerPostFx);
}

// Only the renderer's passes (timers 21 to 36) keep query lists. The renderer
// brackets each pass together with "Render" (index "Render", child the pass);
// a pass may also be bracketed alone.
int PerfHUD::queryTimer(int index, int child) {
    if (level < 2 || (index != timerRender && child != -1))
        return -1;
    const int pass = child >= 0 ? child : index;
    return isQueryTimed(pass) ? pass : -1;
}

void PerfHUD::beginTimer(int index, int child) {
    if (level == 0 || !validIndex(index) || (child != -1 && !validIndex(child)))
        return;
    if (const int pass = queryTimer(index, child); pass >= 0) {
        if (state.backend->hasTimerQueries() && state.runningQuery < 0) {
            const std::uint32_t id = state.backend->beginQuery();
            state.current[pass - gpuListFirst].push_back({id, 0, true});
            state.runningQuery = pass;
            return;
        }
        timers[pass].onCpu = true;
        if (state.runningQuery >= 0)
            ++state.nestedInQuery;
        // The GPU mode times the pass whole: what was handed over before it
        // is done first, so that it is not counted here.
        else if (level >= 3)
            state.backend->finishGpu();
    }
    const std::int64_t now = state.backend->readCounter();
    if (timers[index].open++ == 0)
        timers[index].start = now;
    if (child >= 0 && timers[child].open++ == 0)
        timers[child].start = now;
}

// A query's result is added to its timer when it is read (collectGpuTimes),
// once, whatever the order of the end-of-frame calls.
void PerfHUD::endTimer(int index, int child) {
    if (level == 0 || !validIndex(index) || (child != -1 && !validIndex(child)))
        return;
    if (queryTimer(index, child) >= 0 && state.runningQuery >= 0) {
        if (state.nestedInQuery == 0) {
            state.backend->endQuery();
            state.runningQuery = -1;
            return;
        }
        --state.nestedInQuery;
    }
    if (level >= 3 && !state.backend->hasTimerQueries() &&
        (timers[index].gpu || (child >= 0 && timers[child].gpu) || queryTimer(index, child) >= 0))
        state.backend->finishGpu();
    const std::int64_t now = state.backend->readCounter();
    const double frequency = static_cast<double>(state.frequency);
    // A bracket left without being entered this frame measures from the
    // timer's last start, as it always did; an inner one adds nothing.
    auto close = [&](Timer& t) {
        if (t.open > 1) {
            --t.open;
            return;
        }
        t.open = 0;
        t.time += static_cast<double>(now - t.start) / frequency;
    };
    close(timers[index]);
    if (child >= 0)
        close(timers[child]);
}

void PerfHUD::addCount(int counter, std::uint32_t amount) {
    if (counter == countTriangles || counter == countDrawCalls)
        state.counts[counter] += amount;
}

void PerfHUD::endFrame() {
    if (level == 0)
        return;
    init();
    ++state.frames;
    if (state.frames % framesPerAverage == 0) {
        for (Timer& t : timers) {
            t.shown = t.time / framesPerAverage;
            t.peak = std::max(t.peak, t.shown);
            t.time = 0.0;
            t.shownOnCpu = t.onCpu;
            t.onCpu = false;
        }
        const std::int64_t now = state.backend->readCounter();
        // Before the first window there is no start to measure it from.
        if (state.windowStarted && now != state.lastAverage)
            state.fps = framesPerAverage / (static_cast<double>(now - state.lastAverage) / state.frequency);
        state.lastAverage = now;
        state.windowStarted = true;
    }
    collectGpuTimes();
    state.counts[0] = state.counts[1] = 0;
}

void PerfHUD::postFrame() {
    if (level == 0)
        return;
    recycleGpuQueries();
}

void PerfHUD::collectGpuTimes() {
    if (!state.backend->hasTimerQueries())
        return;
    while (!state.pending.empty()) {
        QuerySet& set = state.pending.front();
        bool anyActive = false, anyAvailable = false;
        for (auto& list : set) {
            for (GpuQuery& query : list) {
                if (!query.active)
                    continue;
                anyActive = true;
                if (state.backend->isQueryAvailable(query.id))
                    anyAvailable = true;
                else if (anyAvailable)
                    query.active = false; // not worth waiting for
            }
        }
        // A frame whose queries are still all running holds up the younger
        // frames; one with nothing left to read does not.
        if (anyActive && !anyAvailable)
            break;
        for (int i = 0; i < gpuListCount; ++i) {
            for (GpuQuery& query : set[i]) {
                query.result = query.active ? state.backend->readQuery(query.id) : 0;
                timers[gpuListFirst + i].time += static_cast<double>(query.result) / 1e9;
            }
        }
        state.completed.push_back(std::move(set));
        state.pending.pop_front();
    }
}

void PerfHUD::recycleGpuQueries() {
    if (!state.backend->hasTimerQueries())
        return;
    if (!isEmpty(state.current)) {
        state.pending.push_back(std::move(state.current));
        state.current = takeSpareSet();
    }
    for (QuerySet& set : state.completed) {
        for (auto& list : set) {
            for (const GpuQuery& query : list)
                state.backend->deleteQuery(query.id);
            list.clear();
        }
        state.spare.push_back(std::move(set));
    }
    state.completed.clear();
}

void PerfHUD::resetCounters() {
    for (Timer& t : timers)
        t.time = t.shown = t.peak = 0.0, t.onCpu = t.shownOnCpu = false;
    state.frames = 0;
}

bool PerfHUD::isShown(int index, int level) {
    if (!validIndex(index))
        return false;
    switch (level) {
    case 1:
        return !timers[index].gpu;
    case 2:
        return true;
    case 3:
        return timers[index].gpu;
    default:
        return false;
    }
}

const PerfHUD::Timer& PerfHUD::timer(int index) {
    return timers[static_cast<std::size_t>(std::clamp(index, 0, timerCount - 1))];
}

double PerfHUD::fps() {
    return state.fps;
}

std::int64_t PerfHUD::frames() {
    return state.frames;
}

std::uint64_t PerfHUD::count(int counter) {
    return counter == countTriangles || counter == countDrawCalls ? state.counts[counter] : 0;
}

std::size_t PerfHUD::liveQueryCount() {
    std::size_t n = 0;
    auto add = [&n](const QuerySet& set) {
        for (const auto& list : set)
            n += list.size();
    };
    add(state.current);
    for (const QuerySet& set : state.pending)
        add(set);
    for (const QuerySet& set : state.completed)
        add(set);
    return n;
}

std::uint32_t FrameVariable::counter = 0;

void FrameVariable::advance() {
    if (counter == 4294967295u)
        errorLog.write("ERROR: FrameVariable counter overflow! Reached ", counter, "!!!\n");
    ++counter;
}

} // namespace zv
