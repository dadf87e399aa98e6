/*
 * Passes the game's oa* calls to the single installed harness and implements the scripted harness
 * that replays a command list. With no harness installed, queries answer 0, exit or null and
 * reports are dropped. The scripted harness keeps two cursors: the one into commands only moves
 * forward, while the one into optionsToSet starts over after each full pass.
 */
#include "platform/OpenAutomate.h"

namespace zv {

namespace {

OpenAutomateHarness* harness = nullptr;

} // namespace

void setOpenAutomateHarness(OpenAutomateHarness* h) {
    harness = h;
}

OpenAutomateHarness* getOpenAutomateHarness() {
    return harness;
}

int oaInit(const std::string& initText, OpenAutomateVersion& version) {
    return harness && harness->connect(initText, version) ? 1 : 0;
}

void oaInitCommand(OpenAutomateCommand& command) {
    command = OpenAutomateCommand();
}

std::int32_t oaGetNextCommand(OpenAutomateCommand& command) {
    // The return value overwrites command.type, so an exhausted script, which leaves command
    // untouched, still yields exit in both places.
    command.type = harness ? harness->nextCommand(command) : oaCommandExit;
    return command.type;
}

void oaInitOption(OpenAutomateOption& option) {
    option = OpenAutomateOption();
}

void oaAddOption(const OpenAutomateOption& option) {
    if (harness)
        harness->addOption(option);
}

const OpenAutomateOption* oaGetNextOption() {
    return harness ? harness->nextOption() : nullptr;
}

void oaAddOptionValue(const OpenAutomateOption& value) {
    if (harness)
        harness->addOptionValue(value);
}

void oaAddBenchmark(const std::string& name) {
    if (harness)
        harness->addBenchmark(name);
}

void oaStartBenchmark() {
    if (harness)
        harness->startBenchmark();
}

void oaDisplayFrame(double seconds) {
    if (harness)
        harness->displayFrame(seconds);
}

void oaEndBenchmark() {
    if (harness)
        harness->endBenchmark();
}

bool ScriptedOpenAutomateHarness::connect(const std::string& text, OpenAutomateVersion& version) {
    // Recorded before the refusal check, so refused attempts count too.
    ++connections;
    initText = text;
    if (!acceptConnection)
        return false;
    version = OpenAutomateVersion{1, 0, 0, 0};
    return true;
}

std::int32_t ScriptedOpenAutomateHarness::nextCommand(OpenAutomateCommand& command) {
    // A finished script ends the program rather than leaving it waiting.
    if (mNextCommand >= commands.size())
        return oaCommandExit;
    command = commands[mNextCommand++];
    return command.type;
}

const OpenAutomateOption* ScriptedOpenAutomateHarness::nextOption() {
    if (mNextOption >= optionsToSet.size()) {
        // Null ends one pass and rewinds: two options come out as first, second, null, first. A
        // caller that stops before the null starts its next pass midway.
        mNextOption = 0;
        return nullptr;
    }
    // Points into optionsToSet, so changing that vector can invalidate it.
    return &optionsToSet[mNextOption++];
}

void ScriptedOpenAutomateHarness::startBenchmark() {
    ++starts;
    events.push_back("start");
    // Only the frame times restart; events and starts accumulate across runs.
    frameTimes.clear();
}

void ScriptedOpenAutomateHarness::displayFrame(double seconds) {
    events.push_back("frame");
    // Tested before the push, so startTime is the first frame's time, not that of startBenchmark.
    if (frameTimes.empty())
        startTime = seconds;
    frameTimes.push_back(seconds);
    if (onFrame)
        onFrame(seconds);
}

void ScriptedOpenAutomateHarness::endBenchmark() {
    ++ends;
    events.push_back("end");
    if (onEnd)
        onEnd();
}

double ScriptedOpenAutomateHarness::averageFps() const {
    if (frameTimes.size() < 2)
        return 0.0;
    const double span = frameTimes.back() - frameTimes.front();
    // Frames at 1.0, 1.5 and 2.0 bound two intervals over 1.0 second, giving 2 fps. A span that is
    // not positive answers 0 instead of dividing.
    return span > 0.0 ? static_cast<double>(frameTimes.size() - 1) / span : 0.0;
}

} // namespace zv
