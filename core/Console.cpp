/*
 * Turns key events into an input line, an entered line into a queued call, and a queued call into
 * scroll-back text. submitInput hands the line to execute, which looks the function up and queues
 * it without running it; update reads the frame's keys first and then works through the queue, so
 * a line entered while the console is open is answered in the same frame. appendOutput and
 * setOutput are the two places that change the scroll-back, and they keep the line-end count that
 * textDrop uses. The shift marks are shared by all consoles.
 */
#include "core/Console.h"

#include <algorithm>

#include "core/ConsoleFunctions.h"
#include "core/ConsoleVariable.h"
#include "core/LogChannel.h"

namespace zv {

std::string Function::help() {
    return "No help available on this topic.";
}

Console& Console::instance() {
    static Console console;
    return console;
}

Console::Console() {
    // The console passes itself on because instance() may still be creating its static object
    // here, and calling instance() again would re-enter that unfinished initialisation.
    registerBuiltinConsoleFunctions(*this);
}

void Console::registerFunction(std::string_view name, const Ref<Function>& function) {
    auto it = mFunctions.find(name);
    if (it != mFunctions.end())
        it->second = function;
    else
        mFunctions.emplace(std::string(name), function);
}

Function* Console::findFunction(std::string_view name) const {
    auto it = mFunctions.find(name);
    return it == mFunctions.end() ? nullptr : it->second.get();
}

void Console::queuePrint(std::string_view text) {
    // Looked up on each request, so a replacement registered as "print" shows the help texts from
    // then on; without a valid one the text is dropped.
    auto print = mFunctions.find(std::string_view("print"));
    if (print != mFunctions.end() && print->second.isValid())
        mQueue.push_back({std::string(text), print->second});
}

bool Console::execute(std::string_view line) {
    // Recorded before the lookup, so Up also brings back help requests and lines that named no
    // function.
    mHistory.emplace_back(line);
    // "set render.sky 0" splits into "set" and "render.sky 0". Without a blank the whole line is
    // the name; a leading blank gives an empty name.
    const std::size_t blank = line.find(' ');
    const std::string_view name = line.substr(0, blank);
    const std::string_view arguments =
        blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);

    // An unknown name still counts as handled, so submitInput echoes "foo?" instead of calling it
    // invalid. The emptiness test comes first because back() needs a character.
    if (!name.empty() && name.back() == '?') {
        Function* function = findFunction(name.substr(0, name.size() - 1));
        if (function)
            queuePrint(function->help());
        else
            queuePrint("no help available on this topic");
        return true;
    }

    auto it = mFunctions.find(name);
    if (it == mFunctions.end() || it->second.isNull()) {
        errorLog.write("invalid console command: '", line, "'\n");
        return false;
    }
    // The call holds its own Ref, so registering another function under this name before the queue
    // runs does not change what this line calls.
    mQueue.push_back({std::string(arguments), it->second});
    return true;
}

bool Console::submitInput() {
    if (mInput.empty())
        return true;
    // The function may change the input line; what was submitted is recorded.
    const std::string line = mInput;
    const bool result = execute(line);
    if (result) {
        appendOutput(line);
        appendOutput("\n");
    } else {
        appendOutput("invalid command '");
        appendOutput(line);
        appendOutput("'\n");
    }
    // The index counts from 1 and now stands one past the newest entry: with 3 lines recorded it
    // is 4, and the next Up lowers it to 3 and shows mHistory[2].
    mHistoryIndex = static_cast<std::uint32_t>(mHistory.size() + 1);
    mInput.clear();
    return result;
}

