// Runs one benchmark level through the benchmark state, as a benchmark
// harness would, and prints its frame rate.
//
//     benchmark_run [name] [--seconds S] [other game options]
//
// The name is one of the benchmark names (CVL_BENCH_APEX when none is
// given). The run ends S seconds of game time (30 by default) after the
// measurement started, as if the level had been completed; the game then
// returns to the benchmark state, which ends the run, and exits. Built beside
// the game so that it finds base/.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/Game.h"
#include "states/GameState.h"
#include "platform/OpenAutomate.h"

int main(int argc, char* argv[]) {
    std::string benchmark = "CVL_BENCH_APEX";
    double seconds = 30.0;
    std::vector<char*> gameArgs = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (std::strncmp(argv[i], "CVL_BENCH_", 10) == 0) {
            benchmark = argv[i];
        } else if (std::strcmp(argv[i], "--help") == 0) {
            std::printf("usage: benchmark_run [CVL_BENCH_...] [--seconds S] [game options]\n");
            return 0;
        } else {
            gameArgs.push_back(argv[i]);
        }
    }
    static std::string option = "-openautomate";
    static std::string initText = "benchmark_run";
    gameArgs.push_back(option.data());
    gameArgs.push_back(initText.data());
    gameArgs.push_back(nullptr);

    static zv::ScriptedOpenAutomateHarness harness;
    harness.commands = {{zv::oaCommandGetBenchmarks, ""}, {zv::oaCommandRunBenchmark, benchmark}};
    harness.onFrame = [seconds](double now) {
        if (!zv::levelFinished && now - harness.startTime >= seconds)
            zv::levelFinished = true;
    };
    harness.onEnd = [benchmark] {
        const std::size_t frames = harness.frameTimes.size();
        const double span = frames ? harness.frameTimes.back() - harness.frameTimes.front() : 0.0;
        std::printf("%s: %zu frames in %.3f s of game time, %.2f fps\n", benchmark.c_str(), frames, span,
                    harness.averageFps());
        std::fflush(stdout);
    };
    zv::setOpenAutomateHarness(&harness);

    const int code = zv::gameMain(static_cast<int>(gameArgs.size()) - 1, gameArgs.data());
    if (harness.starts == 0)
        std::printf("%s: the benchmark did not start (its level did not load)\n", benchmark.c_str());
    return code;
}
