#include "core/FilePath.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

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

} // namespace
