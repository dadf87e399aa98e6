#pragma once
// The whole game run in the test program, headless, on the build's base/:
// the window set-up the app tests share.
//
//     zv::test::HeadlessGame game("gamerun");
//     game.replaceState("GameState", [] { return std::make_unique<MyGameState>(); });
//     const int code = game.run({"base/level/demo/depot/depot.hab"});
//     EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
//
// The boot state works beside the test program and then makes a scratch
// folder of the run's own the game's (after start-up and after every video
// mode change): the build's base/ linked folder by folder, except the
// settings, which are copied (the preferences with a small window), and the
// saves and reports, which start empty. So runs of different tests can go at
// once: each has its own saves, pictures and scripts (write them under
// folder()). The loading screen does not wait for a key. The working
// directory is restored after the run. A run draws at the poor graphics
// preset unless it asks for the preferences' own, as a run whose checks
// read pictures does:
//
//     zv::test::HeadlessGame game("picturerun", zv::test::Drawing::asPreferred);

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Game.h"
#include "core/InputTranslator.h"
#include "core/Kernel.h"
#include "core/LogChannel.h"
#include "core/Startup.h"
#include "render/RenderOptions.h"
#include "states/LoadingState.h"
#include "states/Preferences.h"
#include "states/SDLBootState.h"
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

namespace zv::test {

// The error log without the notices the level message table writes there by
// design (reading and emptying the table).
inline std::string withoutTableNotices(std::string text) {
    const std::string cleared = "CLEARING MESSAGE TRANSLATION TABLE\n";
    for (std::size_t at; (at = text.find(cleared)) != std::string::npos;)
        text.erase(at, cleared.size());
    for (std::size_t at; (at = text.find("LOADING MESSAGE TRANSLATION: \"")) != std::string::npos;)
        text.erase(at, text.find('\n', at) + 1 - at);
    return text;
}

// The error log without the account an upgrade award writes there by design
// (its points, the player's mistakes and what was awarded).
inline std::string withoutAwardAccount(std::string text) {
    for (const char* line : {"points:   ", "mistakes: ", "awarded:  "})
        for (std::size_t at; (at = text.find(line)) != std::string::npos;)
            text.erase(at, text.find('\n', at) + 1 - at);
    return text;
}

// The boot state with the game's folder moved to the run's; an input
// translator of the test's own replaces SDL's when one is given.
class BuildFolderBoot : public SDLBootState {
public:
    BuildFolderBoot(const AppSettings& settings, std::string folder, std::function<InputTranslator*()> makeInput)
        : SDLBootState(settings), mFolder(std::move(folder)), mMakeInput(std::move(makeInput)) {}
    bool startUp() override {
        const bool started = SDLBootState::startUp();
        enterFolder();
        if (mMakeInput) {
            delete getInputTranslator();
            setInputTranslator(mMakeInput());
        }
        return started;
    }
    bool setVideoMode(int width, int height) override {
        const bool set = SDLBootState::setVideoMode(width, height);
        enterFolder();
        return set;
    }

private:
    void enterFolder() {
        baseDirectory = mFolder;
        enterBaseDirectory();
    }
    std::string mFolder;
    std::function<InputTranslator*()> mMakeInput;
};

// How much of the world a run draws. A frame drawn on the CPU costs the run
// far more than the game's own work, and most of it goes to the passes of
// the high preset (the sun's shadows alone about a quarter, the reflections
// and the post effects each about a tenth). A run that checks the game's
// state (who was hit, where the airship landed, what the save holds) draws
// at the poor preset, in less than half the time; a run that checks what is
// seen keeps the preferences' own preset.
enum class Drawing { poor, asPreferred };

// Makes folder a game's folder beside the build's: base/ linked folder by
// folder, except the settings, which are copied with a small window (and the
// poor preset when asked), and the saves and reports, which start empty.
// Returns the preferences' path.
inline std::string makeGameFolder(const std::filesystem::path& build, const std::filesystem::path& folder,
                                  Drawing drawing = Drawing::asPreferred) {
    namespace fs = std::filesystem;
    const fs::path base = folder / "base";
    fs::create_directories(base);
    for (const fs::directory_entry& entry : fs::directory_iterator(build / "base")) {
        const std::string part = entry.path().filename().string();
        if (part == "interface")
            fs::copy(entry.path(), base / part, fs::copy_options::recursive);
        else if (part == "save" || part == "report")
            fs::create_directories(base / part);
        else
            fs::create_directory_symlink(fs::absolute(entry.path()), base / part);
    }
    const std::string preferences = (base / "interface/user.cfg").string();
    // Software drawing is the run's cost: a small window keeps it short.
    // The preset travels in the record the preferences read and write; the
    // test program's own is left as it was.
    const RenderOptions kept = renderOptions;
    AppSettings settings;
    loadPreferences(settings, preferences);
    settings.fullscreen = false;
    settings.width = 480;
    settings.height = 270;
    if (drawing == Drawing::poor)
        renderOptions.setQuality(-1);
    savePreferences(settings, preferences);
    renderOptions = kept;
    return preferences;
}

class HeadlessGame {
public:
    explicit HeadlessGame(const std::string& name, Drawing drawing = Drawing::poor,
                          std::string build = CINDERVALE_BUILD_DIR)
        : mBuild(std::move(build)), mFolder(name), mErrors(errorLog) {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("ALSOFT_DRIVERS", "null", 0);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        mPreferences = makeGameFolder(mBuild, mFolder.path(), drawing);
    }

