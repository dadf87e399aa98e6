// The campaign played headless the way a player meets it, from the main
// menu: New game opens the depot, whose portal leads to the hub on the
// ridge. There the hut's mission grid offers a mission exactly when the
// missions it needs are completed; each mission is chosen on the grid,
// accepted in its briefing and entered through the hut's portal, and its
// end takes the player back to the hub. The farm, the last mission, ends the
// campaign: the credits roll, the Again preference is set, and the menu's
// instant action is open, whose level buttons each open their level.
//
// Every loading screen waits for a key, which the run presses as a player
// would. A run that stays too long in one place is given up with the
// console's "quit" and says where.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "character/Player.h"
#include "core/AppSettings.h"
#include "core/Console.h"
#include "core/FilePath.h"
#include "core/Kernel.h"
#include "core/Settings.h"
#include "gui/CreditState.h"
#include "gui/Gui.h"
#include "gui/InstantAction.h"
#include "gui/MenuState.h"
#include "gui/MomMenu.h"
#include "gui/Window.h"
#include "states/GameState.h"
#include "states/LoadingState.h"
#include "states/Preferences.h"
#include "tests/support/HeadlessGame.h"
#include "tests/support/MissionRun.h"
#include "tests/support/ScriptedInput.h"
#include "world/Event.h"
#include "world/Level.h"
#include "world/PlayerEvents.h"
#include "world/TimePortalObject.h"
#include "world/Trigger.h"
#include "world/TriggerObject.h"

namespace campaignruntest {

namespace {

namespace fs = std::filesystem;
using zv::test::movePlayer;
using zv::test::press;
using zv::test::quit;

// The level that holds the hub: the hut on the ridge.
constexpr const char* hubLevel = "base/level/demo/ridge/ridge.hab";
constexpr std::int32_t lastMission = 17;
// Game seconds each frame is given. Nothing here is aimed or timed to a
// frame, and the frames drawn are the run's cost: a step near the world's
// longest plays the portals' warps and the missions in fewer of them.
constexpr double campaignStep = 0.25;
// Frames one step may take before the run is given up: a level's part, a
// menu's, a loading screen's.
constexpr int levelFrameLimit = 900;
constexpr int menuFrameLimit = 300;
// The loading screen's frames are quick and its fade is timed by the clock:
// its limit is in seconds of real time, the load's own included.
constexpr double loadingSecondsLimit = 300.0;
// Frames a level plays before the run acts in it: the first is drawn (the
// level's shadows baked, its programs warmed), the next runs its start-up
// events.
constexpr int settleFrames = 2;
// Frames a mission plays before its end is sent: half a second of its play.
constexpr int missionFrames = static_cast<int>(0.5 / campaignStep);

enum class Phase { menu, depot, hub, mission, credits, instantAction };

struct CampaignRun {
    Phase phase = Phase::menu;
    std::string stuck; // where the run was given up, empty when it was not

    int menuVisits = 0;
    int menuFrames = 0;
    std::string levelPath;
    int levelFrames = 0;
    int loadingFrames = 0;
    std::chrono::steady_clock::time_point loadingSince;
    int loadingScreens = 0;

    bool depotLeft = false;
    int hubVisits = 0;
    int hubStep = 0;
    // The mission being played or recorded, and its level.
    std::int32_t mission = -1;
    std::string missionPath;
    // The missions completed, as the run played them, in their order.
    std::vector<std::int32_t> done;
    std::vector<std::int32_t> entered;
    std::vector<std::int32_t> skipped;
    std::string offerFaults;
    std::set<std::int32_t> seenLocked, seenOffered;
    std::string recordFaults;
    std::string portalFaults;

    int creditFrames = 0;
    bool againAtCredits = false;
    bool farmInRecord = false;

