/*
 * Reads, writes and supplies the developer chapter list as text. readChapterList loads a file
 * whole and hands it to parseChapterList; formatChapterList writes entries back in the same
 * three-field layout, and chapterKey works on a level path alone. No state is kept between calls.
 */
#include "gui/ChapterList.h"

#include <sstream>

#include "core/Stream.h"
#include "core/TextTokens.h"

namespace zv {

std::vector<ChapterEntry> parseChapterList(const std::string& text) {
    std::vector<ChapterEntry> entries;
    // Without a zero byte find returns npos, and substr then takes the whole text.
    std::istringstream in(text.substr(0, text.find('\0')));
    while (in) {
        ChapterEntry entry;
        skipWhitespaceAndComments(in);
        std::getline(in, entry.name, '\n');
        if (entry.name.empty())
            break;
        std::string third;
        skipWhitespaceAndComments(in);
        if (!(in >> entry.levelPath) || entry.levelPath.empty())
            break;
        skipWhitespaceAndComments(in);
        if (!(in >> third) || third.empty())
            break;
        skipWhitespaceAndComments(in);
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool readChapterList(const std::string& path, std::vector<ChapterEntry>& entries) {
    entries.clear();
    FileReadStream in(path);
    if (!in.isOpen())
        return false;
    std::string text;
    readStringInto(in, text);
    in.close();
    entries = parseChapterList(text);
    return true;
}

std::string formatChapterList(const std::vector<ChapterEntry>& entries) {
    std::string text = "// The chapters: a name, the level file and the chapter number.\n";
    int number = 0;
    // The number is raised before it is printed, so the first entry gets 1.
    for (const ChapterEntry& e : entries)
        text += e.name + "\n" + e.levelPath + " " + std::to_string(++number) + "\n";
    return text;
}

std::vector<ChapterEntry> demoChapterList() {
    return {{"The Depot", "base/level/demo/depot/depot.hab"},
            {"The Ridge", "base/level/demo/ridge/ridge.hab"}};
}

std::string chapterKey(const std::string& levelPath) {
    std::string key = levelPath;
    // Paths of three characters or fewer have no extension to drop.
    if (key.size() >= 4 && key[key.size() - 4] == '.')
        key.resize(key.size() - 4);
    // The extension goes first, then the directories: "base/level/demo/depot/depot.hab" becomes
    // "base/level/demo/depot/depot" and then "depot". A path without a slash is kept whole.
    const std::size_t slash = key.find_last_of('/');
    if (slash != std::string::npos)
        key.erase(0, slash + 1);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return key;
}

} // namespace zv
