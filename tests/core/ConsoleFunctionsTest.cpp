/*
 * Runs the built-in console commands as typed lines and checks their replies, their effect on
 * bound variables and the files they write. The fixture swaps the process-wide variable map for
 * one with five variables of its own and swaps it back afterwards. A helper sends one line through
 * execute and update and returns just the text that line produced. The value a variable holds when
 * it is bound becomes its default, so tests change values only after the setup.
 */
#include "core/ConsoleFunctions.h"

#include "core/ConsoleVariable.h"
#include "tests/support/TestFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using zv::Console;

using zv::test::readBytes;

// A console of its own and a variable map holding only the test's variables.
class ConsoleFunctionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // saved starts empty, so the swap empties the global map and keeps the program's variables
        // aside. The bindings below hold addresses of fixture members, which is why TearDown must
        // swap back before the fixture is destroyed.
        saved.swap(zv::consoleVariables);
        zv::bindConsoleVariable("gui.repeat", &repeat);
        zv::bindConsoleVariable("ai.debug", &debug);
        zv::bindConsoleVariable("ai.avoid", &avoid);
        zv::bindConsoleVariable("player.name", &name);
        zv::bindConsoleVariable("time.scale", &scale);
        // The test's name is part of the path, so tests running side by side do not share a
        // folder.
        folder = std::filesystem::temp_directory_path() /
                 ("console-functions-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                  "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        saved.swap(zv::consoleVariables);
        std::filesystem::remove_all(folder);
    }

    // Runs one line through the console and answers the reply it appended.
    std::string reply(const std::string& line) {
        // Emptied first, so that what is found afterwards comes from this line alone.
        console.setOutput("");
        EXPECT_TRUE(console.execute(line)) << line;
        // The output is read only once the console is open and updated; execute by itself is not
        // relied on to show the text.
        console.setOpen(true);
        console.update();
        const std::string& out = console.output();
        EXPECT_TRUE(out.ends_with('\n')) << line;
        // Drops the closing line end, so a command without a reply, such as a successful set,
        // gives an empty string. If the output were empty, the length would wrap to the largest
        // value and substr would still return an empty string.
        return out.substr(0, out.size() - 1);
    }

    zv::ConsoleVariableMap saved;
    Console console;
    float repeat = 0.1f;
    bool debug = false;
    float avoid = 2.5f;
    // Two words, because text values end at the first space: this one prints as nobody, and
    // setting it to two words stores only two.
    std::string name = "nobody here";
    double scale = 1.0;
    std::filesystem::path folder;
};

