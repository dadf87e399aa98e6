// Briefing slide shows: the reader, the timing of slides and sounds, layer
// fades and the caption texts. No GL here: the tests run in an empty folder,
// so pictures, sounds and fonts are absent and only the logic runs.

#include "gui/SlideShow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/LogChannel.h"
#include "core/TextHash.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFolder.h"

namespace {

using zv::gui::SlideLayer;

// The error channel without the toolkit's complaints about the pictures and
// fonts this empty folder does not have.
std::string errorsOf(const zv::test::LogCapture& log) {
    // Goes through the log line by line and keeps each line's newline, so the result can be
    // compared with whole messages. A last line without a newline is kept too.
    std::string text = log.text(), kept;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
        // rfind with position 0 can only match at the start of the line, so a message that merely
        // mentions these words further on is kept.
        if (line.rfind("Failed to open image", 0) != 0)
            kept += line;
        // At the last line end is npos, and npos + 1 would wrap to 0 and start over without end,
        // so the position is set to the end of the text instead.
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return kept;
}
using zv::gui::SlideShow;

class SlideShowTest : public ::testing::Test {
protected:
    // Each show gets a file of its own for the whole run: the reader keeps
    // every text it read by path.
    std::string show(const std::string& text) {
        // Static, so the numbers go on across tests. A member would start again at 1 for each
        // test, and show1.sho would then give the text an earlier test had stored under that name.
        static int count = 0;
        const std::string name = "show" + std::to_string(++count) + ".sho";
        folder.write(name, text);
        return name;
    }
    zv::test::TestFolder folder{"slideshows", true};
};

TEST_F(SlideShowTest, SlidesFollowTheirDurationsAndRestOnTheLast) {
    const struct {
        const char* text;
        float step;
        int updates;
        std::uint32_t slide;
        float time;
        bool soundStarted;
    } cases[] = {
        // Without a duration the first slide holds and starts nothing.
        {"slide layer sound starttime 0 slide layer", 1.0f, 5, 0, 0.0f, false},
        // 0.7 s steps pass 3 s at the fifth update; the second slide runs
        // its 2 s and rests.
        {"slide duration 3 sound starttime 0 slide duration 2", 0.7f, 4, 0, 2.8f, true},
        {"slide duration 3 sound starttime 0 slide duration 2", 0.7f, 5, 1, 0.0f, true},
        {"slide duration 3 sound starttime 0 slide duration 2", 0.7f, 7, 1, 1.4f, true},
        {"slide duration 3 sound starttime 0 slide duration 2", 0.7f, 20, 1, 2.1f, true},
        // A step that lands exactly on the duration ends the slide too.
        {"slide duration 3 slide duration 2", 1.0f, 3, 1, 0.0f, false},
        {"slide duration 3 slide duration 2", 1.0f, 10, 1, 2.0f, false},
    };
    for (const auto& c : cases) {
        SlideShow s;
        ASSERT_TRUE(s.load(show(c.text), false)) << c.text;
        s.start();
        for (int i = 0; i < c.updates; ++i)
            s.update(c.step);
        EXPECT_EQ(s.currentSlide, c.slide) << c.text << " after " << c.updates;
        EXPECT_NEAR(s.slideTime, c.time, 1e-4f) << c.text << " after " << c.updates;
        // The first slide is looked at even after the show has moved on, since a sound keeps its
        // started mark. Shows without sounds count as not started, and the check keeps the index
        // from going past an empty list.
        EXPECT_EQ(s.slides[0].sounds.empty() ? false : s.slides[0].sounds[0].started, c.soundStarted) << c.text;
    }
}

// The four numbers are x, y, width and height. Left is x / slide width and right is (x + width) /
// slide width: 512 and 256 on 1024 give 0.5 and 0.75. Without slidedimensions the slide is 512 by
// 512. If one dimension is 0, both go back to 512, so the 5 is dropped as well.
TEST_F(SlideShowTest, StartPositionsAreFractionsOfTheSlideDimensions) {
    const struct {
        const char* text;
        float left, top, right, bottom;
        bool complaint;
    } cases[] = {
        {"layer startposition 0 0 256 256", 0.0f, 0.0f, 0.5f, 0.5f, false},
        {"slidedimensions 1024 768 layer startposition 0 0 256 256", 0.0f, 0.0f, 0.25f, 1.0f / 3.0f, false},
        {"slidedimensions 1024 768 layer startposition 512 384 256 256", 0.5f, 0.5f, 0.75f, 0.5f + 1.0f / 3.0f,
         false},
        {"slidedimensions 0 5 layer startposition 0 0 256 256", 0.0f, 0.0f, 0.5f, 0.5f, true},
        // A layer keyword without a layer makes one.
        {"slide startposition 128 0 128 512", 0.25f, 0.0f, 0.5f, 1.0f, false},
    };
    for (const auto& c : cases) {
        // Made anew for each case, so that one case's complaint isn't found again in the next.
        zv::test::LogCapture errors(zv::errorLog);
        SlideShow s;
        ASSERT_TRUE(s.load(show(c.text), false));
        // Most of these texts have no slide keyword, so the layer must also have made the slide it
        // belongs to.
        ASSERT_EQ(s.slides.size(), 1u) << c.text;
        ASSERT_EQ(s.slides[0].layers.size(), 1u) << c.text;
        const SlideLayer& layer = s.slides[0].layers[0];
        EXPECT_FLOAT_EQ(layer.left, c.left) << c.text;
        EXPECT_FLOAT_EQ(layer.top, c.top) << c.text;
        EXPECT_FLOAT_EQ(layer.right, c.right) << c.text;
        EXPECT_FLOAT_EQ(layer.bottom, c.bottom) << c.text;
        EXPECT_EQ(errorsOf(errors), c.complaint ? "Slide Dimensions can not be zero... Resetting to 512x512\n" : "");
    }
}

TEST_F(SlideShowTest, LayerTimesAndFades) {
    SlideShow s;
    // The first layer comes before any slide keyword and lands in a slide of its own. In the
    // second slide fadein has no layer yet and makes one, so the layer written out there has index
    // 1.
    ASSERT_TRUE(s.load(show("layer slide fadein 2 /* implicit */ layer fadein 1 show 2 fadeout 4 hide 6"), false));
    ASSERT_EQ(s.slides.size(), 2u);
    // "layer" never fades out; an implicit layer has all four times 0.
    const SlideLayer& kept = s.slides[0].layers[0];
    EXPECT_EQ(kept.fadeOut, SlideLayer::neverFades);
    const SlideLayer& implicit = s.slides[1].layers[0];
    EXPECT_EQ(implicit.fadeIn, 2.0f);
    EXPECT_EQ(implicit.show, 0.0f);
    EXPECT_EQ(implicit.hide, 0.0f);
    const SlideLayer& faded = s.slides[1].layers[1];

    // The alpha rises from fadeIn to show and falls from fadeOut to hide. For the faded layer, 1.5
    // s gives (1.5 - 1) / (2 - 1) = 0.5 and 5 s gives (6 - 5) / (6 - 4) = 0.5. Before fadeIn the
    // value is negative and not cut off: 0.5 s gives -0.5, so users of alphaAt must expect values
    // below 0.
    const struct {
        const SlideLayer* layer;
        float time, alpha;
    } cases[] = {
        {&kept, 0.5f, 0.5f},      {&kept, 1000.0f, 1.0f},  {&faded, 0.5f, -0.5f}, {&faded, 1.5f, 0.5f},
        {&faded, 3.0f, 1.0f},     {&faded, 5.0f, 0.5f},    {&faded, 6.0f, 0.0f},
        // A fade-out that takes no time: gone from then on, not a division
        // by zero.
        {&implicit, 0.0f, 1.0f}, {&implicit, 0.5f, 0.0f}, {&implicit, 100.0f, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(c.layer->alphaAt(c.time), c.alpha) << c.time;
}

// The words of an objective are joined by single spaces, comments drop out, and an empty objective
// between two separators isn't kept. Keywords may be in capitals, and the speaker keeps its
// quotation marks. Nothing after ENDSHOW is read.
TEST_F(SlideShowTest, ObjectivesSpeechAndComments) {
    const struct {
        const char* text;
        std::vector<std::u16string> objectives;
        const char* speaker;
        const char* complaint;
    } cases[] = {
        {"beginobjectives a b c objectivetext d e endobjectives", {u"a b c", u"d e"}, "", ""},
        {"beginobjectives a // hidden\n b /* x y */ objectivetext objectivetext endobjectives", {u"a b"}, "", ""},
        {"SPEECH \"officer\" brief_01 slide", {}, "\"officer\"", ""},
        {"slide ENDSHOW beginobjectives late endobjectives", {}, "", ""},
        {"beginobjectives kept objectivetext lost", {u"kept"}, "",
         " never ended objectives!\n"},
    };
    for (const auto& c : cases) {
        zv::test::LogCapture errors(zv::errorLog);
        SlideShow s;
        const std::string path = show(c.text);
        // Objectives that never end are reported, but the load still succeeds. What was closed by
        // objectivetext is kept and the words after it are lost.
        ASSERT_TRUE(s.load(path, false));
        EXPECT_EQ(s.objectives, c.objectives) << c.text;
        EXPECT_EQ(s.speechSpeaker, c.speaker) << c.text;
        // The expected message contains the path, which differs with each show, so only its ending
        // is in the table; an empty ending means that no error is expected.
        if (*c.complaint)
            EXPECT_EQ(errorsOf(errors), "Mission info file \"" + path + "\"" + c.complaint);
        else
            EXPECT_EQ(errorsOf(errors), "") << c.text;
    }
}

TEST_F(SlideShowTest, AFileIsReadOnceAndAMissingOneLeavesTheShowEmpty) {
    const std::string path = show("slide duration 1 slide duration 2");
    SlideShow s;
    ASSERT_TRUE(s.load(path, false));
    // The file now has one slide. Two after the second load show that the stored text was used,
    // and also that a load replaces the slides, since adding to them would give four.
    folder.write(path, "slide");
    ASSERT_TRUE(s.load(path, false));
    EXPECT_EQ(s.slides.size(), 2u) << "the text came from the cache";

    // A failed load must also clear the slides of the show loaded before, so nothing of it is
    // played under the new name.
    EXPECT_FALSE(s.load("missing.sho", false));
    EXPECT_TRUE(s.slides.empty());
    // With no slides there is nothing to index, so update() has to return without touching the
    // current slide.
    s.update(1.0f);
    EXPECT_EQ(s.currentSlide, 0u);
}

TEST_F(SlideShowTest, PicturesOutsideTheGameFolderAreRefused) {
    // An absolute path, one that climbs out directly, and one that first goes into a folder and
    // then climbs two levels, which a check of the beginning alone would let through.
    for (const char* picture : {"/etc/passwd", "../outside.tga", "base/../../outside.tga"}) {
        zv::test::LogCapture errors(zv::errorLog);
        SlideShow s;
        const std::string path = show(std::string("layer texture \"") + picture + "\"");
        // A refused picture doesn't fail the show: its layer stays in the slide with a null
        // texture, so drawing code must be ready for one.
        ASSERT_TRUE(s.load(path, true));
        ASSERT_EQ(s.slides.size(), 1u);
        EXPECT_TRUE(s.slides[0].layers[0].texture.isNull());
        EXPECT_EQ(errorsOf(errors), "Slide show \"" + path + "\": picture \"" + picture +
                                     "\" lies outside the game's folder\n");
    }
}

TEST_F(SlideShowTest, CaptionTextsOfEveryShow) {
    const std::string first = show("beginobjectives Hold the barn objectivetext Wait endobjectives");
    const std::string second = show("beginobjectives Cross endobjectives");
    std::vector<std::string> keys, texts;
    // The texts come in the order of the shows and, within a show, of its objectives. The two
    // lists run side by side: keys[i] is the hash of texts[i].
    ASSERT_TRUE(zv::collectSlideShowTexts({first, second}, keys, texts));
    EXPECT_EQ(texts, (std::vector<std::string>{"Hold the barn", "Wait", "Cross"}));
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0], zv::hashStringText("Hold the barn"));
    EXPECT_EQ(keys[2], zv::hashStringText("Cross"));
    // One show that can't be read makes the whole call fail, even with readable ones before and
    // after it.
    EXPECT_FALSE(zv::collectSlideShowTexts({first, "missing.sho", second}, keys, texts));
}

} // namespace