void Console::update() {
    if (!mOpen)
        return;
    // Keys come before the queue so that a call queued by Enter runs in this pass. Without a
    // translator the queue still runs.
    if (InputTranslator* translator = getInputTranslator())
        handleKeys(std::span<const InputEvent>(translator->begin(), translator->end()));

    // Calls queued by the calls being run are appended and run in this pass;
    // each call is moved out first, since the queue may grow meanwhile.
    for (std::size_t i = 0; i < mQueue.size(); ++i) {
        ConsoleCall call = std::move(mQueue[i]);
        if (call.function.isValid()) {
            const std::string reply = call.function->execute(call.arguments);
            appendOutput(reply);
        }
        // Ends the reply's line; a function that replied with nothing leaves an empty line.
        appendOutput("\n");
    }
    mQueue.clear();
}

namespace {

// The shift keys' held marks, kept from frame to frame.
bool rightShiftHeld = false;
bool leftShiftHeld = false;

constexpr int keyBackspace = 47;
constexpr int keyTab = 48;
constexpr int keyEnter = 50;
constexpr int keyEscape = 52;
constexpr int keySpace = 53;
constexpr int keyMinus = 65;
constexpr int keyPeriod = 66;
constexpr int keySlash = 67;
// The digit codes 68 to 77 and the letter codes 91 to 116 run without gaps, which handleKeys
// relies on to turn them into characters by a fixed offset.
constexpr int keyDigit0 = 68;
constexpr int keyDigit9 = 77;
constexpr int keyQuestion = 83;
constexpr int keyA = 91;
constexpr int keyZ = 116;
constexpr int keyUp = 135;
constexpr int keyDown = 136;
constexpr int keyRight = 137;
constexpr int keyRightShift = 162;
constexpr int keyLeftShift = 163;

} // namespace

void Console::handleKeys(std::span<const InputEvent> events) {
    // Typing works on a copy that is stored back at the end; the keys that act
    // on the console itself store it first, so that letters typed earlier in
    // the same frame are not lost, and then take the console's line back.
    std::string line = mInput;
    const char* const shiftedDigits = ")!@#$%^&*(";
    for (const InputEvent& event : events) {
        const int code = event.inputCode;
        // A value below 0.1 is a release and one above 0.9 a press; those between are ignored.
        // Releases matter for the shift keys alone.
        if (event.value < 0.1f) {
            if (code == keyRightShift)
                rightShiftHeld = false;
            else if (code == keyLeftShift)
                leftShiftHeld = false;
            continue;
        }
        if (event.value <= 0.9f)
            continue;
        const bool shifted = rightShiftHeld || leftShiftHeld;
        // With keyA at 91, 91 - 26 = 65 is 'A' and 91 + 6 = 97 is 'a'.
        if (code >= keyA && code <= keyZ) {
            line += static_cast<char>(shifted ? code - 26 : code + 6);
        } else if (code >= keyDigit0 && code <= keyDigit9) {
            // Code 69 gives 69 - 20 = 49, the character '1', or with shift held index 1 of
            // shiftedDigits, '!'.
            line += shifted ? shiftedDigits[code - keyDigit0] : static_cast<char>(code - 20);
        } else {
            switch (code) {
            case keySpace:
                line += ' ';
                break;
            case keyMinus:
                line += shifted ? '_' : '-';
                break;
            case keyPeriod:
                line += '.';
                break;
            case keySlash:
                line += shifted ? '?' : '/';
                break;
            case keyQuestion:
                line += '?';
                break;
            case keyBackspace:
                if (shifted)
                    line.clear();
                else if (!line.empty())
                    line.pop_back();
                break;
            case keyEscape:
                line.clear();
                break;
            case keyTab:
            case keyRight:
                mInput = line;
                complete();
                line = mInput;
                break;
            case keyEnter:
                // submitInput queues the call but does not run it, and keys after Enter in the
                // same frame begin a new line.
                mInput = line;
                submitInput();
                line.clear();
                break;
            case keyUp:
                mInput = line;
                historyPrevious();
                line = mInput;
                break;
            case keyDown:
                mInput = line;
                historyNext();
                line = mInput;
                break;
            case keyRightShift:
                rightShiftHeld = true;
                break;
            case keyLeftShift:
                leftShiftHeld = true;
                break;
            default:
                break;
            }
        }
    }
    mInput = std::move(line);
}

