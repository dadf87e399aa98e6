// The credits file's lines (headings, pictures, blank and plain lines, the
// last line without its line feed), pictures that do not load or whose path
// leaves base/, what input ends the credits and when the text has run out.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "core/LogChannel.h"
#include "gui/CreditState.h"
#include "gui/MenuPicture.h"
#include "render/ImageResource.h"
#include "render/TextureCache.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFolder.h"

namespace {

using zv::CreditEntry;
using zv::CreditState;

// Checks the credits from text to ending. Text in memory is first split into lines with a heading
// flag and a picture path; a credits file is then read from a temporary folder, where each picture
// line ends up with either an image or a text to show. The remaining tests call the rules for
// paths, input and the final scroll position directly, without any credits loaded.
TEST(CreditStateTest, LinesAreHeadingsPicturesBlanksOrText) {
    // The pieces join into one string of seven lines. Cutting a picture line at its last "a" also
    // drops the carriage return after "logo.tga", while "Ada Quill" keeps its own. In "head.tga
    // tail" the last "a" is the one in "tail", which leaves "head.tga ta" as both text and path.
    const std::string text = "#Design\n"
                             "Ada Quill\r\n"
                             "\n"
                             "base/interface/credits/logo.tga\r\n"
                             "#base/interface/credits/head.tga tail\n"
                             "#\n"
                             "last #line.tga";
    const std::vector<CreditEntry> lines = zv::parseCreditsText(text);
    const struct {
        const char* text;
        bool heading;
        const char* picture;
    } expected[] = {
        {"Design", true, ""},
        {"Ada Quill\r", false, ""},
        {"", false, ""},
        {"base/interface/credits/logo.tga", false, "base/interface/credits/logo.tga"},
        // The path ends at the line's last "a".
        {"base/interface/credits/head.tga ta", true, "base/interface/credits/head.tga ta"},
        {"", true, ""},
        // No line feed: plain text, without the heading and picture tests.
        {"last #line.tga", false, ""},
    };
    // Guards the indexing below: with fewer lines than expected, the loop would read past the end
    // of one of the two.
    ASSERT_EQ(lines.size(), std::size(expected));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].text, expected[i].text) << i;
        EXPECT_EQ(lines[i].heading, expected[i].heading) << i;
        EXPECT_EQ(lines[i].picture, expected[i].picture) << i;
    }
    EXPECT_TRUE(zv::parseCreditsText("").empty());
}

TEST(CreditStateTest, PicturesLoadUnderBaseOnlyAndAMissingOneShowsItsPath) {
    zv::test::TestFolder folder("credits", true);
    zv::Ref<zv::ImageResource> image = zv::ImageResource::create(300, 150, 4, 2, true);
    std::memset(image->getData(), 255, image->getDataSize());
    std::filesystem::create_directories("base/interface/credits");
    ASSERT_TRUE(image->write("base/interface/credits/logo.tga"));
    // The same valid picture is also written outside base/, so the refusal below is due to the
    // path and not to a file that is absent. The path with two ".." steps leads to this file too.
    const std::string outside = folder.path("logo.tga");
    ASSERT_TRUE(image->write(outside));
    folder.write("base/language/creditsPC.txt", "#Art\n"
                                                "base/interface/credits/logo.tga\n"
                                                "base/interface/credits/missing.tga\n" +
                                                    outside +
                                                    "\n"
                                                    "base/interface/../../logo.tga\n");
    // The capture has to be in place before parsing, as the refusals are logged while the file is
    // read.
    zv::test::LogCapture errors(zv::errorLog);
    CreditState credits;
    credits.parseCredits(zv::creditsPath);
    const auto& lines = credits.getLines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_TRUE(lines[1].image.isValid());
    // A picture that loaded leaves no text, whereas the three that failed below keep theirs, so
    // something is still shown in their place.
    EXPECT_EQ(lines[1].text, "");
    for (std::size_t i : {2u, 3u, 4u}) {
        EXPECT_TRUE(lines[i].image.isNull()) << i;
        EXPECT_FALSE(lines[i].text.empty()) << i;
        EXPECT_FALSE(lines[i].heading) << i;
    }
    EXPECT_TRUE(errors.contains("picture path refused (not under base/): " + outside)) << errors.text();
    EXPECT_TRUE(errors.contains("picture path refused (not under base/): base/interface/../../logo.tga"));
    // Reading again drops the earlier lines; a file that does not open
    // leaves none.
    credits.parseCredits("base/language/none.txt");
    EXPECT_TRUE(credits.getLines().empty());
    zv::clearTextureCache();
}

TEST(CreditStateTest, ContentPathsStayUnderBase) {
    // Only a whole ".." component is refused, even as the last one: "a..b" is an ordinary folder
    // name. The slash belongs to the prefix, which is why "based/a.tga" fails.
    const struct {
        const char* path;
        bool ok;
    } cases[] = {{"base/interface/a.tga", true}, {"base/a..b/c.tga", true},
                 {"/etc/a.tga", false},          {"base/../a.tga", false},
                 {"base/x/..", false},           {"base\\..\\a.tga", false},
                 {"interface/a.tga", false},     {"", false},
                 {"based/a.tga", false}};
    for (const auto& c : cases)
        EXPECT_EQ(zv::isContentPath(c.path), c.ok) << c.path;
}

TEST(CreditStateTest, KeysAndButtonsEndTheCreditsButPointerAndStickMotionDoNot) {
    // Codes 5 and 39 lie just outside the refused 6 and 38, which pins both edges. A press must
    // reach the full 1.0, as 0.5 on an accepted code does nothing. Codes with bit 24 set are
    // judged by their low part: 34 is refused and 40 accepted, as without the bit.
    const struct {
        std::int32_t code;
        float value;
        bool ends;
    } cases[] = {
        {6, 1.0f, false},
        {7, 1.0f, false},
        {30, 1.0f, false},
        {38, 1.0f, false},
        {5, 1.0f, true},
        {39, 1.0f, true},
        {100, 1.0f, true},
        {100, 0.5f, false},
        {100, 0.0f, false},
        {(1 << 24) | 34, 1.0f, false},
        {(1 << 24) | 40, 1.0f, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CreditState::endsCredits(zv::InputEvent{c.code, c.value}), c.ends)
            << c.code << " " << c.value;
}

TEST(CreditStateTest, TheCreditsEndWhenTheFirstLineHasRisenPastTheTop) {
    // 20 lines of 0.055 at a cell ratio of 1.1: (1 + 1) / 2 above the top.
    EXPECT_FLOAT_EQ(CreditState::endScroll(20, 0.055f, 1.1f), -1.0f);
    // No lines add no height, so (0 + 1) / 2 gives 0.5 and the end lies at -0.5, not at 0.
    EXPECT_FLOAT_EQ(CreditState::endScroll(0, 0.055f, 1.1f), -0.5f);
}

} // namespace
