#pragma once
// The level-select hub: the in-game menu through which the player picks the
// next mission from inside a level that offers it.
//
// Two screens: the level-select screen, a scrolling grid of thumbnails built
// from the hub's fixed table of fifteen missions, and the briefing screen,
// which plays the chosen mission's slide show and offers Back and Accept.
// The hub never loads a level: Accept hands the chosen level file to the
// level's time portal "MomsPortal", and leaving the hub activates the
// level's trigger "MomMenuDeactivate"; the level's own logic takes the
// player on from there.
//
// The level drives the hub: creating an ActivateMomMenuEvent builds the
// screens (and the upgrade menu's), and the player's handling of that event
// opens the level-select screen. The hub also keeps the player's progress:
// which missions are completed (recorded whenever a level is left for
// another) and the previous level, both carried in saved games.
//
// One instance, zv::momMenu. Main thread only.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Ref.h"
#include "gui/Widgets.h"

namespace zv {

class FileReadStream;
class FileWriteStream;
class Font;
class MomMenu;

namespace gui {
class SlideShow;
class SlidingWindow;
class Window;
} // namespace gui

// One mission's button on the grid.
class SelectLevelButton : public gui::Button {
public:
    ~SelectLevelButton() override;
    // The press, then the hub goes to the mission's briefing.
    bool onMouseDown(float x, float y) override;
    // A move by the arrow keys is passed on to the grid as well, so that it
    // keeps the new focus in view.
    bool onGuiAction(int action) override;

    MomMenu* hub = nullptr;
    // Empty for a mission that is not available.
    std::string levelPath;
    std::string slideShowPath;
};

class MomMenu {
public:
    struct LevelInfo {
        std::int32_t id = -1;
        std::int32_t column = -1;
        // A negative row keeps the mission off the grid.
        std::int32_t row = -1;
        std::string slideShowPath;
        std::string upThumbnail;
        std::string rolloverThumbnail;
        std::string disabledThumbnail;
        std::u16string displayName;
        std::string levelPath;
        // Left, right, up, down; -1 for none.
        std::array<std::int32_t, 4> neighbours = {-1, -1, -1, -1};
        std::vector<std::int32_t> prerequisites;
        SelectLevelButton* button = nullptr;
    };

    MomMenu();
    ~MomMenu();
    MomMenu(const MomMenu&) = delete;
    MomMenu& operator=(const MomMenu&) = delete;

    // Makes the fonts and both screens; a hub that is open is closed first.
    void build();
    // Rebuilds the grid and shows the level-select screen.
    void open();
    void buildBriefing();
    void buildLevelSelect();
    void addLevelButton(LevelInfo& level, float x, float y);
    void selectLevel(const std::string& levelPath, const std::string& slideShowPath);
    // Click functions of the Back and Accept buttons.
    static bool onLevelSelectBack(MomMenu* hub);
    static bool onBriefingBack(MomMenu* hub);
    static bool onBriefingAccept(MomMenu* hub);
    // Activates the level's "MomMenuDeactivate" trigger.
    void deactivate();
    // Deletes both screens (the level unload).
    void destroyScreens();
    bool isOpen() const { return mOpen; }

    // The level table and the progress.
    void buildLevelTable();
    bool isLevelCompleted(std::int32_t id) const;
    // True when every prerequisite is completed, and for an unknown id.
    bool isLevelAvailable(std::int32_t id) const;
    bool isLevelCompletedByName(const std::string& levelPath) const;
    // Records one completion by level path or by id number; with remember
    // the name becomes the previous level.
    void completeLevel(const std::string& name, bool remember);
    void completeAll();
    // The progress record of saved games (data version above 57).
    bool writeSaveState(FileWriteStream& out) const;
    bool readSaveState(FileReadStream& in);

    gui::Window* mBriefingWindow = nullptr;
    gui::Window* mLevelSelectWindow = nullptr;
    gui::SlidingWindow* mLevelGrid = nullptr;
    gui::SlideShow* mSlideShow = nullptr;
    Ref<Font> mSmallFont;
    Ref<Font> mLargeFont;
    std::vector<std::int32_t> mCompletedLevels;
    std::vector<LevelInfo> mLevels;
    std::string mPreviousLevel;
    std::string mChosenLevel;
    bool mOpen = false;
    // The level-select screen's Back button (the grid links to it).
    gui::Button* mLevelSelectBack = nullptr;

private:
    // Takes an open hub screen off the modal stack without leaving the
    // hub's way (no trigger), so that a rebuild deletes no focused control.
    void closeScreens();
    void completeRecord(const LevelInfo& level, const std::string& shownName);
};

extern MomMenu momMenu;

// "lockedmissions": missions not yet available stay off the grid and
// completed ones cannot be chosen again.
extern bool lockedMissions;

// The saved-game version from which the hub's progress is stored.
constexpr int momMenuSaveVersion = 58;

} // namespace zv
