/*
 * Drives a console through input lines and key events and checks its output text, history, input
 * line and the calls it makes. A line goes through submitInput() or execute() into a queue;
 * update() works the queue off only while the console is open and appends each function's reply to
 * the output. The fixture gives every test a fresh console and sets aside three pieces of global
 * state around it: the variable map, the error log's stream list and the input translator.
 * Recorder serves as the registered function in most tests and notes its arguments in a vector
 * that the test reads afterwards.
 */
#include "core/Console.h"

#include "core/ConsoleVariable.h"
#include "core/LogChannel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using zv::Console;
using zv::InputEvent;

// Records the argument texts it was called with.
struct Recorder : zv::Function {
    // Borrowed, not owned: the vector has to outlive every run of the function.
    std::vector<std::string>* calls;
    std::string reply;
    explicit Recorder(std::vector<std::string>* calls, std::string reply = "done")
        : calls(calls), reply(std::move(reply)) {}
    std::string execute(const std::string& arguments) override {
        calls->push_back(arguments);
        return reply;
    }
};

// Every test works on a console of its own and on a variable map that holds
// only the variables it binds; the program's map is put back afterwards.
class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // saved is still empty here, so one swap both parks the program's variables and leaves the
        // global map empty.
        saved.swap(zv::consoleVariables);
        zv::errorLog.addStream(&errors);
        // Typing comes from the test's own events only.
        translator = zv::getInputTranslator();
        zv::setInputTranslator(nullptr);
    }
    // Mirrors SetUp(). The second swap returns the program's variables and leaves the test's own
    // in saved, where they die with the fixture. The stream has to come off the log here, because
    // errors is destroyed soon after and the log would keep a dangling pointer.
    void TearDown() override {
        saved.swap(zv::consoleVariables);
        zv::errorLog.removeStream(&errors);
        zv::setInputTranslator(translator);
    }

    // Opens the console, runs its queue and closes it again.
    void run() {
        // update() leaves the queue alone while the console is closed, so it must be opened first.
        // Closing it again lets later lines wait in the queue until the next run().
        console.setOpen(true);
        console.update();
        console.setOpen(false);
    }
    // Types a line as the player would and runs it.
    void enter(const std::string& line) {
        // Replaces whatever was on the input line. Submitting only echoes and queues the line; the
        // function is called in run().
        console.setInputLine(line);
        console.submitInput();
        run();
    }

    // Holds the program's variables while a test runs, and the test's variables after TearDown().
    zv::ConsoleVariableMap saved;
    std::ostringstream errors;
    zv::InputTranslator* translator = nullptr;
    Console console;
    std::vector<std::string> calls;
};

TEST_F(ConsoleTest, LinesSplitAtTheFirstBlankAndRunOnlyWhileOpen) {
    console.registerFunction("rec", zv::Ref<zv::Function>(new Recorder(&calls)));
    // Only the first blank separates name and arguments. What follows is passed on unchanged, so
    // "rec  two blanks " keeps its second leading blank and its trailing one.
    const std::pair<const char*, const char*> cases[] = {
        {"rec", ""}, {"rec ", ""}, {"rec a b c", "a b c"}, {"rec  two blanks ", " two blanks "}};
    for (const auto& [line, arguments] : cases) {
        calls.clear();
        // True means that the line was accepted, not that it has run: calls is still empty on the
        // next line.
        EXPECT_TRUE(console.execute(line));
        EXPECT_TRUE(calls.empty()); // queued, not run
        console.update();           // closed: nothing runs
        EXPECT_TRUE(calls.empty());
        run();
        ASSERT_EQ(calls.size(), 1u) << line;
        EXPECT_EQ(calls[0], arguments) << line;
    }
    EXPECT_TRUE(console.queue().empty());
    // Lines given to execute() enter the history too, one entry for each of the four cases.
    EXPECT_EQ(console.history().size(), 4u);
}

TEST_F(ConsoleTest, ALineQueuedWhileClosedRunsOnTheNextOpen) {
    console.registerFunction("rec", zv::Ref<zv::Function>(new Recorder(&calls, "ran")));
    console.setInputLine("rec later");
    EXPECT_TRUE(console.submitInput());
    console.update();
    console.update();
    EXPECT_TRUE(calls.empty());
    // The echo is written at submission, even while the console is closed. The reply "ran" follows
    // only once the call has run.
    EXPECT_EQ(console.output(), "rec later\n");
    console.setOpen(true);
    console.update();
    EXPECT_EQ(calls, std::vector<std::string>{"later"});
    EXPECT_EQ(console.output(), "rec later\nran\n");
}

