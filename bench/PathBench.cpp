// Path finding on fixed-seed grids, beside a textbook A* (a binary heap and
// the octile heuristic) under the same move rules, window and expansion cap:
//
//   Open      an open 256 x 256 field, ends 150 cells apart
//   Scattered 25 % of the cells blocked, ends 150 cells apart
//   Maze      a walled-in goal: both searches run to the 20000 cap
//   Danger    the scattered field with every cell seen by the enemy
//   Repath32  32 agents re-planning in one frame around each other
//
// Counters: expansions per search and, for ours, the path's cost against
// the textbook's (optimal) one. Then the danger flood of radius 50 over an
// open field, city blocks and a full danger pool, beside the same flood
// marking a std::unordered_map; and one frame of 64 agents with their
// vision, team sensors and avoidance.
//
// Run interleaved: bench_PathBench --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <queue>
#include <random>
#include <unordered_map>
#include <vector>

#include "ai/AiEntity.h"
#include "ai/ObjectFinder.h"
#include "ai/PathFinder.h"
#include "ai/VisionSensor.h"
#include "character/Character.h"
#include "core/Clock.h"
#include "core/Settings.h"
#include "physics/PhysicsWorld.h"
#include "scene/Portal.h"
#include "world/Level.h"
#include "world/RoomObject.h"
#include "world/World.h"

namespace {

using zv::PathCoord;

constexpr std::int32_t side = 256;

struct Job {
    PathCoord from, to;
};

std::unique_ptr<zv::PathFinder> field(double blockedShare, std::uint32_t seed) {
    auto g = std::make_unique<zv::PathFinder>();
    g->resize(0.0f, 0.0f, side / 16, side / 16);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (std::int32_t z = 0; z < side; ++z)
        for (std::int32_t x = 0; x < side; ++x)
            if (u(random) < blockedShare)
                g->setCellFlags({x, z}, zv::pathSolid);
    return g;
}

// Pairs of free cells 150 cells apart along x (and a random offset in z).
std::vector<Job> jobs(const zv::PathFinder& g, std::uint32_t seed, int count) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::int32_t> x(10, side - 170), z(10, side - 40), dz(0, 30);
    std::vector<Job> out;
    while (static_cast<int>(out.size()) < count) {
        const Job j{{x(random), z(random)}, {0, 0}};
        const Job job{j.from, {j.from.x + 150, j.from.z + dz(random)}};
        if (g.isFree(job.from) && g.isFree(job.to))
            out.push_back(job);
    }
    return out;
}

// The textbook search: a binary heap of (f, cell), an admissible octile
// heuristic, the grid's own move test, the same 200 x 200 window around the
// midpoint and the same expansion cap.
struct Textbook {
    struct Open {
        std::int32_t f;
        std::int32_t index;
        bool operator<(const Open& o) const { return f > o.f; }
    };
    std::vector<std::int32_t> g = std::vector<std::int32_t>(zv::pathWindowSize * zv::pathWindowSize);
    std::vector<std::uint32_t> stamp = std::vector<std::uint32_t>(zv::pathWindowSize * zv::pathWindowSize);
    std::vector<std::uint8_t> closed = std::vector<std::uint8_t>(zv::pathWindowSize * zv::pathWindowSize);
    std::uint32_t run = 0;
    std::int32_t expansions = 0;

