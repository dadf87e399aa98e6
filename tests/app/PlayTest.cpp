// The game program itself plays the demo under an input script
// (tests/data/play/demo.script), from the main menu: New game opens the
// depot with its captions (the screen black, the makers' line, then the
// first credits block over the running depot), and a quick save made at once
// and loaded once the credits show goes on without them. Then the walk
// goes from the depot's hall through the lever's
// prompt volume (which lights the store and swings its door open), into the
// store, where the console starts a smoke system and the walk picks up the
// Colt and the Springfield and switches between them (once the title card is
// over the heads-up display shows the gun in hand), then saves and loads the
// depot, which brings both back, at the control room's doorway aims the Colt
// at an empty crate, shoves it with a blow, fires the magazine empty and
// lets it reload itself, swaps it for the Henry rifle, fires that twice and
// reloads it cartridge by cartridge, through to the time portal in the control room and
// on to the ridge, where the first objective's marker stands over the guard
// post, the walk into the post's field (past the sentry, his rifle in his
// hands) completes it and the marker moves to
// the hut, whose use (the level's end into the hub) opens the upgrade menu,
// the mission grid and the briefing; a quick save there and a quick load of
// it keep the fight's state, then quit. On the way the console's brain
// listings show the lever's two recruits following the player in the
// control room, the villager wandering and the riflemen drilling on the
// ridge, and the berserker attacking once the walk toward the post began;
// a stick grenade taken on the ridge is thrown at the bow turret, the
// MA-22's burst goes to the feet of the sentry on the slope ahead of the
// start and kills him (he lies as a ragdoll at the save, in the save and
// after the quick load), and the MA-22's
// rounds in the display are the same after the quick load. A depot without a
// portal (the level dump lists none) skips the ridge's checks and says so. The run must end with 0 and an empty error
// log, and the pictures it took on the way must show something.
//
// The game runs from a folder of its own beside the build's: a copy of the
// program, the build's base/ linked folder by folder, its own settings (a
// small window) and its own save folder, so its logs, pictures and saves are
// its own and stay there for a look after a failure.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "character/NPC.h"
#include "character/Player.h"
#include "core/AppSettings.h"
#include "core/InputScript.h"
#include "core/Stream.h"
#include "sound/SoundEffect.h"
#include "states/GameState.h"
#include "states/Preferences.h"
#include "render/ImageResource.h"
#include "tests/support/HeadlessGame.h"
#include "tests/support/HeldGunCheck.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponDesc.h"
#include "weapon/WeaponInventory.h"
#include "world/ItemObject.h"
#include "world/Level.h"
#include "world/LogicTrigger.h"
#include "world/SavedGame.h"

namespace playtest {

namespace fs = std::filesystem;

namespace {

const fs::path buildDirectory = CINDERVALE_BUILD_DIR;

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

const std::string playScript = std::string(CINDERVALE_TEST_DATA) + "/play/demo.script";

// The level the main menu's New game starts: the depot under the name the
// menu starts, with the opening captions.
const std::string newGameLevel = "base/level/zuv/bighorn.hab";

// The script's walk through the demo begins this many seconds after the
// menu's first frame (the opening takes the seconds before it); its steps
// from walkFrom on are those of the walk.
constexpr double walkShift = 20.0, walkFrom = 20.45;

// The play script's steps from `from` up to `until` (its own times) for a
// run of part of the walk in the test's own process: without its pictures,
// and with their times counted from `shift`.
std::string scriptSteps(double from, double until, double shift) {
    std::istringstream demo(readText(playScript));
    std::ostringstream steps;
    for (std::string line; std::getline(demo, line);) {
        std::istringstream words(line);
        double time = 0.0;
        std::string rest;
        if ((words >> time) && time >= from && time < until && line.find("f12") == std::string::npos &&
            std::getline(words, rest))
            steps << time - shift << rest << "\n";
    }
    return steps.str();
}

// The times of the script's steps that `wanted` picks from their action
// and the rest of their line, in the order the game plays them.
template <class Pick> std::vector<double> stepTimes(Pick wanted) {
    std::ifstream in(playScript);
    std::vector<double> times;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        double at = 0.0;
        std::string action, rest;
        if (!(words >> at >> action))
            continue;
        std::getline(words >> std::ws, rest);
        if (wanted(action, rest))
            times.push_back(at);
    }
    std::stable_sort(times.begin(), times.end());
    return times;
}

// The picture the script takes at `seconds`: F12 numbers its pictures in the
// order they are taken, so the script's F12 presses, sorted by time, give
// each its file. Steps that add pictures elsewhere in the walk then move no
// other check onto the wrong picture. Empty when no press is at that time.
fs::path pictureAt(const fs::path& run, double seconds) {
    const std::vector<double> presses = stepTimes([](const std::string& action, const std::string& rest) {
        std::string key;
        return action == "down" && (std::istringstream(rest) >> key) && key == "f12";
    });
    for (std::size_t i = 0; i < presses.size(); ++i)
        if (std::fabs(presses[i] - seconds) < 1e-6)
            return run / ("screenshot" + std::to_string(i) + ".tga");
    ADD_FAILURE() << "the play script takes no picture at " << seconds << " s";
    return {};
}

// The times of the script's console lines that run `command` exactly, in
// the order the game runs them.
std::vector<double> consoleTimes(const std::string& command) {
    return stepTimes([&command](const std::string& action, const std::string& rest) {
        return action == "console" && rest == command;
    });
}

// Which of the script's `command` lines runs at `seconds`, counted from 0;
// -1 (and a failure) when none does.
int consoleRank(const std::string& command, double seconds) {
    const std::vector<double> times = consoleTimes(command);
    for (std::size_t i = 0; i < times.size(); ++i)
        if (std::fabs(times[i] - seconds) < 1e-6)
            return static_cast<int>(i);
    ADD_FAILURE() << "the play script runs no \"" << command << "\" at " << seconds << " s";
    return -1;
}

// The game's answer to the script's console line `command` at `seconds`:
// the game echoes each line it runs with its reply, in time order. Empty
// when the game never ran it.
std::string replyAt(const std::string& output, const std::string& command, double seconds) {
    const int rank = consoleRank(command, seconds);
    const std::string echo = "input script> " + command + ":";
    std::size_t at = std::string::npos;
    for (int i = 0, from = 0; rank >= 0 && i <= rank; ++i, from = static_cast<int>(at) + 1)
        if ((at = output.find(echo, static_cast<std::size_t>(from))) == std::string::npos)
            return {};
    if (at == std::string::npos)
        return {};
    const std::size_t end = output.find("input script>", at + 1);
    return output.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The object counts "objectstats" wrote to the debug log for the script's
// line at `seconds`: its first block, kind by kind.
std::string objectCountsAt(const std::string& debug, double seconds) {
    const int rank = consoleRank("objectstats", seconds);
    std::size_t at = std::string::npos;
    for (int i = 0, from = 0; rank >= 0 && i <= rank; ++i, from = static_cast<int>(at) + 1)
        if ((at = debug.find("Total Objects: ", static_cast<std::size_t>(from))) == std::string::npos)
            return {};
    if (at == std::string::npos)
        return {};
    return debug.substr(at, debug.find("\n\n", at) - at);
}

// The brains an "ai.brains" reply lists: each thinking body's name and its
// current action (a line is its name, its mode and its action; the
// frame-rate lines the game prints in between are not).
std::vector<std::pair<std::string, std::string>> brainActions(const std::string& listed) {
    std::vector<std::pair<std::string, std::string>> found;
    const std::size_t colon = listed.find(": ");
    if (colon == std::string::npos)
        return found;
    std::istringstream lines(listed.substr(colon + 2));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string name, mode, action, more;
        if ((words >> name >> mode >> action) && !(words >> more) && line.find("fps") == std::string::npos)
            found.emplace_back(name, action);
    }
    std::sort(found.begin(), found.end());
    return found;
}

// A picture's pixels as grey levels 0..255, row by row from the top.
struct Grey {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<float> level;

