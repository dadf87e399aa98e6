#include "app/Game.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "core/Kernel.h"
#include "core/Startup.h"
#include "core/states/LoadingState.h"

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

// A state that ends the run with a code of the pass's choosing.
class QuitState : public velk::State {
public:
    explicit QuitState(int code, int* deleted) : code(code), deleted(deleted) {}
    ~QuitState() override { ++*deleted; }
    void update(double) override { velk::Kernel::instance()->quit(code); }
    int code;
    int* deleted;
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
        // The first pass restarts, the second ends the program.
        int code = passes == 1 ? 2 : 0;
        g.states.emplace_back("MenuState", std::make_unique<QuitState>(code, &deleted));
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
    EXPECT_EQ(startStates, (std::vector<std::string>{"MenuState", "MenuState"}));
    // A pass that follows a restart starts in the loading state with the
    // level chosen during the previous pass.
    zv::levelToLoad = "base/level/x/x.hab";
    passes = 0;
    startStates.clear();
    zv::gameMain(1, argv, factory);
    std::filesystem::current_path(cwd);
    EXPECT_EQ(startStates, (std::vector<std::string>{"LoadingState", "LoadingState"}));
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