    static std::int32_t octile(PathCoord a, PathCoord b) {
        const std::int32_t dx = std::abs(a.x - b.x), dz = std::abs(a.z - b.z);
        return 10 * std::max(dx, dz) + 4 * std::min(dx, dz);
    }
    // The goal's cost, or -1.
    std::int32_t search(const zv::PathFinder& grid, PathCoord s, PathCoord goal, const std::uint16_t* dangerTeam) {
        ++run;
        expansions = 0;
        const std::int32_t ox = (s.x + goal.x) / 2 - zv::pathWindowSize / 2;
        const std::int32_t oz = (s.z + goal.z) / 2 - zv::pathWindowSize / 2;
        const auto at = [&](PathCoord c) { return (c.z - oz) * zv::pathWindowSize + (c.x - ox); };
        std::priority_queue<Open> open;
        const auto visit = [&](std::int32_t i, std::int32_t cost) {
            if (stamp[static_cast<std::size_t>(i)] != run) {
                stamp[static_cast<std::size_t>(i)] = run;
                closed[static_cast<std::size_t>(i)] = 0;
                g[static_cast<std::size_t>(i)] = cost;
                return true;
            }
            if (closed[static_cast<std::size_t>(i)] || cost >= g[static_cast<std::size_t>(i)])
                return false;
            g[static_cast<std::size_t>(i)] = cost;
            return true;
        };
        visit(at(s), 0);
        open.push({octile(s, goal), at(s)});
        while (!open.empty() && expansions < zv::pathExpansionLimit) {
            const Open top = open.top();
            open.pop();
            const std::size_t ci = static_cast<std::size_t>(top.index);
            if (closed[ci])
                continue;
            closed[ci] = 1;
            const PathCoord c{ox + top.index % zv::pathWindowSize, oz + top.index / zv::pathWindowSize};
            if (c == goal)
                return g[ci];
            ++expansions;
            for (std::int32_t k = 0; k < 8; ++k) {
                const PathCoord n{c.x + zv::pathNeighbours[k].x, c.z + zv::pathNeighbours[k].z};
                if (n.x < ox || n.z < oz || n.x >= ox + zv::pathWindowSize || n.z >= oz + zv::pathWindowSize)
                    continue;
                if (grid.isMoveBlocked(c, zv::pathNeighbours[k].x, zv::pathNeighbours[k].z, zv::pathMoveMask))
                    continue;
                std::int32_t step = zv::pathStepCosts[k];
                if (dangerTeam && (grid.getDanger(n) & ~*dangerTeam))
                    step *= 2;
                const std::int32_t cost = g[ci] + step;
                if (visit(at(n), cost))
                    open.push({cost + octile(n, goal), at(n)});
            }
        }
        return -1;
    }
};

void report(benchmark::State& state, double expansions, double searches, double cost, double optimal) {
    state.counters["expansions"] = benchmark::Counter(expansions / std::max(1.0, searches));
    if (optimal > 0.0)
        state.counters["costRatio"] = cost / optimal;
}

// Ours and the textbook's over the same jobs; costRatio compares ours with
// the optimal cost.
void runOurs(benchmark::State& state, zv::PathFinder& grid, const std::vector<Job>& work,
             const std::uint16_t* dangerTeam) {
    Textbook reference;
    double optimal = 0.0, cost = 0.0;
    for (const Job& j : work) {
        const std::int32_t best = reference.search(grid, j.from, j.to, dangerTeam);
        std::int32_t c = 0;
        zv::Array<PathCoord> path;
        if (best >= 0 && grid.findPath(j.from, j.to, &path, dangerTeam, nullptr, &c) && grid.lastExpansions() > 0) {
            optimal += best;
            cost += c;
        }
    }
    double expansions = 0.0, searches = 0.0;
    std::size_t i = 0;
    for (auto _ : state) {
        const Job& j = work[i++ % work.size()];
        zv::Array<PathCoord> path;
        benchmark::DoNotOptimize(grid.findPath(j.from, j.to, &path, dangerTeam, nullptr, nullptr));
        expansions += grid.lastExpansions();
        searches += 1.0;
    }
    report(state, expansions, searches, cost, optimal);
}

void runTextbook(benchmark::State& state, zv::PathFinder& grid, const std::vector<Job>& work,
                 const std::uint16_t* dangerTeam) {
    Textbook reference;
    double expansions = 0.0, searches = 0.0;
    std::size_t i = 0;
    for (auto _ : state) {
        const Job& j = work[i++ % work.size()];
        benchmark::DoNotOptimize(reference.search(grid, j.from, j.to, dangerTeam));
        expansions += reference.expansions;
        searches += 1.0;
    }
    report(state, expansions, searches, 0.0, 0.0);
}