    float at(std::uint32_t x, std::uint32_t y) const { return level[y * width + x]; }
    double mean(std::uint32_t y0, std::uint32_t y1) const {
        double sum = 0.0;
        for (std::uint32_t y = y0; y < y1; ++y)
            for (std::uint32_t x = 0; x < width; ++x)
                sum += at(x, y);
        return sum / (static_cast<double>(y1 - y0) * width);
    }
    double spread(std::uint32_t y0, std::uint32_t y1) const {
        const double m = mean(y0, y1);
        double sum = 0.0;
        for (std::uint32_t y = y0; y < y1; ++y)
            for (std::uint32_t x = 0; x < width; ++x)
                sum += (at(x, y) - m) * (at(x, y) - m);
        return std::sqrt(sum / (static_cast<double>(y1 - y0) * width));
    }
};

bool readPicture(const fs::path& path, Grey& grey) {
    zv::ImageResource image;
    zv::FileReadStream in(path.string());
    if (!in.isOpen() || !image.readTGA(in))
        return false;
    grey.width = image.getWidth();
    grey.height = image.getHeight();
    grey.level.resize(static_cast<std::size_t>(grey.width) * grey.height);
    for (std::uint32_t y = 0; y < grey.height; ++y)
        for (std::uint32_t x = 0; x < grey.width; ++x) {
            float r = 0, g = 0, b = 0;
            image.samplePixel(x, y, r, g, b);
            // The image keeps the bottom row first, as GL does: row 0 here
            // is the picture's top.
            grey.level[(grey.height - 1 - y) * grey.width + x] = 255.0f * (0.3f * r + 0.59f * g + 0.11f * b);
        }
    return grey.width > 0 && grey.height > 0;
}

// The mean red, green and blue (0..255) of a 24-bit TGA picture's top rows
// as an image viewer shows them: bit 5 of the header's image descriptor set
// means the first stored row is the top one, clear means it is the bottom
// one. False for a file that is not such a picture.
bool topRowsColour(const fs::path& path, std::uint32_t rows, double rgb[3]) {
    const std::string bytes = readText(path);
    if (bytes.size() < 18)
        return false;
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const std::uint32_t width = at(12) | at(13) << 8, height = at(14) | at(15) << 8;
    if (at(2) != 2 || at(16) != 24 || width == 0 || height < rows || bytes.size() < 18 + 3ull * width * height)
        return false;
    const bool topFirst = (at(17) & 0x20) != 0;
    double sum[3] = {0.0, 0.0, 0.0};
    for (std::uint32_t r = 0; r < rows; ++r) {
        const std::size_t row = topFirst ? r : height - 1 - r;
        for (std::uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) // stored blue, green, red
                sum[2 - c] += at(18 + 3 * (row * width + x) + static_cast<std::size_t>(c));
    }
    for (int c = 0; c < 3; ++c)
        rgb[c] = sum[c] / (static_cast<double>(rows) * width);
    return true;
}

// Mean absolute difference of two pictures of one size, in grey levels.
double difference(const Grey& a, const Grey& b) {
    double sum = 0.0;
    for (std::size_t i = 0; i < a.level.size(); ++i)
        sum += std::fabs(a.level[i] - b.level[i]);
    return sum / static_cast<double>(a.level.size());
}

// Mean absolute difference of the middle halves (across and down) of two
// pictures of one size, in grey levels.
double middleDifference(const Grey& a, const Grey& b) {
    double sum = 0.0;
    for (std::uint32_t y = a.height / 4; y < a.height * 3 / 4; ++y)
        for (std::uint32_t x = a.width / 4; x < a.width * 3 / 4; ++x)
            sum += std::fabs(a.at(x, y) - b.at(x, y));
    return sum / (static_cast<double>(a.height / 2) * (a.width / 2));
}

// The pixels (indices into the picture, bottom row first) of the rounds'
// orange figures in the display's lower right corner: those the picture at
// `withDisplay` shows in that colour and far from the same view without the
// display (at `without`). The figures' soft edges take their colour from the
// glowing floor behind them; only their strokes count. Rows y0 to y1 in
// picture heights from the top:
// 0.72 to 0.835 hold the magazine's count, down to 0.96 the reserve's too.
// With anyColour every pixel far from the view without the display counts,
// whatever lies behind the figures (a figure over bright sky is not orange).
std::vector<std::uint32_t> roundFigures(const fs::path& run, double withDisplay, double without, double y0,
                                        double y1, bool anyColour = false) {
    std::vector<std::uint32_t> found;
    zv::ImageResource a, b;
    zv::FileReadStream inA(pictureAt(run, withDisplay).string()), inB(pictureAt(run, without).string());
    if (!inA.isOpen() || !a.readTGA(inA) || !inB.isOpen() || !b.readTGA(inB) || a.getWidth() != b.getWidth() ||
        a.getHeight() != b.getHeight())
        return found;
    const auto orange = [](const zv::ImageResource& picture, std::uint32_t x, std::uint32_t y) {
        float r = 0, g = 0, bl = 0;
        picture.samplePixel(x, y, r, g, bl);
        return r > 0.7f && g > 0.31f && g < 0.79f && bl < 0.43f && r > g + 0.15f;
    };
    const auto unlike = [&](std::uint32_t x, std::uint32_t y) {
        float r = 0, g = 0, bl = 0, r0 = 0, g0 = 0, bl0 = 0;
        a.samplePixel(x, y, r, g, bl);
        b.samplePixel(x, y, r0, g0, bl0);
        return std::fabs(r - r0) + std::fabs(g - g0) + std::fabs(bl - bl0) > 0.45f;
    };
    const std::uint32_t w = a.getWidth(), h = a.getHeight();
    const double aspect = static_cast<double>(w) / h;
    const auto px = [&](double u) { return static_cast<std::uint32_t>(u * h); };
    for (std::uint32_t y = h - std::min(px(y1), h); y < h - px(y0); ++y)
        for (std::uint32_t x = px(aspect * 0.9625 - 0.2); x < std::min(px(aspect * 0.9625 + 0.012), w); ++x)
            if ((anyColour || orange(a, x, y)) && unlike(x, y))
                found.push_back(y * w + x);
    return found;
}

// The pixels two sorted sets have in common, and those in either.
std::vector<std::uint32_t> common(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    std::vector<std::uint32_t> both;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(both));
    return both;
}
// How many of a's pixels lie within a pixel of one of b's (both sorted,
// in pictures `width` wide): the figures' soft edges take part of their
// colour from the view behind them, and a different view moves them by a
// pixel where the strokes stay.
std::size_t nearlyCommon(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b,
                         std::uint32_t width) {
    std::size_t near = 0;
    for (const std::uint32_t pixel : a) {
        bool found = false;
        for (int dy = -1; dy <= 1 && !found; ++dy)
            for (int dx = -1; dx <= 1 && !found; ++dx) {
                const std::int64_t at = static_cast<std::int64_t>(pixel) + dy * static_cast<std::int64_t>(width) + dx;
                found = at >= 0 && std::binary_search(b.begin(), b.end(), static_cast<std::uint32_t>(at));
            }
        near += found;
    }
    return near;
}
std::vector<std::uint32_t> joined(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    std::vector<std::uint32_t> either;
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(either));
    return either;
}

// The run's folder: the program copied (a link would make the game find
// the build's folder as its own) into a game folder beside the build's.
fs::path makeRunFolder() {
    const fs::path run = buildDirectory / "playtest_run";
    fs::remove_all(run);
    fs::create_directories(run);
    std::error_code linkError;
    fs::create_hard_link(CINDERVALE_GAME, run / "cindervale", linkError);
    if (linkError)
        fs::copy_file(CINDERVALE_GAME, run / "cindervale");
    zv::test::makeGameFolder(buildDirectory, run);
    return run;
}

// True when the level dump lists a time portal in the depot.
bool depotHasPortal(const fs::path& run) {
    const std::string command = "cd '" + run.string() + "' && '" CINDERVALE_LEVEL_DUMP
                                "' base/level/demo/depot/depot.hab > depot_dump.txt 2>&1";
    if (std::system(command.c_str()) != 0)
        return false;
    const std::string dump = readText(run / "depot_dump.txt");
    return dump.find("kind 26 ") != std::string::npos || dump.find(" TimePortal \"") != std::string::npos;
}

