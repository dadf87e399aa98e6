// The level-select hub leaves through the current level's objects: the
// trigger volume "MomMenuDeactivate" is activated whichever way the player
// leaves, the portal "MomsPortal" only on Accept. No GL: the screens are
// built without pictures or fonts.

#include <gtest/gtest.h>

#include "PhysicsLevelFixture.h"
#include "gui/Gui.h"
#include "gui/MomMenu.h"
#include "world/Trigger.h"
#include "world/TriggerObject.h"

namespace {

class MomMenuLevelTest : public worldtest::PhysicsLevelFixture {
protected:
    void SetUp() override {
        PhysicsLevelFixture::SetUp();
        volume = worldtest::adopt(new zv::TriggerObject);
        zv::PhysicsNodeDesc desc(0);
        desc.addBox(1.0f, 1.0f, 1.0f, zv::Matrix4(), 0, true);
        ASSERT_TRUE(volume->setShapesFromDesc(desc));
        volume->setTrigger(zv::Ref<zv::Trigger>(new zv::Trigger));
        volume->setName("MomMenuDeactivate");
        volume->addToLevel();
        hub.buildLevelTable();
        hub.build();
    }
    void TearDown() override {
        hub.destroyScreens();
        while (zv::gui::popModal()) {
        }
        zv::gui::setFocus(nullptr, true);
        PhysicsLevelFixture::TearDown();
    }
    bool deactivated() const { return volume->getTrigger()->active; }

    zv::Ref<zv::TriggerObject> volume;
    zv::MomMenu hub;
};

TEST_F(MomMenuLevelTest, EveryWayOutActivatesTheDeactivateTrigger) {
    const struct {
        const char* way;
        std::vector<int> actions;
        bool choose;
    } cases[] = {
        {"Back on the grid", {zv::gui::guiCancel}, false},
        // Accept without a "MomsPortal" still leaves by the trigger.
        {"Accept", {zv::gui::guiActivate, zv::gui::guiActivate}, true},
    };
    for (const auto& c : cases) {
        volume->getTrigger()->reset();
        ASSERT_FALSE(deactivated());
        hub.open();
        for (int action : c.actions)
            zv::gui::sendAction(action);
        EXPECT_FALSE(hub.isOpen()) << c.way;
        EXPECT_EQ(zv::gui::topModal(), nullptr) << c.way;
        EXPECT_TRUE(deactivated()) << c.way;
        EXPECT_EQ(hub.mChosenLevel.empty(), !c.choose) << c.way;
    }

    // Back from the briefing stays in the hub.
    volume->getTrigger()->reset();
    hub.open();
    zv::gui::sendAction(zv::gui::guiActivate);
    zv::gui::sendAction(zv::gui::guiCancel);
    EXPECT_TRUE(hub.isOpen());
    EXPECT_FALSE(deactivated());
}

} // namespace
