// The sound overlay under a real GL context, over a fake audio driver.

#include "sound/SoundDevice.h"

#include "../FakeAudioDriver.h"
#include "core/ConsoleVariable.h"
#include "render/GL.h"
#include "tests/support/GLTestContext.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using zv::test::FakeAudioDriver;

// Turns each call into one string in call order, so a whole overlay draw can be compared with a
// single expected list. Fonts are kept apart from the other calls because loading is expected once
// while the rest repeats on every draw.
struct RecordedText : zv::SoundDebugText {
    std::vector<std::string> fonts;
    std::vector<std::string> events; // "begin", "end", "color r g b", "line text"
    void loadFont(const char* fileName, float charHeight) override {
        // std::to_string writes a float with six decimals, so a height of 0.0165 is recorded as
        // "0.016500".
        fonts.push_back(std::string(fileName) + " " + std::to_string(charHeight));
    }
    void begin() override { events.push_back("begin"); }
    void setColor(float r, float g, float b, float) override {
        // The channels are cut to whole numbers and joined without spaces, and the fourth is
        // dropped: (1, 0, 0) becomes "color 100".
        events.push_back("color " + std::to_string(int(r)) + std::to_string(int(g)) + std::to_string(int(b)));
    }
    void writeLine(std::string_view text) override { events.push_back("line " + std::string(text)); }
    void end() override { events.push_back("end"); }
};