TEST(PlayTest, TheDemoPlaysThroughThePromptTheDoorAndThePortalSavesLoadsAndQuits) {
    ASSERT_TRUE(fs::exists(buildDirectory / "base/level/demo/depot/depot.hab"));
    const fs::path run = makeRunFolder();
    const bool portal = depotHasPortal(run);
    if (!portal)
        std::cout << "the depot holds no time portal: the walk to it changes no level and the ridge is not "
                     "checked\n";

    // Leaks of the software GL driver's compiled code cannot be told apart
    // at exit; the game's own start and end are leak-checked by the other
    // app tests. A game that never reaches the script's quit (a quick load
    // that fails goes back to the menu, where the script's clock stops) is
    // ended well inside the test's own time limit, so that its output shows.
    // Every frame is given a tenth of a second of game time however long it
    // took (-fixedstep), so the walk lands on the same spots, and the
    // pictures show the same views, on a fast machine and on a loaded one.
    const std::string& script = playScript;
    const std::string command = "cd '" + run.string() +
                                "' && SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null LIBGL_ALWAYS_SOFTWARE=1 "
                                "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" "
                                "timeout -k 10 540 ./cindervale -fixedstep 0.1 -inputscript '" +
                                script + "' > game_output.txt 2>&1";
    const int status = std::system(command.c_str());
    const std::string output = readText(run / "game_output.txt");
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    EXPECT_EQ(zv::test::withoutAwardAccount(zv::test::withoutTableNotices(readText(run / "game_error.log"))), "");

    // The script played to its end: its last lines saved, loaded and quit.
    EXPECT_NE(output.find("input script> quit"), std::string::npos) << output;
    // New game from the main menu opened the depot with its captions: the
    // screen black before their first line, the makers' line centred on
    // black, then the first credits block fading in over the running depot
    // in the left column (from 0.56 of the height down). The same view after
    // the quick load, which goes on without the opening, lacks it, and the
    // right column shows no such change.
    {
        Grey black, makers, credits, after;
        ASSERT_TRUE(readPicture(pictureAt(run, 1.2), black));
        ASSERT_TRUE(readPicture(pictureAt(run, 3.5), makers));
        ASSERT_TRUE(readPicture(pictureAt(run, 20.3), credits));
        ASSERT_TRUE(readPicture(pictureAt(run, 20.95), after));
        ASSERT_EQ(credits.level.size(), after.level.size());
        // Pixels of a box (in units of the picture's height) brighter than
        // `level`, or brighter by `by` than the other picture's.
        const auto count = [](const Grey& a, const Grey* b, float by, double x0, double y0, double x1, double y1) {
            const auto px = [&](double u) { return static_cast<std::uint32_t>(std::max(u, 0.0) * a.height); };
            int n = 0;
            for (std::uint32_t y = px(y0); y < std::min(px(y1), a.height); ++y)
                for (std::uint32_t x = px(x0); x < std::min(px(x1), a.width); ++x)
                    n += a.at(x, y) > (b ? b->at(x, y) : 0.0f) + by ? 1 : 0;
            return n;
        };
        const double wide = static_cast<double>(black.width) / black.height;
        EXPECT_EQ(count(black, nullptr, 8.0f, 0.0, 0.0, wide, 1.0), 0) << "the opening did not blank the screen";
        const int line = count(makers, nullptr, 60.0f, 0.0, 0.42, wide, 0.6),
                  elsewhere = count(makers, nullptr, 8.0f, 0.0, 0.0, wide, 0.4) +
                              count(makers, nullptr, 8.0f, 0.0, 0.62, wide, 1.0);
        EXPECT_GT(line, 30) << "no makers' line in the middle";
        EXPECT_EQ(elsewhere, 0) << "the makers' line is not on black";
        const int left = count(credits, &after, 40.0f, 0.03, 0.55, 0.5, 0.95),
                  right = count(credits, &after, 40.0f, wide - 0.3, 0.55, wide, 0.95);
        std::cout << "opening: makers' line " << line << " pixels; credits " << left << " pixels left, " << right
                  << " right\n";
        EXPECT_GT(left, 100) << "no credits block on the left over the depot";
        EXPECT_LT(4 * right, left) << "the credits block is not in the left column";
    }
    // The agents' console variables are there once the level's agents are.
    const std::size_t vars = output.find("input script> vars ai.: ");
    ASSERT_NE(vars, std::string::npos) << output;
    const std::string listed = output.substr(vars, output.find("input script>", vars + 1) - vars);
    EXPECT_NE(listed.find("ai.slowangle\n"), std::string::npos) << listed;
    EXPECT_NE(listed.find("ai.repathtimelimit\n"), std::string::npos) << listed;
    zv::SavedGameHeader header;
    ASSERT_TRUE(zv::readSaveHeader(header, (run / "base/save/quicksave.sav").string()));
    // The quick load read the save: its level once more, then the save.
    const std::string all = readText(run / "game_all.log");
    const std::string level = portal ? "base/level/demo/ridge/ridge.hab" : newGameLevel;
    EXPECT_EQ(header.levelPath, level);
    const std::size_t again = all.rfind("Loading habitat file " + level);
    ASSERT_NE(again, std::string::npos) << all;
    EXPECT_NE(all.find("path: base/save/quicksave.sav", again), std::string::npos) << all;
    const std::string load = readText(run / "game_load.log");
    std::size_t levelLoads = 0;
    for (std::size_t at = 0; (at = load.find("Loading habitat file ", at)) != std::string::npos; ++at)
        ++levelLoads;
    // The new game's depot, chosen from the menu, its two quick loads (the
    // one that ends the opening and the one by the control room), the ridge
    // through the portal, its quick load.
    EXPECT_EQ(levelLoads, portal ? 5u : 4u) << load;
    EXPECT_EQ(load.find("Loading habitat file "), load.find("Loading habitat file " + newGameLevel)) << load;

    // The walk through the store took the Colt and the Springfield, and the
    // depot's quick load made both again: their gun files were read anew
    // after the depot came back the second time. (The in-process walk
    // below checks their rounds and the switch between them.)
    const std::string depot = "Loading habitat file " + newGameLevel;
    const std::size_t reloaded = load.find(depot, load.find(depot, load.find(depot) + 1) + 1);
    ASSERT_NE(reloaded, std::string::npos) << load;
    const std::size_t next = load.find("Loading habitat file ", reloaded + 1);
    const std::string restored = load.substr(reloaded, next == std::string::npos ? std::string::npos : next - reloaded);
    EXPECT_NE(restored.find("loading gun file 'base/weapon/coltnavy.gun'"), std::string::npos) << restored;
    EXPECT_NE(restored.find("loading gun file 'base/weapon/springfield.gun'"), std::string::npos) << restored;

    // The pictures, by the script's time: the store lit by the lever, one
    // view with and without the heads-up display, both with the console's
    // smoke, two moments of the walk through the store, the ridge's sky (the
    // depot's ceiling without a portal), the same with "ai.debug" on.
    Grey lit, hud, bare, walkA, walkB, sky, debugView;
    ASSERT_TRUE(readPicture(pictureAt(run, 27.5), lit));
    ASSERT_TRUE(readPicture(pictureAt(run, 29.55), hud));
    ASSERT_TRUE(readPicture(pictureAt(run, 29.7), bare));
    ASSERT_TRUE(readPicture(pictureAt(run, 30.3), walkA));
    ASSERT_TRUE(readPicture(pictureAt(run, 30.8), walkB));
    ASSERT_TRUE(readPicture(pictureAt(run, 75), sky));
    ASSERT_TRUE(readPicture(pictureAt(run, 75.25), debugView));
    EXPECT_GT(lit.mean(0, lit.height), 20.0) << "the lit store is black";
    ASSERT_EQ(bare.level.size(), lit.level.size());
    EXPECT_GT(middleDifference(lit, bare), 2.0) << "the console's smoke is not in the middle of the picture";
    EXPECT_NE(output.find("particle system \"base/particle/demo/smoke.part\" at"), std::string::npos) << output;
    ASSERT_EQ(walkA.level.size(), walkB.level.size());
    EXPECT_GT(difference(walkA, walkB), 2.0) << "two frames of the walk are the same";
    // With the revolver taken and the title card over, the display draws the
    // crosshair at the centre, the weapon's panel bottom left and its rounds
    // bottom right over the view.
    ASSERT_EQ(hud.level.size(), bare.level.size());
    const auto boxDifference = [&](double x0, double y0, double x1, double y1) {
        const auto px = [&](double u) { return static_cast<std::uint32_t>(u * hud.height); };
        double sum = 0.0;
        std::uint32_t n = 0;
        for (std::uint32_t y = px(y0); y < std::min(px(y1), hud.height); ++y)
            for (std::uint32_t x = px(x0); x < std::min(px(x1), hud.width); ++x, ++n)
                sum += std::fabs(hud.at(x, y) - bare.at(x, y));
        return n ? sum / n : 0.0;
    };
    // Boxes in units of the picture's height, as the display lays itself out.
    const double aspect = static_cast<double>(hud.width) / hud.height;
    EXPECT_GT(boxDifference(aspect * 0.5 - 0.03, 0.47, aspect * 0.5 + 0.03, 0.53), 3.0) << "no crosshair";
    EXPECT_GT(boxDifference(aspect * 0.0375, 0.85, aspect * 0.0375 + 0.35, 0.95), 3.0) << "no weapon panel";
    EXPECT_GT(boxDifference(aspect * 0.9625 - 0.2, 0.72, aspect * 0.9625 + 0.012, 0.96), 3.0)
        << "no ammunition counters";
    if (portal) {
        // The sky box's gradient spreads the top third by about 4.5 levels;
        // one flat colour would not spread it at all.
        EXPECT_GT(sky.spread(0, sky.height / 3), 1.5) << "the ridge's sky is one flat colour";
        // The picture is upright: its top rows, as a viewer shows them, are
        // the ridge's blue sky, not its green ground.
        double top[3] = {0.0, 0.0, 0.0};
        ASSERT_TRUE(topRowsColour(pictureAt(run, 75), sky.height / 5, top));
        EXPECT_GT(top[2], top[0] + 40.0) << "the picture's top is not the sky: " << top[0] << " " << top[1] << " "
                                         << top[2];
        EXPECT_GT(top[2], top[1] + 20.0) << "the picture's top is not the sky: " << top[0] << " " << top[1] << " "
                                         << top[2];
    } else {
        std::cout << "no portal: the sky picture is not checked\n";
    }

    // The path grid's map on the ridge's ground: with "ai.debug.path" on, the
    // cells of obstacles and low cover (the rock walls, the boulders, the
    // crates at the start) are laid on the ground in their red and orange;
    // the same view without the AI's debug view has none of them.
    if (portal) {
        // The share of a 24-bit picture's pixels in the map's reds and
        // oranges: red well above green and blue.
        const auto mapShare = [](const fs::path& path) {
            const std::string bytes = readText(path);
            if (bytes.size() < 18)
                return -1.0;
            const auto at = [&](std::size_t i) { return static_cast<int>(static_cast<unsigned char>(bytes[i])); };
            const std::size_t pixels = static_cast<std::size_t>(at(12) | at(13) << 8) * (at(14) | at(15) << 8);
            if (at(2) != 2 || at(16) != 24 || bytes.size() < 18 + 3 * pixels || pixels == 0)
                return -1.0;
            std::size_t red = 0;
            for (std::size_t i = 0; i < pixels; ++i) {
                const int b = at(18 + 3 * i), g = at(19 + 3 * i), r = at(20 + 3 * i);
                red += r > g + 60 && r > b + 40;
            }
            return static_cast<double>(red) / static_cast<double>(pixels);
        };
        const double withMap = mapShare(pictureAt(run, 76)), without = mapShare(pictureAt(run, 76.3));
        EXPECT_GT(withMap, 0.02) << "the path grid's map is not on the ridge's ground";
        EXPECT_GE(without, 0.0);
        EXPECT_LT(without, 0.002) << "the ridge shows the map's colours with the debug view off";
    } else {
        std::cout << "no portal: the path grid's map is not checked\n";
    }

    // The display's texts and notices, each picture against the same view
    // taken without the display a moment later (boxes in units of the
    // picture's height, as the display lays itself out). In the lit store:
    // the objective the lever announced below the middle and the alarm's
    // subtitle under that. (The depot's title card ran under the opening's
    // black screen, and the quick load that ended the opening does not show
    // it again.)
    {
        Grey texts, textsBare;
        ASSERT_TRUE(readPicture(pictureAt(run, 27.5), texts));
        ASSERT_TRUE(readPicture(pictureAt(run, 27.64), textsBare));
        // Pixels of the box that changed by more than 20 grey levels. The view
        // may drift a little between the two pictures (the player settles
        // after the walk), so only the presence of each text is checked.
        const auto shown = [](const Grey& with, const Grey& without, double x0, double y0, double x1, double y1) {
            const auto px = [&](double u) { return static_cast<std::uint32_t>(std::max(u, 0.0) * with.height); };
            int changed = 0;
            for (std::uint32_t y = px(y0); y < std::min(px(y1), with.height); ++y)
                for (std::uint32_t x = px(x0); x < std::min(px(x1), with.width); ++x)
                    changed += std::fabs(with.at(x, y) - without.at(x, y)) > 20.0f ? 1 : 0;
            return changed;
        };
        ASSERT_EQ(texts.level.size(), textsBare.level.size());
        const double centre = 0.5 * texts.width / texts.height;
        EXPECT_GT(shown(texts, textsBare, centre - 0.5, 0.61, centre + 0.5, 0.68), 200) << "no objective text";
        EXPECT_GT(shown(texts, textsBare, centre - 0.33, 0.69, centre + 0.3, 0.76), 40) << "no alarm subtitle";
        if (portal) {
            // On the ridge, after its title card: the quick save's notice
            // right of the middle.
            Grey notice, noticeBare;
            ASSERT_TRUE(readPicture(pictureAt(run, 123.6), notice));
            ASSERT_TRUE(readPicture(pictureAt(run, 123.9), noticeBare));
            const double right = 0.9625 * notice.width / notice.height - 0.029;
            EXPECT_GT(shown(notice, noticeBare, right - 0.04, 0.594, right + 0.04, 0.674), 80) << "no save notice";
        }
    }

    // The Colt at the control room's doorway, facing the empty crate: the
    // blow shoves the crate (the middle changes); aimed, the view narrows
    // (the aimed picture's middle is the plain one's magnified about the
    // centre, by about tan(fov / 2) / tan(0.8 fov / 2)) under the zoom blur;
    // the six shots empty the magazine and the automatic reload refills it
    // (the rounds counter changes).
    Grey crate, shoved, aimed, reloading, refilled;
    ASSERT_TRUE(readPicture(pictureAt(run, 33.2), crate));
    ASSERT_TRUE(readPicture(pictureAt(run, 33.65), shoved));
    ASSERT_TRUE(readPicture(pictureAt(run, 34.45), aimed));
    ASSERT_TRUE(readPicture(pictureAt(run, 38.15), reloading));
    ASSERT_TRUE(readPicture(pictureAt(run, 40.6), refilled));
    ASSERT_EQ(aimed.level.size(), shoved.level.size());
    // The aim also turns the view a little (the view model's camera bone,
    // further along on a slow frame): the best match over a small offset
    // counts.
    const auto magnifiedDifference = [&](double m) {
        const double cx = shoved.width * 0.5, cy = shoved.height * 0.5;
        double best = 1e9;
        for (int dy = -24; dy <= 24; dy += 4)
            for (int dx = -24; dx <= 24; dx += 4) {
                double sum = 0.0;
                std::uint32_t n = 0;
                for (std::uint32_t y = shoved.height * 3 / 8; y < shoved.height * 5 / 8; ++y)
                    for (std::uint32_t x = shoved.width * 3 / 8; x < shoved.width * 5 / 8; ++x, ++n)
                        sum += std::fabs(aimed.at(x, y) -
                                         shoved.at(static_cast<std::uint32_t>(cx + (x - cx) / m + dx),
                                                   static_cast<std::uint32_t>(cy + (y - cy) / m + dy)));
                best = std::min(best, sum / n);
            }
        return best;
    };
    EXPECT_GT(middleDifference(shoved, aimed), 5.0) << "aiming did not change the view";
    // The magnification that matches best is the aim's, well clear of the
    // plain view's (the blur and the flickering lights keep it from an exact
    // match).
    double bestScale = 1.0, bestDifference = magnifiedDifference(1.0);
    const double plainDifference = bestDifference;
    for (double m : {1.1, 1.2, 1.3, 1.4})
        if (const double d = magnifiedDifference(m); d < bestDifference) {
            bestScale = m;
            bestDifference = d;
        }
    EXPECT_GE(bestScale, 1.15) << "the aimed view is not narrowed";
    EXPECT_LT(bestDifference, 0.9 * plainDifference) << "the aimed view is not narrowed";
    // A blow that lands shoves the crate by about 4.5 grey levels in the
    // middle; one refused (the gun still being raised) leaves about 2, the
    // view's own settling.
    EXPECT_GT(middleDifference(crate, shoved), 3.0) << "the blow did not move the crate";
    const auto counterDifference = [&](const Grey& a, const Grey& b) {
        const auto px = [&](double u) { return static_cast<std::uint32_t>(u * a.height); };
        const double aspectNow = static_cast<double>(a.width) / a.height;
        double sum = 0.0;
        std::uint32_t n = 0;
        for (std::uint32_t y = px(0.72); y < std::min(px(0.96), a.height); ++y)
            for (std::uint32_t x = px(aspectNow * 0.9625 - 0.2); x < std::min(px(aspectNow * 0.9625 + 0.012), a.width);
                 ++x, ++n)
                sum += std::fabs(a.at(x, y) - b.at(x, y));
        return n ? sum / n : 0.0;
    };
    EXPECT_GT(counterDifference(shoved, reloading), 3.0) << "the six shots did not empty the magazine";
    // The offhand stick grenades the walk took show their panel in the same
    // corner, unchanged between the two pictures.
    EXPECT_GT(counterDifference(reloading, refilled), 2.5) << "the automatic reload did not refill the magazine";

    // The ridge's grass and pond: the flooded pond among the grass, and the
    // same view with "render.grass" off, differ; the level lists its grass
    // file and its water.
    if (portal) {
        Grey grassy, bareGround;
        ASSERT_TRUE(readPicture(pictureAt(run, 80.5), grassy));
        ASSERT_TRUE(readPicture(pictureAt(run, 81.2), bareGround));
        ASSERT_EQ(grassy.level.size(), bareGround.level.size());
        EXPECT_GT(difference(grassy, bareGround), 1.0) << "the ridge looks the same without its grass";
        const std::string dumpCommand = "cd '" + run.string() + "' && ALSOFT_DRIVERS=null '" CINDERVALE_LEVEL_DUMP
                                        "' base/level/demo/ridge/ridge.hab > ridge_dump.txt 2>&1";
        ASSERT_EQ(std::system(dumpCommand.c_str()), 0) << readText(run / "ridge_dump.txt");
        const std::string ridgeDump = readText(run / "ridge_dump.txt");
        EXPECT_NE(ridgeDump.find("grass files 1\n  grass \"base/grass/ridge/ridge.grass\"\n"), std::string::npos)
            << ridgeDump;
        EXPECT_NE(ridgeDump.find("waters\n  water \"pond\" settings \"base/water/pond/pond.water\""),
                  std::string::npos)
            << ridgeDump;
        EXPECT_NE(output.find("input script> flood 1.4"), std::string::npos) << output;
    }

    // Facing the open portal before walking in: its open effect's violet
    // glow (strong red and blue, little green, which nothing else in the
    // depot shows) lies around the portal in the middle of the picture.
    if (portal) {
        zv::ImageResource facing;
        zv::FileReadStream in(pictureAt(run, 67.5).string());
        ASSERT_TRUE(in.isOpen() && facing.readTGA(in));
        std::uint32_t violet = 0;
        const std::uint32_t w = facing.getWidth(), h = facing.getHeight();
        for (std::uint32_t y = h / 6; y < h * 5 / 6; ++y)
            for (std::uint32_t x = w / 6; x < w * 5 / 6; ++x) {
                float r = 0, g = 0, b = 0;
                facing.samplePixel(x, y, r, g, b);
                violet += (r > 0.35f && b > 0.3f && g < 0.6f * std::min(r, b)) ? 1 : 0;
            }
        EXPECT_GT(violet, 40u) << "no open-portal glow around the portal";
    }

    // The Colt's magazine comes from its gun file: after the store's six
    // shots and the automatic reload, a Colt in the last quick save holds a
    // full magazine of the file's "loadedAmmo". The save's player record
    // holds its inventories: kits (i32), selected slot (i32), slot count
    // (u16), then per slot and the mounted place a type (i16, -1 empty) with
    // loaded and carried rounds (i16 each), then the previous slot (i32);
    // every inventory-shaped run of bytes is read. A level change carries
    // the player's upgrades, health and counters, not his guns: on the ridge
    // he holds none, and the check says so.
    {
        zv::WeaponDesc colt;
        ASSERT_TRUE(colt.load((run / "base/weapon/coltnavy.gun").string()));
        std::int32_t magazine = 0;
        ASSERT_TRUE(colt.base.readInt("loadedAmmo", magazine));
        ASSERT_GT(magazine, 0);
        const std::string save = readText(run / "base/save/quicksave.sav");
        const auto i16 = [&](std::size_t at) {
            return static_cast<std::int16_t>(static_cast<std::uint8_t>(save[at]) |
                                             static_cast<std::uint8_t>(save[at + 1]) << 8);
        };
        const auto i32 = [&](std::size_t at) {
            return static_cast<std::int32_t>(static_cast<std::uint16_t>(i16(at)) |
                                             static_cast<std::uint32_t>(static_cast<std::uint16_t>(i16(at + 2))) << 16);
        };
        std::vector<std::int16_t> coltMagazines;
        std::size_t inventories = 0;
        for (std::size_t at = 0; at + 10 <= save.size(); ++at) {
            const std::int32_t kits = i32(at), selected = i32(at + 4);
            const std::int16_t count = i16(at + 8);
            if (kits < 0 || kits > 100 || count < 1 || count > 8 || selected < 0 || selected >= count)
                continue;
            std::size_t p = at + 10;
            bool shaped = true;
            std::vector<std::int16_t> found;
            for (int entry = 0; entry <= count && shaped; ++entry) {
                if (p + 2 > save.size() || (i16(p) != -1 && (i16(p) < 1 || i16(p) > 28))) {
                    shaped = false;
                } else if (i16(p) == -1) {
                    p += 2;
                } else if (p + 6 > save.size() || i16(p + 2) < 0 || i16(p + 4) < 0) {
                    shaped = false;
                } else {
                    if (i16(p) == zv::weaponColtNavy)
                        found.push_back(i16(p + 2));
                    p += 6;
                }
            }
            if (!shaped || p + 4 > save.size() || i32(p) < 0 || i32(p) >= count)
                continue;
            ++inventories;
            coltMagazines.insert(coltMagazines.end(), found.begin(), found.end());
        }
        EXPECT_GE(inventories, 2u) << "the quick save's player inventories were not found";
        if (coltMagazines.empty())
            std::cout << "the quick save's player holds no Colt: its magazine is not checked\n";
        for (const std::int16_t loaded : coltMagazines)
            EXPECT_EQ(loaded, magazine) << "the saved Colt's magazine is not full";
    }
    // Decals. The hall's bullet holes: near-black spots on the wall right of
    // the open door, which the wall's concrete never is.
    {
        Grey holes;
        ASSERT_TRUE(readPicture(pictureAt(run, 24.2), holes));
        std::size_t dark = 0;
        for (std::uint32_t y = holes.height / 10; y < holes.height * 3 / 4; ++y)
            for (std::uint32_t x = holes.width * 6 / 10; x < holes.width * 9 / 10; ++x)
                dark += holes.at(x, y) < 40.0f;
        EXPECT_GT(dark, 20u) << "no bullet holes on the hall's wall";
    }
    // The ridge's stand of trees: the level lists them in its group; the
    // picture of the stand and the one with the detail factor lowered so far
    // that every tree is a billboard differ where the trees stand; each
    // tree's occlusion volume ships beside its file, so the load computed
    // none.
    if (portal) {
        const std::string ridgeDump = readText(run / "ridge_dump.txt");
        for (const char* tree : {"    tree \"base/tree/oak.spt\" at ", "    tree \"base/tree/pine.spt\" at ",
                                 "    tree \"base/tree/birch.spt\" at "})
            EXPECT_NE(ridgeDump.find(tree), std::string::npos) << tree << " missing from:\n" << ridgeDump;
        Grey stand, billboards;
        ASSERT_TRUE(readPicture(pictureAt(run, 85.5), stand));
        ASSERT_TRUE(readPicture(pictureAt(run, 86.4), billboards));
        ASSERT_EQ(stand.level.size(), billboards.level.size());
        EXPECT_GT(difference(stand, billboards), 0.3) << "the far trees look the same as billboards";
        for (const char* occlusion : {"oak_occ.tga", "pine_occ.tga", "birch_occ.tga"})
            EXPECT_TRUE(fs::exists(run / "base/tree" / occlusion)) << occlusion;
        EXPECT_EQ(all.find("Generating occlusion volume"), std::string::npos);
        EXPECT_NE(output.find("input script> set lod.global 0.1"), std::string::npos) << output;
    }
    // The hall's sparks, which the lever starts, and the smoke the control
    // room's emitter sends up: in the left half of each picture, where they
    // are (the open portal's glow is in the right half of the control
    // room's), it differs from the same view a moment later without
    // particles.
    {
        const auto leftDifference = [](const Grey& a, const Grey& b) {
            double sum = 0.0;
            for (std::uint32_t y = 0; y < a.height; ++y)
                for (std::uint32_t x = 0; x < a.width / 2; ++x)
                    sum += std::fabs(a.at(x, y) - b.at(x, y));
            return sum / (static_cast<double>(a.height) * (a.width / 2));
        };
        Grey sparks, noSparks, smoke, noSmoke;
        ASSERT_TRUE(readPicture(pictureAt(run, 23.5), sparks));
        ASSERT_TRUE(readPicture(pictureAt(run, 23.65), noSparks));
        ASSERT_TRUE(readPicture(pictureAt(run, 41), smoke));
        ASSERT_TRUE(readPicture(pictureAt(run, 41.15), noSmoke));
        ASSERT_EQ(sparks.level.size(), noSparks.level.size());
        ASSERT_EQ(smoke.level.size(), noSmoke.level.size());
        EXPECT_GT(leftDifference(sparks, noSparks), 1.5) << "no sparks in the hall after the lever";
        EXPECT_GT(leftDifference(smoke, noSmoke), 1.5) << "no smoke behind the control room's console";
    }
    // The control room's automatic turret is kept in the depot (kind 36)
    // beside the barrel it fires at; the walk past it while it fired, and the
    // quick save and load, left the error log empty (checked above).
    {
        const std::string turretDump = "cd '" + run.string() + "' && ALSOFT_DRIVERS=null '" CINDERVALE_LEVEL_DUMP
                                       "' base/level/demo/depot/depot.hab > depot_turret_dump.txt 2>&1";
        ASSERT_EQ(std::system(turretDump.c_str()), 0) << readText(run / "depot_turret_dump.txt");
        const std::string dump = readText(run / "depot_turret_dump.txt");
        EXPECT_NE(dump.find("kind 36 AutoTurret \"depot_turret\""), std::string::npos) << dump;
        EXPECT_NE(dump.find("kind 4 Mesh \"depot_turret_barrel\""), std::string::npos) << dump;
    }
    // The hut's menus on the ridge, called at the player's feet: the use
    // awarded 4 points; looking down, the upgrade menu, the mission grid, the
    // briefing and the world after Accept each look different. Arriving
    // through the portal marked the depot completed, which is no mission of
    // the hub's table.
    if (portal) {
        const std::string errors = readText(run / "game_error.log");
        EXPECT_NE(errors.find("points:   4\nmistakes: 0\nawarded:  4\n"), std::string::npos) << errors;
        const std::string debug = readText(run / "game_debug.log");
        EXPECT_NE(debug.find("Level " + newGameLevel + " cannot be matched to a MomMenu enum"),
                  std::string::npos)
            << debug;
        Grey down, upgrades, grid, briefing, after;
        ASSERT_TRUE(readPicture(pictureAt(run, 109.7), down));
        ASSERT_TRUE(readPicture(pictureAt(run, 111.7), upgrades));
        ASSERT_TRUE(readPicture(pictureAt(run, 113.3), grid));
        ASSERT_TRUE(readPicture(pictureAt(run, 114.3), briefing));
        ASSERT_TRUE(readPicture(pictureAt(run, 114.8), after));
        EXPECT_GT(difference(down, upgrades), 5.0) << "no upgrade menu";
        EXPECT_GT(difference(upgrades, grid), 5.0) << "no mission grid";
        EXPECT_GT(difference(grid, briefing), 5.0) << "no briefing";
        EXPECT_GT(difference(briefing, after), 5.0) << "the briefing did not close";
        // The world after Accept is the world before the menus, but for the
        // grass at the player's feet, which the wind has moved over the five
        // seconds, and the prompt to spend the points he has spent: nearer
        // the first picture by far than any menu is to the picture before it.
        const double leastMenuChange = std::min({difference(down, upgrades), difference(upgrades, grid),
                                                 difference(grid, briefing), difference(briefing, after)});
        EXPECT_LT(difference(down, after), 0.5 * leastMenuChange) << "after Accept the world is not back";
    }
    // The ridge's objectives and their markers, from the start with the view
    // levelled: the first objective's marker over the guard post; after the
    // walk into the post's field, back at the start, the second's over the
    // hut, well to the right of where the first was (the hut's use, which
    // completes the second, opens the hub's portal right behind the hut,
    // whose glow would pass for a marker). A marker's pixels are those of
    // its bright blue that the same view without the display lacks, in the
    // band about the horizon where the far goals lie (above it the sky and
    // the swaying trees drift between two pictures; below it lie the
    // display's texts).
    if (portal) {
        struct Spot {
            int count = -1;
            double x = 0.0; // mean column, in picture widths
        };
        const auto markerSpot = [&](double withDisplay, double without) {
            Spot spot;
            zv::ImageResource a, b;
            zv::FileReadStream inA(pictureAt(run, withDisplay).string()), inB(pictureAt(run, without).string());
            if (!inA.isOpen() || !a.readTGA(inA) || !inB.isOpen() || !b.readTGA(inB) ||
                a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
                return spot;
            const auto blue = [](const zv::ImageResource& picture, std::uint32_t x, std::uint32_t y) {
                float r = 0, g = 0, b = 0;
                picture.samplePixel(x, y, r, g, b);
                return b > 0.67f && g > 0.24f && r < 0.43f;
            };
            spot.count = 0;
            double sum = 0.0;
            const std::uint32_t w = a.getWidth(), h = a.getHeight();
            // The image keeps the bottom row first: rows 0.3 to 0.6 of the
            // height from the top.
            for (std::uint32_t y = h * 4 / 10; y < h * 7 / 10; ++y)
                for (std::uint32_t x = 0; x < w; ++x)
                    if (blue(a, x, y) && !blue(b, x, y)) {
                        ++spot.count;
                        sum += x;
                    }
            if (spot.count > 0)
                spot.x = sum / spot.count / w;
            return spot;
        };
        const Spot post = markerSpot(93, 93.15), hut = markerSpot(108.6, 108.75);
        std::cout << "ridge markers: post " << post.count << " at " << post.x << ", hut " << hut.count << " at "
                  << hut.x << "\n";
        EXPECT_GT(post.count, 15) << "no marker over the guard post";
        EXPECT_GT(hut.count, 15) << "no marker over the hut";
        EXPECT_GT(hut.x - post.x, 0.08) << "the marker did not move from the post to the hut";
    }
    // The ridge's ferns: the picture taken among them differs from the same
    // view without underbrush, and the level lists its three underbrush
    // objects.
    if (portal) {
        Grey ferns, bare;
        ASSERT_TRUE(readPicture(pictureAt(run, 90.3), ferns));
        ASSERT_TRUE(readPicture(pictureAt(run, 90.6), bare));
        ASSERT_EQ(ferns.level.size(), bare.level.size());
        EXPECT_GT(difference(ferns, bare), 1.0) << "the ferns do not show";
        EXPECT_NE(output.find("input script> set render.underbrush 0"), std::string::npos) << output;
        const std::string ridgeDump = readText(run / "ridge_dump.txt");
        for (const char* listed : {"  underbrush \"ferns\" file \"base/underbrush/ridge/ferns.ub\"",
                                   "  underbrush \"bushes\" file \"base/underbrush/ridge/grid.ub\"",
                                   "  underbrush \"meadow\" file \"base/underbrush/ridge/meadow.ub\""})
            EXPECT_NE(ridgeDump.find(listed), std::string::npos) << listed << "\n" << ridgeDump;
    }
    // The world markers and the map at the control room's doorway. The
    // portal's objective (a Generic one) is marked by a bright blue circle
    // ahead and to the right, which the same view without the display lacks
    // (the portal's own glow is violet: red and blue). The raised map covers
    // the middle of the view below the objective's title, and zooming in
    // changes what its paper shows.
    {
        // Pixels of the marker's blue in the right third of the view with
        // the display that are not that blue without it: the walls' blue
        // tiles and the portal's drifting glow are in both.
        const auto markerPixels = [&](double withDisplay, double without) {
            zv::ImageResource a, b;
            zv::FileReadStream inA(pictureAt(run, withDisplay).string()), inB(pictureAt(run, without).string());
            if (!inA.isOpen() || !a.readTGA(inA) || !inB.isOpen() || !b.readTGA(inB) ||
                a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
                return -1;
            const auto blue = [](const zv::ImageResource& picture, std::uint32_t x, std::uint32_t y) {
                float r = 0, g = 0, b = 0;
                picture.samplePixel(x, y, r, g, b);
                return b > 0.67f && g > 0.24f && r < 0.43f;
            };
            int count = 0;
            const std::uint32_t w = a.getWidth(), h = a.getHeight();
            for (std::uint32_t y = 0; y < h; ++y)
                for (std::uint32_t x = w * 2 / 3; x < w; ++x)
                    count += blue(a, x, y) && !blue(b, x, y) ? 1 : 0;
            return count;
        };
        const int marked = markerPixels(44.2, 44.35);
        EXPECT_GT(marked, 15) << "no objective marker over the portal: " << marked;

        Grey plain, raised, zoomed;
        ASSERT_TRUE(readPicture(pictureAt(run, 44.2), plain));
        ASSERT_TRUE(readPicture(pictureAt(run, 46), raised));
        ASSERT_TRUE(readPicture(pictureAt(run, 47.5), zoomed));
        const auto middleBox = [](const Grey& a, const Grey& b) {
            const double centre = 0.5 * a.width / a.height;
            const auto px = [&](double u) { return static_cast<std::uint32_t>(u * a.height); };
            double sum = 0.0;
            std::uint32_t n = 0;
            for (std::uint32_t y = px(0.45); y < std::min(px(0.85), a.height); ++y)
                for (std::uint32_t x = px(centre - 0.3); x < std::min(px(centre + 0.3), a.width); ++x, ++n)
                    sum += std::fabs(a.at(x, y) - b.at(x, y));
            return n ? sum / n : 0.0;
        };
        ASSERT_EQ(raised.level.size(), plain.level.size());
        EXPECT_GT(middleBox(raised, plain), 15.0) << "the map was not raised";
        EXPECT_GT(middleBox(zoomed, raised), 5.0) << "the aim key did not zoom the map";
    }
    // The ridge's non-player characters: the level holds the guard post's
    // three soldiers and the villager (kind 7), and in the running game their
    // descriptions were read.
    {
        const std::size_t guys = output.find("input script> guys");
        ASSERT_NE(guys, std::string::npos) << output;
        const std::string listed = output.substr(guys, output.find("input script>", guys + 1) - guys);
        EXPECT_NE(listed.find("base/character/post_soldier.guy"), std::string::npos) << listed;
        EXPECT_NE(listed.find("base/character/civilian.guy"), std::string::npos) << listed;
        const std::string npcDump = "cd '" + run.string() + "' && ALSOFT_DRIVERS=null '" CINDERVALE_LEVEL_DUMP
                                    "' base/level/demo/ridge/ridge.hab > ridge_npc_dump.txt 2>&1";
        ASSERT_EQ(std::system(npcDump.c_str()), 0) << readText(run / "ridge_npc_dump.txt");
        const std::string dump = readText(run / "ridge_npc_dump.txt");
        for (const char* name : {"post_soldier_1", "post_soldier_2", "post_soldier_3", "villager"})
            EXPECT_NE(dump.find(std::string("kind 7 Character \"") + name + "\""), std::string::npos) << dump;
    }

    // The Colt's view model in the lower right of the view, without the
    // display: there with the Colt in hand and gone with the Springfield,
    // which has none; lower half way through the draw, kicked up by the fire
    // animation.
    {
        Grey colt, springfield, drawing, firing;
        ASSERT_TRUE(readPicture(pictureAt(run, 50.05), colt));
        ASSERT_TRUE(readPicture(pictureAt(run, 50.7), springfield));
        ASSERT_TRUE(readPicture(pictureAt(run, 51.05), drawing));
        ASSERT_TRUE(readPicture(pictureAt(run, 51.95), firing));
        ASSERT_EQ(springfield.level.size(), colt.level.size());
        const auto lowerRight = [](const Grey& a, const Grey& b) {
            double sum = 0.0;
            std::uint32_t n = 0;
            for (std::uint32_t y = a.height / 2; y < a.height; ++y)
                for (std::uint32_t x = a.width / 2; x < a.width; ++x, ++n)
                    sum += std::fabs(a.at(x, y) - b.at(x, y));
            return n ? sum / n : 0.0;
        };
        EXPECT_GT(lowerRight(colt, springfield), 4.0) << "the Colt's view model is not drawn";
        EXPECT_GT(lowerRight(drawing, colt), 2.0) << "the draw animation does not move the view model";
        EXPECT_GT(lowerRight(firing, colt), 2.0) << "the fire animation does not move the view model";
    }

    // The Colt's bullets at the control room's doorway: looking down at the
    // crate again (picture 53.4), one round fired at it shoves it (picture
    // 54.4: the middle changes); the depot's dump lists the mounted Maxim by
    // the control room's wall.
    {
        Grey before, shot;
        ASSERT_TRUE(readPicture(pictureAt(run, 53.4), before));
        ASSERT_TRUE(readPicture(pictureAt(run, 54.4), shot));
        ASSERT_EQ(before.level.size(), shot.level.size());
        EXPECT_GT(middleDifference(before, shot), 3.0) << "the Colt's bullet did not move the crate";
        EXPECT_NE(readText(run / "depot_dump.txt").find("depot_maxim"), std::string::npos)
            << "the depot holds no mounted Maxim";
    }
    // The Henry rifle swapped in for the Colt by the store's far wall, fired
    // twice and reloaded: its shell-by-shell reload wrote its time to the
    // debug log once, and the magazine's count in the display's corner (its
    // orange figures) changed with the two shots and came back to the full
    // count with the reload.
    {
        const std::string debug = readText(run / "game_debug.log");
        std::size_t reloads = 0;
        for (std::size_t at = 0; (at = debug.find("reload time: ", at)) != std::string::npos; ++at)
            ++reloads;
        EXPECT_EQ(reloads, 1u) << "the Henry's reload:\n" << debug;
        const std::vector<std::uint32_t> full = roundFigures(run, 56.2, 56.35, 0.72, 0.835),
                                         spent = roundFigures(run, 58.1, 58.25, 0.72, 0.835),
                                         reloaded = roundFigures(run, 62.2, 62.35, 0.72, 0.835);
        // Pixels in one picture's figures but not in the other's.
        const auto unlike = [](const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
            return joined(a, b).size() - common(a, b).size();
        };
        std::cout << "Henry's magazine figures: " << full.size() << " pixels drawn, " << spent.size()
                  << " after two shots (" << unlike(full, spent) << " unlike), " << reloaded.size()
                  << " reloaded (" << unlike(full, reloaded) << " unlike)\n";
        EXPECT_GT(full.size(), 100u) << "no rounds in the display's corner with the Henry drawn";
        EXPECT_GT(reloaded.size(), 100u) << "no rounds in the display's corner after the Henry's reload";
        // 15 against 13 rounds: about 80 pixels differ; the same count drawn
        // twice differs by the edges' shading, about 20.
        EXPECT_GT(unlike(full, spent), 50u) << "the two shots did not change the Henry's magazine count";
        EXPECT_LT(2 * unlike(full, reloaded), unlike(full, spent))
            << "the reload did not bring the Henry's magazine back to its full count";
    }
    // Grenade weapons. The walk took the stick grenades lying ahead of it in
    // the control room's doorway into the offhand slot, and G threw one; on
    // the ridge the MA-22 was taken and fired one burst. The object counts
    // taken just after each throw list explosives (kind 34) in flight, once
    // per level.
    {
        const std::string debug = readText(run / "game_debug.log");
        std::size_t withExplosives = 0, blocks = 0;
        for (std::size_t at = 0; (at = debug.find("Total Objects: ", at)) != std::string::npos; ++at) {
            ++blocks;
            const std::size_t end = debug.find("\n\n", at);
            const std::string counts = debug.substr(at, end == std::string::npos ? std::string::npos : end - at);
            if (counts.find("\t34: ") != std::string::npos)
                ++withExplosives;
        }
        EXPECT_GE(blocks, portal ? 2u : 1u) << debug;
        EXPECT_GE(withExplosives, portal ? 2u : 1u) << "a thrown grenade or fired shell is missing:\n" << debug;
    }
    // The ridge's guard post in the running game: the walk comes into its
    // view, and a listing of the brains taken while the player stands there
    // shows a soldier of the post attacking (the attack itself, or the fire
    // it pushes on top of itself while it shoots: at a slow frame rate the
    // listing mostly meets the fire); the player walks back out of
    // its reach (the script reaching its quit says he lived). The ridge's
    // knife fighter and berserker are in the level and their descriptions
    // were read.
    {
        bool attacking = false;
        std::size_t listings = 0;
        for (std::size_t at = 0; (at = output.find("input script> ai.brains", at)) != std::string::npos; ++at) {
            ++listings;
            const std::string listed = output.substr(at, output.find("input script>", at + 1) - at);
            std::istringstream lines(listed);
            for (std::string line; std::getline(lines, line);)
                if (line.rfind("post_soldier_", 0) == 0 &&
                    (line.ends_with(" attack") || line.ends_with(" fire")))
                    attacking = true;
        }
        EXPECT_GE(listings, 1u) << output;
        EXPECT_TRUE(attacking) << "no soldier of the post attacked the player:\n" << output;
        const std::size_t guys = output.find("input script> guys");
        ASSERT_NE(guys, std::string::npos) << output;
        const std::string described = output.substr(guys, output.find("input script>", guys + 1) - guys);
        EXPECT_NE(described.find("base/character/knife_fighter.guy"), std::string::npos) << described;
        EXPECT_NE(described.find("base/character/berserker.guy"), std::string::npos) << described;
        const std::string dump = readText(run / "ridge_npc_dump.txt");
        for (const char* name : {"knife_fighter", "berserker"})
            EXPECT_NE(dump.find(std::string("kind 7 Character \"") + name + "\""), std::string::npos) << dump;
    }
    // The fight's state across the ridge's quick save and load: the brains
    // listed just before the save and just after the load name the same
    // characters standing, and the object counts taken then hold as many
    // ragdolls (kind 12), at least one: the sentry the MA-22 killed in the
    // player's view fell as one. The save itself, listed by the level dump
    // as the game loads it, holds those ragdolls too. A character killed
    // without a ragdoll (out of the player's view) keeps its body as a
    // character until the save, but the load does not bring that body back:
    // the character counts (kind 7) are printed, not compared.
    if (portal) {
        const auto names = [](const std::string& listed) {
            std::vector<std::string> found;
            for (const auto& [name, action] : brainActions(listed))
                found.push_back(name);
            return found;
        };
        const std::string savedListing = replyAt(output, "ai.brains", 122.8),
                          loadedListing = replyAt(output, "ai.brains", 126.4);
        const std::vector<std::string> saved = names(savedListing), loaded = names(loadedListing);
        EXPECT_FALSE(saved.empty()) << savedListing;
        EXPECT_EQ(saved, loaded) << savedListing << "\n" << loadedListing;
        const std::string debug = readText(run / "game_debug.log");
        const std::string savedCounts = objectCountsAt(debug, 122.85), loadedCounts = objectCountsAt(debug, 126.45);
        ASSERT_FALSE(savedCounts.empty()) << debug;
        ASSERT_FALSE(loadedCounts.empty()) << debug;
        const auto count = [](const std::string& block, const char* kind) {
            const std::size_t at = block.find(std::string("\t") + kind + ": ");
            return at == std::string::npos ? 0 : std::stoi(block.substr(at + std::strlen(kind) + 3));
        };
        EXPECT_GE(count(savedCounts, "12"), 1) << "no soldier lay as a ragdoll at the save:\n" << savedCounts;
        EXPECT_EQ(count(savedCounts, "12"), count(loadedCounts, "12")) << savedCounts << "\n" << loadedCounts;
        const std::string saveDumpCommand = "cd '" + run.string() + "' && '" CINDERVALE_LEVEL_DUMP
                                            "' base/save/quicksave.sav > ridge_save_dump.txt 2>&1";
        ASSERT_EQ(std::system(saveDumpCommand.c_str()), 0) << readText(run / "ridge_save_dump.txt");
        const std::string saveDump = readText(run / "ridge_save_dump.txt");
        std::size_t savedRagdolls = 0;
        for (std::size_t at = saveDump.find("\n  kind 12 Ragdoll "); at != std::string::npos;
             at = saveDump.find("\n  kind 12 Ragdoll ", at + 1))
            ++savedRagdolls;
        EXPECT_EQ(savedRagdolls, static_cast<std::size_t>(count(savedCounts, "12"))) << saveDump;
        // Who stands and who lies in the save: every character with a brain
        // at the save is in it, and the sentry the burst killed is not (his
        // body is one of the ragdolls).
        for (const std::string& name : saved)
            EXPECT_NE(saveDump.find("  kind 7 Character \"" + name + "\"\n"), std::string::npos)
                << name << " stood at the save, but the save lacks him:\n" << saveDump;
        EXPECT_EQ(saveDump.find("Character \"ridge_sentry\""), std::string::npos)
            << "the save holds the sentry as a character:\n" << saveDump;
        std::cout << "ridge fight: " << saved.size() << " brains, " << count(savedCounts, "7") << " characters and "
                  << count(savedCounts, "12") << " ragdolls at the save; " << count(loadedCounts, "7")
                  << " characters after the load\n";
    }
    // The future guns lie in the demo levels away from the walk: the DNGr
    // pistol in the depot's control room, the sniper system's tripod at the
    // ridge's north edge; the dumps list both items by name.
    {
        EXPECT_NE(readText(run / "depot_dump.txt").find("Item \"depot_dngr_pistol\""), std::string::npos)
            << "the depot holds no DNGr pistol";
        EXPECT_NE(readText(run / "ridge_dump.txt").find("Item \"ridge_sniper_tripod\""), std::string::npos)
            << "the ridge holds no sniper tripod";
    }
    // The control room's corner guns: an MP-34, an AR-55 and an AMP-60
    // pick-up lie in the depot (kind 14 items) out of the walk's reach.
    {
        const std::string gunDump = "cd '" + run.string() + "' && ALSOFT_DRIVERS=null '" CINDERVALE_LEVEL_DUMP
                                    "' base/level/demo/depot/depot.hab > depot_guns_dump.txt 2>&1";
        ASSERT_EQ(std::system(gunDump.c_str()), 0) << readText(run / "depot_guns_dump.txt");
        const std::string dump = readText(run / "depot_guns_dump.txt");
        for (const char* name : {"depot_mp34", "depot_ar55", "depot_amp60"})
            EXPECT_NE(dump.find(std::string("kind 14 Item \"") + name + "\""), std::string::npos) << dump;
    }
    // The ridge's bow and artillery turrets (kind 36) are kept with the
    // crates they fire at; they fired while the player was on the ridge and
    // left the error log empty (checked above).
    if (portal) {
        const std::string turretDump = "cd '" + run.string() + "' && ALSOFT_DRIVERS=null '" CINDERVALE_LEVEL_DUMP
                                       "' base/level/demo/ridge/ridge.hab > ridge_turret_dump.txt 2>&1";
        ASSERT_EQ(std::system(turretDump.c_str()), 0) << readText(run / "ridge_turret_dump.txt");
        const std::string dump = readText(run / "ridge_turret_dump.txt");
        for (const char* name : {"ridge_bow_turret", "ridge_artillery_turret"})
            EXPECT_NE(dump.find(std::string("kind 36 AutoTurret \"") + name + "\""), std::string::npos) << dump;
        for (const char* name : {"ridge_bow_crate", "ridge_shell_crate"})
            EXPECT_NE(dump.find(std::string("kind 4 Mesh \"") + name + "\""), std::string::npos) << dump;
    }
    // The weapon cheats on the ridge act on the player's inventories: the
    // future set, a full reserve, upgrade points, then the AMP-60 from the
    // package the build made with -makegun (a failed import would be in the
    // error log, which is empty), fired in one burst.
    {
        for (const char* reply : {"input script> guns future: The gun is GOOD!\n",
                                  "input script> ammo: I'ma gonna run you over\n",
                                  "input script> guns.points 3: done.\n",
                                  "input script> guns amp60: The gun is GOOD!\n"})
            EXPECT_NE(output.find(reply), std::string::npos) << reply << output;
        EXPECT_TRUE(fs::exists(buildDirectory / "base/weapon/amp60.cage"));
    }
    // The lever's spawn point made two soldiers in the store, who joined the
    // player's squad: the debug log names each once, and the brains listed
    // at the control room's doorway show both following him.
    {
        const std::string debug = readText(run / "game_debug.log");
        std::size_t joined = 0;
        for (std::size_t at = 0; (at = debug.find(" is following you.\n", at)) != std::string::npos; ++at)
            ++joined;
        EXPECT_EQ(joined, 2u) << debug;
        bool bothFollow = false;
        for (double at : {49.0, 56.0}) {
            int following = 0;
            for (const auto& [name, action] : brainActions(replyAt(output, "ai.brains", at)))
                following += name.starts_with("depot_store_spawn") && action == "follow" ? 1 : 0;
            bothFollow = bothFollow || following == 2;
        }
        EXPECT_TRUE(bothFollow) << replyAt(output, "ai.brains", 49) << replyAt(output, "ai.brains", 56);
    }
    // The face melting gun lies in the depot's control room.
    EXPECT_NE(readText(run / "depot_dump.txt").find("Item \"depot_fmg\""), std::string::npos)
        << "the depot holds no face melting gun";
    if (portal) {
        const auto actionOf = [](const std::string& listed, const std::string& who) {
            for (const auto& [name, action] : brainActions(listed))
                if (name == who)
                    return action;
            return std::string();
        };
        // On arrival the stroll trigger has sent the villager wandering, and
        // the riflemen and their officer drill in their formation.
        const std::string arrival = replyAt(output, "ai.brains", 75.4), later = replyAt(output, "ai.brains", 77.5);
        EXPECT_TRUE(actionOf(arrival, "villager") == "wander" || actionOf(later, "villager") == "wander")
            << arrival << "\n" << later;
        for (const char* member : {"drill_1", "drill_2", "drill_3", "drill_4", "drill_officer"})
            EXPECT_EQ(actionOf(arrival, member), "formation") << member << "\n" << arrival;
        // The walk toward the guard post and the far square began at 94.1:
        // within 7 s the berserker there attacks (or fights hand to hand).
        bool berserk = false;
        for (double at : {99.0, 100.0, 101.0}) {
            const std::string action = actionOf(replyAt(output, "ai.brains", at), "berserker");
            berserk = berserk || action == "attack" || action == "melee";
        }
        EXPECT_TRUE(berserk) << replyAt(output, "ai.brains", 99) << replyAt(output, "ai.brains", 101);
        // Full health before the ridge's quick save; the formation's members
        // standing at the save stand again after the load, and its unit
        // drills again (a member may have broken off to fight).
        EXPECT_NE(replyAt(output, "health", 122.7).find("A full day's supply of vitamin-C"), std::string::npos)
            << output;
        const std::string beforeSave = replyAt(output, "ai.brains", 122.8), afterLoad = replyAt(output, "ai.brains", 126.4);
        const auto members = [&](const std::string& listed, bool drillingOnly) {
            std::vector<std::string> found;
            for (const auto& [name, action] : brainActions(listed))
                if (name.starts_with("drill_") && (!drillingOnly || action == "formation"))
                    found.push_back(name);
            return found;
        };
        EXPECT_FALSE(members(beforeSave, true).empty()) << beforeSave;
        EXPECT_EQ(members(beforeSave, false), members(afterLoad, false)) << beforeSave << "\n" << afterLoad;
        EXPECT_FALSE(members(afterLoad, true).empty()) << afterLoad;
        // The stick grenade beside the start is thrown at the bow turret:
        // the object counts just after the throw list one explosive (kind
        // 34) in flight more than those just before it (the artillery
        // turret's shells are among them).
        const std::string debug = readText(run / "game_debug.log");
        const std::string beforeThrow = objectCountsAt(debug, 115.4), thrown = objectCountsAt(debug, 116.8);
        const auto explosives = [](const std::string& block) {
            const std::size_t at = block.find("\n\t34: ");
            return at == std::string::npos ? 0 : std::stoi(block.substr(at + 6));
        };
        EXPECT_GT(explosives(thrown), explosives(beforeThrow))
            << "the ridge's grenade was not thrown:\n" << beforeThrow << "\n" << thrown;
        // Soldiers down by the save: brains listed on arrival (the villager
        // is no soldier) that the listing at the save lacks. The sentry on
        // the slope ahead of the start holds his post whatever the fight
        // does, and the MA-22's burst goes to his feet from where the walk's
        // sidestep took the gun: he is down by the save, and the quick load
        // does not raise him. The others the guard post's fire and the
        // berserker's charge meet on the way are printed.
        std::vector<std::string> down;
        const std::vector<std::pair<std::string, std::string>> atSave = brainActions(beforeSave);
        for (const auto& brain : brainActions(arrival))
            if (brain.first != "villager" &&
                std::none_of(atSave.begin(), atSave.end(), [&](const auto& b) { return b.first == brain.first; }))
                down.push_back(brain.first);
        std::cout << "ridge soldiers down at the save:";
        for (const std::string& name : down)
            std::cout << " " << name;
        std::cout << "\n";
        EXPECT_FALSE(actionOf(arrival, "ridge_sentry").empty()) << "no sentry on arrival:\n" << arrival;
        // Where the burst was fired from: the sidestep from the start
        // (4, 8) toward the MA-22 north of it, and the view turned right of
        // the start's +x (toward +z; "loc" prints the camera's back axis,
        // the view reversed).
        const std::string shotFrom = replyAt(output, "loc", 118.9);
        float x = 0, y = 0, z = 0, backX = 0, backY = 0, backZ = 0;
        const bool read = std::sscanf(shotFrom.c_str(),
                                      "input script> loc: You are here: [ %f, %f, %f ] (ft) looking here: [ %f, %f, %f ]",
                                      &x, &y, &z, &backX, &backY, &backZ) == 6;
        EXPECT_TRUE(read && z > 10.5f && backZ < -0.2f)
            << "the MA-22 was not fired from the sidestep's end, turned right:\n" << shotFrom;
        EXPECT_NE(std::find(down.begin(), down.end(), "ridge_sentry"), down.end())
            << "the MA-22's burst left the sentry standing:\n" << beforeSave;
        EXPECT_TRUE(actionOf(afterLoad, "ridge_sentry").empty()) << "the quick load raised the sentry:\n" << afterLoad;
        // The MA-22's rounds in the display's corner are the same after the
        // quick load as at the save: the corner's orange figures (those the
        // same view without the display lacks) cover the same pixels.
        // The fight may leave the view on the sky at the save and on the
        // ground after the load: the figures are told from the view behind
        // them by the pictures without the display, not by their colour.
        const std::vector<std::uint32_t> atTheSave = roundFigures(run, 123.6, 123.9, 0.72, 0.96, true),
                                          afterTheLoad = roundFigures(run, 128, 128.5, 0.72, 0.96, true);
        const std::vector<std::uint32_t> both = common(atTheSave, afterTheLoad), either = joined(atTheSave, afterTheLoad);
        Grey savePicture;
        ASSERT_TRUE(readPicture(pictureAt(run, 123.6), savePicture));
        const std::vector<std::uint32_t>& fewer = atTheSave.size() < afterTheLoad.size() ? atTheSave : afterTheLoad;
        const std::vector<std::uint32_t>& more = atTheSave.size() < afterTheLoad.size() ? afterTheLoad : atTheSave;
        const std::size_t near = nearlyCommon(fewer, more, savePicture.width);
        std::cout << "ridge rounds' figures: " << atTheSave.size() << " pixels at the save, " << afterTheLoad.size()
                  << " after the load, " << both.size() << " in both, " << near << " within a pixel\n";
        // The single figure over the trees' cut-out edges shows some 30
        // pixels of its own; a display without it shows none.
        EXPECT_GT(atTheSave.size(), 20u) << "no rounds in the display's corner at the save";
        // The figures fade some seconds after the last shot or aim: the
        // fainter picture shows fewer of their pixels, but those it shows
        // lie where the other's lie, give or take the pixel their soft edges
        // move by over a different view.
        EXPECT_GT(afterTheLoad.size(), 20u) << "no rounds in the display's corner after the load";
        EXPECT_GT(static_cast<double>(near), 0.8 * static_cast<double>(fewer.size()))
            << "the rounds shown after the quick load differ from those at the save (" << either.size()
            << " pixels in either)";
    }
}

// A gun in the player's hands: its type and its rounds in the magazine and
// carried.
struct HeldGun {
    zv::WeaponType type = 0;
    std::int32_t loaded = 0;
    std::int32_t carried = 0;
    bool operator==(const HeldGun&) const = default;
};

std::vector<HeldGun> heldGuns(const zv::WeaponInventory& inventory) {
    std::vector<HeldGun> guns;
    for (const zv::Ref<zv::Weapon>& weapon : inventory.slots)
        if (weapon.isValid())
            guns.push_back({weapon->getType(), weapon->getLoadedRounds(), weapon->getReserveRounds()});
    return guns;
}

// The script's times of the store's weapon steps: the switch from one gun
// to the other and back, the depot's quick save and its quick load.
constexpr double switchAt = 7.7, switchBackAt = 11.0, quickSaveAt = 11.32, quickLoadDoneAt = 11.45;

// What the in-process walk saw, frame by frame.
struct Watch {
    bool healthTriggerFired = false;
    float lowestHealthShare = 1.0f;
    std::size_t itemsAtStart = 0;
    bool itemTaken = false;
    bool pickupSoundQueued = false;
    // The gun in hand just before the switch, and after it until the save.
    zv::WeaponType beforeSwitch = 0;
    zv::WeaponType afterSwitch = 0;
    // The guns held when the depot was saved, and after its quick load.
    std::vector<HeldGun> saved;
    std::vector<HeldGun> loaded;
};
Watch watch;

std::size_t countItems(const zv::Level& level) {
    std::size_t n = 0;
    for (std::uint32_t i = 0; i < level.allObjects.count; ++i)
        if (const zv::Object* object = level.allObjects[i].get();
            object && object->getKind() == zv::ItemObject::kind && !object->isDeleteFlagged())
            ++n;
    return n;
}

// The game state looking at the depot after each frame: the logic trigger
// that watches the player's health, the items left and the pick-up sound.
class WatchingGameState : public zv::GameState {
public:
    void update(double dt) override {
        zv::GameState::update(dt);
        zv::Level* level = zv::currentLevelPointer();
        zv::Player* player = zv::Player::current();
        if (!level || !player)
            return;
        watch.lowestHealthShare = std::min(watch.lowestHealthShare, player->getHealthFraction());
        if (auto* trigger = dynamic_cast<zv::LogicTrigger*>(level->findObject("depot_health").get()))
            watch.healthTriggerFired = watch.healthTriggerFired || !trigger->enabled;
        if (const zv::InputScript* script = zv::activeInputScript()) {
            const zv::Weapon* active = player->mainWeapons.activeWeapon();
            const zv::WeaponType inHand = active ? active->getType() : 0;
            const double clock = script->clock();
            if (clock < switchAt)
                watch.beforeSwitch = inHand;
            else if (clock < switchBackAt)
                watch.afterSwitch = inHand;
            if (clock < quickSaveAt)
                watch.saved = heldGuns(player->mainWeapons);
            else if (clock > quickLoadDoneAt)
                watch.loaded = heldGuns(player->mainWeapons);
        }
        const std::size_t items = countItems(*level);
        if (watch.itemsAtStart == 0)
            watch.itemsAtStart = items;
        if (items < watch.itemsAtStart) {
            watch.itemTaken = true;
            const zv::Ref<zv::SoundEffect>& sound = zv::ItemObject::pickupSound();
            watch.pickupSoundQueued = watch.pickupSoundQueued || (sound.isValid() && sound->isPlaying());
        }
    }
};

// The same walk in the test's own process, as far as the depot's quick save
// and load at the control room's doorway: the lever's alarm hurts the
// player, which fires the depot's logic trigger on the player's health; the
// walk through the store takes the revolver lying there, with the pick-up
// sound, and the Springfield, switches from one to the other, and the quick
// load brings both back with the rounds they had.
TEST(PlayTest, TheDepotWalkFiresTheHealthTriggerAndTakesTheRevolverWithItsSound) {
    zv::test::HeadlessGame game("playwalk");
    ASSERT_TRUE(fs::exists(fs::path(game.folder()) / "base/level/demo/depot/depot.hab"));
    // The demo script's walk up to the doorway, without the menu and the
    // opening before it and with its times counted from the walk's start,
    // then quit.
    const fs::path script = buildDirectory / "playwalk.script";
    std::ofstream(script) << scriptSteps(walkFrom, quickLoadDoneAt + walkShift, walkShift)
                          << quickLoadDoneAt + 0.4 << " console quit\n";

    game.replaceState("GameState", [] { return std::make_unique<WatchingGameState>(); });
    watch = Watch();
    const int code = game.run({"-inputscript", script.string(), "base/level/demo/depot/depot.hab"});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
    EXPECT_LT(watch.lowestHealthShare, 1.0f) << "the alarm hurts the player";
    EXPECT_TRUE(watch.healthTriggerFired);
    EXPECT_TRUE(watch.itemTaken) << "the revolver in the store was picked up";
    EXPECT_TRUE(watch.pickupSoundQueued);

    // Both guns taken, each with rounds, and the switch changed the one in
    // hand from one to the other.
    ASSERT_EQ(watch.saved.size(), 2u);
    const auto held = [](const std::vector<HeldGun>& guns, zv::WeaponType type) {
        return std::any_of(guns.begin(), guns.end(), [&](const HeldGun& g) { return g.type == type; });
    };
    EXPECT_TRUE(held(watch.saved, zv::weaponColtNavy)) << "the Colt was not taken";
    EXPECT_TRUE(held(watch.saved, zv::weaponSpringfield)) << "the Springfield was not taken";
    for (const HeldGun& gun : watch.saved)
        EXPECT_GT(gun.loaded + gun.carried, 0) << gun.type;
    EXPECT_TRUE(held(watch.saved, watch.beforeSwitch)) << watch.beforeSwitch;
    EXPECT_TRUE(held(watch.saved, watch.afterSwitch)) << watch.afterSwitch;
    EXPECT_NE(watch.beforeSwitch, watch.afterSwitch);
    // The quick load gave back what the save held (the main test finds the
    // depot and both guns read anew after the load).
    EXPECT_EQ(watch.loaded, watch.saved);
}

// The script's ridge, from the first step after the walk into the depot's
// portal; the hut's use ends it. The picture taken as the walk toward the
// guard post passes the sentry.
constexpr double ridgeFrom = 69.0, ridgeUntil = 109.4, sentryPictureAt = 97.7;

// What the in-process ridge walk saw at the script's picture of the sentry
// as the walk passes him: the soldier whose held gun stood largest on the
// screen, and the frame drawn again without that gun.
struct RidgeSight : zv::test::HeldGunSight {
    std::string soldier;
    float distance = 0.0f;
};
RidgeSight ridgeSight;

class RidgeSightState : public zv::GameState {
public:
    explicit RidgeSightState(double at) : pictureAt(at) {}

    void update(double dt) override {
        zv::GameState::update(dt);
        zv::Level* level = zv::currentLevelPointer();
        const zv::InputScript* script = zv::activeInputScript();
        zv::Player* player = zv::Player::current();
        if (!level || !script || !player || script->clock() < pictureAt || tried)
            return;
        tried = true;
        std::optional<zv::test::HeldGun> nearest;
        std::optional<zv::test::ScreenBox> box;
        for (const zv::Ref<zv::Object>& object : level->allObjects) {
            auto* npc = dynamic_cast<zv::NPC*>(object.get());
            if (!npc || npc->isDead())
                continue;
            const std::optional<zv::test::HeldGun> gun = zv::test::heldGun(*npc);
            const std::optional<zv::test::ScreenBox> seen = gun ? zv::test::heldGunBox(*gun, npc->getName()) : std::nullopt;
            if (seen && (!box || seen->area() > box->area())) {
                nearest = gun;
                box = seen;
                ridgeSight.soldier = npc->getName();
                ridgeSight.distance = zv::test::distanceBetween(gun->grip, player->getEyePosition());
            }
        }
        if (!box)
            return;
        zv::test::lookWithoutHeldGun(ridgeSight, *nearest, *box);
    }

private:
    double pictureAt;
    bool tried = false;
};

// The ridge of the same walk in the test's own process, from the first step
// after the depot's portal to the hut's use: at the script's picture taken
// as the walk passes the sentry, the soldier nearest on the screen holds a
// gun in his hands. Drawn again without the gun's mesh, the frame changes
// about the gun's place on the screen, and little elsewhere.
TEST(PlayTest, OnTheRidgeTheWalkSeesASoldierWithHisGunInHand) {
    zv::test::HeadlessGame game("playridge", zv::test::Drawing::asPreferred);
    const fs::path script = buildDirectory / "playridge.script";
    std::ofstream(script) << scriptSteps(ridgeFrom, ridgeUntil, ridgeFrom) << ridgeUntil - ridgeFrom
                          << " console quit\n";
    ASSERT_FALSE(pictureAt(buildDirectory, sentryPictureAt).empty());
    game.replaceState("GameState", [] { return std::make_unique<RidgeSightState>(sentryPictureAt - ridgeFrom); });
    ridgeSight = RidgeSight();
    // Left beside the build for a person to look at, as the picture runs do.
    fs::create_directories(buildDirectory / "picture_run");
    ridgeSight.picture = (buildDirectory / "picture_run" / "play_ridge_gun").string();
    EXPECT_EQ(game.run({"-inputscript", script.string(), "base/level/demo/ridge/ridge.hab"}), 0);
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
    ASSERT_TRUE(ridgeSight.compared) << "no soldier's gun on the screen at the picture, or the walk never got there";
    std::cout << "ridge picture: " << ridgeSight.soldier << "'s gun " << ridgeSight.distance << " units away, "
              << ridgeSight.changedAboutGun << " pixels about it, " << ridgeSight.changedElsewhere << " elsewhere\n";
    EXPECT_GT(ridgeSight.changedAboutGun, 150u) << "the gun covers too few pixels";
    // Grass swaying between the two pictures changes a few pixels elsewhere.
    EXPECT_LT(ridgeSight.changedElsewhere, ridgeSight.changedAboutGun / 4);
}

// "-makegun coltnavy" run by the game itself, in a folder of its own whose
// base/weapon/ holds links to the build's weapon files but none of its
// packages: the game ends with 0 and leaves the Colt's package, which names
// the Colt and holds its gun file.
TEST(PlayTest, MakeGunWritesTheColtsPackageAndEndsWithZero) {
    const fs::path run = buildDirectory / "makegun_run";
    fs::remove_all(run);
    fs::create_directories(run / "base/weapon");
    std::error_code linkError;
    fs::create_hard_link(CINDERVALE_GAME, run / "cindervale", linkError);
    if (linkError)
        fs::copy_file(CINDERVALE_GAME, run / "cindervale");
    for (const fs::directory_entry& entry : fs::directory_iterator(buildDirectory / "base")) {
        const std::string name = entry.path().filename().string();
        if (name == "interface")
            fs::copy(entry.path(), run / "base" / name, fs::copy_options::recursive);
        else if (name == "save" || name == "report")
            fs::create_directories(run / "base" / name);
        else if (name != "weapon")
            fs::create_directory_symlink(fs::absolute(entry.path()), run / "base" / name);
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(buildDirectory / "base/weapon")) {
        const fs::path name = entry.path().filename();
        if (name.extension() != ".cage" && name != ".packages")
            fs::create_symlink(fs::absolute(entry.path()), run / "base/weapon" / name);
    }
    const std::string command = "cd '" + run.string() +
                                "' && SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null LIBGL_ALWAYS_SOFTWARE=1 "
                                "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" "
                                "timeout -k 10 180 ./cindervale -makegun coltnavy > game_output.txt 2>&1";
    const int status = std::system(command.c_str());
    const std::string output = readText(run / "game_output.txt");
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    const fs::path package = run / "base/weapon/coltnavy.cage";
    ASSERT_TRUE(fs::exists(package)) << readText(run / "game_error.log");
    const std::string bytes = readText(package);
    EXPECT_NE(bytes.find("cage_appendix_header"), std::string::npos);
    EXPECT_NE(bytes.find("base/weapon/coltnavy.gun"), std::string::npos);
    EXPECT_EQ(readText(run / "game_error.log").find("failed to"), std::string::npos)
        << readText(run / "game_error.log");
}

} // namespace

} // namespace playtest
