/*
 * Checks how startup turns a command line into switches, a level path, a first state and a base
 * directory, along with the text helpers. The parsed options are globals, so a case calls
 * resetSwitches before parse, or it would inherit what an earlier command line left behind. parse
 * puts a program name in front of the given arguments, as a real argv has. chooseStartState takes
 * no arguments, so its answer depends on what the parse left in the globals.
 */
#include "core/Startup.h"
#include "core/Kernel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every switch back to its start value, so each case starts clean.
void resetSwitches() {
    zv::lowResTextures = false;
    zv::textureCacheEnabled = true;
    zv::autoClose = false;
    zv::makeGunName.clear();
    zv::makeCage = false;
    zv::buildTranslation = false;
    zv::openAutomateInitText.clear();
    zv::levelToLoad.clear();
}

// args is a copy because argv needs writable characters. Its strings end with this call, so the
// pointers must not be used after it.
void parse(std::vector<std::string> args) {
    std::vector<char*> argv;
    static char name[] = "cindervale";
    argv.push_back(name);
    for (auto& a : args)
        argv.push_back(a.data());
    zv::parseOptions(static_cast<int>(argv.size()), argv.data());
}

// One command line and the state expected after it; the rows below fill these fields in order.
struct OptionCase {
    std::vector<std::string> args;
    std::string level;
    std::string start;
    bool lowRes;
    bool cache;
    std::string openAutomate;
    std::string makeGun;
};

TEST(StartupTest, OptionsLevelPathsAndStartState) {
    // A level path gets base/level/ in front unless it already contains that, even inside
    // mybase/level/. Option names are matched by case, so -LOWRES becomes a level. A level
    // outranks -openautomate in choosing the start state, and the last of two levels wins. Without
    // a value, -makegun is taken as a level but -openautomate is not.
    const OptionCase cases[] = {
        {{}, "", "MenuState", false, true, "", ""},
        {{"levels\\tst\\a.hab"}, "base/level/levels/tst/a.hab", "LoadingState", false, true, "", ""},
        {{"base\\level\\x\\y.hab"}, "base/level/x/y.hab", "LoadingState", false, true, "", ""},
        {{"mybase/level/x.hab"}, "mybase/level/x.hab", "LoadingState", false, true, "", ""},
        {{"-LOWRES"}, "base/level/-LOWRES", "LoadingState", false, true, "", ""},
        {{"-lowres"}, "", "MenuState", true, false, "", ""},
        {{"-nocache"}, "", "MenuState", false, false, "", ""},
        {{"-openautomate", "X", "-lowres"}, "", "BenchMarkState", true, false, "X", ""},
        {{"-openautomate", "X", "a.hab"}, "base/level/a.hab", "LoadingState", false, true, "X", ""},
        {{"-openautomate"}, "", "MenuState", false, true, "", ""},
        {{"-makegun", "luger"}, "", "MenuState", false, true, "", "luger"},
        {{"-makegun"}, "base/level/-makegun", "LoadingState", false, true, "", ""},
        {{"a.hab", "b.hab"}, "base/level/b.hab", "LoadingState", false, true, "", ""},
    };
    for (const auto& c : cases) {
        resetSwitches();
        parse(c.args);
        std::string label = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(zv::levelToLoad, c.level) << label;
        EXPECT_EQ(zv::chooseStartState(), c.start) << label;
        EXPECT_EQ(zv::lowResTextures, c.lowRes) << label;
        EXPECT_EQ(zv::textureCacheEnabled, c.cache) << label;
        EXPECT_EQ(zv::openAutomateInitText, c.openAutomate) << label;
        EXPECT_EQ(zv::makeGunName, c.makeGun) << label;
    }
    resetSwitches();
    // These switches take no value and must not be mistaken for level paths.
    parse({"-autoclose", "-makecage", "-buildtranslation"});
    EXPECT_TRUE(zv::autoClose);
    EXPECT_TRUE(zv::makeCage);
    EXPECT_TRUE(zv::buildTranslation);
    EXPECT_TRUE(zv::levelToLoad.empty());
    resetSwitches();
}

