// Headless start-ups of the real boot state (offscreen video driver, null
// sound driver) through the game's pass loop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/Game.h"
#include "core/InputTranslator.h"
#include "core/Kernel.h"
#include "core/Startup.h"
#include "states/BaseState.h"
#include "states/SDLBootState.h"
#include "states/SoundOverlayText.h"
#include "render/GLCaps.h"
#include "render/RenderGlobals.h"
#include "render/Texture.h"
#include "sound/SoundDevice.h"
#include "tests/support/TestFolder.h"

namespace boottest {

namespace {

namespace fs = std::filesystem;

// Set once a start-up in this process reached its first frame: the
// pixel-format lines are written only by the first.
bool startedBefore = false;

// What the running state saw of the boot state.
struct Seen {
    int frames = 0;
    int width = 0, height = 0;
    bool fullscreen = false;
    bool handleIsTheWindowField = false;
    bool haveComputerName = false;
    bool haveSwapHook = false;
    bool haveTranslator = false;
    bool haveSoundOverlayText = false;
    int resizedWidth = 0, resizedHeight = 0;
    bool gammaAccepted = true;
};

// Quits after three frames; in its first frame it checks what the start-up
// published and resizes the window.
class ThreeFrameState : public zv::BaseState {
public:
    explicit ThreeFrameState(Seen& seen) : seen(seen) {}
    void update(double dt) override {
        BaseState::update(dt);
        velk::Kernel* kernel = velk::Kernel::instance();
        auto* boot = static_cast<zv::SDLBootState*>(kernel->getBootState());
        if (++seen.frames == 1) {
            boot->getSize(seen.width, seen.height);
            const zv::AppSettings& published = zv::getAppSettings();
            seen.fullscreen = published.fullscreen;
            seen.handleIsTheWindowField = published.windowHandle == &boot->window && boot->window;
            seen.haveComputerName = !published.computerName.empty();
            seen.haveSwapHook = zv::swapBuffersHook != nullptr;
            seen.haveTranslator = zv::getInputTranslator() != nullptr;
            seen.haveSoundOverlayText = zv::soundDebugText() == &zv::soundOverlayText();
            kernel->resize(640, 480);
            zv::getViewportSize(seen.resizedWidth, seen.resizedHeight);
            seen.gammaAccepted = boot->setGamma(2.0f);
        }
        if (seen.frames == 3)
            kernel->quit(0);
    }
    void render() override { zv::swapBuffersHook(); }
    Seen& seen;
};

class BootTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Never a real window or a message box waiting for a click.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("ALSOFT_DRIVERS", "null", 0);
        cwd = fs::current_path();
        // The pass loop works beside the test program; the start-up reads the
        // shipped translation table from base/ there.
        zv::initBaseDirectory();
        base = fs::path(zv::baseDirectory);
        std::error_code ignored;
        if (!fs::exists(base / "base"))
            fs::create_directory_symlink(fs::path(CINDERVALE_TEST_DATA) / ".." / ".." / "data" / "base",
                                         base / "base", ignored);
        zv::levelToLoad.clear();
    }
    void TearDown() override {
        fs::current_path(cwd);
        zv::lowResTextures = false;
        zv::Texture::setCompressionEnabled(true);
        zv::Texture::setAnisotropyLimit(16.0f);
    }

