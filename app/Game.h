#pragma once
// The game's main: the start-up and restart loop.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/AppSettings.h"
#include "core/State.h"

namespace zv {

// The states of one pass, made fresh on every pass and deleted at its end.
struct GameStates {
    std::unique_ptr<velk::BootState> boot;
    // In registration order, with their names.
    std::vector<std::pair<std::string, std::unique_ptr<velk::State>>> states;
};

// Builds the boot state from the settings and the loading state, reads the
// options, then builds the other states. The default factory makes the
// engine's states; tests pass their own.
using StateFactory = std::function<GameStates(const AppSettings&, int argc, char* argv[])>;

// The game's own states: the boot state, the menu, loading, game, credits
// and video states, and the benchmark state when one was asked for.
GameStates makeEngineStates(const AppSettings& settings, int argc, char* argv[]);

// Runs the passes: base directory, then passes until a run ends with a code
// other than 2. Returns 1 when the run ended because its level did not load
// (loadFailedQuitCode), otherwise 0.
int gameMain(int argc, char* argv[]);
int gameMain(int argc, char* argv[], const StateFactory& factory);

// The settings every pass starts from.
AppSettings defaultAppSettings();

} // namespace zv
