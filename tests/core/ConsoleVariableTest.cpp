/*
 * Checks how console variables turn values into text and back, and how names are bound to them.
 * bindConsoleVariable() keeps the variable's address and its value at that moment as the default,
 * enters the binding in the global map and returns a counted handle; findConsoleVariable() looks
 * the name up there. No fixture restores the map, so bindings outlive their test. That is why the
 * bound variables are static and each test uses names of its own under "test.cvar.".
 */
#include "core/ConsoleVariable.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ConsoleVariableTest, ValueAndDefaultTextsResetAndIsDefault) {
    static float speed = 2.5f;
    auto handle = zv::bindConsoleVariable("test.cvar.speed", &speed);
    ASSERT_TRUE(handle.isValid());
    // Written directly, not through the handle. The binding reads the variable itself, so
    // valueString() shows 4 while the default stays at the 2.5 found when binding.
    speed = 4.0f;
    zv::ConsoleVariableBase* variable = zv::findConsoleVariable("test.cvar.speed");
    ASSERT_EQ(variable, handle.get());
    EXPECT_EQ(variable->valueString(), "4");
    EXPECT_EQ(variable->defaultString(), "2.5");
    EXPECT_FALSE(variable->isDefault());
    variable->reset();
    EXPECT_EQ(speed, 2.5f);
    EXPECT_TRUE(variable->isDefault());
}