void Console::historyPrevious() {
    if (mHistory.empty()) {
        mInput.clear();
        return;
    }
    // Positions count from 1, and both 0 and 1 show the oldest line. The index is at most size +
    // 1, so after the decrement the access stays within the history.
    if (mHistoryIndex != 0)
        --mHistoryIndex;
    mInput = mHistory[mHistoryIndex == 0 ? 0 : mHistoryIndex - 1];
}

void Console::historyNext() {
    ++mHistoryIndex;
    if (mHistoryIndex > mHistory.size()) {
        // Past the newest entry, where a submission leaves it too, so that
        // the next Up shows the newest line again.
        mHistoryIndex = static_cast<std::uint32_t>(mHistory.size() + 1);
        mInput.clear();
        return;
    }
    mInput = mHistory[mHistoryIndex - 1];
}

void Console::complete() {
    static constexpr std::string_view setPrefix = "set ";
    // "set ren" completes "ren" among the variables, while "flood 12" is compared whole with the
    // function names.
    const bool variables = mInput.starts_with(setPrefix);
    const std::string prefix = variables ? mInput.substr(setPrefix.size()) : mInput;

    std::vector<std::string_view> candidates;
    auto collect = [&](const auto& map) {
        // Names beginning with the prefix are one run of the ordered map.
        for (auto it = map.lower_bound(std::string_view(prefix));
             it != map.end() && it->first.starts_with(prefix); ++it)
            candidates.push_back(it->first);
    };
    if (variables)
        collect(consoleVariables);
    else
        collect(mFunctions);
    if (candidates.empty())
        return;

    appendOutput("--------\n");
    // Comparing neighbours is enough, since the smallest overlap between neighbours is shared by
    // all. For "vars.d" the candidates "vars.dump" and "vars.dump-changed" share 9 characters, so
    // the line becomes "vars.dump"; a single candidate is completed in full.
    std::size_t common = candidates[0].size();
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        appendOutput(candidates[i]);
        if (!candidates[i].ends_with('\n'))
            appendOutput("\n");
        if (i > 0) {
            const std::string_view a = candidates[i - 1], b = candidates[i];
            std::size_t n = 0;
            while (n < a.size() && n < b.size() && a[n] == b[n])
                ++n;
            common = std::min(common, n);
        }
    }
    std::string completed = variables ? std::string(setPrefix) : std::string();
    completed.append(candidates[0].substr(0, common));
    mInput = std::move(completed);
}

void Console::appendOutput(std::string_view text) {
    mOutput.append(text);
    mOutputLineEnds += static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

void Console::setOutput(std::string_view text) {
    mOutput.assign(text);
    mOutputLineEnds = static_cast<std::size_t>(std::count(mOutput.begin(), mOutput.end(), '\n'));
}

std::string_view Console::lastOutputLines(unsigned count) const {
    if (count == 0)
        return {};
    // Backwards from the last character; the first character is never
    // looked at, so a scroll-back starting with a line end is drawn whole.
    unsigned seen = 0;
    // Cuts after the line end numbered count + 1 from the back, because the newest line normally
    // has its own: for "a\nb\nc\n" and 2, the third one found is at index 1 and the result is
    // "b\nc\n".
    for (std::size_t i = mOutput.size(); i-- > 1;) {
        if (mOutput[i] == '\n' && ++seen > count)
            return std::string_view(mOutput).substr(i + 1);
    }
    return mOutput;
}

float Console::textDrop(float lineHeight) const {
    // Returning here also keeps the unsigned subtraction below from wrapping. With 10 line ends
    // and a line height of 12 the drop is 34 * 12 = 408.
    if (mOutputLineEnds >= drawnLines)
        return 0.0f;
    return static_cast<float>(drawnLines - mOutputLineEnds) * lineHeight;
}

} // namespace zv
