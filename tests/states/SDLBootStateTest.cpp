#include "states/SDLBootState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "core/Translation.h"

namespace {

using zv::GLAttribute;

TEST(SDLBootStateTest, GammaRampEntries) {
    zv::GammaRamp ramp;
    zv::computeGammaRamp(1.0f, ramp);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(ramp.red[i], i * 256) << i;
        ASSERT_EQ(ramp.green[i], i * 256) << i;
        ASSERT_EQ(ramp.blue[i], i * 256) << i;
    }
    EXPECT_EQ(ramp.red[255], 65280);

    zv::computeGammaRamp(2.0f, ramp);
    EXPECT_EQ(ramp.red[0], 0);
    EXPECT_EQ(ramp.red[128], 64 * 256);
    EXPECT_EQ(ramp.blue[128], 64 * 256);
    EXPECT_EQ(ramp.red[255], 255 * 256);
    EXPECT_TRUE(std::is_sorted(ramp.red.begin(), ramp.red.end()));

    // A gamma below 0 or not a number gives a defined ramp, never undefined
    // integer conversions.
    zv::computeGammaRamp(-1.0f, ramp);
    zv::computeGammaRamp(std::numeric_limits<float>::quiet_NaN(), ramp);
    EXPECT_EQ(ramp.red[10], 0);
}

TEST(SDLBootStateTest, SetGammaWithoutAWindowComputesButFails) {
    zv::SDLBootState boot{zv::AppSettings{}};
    EXPECT_FALSE(boot.setGamma(2.0f));
    EXPECT_EQ(zv::currentGammaRamp().green[128], 64 * 256);
    EXPECT_FALSE(boot.setVideoMode(640, 480)); // nothing to adapt yet
}

TEST(SDLBootStateTest, FrameBufferAttributesInRequestOrder) {
    zv::AppSettings s;
    s.redBits = s.greenBits = s.blueBits = 8;
    s.alphaBits = 0;
    s.depthBits = 24;
    s.stencilBits = 8;
    s.multisampleSamples = 4;
    s.vsync = true;
    using List = std::vector<std::pair<GLAttribute, int>>;
    EXPECT_EQ(zv::glAttributeRequests(s), (List{{GLAttribute::DoubleBuffer, 1},
                                                {GLAttribute::RedSize, 8},
                                                {GLAttribute::GreenSize, 8},
                                                {GLAttribute::BlueSize, 8},
                                                {GLAttribute::AlphaSize, 0},
                                                {GLAttribute::DepthSize, 24},
                                                {GLAttribute::BufferSize, 24},
                                                {GLAttribute::MultisampleBuffers, 1},
                                                {GLAttribute::MultisampleSamples, 4},
                                                {GLAttribute::StencilSize, 8},
                                                {GLAttribute::SwapControl, 1}}));

    // One sample sets neither multisample attribute, no stencil sets none,
    // and vsync off still asks for swap control 0.
    s.multisampleSamples = 1;
    s.stencilBits = 0;
    s.vsync = false;
    s.alphaBits = 8;
    List list = zv::glAttributeRequests(s);
    auto has = [&](GLAttribute a) {
        return std::any_of(list.begin(), list.end(), [&](auto& p) { return p.first == a; });
    };
    EXPECT_FALSE(has(GLAttribute::MultisampleBuffers));
    EXPECT_FALSE(has(GLAttribute::MultisampleSamples));
    EXPECT_FALSE(has(GLAttribute::StencilSize));
    EXPECT_EQ(list.back(), (std::pair{GLAttribute::SwapControl, 0}));
    EXPECT_EQ(list[6], (std::pair{GLAttribute::BufferSize, 32}));
}

TEST(SDLBootStateTest, FallbackModesKeepEverythingButTheMode) {
    zv::AppSettings s;
    s.caption = "x";
    s.stencilBits = 8;
    s.width = 20000;
    s.height = 20000;
    auto list = zv::fallbackVideoModes(s, 1920, 1080);
    struct Mode {
        int w, h;
        bool full;
    } expected[] = {
        {1920, 1080, true}, {1024, 768, true}, {800, 600, true}, {1024, 768, false}, {800, 600, false}};
    ASSERT_EQ(list.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(list[i].width, expected[i].w) << i;
        EXPECT_EQ(list[i].height, expected[i].h) << i;
        EXPECT_EQ(list[i].fullscreen, expected[i].full) << i;
        EXPECT_EQ(list[i].caption, "x");
        EXPECT_EQ(list[i].stencilBits, 8);
    }
}

TEST(SDLBootStateTest, Utf8Conversion) {
    struct Case {
        std::u16string in;
        std::string out;
    } cases[] = {
        {u"Start?", "Start?"},
        {u"\u00e9\u00df", "\xc3\xa9\xc3\x9f"},
        {u"\u3053", "\xe3\x81\x93"},
        {u"\U0001F600", "\xf0\x9f\x98\x80"},
        {std::u16string(1, char16_t(0xD800)) + u"a", "\xef\xbf\xbd"
                                                     "a"}, // lone surrogate
    };
    for (const Case& c : cases)
        EXPECT_EQ(zv::toUtf8(c.in), c.out);
}

TEST(SDLBootStateTest, ScreenModeKeepsItsLabel) {
    zv::ScreenMode mode(1280, 720, u"1280 x 720");
    EXPECT_EQ(mode.width, 1280);
    EXPECT_EQ(mode.height, 720);
    EXPECT_EQ(mode.label, u"1280 x 720");
}

// The start-up warnings' texts ship in the message table, written by
// tools/set_translation.py, and read back by the game's own reader.
TEST(SDLBootStateTest, ShippedWarningTextsExistInEveryLanguage) {
    zv::LanguageControlCenter tables;
    ASSERT_TRUE(tables.readTranslationTable(zv::messageTable,
                                            CINDERVALE_TEST_DATA "/../../data/base/language/language.csv"));
    for (const char* key : {"launch_gfxwarn", "launch_sndwarn"}) {
        auto row = tables.table(zv::messageTable).find(key);
        ASSERT_NE(row, tables.table(zv::messageTable).end()) << key;
        for (int language = 0; language < zv::LanguageControlCenter::languageCount; ++language)
            EXPECT_FALSE(row->second[static_cast<std::size_t>(language)].empty()) << key << " " << language;
        EXPECT_NE(zv::toUtf8(row->second[0]).find("Start anyway?"), std::string::npos) << key;
    }
}

} // namespace
