// The level-select hub: its mission table, the completions, the progress
// record of saved games and the level-select grid. No GL here: the tests run
// in an empty folder, so the screens have no pictures or fonts; with no
// level current the hub's way out reaches no level objects (the world tests
// cover those).

#include "gui/MomMenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/LogChannel.h"
#include "core/Stream.h"
#include "gui/Gui.h"
#include "gui/SlidingWindow.h"
#include "gui/Window.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFolder.h"

namespace {

using zv::MomMenu;

// Exercises the hub from its level table up to its screens. Completed ids decide which missions
// are available, availability decides which get a button on the grid, and a pressed button leads
// to the briefing, from which Cancel leads back. The tests reach into the hub's members directly
// to set progress and to read results. The modal stack, the focus and lockedMissions live outside
// the hub, so the fixture resets them around each test.
class MomMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Fills mLevels without making any screens, which is enough for the completion,
        // prerequisite and saving tests. Tests that need buttons call build and open themselves.
        hub.buildLevelTable();
        zv::lockedMissions = true;
    }
    void TearDown() override {
        // The hub's screens go first, then whatever a test left on the modal stack, until popModal
        // reports nothing more to take off. The focus is cleared last so that it cannot keep
        // pointing at a control that is gone.
        hub.destroyScreens();
        while (zv::gui::popModal()) {
        }
        zv::gui::setFocus(nullptr, true);
        zv::lockedMissions = true;
    }
    // Throws for an unknown id, so a wrong number in a test fails with a message instead of
    // reading some other entry. The button in the result is null while the mission is off the
    // grid.
    const MomMenu::LevelInfo& level(std::int32_t id) const {
        for (const MomMenu::LevelInfo& l : hub.mLevels)
            if (l.id == id)
                return l;
        throw std::runtime_error("no level " + std::to_string(id));
    }
    // An entry has a button only while it is shown, so the ids come back in table order with
    // hidden missions left out.
    std::vector<std::int32_t> onGrid() const {
        std::vector<std::int32_t> ids;
        for (const MomMenu::LevelInfo& l : hub.mLevels)
            if (l.button)
                ids.push_back(l.id);
        return ids;
    }

    // Declared before the hub so that the folder is set up first and outlives the hub.
    zv::test::TestFolder folder{"hub", true};
    MomMenu hub;
};

TEST_F(MomMenuTest, CompletionsMatchByPathOrNumber) {
    const struct {
        const char* name;
        std::vector<std::int32_t> completed;
        const char* loadLine;
        const char* debugLine;
    } cases[] = {
        {"12", {12}, "Completed Level: base/level/trestle/trestle.hab\n", ""},
        {" 12abc", {12}, "Completed Level: base/level/trestle/trestle.hab\n", ""},
        {"BASE\\LEVEL\\TRAP\\TRAP.HAB", {5}, "Completed Level: BASE\\LEVEL\\TRAP\\TRAP.HAB\n", ""},
        // The last mission's briefing lies elsewhere; its level is oppfarm2.
        {"base/level/New_Pompeii/PompeiiA.hab", {}, "",
         "Level base/level/New_Pompeii/PompeiiA.hab cannot be matched to a MomMenu enum, so you're not getting "
         "credit for it!\n"},
        {"10", {}, "", "Level 10 cannot be matched to a MomMenu enum, so you're not getting credit for it!\n"},
    };
    // A number is read like atoi does, so " 12abc" counts as 12, and a path matches whatever its
    // case or slashes. The load line shows the table's path for a number but the caller's own
    // spelling for a path. 10 is not an id in the table.
    for (const auto& c : cases) {
        hub.mCompletedLevels.clear();
        hub.mPreviousLevel.clear();
        zv::test::LogCapture load(zv::loadLog), debug(zv::debugLog);
        hub.completeLevel(c.name, true);
        EXPECT_EQ(hub.mCompletedLevels, c.completed) << c.name;
        EXPECT_EQ(load.text(), c.loadLine) << c.name;
        EXPECT_EQ(debug.text(), c.debugLine) << c.name;
        EXPECT_EQ(hub.mPreviousLevel, c.name) << "remembered even when unmatched";
    }

    zv::test::LogCapture load(zv::loadLog);
    hub.mCompletedLevels.clear();
    hub.completeLevel("base/level/trap/trap.hab", false);
    // The same level named by number resolves to id 5 again, so it is logged as already completed
    // and not added a second time.
    hub.completeLevel("5", false);
    EXPECT_EQ(hub.mCompletedLevels, (std::vector<std::int32_t>{5}));
    EXPECT_EQ(load.text(), "Completed Level: base/level/trap/trap.hab\n"
                           "Already Completed Level: base/level/trap/trap.hab\n");
    // The "10" is left over from the last case of the loop above, which did ask to be remembered.
    EXPECT_EQ(hub.mPreviousLevel, "10") << "a completion without remember keeps the previous level";
    EXPECT_TRUE(hub.isLevelCompletedByName("base/LEVEL/trap\\trap.hab"));
    EXPECT_FALSE(hub.isLevelCompletedByName("base/level/cause/cause.hab"));
}