    // The state registered under that name is made by the maker instead.
    void replaceState(const std::string& stateName, std::function<std::unique_ptr<velk::State>()> make) {
        mReplacements.emplace_back(stateName, std::move(make));
    }
    // The game reads its input from translators the maker makes.
    void setInput(std::function<InputTranslator*()> makeInput) { mMakeInput = std::move(makeInput); }

    // Runs the game's main with these arguments after the program name and
    // returns its code. The software GL driver compiles shader code over the
    // frames drawn and unloads it at exit; blocks allocated from that code
    // can only be reported from an unknown module, so no suppression could
    // name them: the leak checker is off meanwhile. The game's own start-up
    // and shut-down are leak-checked by the other app tests.
    int run(const std::vector<std::string>& arguments) {
        const std::filesystem::path cwd = std::filesystem::current_path();
        StateFactory factory = [this](const AppSettings& settings, int argc, char* argv[]) {
            GameStates g = makeEngineStates(settings, argc, argv);
            auto boot = std::make_unique<BuildFolderBoot>(settings, mFolder.path(), mMakeInput);
            boot->preferencesPath = mPreferences;
            g.boot = std::move(boot);
            for (auto& [name, state] : g.states)
                for (auto& [replaced, make] : mReplacements)
                    if (name == replaced)
                        state = make();
            return g;
        };
        std::vector<std::string> words{"cindervale"};
        if (fixedStep > 0.0)
            words.insert(words.end(), {"-fixedstep", std::to_string(fixedStep)});
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        levelToLoad.clear();
        skipLoadingKey = true;
        velk::Kernel::quitCode = 1;
#ifdef CINDERVALE_LSAN
        __lsan_disable();
#endif
        const int code = gameMain(static_cast<int>(argv.size()), argv.data(), factory);
#ifdef CINDERVALE_LSAN
        __lsan_enable();
#endif
        velk::Kernel::fixedStep = 0.0;
        std::filesystem::current_path(cwd);
        return code;
    }

    // Game seconds each frame is given, however long it really took, so that
    // a scripted run plays the same on a fast and on a slow or busy machine;
    // zero leaves each frame its measured time.
    double fixedStep = 0.1;

    // Everything the error log received since the game was made.
    std::string errors() const { return mErrors.text(); }
    // The game's folder: the run's own, beside a view of the build's base/.
    std::string folder() const { return mFolder.path(); }
    // The game's preferences file, read when the run starts.
    const std::string& preferencesPath() const { return mPreferences; }

private:
    std::string mBuild;
    TestFolder mFolder;
    LogCapture mErrors;
    std::string mPreferences;
    std::function<InputTranslator*()> mMakeInput;
    std::vector<std::pair<std::string, std::function<std::unique_ptr<velk::State>()>>> mReplacements;
};

} // namespace zv::test