// A function that runs further lines: they join the queue and run in the
// same pass.
struct Chain : zv::Function {
    // A reference, so the console has to outlive the function's last run.
    Console& console;
    explicit Chain(Console& c) : console(c) {}
    std::string execute(const std::string& arguments) override {
        // Drops one character per call, which ends the chain: "xyz" queues "yz", then "z", then an
        // empty argument that queues nothing more.
        if (!arguments.empty())
            console.execute("chain " + arguments.substr(1));
        return "chain " + arguments;
    }
};

TEST_F(ConsoleTest, CallsQueuedByRunningCallsRunInTheSamePass) {
    console.registerFunction("chain", zv::Ref<zv::Function>(new Chain(console)));
    console.execute("chain xyz");
    run();
    // Four replies and no echo: unlike submitInput(), execute() does not write the line itself to
    // the output. The last reply ends in a blank because its argument is empty.
    EXPECT_EQ(console.output(), "chain xyz\nchain yz\nchain z\nchain \n");
    EXPECT_TRUE(console.queue().empty());
}

TEST_F(ConsoleTest, HelpRequests) {
    enter("vars?");
    // The test never registers vars, a new console already has it. The output is the echoed line,
    // then the function's help text and a line end.
    EXPECT_EQ(console.output(), "vars?\n" + console.findFunction("vars")->help() + "\n");
    console.setOutput("");
    enter("?");
    EXPECT_EQ(console.output(), "?\nno help available on this topic\n");
    console.setOutput("");
    enter("nosuch?");
    // An unknown topic gets the same answer as an empty one. It differs in spelling from the text
    // below, which comes from the function's inherited help().
    EXPECT_EQ(console.output(), "nosuch?\nno help available on this topic\n");
    // A function without its own help text.
    console.registerFunction("rec", zv::Ref<zv::Function>(new Recorder(&calls)));
    console.setOutput("");
    enter("rec?");
    EXPECT_EQ(console.output(), "rec?\nNo help available on this topic.\n");
    // A help request does not call the function.
    EXPECT_TRUE(calls.empty());
}

TEST_F(ConsoleTest, AnUnknownNameIsReportedAndKeptInTheHistory) {
    console.setInputLine("x y");
    // The name is looked up at submission, so the failure shows at once and without update(). The
    // report takes the place of the echo, nothing is queued, and the input line is cleared as
    // after a valid command.
    EXPECT_FALSE(console.submitInput());
    EXPECT_EQ(console.output(), "invalid command 'x y'\n");
    EXPECT_EQ(errors.str(), "invalid console command: 'x y'\n");
    EXPECT_EQ(console.history(), std::vector<std::string>{"x y"});
    EXPECT_TRUE(console.queue().empty());
    EXPECT_EQ(console.inputLine(), "");
    // An empty line does nothing.
    EXPECT_TRUE(console.submitInput());
    // Still the one entry from "x y": an empty line counts as success but leaves no trace in the
    // history.
    EXPECT_EQ(console.history().size(), 1u);
}

TEST_F(ConsoleTest, RegisteringANameAgainReplacesTheFunction) {
    // Separate vectors show which of the two recorders was called.
    std::vector<std::string> first, second;
    console.registerFunction("rec", zv::Ref<zv::Function>(new Recorder(&first)));
    console.registerFunction("rec", zv::Ref<zv::Function>(new Recorder(&second)));
    enter("rec 1");
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(second, std::vector<std::string>{"1"});
}

TEST_F(ConsoleTest, HistoryKeys) {
    // With no history yet, going back leaves the line empty.
    console.historyPrevious();
    EXPECT_EQ(console.inputLine(), "");
    console.registerFunction("A", zv::Ref<zv::Function>(new Recorder(&calls)));
    console.registerFunction("B", zv::Ref<zv::Function>(new Recorder(&calls)));
    console.registerFunction("C", zv::Ref<zv::Function>(new Recorder(&calls)));
    // The console stays closed, so these lines are never run. Submission alone puts them into the
    // history.
    for (const char* line : {"A", "B", "C"}) {
        console.setInputLine(line);
        console.submitInput();
    }
    // Collects the input line after each key press, with a comma behind each, so one string shows
    // the whole walk.
    std::string seen;
    for (int i = 0; i < 4; ++i) {
        console.historyPrevious();
        seen += console.inputLine() + ",";
    }
    for (int i = 0; i < 4; ++i) {
        console.historyNext();
        seen += console.inputLine() + ",";
    }
    // Up shows C, B, A and then stays on A. The first Down shows A once more, so B comes only with
    // the second Down; the fourth steps past the newest entry to an empty line.
    EXPECT_EQ(seen, "C,B,A,A,A,B,C,,");
    // Down past the end stays on the empty line; Up then shows the newest.
    console.historyNext();
    EXPECT_EQ(console.inputLine(), "");
    console.historyPrevious();
    EXPECT_EQ(console.inputLine(), "C");
}

