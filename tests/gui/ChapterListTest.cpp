// The developer chapter list: its entries, comments, cut entries and the
// keys of the levels' translated names.

#include "gui/ChapterList.h"

#include <gtest/gtest.h>

#include "tests/support/TestFolder.h"

namespace {

// Feeds small chapter lists to the parser, the file reader and the formatter, and compares the
// entries that come out by name and level path, in order. Parsing cases work on text in memory,
// while reading goes through a temporary folder. The last two tests run formatter and parser back
// to back, so a change to the format in one of them must be matched in the other.
struct ParseCase {
    const char* what;
    std::string text;
    std::vector<std::pair<std::string, std::string>> entries; // name, level path
};

TEST(ChapterListTest, ReadsEntriesAndStopsAtACutOne) {
    // An entry counts only once its name line, its path and a further word have been read, so a
    // list cut after "b.hab" yields the first entry alone. The zero byte is appended as a separate
    // string because a literal holding it would end there when converted.
    const ParseCase cases[] = {
        {"two entries",
         "Harvest\nbase/level/a/a.hab 1\nSecond\nbase/level/b/b.hab 2\n",
         {{"Harvest", "base/level/a/a.hab"}, {"Second", "base/level/b/b.hab"}}},
        {"comments between entries",
         "// head\nHarvest\n/* block */ base/level/a/a.hab // note\n 1\n// "
         "between\nSecond\nbase/level/b/b.hab 2",
         {{"Harvest", "base/level/a/a.hab"}, {"Second", "base/level/b/b.hab"}}},
        {"a name keeps its blanks and carriage return",
         "The  Depot\r\nbase/level/a/a.hab 1\r\n",
         {{"The  Depot\r", "base/level/a/a.hab"}}},
        {"an entry cut after its path",
         "Harvest\nbase/level/a/a.hab 1\nSecond\nbase/level/b/b.hab",
         {{"Harvest", "base/level/a/a.hab"}}},
        {"an entry cut after its name",
         "Harvest\nbase/level/a/a.hab 1\nSecond",
         {{"Harvest", "base/level/a/a.hab"}}},
        {"a zero byte ends the text",
         std::string("Harvest\nbase/level/a/a.hab 1\n") + std::string(1, '\0') + "Second\nb.hab 2\n",
         {{"Harvest", "base/level/a/a.hab"}}},
        {"a comment after a form feed or vertical tab",
         "Harvest\n\f// not a path\nbase/level/a/a.hab\v/* nor this */ 1\n",
         {{"Harvest", "base/level/a/a.hab"}}},
        {"empty text", "", {}},
        {"only comments", "// nothing\n/* here */\n", {}},
    };
    for (const ParseCase& c : cases) {
        const std::vector<zv::ChapterEntry> entries = zv::parseChapterList(c.text);
        // Stops on a wrong count, since the loop below indexes the expected entries by the parsed
        // size.
        ASSERT_EQ(entries.size(), c.entries.size()) << c.what;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].name, c.entries[i].first) << c.what;
            EXPECT_EQ(entries[i].levelPath, c.entries[i].second) << c.what;
        }
    }
}

TEST(ChapterListTest, AMissingFileGivesNoEntries) {
    zv::test::TestFolder folder("chapterlist", true);
    // Starts with an entry in place, to show that a failed read empties the vector instead of
    // leaving old chapters.
    std::vector<zv::ChapterEntry> entries{{"old", "old.hab"}};
    EXPECT_FALSE(zv::readChapterList("base/level/chapterList.cfg", entries));
    EXPECT_TRUE(entries.empty());
    // The word after the path is "x" here, so it has to be present but need not be a number.
    folder.write("base/level/chapterList.cfg", "Harvest\nbase/level/antietam/antietambc/antietambc.hab x\n");
    ASSERT_TRUE(zv::readChapterList("base/level/chapterList.cfg", entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].levelPath, "base/level/antietam/antietambc/antietambc.hab");
}

TEST(ChapterListTest, KeysComeFromTheFileName) {
    // Folders are dropped and capitals lowered. "a.b" keeps its dot, so a dot alone does not mark
    // an extension to cut.
    const std::pair<const char*, const char*> cases[] = {
        {"base/level/trap/trap.hab", "trap"},
        {"base/level/antietam/antietambc/AntietamBC.hab", "antietambc"},
        {"Bighorn.hab", "bighorn"},
        {"base/level/noext", "noext"},
        {"base/level/x/level.sav", "level"},
        {"a.b", "a.b"},
        {"", ""},
    };
    for (const auto& [path, key] : cases)
        EXPECT_EQ(zv::chapterKey(path), key) << path;
}

} // namespace

namespace {

// Read, written and read again, a list keeps every entry: the skipper and
// the word reader agree on what a blank is.
TEST(ChapterListTest, AListReadAndWrittenKeepsItsEntries) {
    const std::string text = "Harvest\n\f//x\na.hab 1\nSecond\nb.hab\f2\n";
    const std::string once = zv::formatChapterList(zv::parseChapterList(text));
    EXPECT_EQ(zv::parseChapterList(once).size(), 2u);
    // Compares the second writing with the first, not with the source text, whose comment and form
    // feeds are no part of an entry.
    EXPECT_EQ(zv::formatChapterList(zv::parseChapterList(once)), once);
}

TEST(ChapterListTest, TheWrittenListReadsBack) {
    const std::vector<zv::ChapterEntry> demo = zv::demoChapterList();
    const std::vector<zv::ChapterEntry> read = zv::parseChapterList(zv::formatChapterList(demo));
    // The sizes must agree before the loop may index what was read back.
    ASSERT_EQ(read.size(), demo.size());
    for (std::size_t i = 0; i < demo.size(); ++i) {
        EXPECT_EQ(read[i].name, demo[i].name);
        EXPECT_EQ(read[i].levelPath, demo[i].levelPath);
    }
}

} // namespace
