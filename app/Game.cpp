#include "app/Game.h"

#include "core/Kernel.h"
#include "core/Startup.h"
#include "core/Translation.h"
#include "states/BenchMarkState.h"
#include "states/GameState.h"
#include "states/IdleState.h"
#include "states/LoadingState.h"
#include "states/SDLBootState.h"
#include "states/VideoState.h"
#include "gui/CreditState.h"
#include "gui/MenuState.h"
#include "world/World.h"

namespace zv {

AppSettings defaultAppSettings() {
    AppSettings settings;
    settings.caption = "Cindervale";
    settings.stencilBits = 8;
    settings.hideCursor = true;
    return settings;
}

GameStates makeEngineStates(const AppSettings& settings, int argc, char* argv[]) {
    GameStates g;
    auto boot = std::make_unique<SDLBootState>(settings);
    boot->preferencesPath = "base/interface/user.cfg";
    g.boot = std::move(boot);
    auto loading = std::make_unique<LoadingState>();

    parseOptions(argc, argv);

    g.states.emplace_back("MenuState", std::make_unique<MenuState>());
    g.states.emplace_back("LoadingState", std::move(loading));
    g.states.emplace_back("GameState", std::make_unique<GameState>());
    g.states.emplace_back("CreditState", std::make_unique<CreditState>());
    g.states.emplace_back("VideoState", std::make_unique<VideoState>());
    if (!openAutomateInitText.empty())
        g.states.emplace_back("BenchMarkState", std::make_unique<BenchMarkState>());
    return g;
}

int gameMain(int argc, char* argv[]) {
    installQuitSignals();
    return gameMain(argc, argv, makeEngineStates);
}

int gameMain(int argc, char* argv[], const StateFactory& factory) {
    initBaseDirectory();
    enterBaseDirectory();
    for (;;) {
        startLevelHook = LoadingState::startLevel;
        // The world asks for a level change (a quick load, a portal, the
        // next level) at the end of a frame; the loading state carries it
        // out.
        levelChangeHook = [](const std::string& path) { LoadingState::startLevel(path); };
        GameStates g = factory(defaultAppSettings(), argc, argv);
        velk::Kernel* kernel = velk::Kernel::instance();
        kernel->setBootState(g.boot.get());
        for (auto& [name, state] : g.states)
            kernel->addState(name, state.get());

        int code = kernel->run(chooseStartState());

        // Teardown: the level, the translation tables, the states of this
        // pass, the boot state, then the kernel.
        unloadLevel(true);
        clearLanguageTables();
        g.states.clear();
        g.boot.reset();
        velk::Kernel::destroyInstance();
        // A level that did not load is a failure the caller must see; every
        // other end of a run, a failed start included, ends normally.
        if (code == loadFailedQuitCode)
            return 1;
        if (code != 2)
            return 0;
    }
}

} // namespace zv
