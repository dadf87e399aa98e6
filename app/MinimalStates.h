#pragma once
// The least the entry needs until the real states land: a boot state that
// opens no window and installs a steady millisecond tick source, and idle
// states under the names the entry registers. Each idle frame waits about a
// display refresh so the loop does not spin. SIGINT and SIGTERM end the run
// with code 0. The loading state honours "-autoclose" by quitting at once,
// since there is no level loader to wait for yet.

#include <string>

#include "core/AppSettings.h"
#include "core/State.h"

namespace zv {

class MinimalBootState : public velk::BootState {
public:
    explicit MinimalBootState(const AppSettings& settings) : mSettings(settings) {}
    bool startUp() override;
    void getSize(int& width, int& height) override;
    bool setVideoMode(int width, int height) override;
    const AppSettings& settings() const { return mSettings; }
    std::string preferencesPath;

private:
    AppSettings mSettings;
};

class IdleState : public velk::State {
public:
    void update(double dt) override;
    void render() override;
};

class MinimalLoadingState : public IdleState {
public:
    void enter() override;
    // Checks that the level file exists, stores its path in zv::levelToLoad
    // and switches to the loading state.
    static bool startLevel(const std::string& path);
};

// Installs the SIGINT/SIGTERM handlers that end the run.
void installQuitSignals();

} // namespace zv
