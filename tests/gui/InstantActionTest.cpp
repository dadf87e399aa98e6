// The instant-action tables and their rules without a window: the opening's
// two weapons, the focused level of an era, the weapon pictures' names.

#include <gtest/gtest.h>

#include "core/Random.h"
#include "gui/InstantAction.h"

namespace {

// Checks the fixed weapon and era tables and the small functions that choose from them, with no
// window or files needed. The random pick is repeated over 500 seeds because a single run could
// miss a repeated or empty choice.
TEST(InstantActionTest, EveryOpeningPicksTwoDifferentRealWeapons) {
    for (std::uint32_t seed = 0; seed < 500; ++seed) {
        zv::RandomGenerator random(seed);
        std::int32_t picks[2];
        zv::pickOpeningWeapons(random, picks);
        for (const std::int32_t pick : picks) {
            ASSERT_GE(pick, 0) << seed;
            // A pick is an index into the weapon table, not a weapon type. The range is asserted
            // first because the next line indexes with it.
            ASSERT_LT(pick, static_cast<std::int32_t>(zv::instantActionWeapons.size())) << seed;
            EXPECT_NE(zv::instantActionWeapons[static_cast<std::size_t>(pick)].weaponType, 0) << seed;
        }
        EXPECT_NE(picks[0], picks[1]) << seed;
    }
}

TEST(InstantActionTest, AnErasPanelFocusesItsMiddleLevel) {
    // The button number counts from one and rounds down for an even count: (levels + 1) / 2 gives
    // 2 for three levels and 3 for six.
    const struct { std::size_t levels, focused; } cases[] = {{1, 1}, {2, 1}, {3, 2}, {6, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(zv::defaultLevelButton(c.levels), c.focused) << c.levels;
    ASSERT_EQ(zv::instantActionEras.size(), 5u);
    EXPECT_EQ(zv::instantActionWeapons.size(), 23u);
}

TEST(InstantActionTest, WeaponPicturesAreNamedByTheWeaponsTypeName) {
    const struct {
        std::int32_t type;
        const char* path;
    } cases[] = {{1, "base/interface/action/coltnavy_icon.tga"},
                 {15, "base/interface/action/grenade_icon.tga"},
                 {27, "base/interface/action/dngrpistol_icon.tga"},
                 {20, "base/interface/action/m7_icon.tga"}};
    for (const auto& c : cases)
        EXPECT_EQ(zv::weaponPicturePath(c.type), c.path) << c.type;
}

} // namespace