TEST_F(ConsoleTest, CompletionOfFunctionNames) {
    console.registerFunction("ai.debug", zv::Ref<zv::Function>(new Recorder(&calls)));
    console.registerFunction("ai.debugger", zv::Ref<zv::Function>(new Recorder(&calls)));
    console.registerFunction("ai.dump", zv::Ref<zv::Function>(new Recorder(&calls)));

    console.setInputLine("ai.d");
    console.complete();
    // Matches are listed in name order under a dashed line. All three share no more than "ai.d",
    // so the input line stays as it was.
    EXPECT_EQ(console.output(), "--------\nai.debug\nai.debugger\nai.dump\n");
    EXPECT_EQ(console.inputLine(), "ai.d");

    console.setOutput("");
    console.setInputLine("ai.deb");
    console.complete();
    EXPECT_EQ(console.output(), "--------\nai.debug\nai.debugger\n");
    // The line grows to the longest beginning that the matches share. Here that is "ai.debug",
    // itself a complete name, since "ai.debugger" starts with it.
    EXPECT_EQ(console.inputLine(), "ai.debug");

    console.setOutput("");
    console.setInputLine("ai.du");
    console.complete();
    EXPECT_EQ(console.inputLine(), "ai.dump"); // one match: in full, no blank after it

    console.setOutput("");
    console.setInputLine("zz");
    console.complete();
    // Without a match not even the dashed line is printed.
    EXPECT_EQ(console.output(), "");
    EXPECT_EQ(console.inputLine(), "zz");

    // An empty line lists every function; their common beginning is empty.
    console.setOutput("");
    console.setInputLine("");
    console.complete();
    // The extra line is the dashed one above the names.
    EXPECT_EQ(console.countOutputLines(), console.functions().size() + 1);
    EXPECT_EQ(console.inputLine(), "");
}

TEST_F(ConsoleTest, CompletionOfVariableNamesAfterSet) {
    // Static, so the bound addresses stay valid however long a binding is kept.
    static bool debug, anim, brain, names, path, avoid;
    // Bound out of name order, while the listing below comes out sorted. ai.avoid does not begin
    // with "ai.de" and must be missing from it.
    for (auto [name, variable] : {std::pair{"ai.debug.anim", &anim},
                                  {"ai.debug", &debug},
                                  {"ai.debug.brain", &brain},
                                  {"ai.debug.path", &path},
                                  {"ai.debug.names", &names},
                                  {"ai.avoid", &avoid}})
        zv::bindConsoleVariable(name, variable);
    console.setInputLine("set ai.de");
    console.complete();
    EXPECT_EQ(console.output(),
              "--------\nai.debug\nai.debug.anim\nai.debug.brain\nai.debug.names\nai.debug.path\n");
    // Only the variable name is completed; the "set " in front of it is kept.
    EXPECT_EQ(console.inputLine(), "set ai.debug");
}

// Key events as the input translator delivers them.
std::vector<InputEvent> keys(std::initializer_list<std::pair<int, float>> list) {
    std::vector<InputEvent> events;
    for (auto [code, value] : list)
        events.push_back({code, value});
    return events;
}
constexpr int lshift = 163, rshift = 162, backspace = 47, tab = 48, enterKey = 50, escape = 52, space = 53,
              minus = 65, period = 66, slash = 67, question = 83, up = 135, down = 136, right = 137;
// Letter codes form one block starting at 91: 'a' gives 91, 'g' 97 and 'z' 116. Valid for
// lower-case letters only; capitals are typed with a shift key event before them.
constexpr int letter(char c) {
    return c - 'a' + 91;
}
// Digit codes run from 68 for 0 to 77 for 9, so d has to stay within 0 to 9.
constexpr int digit(int d) {
    return 68 + d;
}