struct Scenes {
    std::unique_ptr<zv::PathFinder> open = field(0.0, 1);
    std::unique_ptr<zv::PathFinder> scattered = field(0.25, 2);
    std::unique_ptr<zv::PathFinder> maze = field(0.0, 3);
    std::unique_ptr<zv::PathFinder> danger = field(0.25, 2);
    std::vector<Job> openJobs, scatteredJobs, mazeJobs;
    Scenes() {
        openJobs = jobs(*open, 11, 64);
        // The open field's ends are joined by a line with a gap far off, so
        // that the straight test fails and the search runs.
        for (std::int32_t z = 0; z < side; ++z)
            if (z < 200)
                open->setCellFlags({128, z}, zv::pathSolid);
        openJobs = jobs(*open, 11, 64);
        scatteredJobs = jobs(*scattered, 12, 64);
        // The maze's goal is closed in: every search runs to the cap.
        for (std::int32_t d = -1; d <= 1; ++d) {
            maze->setCellFlags({199 + d, 99}, zv::pathSolid);
            maze->setCellFlags({199 + d, 101}, zv::pathSolid);
            maze->setCellFlags({198, 100 + d}, zv::pathSolid);
            maze->setCellFlags({200, 100 + d}, zv::pathSolid);
        }
        mazeJobs = {{{60, 100}, {199, 100}}};
        for (std::int32_t z = 0; z < side; ++z)
            for (std::int32_t x = 0; x < side; ++x)
                if (danger->isFree({x, z}))
                    if (zv::DangerCellInfo* d = danger->danger.findOrCreate(zv::pathCellKey({x, z})))
                        d->mask = 2;
    }
};

Scenes& scenes() {
    static Scenes s;
    return s;
}

const std::uint16_t ownTeam = 1;

void BM_AStarOpen(benchmark::State& s) { runOurs(s, *scenes().open, scenes().openJobs, nullptr); }
void BM_TextbookOpen(benchmark::State& s) { runTextbook(s, *scenes().open, scenes().openJobs, nullptr); }
void BM_AStarScattered(benchmark::State& s) { runOurs(s, *scenes().scattered, scenes().scatteredJobs, nullptr); }
void BM_TextbookScattered(benchmark::State& s) {
    runTextbook(s, *scenes().scattered, scenes().scatteredJobs, nullptr);
}
void BM_AStarMaze(benchmark::State& s) { runOurs(s, *scenes().maze, scenes().mazeJobs, nullptr); }
void BM_TextbookMaze(benchmark::State& s) { runTextbook(s, *scenes().maze, scenes().mazeJobs, nullptr); }
void BM_AStarDanger(benchmark::State& s) { runOurs(s, *scenes().danger, scenes().scatteredJobs, &ownTeam); }
void BM_TextbookDanger(benchmark::State& s) {
    runTextbook(s, *scenes().danger, scenes().scatteredJobs, &ownTeam);
}
BENCHMARK(BM_AStarOpen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextbookOpen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AStarScattered)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextbookScattered)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AStarMaze)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextbookMaze)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AStarDanger)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextbookDanger)->Unit(benchmark::kMicrosecond);

