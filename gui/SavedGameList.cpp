/*
 * Builds the load menu's list: finds the save files of a folder, reads their headers, drops those
 * it cannot offer and sorts the rest by save time. The rotating counters are then taken from the
 * sorted list, so that step relies on the sort having run. Two further functions turn a header
 * into the texts shown for it.
 */
#include "gui/SavedGameList.h"

#include <algorithm>

#include "core/FileList.h"
#include "core/FilePath.h"
#include "core/Startup.h"
#include "core/TextTokens.h"
#include "core/Translation.h"

namespace zv {

namespace {

// The file-type number whose pattern is "*.sav".
unsigned savedGameFileType() {
    // The vectors are emptied between types so that a type without patterns cannot match on those
    // of the type before. The last pattern of a type is the one compared.
    std::vector<std::string> patterns, descriptions;
    for (unsigned type = 0; fileTypePatterns(type, patterns, descriptions); ++type) {
        if (!patterns.empty() && patterns.back() == "*.sav")
            return type;
        patterns.clear();
        descriptions.clear();
    }
    // The largest unsigned value stands for no match.
    return ~0u;
}

std::string lowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The series number in a rotating save's file name: what follows the
// series prefix, before the ".sav".
int seriesNumber(const std::string& path, const std::string& prefix) {
    // With the prefix "auto", "saves/auto12.sav" becomes "auto12.sav", then "auto12", then 12. The
    // prefix's length alone is used, so the caller must pick the prefix that fits the save type.
    const std::size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.size() >= 4)
        name.resize(name.size() - 4);
    return toInt(name.size() > prefix.size() ? std::string_view(name).substr(prefix.size())
                                             : std::string_view());
}

bool isFinalLevel(const SavedGameHeader& header) {
    return lowerAscii(header.levelName) == "motherhubendgame";
}

} // namespace

std::vector<SavedGameEntry> listSavedGames(const std::string& folder, SaveListSeeds* seeds) {
    std::vector<std::string> paths;
    listFilesOfType(folder, paths, savedGameFileType());
    std::vector<SavedGameEntry> entries;
    for (const std::string& path : paths) {
        SavedGameEntry entry{path, SavedGameHeader()};
        // A header that does not read whole leaves nothing of itself behind.
        SavedGameHeader read;
        if (readSaveHeader(read, path))
            entry.header = read;
        const SavedGameHeader& h = entry.header;
        // h refers into entry, so it must not be read once entry has been moved into the list.
        if (h.saveType >= 0 && h.saveType < 6 && !h.levelName.empty() && !h.levelPath.empty())
            entries.push_back(std::move(entry));
    }
    // Being stable, the sort keeps saves with equal times in the order the folder gave them.
    std::stable_sort(entries.begin(), entries.end(), [](const SavedGameEntry& a, const SavedGameEntry& b) {
        return a.header.saveTime > b.header.saveTime;
    });
    if (seeds) {
        *seeds = SaveListSeeds();
        // Newest come first, so the first file of a series sets its counter and older ones leave
        // it: a newer auto7.sav wins over an older auto9.sav. The test asks whether a number is
        // held, so a stored 0 counts as set.
        for (const SavedGameEntry& e : entries) {
            switch (e.header.saveType) {
            case 0:
                if (!seeds->autoSave)
                    seeds->autoSave = seriesNumber(e.path, "auto");
                seeds->again = seeds->again || isFinalLevel(e.header);
                break;
            case 2:
                if (!seeds->restartPoint)
                    seeds->restartPoint = seriesNumber(e.path, "restart");
                seeds->again = seeds->again || isFinalLevel(e.header);
                break;
            case 3:
                if (!seeds->actionSave)
                    seeds->actionSave = seriesNumber(e.path, "action");
                break;
            default:
                break;
            }
        }
    }
    return entries;
}

std::u16string savedGameDisplayName(const SavedGameHeader& header) {
    std::u16string name = getTranslation(messageTable, "level_name_" + lowerAscii(header.levelName));
    if (name.empty())
        toWide(name, header.levelName);
    return name;
}

std::u16string savedGameDetail(const SavedGameHeader& header) {
    std::u16string detail, time;
    toWide(time, header.timeText());
    detail = u" - " + time;
    const char* label = nullptr;
    // Kind 0 has no label, so its detail ends after the time.
    switch (header.saveType) {
    case 1:
    case 5:
        label = "menu_loadgame_quick_save";
        break;
    case 2:
        label = "menu_loadgame_beginning";
        break;
    case 3:
    case 4:
        label = "menu_loadgame_action";
        break;
    default:
        break;
    }
    if (label)
        detail += u" - " + getTranslation(messageTable, label);
    return detail;
}

} // namespace zv