TEST_F(MomMenuTest, PrerequisitesUnlockMissions) {
    // All prerequisites must be met, in any order: 5 needs both 3 and 4, and 17 needs 13, 14 and
    // 15. An id that is not in the table, such as 99, has nothing to wait for and counts as
    // available.
    const struct {
        std::vector<std::int32_t> completed;
        std::int32_t id;
        bool available;
    } cases[] = {
        {{}, 1, true},         {{}, 2, true},          {{}, 3, false},         {{1}, 3, true},
        {{4}, 5, false},       {{3}, 5, false},        {{4, 3}, 5, true},      {{14, 15}, 17, false},
        {{14, 13}, 17, false}, {{13, 15, 14}, 17, true}, {{}, 99, true},
    };
    for (const auto& c : cases) {
        hub.mCompletedLevels = c.completed;
        EXPECT_EQ(hub.isLevelAvailable(c.id), c.available) << c.id;
    }
}

TEST_F(MomMenuTest, CompletingAllMarksTheWholeTable) {
    zv::test::LogCapture load(zv::loadLog), debug(zv::debugLog);
    hub.completeAll();
    EXPECT_EQ(hub.mCompletedLevels.size(), 15u);
    for (const MomMenu::LevelInfo& l : hub.mLevels)
        EXPECT_TRUE(hub.isLevelCompleted(l.id)) << l.id;
    // rfind with position 0 can match only at the start, so this asks that the announcement comes
    // before the other lines.
    EXPECT_EQ(load.text().rfind("All levels are now completed!\n", 0), 0u);
    std::size_t unmatched = 0;
    for (std::size_t at = 0; (at = debug.text().find("cannot be matched", at)) != std::string::npos; ++at)
        ++unmatched;
    // Three missions go unmatched by name and are logged as such, yet the checks above find all 15
    // in the list.
    EXPECT_EQ(unmatched, 3u);
    EXPECT_TRUE(hub.mPreviousLevel.empty());
}

TEST_F(MomMenuTest, ProgressRecordRoundTripsFromVersion58) {
    const struct {
        int version;
        std::vector<std::int32_t> completed;
        const char* previous;
        std::size_t size;
    } cases[] = {
        {58, {1, 99, 3}, "base/level/demo/depot/depot.hab", 4 + 12 + 32},
        {105, {}, "", 5},
        {57, {1, 2}, "anything", 0},
    };
    for (const auto& c : cases) {
        hub.mCompletedLevels = c.completed;
        hub.mPreviousLevel = c.previous;
        zv::ByteArray bytes;
        zv::MemWriteStream out(&bytes);
        out.setVersion(c.version);
        EXPECT_TRUE(hub.writeSaveState(out));
        EXPECT_EQ(bytes.size(), c.size) << c.version;
        if (c.size == 5)
            EXPECT_EQ(bytes.back(), 0) << "an empty previous level is one zero byte";

        // Other values are put in before reading, so a read that does nothing cannot pass for a
        // good one. For version 57 they must still be there afterwards.
        hub.mCompletedLevels = {7};
        hub.mPreviousLevel = "before";
        zv::MemReadStream in(&bytes);
        in.setVersion(c.version);
        EXPECT_TRUE(hub.readSaveState(in));
        // The reader must stop exactly at the end of its record, or whatever follows in a saved
        // game would be read from the wrong place.
        EXPECT_EQ(in.tell(), static_cast<int>(bytes.size()));
        if (c.version > 57) {
            EXPECT_EQ(hub.mCompletedLevels, c.completed) << "an unknown id survives";
            EXPECT_EQ(hub.mPreviousLevel, c.previous);
        } else {
            EXPECT_EQ(hub.mCompletedLevels, (std::vector<std::int32_t>{7}));
            EXPECT_EQ(hub.mPreviousLevel, "before");
        }
    }
}