    // Runs one pass with the preferences file at prefs (relative to the
    // program's folder).
    void run(const std::string& prefs) {
        zv::test::LogCapture loadCapture(zv::loadLog), debugCapture(zv::debugLog), errorCapture(zv::errorLog),
            warningCapture(zv::warningLog);
        zv::StateFactory factory = [&](const zv::AppSettings& settings, int, char*[]) {
            zv::GameStates g;
            auto boot = std::make_unique<zv::SDLBootState>(settings);
            boot->preferencesPath = prefs;
            g.boot = std::move(boot);
            g.states.emplace_back("MenuState", std::make_unique<ThreeFrameState>(seen));
            return g;
        };
        char name[] = "cindervale";
        char* argv[] = {name};
        velk::Kernel::quitCode = 1;
        EXPECT_EQ(zv::gameMain(1, argv, factory), 0);
        quitCode = velk::Kernel::quitCode;
        loadText = loadCapture.text();
        debugText = debugCapture.text();
        errorText = errorCapture.text();
        warningText = warningCapture.text();
    }

    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void write(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    fs::path cwd, base;
    Seen seen;
    int quitCode = -1;
    std::string loadText, debugText, errorText, warningText;
};

TEST_F(BootTest, PreferredWindowedModeRunsThreeFrames) {
    write(base / "boot-test-window" / "user.cfg", "WindowPosition 0\t0\r\n"
                                                  "Fullscreen     0\r\n"
                                                  "Size           800\t600\r\n");
    bool first = !startedBefore;
    run("boot-test-window/user.cfg");
    startedBefore = true;

    EXPECT_EQ(quitCode, 0);
    EXPECT_EQ(seen.frames, 3);
    EXPECT_EQ(seen.width, 800);
    EXPECT_EQ(seen.height, 600);
    EXPECT_FALSE(seen.fullscreen);
    EXPECT_TRUE(seen.handleIsTheWindowField);
    EXPECT_TRUE(seen.haveComputerName);
    EXPECT_TRUE(seen.haveSwapHook);
    EXPECT_TRUE(seen.haveTranslator);
    EXPECT_TRUE(seen.haveSoundOverlayText);
    // The overlay's drawer goes with the window.
    EXPECT_EQ(zv::soundDebugText(), nullptr);
    EXPECT_EQ(seen.resizedWidth, 640);
    EXPECT_EQ(seen.resizedHeight, 480);
    // The offscreen driver has no gamma; the ramp was still computed.
    EXPECT_FALSE(seen.gammaAccepted);
    EXPECT_EQ(zv::currentGammaRamp().red[128], 64 * 256);

    EXPECT_EQ(errorText.find("Unable to create"), std::string::npos) << errorText;
    EXPECT_EQ(debugText.find("success"), std::string::npos) << "no fallback was needed";
    const std::string block = "-------------------\n" + zv::getGLVersionText() + "\n-------------------\n";
    EXPECT_NE(loadText.find(block), std::string::npos) << loadText;
    EXPECT_NE(zv::getGLVersionText().find("\n"), std::string::npos);
    if (first) {
        EXPECT_NE(debugText.find("pixel format:\t8,8,8,"), std::string::npos) << debugText;
        EXPECT_NE(debugText.find("depth bits:\t24\n"), std::string::npos) << debugText;
        EXPECT_NE(debugText.find("stencil bits:\t8\n"), std::string::npos) << debugText;
        // The files hold them too (they are opened before the window).
        EXPECT_NE(read(base / "game_debug.log").find("depth bits:\t24\n"), std::string::npos);
        EXPECT_NE(read(base / "game_all.log").find("stencil bits:\t8\n"), std::string::npos);
    }

    // Mesa's software renderer is below the supported hardware: no box can
    // be shown headless, so the warning is logged and the start goes on.
    int quality = 0;
    bool lowRes = false, warn = false;
    zv::getDefaultGraphicsSettings(quality, lowRes, warn);
    if (warn) {
        EXPECT_NE(warningText.find("Start-up warning: Your graphics hardware is below"), std::string::npos)
            << warningText;
    }
    // A renderer on the CPU would decode compressed textures at every texel
    // read: they go up uncompressed there, and the load log says so.
    EXPECT_EQ(zv::Texture::isCompressionEnabled(), !zv::isSoftwareRasterizer());
    EXPECT_EQ(loadText.find("textures are used uncompressed") != std::string::npos, zv::isSoftwareRasterizer())
        << loadText;
    // It would also walk a pixel's whole footprint to filter anisotropically:
    // its mipmapped textures are filtered without anisotropy.
    EXPECT_EQ(zv::Texture::getAnisotropyLimit(), zv::isSoftwareRasterizer() ? 1.0f : 16.0f);
    EXPECT_EQ(loadText.find("mipmapped textures are filtered without anisotropy") != std::string::npos,
              zv::isSoftwareRasterizer())
        << loadText;
    // A present preferences file is not rewritten.
    EXPECT_EQ(read(base / "boot-test-window" / "user.cfg").find("Graphics"), std::string::npos);
    fs::remove_all(base / "boot-test-window");
}

TEST_F(BootTest, WithoutPreferencesTheDesktopSizeComesFirstAndAFileIsWritten) {
    fs::remove_all(base / "boot-test-first");
    fs::create_directories(base / "boot-test-first");
    run("boot-test-first/user.cfg");
    startedBefore = true;

    EXPECT_EQ(quitCode, 0);
    EXPECT_TRUE(seen.fullscreen);
    // The first fallback entry (desktop size, full screen) worked at once.
    EXPECT_EQ(debugText.find(" ...           success\n"), 0u) << debugText;
    EXPECT_EQ(debugText.find("(windowed)"), std::string::npos);
    EXPECT_EQ(errorText.find("Unable to create OpenGL screen"), std::string::npos) << errorText;

    int quality = 0;
    bool lowRes = false, warn = false;
    zv::getDefaultGraphicsSettings(quality, lowRes, warn);
    std::string prefs = read(base / "boot-test-first" / "user.cfg");
    EXPECT_NE(prefs.find("Fullscreen     1"), std::string::npos) << prefs;
    EXPECT_NE(prefs.find("Size           " + std::to_string(seen.width) + "\t" + std::to_string(seen.height)),
              std::string::npos)
        << prefs;
    EXPECT_NE(prefs.find("Graphics       " + std::to_string(quality)), std::string::npos) << prefs;
    EXPECT_EQ(prefs.find("LowResTextures") != std::string::npos, lowRes) << prefs;
    fs::remove_all(base / "boot-test-first");
}

TEST_F(BootTest, ImpossiblePreferredSizeFallsBackToTheDesktop) {
    write(base / "boot-test-huge" / "user.cfg", "Fullscreen     0\r\nSize           20000\t20000\r\n");
    run("boot-test-huge/user.cfg");
    startedBefore = true;

    EXPECT_EQ(quitCode, 0);
    const std::string line = "Unable to create OpenGL screen: ";
    std::size_t at = errorText.find(line);
    ASSERT_NE(at, std::string::npos) << errorText;
    EXPECT_EQ(errorText.find(line, at + 1), std::string::npos) << "one line only";
    EXPECT_EQ(debugText.find(" ...           success\n"), 0u) << debugText;
    EXPECT_TRUE(seen.fullscreen);
    EXPECT_LT(seen.width, 20000);
    fs::remove_all(base / "boot-test-huge");
}

} // namespace

} // namespace boottest