    bool actionUnlocked = false;
    // The instant-action buttons' levels, era by era; those still to press.
    std::vector<std::string> actionLevels;
    std::vector<std::string> actionToPress;
    std::string actionPressed;
    std::vector<std::string> actionOpened;
    std::vector<std::string> actionNotShipped;
    std::size_t actionPressLimit = 0;
};
CampaignRun run;

void giveUp(const std::string& where) {
    if (run.stuck.empty())
        run.stuck = where;
    quit();
}

bool isDone(std::int32_t id) {
    for (std::int32_t done : run.done)
        if (done == id)
            return true;
    return false;
}

std::string doneList() {
    std::ostringstream out;
    for (std::int32_t id : run.done)
        out << id << ' ';
    return out.str();
}

// The error log without the lines of instant action's chosen weapons'
// packages, which the build does not make ("-makegun" does).
std::string withoutWeaponPackages(std::string errors) {
    const std::string line = "failed to import appendix  'base/weapon/";
    for (std::size_t at; (at = errors.find(line)) != std::string::npos;) {
        const std::size_t end = errors.find('\n', at);
        errors.erase(at, end == std::string::npos ? std::string::npos : end + 1 - at);
    }
    return errors;
}

bool levelExists(const std::string& path) {
    std::string found;
    return zv::resolvePathCase(path, found);
}

// The grid as shown: every mission of the hub's table is offered (a button
// that chooses its level) exactly when the missions it needs are completed
// and it is not.
void checkOffers() {
    for (const zv::MomMenu::LevelInfo& level : zv::momMenu.mLevels) {
        bool ready = !isDone(level.id);
        for (std::int32_t needed : level.prerequisites)
            ready = ready && isDone(needed);
        const bool offered =
            level.button && !level.button->levelPath.empty() && !zv::momMenu.isLevelCompleted(level.id);
        if (offered != ready)
            run.offerFaults += "mission " + std::to_string(level.id) +
                               (offered ? " offered" : " not offered") + " with " + doneList() +
                               "completed; ";
        if (!offered && !ready && !isDone(level.id))
            run.seenLocked.insert(level.id);
        if (offered && ready)
            run.seenOffered.insert(level.id);
    }
}

// The mission the campaign goes on with: the first of the table not yet
// completed.
const zv::MomMenu::LevelInfo* nextMission() {
    for (const zv::MomMenu::LevelInfo& level : zv::momMenu.mLevels)
        if (!isDone(level.id))
            return &level;
    return nullptr;
}

// The hut's call that opens the grid, as closing its upgrade menu does.
void callGrid(zv::Level& level) {
    auto* call = dynamic_cast<zv::TriggerObject*>(level.findObject("hut_mission_call").get());
    if (!call || call->getTrigger().isNull())
        return giveUp("the hub has no call for its mission grid");
    call->getTrigger()->activate();
}

void hubStep(zv::Level& level, zv::Player& player) {
    zv::Console& console = zv::Console::instance();
    switch (run.hubStep) {
    case 0: // back at the hub
        if (run.levelFrames < settleFrames)
            return;
        if (run.mission != -1 && !zv::momMenu.isLevelCompleted(run.mission))
            run.recordFaults += "mission " + std::to_string(run.mission) + " played but not recorded; ";
        run.mission = -1;
        callGrid(level);
        run.hubStep = 1;
        return;
    case 1: { // the grid open: choose the next mission
        if (!zv::momMenu.isOpen())
            return;
        checkOffers();
        const zv::MomMenu::LevelInfo* next = nextMission();
        if (!next)
            return giveUp("the hub is open with every mission completed");
        run.mission = next->id;
        run.missionPath = next->levelPath;
        if (!levelExists(next->levelPath)) {
            // This mission's level is still being made: it is not entered,
            // but its completion is recorded with the console's
            // complete-level command, and the campaign goes on.
            run.skipped.push_back(next->id);
            console.setOpen(true);
            console.execute("completelvl " + next->levelPath);
            run.hubStep = 2;
            return;
        }
        if (!next->button || next->button->levelPath.empty())
            return giveUp("mission " + std::to_string(next->id) + " cannot be chosen on the grid");
        next->button->onMouseDown(0.0f, 0.0f);
        run.hubStep = 3;
        return;
    }
    case 2: // the console recorded the mission
        if (!console.queue().empty())
            return;
        console.setOpen(false);
        if (!zv::momMenu.isLevelCompleted(run.mission))
            run.recordFaults += "mission " + std::to_string(run.mission) + " not recorded by the console; ";
        run.done.push_back(run.mission);
        run.mission = -1;
        // Back leaves the grid; the hut's call opens it again.
        if (!zv::momMenu.mLevelSelectBack)
            return giveUp("the grid has no Back");
        zv::momMenu.mLevelSelectBack->onMouseDown(0.0f, 0.0f);
        callGrid(level);
        run.hubStep = 1;
        return;
    case 3: { // the briefing shown: accept it and step into the portal
        zv::gui::Window* briefing = zv::momMenu.mBriefingWindow;
        auto* panel = briefing ? dynamic_cast<zv::gui::Window*>(briefing->mDefaultChild) : nullptr;
        auto* accept = panel ? dynamic_cast<zv::gui::Button*>(panel->mDefaultChild) : nullptr;
        if (!zv::pathEquals(zv::momMenu.mChosenLevel, run.missionPath) || !accept)
            return giveUp("mission " + std::to_string(run.mission) + " has no briefing to accept");
        accept->onMouseDown(0.0f, 0.0f);
        auto* portal = dynamic_cast<zv::TimePortalObject*>(level.findObject("MomsPortal").get());
        if (!portal)
            return giveUp("the hub has no portal");
        if (!zv::pathEquals(portal->getDestination(), run.missionPath))
            run.portalFaults += "the portal leads to \"" + portal->getDestination() + "\" for mission " +
                                std::to_string(run.mission) + "; ";
        run.hubStep = 4;
    }
        [[fallthrough]];
    case 4: // in the portal until the warp ends the level
        if (auto portal = level.findObject("MomsPortal"); portal.isValid())
            movePlayer(player, *portal);
        return;
    default:
        return;
    }
}

// The mission's end: the farm's is its farmhouse's, which ends the campaign;
// any other sends the player back to the hub, as every mission's end does.
void endMission(zv::Level& level, zv::Player& player) {
    run.done.push_back(run.mission);
    if (run.mission == lastMission) {
        auto* house = dynamic_cast<zv::TriggerObject*>(level.findObject("farm_house").get());
        if (!house || house->getTrigger().isNull())
            return giveUp("the farm has no farmhouse to end it");
        house->getTrigger()->activate();
        return;
    }
    zv::Ref<zv::Event> leave = zv::EventFactory::create(zv::eventNextLevel);
    static_cast<zv::NextLevelEvent&>(*leave).text = hubLevel;
    player.postEvent(leave);
}

// A level has been reached: which step of the campaign it is.
void arrive(const std::string& path) {
    if (run.phase == Phase::instantAction) {
        run.actionOpened.push_back(path);
        if (!zv::pathEquals(path, run.actionPressed))
            giveUp("instant action's \"" + run.actionPressed + "\" opened \"" + path + "\"");
        return;
    }
    if (run.phase == Phase::menu && zv::pathEquals(path, zv::newGameLevelPath)) {
        run.phase = Phase::depot;
        return;
    }
    if ((run.phase == Phase::depot || run.phase == Phase::mission) && zv::pathEquals(path, hubLevel)) {
        run.depotLeft = run.depotLeft || run.phase == Phase::depot;
        run.phase = Phase::hub;
        run.hubStep = 0;
        ++run.hubVisits;
        return;
    }
    if (run.phase == Phase::hub && run.hubStep == 4 && zv::pathEquals(path, run.missionPath)) {
        run.phase = Phase::mission;
        run.entered.push_back(run.mission);
        return;
    }
    giveUp("an unexpected level: " + path);
}

class CampaignGame : public zv::GameState {
public:
    void update(double dt) override {
        zv::GameState::update(dt);
        zv::Level* level = zv::currentLevelPointer();
        zv::Player* player = zv::Player::current();
        if (!level || !player || !run.stuck.empty())
            return;
        if (!zv::pathEquals(level->filePath, run.levelPath)) {
            run.levelPath = level->filePath;
            run.levelFrames = 0;
            arrive(level->filePath);
        }
        if (++run.levelFrames > levelFrameLimit)
            return giveUp("too long in " + run.levelPath);
        switch (run.phase) {
        case Phase::depot:
            // Out through the control room's portal.
            if (run.levelFrames >= settleFrames)
                if (auto portal = level->findObject("depot_portal"); portal.isValid())
                    movePlayer(*player, *portal);
            return;
        case Phase::hub:
            return hubStep(*level, *player);
        case Phase::mission:
            if (run.levelFrames == missionFrames)
                endMission(*level, *player);
            return;
        case Phase::instantAction:
            // Back to the menu for the next button, or the end.
            if (run.levelFrames == 1) {
                if (run.actionToPress.empty() || run.actionOpened.size() >= run.actionPressLimit)
                    quit();
                else
                    press("esc", 1.0f);
            }
            if (run.levelFrames == 2)
                press("esc", 0.0f);
            return;
        default:
            return;
        }
    }
};

// Every loading screen waits for a key: the run presses one.
class CampaignLoading : public zv::LoadingState {
public:
    void enter() override {
        zv::LoadingState::enter();
        run.loadingFrames = 0;
        run.loadingSince = std::chrono::steady_clock::now();
        ++run.loadingScreens;
        // The level loaded next is reached anew, even the one just left.
        run.levelPath.clear();
    }
    void update(double dt) override {
        // Pressed again now and then, as a player would while the screen
        // stays.
        const int frame = ++run.loadingFrames;
        if (frame % 20 == 3)
            press("space", 1.0f);
        if (frame % 20 == 4)
            press("space", 0.0f);
        const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - run.loadingSince;
        if (waited.count() > loadingSecondsLimit && run.stuck.empty())
            giveUp(std::string("the loading screen of ") + zv::levelToLoad +
                   (waitingForKey ? ", waiting for a key," : "") + " never ended");
        zv::LoadingState::update(dt);
    }
};

class CampaignCredits : public zv::CreditState {
public:
    void update(double dt) override {
        if (++run.creditFrames == 1) {
            run.phase = Phase::credits;
            run.againAtCredits = zv::againFlag;
            run.farmInRecord = zv::momMenu.isLevelCompleted(lastMission);
        }
        // A key ends the credits.
        if (run.creditFrames == 5)
            press("space", 1.0f);
        zv::CreditState::update(dt);
    }
};

// The first visit chooses New game (the main page's first focus) with
// Enter; after the credits, and over each level instant action opened, the
// menu opens instant action and presses its next level button.
class CampaignMenu : public zv::MenuState {
public:
    void enter() override {
        zv::MenuState::enter();
        ++run.menuVisits;
        run.menuFrames = 0;
        if (run.phase == Phase::credits)
            run.phase = Phase::instantAction;
    }
    void update(double dt) override {
        const int frame = ++run.menuFrames;
        if (run.phase == Phase::menu && frame == 5)
            press("enter", 1.0f);
        if (run.phase == Phase::menu && frame == 6)
            press("enter", 0.0f);
        if (run.phase == Phase::instantAction && frame == 1)
            press("space", 0.0f);
        zv::MenuState::update(dt);
        if (frame > menuFrameLimit && run.stuck.empty())
            return giveUp("the menu, never left");
        if (run.phase != Phase::instantAction)
            return;
        if (frame == 5 && mInstantActionButton)
            mInstantActionButton->onMouseDown(0.0f, 0.0f);
        if (frame == 7)
            pressNextLevel();
    }

private:
    void pressNextLevel() {
        run.actionUnlocked = mActionContent && mActionLocked && !mActionContent->mHidden &&
                             mActionContent->mEnabled && mActionLocked->mHidden;
        std::vector<zv::InstantActionButton*> buttons;
        for (zv::gui::Window* panel : mEraPanels)
            for (zv::gui::Control* child : panel->children())
                if (auto* button = dynamic_cast<zv::InstantActionButton*>(child))
                    buttons.push_back(button);
        if (run.actionLevels.empty()) {
            for (zv::InstantActionButton* button : buttons) {
                run.actionLevels.push_back(button->mLevelPath);
                // A hub mission's level still being made is not pressed; the
                // lead runs this once every level exists.
                if (levelExists(button->mLevelPath))
                    run.actionToPress.push_back(button->mLevelPath);
                else
                    run.actionNotShipped.push_back(button->mLevelPath);
            }
        }
        if (!run.actionUnlocked || run.actionToPress.empty())
            return quit();
        run.actionPressed = run.actionToPress.front();
        run.actionToPress.erase(run.actionToPress.begin());
        for (zv::InstantActionButton* button : buttons)
            if (button->mLevelPath == run.actionPressed)
                return void(button->onMouseDown(0.0f, 0.0f));
    }
};

void useCampaignStates(zv::test::HeadlessGame& game) {
    game.fixedStep = campaignStep;
    game.setInput([] { return new zv::test::ScriptedInput; });
    game.replaceState("MenuState", [] { return std::make_unique<CampaignMenu>(); });
    game.replaceState("GameState", [] { return std::make_unique<CampaignGame>(); });
    game.replaceState("LoadingState", [] { return std::make_unique<CampaignLoading>(); });
    game.replaceState("CreditState", [] { return std::make_unique<CampaignCredits>(); });
    zv::test::ScriptedInput::queued.clear();
}

TEST(CampaignRunTest, NewGamePlaysFromTheDepotThroughEveryHubMissionToTheCreditsAndUnlocksInstantAction) {
    zv::test::HeadlessGame game("campaignrun");
    ASSERT_TRUE(fs::exists(fs::path(game.folder()) / zv::newGameLevelPath));
    ASSERT_TRUE(fs::exists(fs::path(game.folder()) / hubLevel));
    useCampaignStates(game);
    run = CampaignRun();
    // One button pressed shows the page's buttons at work; the next case
    // presses every one.
    run.actionPressLimit = 1;
    const bool again = zv::againFlag;
    zv::againFlag = false;
    const int code = game.run({});
    const bool unlocked = zv::againFlag;
    zv::againFlag = again;

    EXPECT_EQ(code, 0);
    EXPECT_EQ(run.stuck, "") << "completed: " << doneList();
    EXPECT_TRUE(run.depotLeft) << "the depot's portal never led to the hub";

    // Every mission of the hub's table, in the table's order, which is an
    // order its prerequisites allow: each was offered only once the
    // missions it needs were completed.
    zv::MomMenu table;
    table.buildLevelTable();
    std::vector<std::int32_t> order;
    for (const zv::MomMenu::LevelInfo& level : table.mLevels) {
        order.push_back(level.id);
        EXPECT_TRUE(run.seenOffered.count(level.id)) << "mission " << level.id << " was never offered";
        if (!level.prerequisites.empty()) {
            EXPECT_TRUE(run.seenLocked.count(level.id)) << "mission " << level.id << " was never seen locked";
        }
    }
    EXPECT_EQ(run.done, order);
    EXPECT_EQ(run.offerFaults, "");
    EXPECT_EQ(run.recordFaults, "");
    EXPECT_EQ(run.portalFaults, "");
    // Each mission whose level exists was entered through the hut's portal;
    // the others are told (until their levels are merged).
    std::vector<std::int32_t> entered;
    for (const zv::MomMenu::LevelInfo& level : table.mLevels)
        if (levelExists(fs::path(game.folder()) / level.levelPath))
            entered.push_back(level.id);
    EXPECT_EQ(run.entered, entered);
    for (std::int32_t id : run.skipped)
        std::cout << "mission " << id
                  << " has no level yet: its completion was recorded without playing it\n";
    // The farm was entered last, through the hub, and its end rolled the
    // credits with the campaign recorded complete and instant action
    // unlocked.
    ASSERT_FALSE(run.entered.empty());
    EXPECT_EQ(run.entered.back(), lastMission);
    EXPECT_GE(run.creditFrames, 1) << "the credits never rolled";
    EXPECT_TRUE(run.farmInRecord);
    EXPECT_TRUE(run.againAtCredits);
    EXPECT_TRUE(unlocked);
    EXPECT_TRUE(run.actionUnlocked) << "instant action is still locked after the credits";
    std::size_t buttons = 0;
    for (const zv::InstantActionEra& era : zv::instantActionEras)
        buttons += era.levels.size();
    EXPECT_EQ(run.actionLevels.size(), buttons);
    ASSERT_EQ(run.actionOpened.size(), 1u);
    EXPECT_TRUE(zv::pathEquals(run.actionOpened[0], run.actionPressed));
    EXPECT_EQ(
        withoutWeaponPackages(zv::test::withoutAwardAccount(zv::test::withoutTableNotices(game.errors()))),
        "");
}

// A player who has finished the campaign starts the game with the Again
// preference set: every instant-action button opens its level.
TEST(CampaignRunTest, EveryInstantActionButtonOpensItsLevel) {
    zv::test::HeadlessGame game("campaignaction");
    zv::AppSettings settings;
    zv::loadPreferences(settings, game.preferencesPath());
    const bool again = zv::againFlag;
    zv::againFlag = true;
    zv::savePreferences(settings, game.preferencesPath());
    useCampaignStates(game);
    run = CampaignRun();
    run.phase = Phase::instantAction;
    run.actionPressLimit = 100;
    const int code = game.run({});
    zv::againFlag = again;

    EXPECT_EQ(code, 0);
    EXPECT_EQ(run.stuck, "");
    EXPECT_TRUE(run.actionUnlocked);
    std::vector<std::string> shipped;
    for (const std::string& path : run.actionLevels)
        if (levelExists(fs::path(game.folder()) / path))
            shipped.push_back(path);
    ASSERT_FALSE(shipped.empty());
    EXPECT_EQ(run.actionOpened.size(), shipped.size());
    for (std::size_t i = 0; i < std::min(shipped.size(), run.actionOpened.size()); ++i)
        EXPECT_TRUE(zv::pathEquals(run.actionOpened[i], shipped[i]))
            << run.actionOpened[i] << " for " << shipped[i];
    for (const std::string& path : run.actionNotShipped)
        std::cout << path << " has no level yet: its button was not pressed\n";
    EXPECT_EQ(withoutWeaponPackages(zv::test::withoutTableNotices(game.errors())), "");
}

} // namespace

} // namespace campaignruntest
