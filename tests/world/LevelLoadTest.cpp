// Level loading and unloading: which files a path names, packages replayed
// in place of the disk, saved games over their level, the restart save, and
// what unloading leaves behind.

#include "world/LevelLoader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../anim/MeshFixtures.h"
#include "anim/Mesh.h"
#include "core/Archiver.h"
#include "core/LogChannel.h"
#include "core/Startup.h"
#include "core/Stream.h"
#include "render/Material.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SilentSound.h"
#include "tests/support/Bytes.h"
#include "tests/support/TestFolder.h"
#include "world/Level.h"
#include "world/LevelFile.h"
#include "world/RoomObject.h"
#include "world/SavedGame.h"
#include "world/World.h"

namespace {

namespace fs = std::filesystem;
using zv::ByteArray;
using zv::Ref;
using zv::test::LogCapture;
using zv::test::readBytes;

using zv::test::Bytes;

// A level body with the given room count (all the same mesh, side by side
// along x) and title.
ByteArray levelBody(int rooms, const std::string& title) {
    Bytes b;
    b.put(std::uint32_t(105)).put(std::uint32_t(0)).put(std::uint16_t(0)).put(std::uint32_t(0));
    b.put(1.0f).put(1.2f).put(0.5f).put(0.55f).text("");
    b.put(static_cast<std::uint16_t>(rooms));
    for (int i = 0; i < rooms; ++i) {
        b.text("Room").put(std::uint64_t(i + 1)).text("").put(std::uint8_t(0));
        b.put(std::int32_t(i + 1)).put(std::uint8_t(1)).put(std::uint32_t(0)).text("rooms/hall.mesh");
    }
    b.put(std::uint16_t(0)).put(std::uint16_t(0)).put(zv::levelEndMarker).put(std::uint8_t(0));
    b.put(std::uint64_t(9)).put(std::uint8_t(1)).text(title);
    return b.data;
}

class LevelLoadTest : public ::testing::Test {
protected:
    zv::test::MeshScratch scratch{"levelload"};
    const zv::test::TestFolder& folder = scratch.folder;

