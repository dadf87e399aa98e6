/*
 * Tests timed input scripts from text to played events. Parsing turns lines into steps sorted by
 * time and logs the ones it leaves out; feeding adds seconds to the script's own clock and hands
 * the due steps to a translator or, for console lines, to a registered function. The tests read
 * the results back from the step list, the captured error log and the recorded console arguments.
 */
#include "core/InputScript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Console.h"
#include "core/InputTranslator.h"
#include "core/KeyNames.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFolder.h"

namespace {

using zv::InputEvent;
using zv::InputScript;
using zv::InputScriptStep;

// Console function that stores the argument text of its calls in a vector owned by the test. It
// keeps a bare pointer, so it has to be unregistered before that vector goes out of scope.
struct ScriptCalls : zv::Function {
    std::vector<std::string>* calls;
    explicit ScriptCalls(std::vector<std::string>* calls) : calls(calls) {}
    std::string execute(const std::string& arguments) override {
        calls->push_back(arguments);
        return "recorded";
    }
};

// The events one feed left in a translator that started the frame empty.
std::vector<std::pair<int, float>> fed(InputScript& script, double seconds) {
    // A new translator per call stands for a new frame, so the list holds just what this feed
    // pushed.
    zv::InputTranslator input;
    script.feed(input, seconds);
    std::vector<std::pair<int, float>> events;
    for (const InputEvent& e : input)
        events.emplace_back(e.inputCode, e.value);
    return events;
}

TEST(InputScriptTest, LinesBecomeStepsInTimeOrderAndBadLinesAreLeftOutWithTheirLineNamed) {
    const int w = zv::keyCodeOfName("w");
    const int leftMouse = zv::keyCodeOfName("leftMouse");
    ASSERT_GT(w, 0);
    struct Case {
        const char* line;
        bool read;
        const char* fault; // in the error line when not read
    };
    const Case cases[] = {
        {"1.5 down w", true, ""},
        {"  2 up w   # released", true, ""},
        {"0.25 down leftMouse", true, ""},
        {"3 look -40 7", true, ""},
        {"4 console set render 0", true, ""},
        {"# only a comment", true, ""},
        {"", true, ""},
        {"down w", false, "no time in seconds"},
        {"-1 down w", false, "no time in seconds"},
        {"nan down w", false, "no time in seconds"},
        {"1 down", false, "a key step names one key"},
        {"1 down w a", false, "a key step names one key"},
        {"1 down nosuchkey", false, "no key named \"nosuchkey\""},
        {"1 down mouseXAxis", false, "no key named \"mouseXAxis\""},
        {"1 look 4", false, "look takes two whole pixel counts"},
        {"1 look 4.5 2", false, "look takes two whole pixel counts"},
        {"1 console", false, "an empty console line"},
        {"1 jump w", false, "unknown step \"jump\""},
    };
    for (const Case& c : cases) {
        // A capture and a script per case keep one case's message or steps out of the next.
        zv::test::LogCapture errors(zv::errorLog);
        InputScript script;
        EXPECT_EQ(script.parse(std::string("\n") + c.line + "\n", "case.script"), c.read) << c.line;
        if (c.read) {
            EXPECT_EQ(errors.text(), "") << c.line;
        } else {
            EXPECT_TRUE(script.steps().empty()) << c.line;
            EXPECT_EQ(errors.text(), std::string("input script \"case.script\" line 2: ") + c.fault +
                                         "; the line is left out\n")
                << c.line;
        }
    }

    InputScript script;
    ASSERT_TRUE(script.parse("2 up w\n1.5 down w\n0.25 down leftMouse\n2 look -40 7\n2 console loc here\n",
                             "order.script"));
    const std::vector<InputScriptStep>& steps = script.steps();
    ASSERT_EQ(steps.size(), 5u);
    // Sorted by time: 0.25, 1.5, then the three steps at 2 in the order they were written.
    EXPECT_EQ(steps[0].inputCode, leftMouse);
    EXPECT_EQ(steps[1].inputCode, w);
    EXPECT_EQ(steps[1].value, 1.0f);
    // Equal times keep the file's order.
    EXPECT_EQ(steps[2].kind, InputScriptStep::Key);
    EXPECT_EQ(steps[2].value, 0.0f);
    EXPECT_EQ(steps[3].kind, InputScriptStep::Look);
    EXPECT_EQ(steps[3].dx, -40);
    EXPECT_EQ(steps[3].dy, 7);
    EXPECT_EQ(steps[4].command, "loc here");
}

TEST(InputScriptTest, FeedingPlaysDueStepsAndHoldsASecondChangeOfACodeForTheNextFrame) {
    const int w = zv::keyCodeOfName("w");
    std::vector<std::string> calls;
    zv::Console::instance().registerFunction("scripttest", zv::Ref<zv::Function>(new ScriptCalls(&calls)));
    InputScript script;
    ASSERT_TRUE(script.parse("0.5 down w\n0.5 up w\n0.5 look 12 -3\n0.5 console scripttest one two\n"
                             "2 down w\n",
                             "feed.script"));
    EXPECT_TRUE(fed(script, 0.25).empty());
    // A press and its release never share a frame: the release and what
    // follows it wait.
    EXPECT_EQ(fed(script, 0.3), (std::vector<std::pair<int, float>>{{w, 1.0f}}));
    // No time passes here, yet the held steps play because they were already due at 0.5. The look
    // arrives as two events, code 6 with 12 and code 7 with -3, and the console line runs in the
    // same feed.
    EXPECT_EQ(fed(script, 0.0), (std::vector<std::pair<int, float>>{{w, 0.0f}, {6, 12.0f}, {7, -3.0f}}));
    EXPECT_EQ(calls, (std::vector<std::string>{"one two"}));
    // The step at 2 s is still to come.
    EXPECT_FALSE(script.finished());
    // A negative step does not run the clock back.
    EXPECT_TRUE(fed(script, -5.0).empty());
    // 0.25 + 0.3 from the first two feeds; the 0.0 and the -5.0 added nothing.
    EXPECT_DOUBLE_EQ(script.clock(), 0.55);
    // The clock reaches 0.55 + 1.5 = 2.05 and passes the last step at 2.
    EXPECT_EQ(fed(script, 1.5), (std::vector<std::pair<int, float>>{{w, 1.0f}}));
    EXPECT_TRUE(script.finished());
    // An empty reference takes the place of the recorder, whose pointer to calls ends with this
    // test. The console is shared and outlives it.
    zv::Console::instance().registerFunction("scripttest", zv::Ref<zv::Function>());
}

TEST(InputScriptTest, AFileThatDoesNotOpenPlaysNothingAndSaysSo) {
    zv::test::TestFolder folder("inputscript");
    zv::test::LogCapture errors(zv::errorLog);
    InputScript script;
    const std::string missing = folder.path("none.script");
    EXPECT_FALSE(script.load(missing));
    EXPECT_TRUE(script.steps().empty());
    // With no steps to play a script counts as finished at once, so a caller waiting for its end
    // does not hang.
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(errors.text(), "input script \"" + missing + "\" does not open; no input is played\n");

    const std::string path = folder.write("Walk.script", "1 down w\n2 up w\n");
    // The file on disk is Walk.script; asking for walk.script must still find it.
    EXPECT_TRUE(script.load(folder.path("walk.script"))) << "the name's case is looked up";
    EXPECT_EQ(script.steps().size(), 2u);
}

} // namespace