// The GL context is made once for the suite, while the fake driver is a member and so starts fresh
// for each test. Sound is started and shut down around every test, so source states do not carry
// over.
class SoundOverlayTest : public testing::Test {
protected:
    static void SetUpTestSuite() { context = new zv::test::GLTestContext(64, 64); }
    static void TearDownTestSuite() {
        delete context;
        context = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(context->ok()) << context->error();
        // The fake has to be installed before initSound, so that the sources in the table are ones
        // it can answer for.
        zv::setAudioDriver(&fake);
        ASSERT_TRUE(zv::initSound());
        // A viewport over the whole 64 x 64 window and identity matrices make the mapping plain: a
        // coordinate c in -1..1 lands at (c + 1) * 32.
        glViewport(0, 0, 64, 64);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    void TearDown() override {
        // The text sink of a test is a local of its body and is already destroyed here, so the
        // pointer is dropped before anything else runs.
        zv::setSoundDebugText(nullptr);
        zv::shutdownSound();
        zv::setAudioDriver(nullptr);
    }

    // Window positions of the points drawn by the call.
    template <class Draw> std::vector<std::pair<float, float>> feedbackPoints(Draw draw) {
        std::vector<GLfloat> buffer(4096);
        // OpenGL wants the feedback buffer set before the switch to GL_FEEDBACK; setting it while
        // in that mode is an error.
        glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
        glRenderMode(GL_FEEDBACK);
        draw();
        // Leaving feedback mode returns the number of floats written, or a negative number when
        // the buffer overflowed. In that case the loop below does not run and the result is empty.
        // At four floats a point, 4096 floats hold 1024 points.
        const GLint used = glRenderMode(GL_RENDER);
        std::vector<std::pair<float, float>> points;
        for (GLint i = 0; i < used;) {
            if (buffer[i] == GL_POINT_TOKEN) {
                points.emplace_back(buffer[i + 1], buffer[i + 2]);
                // With GL_3D a point takes four floats: the token, then x, y and z.
                i += 4;
            } else {
                // Other tokens have other lengths, so the position of the next one is unknown; the
                // test is marked failed and the points read so far are returned.
                ADD_FAILURE() << "unexpected token " << buffer[i];
                break;
            }
        }
        return points;
    }

    static zv::test::GLTestContext* context;
    FakeAudioDriver fake;
};
zv::test::GLTestContext* SoundOverlayTest::context = nullptr;

TEST_F(SoundOverlayTest, MarkersFanOutByTableIndexAndSkipStopped) {
    const std::uint32_t* table = zv::getSourceTable();
    fake.at(&table[0]).position = {0.0f, -0.9f, 0.0f};
    fake.at(&table[1]).position = {0.0f, -0.9f, 0.0f};
    fake.at(&table[1]).state = zv::SourceState::Stopped;
    fake.at(&table[2]).position = {0.5f, -0.9f, 0.0f};
    // Set directly here; the end of the test changes the same value through the console variable.
    zv::soundDebugSeparation = 0.2f;

    int drawn = 0;
    auto all = feedbackPoints([&] { drawn = zv::drawSourceMarkers(table, 3, false); });
    EXPECT_EQ(drawn, 3);
    ASSERT_EQ(all.size(), 3u);
    // Window y = (y + 1) * 32 with y = -0.9 + index * 0.2.
    EXPECT_NEAR(all[0].second, 3.2f, 0.01f);
    // Index 1 sits at -0.9 + 0.2 = -0.7, and 0.3 * 32 = 9.6. Index 2 sits at -0.5, which gives 16,
    // and its x of 0.5 gives 1.5 * 32 = 48.
    EXPECT_NEAR(all[1].second, 9.6f, 0.01f);
    EXPECT_NEAR(all[2].first, 48.0f, 0.01f);
    EXPECT_NEAR(all[2].second, 16.0f, 0.01f);

    auto notStopped = feedbackPoints([&] { drawn = zv::drawSourceMarkers(table, 3, true); });
    EXPECT_EQ(drawn, 2);
    ASSERT_EQ(notStopped.size(), 2u);
    // The second point drawn is still table entry 2. Offsets counted by drawn points instead of by
    // index would put it at 9.6.
    EXPECT_NEAR(notStopped[1].second, 16.0f, 0.01f);

    // Empty entries draw nothing but keep their index.
    const std::uint32_t names[3] = {0, 0, table[2]};
    auto sparse = feedbackPoints([&] { drawn = zv::drawSourceMarkers(names, 3, false); });
    EXPECT_EQ(drawn, 1);
    ASSERT_EQ(sparse.size(), 1u);
    EXPECT_NEAR(sparse[0].second, 16.0f, 0.01f);

    // The spacing is the console variable sound.debug.separation.
    zv::ConsoleVariableBase* variable = zv::findConsoleVariable("sound.debug.separation");
    ASSERT_NE(variable, nullptr);
    EXPECT_EQ(variable->defaultString(), "0.2");
    variable->setFromString("0.4");
    auto wider = feedbackPoints([&] { zv::drawSourceMarkers(table, 3, false); });
    ASSERT_EQ(wider.size(), 3u);
    EXPECT_NEAR(wider[1].second, 16.0f, 0.01f); // y = -0.9 + 1 * 0.4
    // The spacing is global, so the default of 0.2 is put back for later tests.
    variable->reset();
}

TEST_F(SoundOverlayTest, OverlayWritesThePoolsAndRestoresGlState) {
    const std::uint32_t* table = zv::getSourceTable();
    // Ten of 128 sources stopped leaves 118 counted as playing. That count covers the whole table
    // while the effects pool has 103 slots, hence the expected free count of 103 - 118 = -15.
    for (int i = 0; i < 10; ++i)
        fake.at(&table[i]).state = zv::SourceState::Stopped;
    std::vector<std::uint32_t*> held;
    // Takes sources until null comes back, which empties the stream pool. Its "Free on Stack" line
    // then reads 0 and is written in colour 100, with 111 set again after it.
    while (std::uint32_t* s = zv::takeSource(true))
        held.push_back(s);

    RecordedText text;
    zv::setSoundDebugText(&text);
    // Both states are off by default in GL, so they are switched on first; otherwise a draw that
    // simply left them off would pass the check.
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_POINT_SMOOTH);
    // Two draws, so that the font count below can tell a single load from one load per draw.
    zv::drawSoundDebug();
    zv::drawSoundDebug();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_POINT_SMOOTH));
    GLfloat pointSize = 0;
    glGetFloatv(GL_POINT_SIZE, &pointSize);
    // 1 is the GL default point size, so a size changed for the markers must have been put back.
    EXPECT_EQ(pointSize, 1.0f);

    // The font is loaded on the first draw only.
    ASSERT_EQ(text.fonts.size(), 1u);
    EXPECT_EQ(text.fonts[0], "base/interface/courier_tiny.tga 0.016500");

    // 118 of the 128 sources are not stopped; the stream pool is empty.
    const std::vector<std::string> expected = {"color 111",
                                               "begin",
                                               "line SOUND EFFECTS",
                                               "line Total Slots:   103",
                                               "line Playing:       118",
                                               "line Free:          -15",
                                               "line Free on Stack: 103",
                                               "line ",
                                               "line SOUND STREAMS",
                                               "line Total Slots:   25",
                                               "line Playing:       25",
                                               "line Free:          0",
                                               "color 100",
                                               "line Free on Stack: 0",
                                               "color 111",
                                               "end"};
    // Each draw yields the same 16 entries, 32 in all. The check also guarantees that the range
    // compared next lies inside the list.
    ASSERT_EQ(text.events.size(), 2 * expected.size());
    EXPECT_EQ(std::vector<std::string>(text.events.begin(), text.events.begin() + expected.size()), expected);
}

// No text sink is set here, since TearDown clears it after each test. The draw has to cope with
// that, raise no GL error and leave the depth test on.
TEST_F(SoundOverlayTest, WithoutTextOnlyPointsAreDrawn) {
    glEnable(GL_DEPTH_TEST);
    zv::drawSoundDebug();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
}

} // namespace
