#pragma once
// The developer chapter list, "base/level/chapterList.cfg": the levels the
// menu's chapter page offers, one button each.
//
// Plain text, read whole (a zero byte ends it). Blanks and comments ("//" to
// the line end, "/*" to "*/") are skipped before each field. An entry is
// three fields: the name, which runs to the line feed (a carriage return
// before it stays in the name), then the level path and a third word that
// is read and not used, each one blank-separated word:
//
//     // The first chapter
//     Harvest
//     base/level/antietam/antietambc/antietambc.hab   1
//
// Text that ends inside an entry ends the list there; the cut entry is
// dropped.

#include <string>
#include <vector>

namespace zv {

struct ChapterEntry {
    std::string name;      // shown when the level's name has no translation
    std::string levelPath; // handed to the level-start hook
};

std::vector<ChapterEntry> parseChapterList(const std::string& text);

// False when the file does not open (the list is then left empty).
bool readChapterList(const std::string& path, std::vector<ChapterEntry>& entries);

// The file text of the entries, each with its one-based number as the third
// word.
std::string formatChapterList(const std::vector<ChapterEntry>& entries);
// The chapter list of the demo levels the content builder makes.
std::vector<ChapterEntry> demoChapterList();

// The key of a level's translated name: the file name of the path without
// a four-character extension, lower-cased (A-Z only).
// "base/level/trap/trap.hab" gives "trap".
std::string chapterKey(const std::string& levelPath);

} // namespace zv
