/*
 * Lets an OpenAutomate harness drive the game: it reads and changes graphics options and runs
 * timed levels. Entering the state connects and lists the screen modes, which the option methods
 * rely on; each update then works through the harness's commands. Starting a benchmark sets the
 * level, a flag and a frame countdown and switches to the loading screen. From there
 * benchmarkFrameHook reports the frames, and the next enter sees the flag and closes the run. The
 * hook and the command loop both do nothing unless the connection result is 1.
 */
#include "states/BenchMarkState.h"

#include <cmath>
#include <cstdlib>

#include "core/Clock.h"
#include "core/Kernel.h"
#include "core/LogChannel.h"
#include "core/Settings.h"
#include "core/Startup.h"
#include "states/LoadingState.h"
#include "states/Preferences.h"
#include "platform/SdlWindow.h"
#include "render/RenderGlobals.h"
#include "render/RenderOptions.h"
#include "render/Texture.h"

namespace zv {

std::int32_t openAutomateActive = 0;
OpenAutomateVersion openAutomateVersion;
std::int32_t benchmarkWarmupFrames = 0;

const BenchmarkLevel benchmarkLevels[6] = {
    {"CVL_BENCH_BATTLE", "base/level/Antietam/AntietamBC/AntietamBCBench.hab"},
    {"CVL_BENCH_NATURE", "base/level/Antietam/AntietamFG/AntietamFGBench.hab"},
    {"CVL_BENCH_CITY", "base/level/new_pompeii/PompeiiABench.hab"},
    {"CVL_BENCH_APEX", "base/level/Antietam/AntietamE/AntietamE_benchmark.hab"},
    {"CVL_BENCH_WW1_APEX", "base/level/tannenbergabc/benchmark.hab"},
    {"CVL_BENCH_CW_APEX", "base/level/antietam/antietamH/benchmark.hab"},
};

namespace {

constexpr const char* offeredBenchmark = "CVL_BENCH_APEX";
constexpr const char* preferencesFile = "base/interface/user.cfg";

const char* const apexValues[] = {"Low", "Medium", "High"};
const char* const antialiasingValues[] = {"None", "2x", "4x", "6x", "8x", "16x"};
const int antialiasingSamples[] = {1, 2, 4, 6, 8, 16};
const char* const anisotropyValues[] = {"1x", "2x", "4x", "8x", "16x"};
const int anisotropyLevels[] = {1, 2, 4, 8, 16};

// Keeps the low byte of each character, so only labels with characters up to 0xFF survive the trip
// to the harness and back through widen.
std::string narrowLabel(const std::u16string& label) {
    std::string text;
    for (char16_t c : label)
        text += static_cast<char>(c & 0xFF);
    return text;
}

std::u16string widen(const std::string& text) {
    std::u16string wide;
    for (char c : text)
        wide += static_cast<char16_t>(static_cast<unsigned char>(c));
    return wide;
}

OpenAutomateOption option(const char* name, OpenAutomateOptionType type) {
    OpenAutomateOption o;
    // The initialiser runs first so that it cannot undo the name and type set after it.
    oaInitOption(o);
    o.name = name;
    o.type = type;
    return o;
}

void addEnumValue(const char* name, const std::string& value) {
    OpenAutomateOption o = option(name, OpenAutomateOptionType::enumeration);
    o.enumValue = value;
    oaAddOptionValue(o);
}

void addBoolValue(const char* name, bool value) {
    OpenAutomateOption o = option(name, OpenAutomateOptionType::boolean);
    o.boolValue = value;
    oaAddOptionValue(o);
}

// The label of a value in a table of numbers, or the first label for none.
template <std::size_t N>
const char* labelFor(int value, const char* const (&labels)[N], const int (&values)[N]) {
    // Starts at 1 because entry 0 is the fallback. With the antialiasing tables 4 gives "4x",
    // while 3 is in no row and gives "None".
    for (std::size_t i = 1; i < N; ++i)
        if (values[i] == value)
            return labels[i];
    return labels[0];
}

template <std::size_t N>
int valueFor(const std::string& label, const char* const (&labels)[N], const int (&values)[N]) {
    // The reverse lookup has the same fallback: "8x" gives 8, an unknown label gives the first
    // value, which is 1 in both tables used here.
    for (std::size_t i = 1; i < N; ++i)
        if (label == labels[i])
            return values[i];
    return values[0];
}

} // namespace

void benchmarkFrameHook() {
    if (openAutomateActive != 1)
        return;
    // startBenchmark sets the counter to 3. The first two calls leave 2 and 1 and report nothing,
    // the third reaches 0 and starts the measurement, and from the fourth on it is negative and
    // each call reports a frame with the game time.
    --benchmarkWarmupFrames;
    if (benchmarkWarmupFrames == 0)
        oaStartBenchmark();
    else if (benchmarkWarmupFrames < 0)
        oaDisplayFrame(getGameTime());
}

void BenchMarkState::enter() {
    // A result of 0 is tried again at the next enter; any other result is kept.
    if (openAutomateActive == 0)
        openAutomateActive = oaInit(openAutomateInitText, openAutomateVersion);
    // The flag is still set when the state is entered again after a benchmark level, and that is
    // what ends the run. It is cleared so that a later enter does not end it twice.
    if (benchmarkStarted) {
        benchmarkStarted = false;
        oaEndBenchmark();
    }
    if (screenModes.empty())
        listDisplayModes(screenModes);
}

void BenchMarkState::update(double dt) {
    IdleState::update(dt);
    runCommands();
}

void BenchMarkState::runCommands() {
    if (openAutomateActive != 1)
        return;
    // Queries and option changes are answered within one update. Only exit, run and run-benchmark
    // leave the loop, because another screen or the end of the process follows.
    for (;;) {
        OpenAutomateCommand command;
        oaInitCommand(command);
        switch (oaGetNextCommand(command)) {
        case oaCommandExit:
            warningLog.write("OA_CMD_EXIT!\n");
            // std::exit does not return, so this case needs no break.
            std::exit(0);
        case oaCommandRun:
            warningLog.write("OA_CMD_RUN!\n");
            velk::Kernel::instance()->push("MenuState");
            return;
        case oaCommandGetAllOptions:
            announceOptions();
            break;
        case oaCommandGetCurrentOptions:
            reportOptions();
            break;
        case oaCommandSetOptions:
            applyOptions();
            break;
        case oaCommandGetBenchmarks:
            oaAddBenchmark(offeredBenchmark);
            break;
        case oaCommandRunBenchmark:
            // The result is not used: a name outside the table changes nothing, and the next
            // update goes on with the next command.
            startBenchmark(command.benchmarkName);
            return;
        default:
            break;
        }
    }
}

bool BenchMarkState::startBenchmark(const std::string& name) {
    for (const BenchmarkLevel& b : benchmarkLevels) {
        if (name != b.name)
            continue;
        // Both loading globals are in place before the switch to LoadingState is asked for.
        skipLoadingKey = true;
        levelToLoad = b.levelFile;
        velk::Kernel::instance()->switchTo("LoadingState");
        benchmarkWarmupFrames = 3;
        benchmarkStarted = true;
        return true;
    }
    return false;
}

void BenchMarkState::announceOptions() {
    using Type = OpenAutomateOptionType;
    for (const char* name : {"Vsync", "Low Resolution Textures", "SS Ambient Occlusion"})
        oaAddOption(option(name, Type::boolean));
    OpenAutomateOption detail = option("Graphics Detail", Type::integer);
    // The range from -1 to 2 covers four quality levels, which lie three steps apart.
    detail.rangeMin = -1;
    detail.rangeMax = 2;
    detail.rangeSteps = 3;
    oaAddOption(detail);
    // An enumeration is announced as one option per value, all under the same name, so
    // "Antialiasing" is added six times. The generic parameter takes the fixed tables and the
    // vector of labels alike.
    auto announceEach = [](const char* name, auto&& values) {
        for (const auto& value : values) {
            OpenAutomateOption o = option(name, Type::enumeration);
            o.enumValue = value;
            oaAddOption(o);
        }
    };
    announceEach("APEX Effects", apexValues);
    announceEach("Antialiasing", antialiasingValues);
    announceEach("Anisotropic Texture Filtering", anisotropyValues);
    std::vector<std::string> labels;
    for (const ScreenMode& m : screenModes)
        labels.push_back(narrowLabel(m.label));
    announceEach("Screen Resolution", labels);
}

void BenchMarkState::reportOptions() {
    const AppSettings& settings = getAppSettings();
    addBoolValue("Vsync", settings.vsync);
    addBoolValue("Low Resolution Textures", lowResTextures);
    addBoolValue("SS Ambient Occlusion", renderOptions.ambientOcclusion);
    // The level indexes a table of three labels, so a higher level is left out of the report.
    if (apexLevel <= 2)
        addEnumValue("APEX Effects", apexValues[apexLevel]);
    OpenAutomateOption detail = option("Graphics Detail", OpenAutomateOptionType::integer);
    detail.intValue = renderOptions.getQuality();
    oaAddOptionValue(detail);
    addEnumValue("Antialiasing", labelFor(settings.multisampleSamples, antialiasingValues, antialiasingSamples));
    addEnumValue("Anisotropic Texture Filtering",
                 labelFor(static_cast<int>(Texture::getDefaultAnisotropy()), anisotropyValues, anisotropyLevels));
    // The first mode of the current size is reported. A window size that is not in the list yields
    // no resolution value.
    for (const ScreenMode& m : screenModes)
        if (m.width == settings.width && m.height == settings.height) {
            addEnumValue("Screen Resolution", narrowLabel(m.label));
            break;
        }
}

void BenchMarkState::applyOptions() {
    // Vsync, multisampling and the screen size change only in this copy, which is then saved. The
    // other options are written to the running game's state as they arrive.
    AppSettings copy = getAppSettings();
    while (const OpenAutomateOption* o = oaGetNextOption()) {
        const std::string& name = o->name;
        if (name == "Vsync") {
            copy.vsync = o->boolValue;
        } else if (name == "Low Resolution Textures") {
            lowResTextures = o->boolValue;
        } else if (name == "SS Ambient Occlusion") {
            renderOptions.ambientOcclusion = o->boolValue;
        } else if (name == "Graphics Detail") {
            renderOptions.setQuality(o->intValue);
        } else if (name == "APEX Effects") {
            // An unknown label keeps the current level, unlike antialiasing and anisotropy, which
            // fall back to their first value.
            for (std::uint32_t level = 0; level < 3; ++level)
                if (o->enumValue == apexValues[level])
                    apexLevel = level;
        } else if (name == "Antialiasing") {
            copy.multisampleSamples =
                static_cast<std::uint16_t>(valueFor(o->enumValue, antialiasingValues, antialiasingSamples));
        } else if (name == "Anisotropic Texture Filtering") {
            Texture::setDefaultAnisotropy(
                static_cast<float>(valueFor(o->enumValue, anisotropyValues, anisotropyLevels)));
        } else if (name == "Screen Resolution") {
            // Labels are compared in their wide form, undoing narrowLabel. Without a match the
            // copy keeps its size.
            const std::u16string wanted = widen(o->enumValue);
            for (const ScreenMode& m : screenModes)
                if (m.label == wanted) {
                    copy.width = static_cast<std::uint16_t>(m.width);
                    copy.height = static_cast<std::uint16_t>(m.height);
                    break;
                }
        }
    }
    // One save after the loop covers every option of the batch.
    savePreferences(copy, preferencesFile);
}

} // namespace zv
