// The upgrade menu in the running game: the player holds an MP34 and fires
// it for two seconds; the menu opens with upgrade points, the rifle panel's
// second fire-rate level is bought with a click and confirmed with OK; the
// held gun's fire interval is then the gun file's value for that level, the
// points are spent, and the gun fires more shots over the same two seconds.

#include <gtest/gtest.h>

#include "gui/UpgradeMenu.h"
#include "tests/support/Scenario.h"
#include "weapon/Weapon.h"

namespace upgraderuntest {

namespace {

using zv::test::player;
using zv::test::Scenario;

// The rifle class's fire-rate upgrade in the menu's table.
constexpr int rifleClass = 1;
constexpr int fireRate = 0;
// The MP34's gun file: "fireTime 0.09", and 0.072 at fire-rate level 2.
constexpr float baseInterval = 0.09f;
constexpr float levelTwoInterval = 0.072f;

struct Trigger {
    int loadedBefore = -1;
    int loadedAfter = -1;
    float interval = 0.0f;
    int shots() const { return loadedBefore - loadedAfter; }
};

zv::Weapon* heldGun() {
    return player().mainWeapons.activeWeapon();
}

TEST(UpgradeRunTest, BuyingTheRifleFireRateMakesTheHeldGunFireFaster) {
    Scenario range("upgraderun", "base/level/demo/ridge/ridge.hab");
    // Frames of 20 ms: the two intervals take five and four frames.
    range.game.fixedStep = 0.02;
    struct {
        Trigger before, after;
        bool menuOpened = false, menuClosed = false;
        int pointsLeft = -1, levelBought = -1;
    } seen;

    // Console lines go through the input script, as a player's typed line
    // runs before the frame gathers what it draws.
    range.at(0.1, [] { player().description.buddha = true; });
    range.input(0.2, "console guns mp34");
    // Fired at the sky over the ridge, so that nothing it hits matters.
    const auto aimUp = [] { zv::test::aimAt(player().getEyePosition() + zv::Vector4(0.3f, 1.0f, 0.3f, 0.0f)); };
    const auto readGun = [](Trigger& trigger, bool before) {
        if (zv::Weapon* gun = heldGun()) {
            (before ? trigger.loadedBefore : trigger.loadedAfter) = gun->getLoadedRounds();
            trigger.interval = gun->fireTimer.duration;
        }
    };
    range.at(0.5, [&] {
        aimUp();
        readGun(seen.before, true);
    });
    range.input(0.6, "down leftMouse");
    range.input(2.6, "up leftMouse");
    range.at(2.8, [&] { readGun(seen.before, false); });

    // The menu, as the hub's upgrade event opens it, with points to spend.
    range.input(3.0, "console guns.points 20");
    range.input(3.05, "console guns.upgrade");
    range.at(3.3, [&] {
        zv::UpgradeMenu& menu = zv::upgradeMenu;
        seen.menuOpened = menu.isOpen();
        if (!seen.menuOpened || !menu.mLevelButtons[rifleClass][fireRate][1] || !menu.mOkButton)
            return;
        menu.mLevelButtons[rifleClass][fireRate][1]->onMouseDown(0.0f, 0.0f);
        menu.mOkButton->onMouseDown(0.0f, 0.0f);
        seen.menuClosed = !menu.isOpen();
        seen.pointsLeft = player().mainWeapons.upgradeTable.points;
        seen.levelBought = player().mainWeapons.upgradeTable.get(rifleClass, fireRate);
    });
    range.press(3.5, "r");
    range.at(6.0, [&] {
        aimUp();
        readGun(seen.after, true);
    });
    range.input(6.1, "down leftMouse");
    range.input(8.1, "up leftMouse");
    range.at(8.3, [&] { readGun(seen.after, false); });
    EXPECT_EQ(range.play(8.5), 0);
    // The menu's award account is written to the error log by design.
    EXPECT_EQ(zv::test::withoutAwardAccount(zv::test::withoutTableNotices(range.game.errors())), "");

    ASSERT_TRUE(seen.menuOpened) << "the upgrade event did not open the menu";
    EXPECT_TRUE(seen.menuClosed) << "OK did not close the menu";
    EXPECT_EQ(seen.levelBought, 2);
    EXPECT_GE(seen.pointsLeft, 0);
    EXPECT_LT(seen.pointsLeft, 20) << "the purchase cost nothing";

    EXPECT_FLOAT_EQ(seen.before.interval, baseInterval);
    EXPECT_FLOAT_EQ(seen.after.interval, levelTwoInterval);
    // Two seconds at five frames a shot, then at four: about 20 shots, then
    // about 25.
    EXPECT_GE(seen.before.shots(), 15);
    EXPECT_GE(seen.after.shots(), seen.before.shots() + 3)
        << "before the upgrade " << seen.before.shots() << " shots, after it " << seen.after.shots();
}

} // namespace

} // namespace upgraderuntest