TEST_F(ConsoleFunctionsTest, GetAndSetReplies) {
    // The rows share one console and run in order, so later ones depend on earlier ones: after
    // ai.avoid is set to 4, get shows 4 beside the default 2.5. get takes the rest of the line as
    // the name, while set splits it at the first space and without a value answers like get.
    const std::pair<const char*, const char*> cases[] = {
        {"get gui.repeat", "gui.repeat=0.1   default: 0.1"},
        {"get ", "Invalid command. Proper format: get [variable]"},
        {"get", "Invalid command. Proper format: get [variable]"},
        {"get nosuch", "Invalid variable 'nosuch'"},
        {"get gui.repeat extra", "Invalid variable 'gui.repeat extra'"},
        {"get player.name", "player.name=nobody   default: nobody"},
        {"set gui.repeat", "gui.repeat=0.1   default: 0.1"},
        {"set", "Invalid variable ''"},
        {"set nosuch 3", "Invalid variable 'nosuch'"},
        {"set nosuch", "Invalid variable 'nosuch'"},
        {"set ai.avoid 4", ""},
        {"get ai.avoid", "ai.avoid=4   default: 2.5"},
        {"set ai.avoid ", ""}, // an empty value text changes nothing
        {"get ai.avoid", "ai.avoid=4   default: 2.5"},
        {"set player.name two words", ""},
        {"get player.name", "player.name=two   default: nobody"},
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(reply(line), expected) << line;
    // Looks at the bound members themselves, as a reply alone would not prove that set wrote
    // through to them.
    EXPECT_EQ(avoid, 4.0f);
    EXPECT_EQ(name, "two");
}

TEST_F(ConsoleFunctionsTest, ListingVariablesAndFunctions) {
    // The list is sorted by name, not by order of binding: gui.repeat was bound first but comes
    // third.
    EXPECT_EQ(reply("vars"), "ai.avoid\nai.debug\ngui.repeat\nplayer.name\ntime.scale");
    EXPECT_EQ(reply("vars ai."), "ai.avoid\nai.debug");
    // The filter is longer than the name ai.debug that it begins with, and must match nothing.
    EXPECT_EQ(reply("vars ai.debug.more.than.any"), "");
    EXPECT_EQ(reply("vars zz"), "");
    EXPECT_EQ(reply("functions vars"), "vars\nvars.dump\nvars.dump-changed\nvars.reset");
    EXPECT_EQ(reply("functions fr"), "framebenchmark");
}

TEST_F(ConsoleFunctionsTest, ClearLeavesTwoLineEnds) {
    console.setOutput("lots\nof\ntext\n");
    // Does not go through reply, which would strip a line end; here the exact remaining text
    // matters.
    console.execute("clear");
    console.setOpen(true);
    console.update();
    EXPECT_EQ(console.output(), "\n\n");
    EXPECT_EQ(console.countOutputLines(), 2u);
}

TEST_F(ConsoleFunctionsTest, PrintResetAndFrameBenchmark) {
    // Only the first space after the command separates it from its text; further spaces, including
    // the one at the end, are kept.
    EXPECT_EQ(reply("print  some  text "), " some  text ");
    // Changed directly and not by set, so the reset must restore defaults however a value came to
    // differ.
    avoid = 9.0f;
    debug = true;
    EXPECT_EQ(reply("vars.reset whatever"), "All variables reset to default values");
    EXPECT_EQ(avoid, 2.5f);
    EXPECT_FALSE(debug);
    EXPECT_EQ(reply("framebenchmark now"), "Framebenchmark is disabled in this build");
}

TEST_F(ConsoleFunctionsTest, DumpFiles) {
    const std::string all = (folder / "all.txt").string();
    const std::string changed = (folder / "changed.txt").string();
    avoid = 3.0f;
    name = "someone else";
    EXPECT_EQ(reply("vars.dump " + all), "File saved");
    EXPECT_EQ(readBytes(all), "ai.avoid=3\tdefault: 2.5\n"
                             "ai.debug=0\tdefault: 0\n"
                             "gui.repeat=0.1\tdefault: 0.1\n"
                             "player.name=someone\tdefault: nobody\n"
                             "time.scale=1\tdefault: 1\n");
    EXPECT_EQ(reply("vars.dump-changed " + changed), "File saved");
    // Only the two variables changed above differ from their defaults, so the other three are left
    // out.
    EXPECT_EQ(readBytes(changed), "ai.avoid=3\tdefault: 2.5\nplayer.name=someone\tdefault: nobody\n");

    // Right after a reset nothing differs: the file is emptied.
    reply("vars.reset");
    EXPECT_EQ(reply("vars.dump-changed " + changed), "File saved");
    // With nothing to list, the file written before is cut to zero length but not deleted.
    EXPECT_TRUE(std::filesystem::exists(changed));
    EXPECT_EQ(readBytes(changed), "");

    EXPECT_EQ(reply("vars.dump"), "Invalid command. Proper format: dump-vars [filepath]");
    EXPECT_EQ(reply("vars.dump-changed"), "Invalid command. Proper format: dump-changed-vars [filepath]");
    // The parent folders do not exist and the command does not create them, so opening the file
    // fails.
    const std::string missing = (folder / "no" / "such" / "folder.txt").string();
    EXPECT_EQ(reply("vars.dump " + missing), "Failed to open file '" + missing + "'");
    // A file that opens but cannot take the text is not reported as saved.
    if (std::filesystem::exists("/dev/full")) {
        // On Linux this device can be opened, but writes to it fail as if the disk were full.
        // Buffered output may meet that error only when it is flushed, so a successful open is not
        // enough to report the file as saved.
        EXPECT_EQ(reply("vars.dump /dev/full"), "Failed to write file '/dev/full'");
    }
}

TEST_F(ConsoleFunctionsTest, HelpTexts) {
    const std::pair<const char*, const char*> cases[] = {
        {"set", "Sets the value of a console variable.\nUsage: set [varname] [value]"},
        {"get", "Prints the value of a console variable.\nUsage: get [varname]"},
        {"vars",
         "Lists all console variables or all console variables beginning with a given substring (example: "
         "\"vars ai.\" lists variables that start with \"ai.\").\nUsage: vars [string] or vars"},
        {"clear", "Clears the console.\nUsage: clear"},
        {"print", "Prints a text string to the console.\nUsage: print [string]"},
        {"functions",
         "Lists all console functions or all console functions beginning with a given substring "
         "(example: \"functions ai.\" lists functions that start with \"ai.\").\nUsage: functions "
         "[string] or functions"},
        {"vars.reset", "Resets all console variables to their hard-coded defaults."},
        {"vars.dump", "Dumps all console variables, their values, and default values to a file.\nUsage: "
                      "vars.dump [file path]"},
        {"vars.dump-changed",
         "Dumps the values and defaults of any console variables that have changed to a file "
         "(checks current values against default values).\nUsage: vars.dump-changed [file "
         "path]"},
        {"framebenchmark", "Performs a framebenchmark of the current scene.\nUsage: framebenchmark"},
    };
    for (const auto& [name, text] : cases) {
        zv::Function* function = console.findFunction(name);
        // Must be an ASSERT, because the next statement dereferences the pointer.
        ASSERT_NE(function, nullptr) << name;
        EXPECT_EQ(function->help(), text) << name;
    }
    // A question mark after the name prints the same help text through the console.
    EXPECT_EQ(reply("get?"), "Prints the value of a console variable.\nUsage: get [varname]");
}

} // namespace