// 32 agents of one team in the scattered field, each re-planning its path
// around the other 31 in one frame.
void BM_Repath32(benchmark::State& state) {
    zv::PathFinder& grid = *scenes().scattered;
    const std::vector<Job>& work = scenes().scatteredJobs;
    std::vector<PathCoord> agents;
    for (int i = 0; i < 32; ++i)
        agents.push_back(work[static_cast<std::size_t>(i)].from);
    double expansions = 0.0;
    for (auto _ : state) {
        for (int i = 0; i < 32; ++i) {
            std::vector<PathCoord> blocked;
            for (int j = 0; j < 32; ++j)
                if (j != i)
                    blocked.push_back(agents[static_cast<std::size_t>(j)]);
            zv::Array<PathCoord> path;
            const Job& j = work[static_cast<std::size_t>(i)];
            benchmark::DoNotOptimize(grid.findPath(j.from, j.to, &path, nullptr, &blocked, nullptr));
            expansions += grid.lastExpansions();
        }
    }
    state.counters["expansions"] = benchmark::Counter(expansions, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Repath32)->Unit(benchmark::kMicrosecond);

// ---- the danger flood ----

std::unique_ptr<zv::PathFinder> cityBlocks() {
    auto g = field(0.0, 4);
    // Blocks of 8 x 8 cells with streets of 4 between them.
    for (std::int32_t z = 0; z < side; ++z)
        for (std::int32_t x = 0; x < side; ++x)
            if (x % 12 < 8 && z % 12 < 8)
                g->setCellFlags({x, z}, zv::pathSolid);
    return g;
}

void floodOurs(benchmark::State& state, zv::PathFinder& grid) {
    const zv::Vector4 at(257.0f, 0.0f, 257.0f, 1.0f);
    for (auto _ : state)
        grid.floodDanger(at, 100.0f, 1);
    state.counters["cells"] = grid.danger.size();
}

void floodMap(benchmark::State& state, zv::PathFinder& grid) {
    const zv::Vector4 at(257.0f, 0.0f, 257.0f, 1.0f);
    std::unordered_map<std::uint32_t, std::uint16_t> marks;
    for (auto _ : state)
        grid.forEachVisibleCell(at, 100.0f, [&marks](const PathCoord& c) { marks[zv::pathCellKey(c)] |= 1; });
    state.counters["cells"] = static_cast<double>(marks.size());
}

void BM_FloodOpen(benchmark::State& s) {
    auto g = field(0.0, 5);
    floodOurs(s, *g);
}
void BM_FloodOpenUnorderedMap(benchmark::State& s) {
    auto g = field(0.0, 5);
    floodMap(s, *g);
}
void BM_FloodCity(benchmark::State& s) {
    auto g = cityBlocks();
    floodOurs(s, *g);
}
void BM_FloodCityUnorderedMap(benchmark::State& s) {
    auto g = cityBlocks();
    floodMap(s, *g);
}
// The pool already holds 12800 other cells: every new mark is refused.
void BM_FloodFullPool(benchmark::State& s) {
    auto g = field(0.0, 6);
    for (std::int32_t i = 0; g->danger.size() < g->danger.capacity(); ++i)
        g->danger.findOrCreate(zv::pathCellKey({i % side, 200 + i / side}));
    floodOurs(s, *g);
}
void BM_FloodFullPoolUnorderedMap(benchmark::State& s) {
    auto g = field(0.0, 6);
    floodMap(s, *g);
}
BENCHMARK(BM_FloodOpen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloodOpenUnorderedMap)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloodCity)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloodCityUnorderedMap)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloodFullPool)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloodFullPoolUnorderedMap)->Unit(benchmark::kMicrosecond);

// ---- 64 bodies ----

class Body final : public zv::Character {
public:
    zv::ObjectKind getKind() const override { return zv::npcKind; }
};

