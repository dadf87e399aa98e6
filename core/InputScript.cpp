/*
 * Plays timed key, look and console steps from a text file into the input translator. Loading
 * reads the whole file, parses it line by line and sorts the steps by time. Each feed call then
 * advances the script's own clock and plays the steps that have come due, from a position that
 * only moves forward until the next parse or load. Key and look steps become translator events,
 * while console steps run at once.
 */
#include "core/InputScript.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <set>

#include "core/Console.h"
#include "core/FilePath.h"
#include "core/InputTranslator.h"
#include "core/KeyNames.h"
#include "core/LogChannel.h"

namespace zv {

std::string inputScriptPath;

namespace {

// Mouse motion codes of the translator.
constexpr int mouseXCode = 6;
constexpr int mouseYCode = 7;

std::string_view trimmed(std::string_view text) {
    // The carriage return is stripped too, so files with CRLF line ends read the same.
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The first blank-separated word; the rest (trimmed) stays in text.
std::string_view takeWord(std::string_view& text) {
    text = trimmed(text);
    const std::size_t end = text.find_first_of(" \t");
    const std::string_view word = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : trimmed(text.substr(end));
    return word;
}

template <class Number> bool readNumber(std::string_view word, Number& value) {
    if (word.empty())
        return false;
    const char* end = word.data() + word.size();
    const auto [at, error] = std::from_chars(word.data(), end, value);
    // The number must fill the word: "12px" stops at 'p' and is refused, as is a value out of the
    // type's range.
    return error == std::errc() && at == end;
}

// One line's step; an empty fault text when it was read.
std::string readStep(std::string_view line, InputScriptStep& step) {
    double time = 0.0;
    // from_chars also accepts "inf" and "nan"; a NaN time would break the ordering the sort in
    // parse relies on.
    if (!readNumber(takeWord(line), time) || !std::isfinite(time) || time < 0.0)
        return "no time in seconds";
    step.time = time;
    const std::string_view kind = takeWord(line);
    if (kind == "down" || kind == "up") {
        const std::string name(takeWord(line));
        if (name.empty() || !line.empty())
            return "a key step names one key";
        const int code = keyCodeOfName(name);
        // Mouse motion has names too, but only "look" moves the view.
        if (code <= 0 || code == mouseXCode || code == mouseYCode)
            return "no key named \"" + name + "\"";
        step.kind = InputScriptStep::Key;
        step.inputCode = code;
        step.value = kind == "down" ? 1.0f : 0.0f;
        return {};
    }
    if (kind == "look") {
        // The || operators run left to right, so dx is taken before dy and the emptiness test sees
        // only what follows both.
        if (!readNumber(takeWord(line), step.dx) || !readNumber(takeWord(line), step.dy) || !line.empty())
            return "look takes two whole pixel counts";
        step.kind = InputScriptStep::Look;
        return {};
    }
    if (kind == "console") {
        if (line.empty())
            return "an empty console line";
        step.kind = InputScriptStep::Command;
        step.command.assign(line);
        return {};
    }
    return "unknown step \"" + std::string(kind) + "\"";
}

// Runs a console line at once, the way the open console runs its queue.
void runCommand(const std::string& line) {
    Console& console = Console::instance();
    const std::size_t blank = line.find(' ');
    const std::string name = line.substr(0, blank);
    // "name 1 2" gives the function "name" the arguments "1 2"; without a blank the arguments are
    // empty.
    const std::string arguments = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    Function* function = console.findFunction(name);
    if (!function) {
        errorLog.write("input script: no console function \"", name, "\"\n");
        return;
    }
    const std::string reply = function->execute(arguments);
    console.appendOutput(reply);
    console.appendOutput("\n");
    // The replies (positions, saved files) are the script's trace.
    std::cout << "input script> " << line << ": " << reply << std::endl;
}

} // namespace

// Replaces the steps and rewinds the clock. A false result still leaves the readable lines loaded
// and playable.
bool InputScript::parse(std::string_view text, const std::string& name) {
    mSteps.clear();
    mNext = 0;
    mClock = 0.0;
    bool whole = true;
    int number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++number;
        // A '#' ends the line wherever it stands, so a console command cannot contain one.
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        line = trimmed(line);
        if (line.empty())
            continue;
        InputScriptStep step;
        const std::string fault = readStep(line, step);
        if (!fault.empty()) {
            errorLog.write("input script \"", name, "\" line ", number, ": ", fault, "; the line is left out\n");
            whole = false;
            continue;
        }
        mSteps.push_back(std::move(step));
    }
    // Lines may be written in any time order. The sort is stable so that steps with equal times
    // play in file order, such as a "down" before its "up".
    std::stable_sort(mSteps.begin(), mSteps.end(),
                     [](const InputScriptStep& a, const InputScriptStep& b) { return a.time < b.time; });
    return whole;
}

bool InputScript::load(const std::string& path) {
    // Cleared before opening, so a file that does not open leaves an empty script instead of the
    // previous steps.
    mSteps.clear();
    mNext = 0;
    mClock = 0.0;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(openFileForReading(path.c_str()), &std::fclose);
    if (!file) {
        errorLog.write("input script \"", path, "\" does not open; no input is played\n");
        return false;
    }
    std::string text;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;)
        text.append(buffer, got);
    return parse(text, path);
}

void InputScript::feed(InputTranslator& input, double seconds) {
    // The clock never runs backwards; a zero or negative time still plays steps already due.
    if (seconds > 0.0)
        mClock += seconds;
    // Codes already sent in this call. A code gets one value per call, because a second would
    // replace the first before the action maps saw it.
    std::set<int> changed;
    while (mNext < mSteps.size() && mSteps[mNext].time <= mClock) {
        const InputScriptStep& step = mSteps[mNext];
        if (step.kind == InputScriptStep::Key) {
            // Leaves mNext in place, so this step and those after it wait for the next call. With
            // "down" and "up" of one key both at 1.0, the press goes out in one call and the
            // release in the next.
            if (!changed.insert(step.inputCode).second)
                break;
            input.pushEvent({step.inputCode, step.value});
        } else if (step.kind == InputScriptStep::Look) {
            // Two due look steps are likewise spread over two calls, so neither motion is lost.
            if (changed.count(mouseXCode) || changed.count(mouseYCode))
                break;
            changed.insert(mouseXCode);
            changed.insert(mouseYCode);
            // The pump left this frame's own motion sums; the action maps
            // keep the last value of a code, which is the script's.
            input.pushEvent({mouseXCode, static_cast<float>(step.dx)});
            input.pushEvent({mouseYCode, static_cast<float>(step.dy)});
        } else {
            // Counted as played before it runs. Commands add nothing to changed, so several can
            // run in one call, but one behind a waiting key step waits as well, which keeps the
            // order.
            ++mNext;
            runCommand(step.command);
            continue;
        }
        ++mNext;
    }
}

InputScript* activeInputScript() {
    static std::unique_ptr<InputScript> script;
    static std::string loadedPath;
    if (inputScriptPath.empty())
        return nullptr;
    // The script is read again only when the path differs from the last one loaded. A failed load
    // is remembered too, so it is not retried on each call. Emptying the path keeps the script,
    // and setting the same path again resumes where it stopped.
    if (!script || loadedPath != inputScriptPath) {
        script = std::make_unique<InputScript>();
        loadedPath = inputScriptPath;
        script->load(inputScriptPath);
    }
    return script.get();
}

} // namespace zv
