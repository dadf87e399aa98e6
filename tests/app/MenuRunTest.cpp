// The whole game, headless, started without a level: the menu opens, new
// game is chosen with the keyboard (through a scripted input translator),
// the generated demo level loads and plays, and the exit key brings the
// menu back over it.

#include "app/Game.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/InputTranslator.h"
#include "core/Kernel.h"
#include "core/KeyNames.h"
#include "core/LogChannel.h"
#include "core/Startup.h"
#include "core/states/GameState.h"
#include "core/states/LoadingState.h"
#include "core/states/SDLBootState.h"
#include "gui/Gui.h"
#include "gui/MenuState.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFolder.h"
#include "world/Level.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define CINDERVALE_LSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(CINDERVALE_LSAN)
#include <sanitizer/lsan_interface.h>
#define CINDERVALE_LSAN 1
#endif

namespace fs = std::filesystem;

namespace {

const std::string buildDirectory = CINDERVALE_BUILD_DIR;

// Key presses queued by the states' scripts, handed out at the next pump.
class ScriptedInput : public zv::InputTranslator {
public:
    void pump() override {
        clearEvents();
        for (const zv::InputEvent& e : queued)
            pushEvent(e);
        queued.clear();
    }
    static std::vector<zv::InputEvent> queued;
};
std::vector<zv::InputEvent> ScriptedInput::queued;

void press(const char* key, float value) {
    ScriptedInput::queued.push_back({zv::keyCodeOfName(key), value});
}

class BuildFolderBoot : public zv::SDLBootState {
public:
    using SDLBootState::SDLBootState;
    bool startUp() override {
        const bool started = SDLBootState::startUp();
        zv::baseDirectory = buildDirectory;
        zv::enterBaseDirectory();
        delete zv::getInputTranslator();
        zv::setInputTranslator(new ScriptedInput);
        return started;
    }
    bool setVideoMode(int width, int height) override {
        const bool set = SDLBootState::setVideoMode(width, height);
        zv::baseDirectory = buildDirectory;
        zv::enterBaseDirectory();
        return set;
    }
};

struct MenuRun {
    int menuVisits = 0;
    int menuFrames = 0;
    int gameFrames = 0;
    std::string levelPath;
    bool resumeFocused = false;
    std::vector<std::string> stackAtEnd;
} run;

// The first visit chooses new game with Enter; the second, over the game,
// checks what it offers and ends the run.
class ScriptedMenu : public zv::MenuState {
public:
    void enter() override {
        zv::MenuState::enter();
        ++run.menuVisits;
        run.menuFrames = 0;
    }
    void update(double dt) override {
        ++run.menuFrames;
        if (run.menuVisits == 1 && run.menuFrames == 5)
            press("enter", 1.0f);
        if (run.menuVisits == 1 && run.menuFrames == 6)
            press("enter", 0.0f);
        zv::MenuState::update(dt);
        if (run.menuVisits == 2 && run.menuFrames == 5) {
            run.resumeFocused = zv::gui::getFocus() == mResumeButton;
            velk::Kernel* kernel = velk::Kernel::instance();
            for (velk::State* s : kernel->stack())
                run.stackAtEnd.push_back(s == this                         ? "MenuState"
                                         : dynamic_cast<zv::GameState*>(s) ? "GameState"
                                                                           : "other");
            kernel->quit(0);
        }
    }
};

class ScriptedGame : public zv::GameState {
public:
    void update(double dt) override {
        if (++run.gameFrames == 30)
            press("esc", 1.0f);
        if (run.gameFrames == 31)
            press("esc", 0.0f);
        if (zv::Level* level = zv::currentLevelPointer())
            run.levelPath = level->filePath;
        zv::GameState::update(dt);
    }
};

TEST(MenuRunTest, NewGameFromTheMenuPlaysTheDemoLevelAndTheExitKeyReturnsToTheMenu) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("ALSOFT_DRIVERS", "null", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    const fs::path build = buildDirectory;
    ASSERT_TRUE(fs::exists(build / zv::newGameLevelPath));
    const fs::path cwd = fs::current_path();

    zv::test::TestFolder folder("menurun");
    const std::string prefs = folder.path("user.cfg");
    fs::copy_file(build / "base/interface/user.cfg", prefs);
    zv::test::LogCapture errors(zv::errorLog);
    run = MenuRun();
    zv::StateFactory factory = [&](const zv::AppSettings& settings, int argc, char* argv[]) {
        zv::GameStates g = zv::makeEngineStates(settings, argc, argv);
        auto boot = std::make_unique<BuildFolderBoot>(settings);
        boot->preferencesPath = prefs;
        g.boot = std::move(boot);
        for (auto& [name, state] : g.states) {
            if (name == "GameState")
                state = std::make_unique<ScriptedGame>();
            if (name == "MenuState")
                state = std::make_unique<ScriptedMenu>();
        }
        return g;
    };
    char name[] = "cindervale";
    char* argv[] = {name};
    zv::levelToLoad.clear();
    zv::skipLoadingKey = true;
    velk::Kernel::quitCode = 1;
#ifdef CINDERVALE_LSAN
    __lsan_disable();
#endif
    const int code = zv::gameMain(1, argv, factory);
#ifdef CINDERVALE_LSAN
    __lsan_enable();
#endif
    fs::current_path(cwd);

    EXPECT_EQ(code, 0);
    EXPECT_EQ(run.menuVisits, 2);
    EXPECT_GE(run.gameFrames, 30);
    EXPECT_EQ(run.levelPath, zv::newGameLevelPath);
    // The level has no player that could die: the game can be resumed.
    EXPECT_TRUE(run.resumeFocused);
    // The menu lies over the game (the boot state stays at the bottom).
    ASSERT_GE(run.stackAtEnd.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(run.stackAtEnd.end() - 2, run.stackAtEnd.end()),
              (std::vector<std::string>{"GameState", "MenuState"}));
    std::string text = errors.text();
    for (const char* notice : {"CLEARING MESSAGE TRANSLATION TABLE\n"}) {
        for (std::size_t at; (at = text.find(notice)) != std::string::npos;)
            text.erase(at, std::string(notice).size());
    }
    for (std::size_t at; (at = text.find("LOADING MESSAGE TRANSLATION: \"")) != std::string::npos;)
        text.erase(at, text.find('\n', at) + 1 - at);
    EXPECT_EQ(text, "");
}

} // namespace
