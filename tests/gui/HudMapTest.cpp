// The map view's rules without a window: the zoom's ease, open and reset,
// hiding through the display, the window around the player, the icons'
// distance fade, the objective text and the level map image's fallbacks.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "gui/HudMap.h"
#include "gui/PlayerHUD.h"
#include "render/ImageResource.h"
#include "render/TextureCache.h"
#include "tests/support/TestFolder.h"

namespace {

using zv::HudMap;

// The asserts here leave only this helper when they fail, so the calling test runs on without the
// picture. The path's folders are made before the write.
void writeImage(const std::string& path, std::uint32_t width) {
    zv::Ref<zv::ImageResource> image = zv::ImageResource::create(width, width, 4, 2, true);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(image->write(path));
}

TEST(HudMapTest, OpeningEasesTheZoomTowardsTheFactorAndClosingBackToTheWholeLevel) {
    // g is the share of the distance to the target that is left after dt: exp(-0.3), about 0.741.
    // From 1 towards 0.4 one step gives 0.4 + 0.741 * 0.6, about 0.844; a zoom already at its
    // target stays there.
    const float dt = 0.1f, g = std::exp(-3.0f * dt);
    const struct {
        float zoom;
        bool open;
        float expected;
    } cases[] = {
        {1.0f, true, 0.4f + g * 0.6f},
        {0.4f, true, 0.4f},
        {0.5f, false, 1.0f - 0.5f * g},
        {1.0f, false, 1.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(HudMap::easeZoom(c.zoom, c.open, dt), c.expected, 1e-6f) << c.zoom << " " << c.open;
}

TEST(HudMapTest, ShowingOpeningAndHidingThroughTheDisplay) {
    zv::PlayerHUD hud;
    hud.showMap();
    ASSERT_TRUE(hud.isMapShown());
    EXPECT_FLOAT_EQ(hud.map().getZoom(), 1.0f);
    hud.toggleMap();
    // Sixty steps of 1/30 s make 2 s. The exponential shares multiply, so the step size does not
    // matter and exp(-3 * 2) of the 0.6 is left, about 0.4015 in all.
    for (int i = 0; i < 60; ++i)
        hud.map().update(1.0f / 30.0f);
    EXPECT_NEAR(hud.map().getZoom(), 0.4f + 0.6f * std::exp(-6.0f), 1e-4f);
    // Reset on opening jumps to a half; hiding closes and gives exactly 1.
    hud.map().setOpen(true, true);
    EXPECT_FLOAT_EQ(hud.map().getZoom(), 0.5f);
    hud.hideMap();
    EXPECT_FALSE(hud.isMapShown());
    EXPECT_FALSE(hud.isMapOpen());
    EXPECT_EQ(hud.map().getZoom(), 1.0f);
    // Hidden, the zoom stays where it is.
    hud.map().setOpen(true, false);
    // If this step eased while hidden, the zoom would drop to about 0.53.
    hud.map().update(0.5f);
    EXPECT_EQ(hud.map().getZoom(), 1.0f);
}

TEST(HudMapTest, TheWindowShrinksAroundThePlayerAndIconsFadeBetween240And300) {
    const zv::MapWindow whole = HudMap::window(30.0f, 10.0f, 0.0f, 100.0f, -50.0f, 50.0f, 1.0f);
    EXPECT_FLOAT_EQ(whole.x0, 0.0f);
    EXPECT_FLOAT_EQ(whole.x1, 100.0f);
    EXPECT_FLOAT_EQ(whole.z0, -50.0f);
    EXPECT_FLOAT_EQ(whole.z1, 50.0f);
    // Each edge's distance from the player is scaled by the zoom: x0 = 30 - 0.4 * 30 = 18 and x1 =
    // 30 + 0.4 * 70 = 58. The player so keeps his relative place, and the window stays inside the
    // level even near its border.
    const zv::MapWindow near = HudMap::window(30.0f, 10.0f, 0.0f, 100.0f, -50.0f, 50.0f, 0.4f);
    EXPECT_FLOAT_EQ(near.x0, 18.0f);
    EXPECT_FLOAT_EQ(near.x1, 58.0f);
    EXPECT_FLOAT_EQ(near.z0, -14.0f);
    EXPECT_FLOAT_EQ(near.z1, 26.0f);

    // Linear over the 60 units between: at 250, 50 / 60 is left. Beyond 300 the fade is held at 0
    // and does not go negative.
    const struct {
        float distance, fade;
    } fades[] = {{0.0f, 1.0f}, {240.0f, 1.0f}, {250.0f, 5.0f / 6.0f}, {300.0f, 0.0f}, {1000.0f, 0.0f}};
    for (const auto& f : fades)
        EXPECT_NEAR(HudMap::iconFade(f.distance), f.fade, 1e-6f) << f.distance;
}

TEST(HudMapTest, OnlyTitledObjectivesAddLinesToTheText) {
    zv::PlayerHUD hud;
    for (const auto& [id, title] :
         {std::pair{3, u"Reach the portal"}, std::pair{1, u""}, std::pair{2, u"Find the lever"}}) {
        zv::Ref<zv::Objective> o(new zv::Objective);
        o->id = id;
        o->title = title;
        hud.addObjective(o);
    }
    // Objective 2 comes before 3 although 3 was added first. The untitled one leaves no blank
    // line, and the last title too is followed by one.
    EXPECT_EQ(hud.map().objectiveText(), u"Find the lever\n\nReach the portal\n\n");
}

TEST(HudMapTest, TheLevelsOwnMapBeatsTheFoldersAndTheDefaultComesLast) {
    zv::test::TestFolder folder("hudmap", true);
    EXPECT_EQ(HudMap::levelMapPath("base/level/demo/depot/depot.hab"), "base/level/demo/depot/depot_map.tga");
    // A dot in a folder's name does not count as the start of an extension.
    EXPECT_EQ(HudMap::levelMapPath("base/level.d/plain"), "base/level.d/plain_map.tga");

    // Level x gets both pictures, y only the folder's and z none, so each case stops at a
    // different step of the search.
    for (const char* path :
         {"base/level/x/x_map.tga", "base/level/x/map.tga", "base/level/y/map.tga", zv::mapfiles::defaultMap})
        writeImage(path, 8);
    const struct {
        const char* level;
        const char* fallback;
        const char* chosen;
    } cases[] = {
        {"base/level/x/x.hab", "base/level/x/map.tga", "base/level/x/x_map.tga"},
        {"base/level/y/y.hab", "base/level/y/map.tga", "base/level/y/map.tga"},
        {"base/level/z/z.hab", "base/level/z/map.tga", zv::mapfiles::defaultMap},
        {"", "", zv::mapfiles::defaultMap},
    };
    for (const auto& c : cases) {
        const zv::Ref<zv::Texture> t = HudMap::findMapImage(c.level, c.fallback);
        ASSERT_TRUE(t.isValid()) << c.level;
        EXPECT_EQ(t->getName(), c.chosen) << c.level;
    }
    std::filesystem::remove(zv::mapfiles::defaultMap);
    // The loop has already loaded the default, so the cache is emptied for the search to meet the
    // missing file. With nothing left to find the result is a null reference.
    zv::clearTextureCache();
    EXPECT_TRUE(HudMap::findMapImage("base/level/z/z.hab", "base/level/z/map.tga").isNull());
    zv::clearTextureCache();
}

} // namespace
