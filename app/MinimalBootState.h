#pragma once
// The boot state the entry uses until the windowed boot state exists: it
// opens no window and installs a steady millisecond tick source, so the
// kernel runs headless.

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

} // namespace zv
