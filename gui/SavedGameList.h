#pragma once
// The saved games the menu offers: the ".sav" files of a folder whose header
// reads, newest first, with what the menu shows for each and the rotating
// save counters the newest files imply.
//
// Kinds (the header's save type): 0 rotating auto save auto<n>.sav, 1 and 5
// quick saves, 2 rotating restart point restart<n>.sav, 3 rotating action
// save action<n>.sav, 4 the action restart point. Kinds 6 and above, and
// headers without a level name or level path, are not listed.
//
// Seeding the counters from the newest file of each series makes the next
// rotating save follow it instead of overwriting it.

#include <optional>
#include <string>
#include <vector>

#include "world/SavedGame.h"

namespace zv {

struct SavedGameEntry {
    std::string path;
    SavedGameHeader header;
};

// What the listed files imply for the save code.
struct SaveListSeeds {
    // The number of the newest file of each series; none when the series has
    // no listed file, and its counter is then left as it is.
    std::optional<int> autoSave;
    std::optional<int> actionSave;
    std::optional<int> restartPoint;
    // An auto save or restart point of the game's final level is listed.
    bool again = false;
};

// The listed entries of folder, newest first. seeds gets the counters.
std::vector<SavedGameEntry> listSavedGames(const std::string& folder, SaveListSeeds* seeds = nullptr);

// The name shown for a level: the translation of "level_name_" + the level
// name lower-cased (A-Z only), else the level name itself.
std::u16string savedGameDisplayName(const SavedGameHeader& header);
// " - " + the save time, then " - " + the kind's label for kinds that have
// one.
std::u16string savedGameDetail(const SavedGameHeader& header);

} // namespace zv
