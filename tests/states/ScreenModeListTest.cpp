// The screen modes offered for the display's mode sizes.

#include "states/SDLBootState.h"

#include <gtest/gtest.h>

namespace {

TEST(ScreenModeListTest, ModesAreLabelledGroupedByAspectAndKeptOnce) {
    const std::vector<std::pair<int, int>> sizes = {{1920, 1080}, {640, 480},   {1280, 1024},
                                                    {800, 600},   {1920, 1080}, {1680, 1050},
                                                    {1280, 600},  {1366, 768},  {1024, 768}};
    std::vector<std::u16string> labels;
    for (const zv::ScreenMode& m : zv::buildScreenModeList(sizes))
        labels.push_back(m.label);
    EXPECT_EQ(labels,
              (std::vector<std::u16string>{u" 800 x  600 (4:3)", u"1024 x  768 (4:3)", u"1680 x 1050 (16:10)",
                                           u"1920 x 1080 (16:9)", u"1366 x  768 (16:9)", u"1280 x 1024 (5:4)",
                                           u"1280 x  600"}));
}

} // namespace
