/*
 * Checks the lookup of input names in both directions: text to number, number back to text, and
 * number to display wording. A code carries the input's index in its low bits and the pad number
 * from bit 24 upwards, so one pad input repeats on four pads with different codes. Misses are part
 * of the contract: an unknown name gives -1 and a line on the debug channel, a nameless code gives
 * a tilde and its number, and display lookups give an empty string.
 */
#include "core/KeyNames.h"

#include <gtest/gtest.h>

#include <iostream>

#include "InputTranslations.h"
#include "core/InputTranslator.h"
#include "core/LogChannel.h"

namespace {

using zv::padInputCode;

TEST(KeyNamesTest, NamesGiveTheirCodes) {
    struct Case {
        const char* name;
        int code;
    };
    // The lookup is case-sensitive, so "LShift" fails while "lshift" works. The negative rows sit
    // one past the end of a range: buttons stop at 18, axes at 7, pads at 3. joy0_hatUp needs no
    // padInputCode because pad 0 adds nothing to the index.
    const Case cases[] = {
        {"lshift", 163},
        {"a", 91},
        {"z", 116},
        {"0", 68},
        {"kp9", 127},
        {"f1", 144},
        {"f12", 155},
        {"`", 90},
        {"]", 87},
        {"'", 59},
        {"space", 53},
        {"esc", 52},
        {"escape", 52},
        {"enter", 50},
        {"return", 50},
        {"left", 138},
        {"leftMouse", 1},
        {"mouseYAxis", 7},
        {"mouse5", 9},
        {"joy0_btn0", 10},
        {"joy0_btn18", 28},
        {"joy2_axis3", padInputCode(33, 2)},
        {"joy1_axis7", padInputCode(37, 1)},
        {"joy3_hatDownRight", padInputCode(46, 3)},
        {"joy0_hatUp", 39},
        {"LShift", -1},
        {"joy0_btn19", -1},
        {"joy0_axis8", -1},
        {"joy4_btn0", -1},
        {"f13", -1},
        {"", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zv::keyCodeOfName(c.name), c.code) << c.name;
}

TEST(KeyNamesTest, TableHoldsKeyboardMouseAndFourPads) {
    const zv::KeyNameTable& names = zv::buildKeyNameTables();
    EXPECT_EQ(names.size(), 235u);
    int pads[4] = {};
    for (const auto& [name, code] : names)
        if (name.rfind("joy", 0) == 0)
            ++pads[static_cast<unsigned>(code) >> 24];
    // 35 names per pad: buttons 0 to 18 on indices 10 to 28, eight axes on 30 to 37 and eight hat
    // directions on 39 to 46. Indices 29 and 38 are gaps.
    for (int p = 0; p < 4; ++p)
        EXPECT_EQ(pads[p], 35) << "pad " << p;

    // Every name reads back from its code, except the second spelling of a
    // code with two names.
    for (const auto& [name, code] : names) {
        std::string back = zv::keyNameOfCode(code);
        if (name == "return" || name == "escape")
            EXPECT_EQ(back, name == "return" ? "enter" : "esc");
        else
            EXPECT_EQ(back, name);
    }

    // Filling a caller's table replaces what it held, so the stale entry has to vanish rather than
    // bring the count to 236.
    zv::KeyDisplayTable copy{{"stale", u"x"}};
    zv::buildKeyNameTables(&copy);
    EXPECT_EQ(copy.size(), 235u);
    EXPECT_EQ(copy.count("stale"), 0u);
}

TEST(KeyNamesTest, CodesWithoutNamesGetATilde) {
    EXPECT_EQ(zv::keyNameOfCode(50), "enter");
    EXPECT_EQ(zv::keyNameOfCode(52), "esc");
    EXPECT_EQ(zv::keyNameOfCode(10), "joy0_btn0");
    EXPECT_EQ(zv::keyNameOfCode(49), "~49");
    EXPECT_EQ(zv::keyNameOfCode(29), "~29");
    // Index 38 on pad 1 is 1 * 16777216 + 38 = 16777254; the fallback prints the whole code, pad
    // bits included.
    EXPECT_EQ(zv::keyNameOfCode(padInputCode(38, 1)), "~16777254");
    EXPECT_EQ(zv::keyNameOfCode(-1), "~-1");
    EXPECT_TRUE(zv::keyCodeDisplayText(49).empty());
}

TEST(KeyNamesTest, DisplayTexts) {
    struct Case {
        int code;
        std::u16string text;
    };
    // Button and axis texts count from the start of their own range: 14 - 10 gives "Gamepad 4" and
    // 32 - 30 gives "Axis 2", with the pad number dropped. A hat direction shows its raw name
    // here, unlike in padButtonName.
    const Case cases[] = {
        {91, u"a"},
        {68, u"0"},
        {118, u"num0"},
        {144, u"f1"},
        {64, u","},
        {53, u"Space bar"},   // translated
        {163, u"Left Shift"}, // translated
        {4, u""},             // translated, but the table has no text
        {49, u""},            // no name
        {padInputCode(14, 1), u"Gamepad 4"},
        {padInputCode(32, 2), u"Axis 2"},
        {padInputCode(39, 3), u"joy3_hatUp"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zv::keyCodeDisplayText(c.code), c.text) << c.code;
    // "return" is a valid name for code 50, yet it has no display text of its own; the result is
    // the same as for an unknown name.
    EXPECT_EQ(zv::keyDisplayText("return"), u"");
    EXPECT_EQ(zv::keyDisplayText("nothing"), u"");
}

TEST(KeyNamesTest, GenericAndXboxPadNames) {
    struct Case {
        int code;
        std::u16string generic;
        std::u16string xbox;
    };
    // Codes that aren't pad inputs fall through to their ordinary display text in both functions,
    // as 91 and 1 show. Index 20 has no Xbox wording and keeps the generic one, while 19 comes out
    // empty. Pad 4 is out of range, so even a valid button index gives nothing.
    const Case cases[] = {
        {padInputCode(14, 1), u"Gamepad 4", u"Left Bumper"},
        {10, u"Gamepad 0", u"A Button"},
        {19, u"Gamepad 9", u""}, // the right stick's press: no text in the table
        {20, u"Gamepad 10", u"Gamepad 10"},
        {41, u"D-pad Left", u"D-pad Left"},
        {padInputCode(43, 3), u"D-pad Up-Left", u"D-pad Up-Left"},
        {32, u"Axis 2", u"L/R-Trigger"},
        {padInputCode(33, 2), u"Axis 3", u"R-Stick Vert"},
        {padInputCode(34, 1), u"Axis 4", u"R-Stick Horz"},
        {30, u"Axis 0", u"L-Stick Horz"},
        {35, u"Axis 5", u"Axis 5"},
        {91, u"a", u"a"},
        {1, u"Left Mouse", u"Left Mouse"},
        {29, u"", u""},
        {padInputCode(10, 4), u"", u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zv::padButtonName(c.code), c.generic) << c.code;
        EXPECT_EQ(zv::xboxButtonName(c.code), c.xbox) << c.code;
    }
}

TEST(KeyNamesTest, UnknownNameWritesOneDebugLine) {
    // This style starts the child by running the test program anew instead of only forking, so
    // streams and threads from earlier tests don't carry over into it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in the child process, so the stream added to the global debugLog never
    // reaches the parent's channel. The exit code reports the lookup result, and the anchored
    // pattern rejects extra output on stderr.
    EXPECT_EXIT(
        {
            zv::debugLog.addStream(&std::cerr);
            std::exit(zv::keyCodeOfName("LShift") == -1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "^can't find key 'LShift'\n$");
}

} // namespace
