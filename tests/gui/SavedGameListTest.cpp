// The saved games the menu lists: which files, in which order, what is shown
// for each and what the newest files tell the save counters.

#include "gui/SavedGameList.h"

#include <gtest/gtest.h>

#include "core/Stream.h"
#include "core/Translation.h"
#include "tests/support/TestFolder.h"

namespace {

// What a test varies in a saved game's header, and the file name it is stored under. In these
// tests type 0 goes with auto saves, 1 with quick saves, 2 with restart points and 3 with action
// saves.
struct Save {
    const char* file;
    std::int32_t type;
    std::int64_t time;
    const char* levelName;
    const char* levelPath;
};

class SavedGameListTest : public ::testing::Test {
protected:
    // Writes a file that holds a header and nothing after it, which is enough for the list. The
    // stream is closed so that the bytes are on disk before the folder is read. A failed ASSERT
    // here leaves only this helper; the calling test goes on.
    void write(const Save& s) {
        zv::SavedGameHeader h;
        h.saveType = s.type;
        h.saveTime = s.time;
        h.levelName = s.levelName;
        h.levelPath = s.levelPath;
        zv::FileWriteStream out(folder.path(std::string("base/save/") + s.file));
        ASSERT_TRUE(out.isOpen());
        h.write(out);
        out.close();
    }
    // Keeps only the part after the last slash. For a path without one, npos + 1 wraps to 0 and
    // the whole path is kept.
    std::vector<std::string> names(const std::vector<zv::SavedGameEntry>& entries) {
        std::vector<std::string> out;
        for (const auto& e : entries)
            out.push_back(e.path.substr(e.path.find_last_of('/') + 1));
        return out;
    }
    // The message table is shared by the whole program, so a label left in it would show up in
    // later tests.
    void TearDown() override {
        zv::languageControlCenter.table(zv::messageTable).erase("menu_loadgame_beginning");
    }

    zv::test::TestFolder folder{"savedgamelist", true};
};

TEST_F(SavedGameListTest, ListsUsableSavesNewestFirst) {
    // Puts the save folder in place before the streams open files in it; the file itself must not
    // be listed either.
    folder.write("base/save/.keep", "");
    for (const Save& s :
         {Save{"auto2.sav", 0, 100, "depot", "base/level/depot.hab"},
          Save{"auto7.sav", 0, 300, "depot", "base/level/depot.hab"},
          Save{"quicksave.sav", 1, 200, "ridge", "base/level/ridge.hab"},
          Save{"restart3.sav", 2, 250, "ridge", "base/level/ridge.hab"},
          Save{"odd.sav", 6, 400, "depot", "base/level/depot.hab"},
          Save{"noname.sav", 1, 500, "", "base/level/depot.hab"}, Save{"nopath.sav", 1, 500, "depot", ""}})
        write(s);
    // Not a saved game by its name, and one whose header is cut after its
    // level path: neither is listed.
    folder.write("base/save/notes.sav.txt", "x");
    const std::string whole = zv::test::readBytes(folder.path("base/save/auto7.sav"));
    folder.write("base/save/cut.sav", whole.substr(0, whole.size() - 8));

    zv::SaveListSeeds seeds;
    const auto entries = zv::listSavedGames("base/save", &seeds);
    // The order follows the times 300, 250, 200 and 100, not the names or the order of writing.
    // The refused saves of type 6 and without a name or path carry later times, so they would come
    // first if they were let in.
    EXPECT_EQ(names(entries),
              (std::vector<std::string>{"auto7.sav", "restart3.sav", "quicksave.sav", "auto2.sav"}));
    // The number comes from the file name of the newest save of its series: auto7 at time 300, not
    // auto2 at 100.
    EXPECT_EQ(seeds.autoSave, 7);
    EXPECT_EQ(seeds.restartPoint, 3);
    // No action save is listed: that series' counter is not touched.
    EXPECT_EQ(seeds.actionSave, std::nullopt);
    EXPECT_FALSE(seeds.again);
}

TEST_F(SavedGameListTest, AnEmptyOrMissingFolderListsNothing) {
    zv::SaveListSeeds seeds;
    // A value left from an earlier use must be cleared even when there is nothing to list, or the
    // caller would take 4 for a number found in the folder.
    seeds.autoSave = 4;
    EXPECT_TRUE(zv::listSavedGames("base/save", &seeds).empty());
    EXPECT_EQ(seeds.autoSave, std::nullopt);
    folder.write("base/save/readme.txt", "x");
    EXPECT_TRUE(zv::listSavedGames("base/save", &seeds).empty());
}

// In the first case the final level is only in the older auto save, and a newer one of another
// level doesn't undo it. The level name is compared without regard to case. Quick saves and action
// saves of that level don't count, though the action save still gives its number.
TEST_F(SavedGameListTest, TheFinalLevelSetsAgainFromAnyAutoSaveOrRestartPoint) {
    struct Case {
        std::vector<Save> saves;
        bool again;
        std::optional<int> action;
    } cases[] = {
        {{{"auto1.sav", 0, 10, "MotherHubEndGame", "a.hab"}, {"auto2.sav", 0, 20, "depot", "a.hab"}},
         true,
         std::nullopt},
        {{{"restart1.sav", 2, 10, "motherhubendgame", "a.hab"}}, true, std::nullopt},
        {{{"quicksave.sav", 1, 10, "motherhubendgame", "a.hab"}}, false, std::nullopt},
        {{{"action3.sav", 3, 10, "motherhubendgame", "a.hab"}, {"action1.sav", 3, 5, "x", "a.hab"}},
         false,
         3},
    };
    for (const Case& c : cases) {
        // The list takes in whatever the folder holds, so the saves of the case before have to go
        // first.
        std::filesystem::remove_all(folder.path("base/save"));
        std::filesystem::create_directories(folder.path("base/save"));
        for (const Save& s : c.saves)
            write(s);
        zv::SaveListSeeds seeds;
        zv::listSavedGames("base/save", &seeds);
        EXPECT_EQ(seeds.again, c.again) << c.saves[0].file;
        EXPECT_EQ(seeds.actionSave, c.action) << c.saves[0].file;
    }
}

TEST_F(SavedGameListTest, DetailsHoldTheTimeAndTheLabelOfTheKind) {
    zv::languageControlCenter.table(zv::messageTable)["menu_loadgame_beginning"].fill(u"Start of level");
    zv::SavedGameHeader h;
    h.saveTime = 1000000;
    std::u16string time;
    // The header gives narrow text and the detail is UTF-16. Going through unsigned char keeps a
    // byte above 127 from becoming a negative value and so a wrong character. Taking the text from
    // the header also spares the test a fixed date format.
    for (char c : h.timeText())
        time.push_back(static_cast<unsigned char>(c));
    h.saveType = 0;
    EXPECT_EQ(zv::savedGameDetail(h), u" - " + time);
    h.saveType = 2;
    EXPECT_EQ(zv::savedGameDetail(h), u" - " + time + u" - Start of level");
    // Without a translation the level name is shown as it stands. The key looked up is level_name_
    // and the name in lower case, so Depot finds level_name_depot.
    h.levelName = "Depot";
    EXPECT_EQ(zv::savedGameDisplayName(h), u"Depot");
    zv::languageControlCenter.table(zv::messageTable)["level_name_depot"].fill(u"The Depot");
    EXPECT_EQ(zv::savedGameDisplayName(h), u"The Depot");
    // TearDown removes only the label of the beginning, so this entry is taken out here.
    zv::languageControlCenter.table(zv::messageTable).erase("level_name_depot");
}

} // namespace
