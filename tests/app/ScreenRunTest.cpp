// What the player's screen shows in the running game, read the way the
// player meets it: F12's picture shows the ridge's sky at the top whether it
// is read by the TGA format's origin rule or row by row as stored; subtitles that come faster than they scroll away never
// stack past the upper line, one waiting line and the line being typed; the
// settings page shows the window's own size and OK keeps it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "character/Player.h"
#include "core/AppSettings.h"
#include "core/InputScript.h"
#include "core/Kernel.h"
#include "gui/Lists.h"
#include "gui/MenuState.h"
#include "states/GameState.h"
#include "states/Preferences.h"
#include "tests/support/HeadlessGame.h"
#include "tests/support/TgaPicture.h"
#include "world/Level.h"
#include "world/PlayerEvents.h"

namespace screenruntest {

namespace {

namespace fs = std::filesystem;

const char* const ridge = "base/level/demo/ridge/ridge.hab";

// F12 at the game's own settings ("screenshotres" left at its default, wider
// than the window). By the format's rules the file's top rows are the
// ridge's blue sky and its bottom rows are not; and the rows are stored top
// first, so a viewer that takes them as they come shows the same.
TEST(ScreenRunTest, F12sPictureShowsTheSkyAtTheTop) {
    zv::test::HeadlessGame game("screenshotrun", zv::test::Drawing::asPreferred);
    ASSERT_TRUE(fs::exists(fs::path(game.folder()) / ridge));
    const fs::path script = fs::path(game.folder()) / "screenshot.script";
    std::ofstream(script) << "1.0 down f12\n1.05 up f12\n1.5 console quit\n";
    const int code = game.run({"-inputscript", script.string(), ridge});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");

    zv::test::TgaPicture picture;
    ASSERT_TRUE(picture.read(game.folder() + "/screenshot0.tga")) << picture.fault;
    // "screenshotres" is 2048 wide; the height keeps the window's shape.
    EXPECT_EQ(picture.width, 2048u);
    EXPECT_EQ(picture.height, 1152u);
    EXPECT_TRUE(picture.descriptor & 0x20) << "the rows are stored bottom first";
    const std::uint32_t band = picture.height / 5;
    const auto top = picture.mean(0, 0, picture.width, band);
    const auto bottom = picture.mean(0, picture.height - band, picture.width, picture.height);
    EXPECT_GT(top.b, top.r + 40.0) << "the top is not the sky: " << top.r << " " << top.g << " " << top.b;
    EXPECT_GT(top.b, top.g + 20.0) << "the top is not the sky: " << top.r << " " << top.g << " " << top.b;
    EXPECT_GT(bottom.g, bottom.b + 20.0)
        << "the bottom is not the ground: " << bottom.r << " " << bottom.g << " " << bottom.b;
}

struct SubtitleWatch {
    int posted = 0;
    double nextAt = 0.5;
    std::size_t mostLines = 0;
    bool typed = false;
};
SubtitleWatch subtitleWatch;

// A bark the player hears every half second, sent the way a level's trigger
// sends its message, and the subtitle block measured every frame.
class BarkingState : public zv::GameState {
public:
    void update(double dt) override {
        zv::GameState::update(dt);
        zv::Player* player = zv::Player::current();
        const zv::InputScript* script = zv::activeInputScript();
        if (!player || !script)
            return;
        if (script->clock() >= subtitleWatch.nextAt && script->clock() < 14.0) {
            auto* bark = new zv::PlayerMessageEvent;
            bark->text = "Quiet tonight.";
            player->postEvent(zv::Ref<zv::Event>(bark));
            ++subtitleWatch.posted;
            subtitleWatch.nextAt += 0.5;
        }
        // The block as drawn: the upper line over what is typed below it;
        // every line the typewriter ends is ended by a line feed.
        const std::u16string block = player->hud.upperLine() + u"\n" + player->hud.typeLine();
        subtitleWatch.typed = subtitleWatch.typed || block.find(u"Quiet tonight.") != std::u16string::npos;
        subtitleWatch.mostLines =
            std::max<std::size_t>(subtitleWatch.mostLines, std::count(block.begin(), block.end(), u'\n') + 1);
    }
};

TEST(ScreenRunTest, ABarkRepeatedFasterThanItScrollsNeverStacksPastThreeLines) {
    zv::test::HeadlessGame game("subtitlerun", zv::test::Drawing::asPreferred);
    ASSERT_TRUE(fs::exists(fs::path(game.folder()) / ridge));
    const fs::path script = fs::path(game.folder()) / "subtitles.script";
    std::ofstream(script) << "15.0 console quit\n";
    game.replaceState("GameState", [] { return std::make_unique<BarkingState>(); });
    subtitleWatch = SubtitleWatch();
    const int code = game.run({"-inputscript", script.string(), ridge});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
    EXPECT_GE(subtitleWatch.posted, 25);
    EXPECT_TRUE(subtitleWatch.typed);
    // The upper line, one finished line waiting behind it and the line being
    // typed.
    EXPECT_LE(subtitleWatch.mostLines, 3u);
}

struct SettingsWatch {
    int frames = 0;
    std::u16string shown;
} settingsWatch;

// The settings page opened from the main menu and left with OK at once.
class SettingsMenu : public zv::MenuState {
public:
    void update(double dt) override {
        zv::MenuState::update(dt);
        ++settingsWatch.frames;
        if (settingsWatch.frames == 3)
            onSettings(this);
        if (settingsWatch.frames == 5) {
            settingsWatch.shown = mResolutionBox->mSelectedText;
            applySettings(this);
        }
        if (settingsWatch.frames == 7)
            velk::Kernel::instance()->quit(0);
    }
};

// The window (480 x 270 here) is no size the display lists: the resolution
// box still shows it, and OK writes it back rather than the list's first
// entry.
TEST(ScreenRunTest, TheSettingsShowTheWindowsOwnSizeAndOkKeepsIt) {
    zv::test::HeadlessGame game("settingsrun", zv::test::Drawing::asPreferred);
    game.replaceState("MenuState", [] { return std::make_unique<SettingsMenu>(); });
    settingsWatch = SettingsWatch();
    const int code = game.run({});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
    ASSERT_GE(settingsWatch.frames, 7);
    EXPECT_EQ(settingsWatch.shown, u" 480 x  270");
    zv::AppSettings saved;
    ASSERT_TRUE(zv::loadPreferences(saved, game.preferencesPath()));
    EXPECT_EQ(saved.width, 480);
    EXPECT_EQ(saved.height, 270);
}

} // namespace

} // namespace screenruntest
