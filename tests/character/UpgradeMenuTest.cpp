// The upgrade menu over a player's upgrade table: buying, selling back,
// owned levels, Reset, OK and the object told when the menu closes. No GL
// here: the menu is built without pictures or fonts.

#include "gui/UpgradeMenu.h"

#include <gtest/gtest.h>

#include "gui/Gui.h"
#include "gui/Window.h"
#include "states/GameState.h"
#include "tests/character/PlayerFixture.h"

namespace {

using zv::UpgradeMenu;

// Indices into the upgrade table and the button array. The first pair picks the gun class, the
// second the kind of upgrade, in the order that set(), get() and mLevelButtons take them.
constexpr int rifle = 1, sidearm = 0, rateOfFire = 0, accuracy = 3;

class UpgradeMenuTest : public playertest::PlayerFixture {
protected:
    // The modal stack and the focus are global while the menu is a member of the fixture, so both
    // must let go of its windows before the menu is destroyed. Popping goes on until popModal()
    // reports an empty stack, which also covers a test that failed halfway.
    void TearDown() override {
        menu.setOpen(false);
        while (zv::gui::popModal()) {
        }
        zv::gui::setFocus(nullptr, true);
        zv::upgradeMenuOpened = false;
        PlayerFixture::TearDown();
    }
    // Calls the button's handler directly and hands back its result. Levels count from 1 and the
    // buttons from 0, so a level of 0 would index before the array.
    bool click(int gunClass, int kind, int level) {
        return menu.mLevelButtons[gunClass][kind][level - 1]->onMouseDown(-1.0f, -1.0f);
    }
    // Fills the player's own table. Call it before the menu is opened, because the tests expect
    // mEdit to start from these values.
    zv::Ref<zv::Player> playerWith(std::int32_t points, std::int32_t ownedRateOfFire = 0) {
        zv::Ref<zv::Player> p = makePlayer();
        p->mainWeapons.upgradeTable.points = points;
        p->mainWeapons.upgradeTable.set(rifle, rateOfFire, ownedRateOfFire);
        return p;
    }

