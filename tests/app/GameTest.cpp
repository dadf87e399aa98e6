#include "app/Game.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>

#include "core/Kernel.h"
#include "core/Startup.h"
#include "states/LoadingState.h"

namespace gametest {

namespace {

std::uint32_t ticks() {
    static std::uint32_t now = 0;
    return now += 5;
}

class TicksBoot : public velk::BootState {
public:
    bool startUp() override {
        velk::Timer::getTicksCallback = ticks;
        return true;
    }
};

// A state that ends the run with a code of the pass's choosing, having first
// chosen the level to play when it is given one.
class QuitState : public velk::State {
public:
    QuitState(int code, int* deleted, std::string level = {})
        : code(code), deleted(deleted), level(std::move(level)) {}
    ~QuitState() override { ++*deleted; }
    void update(double) override {
        if (!level.empty())
            zv::levelToLoad = level;
        velk::Kernel::instance()->quit(code);
    }
    int code;
    int* deleted;
    std::string level;
};

TEST(GameTest, RestartCodeRunsANewPassKeepingTheSwitches) {
    std::vector<std::string> startStates;
    std::vector<velk::Kernel*> kernels;
    int passes = 0, deleted = 0;
    zv::levelToLoad.clear();
    zv::lowResTextures = false;

    zv::StateFactory factory = [&](const zv::AppSettings& settings, int argc, char* argv[]) {
        EXPECT_EQ(settings.caption, "Cindervale");
        EXPECT_EQ(settings.stencilBits, 8);
        EXPECT_TRUE(settings.hideCursor);
        EXPECT_EQ(settings.width, 400);
        ++passes;
        zv::GameStates g;
        g.boot = std::make_unique<TicksBoot>();
        zv::parseOptions(argc, argv);
        // The first pass chooses a level while it runs and restarts; the
        // second ends the program.
        int code = passes == 1 ? 2 : 0;
        const std::string level = passes == 1 ? "base/level/x/x.hab" : "";
        g.states.emplace_back("MenuState", std::make_unique<QuitState>(code, &deleted, level));
        g.states.emplace_back("LoadingState", std::make_unique<QuitState>(code, &deleted));
        startStates.push_back(zv::chooseStartState());
        kernels.push_back(velk::Kernel::instance());
        return g;
    };

    auto cwd = std::filesystem::current_path();
    char name[] = "cindervale", lowres[] = "-lowres";
    char* argv[] = {name, lowres};
    EXPECT_EQ(zv::gameMain(2, argv, factory), 0);
    std::filesystem::current_path(cwd);

    EXPECT_EQ(passes, 2);
    EXPECT_EQ(deleted, 4); // every state of both passes
    EXPECT_TRUE(zv::lowResTextures);
    // The pass after the restart starts in the loading state, with the
    // level the first pass chose while it ran.
    EXPECT_EQ(startStates, (std::vector<std::string>{"MenuState", "LoadingState"}));
    EXPECT_EQ(zv::levelToLoad, "base/level/x/x.hab");
    zv::levelToLoad.clear();
    zv::lowResTextures = false;
    zv::textureCacheEnabled = true;
}

TEST(GameTest, StartFailureEndsWithZero) {
    int deleted = 0;
    zv::StateFactory factory = [&](const zv::AppSettings&, int, char*[]) {
        zv::GameStates g;
        g.boot = std::make_unique<TicksBoot>();
        g.states.emplace_back("LoadingState", std::make_unique<QuitState>(0, &deleted));
        return g; // no "MenuState": run returns 4
    };
    auto cwd = std::filesystem::current_path();
    char name[] = "cindervale";
    char* argv[] = {name};
    EXPECT_EQ(zv::gameMain(1, argv, factory), 0);
    std::filesystem::current_path(cwd);
    EXPECT_EQ(deleted, 1);
}

TEST(GameTest, FailedLevelLoadEndsWithOneOtherCodesWithZero) {
    // The loading state quits with its failure code when the level does not
    // load; scripts must see that. A run that fails to start, or is quit
    // normally, still ends with 0.
    struct Case {
        int quitCode;
        int exitCode;
    } cases[] = {{zv::loadFailedQuitCode, 1}, {0, 0}, {3, 0}};
    for (const Case& c : cases) {
        int deleted = 0;
        zv::StateFactory factory = [&](const zv::AppSettings&, int, char*[]) {
            zv::GameStates g;
            g.boot = std::make_unique<TicksBoot>();
            g.states.emplace_back("MenuState", std::make_unique<QuitState>(c.quitCode, &deleted));
            return g;
        };
        auto cwd = std::filesystem::current_path();
        char name[] = "cindervale";
        char* argv[] = {name};
        EXPECT_EQ(zv::gameMain(1, argv, factory), c.exitCode) << c.quitCode;
        std::filesystem::current_path(cwd);
    }
}

} // namespace

} // namespace gametest