TEST(ConsoleVariableTest, FloatTextsUseSixSignificantDigits) {
    // Trailing zeros are dropped, and the exponent form starts where six digits no longer reach:
    // 123456 stays plain while 1234567 is rounded to 1.23457e+06. On the small side 0.0001 is
    // still plain and 0.00001 becomes 1e-05.
    const std::vector<std::pair<double, const char*>> cases = {
        {0.1, "0.1"},   {100, "100"},       {0.0001, "0.0001"},      {3000, "3000"},
        {-0.1, "-0.1"}, {0.00001, "1e-05"}, {123456, "123456"},      {1234567, "1.23457e+06"},
        {1e6, "1e+06"}, {0, "0"},           {1.0 / 3.0, "0.333333"}, {-2.5e-7, "-2.5e-07"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(zv::consoleValueText(static_cast<float>(value)), text) << value;
        EXPECT_EQ(zv::consoleValueText(value), text) << value; // time.scale is a double
    }
    EXPECT_EQ(zv::consoleValueText(-4), "-4");
    // Above the range of a 32-bit int, so it would come out wrong if unsigned values were
    // converted through int.
    EXPECT_EQ(zv::consoleValueText(4000000000u), "4000000000");
    EXPECT_EQ(zv::consoleValueText(true), "1");
    EXPECT_EQ(zv::consoleValueText(false), "0");
    // A string's text is its first word without the blanks before it; a string of blanks gives an
    // empty text.
    EXPECT_EQ(zv::consoleValueText(std::string("  two words")), "two");
    EXPECT_EQ(zv::consoleValueText(std::string("   ")), "");
}

// Applies text to a variable that is never entered in the map and returns the result. Getting
// start back means that the text was refused.
template <class T> T setFrom(T start, const char* text) {
    T value = start;
    zv::ConsoleVariable<T> variable(&value);
    variable.setFromString(text);
    return value;
}

TEST(ConsoleVariableTest, SettingFromTextTakesTheLeadingValueOrNothing) {
    EXPECT_EQ(setFrom(1.0f, "12abc"), 12.0f);
    EXPECT_EQ(setFrom(1.0f, "abc"), 1.0f);
    EXPECT_EQ(setFrom(1.0f, "  -1.5e2x"), -150.0f);
    EXPECT_EQ(setFrom(1.0f, "+.5"), 0.5f);
    // An exponent without digits is left out and the 3 before it still counts, whereas a lone
    // point holds no digit and changes nothing.
    EXPECT_EQ(setFrom(1.0f, "3e"), 3.0f);
    EXPECT_EQ(setFrom(1.0f, "."), 1.0f);
    EXPECT_EQ(setFrom(1.0f, ""), 1.0f);
    EXPECT_EQ(setFrom(1.0f, "1e99"), 1.0f); // does not fit a float
    EXPECT_EQ(setFrom(1.0, "0.25 seconds"), 0.25);

    EXPECT_EQ(setFrom(5, " 42abc"), 42);
    EXPECT_EQ(setFrom(5, "-7"), -7);
    EXPECT_EQ(setFrom(5, "x1"), 5);
    // Too large for an int: the old value stays, it is not clamped to the limit.
    EXPECT_EQ(setFrom(5, "99999999999"), 5);
    EXPECT_EQ(setFrom(5u, "+8"), 8u);
    EXPECT_EQ(setFrom(5u, "-1"), 5u); // no wrap to a huge count

    // A bool accepts only 0 and 1. Each refused text starts from the opposite of what a looser
    // reading would give, so an unchanged value proves the refusal.
    EXPECT_EQ(setFrom(false, "2"), false);
    EXPECT_EQ(setFrom(false, "true"), false);
    EXPECT_EQ(setFrom(true, "false"), true);
    EXPECT_EQ(setFrom(false, "1"), true);
    EXPECT_EQ(setFrom(true, " 0"), false);

    EXPECT_EQ(setFrom(std::string("old"), "two words"), "two");
    // Blanks hold no word, so the old string is kept rather than emptied.
    EXPECT_EQ(setFrom(std::string("old"), " \t "), "old");
}

TEST(ConsoleVariableTest, BoolSetFromOneShowsOne) {
    static bool flag = false;
    auto handle = zv::bindConsoleVariable("test.cvar.flag", &flag);
    handle->setFromString("2");
    EXPECT_FALSE(flag);
    handle->setFromString("1");
    EXPECT_TRUE(flag);
    EXPECT_EQ(handle->valueString(), "1");
}

TEST(ConsoleVariableTest, StringShowsAndKeepsItsFirstWord) {
    static std::string name = "two words";
    auto handle = zv::bindConsoleVariable("test.cvar.name", &name);
    // The variable still holds both words; only its text is cut at the blank. Setting it below
    // stores the first word alone.
    EXPECT_EQ(handle->valueString(), "two");
    EXPECT_EQ(handle->defaultString(), "two");
    handle->setFromString("new value");
    EXPECT_EQ(name, "new");
    EXPECT_FALSE(handle->isDefault());
}

TEST(ConsoleVariableTest, RebindingANameReachesOnlyTheLatestVariable) {
    static float first = 1.0f;
    static float second = 2.0f;
    auto firstHandle = zv::bindConsoleVariable("test.cvar.twice", &first);
    auto secondHandle = zv::bindConsoleVariable("test.cvar.twice", &second);
    zv::findConsoleVariable("test.cvar.twice")->setFromString("9");
    EXPECT_EQ(second, 9.0f);
    EXPECT_EQ(first, 1.0f);
    // The first binding lives on through its own handle.
    EXPECT_EQ(firstHandle.useCount(), 1);
    EXPECT_EQ(firstHandle->valueString(), "1");
    EXPECT_EQ(secondHandle.useCount(), 2);
}

TEST(ConsoleVariableTest, NullPointerRegistersNothing) {
    // The type has to be spelled out, since it cannot be deduced from nullptr.
    auto handle = zv::bindConsoleVariable<int>("test.cvar.null", nullptr);
    EXPECT_TRUE(handle.isNull());
    EXPECT_EQ(zv::findConsoleVariable("test.cvar.null"), nullptr);
}

TEST(ConsoleVariableTest, NamesAreOrderedByteWise) {
    static int a = 0, b = 0, c = 0, d = 0;
    zv::bindConsoleVariable("test.cvar.order.debug.anim", &c);
    zv::bindConsoleVariable("test.cvar.order.debug", &b);
    zv::bindConsoleVariable("test.cvar.order.avoid", &a);
    zv::bindConsoleVariable("test.cvar.order.Zed", &d);
    std::vector<std::string> names;
    // The map also holds what other tests have bound, so only names with this test's prefix are
    // kept. The prefix is 16 characters long, which is what substr(16) cuts off.
    for (const auto& [name, variable] : zv::consoleVariables)
        if (name.rfind("test.cvar.order.", 0) == 0)
            names.push_back(name.substr(16));
    // Capitals sort before small letters, so Zed comes first, and a name comes before longer names
    // that begin with it.
    EXPECT_EQ(names, (std::vector<std::string>{"Zed", "avoid", "debug", "debug.anim"}));
}

} // namespace
