// The hub's mission table, the record of completed missions and the
// progress record of saved games.

#include <sstream>

#include "core/ConsoleVariable.h"
#include "core/FilePath.h"
#include "core/LogChannel.h"
#include "core/Stream.h"
#include "core/Translation.h"
#include "gui/MomMenu.h"
#include "gui/Objective.h"

namespace zv {

// The default holds until the console changes it; buildLevelTable ties the name "lockedmissions"
// to this variable.
bool lockedMissions = true;

namespace {

// One mission as plain literals, which buildLevelTable copies into a LevelInfo. Neighbours and
// prerequisites name missions by id, not by their place in the table, so rows can be reordered
// without touching the links.
struct TableRow {
    std::int32_t id;
    const char* levelPath;
    const char* slideShowPath;
    const char* nameKey;
    // Columns in the table are -1, 0 or 1, so -1 is a real place here, unlike a negative row. Rows
    // run from 0 to 8.
    std::int32_t column, row;
    std::array<std::int32_t, 4> neighbours;
    // All of these ids have to be completed before the mission counts as available; an empty list
    // makes it available from the start.
    std::vector<std::int32_t> prerequisites;
    // The folder of the three thumbnails and their file name prefix.
    const char* thumbnailFolder;
    const char* thumbnailPrefix;
};

// The fifteen missions in grid order. Ids 10 and 16 were never made.
const std::vector<TableRow>& tableRows() {
    // Built on the first call and shared by later ones. A new mission needs an id of its own,
    // since progress and saved games know missions by id alone. Links are written on both ends by
    // hand: mission 1 has 3 below it, and 3 has 1 above it.
    static const std::vector<TableRow> rows = {
        {1, "base/level/TannenbergABC/TannenbergABC.hab", "base/level/TannenbergABC/TannenbergABC.sho",
         "level_name_tannenbergabc", -1, 0, {-1, 2, -1, 3}, {}, "base/level/TannenbergABC/", "thumb_"},
        {3, "base/level/TannenbergDEF/TannenbergDEF.hab", "base/level/TannenbergDEF/TannenbergDEF.sho",
         "level_name_tannenbergdef", -1, 1, {-1, 4, 1, 5}, {1}, "base/level/TannenbergDEF/", "thumb_"},
        {2, "base/level/Antietam/AntietamA2/AntietamA2.hab", "base/level/Antietam/AntietamA2/AntietamA2.sho",
         "level_name_antietama2", 1, 0, {1, -1, -1, 4}, {}, "base/level/Antietam/AntietamA2/", "thumb_"},
        {4, "base/level/Antietam/AntietamBC/AntietamBC.hab", "base/level/Antietam/AntietamBC/AntietamBC.sho",
         "level_name_antietambc", 1, 1, {3, -1, 2, 5}, {2}, "base/level/Antietam/AntietamBC/", "thumb_"},
        // The trap shares the first mission's pictures.
        {5, "base/level/trap/trap.hab", "base/level/trap/trap.sho", "level_name_trap", 0, 2, {-1, -1, 3, 6}, {4, 3},
         "base/level/TannenbergABC/", "thumb_"},
        {6, "base/level/stairway/stairway.hab", "base/level/stairway/stairway.sho", "level_name_stairway", -1, 3,
         {-1, 7, 5, 8}, {5}, "base/level/stairway/", "thumb_"},
        {8, "base/level/TannenbergFHI/TannenbergFHI.hab", "base/level/TannenbergFHI/TannenbergFHI.sho",
         "level_name_tannenbergfhi", -1, 4, {-1, 9, 6, 12}, {6}, "base/level/TannenbergFHI/", "thumb_"},
        {7, "base/level/Antietam/AntietamE/AntietamE.hab", "base/level/Antietam/AntietamE/AntietamE.sho",
         "level_name_antietame", 1, 3, {6, -1, 5, 9}, {5}, "base/level/Antietam/AntietamE/", "thumb_"},
        {9, "base/level/Antietam/AntietamFG/AntietamFG.hab", "base/level/Antietam/AntietamFG/AntietamFG.sho",
         "level_name_antietamfg", 1, 4, {8, -1, 7, 11}, {7}, "base/level/Antietam/AntietamFG/", "thumb_"},
        // The two trestle missions share a folder.
        {12, "base/level/trestle/trestle.hab", "base/level/trestle/trestle.sho", "level_name_trestle", 0, 5,
         {-1, -1, 8, 11}, {9, 8}, "base/level/trestle/", "thumb_trestle_"},
        {11, "base/level/Antietam/AntietamH/AntietamH.hab", "base/level/Antietam/AntietamH/AntietamH.sho",
         "level_name_antietamh", 0, 6, {-1, -1, 12, 13}, {12}, "base/level/Antietam/AntietamH/", "thumb_"},
        {15, "base/level/trestle/beenhere.hab", "base/level/trestle/beenhere.sho", "level_name_beenhere", -1, 7,
         {-1, 13, 11, 17}, {11}, "base/level/trestle/", "thumb_beenhere_"},
        {13, "base/level/cause/cause.hab", "base/level/cause/cause.sho", "level_name_cause", 0, 7, {15, 14, 11, 17},
         {11}, "base/level/cause/", "thumb_"},
        {14, "base/level/Antietam/AntietamI/AntietamI.hab", "base/level/Antietam/AntietamI/AntietamI.sho",
         "level_name_antietami", 1, 7, {13, -1, 11, 17}, {11}, "base/level/Antietam/AntietamI/", "thumb_"},
        // The last mission plays in another folder than its briefing's.
        {17, "base/level/oppfarm2/oppfarm2.hab", "base/level/New_Pompeii/PompeiiA.sho", "level_name_pompeiia", 0, 8,
         {-1, -1, 13, -1}, {14, 15, 13}, "base/level/new_pompeii/", "thumb_"},
    };
    return rows;
}

// The console's "allexplored" list, three of them from levels the table no
// longer holds.
const char* const allLevelPaths[] = {
    "base/level/TannenbergABC/TannenbergABC.hab",
    "base/level/TannenbergDEF/TannenbergDEF.hab",
    "base/level/Antietam/AntietamA2/AntietamA2.hab",
    "base/level/Antietam/AntietamBC/AntietamBC.hab",
    "base/level/trap/trap.hab",
    "base/level/stairway/stairway.hab",
    "base/level/TannenbergFHI/TannenbergFHI.hab",
    "base/level/Antietam/AntietamE/AntietamE.hab",
    "base/level/Antietam/AntietamFG/AntietamFG.hab",
    "base/level/oppfarm/oppfarm.hab",
    "base/level/cause/cause.hab",
    "base/level/pow_1/pow_2.hab",
    "base/level/trestle/trestle.hab",
    "base/level/trestle/beenhere.hab",
    "base/level/Antietam/AntietamH/AntietamH.hab",
    "base/level/Antietam/AntietamI/AntietamI.hab",
    "base/level/oppfarm2/oppfarm2.hab",
    "base/level/New_Pompeii/PompeiiA.hab",
};

} // namespace

// Replaces the whole of mLevels, so pointers to earlier entries die and each button pointer is
// null again. The completed ids live apart in mCompletedLevels and survive. The table has to be
// built before the progress queries mean anything: with an empty mLevels, isLevelAvailable is true
// for every id and completeLevel matches nothing.
void MomMenu::buildLevelTable() {
    // The static's initializer runs once, so rebuilding the table does not bind the variable
    // again.
    static const bool bound = [] {
        bindConsoleVariable("lockedmissions", &lockedMissions);
        return true;
    }();
    (void)bound;
    mLevels.clear();
    for (const TableRow& row : tableRows()) {
        LevelInfo level;
        level.id = row.id;
        level.column = row.column;
        level.row = row.row;
        level.slideShowPath = row.slideShowPath;
        // Folder and prefix are joined without a separator, so the folder must end in a slash. For
        // mission 12 the first picture becomes "base/level/trestle/thumb_trestle_up.tga", while
        // mission 15 uses "thumb_beenhere_" in the same folder.
        const std::string thumbnail = std::string(row.thumbnailFolder) + row.thumbnailPrefix;
        level.upThumbnail = thumbnail + "up.tga";
        level.rolloverThumbnail = thumbnail + "rollover.tga";
        level.disabledThumbnail = thumbnail + "disabled.tga";
        // The text is looked up now and stored, so a change of language shows only after the table
        // is rebuilt.
        level.displayName = getTranslation(0, row.nameKey);
        level.levelPath = row.levelPath;
        level.neighbours = row.neighbours;
        level.prerequisites = row.prerequisites;
        mLevels.push_back(std::move(level));
    }
}

// A plain search through the ids, which need not be in any order.
bool MomMenu::isLevelCompleted(std::int32_t id) const {
    for (std::int32_t done : mCompletedLevels)
        if (done == id)
            return true;
    return false;
}

// Looks only at the mission's own prerequisites, not at theirs. Mission 5 needs 4 and 3: with 1, 2
// and 3 completed it is still unavailable, and with just 3 and 4 recorded it is available although
// 1 and 2 are missing.
bool MomMenu::isLevelAvailable(std::int32_t id) const {
    for (const LevelInfo& level : mLevels)
        if (level.id == id)
            for (std::int32_t needed : level.prerequisites)
                if (!isLevelCompleted(needed))
                    return false;
    return true;
}

// Turns the path into an id through the table and asks isLevelCompleted; a path the table does not
// hold counts as not completed.
bool MomMenu::isLevelCompletedByName(const std::string& levelPath) const {
    for (const LevelInfo& level : mLevels)
        if (pathEquals(level.levelPath, levelPath))
            return isLevelCompleted(level.id);
    return false;
}

// The check for an earlier completion keeps a repeated visit from adding the same id twice. The
// name serves only the log; what is recorded is the id.
void MomMenu::completeRecord(const LevelInfo& level, const std::string& shownName) {
    if (isLevelCompleted(level.id)) {
        loadLog.write("Already Completed Level: ", shownName, "\n");
        return;
    }
    loadLog.write("Completed Level: ", shownName, "\n");
    mCompletedLevels.push_back(level.id);
}

// Tries the name as a level path first and as a mission number second. The previous level is set
// before either try, so it is remembered even for a level that is not in the table.
void MomMenu::completeLevel(const std::string& name, bool remember) {
    if (remember)
        mPreviousLevel = name;
    for (const LevelInfo& level : mLevels)
        if (pathEquals(level.levelPath, name)) {
            // -1 is the id of a LevelInfo that was never filled in, so it earns no completion.
            if (level.id == -1)
                break;
            completeRecord(level, name);
            return;
        }
    // Not a level path: perhaps the mission's number, read as a stream reads
    // an int (leading blanks, a sign, digits, anything after ignored).
    std::istringstream in(name);
    // "17" or "17abc" gives 17. A path starting with a letter fails to read as a number, so an
    // unknown level goes straight to the log line at the end.
    std::int32_t id = 0;
    if (in >> id)
        for (const LevelInfo& level : mLevels)
            if (level.id == id && id != -1) {
                // The log gets the level's path here, because the name given was only a number.
                completeRecord(level, level.levelPath);
                return;
            }
    debugLog.write("Level ", name, " cannot be matched to a MomMenu enum, so you're not getting credit for it!\n");
}

// Goes through completeLevel, so missions already done are not added twice. Paths outside the
// table only leave a line in the debug log, and the previous level stays as it was.
void MomMenu::completeAll() {
    loadLog.write("All levels are now completed!\n");
    for (const char* path : allLevelPaths)
        completeLevel(path, false);
}

// Writes the count, then each id, then the previous level's name, in the order readSaveState
// expects. For an older version nothing is written and that counts as success, because the reader
// skips the block by the same test.
bool MomMenu::writeSaveState(FileWriteStream& out) const {
    if (out.getVersion() < momMenuSaveVersion)
        return true;
    bool ok = writeValue(out, static_cast<std::uint32_t>(mCompletedLevels.size()));
    // The write stands before "&& ok" so that it still runs after an earlier failure.
    for (std::int32_t id : mCompletedLevels)
        ok = writeValue(out, id) && ok;
    writeString(out, mPreviousLevel);
    return ok;
}

// Everything is read into locals first, so a failure leaves the hub's progress untouched. A save
// from before the block existed succeeds without changing anything.
bool MomMenu::readSaveState(FileReadStream& in) {
    if (in.getVersion() < momMenuSaveVersion)
        return true;
    std::uint32_t count = 0;
    if (!readValue(in, count)) {
        errorLog.write("MomMenu: ", in.name(), ": the level-select progress is cut short\n");
        return false;
    }
    // A shared save may claim any count: it has to fit in what is left.
    if (static_cast<std::int64_t>(count) * 4 > in.bytesLeft()) {
        errorLog.write("MomMenu: ", in.name(), ": ", count, " completed levels do not fit in the file\n");
        return false;
    }
    // The vector takes its full size at once, which is why the count is tested beforehand. That
    // test multiplies in 64 bits: a count of 1073741824 times 4 would wrap to 0 in 32 bits and
    // pass.
    std::vector<std::int32_t> completed(count);
    for (std::int32_t& id : completed)
        if (!readValue(in, id)) {
            errorLog.write("MomMenu: ", in.name(), ": the level-select progress is cut short\n");
            return false;
        }
    std::string previous;
    if (!readStringInto(in, previous)) {
        errorLog.write("MomMenu: ", in.name(), ": the previous level's name is cut short\n");
        return false;
    }
    // From here on nothing can fail, so ids and previous level change together.
    mCompletedLevels = std::move(completed);
    mPreviousLevel = std::move(previous);
    return true;
}

} // namespace zv