TEST(StartupTest, FixedStepTakesOnlyAPositiveNumberUpToOneSecond) {
    // 1 is still accepted and 2 is too large; 0.05x is refused for the text after the number. A
    // refused value leaves the step at 0.
    const struct {
        const char* value;
        double step;
    } cases[] = {{"0.05", 0.05}, {"1", 1.0}, {"0", 0.0}, {"-0.1", 0.0}, {"2", 0.0}, {"0.05x", 0.0}, {"", 0.0}};
    for (const auto& c : cases) {
        resetSwitches();
        // resetSwitches does not touch this global. Without this line the refused "0" would still
        // show the 1.0 accepted just before it.
        velk::Kernel::fixedStep = 0.0;
        parse({"-fixedstep", c.value});
        EXPECT_DOUBLE_EQ(velk::Kernel::fixedStep, c.step) << c.value;
        // Even a refused value belongs to the option and must not be read as a level.
        EXPECT_TRUE(zv::levelToLoad.empty()) << c.value;
    }
    velk::Kernel::fixedStep = 0.0;
    resetSwitches();
}

TEST(StartupTest, SplitCommandLine) {
    char text[] = "  -lowres\t\"my level.hab\" x";
    char* argv[zv::maxArguments] = {};
    int argc = zv::splitCommandLine(text, argv);
    // Four words plus the program name in slot 0; the leading blanks produce no empty argument.
    ASSERT_EQ(argc, 5);
    EXPECT_STREQ(argv[0], zv::programArgumentName);
    EXPECT_STREQ(argv[1], "-lowres");
    EXPECT_STREQ(argv[2], "my"); // quotes never group words
    EXPECT_STREQ(argv[3], "level.hab");
    EXPECT_STREQ(argv[4], "x");

    char empty[] = "";
    EXPECT_EQ(zv::splitCommandLine(empty, argv), 1);

    // Room for 31 arguments; further ones are dropped.
    std::string many;
    for (int i = 0; i < 40; ++i)
        many += "a ";
    // Forty words and the program name exceed the array, so the count stops at its size.
    EXPECT_EQ(zv::splitCommandLine(many.data(), argv), zv::maxArguments);
}

TEST(StartupTest, BaseDirectory) {
    zv::initBaseDirectory("C:\\games\\cv\\cindervale.exe");
    EXPECT_EQ(zv::baseDirectory, "C:/games/cv");
    zv::initBaseDirectory("/opt/cindervale/bin/cindervale");
    EXPECT_EQ(zv::baseDirectory, "/opt/cindervale/bin");
    zv::initBaseDirectory("cindervale");
    // With no separator there is no folder to cut out, and the text stays whole.
    EXPECT_EQ(zv::baseDirectory, "cindervale");
    // The running executable: a real folder, no length limit.
    zv::initBaseDirectory();
    // The real path depends on the machine, so only its general form is checked.
    EXPECT_FALSE(zv::baseDirectory.empty());
    EXPECT_EQ(zv::baseDirectory.find('\\'), std::string::npos);
}

TEST(StartupTest, TextHelpers) {
    // '[' directly follows 'Z' in ASCII, so it would change if the upper bound of the letter range
    // were one too high.
    std::string s = "A\\b\\C:Z[";
    zv::toForwardSlashes(s);
    EXPECT_EQ(s, "A/b/C:Z[");
    zv::toLowerCase(s);
    EXPECT_EQ(s, "a/b/c:z[");

    std::u16string wide;
    // As a signed byte 0xE9 is -23, which widens to 0xFFE9.
    zv::toWide(wide, std::string("a\xE9", 2));
    EXPECT_EQ(wide, (std::u16string{u'a', char16_t(0xFFE9)})); // bytes are taken as signed
    std::string narrow;
    // 0x20AC loses its high byte and becomes 0xAC, while 0xFFE9 gives back the original 0xE9.
    zv::toNarrow(narrow, std::u16string{u'a', char16_t(0x20AC), char16_t(0xFFE9)});
    EXPECT_EQ(narrow, std::string("a\xAC\xE9", 3)); // the low byte of every code unit
}

} // namespace
