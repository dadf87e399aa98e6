/*
 * Checks the table of file types, the pattern matching and two ways of listing folders.
 * listFilesOfType() looks up a type's patterns and lists one folder for them, while collectFiles()
 * filters by a piece of the name and can walk down into subfolders. The listing tests share a
 * fixture that writes a small tree with mixed case, dot names and nested folders.
 */
#include "core/FileList.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/TestFolder.h"

namespace {

using Names = std::vector<std::string>;

TEST(FileListTest, TypeTableRowsAndCombinations) {
    Names patterns, descriptions;
    EXPECT_TRUE(zv::fileTypePatterns(5, patterns, descriptions));
    // One type can have several rows; entry i of patterns belongs to entry i of descriptions.
    EXPECT_EQ(patterns, (Names{"*.wav", "*.ogg"}));
    EXPECT_EQ(descriptions, (Names{"wave audio (*.wav)", "ogg vorbis audio (*.ogg)"}));

    // Lists are appended to.
    EXPECT_TRUE(zv::fileTypePatterns(2, patterns, descriptions));
    EXPECT_EQ(patterns, (Names{"*.wav", "*.ogg", "*.tga", "*.pfm"}));

    // Type 10 gives a single entry with both patterns joined by a semicolon, unlike type 5 with
    // its two entries. The descriptions are compared exactly, including the blank before
    // "*.forest".
    const std::vector<std::tuple<unsigned, const char*, const char*>> rows = {
        {7, "*.forest", "Zorvane forest brush ( *.forest)"},
        {10, "*.obj;*.mesh", "Mesh (*.obj, *.mesh)"},
        {24, "*.mach", "Zorvane machine (*.mach)"},
        {27, "*.sav", "Cindervale saved game (*.sav)"},
    };
    for (const auto& [type, pattern, description] : rows) {
        Names p, d;
        ASSERT_TRUE(zv::fileTypePatterns(type, p, d));
        EXPECT_EQ(p, Names{pattern});
        EXPECT_EQ(d, Names{description});
    }
    Names p, d;
    // 27 is still a known type and 28 is not; a refused type adds nothing to either list.
    EXPECT_FALSE(zv::fileTypePatterns(28, p, d));
    EXPECT_TRUE(p.empty() && d.empty());
}

TEST(FileListTest, PatternsMatchWithoutRegardToCase) {
    EXPECT_TRUE(zv::matchesPattern("Shot.WAV", "*.wav"));
    EXPECT_TRUE(zv::matchesPattern("a.b.wav", "*.wav"));
    // The pattern has to cover the whole name, not just a part of it.
    EXPECT_FALSE(zv::matchesPattern("a.wav.bak", "*.wav"));
    EXPECT_TRUE(zv::matchesPattern("x1.sav", "x?.sav"));
    EXPECT_TRUE(zv::matchesPattern("anything", "*"));
    EXPECT_FALSE(zv::matchesPattern("a.mesh", "*.obj;*.mesh")); // one pattern, not two
}

class ListingTest : public ::testing::Test {
protected:
    ListingTest() : folder("filelist") {
        // Written in no particular order, so the sorted results below come from the listing
        // itself.
        for (const char* name : {"b.ogg", "a.wav", "C.WAV", ".hidden.wav", "notes.txt", "sub/d.wav",
                                 "sub/deeper/e.wav", "sub/.secret/f.wav"})
            folder.write(name, "");
    }
    zv::test::TestFolder folder;
};

TEST_F(ListingTest, ListingByTypeKeepsTheTableOrderAndHidesDotNames) {
    const std::string dir = folder.path();
    Names list{"kept"};
    EXPECT_TRUE(zv::listFilesOfType(dir, list, 5));
    // The patterns are worked off one after the other, so b.ogg follows both wave files although
    // it sorts between them. Within a pattern the order ignores case, and the entry already in the
    // list stays in front.
    EXPECT_EQ(list, (Names{"kept", dir + "/a.wav", dir + "/C.WAV", dir + "/b.ogg"}));

    Names all;
    EXPECT_TRUE(zv::listFilesOfType(dir, all, 99)); // outside the table: everything
    // Without a type filter the subfolder is listed as well, but still not the dot file.
    EXPECT_EQ(all, (Names{dir + "/a.wav", dir + "/b.ogg", dir + "/C.WAV", dir + "/notes.txt", dir + "/sub"}));
}

TEST_F(ListingTest, AListingThatFindsNothingWarns) {
    zv::test::LogCapture log(zv::warningLog);
    Names list;
    EXPECT_TRUE(zv::listFilesOfType(folder.path(), list, 0)); // a known type answers true
    EXPECT_TRUE(list.empty());
    // The warning names the folder together with the pattern searched for.
    const std::string searched = folder.path() + "/*.tga";
    EXPECT_EQ(log.text(), "WARNING of some kind listing directory " + searched +
                              "\n... or the directory could just be empty, you'll never know.\n");
    // A missing folder answers false, unlike the existing folder without matches above.
    EXPECT_FALSE(zv::listDirectory(folder.path("missing"), list, "*"));
    EXPECT_TRUE(list.empty());
}

TEST_F(ListingTest, CollectingWalksSubfoldersOnlyWhenAsked) {
    const std::string dir = folder.path();
    Names deep;
    zv::collectFiles(dir, deep, 1, ".wav");
    // The filter respects case, so C.WAV is missing here. Dot names are skipped at both levels:
    // neither .hidden.wav nor anything inside sub/.secret appears.
    EXPECT_EQ(deep, (Names{dir + "/a.wav", dir + "/sub/d.wav", dir + "/sub/deeper/e.wav"}));

    // Only 1 walks into subfolders; 2 behaves like 0. An empty filter lets every file through, yet
    // the folder sub is left out, unlike in listFilesOfType().
    for (int recurse : {0, 2}) {
        Names flat;
        zv::collectFiles(dir, flat, recurse, "");
        EXPECT_EQ(flat, (Names{dir + "/a.wav", dir + "/b.ogg", dir + "/C.WAV", dir + "/notes.txt"}))
            << recurse;
    }
    Names exactCase;
    zv::collectFiles(dir, exactCase, 1, "WAV");
    EXPECT_EQ(exactCase, Names{dir + "/C.WAV"});

    // This message goes to standard output and not to a log, so the capture has to start before
    // the call.
    testing::internal::CaptureStdout();
    Names none;
    zv::collectFiles(folder.path("missing"), none, 1, "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "error of some kind in directory " + folder.path("missing") + "/*\n");
    EXPECT_TRUE(none.empty());
}

} // namespace