TEST_F(ConsoleTest, TypingKeys) {
    // The value says how far a key is down. 0.95 types the letter, while 0.0 and 0.5 type nothing,
    // so "get" has one t and the final c is missing. Events act in list order: the shift press
    // changes a, minus, 2 and slash into A, _, @ and ?, and its release restores the plain
    // characters. Code 200 adds nothing.
    console.handleKeys(keys({{letter('g'), 1},
                             {letter('e'), 1},
                             {letter('t'), 0.0f},
                             {letter('t'), 0.95f},
                             {space, 1},
                             {lshift, 1},
                             {letter('a'), 1},
                             {minus, 1},
                             {digit(2), 1},
                             {slash, 1},
                             {lshift, 0},
                             {letter('b'), 1},
                             {minus, 1},
                             {period, 1},
                             {digit(9), 1},
                             {slash, 1},
                             {question, 1},
                             {letter('c'), 0.5f},
                             {200, 1}}));
    EXPECT_EQ(console.inputLine(), "get A_@?b-.9/?");

    // The shift marks persist across frames until the key is released.
    console.setInputLine("");
    console.handleKeys(keys({{rshift, 1}}));
    console.handleKeys(keys({{letter('z'), 1}, {digit(0), 1}, {digit(1), 1}}));
    // A shift value of 0.05 already counts as released, so this z is lower-case.
    console.handleKeys(keys({{rshift, 0.05f}, {letter('z'), 1}}));
    EXPECT_EQ(console.inputLine(), "Z)!z");

    console.handleKeys(keys({{backspace, 1}}));
    EXPECT_EQ(console.inputLine(), "Z)!");
    // With shift held, Backspace clears the whole line instead of one character.
    console.handleKeys(keys({{lshift, 1}, {backspace, 1}, {lshift, 0}}));
    EXPECT_EQ(console.inputLine(), "");
    console.handleKeys(keys({{backspace, 1}}));
    EXPECT_EQ(console.inputLine(), "");
    // Escape wipes the q typed before it, but the w after it in the same frame is kept.
    console.handleKeys(keys({{letter('q'), 1}, {escape, 1}, {letter('w'), 1}}));
    EXPECT_EQ(console.inputLine(), "w");
}

TEST_F(ConsoleTest, EnterTabAndArrowKeysActOnTheConsole) {
    console.registerFunction("rec", zv::Ref<zv::Function>(new Recorder(&calls, "ok")));
    console.registerFunction("print2", zv::Ref<zv::Function>(new Recorder(&calls)));

    // Letters typed in the same frame as Enter are part of the line.
    console.setOpen(true);
    console.setInputLine("re");
    console.handleKeys(
        keys({{letter('c'), 1}, {space, 1}, {letter('x'), 1}, {enterKey, 1}, {letter('p'), 1}}));
    // The events are worked off in order: Enter submits "rec x" and empties the line, then p
    // starts the next one.
    EXPECT_EQ(console.inputLine(), "p");
    EXPECT_EQ(console.history(), std::vector<std::string>{"rec x"});
    // Enter has only queued the call. The console was opened above, so this update() runs it.
    console.update();
    EXPECT_EQ(calls, std::vector<std::string>{"x"});

    console.setInputLine("");
    // Of the registered names only "rec" begins with "re", so Tab fills it in completely.
    console.handleKeys(keys({{letter('r'), 1}, {letter('e'), 1}, {tab, 1}}));
    EXPECT_EQ(console.inputLine(), "rec");
    console.setInputLine("");
    // The right arrow completes as Tab does, and the x that follows is appended to the completed
    // text.
    console.handleKeys(keys({{letter('p'), 1}, {letter('r'), 1}, {right, 1}, {letter('x'), 1}}));
    EXPECT_EQ(console.inputLine(), "printx"); // "print" and "print2" share "print"

    // "rec x" is the only history entry. It replaces the unfinished "printx", and Down then leads
    // to an empty line rather than back to that text.
    console.handleKeys(keys({{up, 1}}));
    EXPECT_EQ(console.inputLine(), "rec x");
    console.handleKeys(keys({{down, 1}, {letter('k'), 1}}));
    EXPECT_EQ(console.inputLine(), "k");
}