TEST_F(MomMenuTest, ADamagedProgressRecordFailsTheLoadAndKeepsTheProgress) {
    hub.mCompletedLevels = {1, 2};
    hub.mPreviousLevel = "base/level/demo/ridge/ridge.hab";
    zv::ByteArray whole;
    zv::MemWriteStream out(&whole);
    out.setVersion(58);
    hub.writeSaveState(out);
    zv::ByteArray huge = whole;
    huge[3] = 0x7F; // a count of two thousand million ids
    const struct {
        const char* what;
        zv::ByteArray bytes;
        const char* complaint;
    } cases[] = {
        {"count", huge, " completed levels do not fit in the file\n"},
        {"ids", zv::ByteArray(whole.begin(), whole.begin() + 2), ": the level-select progress is cut short\n"},
        {"name", zv::ByteArray(whole.begin(), whole.end() - 1), ": the previous level's name is cut short\n"},
    };
    for (const auto& c : cases) {
        hub.mCompletedLevels = {4};
        hub.mPreviousLevel = "kept";
        zv::test::LogCapture errors(zv::errorLog);
        zv::MemReadStream in(&c.bytes);
        in.setVersion(58);
        EXPECT_FALSE(hub.readSaveState(in)) << c.what;
        EXPECT_TRUE(errors.contains(c.complaint)) << c.what << ": " << errors.text();
        // In the last case the count and both ids read well before the name fails, and the old {4}
        // must still stand. The reader may therefore change the hub only once the complete record
        // is in.
        EXPECT_EQ(hub.mCompletedLevels, (std::vector<std::int32_t>{4})) << c.what;
        EXPECT_EQ(hub.mPreviousLevel, "kept") << c.what;
    }
}