    void SetUp() override {
        scratch.writeTwoChunkMesh("rooms/hall.mesh");
        zv::resetSaveCounters();
        zv::actionMode = false;
        zv::makeCage = false;
    }
    void TearDown() override {
        zv::unloadLevel(true);
        zv::makeCage = false;
        zv::actionMode = false;
        zv::savingEnabled = true;
    }
    void writeLevel(const std::string& path, int rooms, const std::string& title) const {
        const ByteArray body = levelBody(rooms, title);
        folder.write(path, std::string(body.begin(), body.end()));
    }
    static std::string currentTitle() {
        return zv::currentLevelPointer() ? zv::currentLevelPointer()->title : std::string("<none>");
    }
    static std::size_t objectCount() {
        return zv::currentLevelPointer() ? zv::currentLevelPointer()->allObjects.size() : 0;
    }
};

TEST(LevelPaths, LevelFileAndPackageByExtension) {
    struct Case {
        const char* path;
        const char* habitat;
        const char* package;
    } cases[] = {
        {"base/level/x/x.cage", "base/level/x/x.hab", "base/level/x/x.cage"},
        {"base/level/x/x.hab", "base/level/x/x.hab", "base/level/x/x.cage"},
        {"base\\level\\X.HAB", "base\\level\\X.HAB", "base\\level\\X.cage"},
        {"base/save/quicksave.sav", "", ""}, // from the save's header
        {"base/level/x/x.txt", "", ""},
        {"x.hab", "x.hab", "x.cage"},
        {"a.hb", "", ""}, // shorter than five characters
    };
    for (const Case& c : cases) {
        std::string habitat = "?", package = "?";
        zv::levelPathsFor(c.path, habitat, package);
        EXPECT_EQ(habitat, c.habitat) << c.path;
        EXPECT_EQ(package, c.package) << c.path;
    }
}

TEST_F(LevelLoadTest, PackageIsReplayedInPlaceOfTheDisk) {
    writeLevel("base/level/yard/yard.hab", 3, "Recorded");
    // Recording: the load of the level file writes its package beside it.
    zv::makeCage = true;
    ASSERT_TRUE(zv::loadLevel("base/level/yard/yard.hab", nullptr));
    zv::makeCage = false;
    ASSERT_TRUE(fs::exists(folder.path("base/level/yard/yard.cage")));
    EXPECT_FALSE(zv::isRecordingArchive());

    // The level file on disk changes; the package still holds the recorded
    // one, and a .hab path with a package beside it replays the package.
    writeLevel("base/level/yard/yard.hab", 1, "On disk");
    LogCapture warnings(zv::warningLog);
    ASSERT_TRUE(zv::loadLevel("base/level/yard/yard.hab", nullptr));
    // Every recorded entry was used. (The rooms' collision is cooked again:
    // the cooked-mesh cache is written, not read, while recording.)
    EXPECT_EQ(warnings.text().find("left unused"), std::string::npos) << warnings.text();
    EXPECT_EQ(currentTitle(), "Recorded");
    EXPECT_EQ(objectCount(), 3u);

    // A .cage path reads the .hab of the same name from the package, even
    // with no level file on disk at all.
    fs::remove(folder.path("base/level/yard/yard.hab"));
    ASSERT_TRUE(zv::loadLevel("base/level/yard/yard.cage", nullptr));
    EXPECT_EQ(currentTitle(), "Recorded");
    EXPECT_EQ(objectCount(), 3u);
    EXPECT_EQ(zv::currentLevelPointer()->filePath, "base/level/yard/yard.hab");
}

TEST_F(LevelLoadTest, FailuresNameTheirCause) {
    writeLevel("base/level/cut/cut.hab", 0, "Cut");
    const std::string whole = readBytes(folder.path("base/level/cut/cut.hab"));
    folder.write("base/level/cut/cut.hab", whole.substr(0, 20));
    folder.write("base/save/bad.sav", "not a save");
    struct Case {
        const char* path;
        const char* error;
    } cases[] = {
        {"base/level/x/x.txt", "failed to open habitat file ''\n"},
        {"base/level/none.hab", "failed to open habitat file 'base/level/none.hab'\n"},
        {"base/save/none.sav", "cannot open save file base/save/none.sav!!\n"},
        {"base/save/bad.sav", "cannot read save file header base/save/bad.sav!!\n"},
    };
    for (const Case& c : cases) {
        LogCapture errors(zv::errorLog);
        EXPECT_FALSE(zv::loadLevel(c.path, nullptr)) << c.path;
        // The unload before it announces the emptied level message table.
        std::string text = errors.text();
        const std::string notice = "CLEARING MESSAGE TRANSLATION TABLE\n";
        if (text.starts_with(notice))
            text.erase(0, notice.size());
        EXPECT_EQ(text, c.error) << c.path;
        EXPECT_EQ(zv::streamReadArchive(), nullptr);
    }
    LogCapture errors(zv::errorLog);
    EXPECT_FALSE(zv::loadLevel("base/level/cut/cut.hab", nullptr));
    EXPECT_NE(errors.text().find("Failed to load level from file base/level/cut/cut.hab\n"), std::string::npos) << errors.text();
    // A file that is no save is left as it was.
    EXPECT_EQ(readBytes(folder.path("base/save/bad.sav")), "not a save");
}

TEST_F(LevelLoadTest, LevelFileLoadWritesTheNextRestartPoint) {
    writeLevel("base/level/pow_1/pow_2.hab", 0, "Pow");
    const std::string levelBytes = readBytes(folder.path("base/level/pow_1/pow_2.hab"));
    ASSERT_TRUE(zv::loadLevel("base/level/pow_1/pow_2.hab", nullptr));
    zv::SavedGameHeader header;
    ASSERT_TRUE(zv::readSaveHeader(header, "base/save/restart1.sav"));
    EXPECT_EQ(header.saveType, 2);
    EXPECT_EQ(header.levelPath, "base/level/pow_1/pow_2.hab");
    EXPECT_EQ(header.levelName, "pow_2");
    EXPECT_FALSE(fs::exists(folder.path("base/save/restart1.sav.tmp")));
    // The level file itself is never rewritten.
    EXPECT_EQ(readBytes(folder.path("base/level/pow_1/pow_2.hab")), levelBytes);

    ASSERT_TRUE(zv::loadLevel("base/level/pow_1/pow_2.hab", nullptr));
    EXPECT_TRUE(fs::exists(folder.path("base/save/restart2.sav")));

    // In action mode no restart point follows a level file.
    zv::actionMode = true;
    ASSERT_TRUE(zv::loadLevel("base/level/pow_1/pow_2.hab", nullptr));
    EXPECT_FALSE(fs::exists(folder.path("base/save/restart3.sav")));
    EXPECT_FALSE(fs::exists(folder.path("base/save/actionrestart.sav")));
}

TEST_F(LevelLoadTest, BenchmarkLevelDisablesSaving) {
    writeLevel("base/level/benchmark/benchmark.hab", 0, "Bench");
    ASSERT_TRUE(zv::loadLevel("base/level/benchmark/benchmark.hab", nullptr));
    EXPECT_FALSE(zv::savingEnabled);
    EXPECT_FALSE(fs::exists(folder.path("base/save/restart1.sav")));
    // Unloading enables saving again.
    zv::unloadLevel(false);
    EXPECT_TRUE(zv::savingEnabled);
}

TEST_F(LevelLoadTest, UnloadingEndsTheSoundsLeftPlayingOnTheirOwn) {
    writeLevel("base/level/pow_1/pow_1.hab", 0, "Pow");
    ASSERT_TRUE(zv::loadLevel("base/level/pow_1/pow_1.hab", nullptr));
    zv::detachedSounds.append(Ref<zv::SoundEffect>(new zv::test::SilentSound));
    zv::unloadLevel(false);
    EXPECT_TRUE(zv::detachedSounds.empty());
}

TEST_F(LevelLoadTest, SavedGameOfTheCurrentLevelKeepsTheCaches) {
    writeLevel("base/level/yard/yard.hab", 2, "Yard");
    writeLevel("base/level/other/other.hab", 0, "Other");
    ASSERT_TRUE(zv::loadLevel("base/level/yard/yard.hab", nullptr));
    ASSERT_TRUE(zv::Mesh::isCached("rooms/hall.mesh"));
    ASSERT_TRUE(fs::exists(folder.path("base/save/restart1.sav")));

    // A saved game of a story type over the current level: same level, the
    // caches stay, the save's title is its level name, action mode is off.
    zv::actionMode = true;
    zv::SavedGameHeader before;
    ASSERT_TRUE(zv::readSaveHeader(before, "base/save/restart1.sav"));
    const std::string saveBytes = readBytes(folder.path("base/save/restart1.sav"));
    ASSERT_TRUE(zv::loadLevel("base/save/restart1.sav", nullptr));
    EXPECT_TRUE(zv::Mesh::isCached("rooms/hall.mesh"));
    EXPECT_FALSE(zv::actionMode);
    EXPECT_EQ(currentTitle(), "yard");
    EXPECT_EQ(objectCount(), 2u);
    // Loading a save writes no new save; it renews the save's time stamp
    // and keeps everything after the header.
    EXPECT_FALSE(fs::exists(folder.path("base/save/restart2.sav")));
    zv::SavedGameHeader after;
    ASSERT_TRUE(zv::readSaveHeader(after, "base/save/restart1.sav"));
    EXPECT_GE(after.saveTime, before.saveTime);
    EXPECT_EQ(readBytes(folder.path("base/save/restart1.sav")).substr(sizeof(std::int64_t) + 40),
              saveBytes.substr(sizeof(std::int64_t) + 40));

    // A level change empties them.
    ASSERT_TRUE(zv::loadLevel("base/level/other/other.hab", nullptr));
    EXPECT_FALSE(zv::Mesh::isCached("rooms/hall.mesh"));
}

TEST_F(LevelLoadTest, SavedGameTypeSetsActionMode) {
    writeLevel("base/level/yard/yard.hab", 0, "Yard");
    ASSERT_TRUE(zv::loadLevel("base/level/yard/yard.hab", nullptr));
    ASSERT_TRUE(zv::saveGame("base/save/action1.sav", 3, true));
    ASSERT_TRUE(zv::loadLevel("base/save/action1.sav", nullptr));
    EXPECT_TRUE(zv::actionMode);
}

TEST_F(LevelLoadTest, UnloadingReleasesEveryObjectAndCache) {
    writeLevel("base/level/yard/yard.hab", 4, "Yard");
    ASSERT_TRUE(zv::loadLevel("base/level/yard/yard.hab", nullptr));
    const std::size_t count = objectCount();
    EXPECT_EQ(count, 4u);
    std::vector<Ref<zv::Object>> held(zv::currentLevelPointer()->allObjects.begin(),
                                      zv::currentLevelPointer()->allObjects.end());
    Ref<zv::Level> level = zv::currentLevel();
    EXPECT_TRUE(zv::Mesh::isCached("rooms/hall.mesh"));
    EXPECT_TRUE(zv::isMaterialCached("base/texturelib/default_mtl.mat"));

    zv::unloadLevel(true);
    EXPECT_EQ(zv::currentLevelPointer(), nullptr);
    EXPECT_TRUE(level.isNull());
    for (const Ref<zv::Object>& object : held)
        EXPECT_TRUE(object.isNull());
    EXPECT_FALSE(zv::Mesh::isCached("rooms/hall.mesh"));
    EXPECT_FALSE(zv::isMaterialCached("base/texturelib/default_mtl.mat"));
    EXPECT_EQ(zv::worldFrameCount, 0);

    // The same level loads again to the same objects.
    ASSERT_TRUE(zv::loadLevel("base/level/yard/yard.hab", nullptr));
    EXPECT_EQ(objectCount(), count);
}

TEST_F(LevelLoadTest, ProgressRunsFromZeroToOne) {
    writeLevel("base/level/yard/yard.hab", 2, "Yard");
    std::vector<float> seen;
    zv::LoadProgressReporter reporter{[](void* state, float f) { static_cast<std::vector<float>*>(state)->push_back(f); },
                                      &seen};
    ASSERT_TRUE(zv::loadLevel("base/level/yard/yard.hab", &reporter));
    ASSERT_FALSE(seen.empty());
    for (std::size_t i = 1; i < seen.size(); ++i)
        EXPECT_GE(seen[i], seen[i - 1]);
    EXPECT_GT(seen.front(), 0.0f);
    EXPECT_FLOAT_EQ(seen.back(), 1.0f);
}

} // namespace
