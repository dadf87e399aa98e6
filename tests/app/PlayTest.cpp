// The game program itself plays the demo under an input script
// (tests/data/play/demo.script): from the depot's hall through the lever's
// prompt volume (which lights the store and swings its door open), through
// the store to the time portal in the control room and on to the ridge, a
// quick save there and a quick load of it, then quit. A depot without a
// portal (the level dump lists none) skips the ridge's checks and says so. The run must end with 0 and an empty error
// log, and the pictures it took on the way must show something.
//
// The game runs from a folder of its own beside the build's: a copy of the
// program, the build's base/ linked folder by folder, its own settings (a
// small window) and its own save folder, so its logs, pictures and saves are
// its own and stay there for a look after a failure.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/AppSettings.h"
#include "core/Stream.h"
#include "states/Preferences.h"
#include "render/ImageResource.h"
#include "tests/support/HeadlessGame.h"
#include "world/SavedGame.h"

namespace fs = std::filesystem;

namespace {

const fs::path buildDirectory = CINDERVALE_BUILD_DIR;

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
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

// Mean absolute difference of two pictures of one size, in grey levels.
double difference(const Grey& a, const Grey& b) {
    double sum = 0.0;
    for (std::size_t i = 0; i < a.level.size(); ++i)
        sum += std::fabs(a.level[i] - b.level[i]);
    return sum / static_cast<double>(a.level.size());
}

// The run's folder: the program copied (a link would make the game find
// the build's folder as its own), base/ linked folder by folder except the
// settings, which are copied with a small window, and the saves, which start
// empty.
fs::path makeRunFolder() {
    const fs::path run = buildDirectory / "playtest_run";
    fs::remove_all(run);
    fs::create_directories(run / "base");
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
        else
            fs::create_directory_symlink(fs::absolute(entry.path()), run / "base" / name);
    }
    // Software drawing is the run's cost: a small window keeps it short.
    zv::AppSettings settings;
    const std::string preferences = (run / "base/interface/user.cfg").string();
    zv::loadPreferences(settings, preferences);
    settings.fullscreen = false;
    settings.width = 480;
    settings.height = 270;
    zv::savePreferences(settings, preferences);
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
    // app tests.
    const std::string script = std::string(CINDERVALE_TEST_DATA) + "/play/demo.script";
    const std::string command = "cd '" + run.string() +
                                "' && SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null LIBGL_ALWAYS_SOFTWARE=1 "
                                "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" "
                                "./cindervale -inputscript '" +
                                script + "' base/level/demo/depot/depot.hab > game_output.txt 2>&1";
    const int status = std::system(command.c_str());
    const std::string output = readText(run / "game_output.txt");
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    EXPECT_EQ(zv::test::withoutTableNotices(readText(run / "game_error.log")), "");

    // The script played to its end: its last lines saved, loaded and quit.
    EXPECT_NE(output.find("input script> quit"), std::string::npos) << output;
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
    const std::string level = portal ? "base/level/demo/ridge/ridge.hab" : "base/level/demo/depot/depot.hab";
    EXPECT_EQ(header.levelPath, level);
    const std::size_t again = all.rfind("Loading habitat file " + level);
    ASSERT_NE(again, std::string::npos) << all;
    EXPECT_NE(all.find("path: base/save/quicksave.sav", again), std::string::npos) << all;
    const std::string load = readText(run / "game_load.log");
    std::size_t levelLoads = 0;
    for (std::size_t at = 0; (at = load.find("Loading habitat file ", at)) != std::string::npos; ++at)
        ++levelLoads;
    // The depot, the ridge through the portal, the save.
    EXPECT_EQ(levelLoads, portal ? 3u : 2u) << load;

    // The pictures: 0 the store lit by the lever, 1 and 2 two moments of the
    // walk through it, 3 the ridge's sky (the depot's ceiling without a
    // portal), 4 the same with "ai.debug" on.
    Grey lit, walkA, walkB, sky, debugView;
    ASSERT_TRUE(readPicture(run / "screenshot0.tga", lit));
    // Picture 4: the same view with the AI's debug view on.
    ASSERT_TRUE(readPicture(run / "screenshot4.tga", debugView));
    ASSERT_TRUE(readPicture(run / "screenshot1.tga", walkA));
    ASSERT_TRUE(readPicture(run / "screenshot2.tga", walkB));
    ASSERT_TRUE(readPicture(run / "screenshot3.tga", sky));
    EXPECT_GT(lit.mean(0, lit.height), 20.0) << "the lit store is black";
    ASSERT_EQ(walkA.level.size(), walkB.level.size());
    EXPECT_GT(difference(walkA, walkB), 2.0) << "two frames of the walk are the same";
    if (portal)
        // The sky box's gradient spreads the top third by about 4.5 levels;
        // one flat colour would not spread it at all.
        EXPECT_GT(sky.spread(0, sky.height / 3), 1.5) << "the ridge's sky is one flat colour";
    else
        std::cout << "no portal: the sky picture is not checked\n";
}

} // namespace
