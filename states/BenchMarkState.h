#pragma once
// The benchmark state ("BenchMarkState"), registered only in benchmark mode
// ("-openautomate <init text>").
//
// It connects to the benchmark harness (platform/OpenAutomate.h) on enter,
// then answers the harness's commands each update: the graphics options it
// offers, their current values, setting them (saved to user.cfg; vsync,
// multisampling and the screen size take effect at the next start), the
// benchmarks, and running one. A run loads the benchmark level; the game
// state's render reports every frame through benchmarkFrameHook, the first
// two as warm-up and the third as the start of the measurement; when the
// level is completed the game state comes back here and enter ends the run.
//
// Without a harness the connection is tried again at every enter and the
// state waits; closing the window or SIGINT/SIGTERM still end the program.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "states/IdleState.h"
#include "states/SDLBootState.h"
#include "platform/OpenAutomate.h"

namespace zv {

// 1 while the harness is connected (oaInit's result), else 0.
extern std::int32_t openAutomateActive;
extern OpenAutomateVersion openAutomateVersion;
// Game frames left before the measurement starts.
extern std::int32_t benchmarkWarmupFrames;

// The benchmark names and their level files; the harness is offered only
// "CVL_BENCH_APEX", a run command accepts every one.
struct BenchmarkLevel {
    const char* name;
    const char* levelFile;
};
extern const BenchmarkLevel benchmarkLevels[6];

// The selectable screen modes come from listDisplayModes (SDLBootState.h).

// Called at the end of every render of the game state.
void benchmarkFrameHook();

class BenchMarkState : public IdleState {
public:
    void load() override {}
    void enter() override;
    void leave() override {}
    void update(double dt) override;
    void postFrame() override {}
    void render() override {}
    bool isStandIn() const override { return false; }

    // Starts the named benchmark; false for a name outside the table.
    bool startBenchmark(const std::string& name);
    // The harness's command loop; false once a command ended the update.
    void runCommands();
    void announceOptions();
    void reportOptions();
    void applyOptions();

    std::vector<ScreenMode> screenModes;
    bool benchmarkStarted = false;
};

} // namespace zv
