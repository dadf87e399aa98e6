// The video state without a picture: the fit of the movie to the screen,
// which input skips, and the way out when the movie cannot be played.

#include <gtest/gtest.h>

#include <cmath>

#include "core/InputTranslator.h"
#include "core/Kernel.h"
#include "core/LogChannel.h"
#include "states/VideoState.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFolder.h"

namespace {

struct FitCase {
    float a, v, w, h;
};

TEST(VideoFit, BarsKeepTheMovieAspect) {
    const float wide = 16.0f / 9.0f;
    const FitCase cases[] = {
        {wide, 4.0f / 3.0f, 4.0f / 3.0f, 1.0f},  // pillar bars left and right
        {wide, 2.35f, wide, wide / 2.35f},       // letter bars above and below
        {wide, wide, wide, 1.0f},                // no bars
        {4.0f / 3.0f, wide, 4.0f / 3.0f, 0.75f}, // a 16:9 movie on a 4:3 screen
    };
    for (const FitCase& c : cases) {
        zv::MovieRectangle r = zv::fitMovie(c.a, c.v);
        EXPECT_NEAR(r.w, c.w, 1e-5f) << c.a << " " << c.v;
        EXPECT_NEAR(r.h, c.h, 1e-5f) << c.a << " " << c.v;
    }
}

TEST(VideoSkip, KeysAndButtonsSkipMotionDoesNot) {
    struct Case {
        std::int32_t code;
        float value;
        bool skips;
    };
    const Case cases[] = {
        {6, 40.0f, false},                        // mouse motion X
        {7, -12.0f, false},                       // mouse motion Y
        {30, 1.0f, false},                        // pad axis 0
        {38, 1.0f, false},                        // pad axis 8
        {zv::padInputCode(31, 2), 1.0f, false},   // an axis of the third pad
        {1, 1.0f, true},                          // left mouse button
        {10, 1.0f, true},                         // pad button 0
        {zv::padInputCode(12, 1), 1.0f, true},    // a button of the second pad
        {39, 1.0f, true},                         // hat up
        {60, 1.0f, true},                         // a key
        {60, 0.0f, false},                        // its release
        {60, 0.5f, false},                        // half way is not pressed
    };
    for (const Case& c : cases)
        EXPECT_EQ(zv::skipsMovie({c.code, c.value}), c.skips) << c.code << " " << c.value;
}

class MenuStub : public velk::State {
public:
    void enter() override { ++entered; }
    int entered = 0;
};

class VideoWayOut : public ::testing::Test {
protected:
    void TearDown() override { velk::Kernel::destroyInstance(); }

    // Enters the state in a folder holding the given movie bytes (none:
    // no file) and runs one frame step.
    void playFrom(const std::string* bytes) {
        zv::test::TestFolder folder("video_way_out", true);
        if (bytes)
            folder.write("base/video/trailer1.bik", *bytes);
        velk::Kernel* kernel = velk::Kernel::instance();
        kernel->addState("MenuState", &menu);
        kernel->addState("VideoState", &video);
        zv::test::LogCapture errors(zv::errorLog);
        ASSERT_TRUE(kernel->push("VideoState"));
        EXPECT_TRUE(video.isFinished());
        video.update(0.016);
        log = errors.text();
    }

    MenuStub menu;
    zv::VideoState video;
    std::string log;
};

TEST_F(VideoWayOut, AMissingMovieGoesStraightToTheMenu) {
    playFrom(nullptr);
    EXPECT_EQ(velk::Kernel::instance()->top(), &menu);
    EXPECT_EQ(menu.entered, 1);
    EXPECT_NE(log.find("base/video/trailer1.bik"), std::string::npos) << log;
    EXPECT_NE(log.find("menu"), std::string::npos) << log;
    // Later steps do not switch again.
    video.postFrame();
    EXPECT_EQ(menu.entered, 1);
}

TEST_F(VideoWayOut, AnUnreadableMovieGoesStraightToTheMenu) {
    const std::string garbage(3000, '\x5a');
    playFrom(&garbage);
    EXPECT_EQ(velk::Kernel::instance()->top(), &menu);
    EXPECT_NE(log.find("base/video/trailer1.bik"), std::string::npos) << log;
}

} // namespace
