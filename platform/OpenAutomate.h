#pragma once
// The benchmark plug-in layer: how an outside benchmark harness drives the
// game.
//
// A harness asks the game which graphics options it offers and what they
// are set to, sets them, lists the benchmarks and runs one, and measures the
// frames the game reports while the benchmark level plays. The game speaks
// to it only through the oa* calls below; the harness in use is the one the
// host program installed with setOpenAutomateHarness (none: oaInit answers 0
// and the game waits in its benchmark state).
//
//     zv::OpenAutomateVersion version;
//     if (zv::oaInit(initText, version) == 1) {
//         zv::OpenAutomateCommand command;
//         zv::oaInitCommand(command);
//         switch (zv::oaGetNextCommand(command)) { ... }
//     }
//
// ScriptedOpenAutomateHarness plays a fixed list of commands and records
// every call: the tests and the benchmark_run tool drive the game with it.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zv {

// The command types oaGetNextCommand returns.
enum OpenAutomateCommandType : int {
    oaCommandExit = 0,
    oaCommandRun = 1,
    oaCommandGetAllOptions = 2,
    oaCommandGetCurrentOptions = 3,
    oaCommandSetOptions = 4,
    oaCommandGetBenchmarks = 5,
    oaCommandRunBenchmark = 6,
};

enum class OpenAutomateOptionType { boolean, integer, enumeration };

struct OpenAutomateVersion {
    std::int32_t major = 0;
    std::int32_t minor = 0;
    std::int32_t custom = 0;
    std::int32_t build = 0;
};

struct OpenAutomateCommand {
    std::int32_t type = -1;
    // The benchmark to run (oaCommandRunBenchmark).
    std::string benchmarkName;
};

// One option, as announced, reported or set. Which value field counts
// depends on the type.
struct OpenAutomateOption {
    std::string name;
    OpenAutomateOptionType type = OpenAutomateOptionType::boolean;
    bool boolValue = false;
    std::int32_t intValue = 0;
    std::string enumValue;
    // The range of an integer option.
    std::int32_t rangeMin = 0;
    std::int32_t rangeMax = 0;
    std::int32_t rangeSteps = 0;
};

// The harness on the other side of the calls.
class OpenAutomateHarness {
public:
    virtual ~OpenAutomateHarness() = default;
    // True when the harness takes the connection; fills the version.
    virtual bool connect(const std::string& initText, OpenAutomateVersion& version) = 0;
    virtual std::int32_t nextCommand(OpenAutomateCommand& command) = 0;
    virtual void addOption(const OpenAutomateOption& option) = 0;
    // The next option the harness sets; null when there is none left.
    virtual const OpenAutomateOption* nextOption() = 0;
    virtual void addOptionValue(const OpenAutomateOption& value) = 0;
    virtual void addBenchmark(const std::string& name) = 0;
    virtual void startBenchmark() = 0;
    virtual void displayFrame(double seconds) = 0;
    virtual void endBenchmark() = 0;
};

// The harness the oa* calls reach; null for none. The caller keeps it alive.
void setOpenAutomateHarness(OpenAutomateHarness* harness);
OpenAutomateHarness* getOpenAutomateHarness();

// 1 when the installed harness took the connection, else 0.
int oaInit(const std::string& initText, OpenAutomateVersion& version);
void oaInitCommand(OpenAutomateCommand& command);
// The command type; oaCommandExit without a harness.
std::int32_t oaGetNextCommand(OpenAutomateCommand& command);
void oaInitOption(OpenAutomateOption& option);
void oaAddOption(const OpenAutomateOption& option);
const OpenAutomateOption* oaGetNextOption();
void oaAddOptionValue(const OpenAutomateOption& value);
void oaAddBenchmark(const std::string& name);
void oaStartBenchmark();
// A rendered frame of the running benchmark at the game time in seconds.
void oaDisplayFrame(double seconds);
void oaEndBenchmark();

// Plays its commands in order, then answers exit; hands out the options to
// set for each set-options command; records everything the game tells it.
class ScriptedOpenAutomateHarness : public OpenAutomateHarness {
public:
    bool connect(const std::string& initText, OpenAutomateVersion& version) override;
    std::int32_t nextCommand(OpenAutomateCommand& command) override;
    void addOption(const OpenAutomateOption& option) override { announced.push_back(option); }
    const OpenAutomateOption* nextOption() override;
    void addOptionValue(const OpenAutomateOption& value) override { reported.push_back(value); }
    void addBenchmark(const std::string& name) override { benchmarks.push_back(name); }
    void startBenchmark() override;
    void displayFrame(double seconds) override;
    void endBenchmark() override;

    // Frames per second between the start and the last frame of the last
    // run; 0 without two frames.
    double averageFps() const;

    // The script.
    bool acceptConnection = true;
    std::vector<OpenAutomateCommand> commands;
    std::vector<OpenAutomateOption> optionsToSet;
    // Called after every recorded frame and at every end.
    std::function<void(double seconds)> onFrame;
    std::function<void()> onEnd;

    // What the game told it.
    int connections = 0;
    std::string initText;
    std::vector<OpenAutomateOption> announced;
    std::vector<OpenAutomateOption> reported;
    std::vector<std::string> benchmarks;
    // "start", "frame" and "end" in the order they came.
    std::vector<std::string> events;
    std::vector<double> frameTimes; // of the current or last run
    double startTime = 0.0;
    int starts = 0;
    int ends = 0;

private:
    std::size_t mNextCommand = 0;
    std::size_t mNextOption = 0;
};

} // namespace zv