    UpgradeMenu menu;
};

TEST_F(UpgradeMenuTest, ClicksBuyWhatThePointsReachAndSellBackTheTop) {
    // A click on a level buys every missing level up to it as far as the points go. With 4 points,
    // a click on level 3 pays 2 for the first level and stops, since the second needs 3 and only 2
    // are left. Clicking the highest bought level again sells just that one: 10 points buy all
    // three, and the second click returns 5. A click below the top, as in {2, 1}, changes nothing.
    const struct {
        std::int32_t points, owned;
        std::vector<int> clicks;
        std::int32_t level, left;
        bool lastResult;
    } cases[] = {
        // Levels cost 2, 3 and 5.
        {4, 0, {3}, 1, 2, true},
        {10, 0, {3}, 3, 0, true},
        {10, 0, {3, 3}, 2, 5, true},
        {10, 0, {2, 1}, 2, 5, true},
        {0, 0, {1}, 0, 0, false},
        {5, 2, {3}, 3, 0, true},
        {4, 2, {3}, 2, 4, true},
    };
    for (const auto& c : cases) {
        zv::Ref<zv::Player> p = playerWith(c.points, c.owned);
        menu.setOpen(true);
        bool result = true;
        for (int level : c.clicks)
            result = click(rifle, rateOfFire, level);
        EXPECT_EQ(menu.mEdit.get(rifle, rateOfFire), c.level) << c.points << " " << c.owned;
        EXPECT_EQ(menu.mEdit.points, c.left) << c.points << " " << c.owned;
        // One digit is enough because no case leaves more than 5 points; from 10 on this
        // expression would no longer give the number's text.
        EXPECT_EQ(menu.mPointsText, std::u16string(1, static_cast<char16_t>(u'0' + c.left)));
        EXPECT_EQ(result, c.lastResult);
        // Closing without OK applies nothing.
        menu.setOpen(false);
        EXPECT_EQ(p->mainWeapons.upgradeTable.points, c.points);
        // Each case makes a player of its own, so the former one has to leave the level first.
        p->removeFromLevel();
    }
}

TEST_F(UpgradeMenuTest, OwnedLevelsAreDisabledAndResetRestores) {
    zv::Ref<zv::Player> p = playerWith(10, 2);
    menu.setOpen(true);
    EXPECT_TRUE(zv::upgradeMenuOpened) << "the game state releases the play actions";
    EXPECT_EQ(zv::gui::topModal(), menu.mRoot.get());
    EXPECT_EQ(zv::gui::getFocus(), menu.mOkButton);
    EXPECT_FALSE(menu.mLevelButtons[rifle][rateOfFire][0]->mEnabled);
    EXPECT_FALSE(menu.mLevelButtons[rifle][rateOfFire][1]->mEnabled);
    EXPECT_TRUE(menu.mLevelButtons[rifle][rateOfFire][2]->mEnabled);

    // The ten points are used up exactly: 5 for the rifle's third level, then 2 and 3 for two
    // levels of the sidearm's accuracy.
    EXPECT_TRUE(click(rifle, rateOfFire, 3));
    EXPECT_TRUE(click(sidearm, accuracy, 2));
    EXPECT_EQ(menu.mEdit.points, 0);
    EXPECT_EQ(menu.mLevelButtons[sidearm][accuracy][1]->mTextColor[2], 0.3f) << "bought, not yet confirmed";
    EXPECT_TRUE(UpgradeMenu::onReset(&menu));
    EXPECT_EQ(menu.mEdit.points, 10);
    EXPECT_EQ(menu.mEdit.get(rifle, rateOfFire), 2);
    EXPECT_EQ(menu.mEdit.get(sidearm, accuracy), 0);
    EXPECT_TRUE(menu.isOpen()) << "Reset does not close";

    // Opening again changes nothing.
    click(rifle, rateOfFire, 3);
    menu.setOpen(true);
    EXPECT_EQ(menu.mEdit.get(rifle, rateOfFire), 3);
    // A second push of the root by the repeated setOpen(true) would still be on the stack after
    // this single pop.
    zv::gui::popModal();
    EXPECT_EQ(zv::gui::topModal(), nullptr) << "the root was pushed once";
    // Puts the root back, so that closing the menu in TearDown finds the stack as an open menu
    // leaves it.
    zv::gui::pushModal(menu.mRoot.get());
}

TEST_F(UpgradeMenuTest, OkAppliesAndTellsTheNamedObject) {
    zv::Ref<zv::Player> p = playerWith(4);
    zv::Ref<worldtest::TestObject> door = worldtest::adopt(new worldtest::TestObject);
    door->setName("hut_door");
    door->addToLevel();

    for (const char* notify : {"", "hut_door"}) {
        p->mainWeapons.upgradeTable.points = 4;
        // The first pass ends with OK, which writes level 1 and 2 points into the player's table,
        // so both are set back for the second name.
        p->mainWeapons.upgradeTable.set(rifle, rateOfFire, 0);
        menu.mNotifyObject = notify;
        menu.setOpen(true);
        click(rifle, rateOfFire, 1);
        // Counted just before OK, so that the difference holds only what closing the menu queues:
        // nothing for the empty name, one event for the door's name.
        const std::size_t before = door->eventQueue().size();
        // The cancel action reaches OK.
        zv::gui::sendAction(zv::gui::guiCancel);
        EXPECT_FALSE(menu.isOpen()) << notify;
        EXPECT_EQ(zv::gui::topModal(), nullptr) << notify;
        EXPECT_EQ(p->mainWeapons.upgradeTable.points, 2) << notify;
        EXPECT_EQ(p->mainWeapons.upgradeTable.get(rifle, rateOfFire), 1) << notify;
        EXPECT_EQ(door->eventQueue().size() - before, *notify ? 1u : 0u) << notify;
    }
}

TEST_F(UpgradeMenuTest, ABuildWhileOpenClosesFirstAndReplacesTheParameters) {
    zv::Ref<zv::Player> p = playerWith(4);
    menu.setOpen(true);
    // Taken before the rebuild: if build() added to the old parameters and did not replace them,
    // the count would double to 48.
    const std::size_t params = menu.mParams.size();
    EXPECT_EQ(params, 24u);
    menu.build();
    EXPECT_FALSE(menu.isOpen());
    EXPECT_EQ(zv::gui::getFocus(), nullptr);
    EXPECT_EQ(zv::gui::topModal(), nullptr);
    EXPECT_EQ(menu.mParams.size(), params);
    // The new buttons work on their own parameters.
    menu.setOpen(true);
    EXPECT_TRUE(click(sidearm, rateOfFire, 1));
    EXPECT_EQ(menu.mEdit.get(sidearm, rateOfFire), 1);
}

} // namespace
