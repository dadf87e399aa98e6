// The rules behind the settings page's choices.

#include "gui/MenuState.h"

#include <gtest/gtest.h>

namespace {

// Covers the pure functions that turn display capabilities and stored values into the entries of
// the settings page. Each takes plain values and returns a result, so no state is shared and the
// tests can run in any order.
TEST(MenuSettingsTest, TheGammaExplanationBreaksAtTheFirstBlankAfterThirtyCharacters) {
    std::u16string text(70, u'x');
    text[12] = text[31] = text[50] = u' ';
    std::u16string expected = text;
    // Of the blanks at 12, 31 and 50 only the one at 31 changes: 12 comes too early, and 50 is
    // just 19 characters past the new break.
    expected[31] = u'\n';
    EXPECT_EQ(zv::wrapGammaExplanation(text), expected);
    // A line break already there starts the next line.
    std::u16string lines = u"short\nline that is long enough to break here and on";
    std::u16string wrapped = zv::wrapGammaExplanation(lines);
    // The search starts at 6 to skip the break already at index 5. The expected one replaces the
    // blank at index 30, after "enough".
    EXPECT_EQ(wrapped.find(u'\n', 6), lines.find(u' ', 30));
    EXPECT_EQ(zv::wrapGammaExplanation(u"tiny text"), u"tiny text");
}

TEST(MenuSettingsTest, AnisotropyAndMultisampleChoices) {
    // The count is the number of powers of two from 1 up to the maximum: 7.9 allows 1, 2 and 4, so
    // three. A maximum of 0 still leaves one choice.
    const std::pair<float, int> counts[] = {{1.0f, 1}, {2.0f, 2},  {8.0f, 4},
                                            {7.9f, 3}, {16.0f, 5}, {0.0f, 1}};
    for (const auto& [maximum, count] : counts)
        EXPECT_EQ(zv::anisotropyChoiceCount(maximum), count) << maximum;
    // The choice is the power of two's exponent. A value just short of one, such as 7.995, still
    // counts as 8, while 3 matches nothing and gives 0.
    const std::pair<float, int> choices[] = {{1.0f, 0}, {2.0f, 1},   {16.0f, 4},
                                             {3.0f, 0}, {7.995f, 3}, {0.0f, 0}};
    for (const auto& [value, choice] : choices)
        EXPECT_EQ(zv::anisotropyChoice(value), choice) << value;
    const std::pair<int, int> samples[] = {{1, 0}, {2, 1}, {4, 2}, {6, 3}, {8, 4}, {16, 5}, {3, 0}, {0, 0}};
    for (const auto& [count, choice] : samples) {
        EXPECT_EQ(zv::multisampleChoice(count), choice) << count;
        // 3 and 0 match no entry and fall to choice 0, which stands for one sample, so they cannot
        // convert back.
        if (count != 3 && count != 0) {
            EXPECT_EQ(zv::multisampleSamples(choice), count);
        }
    }
    EXPECT_EQ(zv::multisampleSamples(7), 16);
}

TEST(MenuSettingsTest, AWindowGetsTheFixedModesOnlyWhenTheDisplayLacksThem) {
    const std::vector<zv::ScreenMode> reported = {{1024, 768, u"1024 x  768 (4:3)"},
                                                  {1920, 1080, u"1920 x 1080 (16:9)"}};
    const auto labels = [](const std::vector<zv::ScreenMode>& modes) {
        std::vector<std::u16string> out;
        for (const auto& m : modes)
            out.push_back(m.label);
        return out;
    };
    EXPECT_EQ(labels(zv::offeredDisplayModes(reported, true, u"(x)")), labels(reported));
    // 1024 x 768 is reported already and is not added twice. Missing modes follow the reported
    // ones and carry the caller's suffix.
    EXPECT_EQ(labels(zv::offeredDisplayModes(reported, false, u"(unsupported)")),
              (std::vector<std::u16string>{u"1024 x  768 (4:3)", u"1920 x 1080 (16:9)",
                                           u" 800 x  600 (unsupported)", u"1280 x 1024 (unsupported)"}));
}

} // namespace
