// The whole game, headless, on a demo level: it loads, plays 300 frames and
// a console script quits it.

#include "app/Game.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/Console.h"
#include "core/Kernel.h"
#include "core/LogChannel.h"
#include "core/Startup.h"
#include "core/states/GameState.h"
#include "core/states/LoadingState.h"
#include "core/states/SDLBootState.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFolder.h"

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

int playedFrames = 0;
std::string buildDirectory = CINDERVALE_BUILD_DIR;

// The boot state with the game's folder moved to the build's, where the demo
// levels are; the boot state itself works beside the test program.
class BuildFolderBoot : public zv::SDLBootState {
public:
    using SDLBootState::SDLBootState;
    bool startUp() override {
        const bool started = SDLBootState::startUp();
        zv::baseDirectory = buildDirectory;
        zv::enterBaseDirectory();
        return started;
    }
    bool setVideoMode(int width, int height) override {
        const bool set = SDLBootState::setVideoMode(width, height);
        zv::baseDirectory = buildDirectory;
        zv::enterBaseDirectory();
        return set;
    }
};

// The game state with a script run through its console after 300 frames.
class ScriptedGameState : public zv::GameState {
public:
    void update(double dt) override {
        if (++playedFrames == 300) {
            zv::Console& console = zv::Console::instance();
            console.setOpen(true);
            console.execute("quit");
        }
        zv::GameState::update(dt);
    }
};

TEST(GameRunTest, ADemoLevelPlaysThreeHundredFramesAndQuitsFromTheConsole) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("ALSOFT_DRIVERS", "null", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    const fs::path build = CINDERVALE_BUILD_DIR;
    ASSERT_TRUE(fs::exists(build / "base/level/demo/depot/depot.hab"));
    const fs::path cwd = fs::current_path();

    // A copy of the build's preferences, which the game writes back.
    zv::test::TestFolder folder("gamerun");
    const std::string prefs = folder.path("user.cfg");
    fs::copy_file(build / "base/interface/user.cfg", prefs);
    zv::test::LogCapture errors(zv::errorLog);
    playedFrames = 0;
    zv::StateFactory factory = [&](const zv::AppSettings& settings, int argc, char* argv[]) {
        zv::GameStates g = zv::makeEngineStates(settings, argc, argv);
        auto boot = std::make_unique<BuildFolderBoot>(settings);
        boot->preferencesPath = prefs;
        g.boot = std::move(boot);
        for (auto& [name, state] : g.states)
            if (name == "GameState")
                state = std::make_unique<ScriptedGameState>();
        return g;
    };
    char name[] = "cindervale";
    char level[] = "base/level/demo/depot/depot.hab";
    char* argv[] = {name, level};
    zv::skipLoadingKey = true;
    velk::Kernel::quitCode = 1;
    // Over 300 drawn frames the software GL driver compiles shader code and
    // unloads it at exit; blocks it allocated from that code can only be
    // reported from an unknown module, so no suppression can name them. The
    // game's own start-up and shut-down are leak-checked by the other app
    // tests.
#ifdef CINDERVALE_LSAN
    __lsan_disable();
#endif
    const int code = zv::gameMain(2, argv, factory);
#ifdef CINDERVALE_LSAN
    __lsan_enable();
#endif
    fs::current_path(cwd);

    EXPECT_EQ(code, 0);
    EXPECT_EQ(velk::Kernel::quitCode, 0);
    // The quit queued before frame 300 runs in that frame's console step.
    EXPECT_EQ(playedFrames, 300);
    std::string text = errors.text();
    // Reading and emptying the level message table are notices.
    for (const char* notice : {"CLEARING MESSAGE TRANSLATION TABLE\n"}) {
        for (std::size_t at; (at = text.find(notice)) != std::string::npos;)
            text.erase(at, std::string(notice).size());
    }
    for (std::size_t at; (at = text.find("LOADING MESSAGE TRANSLATION: \"")) != std::string::npos;)
        text.erase(at, text.find('\n', at) + 1 - at);
    EXPECT_EQ(text, "");
}

} // namespace
