// The widget gallery draws every widget headless; its screenshot must show
// ink inside each widget's text and rectangle, and the input it drives
// through the toolkit must have moved the focus, opened the combo box,
// stepped the slider and scrolled the scrolling window.

#include "tests/support/TestFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Screenshot {
    int width = 0, height = 0;
    std::vector<unsigned char> bgr; // rows bottom up

    bool read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        unsigned char header[18] = {};
        if (!in.read(reinterpret_cast<char*>(header), sizeof header) || header[2] != 2 || header[16] != 24)
            return false;
        width = header[12] | header[13] << 8;
        height = header[14] | header[15] << 8;
        bgr.resize(static_cast<std::size_t>(width) * height * 3);
        return static_cast<bool>(in.read(reinterpret_cast<char*>(bgr.data()), static_cast<std::streamsize>(bgr.size())));
    }
    // Pixels clearly brighter than the gallery's dark blue background.
    int inkIn(int x0, int y0, int x1, int y1) const {
        int ink = 0;
        for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(width, x1); ++x) {
                const unsigned char* p = &bgr[(static_cast<std::size_t>(height - 1 - y) * width + x) * 3];
                ink += p[2] > 110 || p[1] > 110 || p[0] > 140;
            }
        return ink;
    }
};

TEST(GalleryTest, EveryWidgetShowsAndTakesItsInput) {
    zv::test::TestFolder folder("gallery");
    const std::string shot = folder.path("gallery.tga"), rects = folder.path("rects.txt");
    const std::string command = std::string("SDL_VIDEODRIVER=offscreen \"") + CINDERVALE_WIDGET_GALLERY + "\" \"" +
                                CINDERVALE_BUILD_DIR + "\" \"" + shot + "\" \"" + rects + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0);
    Screenshot image;
    ASSERT_TRUE(image.read(shot));
    EXPECT_EQ(image.width, 800);

    std::ifstream in(rects);
    std::string line;
    int checked = 0;
    while (std::getline(in, line)) {
        const std::size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        const std::string name = line.substr(0, tab);
        std::istringstream values(line.substr(tab + 1));
        std::vector<int> v;
        for (int x = 0; values >> x;)
            v.push_back(x);
        if (v.size() == 1) {
            EXPECT_EQ(v[0], 1) << name;
        } else {
            ASSERT_EQ(v.size(), 4u) << line;
            EXPECT_GT(image.inkIn(v[0], v[1], v[2], v[3]), 15) << name;
            ++checked;
        }
    }
    EXPECT_GE(checked, 18);
    // Nothing but the background and the pointer in the empty lower left.
    EXPECT_EQ(image.inkIn(5, 540, 280, 595), 0);
}

} // namespace