// Frames of 64 thinking bodies in four rooms, 60 to the second: every
// body's vision scan and team search when their intervals say, and every
// agent's step with avoidance. The first frame scans them all at once.
void BM_SixtyFourBrainsFrame(benchmark::State& state) {
    zv::physxOptions.threaded = false;
    if (!zv::initPhysics()) {
        state.SkipWithError("no physics world");
        return;
    }
    {
        zv::Ref<zv::Level> level = zv::createLevel();
        zv::setCurrentLevel(level);
        level->pathFinder = zv::Ref<zv::PathFinder>(new zv::PathFinder);
        level->pathFinder->resize(0.0f, 0.0f, 8, 8);
        std::vector<zv::Ref<zv::RoomObject>> rooms;
        for (int r = 0; r < 4; ++r) {
            zv::Ref<zv::RoomObject> room(new zv::RoomObject);
            room->setHandle(room);
            room->setRoom(zv::Ref<zv::Room>(new zv::Room));
            room->centre = zv::Vector4(50.0f + 100.0f * (r % 2), 0.0f, 50.0f + 100.0f * (r / 2), 1.0f);
            room->radius = 71.0f;
            rooms.push_back(room);
        }
        for (int r = 0; r < 4; ++r)
            for (int o : {1, 2})
                if ((r ^ o) < 4 && r < (r ^ o)) {
                    zv::Ref<zv::Portal> p(new zv::Portal);
                    p->roomA = rooms[static_cast<std::size_t>(r)]->getRoom();
                    p->roomB = rooms[static_cast<std::size_t>(r ^ o)]->getRoom();
                    p->roomA->addPortal(p);
                    p->roomB->addPortal(p);
                }
        std::vector<zv::Ref<Body>> bodies;
        std::vector<std::unique_ptr<zv::VisionSensor>> eyes;
        std::vector<std::unique_ptr<zv::TeamSensor>> teams;
        std::mt19937 random(7);
        std::uniform_real_distribution<float> u(5.0f, 195.0f);
        for (int i = 0; i < 64; ++i) {
            zv::Ref<Body> body(new Body);
            body->setHandle(body);
            zv::CharacterSetup setup;
            const float x = u(random), z = u(random);
            setup.placement.M[12] = x;
            setup.placement.M[13] = 1.0f;
            setup.placement.M[14] = z;
            setup.boundsMin = zv::Vector4(-0.5f, 0.0f, -0.5f, 0.0f);
            setup.boundsMax = zv::Vector4(0.5f, 2.0f, 0.5f, 0.0f);
            setup.eyeOffset = zv::Vector4(0.0f, 0.8f, 0.0f, 0.0f);
            body->init(setup);
            zv::Ref<zv::AiEntity> agent = zv::createAiEntity();
            agent->addTeam(i % 2 ? 1 : 2);
            agent->setPosition(x, 1.0f, z);
            agent->setSolid(true);
            agent->seekPoint(zv::Vector4(u(random), 0.0f, u(random), 1.0f), 1, 0.5f);
            body->setAiEntity(agent);
            const int r = (x < 100.0f ? 0 : 1) + (z < 100.0f ? 0 : 2);
            rooms[static_cast<std::size_t>(r)]->insertObject(body);
            auto eye = std::make_unique<zv::VisionSensor>();
            eye->setOwner(body.get());
            auto team = std::make_unique<zv::TeamSensor>();
            team->getFilter().center = body.get();
            eyes.push_back(std::move(eye));
            teams.push_back(std::move(team));
            bodies.push_back(body);
        }
        double seen = 0.0;
        for (auto _ : state) {
            zv::advanceGameTime(1.0 / 60.0);
            for (std::size_t i = 0; i < bodies.size(); ++i) {
                seen += eyes[i]->update(false, false) ? 1.0 : 0.0;
                teams[i]->update(false, nullptr);
            }
            zv::updateAiEntities(1.0f / 60.0f);
        }
        state.counters["seen"] = benchmark::Counter(seen, benchmark::Counter::kAvgIterations);
        // The bodies and rooms keep themselves alive through their own
        // handles, as every object does until the world destroys it.
        for (zv::Ref<Body>& body : bodies) {
            body->leaveRooms();
            body->setHandle(zv::Ref<zv::Object>());
        }
        bodies.clear();
        for (zv::Ref<zv::RoomObject>& room : rooms)
            room->setHandle(zv::Ref<zv::Object>());
        rooms.clear();
        zv::unloadLevel(false);
    }
    zv::shutdownPhysics();
}
BENCHMARK(BM_SixtyFourBrainsFrame)->Unit(benchmark::kMicrosecond);

} // namespace
