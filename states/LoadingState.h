#pragma once
// The loading state: loads the level or saved game named by zv::levelToLoad
// while it shows the loading screen (the level's briefing picture, a status
// line, a piece of trivia about the level's setting and two progress bands),
// then waits for a key (running the console's calls meanwhile, so that "quit"
// ends the game there) and switches to the game state. With "-autoclose" the
// process ends as soon as the level has loaded.
//
// The whole load runs inside the first update after enter; the screen is
// redrawn from the loader's progress reports, at most once per 0.6 s plus
// once near the end. A level named on the command line that does not load
// ends the process with loadFailedQuitCode after a line on the error
// channel, so that scripts running the game see the failure; a level started
// through startLevel (the menus, the console) that does not load goes back
// to the menu after the same line.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Ref.h"
#include "core/Timer.h"
#include "states/BaseState.h"

namespace zv {

class Texture;
class TextFont;

// Raised by the benchmark state and the menus: the next load does not wait
// for a real key.
extern bool skipLoadingKey;
// Package recording (zv::makeCage) was switched on for the next load only
// ("create-cage"); the load switches both off again.
extern bool makeCageOnce;
// Set by the chapter menu when a chapter starts as a new game, with the
// chapter's two weapon ids (0: none) and its upgrade preset.
extern bool newGameRequested;
extern std::int32_t chapterWeapons[2];
extern std::int32_t chapterUpgradePreset;
// The instant-action choices of the menu's page, read by the next level
// start: pending is set while the page is open (cleared by its back button
// and by the start that consumes it); weapons are the two slots' weapon
// types (0 none); mode is the game mode, 0 to 6.
struct InstantActionSettings {
    bool pending = false;
    std::int32_t weapons[2] = {0, 0};
    std::int32_t mode = 0;
};
extern InstantActionSettings instantAction;
// The level being played was started as instant action (also after loading
// a save made during such play).
extern bool instantActionMode;

// On until the first level of the process has loaded.
extern bool worldNeedsInit;
// Set by startLevel: a failed load returns to the menu instead of ending the
// run.
extern bool loadFailureReturnsToMenu;

// The quit code with which the loading state ends a run whose level did not
// load; the entry turns it into the process's exit code 1.
constexpr int loadFailedQuitCode = 5;

// The player's guns a time portal or a next-level event carries into the
// next level (the carried state, health and upgrades included, travels in
// the carry buffer, world/SavedGame.h): for each of the player's three
// inventories, every gun slot's weapon type (0 for an empty slot) with its
// magazine and reserve rounds, and the selected slot. The loading state fills
// it from the leaving player before the level goes and hands it to the new
// level's player once that has loaded; a mounted gun stays with its mount.
struct CarriedGunSlots {
    struct Slot {
        std::int32_t type = 0;
        std::int32_t loaded = 0;
        std::int32_t reserve = 0;
    };
    struct Row {
        std::vector<Slot> slots;
        std::int32_t selected = 0;
    };
    bool filled = false;
    Row rows[3];
};
extern CarriedGunSlots carriedGunSlots;

// Where the loading screen draws its progress bands, in pixels from the
// bottom left, for a screen of width W and height H showing a picture of the
// given size at progress p (the square root of the loaded fraction).
struct LoadingBands {
    float upperTop = 0, upperBottom = 0, upperLeft = 0, upperRight = 0;
    float lowerTop = 0, lowerBottom = 0, lowerLeft = 0, lowerRight = 0;
};
LoadingBands loadingBands(float width, float height, float pictureWidth, float pictureHeight, float progress);

class LoadingState : public BaseState {
public:
    LoadingState();
    ~LoadingState() override;

    void load() override;
    void enter() override;
    void update(double dt) override;
    void postFrame() override {}
    void render() override;

    // The trivia for levelFile: "BENCHMARK" for a benchmark level, else the
    // translation of the key triviaKey chooses.
    std::u16string triviaText() const;
    // The trivia key for a level file and a random index (any value; it is
    // taken modulo the length of the level's key list).
    static std::string triviaKey(const std::string& levelFile, unsigned index);
    // The level whose picture and trivia are shown: the level named in a
    // saved game's header, else zv::levelToLoad itself.
    static std::string levelFileToShow();
    // Installed as zv::startLevelHook: checks that the level file opens and
    // switches to the loading state; an empty path restarts the current
    // level.
    static bool startLevel(const std::string& path);

    // The loader's progress report: redraws the screen when the last redraw
    // is 0.6 s old or the load is nearly done.
    static void reportProgress(void* state, float fraction);

    Ref<Texture> briefingImage;
    Ref<TextFont> font;
    velk::Timer loadTimer;
    float progress = 0.0f;
    velk::Timer redrawTimer;
    bool waitingForKey = false;
    velk::Timer fadeTimer;
    std::uint16_t triviaIndex = 0;
    std::uint32_t randomSeed = 0;
    std::string levelFile;

private:
    void loadLevelNow();
    void waitForKey();
    // The picture's GL texture and the texture itself go; the handle stays
    // empty until the next load.
    void releaseBriefing();
};

} // namespace zv
