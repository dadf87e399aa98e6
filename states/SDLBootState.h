#pragma once
// The boot state: the bottom of the kernel's stack, owner of the window, the
// OpenGL context and the display gamma.
//
// Its start-up brings the machine up in a fixed order: the kernel's tick
// source, SDL, the preferences file, a window in the preferred video mode or
// else in the first mode of a fixed fallback list that works (desktop size
// full screen, 1024 x 768 and 800 x 600 full screen, 1024 x 768 and 800 x 600
// windowed), the translation tables, the graphics hardware class, the sound
// device, yes/no warnings about unsupported hardware, a first preferences
// file when there was none, the settings for the renderer, the input
// translator and the gamma. The entry makes one boot state per pass; the
// kernel calls setVideoMode when the window is resized.
//
// On SDL2 a GL window has no separate video surface and no device context:
// the window handle being set is what says a mode was set, and making the
// context current is how the handles are checked.
//
// Each warning goes to the warning log, with the answer when it was shown in
// a box. One that cannot be shown (headless) lets the start go on as if the
// player had answered Yes; a No ends the process with exit code 0 before the
// first frame.
//
// Main thread only.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/AppSettings.h"
#include "core/State.h"
#include "platform/SdlWindow.h"

namespace zv {

// Presents the back buffer of the running boot state's window; null until a
// start-up installs it. Every state's render ends by calling it.
extern void (*swapBuffersHook)();

// One entry of a list of selectable screen modes (benchmark, settings menu).
struct ScreenMode {
    ScreenMode(std::int32_t width, std::int32_t height, std::u16string label)
        : label(std::move(label)), width(width), height(height) {}
    std::u16string label;
    std::int32_t width;
    std::int32_t height;
};

// A size as the mode lists label it: "1280 x 1024", " 800 x  600".
std::string screenModeLabel(int width, int height);
// The selectable screen modes for the display's mode sizes: sizes 640 wide
// or less are left out; the rest are labelled " 800 x  600" style (a blank
// before a number under 1000) and grouped 4:3, 16:10, 16:9, 5:4 (each label
// followed by " (ratio)"), then the others, each group in the given order;
// a size met twice in a group is kept once.
std::vector<ScreenMode> buildScreenModeList(const std::vector<std::pair<int, int>>& sizes);
// The list for the first display's modes.
void listDisplayModes(std::vector<ScreenMode>& modes);

// A display gamma ramp: 256 entries per channel.
struct GammaRamp {
    std::array<std::uint16_t, 256> red{};
    std::array<std::uint16_t, 256> green{};
    std::array<std::uint16_t, 256> blue{};
};

// The ramp for gamma g: entry i = (trunc(pow(i / 255, g) * 255.5) mod 256) * 256
// in every channel, so g = 1 gives i * 256.
void computeGammaRamp(float gamma, GammaRamp& ramp);
// The ramp the latest setGamma computed.
const GammaRamp& currentGammaRamp();

// The frame-buffer attributes a start-up requests for the settings, in the
// order it requests them. The swap control is always given, 0 when vsync is
// off; multisampling only with more than one sample; stencil only when asked.
std::vector<std::pair<GLAttribute, int>> glAttributeRequests(const AppSettings& settings);

// The video modes tried when the preferred one is missing or fails, in order.
std::vector<AppSettings> fallbackVideoModes(const AppSettings& settings, int desktopWidth, int desktopHeight);

// Turns UTF-16 into UTF-8; a lone surrogate becomes U+FFFD.
std::string toUtf8(const std::u16string& text);

class SDLBootState : public velk::BootState {
public:
    explicit SDLBootState(const AppSettings& settings);
    ~SDLBootState() override;
    SDLBootState(const SDLBootState&) = delete;
    SDLBootState& operator=(const SDLBootState&) = delete;

    bool startUp() override;
    // Closes the window and its context and stops SDL.
    void shutdown() override;
    // Adopts a new window size: viewport, settings for the renderer and the
    // base directory. The window and its context stay. False while no
    // window exists.
    bool setVideoMode(int width, int height) override;
    // Computes the ramp and hands it to the display; false when the display
    // refuses it (or no window exists). The first call saves the desktop's
    // ramp, which is put back when the window closes (shutdown), or at exit
    // when the process ends with the window still open.
    bool setGamma(float gamma) override;
    void getSize(int& width, int& height) override;

    AppSettings settings;
    void* window = nullptr;    // the SDL window; null until a mode was set
    void* glContext = nullptr; // its OpenGL context
    std::string preferencesPath;

private:
    // Makes the context current; when that fails the process ends with code 2.
    void refreshWindowHandles();
    // Shows the translated warning; a No ends the process.
    void showStartupWarning(const char* key);
    bool openWindow(const AppSettings& mode);
};

} // namespace zv