TEST_F(ConsoleTest, LastOutputLines) {
    console.setOutput("a\nb\nc\n");
    EXPECT_EQ(console.lastOutputLines(0), "");
    EXPECT_EQ(console.lastOutputLines(1), "c\n");
    EXPECT_EQ(console.lastOutputLines(2), "b\nc\n");
    EXPECT_EQ(console.lastOutputLines(3), "a\nb\nc\n");
    // Asking for more lines than there are returns the whole text.
    EXPECT_EQ(console.lastOutputLines(44), "a\nb\nc\n");
    console.setOutput("a\nb\ntyped");
    // Text after the last line end does not count as a line. It is returned on top of the one line
    // asked for.
    EXPECT_EQ(console.lastOutputLines(1), "b\ntyped");
    // The first character is never looked at.
    console.setOutput("\nx\n");
    // One line is asked for, but the line end at position 0 is not seen as a break and comes
    // along. countOutputLines() does count it, hence 2.
    EXPECT_EQ(console.lastOutputLines(1), "\nx\n");
    EXPECT_EQ(console.countOutputLines(), 2u);
}

TEST_F(ConsoleTest, AShortScrollBackSitsAtTheBottomOfThePanel) {
    const float lineHeight = 0.02f / 0.5f;
    console.setOutput("1\n2\n3\n");
    // The panel has room for 44 lines. Three are filled, so the text starts 44 - 3 = 41 line
    // heights further down.
    EXPECT_FLOAT_EQ(console.textDrop(lineHeight), 41 * lineHeight);
    std::string text;
    for (int i = 0; i < 44; ++i)
        text += "line\n";
    console.setOutput(text);
    EXPECT_EQ(console.textDrop(lineHeight), 0.0f);
    console.appendOutput("more\n");
    // With 45 lines the drop stays at zero instead of turning negative.
    EXPECT_EQ(console.textDrop(lineHeight), 0.0f);
}

TEST_F(ConsoleTest, ALargeScrollBackDrawsAsFastAsAShortOne) {
    Console small;
    std::string tail;
    for (int i = 0; i < 50; ++i)
        tail += "line " + std::to_string(i) + "\n";
    small.setOutput(tail);

    // About 10 MB, the same 50 last lines.
    const std::string filler(200, 'x');
    std::size_t lines = 0;
    while (console.output().size() < 10'000'000) {
        // Text and line end arrive in separate calls, so the line count has to come out right for
        // pieces that hold no line end of their own.
        console.appendOutput(filler);
        console.appendOutput("\n");
        ++lines;
    }
    console.appendOutput(tail);
    lines += 50;
    EXPECT_EQ(console.countOutputLines(), lines);
    // Both buffers share just their last 50 lines, so this comparison holds only while drawnLines
    // is at most 50.
    EXPECT_EQ(console.lastOutputLines(Console::drawnLines), small.lastOutputLines(Console::drawnLines));

    // The yardstick, measured now on this machine under its present load:
    // five plain scans of the whole buffer for its line ends.
    const std::string& output = console.output();
    const auto scanStart = std::chrono::steady_clock::now();
    std::size_t lineEnds = 0;
    for (int scan = 0; scan < 5; ++scan) {
        lineEnds += static_cast<std::size_t>(std::count(output.begin(), output.end(), '\n'));
        // Each scan reads the buffer again.
        asm volatile("" ::: "memory");
    }
    const auto fiveScans = std::chrono::steady_clock::now() - scanStart;
    // Besides checking the scans, this uses their result, so the counting cannot be dropped as
    // dead code.
    EXPECT_EQ(lineEnds, 5 * lines);

    const auto start = std::chrono::steady_clock::now();
    // Sums up the results so that the calls in the timed loop have a use.
    std::size_t total = 0;
    for (int frame = 0; frame < 100; ++frame) {
        total += console.countOutputLines();
        total += console.lastOutputLines(Console::drawnLines).size();
        console.textDrop(0.04f);
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GT(total, 0u);
    // A hundred frames that each rescanned the buffer would cost twenty
    // times the yardstick; frames that keep their counts cost a small part
    // of it.
    EXPECT_LT(elapsed, fiveScans);
}

TEST_F(ConsoleTest, TheProgramsConsoleIsCreatedOnceWithTheBuiltInFunctions) {
    // The shared console, not the fixture's. The other tests register their functions on their own
    // consoles, so the list below holds built-in names only.
    Console& a = Console::instance();
    EXPECT_EQ(&a, &Console::instance());
    EXPECT_FALSE(a.isOpen());
    std::string names;
    for (const auto& [name, function] : a.functions())
        names += name + " ";
    // Names come in sorted order, each followed by a blank. Adding, renaming or removing a
    // built-in function means changing this text.
    EXPECT_EQ(names,
              "clear framebenchmark functions get print set vars vars.dump vars.dump-changed vars.reset ");
}

} // namespace
