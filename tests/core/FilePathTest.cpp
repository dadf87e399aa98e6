#include "core/FilePath.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Stream.h"
#include "tests/support/TestFolder.h"

namespace {

TEST(FilePathTest, PathEqualsIgnoresCaseAndSlashKind) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    const std::vector<Case> cases = {
        {"BASE\\Level\\Intro.HAB", "base/level/intro.hab", true},
        {"base/level", "base/level/", false},
        {"base/levels", "base/level", false},
        {"", "", true},
        {"a", "", false},
        {"\xc9", "\xe9", false}, // only A-Z fold
        {"a[", "A{", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zv::pathEquals(c.a, c.b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(zv::pathEquals(std::string(c.a), c.b), c.equal);
        EXPECT_EQ(zv::pathEquals(std::string(c.a), std::string(c.b)), c.equal);
    }
    EXPECT_FALSE(zv::pathEquals(nullptr, "a"));
    EXPECT_FALSE(zv::pathEquals("a", nullptr));
}

TEST(FilePathTest, ResolvingFindsEachComponentWithoutRegardToCase) {
    zv::test::TestFolder folder("filepath", true);
    folder.write("base/Level/Antietam/Map.hab", "x");
    folder.write("base/level/Other.hab", "y"); // a second spelling of the folder

    std::string resolved;
    ASSERT_TRUE(zv::resolvePathCase("BASE/level/antietam/map.HAB", resolved));
    EXPECT_EQ(resolved, "base/Level/Antietam/Map.hab");
    // The exact spelling wins where it exists.
    ASSERT_TRUE(zv::resolvePathCase("base\\level\\other.hab", resolved));
    EXPECT_EQ(resolved, "base/level/Other.hab");
    ASSERT_TRUE(zv::resolvePathCase("./base//LEVEL/antietam", resolved));
    EXPECT_EQ(resolved, "base/Level/Antietam");
    ASSERT_TRUE(zv::resolvePathCase(folder.path("BASE/LEVEL/OTHER.HAB"), resolved));
    EXPECT_EQ(resolved, folder.path("base/level/Other.hab"));
    EXPECT_FALSE(zv::resolvePathCase("base/level/missing.hab", resolved));
    EXPECT_FALSE(zv::resolvePathCase("", resolved));

    std::FILE* file = zv::openFileForReading("Base/Level/ANTIETAM/map.hab");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::fgetc(file), 'x');
    std::fclose(file);
    EXPECT_EQ(zv::openFileForReading("base/level"), nullptr);
    EXPECT_EQ(zv::openFileForReading(nullptr), nullptr);
}

// Folder listings are kept between look-ups; files the game writes later in
// the run (caches, saves, settings) must still be found, whether the folder
// was last changed long ago or just before the miss.
TEST(FilePathTest, FilesCreatedAfterAMissAreFound) {
    zv::test::TestFolder folder("filepath-later", true);
    folder.write("base/Saves/keep.txt", "k");
    const auto longAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    for (const char* old : {".", "base", "base/Saves"})
        std::filesystem::last_write_time(old, longAgo);
    std::string resolved;
    EXPECT_FALSE(zv::resolvePathCase("base/saves/slot1.sav", resolved));
    EXPECT_EQ(zv::openFileForReading("BASE/saves/slot1.sav"), nullptr);

    // Written by the engine's own stream, under another spelling.
    {
        zv::FileWriteStream out("base/Saves/Slot1.sav");
        ASSERT_TRUE(out.isOpen());
        out.write("s", 1);
    }
    ASSERT_TRUE(zv::resolvePathCase("base/saves/slot1.sav", resolved));
    EXPECT_EQ(resolved, "base/Saves/Slot1.sav");

    // Replaced by another file under a third spelling.
    std::filesystem::remove("base/Saves/Slot1.sav");
    folder.write("base/Saves/SLOT1.SAV", "t");
    ASSERT_TRUE(zv::resolvePathCase("base/saves/slot1.sav", resolved));
    EXPECT_EQ(resolved, "base/Saves/SLOT1.SAV");
    std::filesystem::remove("base/Saves/SLOT1.SAV");
    EXPECT_FALSE(zv::resolvePathCase("base/saves/slot1.sav", resolved));

    // A folder made now, missed and then written within the same moment.
    for (int round = 0; round < 20; ++round) {
        const std::string name = "base/Fresh" + std::to_string(round) + "/";
        std::filesystem::create_directories(name);
        EXPECT_FALSE(zv::resolvePathCase(name + "user.cfg", resolved));
        folder.write(name + "User.cfg", "u");
        ASSERT_TRUE(zv::resolvePathCase(name + "user.cfg", resolved)) << round;
        EXPECT_EQ(resolved, name + "User.cfg");
    }
}

} // namespace