TEST_F(MomMenuTest, LockedMissionsStayOffTheGrid) {
    hub.build();
    hub.open();
    EXPECT_TRUE(hub.isOpen());
    EXPECT_EQ(zv::gui::topModal(), hub.mLevelSelectWindow);
    // With nothing completed only 1 and 2 have no prerequisite left. 3 waits for 1, so it gets no
    // button and Down from 1 goes straight to Back.
    EXPECT_EQ(onGrid(), (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(zv::gui::getFocus(), level(1).button) << "the first mission still to play";
    EXPECT_EQ(level(1).button->mNeighbours[zv::gui::guiRight], level(2).button);
    EXPECT_EQ(level(1).button->mNeighbours[zv::gui::guiDown], hub.mLevelSelectBack) << "3 is locked";

    // Unlocked, every mission shows; those not available are unnamed and
    // lead nowhere.
    zv::lockedMissions = false;
    // Opening again while open lays out the grid anew with the changed lockedMissions, but must
    // not push the window a second time.
    hub.open();
    EXPECT_EQ(onGrid().size(), 15u);
    EXPECT_EQ(zv::gui::topModal(), hub.mLevelSelectWindow);
    zv::gui::popModal();
    EXPECT_EQ(zv::gui::topModal(), nullptr) << "opening twice pushed the screen once";
    // Put back after the check above, because the press below is judged by which window is on top.
    zv::gui::pushModal(hub.mLevelSelectWindow);
    EXPECT_TRUE(level(17).button->levelPath.empty());
    EXPECT_EQ(level(1).button->levelPath, "base/level/TannenbergABC/TannenbergABC.hab");
    level(17).button->onMouseDown(-1.0f, -1.0f);
    EXPECT_EQ(zv::gui::topModal(), hub.mLevelSelectWindow) << "an unavailable mission is not chosen";
}

TEST_F(MomMenuTest, WithEverythingCompletedTheFocusStartsAtTheTopAndDownFromTheLastReachesBack) {
    // Completed before the screens are built, so the grid is laid out with every mission available
    // even though lockedMissions is still true.
    hub.completeAll();
    hub.build();
    hub.open();
    EXPECT_EQ(onGrid().size(), 15u);
    // With no mission left to play, the focus falls back to the first one instead of the first
    // unfinished one.
    EXPECT_EQ(zv::gui::getFocus(), level(1).button);
    EXPECT_EQ(hub.mLevelGrid->mChildOffsetY, 0.0f) << "the grid is not scrolled";

    // Up from Back must return to 17, so the link between the last row and Back is checked in both
    // directions.
    zv::gui::setFocus(level(17).button, true);
    zv::gui::sendAction(zv::gui::guiDown);
    EXPECT_EQ(zv::gui::getFocus(), hub.mLevelSelectBack);
    zv::gui::sendAction(zv::gui::guiUp);
    EXPECT_EQ(zv::gui::getFocus(), level(17).button);

    // Locked: a completed mission cannot be chosen again.
    level(12).button->onMouseDown(-1.0f, -1.0f);
    // The press is ignored, so no path is stored. The completed mission keeps its button and is
    // merely closed to a second choice.
    EXPECT_TRUE(hub.mChosenLevel.empty());
}

TEST_F(MomMenuTest, ChoosingBriefingBackAndLeaving) {
    hub.build();
    hub.open();
    // The first mission: its briefing, with the focus on Accept.
    zv::gui::sendAction(zv::gui::guiActivate);
    EXPECT_EQ(hub.mChosenLevel, "base/level/TannenbergABC/TannenbergABC.hab");
    EXPECT_EQ(zv::gui::topModal(), hub.mBriefingWindow);
    zv::gui::Control* accept = zv::gui::getFocus();
    ASSERT_NE(accept, nullptr);
    ASSERT_NE(accept->mNeighbours[zv::gui::guiLeft], nullptr) << "Back lies left of Accept";
    EXPECT_EQ(accept->mNeighbours[zv::gui::guiLeft]->mNeighbours[zv::gui::guiRight], accept);

    // Cancel goes back to the grid's first focus.
    zv::gui::sendAction(zv::gui::guiCancel);
    EXPECT_EQ(zv::gui::topModal(), hub.mLevelSelectWindow);
    EXPECT_TRUE(hub.mBriefingWindow->mHidden);
    EXPECT_EQ(zv::gui::getFocus(), level(1).button);
    // Going back from the briefing keeps the chosen path. Only leaving the hub, further down,
    // clears it.
    EXPECT_EQ(hub.mChosenLevel, "base/level/TannenbergABC/TannenbergABC.hab");

    // Cancel on the grid leaves the hub, once.
    zv::gui::pushModal(hub.mBriefingWindow);
    zv::gui::pushModal(hub.mLevelSelectWindow);
    zv::gui::setFocus(level(2).button, true);
    zv::gui::sendAction(zv::gui::guiCancel);
    EXPECT_FALSE(hub.isOpen());
    EXPECT_TRUE(hub.mChosenLevel.empty());
    EXPECT_EQ(zv::gui::topModal(), hub.mBriefingWindow) << "only the hub's screen was taken off";
}

TEST_F(MomMenuTest, ABuildWhileOpenClosesTheHubFirst) {
    hub.build();
    hub.open();
    // Without a focus to begin with, the null check after the second build would prove nothing.
    ASSERT_NE(zv::gui::getFocus(), nullptr);
    // The focus and the modal stack lie outside the hub and would still refer to the earlier
    // screens, so build has to close the hub before making new ones.
    hub.build();
    EXPECT_FALSE(hub.isOpen());
    EXPECT_EQ(zv::gui::getFocus(), nullptr);
    EXPECT_EQ(zv::gui::topModal(), nullptr);
}

} // namespace
