/*
 * Finds files for the engine in three ways: by wildcard in one folder, by a numbered file type, or
 * by walking a folder tree with a name filter. All of them go through readFolder, which reads a
 * folder whole and sorts it, so results come in a repeatable order. The file type functions turn a
 * number into patterns from the fileTypes table and hand each pattern to listDirectory. Found
 * paths are added to the caller's list, which is never cleared here.
 */
#include "core/FileList.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <iostream>
#include <set>
#include <utility>

#include "core/FilePath.h"
#include "core/LogChannel.h"

namespace zv {

namespace {

// A type's number is its row in the table, so a row put in the middle would renumber the types
// after it.
struct FileType {
    const char* pattern;
    const char* description;
};

// Rows 0-27; rows 2 and 5 combine others and hold no pattern of their own.
const FileType fileTypes[] = {
    {"*.tga", "targa image (*.tga)"},
    {"*.pfm", "portable float map (*.pfm)"},
    {nullptr, nullptr},
    {"*.ogg", "ogg vorbis audio (*.ogg)"},
    {"*.wav", "wave audio (*.wav)"},
    {nullptr, nullptr},
    {"*.spt", "SpeedTree tree (*.spt)"},
    {"*.forest", "Zorvane forest brush ( *.forest)"},
    {"*.lit", "Zorvane leaf lighting parameters ( *.lit)"},
    {"*.mesh", "Zorvane mesh (*.mesh)"},
    {"*.obj;*.mesh", "Mesh (*.obj, *.mesh)"},
    {"*.rig", "Zorvane rig (*.rig)"},
    {"*.mat", "Zorvane material (*.mat)"},
    {"*.skel", "Zorvane skeleton (*.skel)"},
    {"*.anim", "Zorvane animation (*.anim)"},
    {"*.alogic", "Zorvane animation logic (*.alogic)"},
    {"*.part", "Zorvane particle emitter (*.part)"},
    {"*.pfx", "Zorvane particle effect (*.pfx)"},
    {"*.eff", "Zorvane effect object (*.eff)"},
    {"*.env", "Zorvane environment (*.env)"},
    {"*.post", "Zorvane post effect (*.post)"},
    {"*.guy", "Zorvane character (*.guy)"},
    {"*.voice", "Zorvane character voice (*.voice)"},
    {"*.joint", "Zorvane joint constraints (*.joint)"},
    {"*.mach", "Zorvane machine (*.mach)"},
    {"*.gun", "Zorvane gun descriptor (*.gun)"},
    {"*.gren", "Zorvane grenade descriptor (*.gren)"},
    {"*.sav", "Cindervale saved game (*.sav)"},
};
// Comes to 28 and follows the table by itself; fileTypePatterns checks type numbers against it.
constexpr unsigned fileTypeCount = sizeof fileTypes / sizeof fileTypes[0];

// Must not be called with 2 or 5: their null pointers cannot be made into strings.
void appendType(unsigned type, std::vector<std::string>& patterns, std::vector<std::string>& descriptions) {
    patterns.emplace_back(fileTypes[type].pattern);
    descriptions.emplace_back(fileTypes[type].description);
}

// Folds only the letters A to Z, by adding 32 ('A' 65 becomes 'a' 97). Other bytes, such as those
// of UTF-8 letters, stay as they are.
inline char fold(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// Names in the order a listing shows them: alphabetical without regard to
// case, exact bytes breaking ties.
bool listingOrder(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Compared as unsigned, so bytes from 128 up sort after ASCII even where char is signed.
        const unsigned char x = static_cast<unsigned char>(fold(a[i]));
        const unsigned char y = static_cast<unsigned char>(fold(b[i]));
        if (x != y)
            return x < y;
    }
    // When one name begins the other, the shorter goes first: "map" before "map2".
    if (a.size() != b.size())
        return a.size() < b.size();
    // Reached only by names that differ in case at most: "Map" goes before "map". Without it, the
    // order of such a pair would be left to the sort.
    return a < b;
}

struct Entry {
    std::string name;
    bool folder;
};

// The entries of a folder (a folder spelled with the wrong letter case is
// found too), "." and ".." included; false when it cannot be read.
bool readFolder(const std::string& folder, std::vector<Entry>& entries) {
    // An empty folder name means the current directory.
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    std::string resolved;
    if (!dir && resolvePathCase(folder, resolved))
        dir = ::opendir(resolved.c_str());
    if (!dir)
        return false;
    // Paths for stat must use the spelling that could be opened, not the one asked for.
    const std::string& base = resolved.empty() ? folder : resolved;
    while (const dirent* e = ::readdir(dir)) {
        bool isFolder = e->d_type == DT_DIR;
        // Some file systems do not report a type, and a link has to be judged by its target. A
        // link to a folder counts as a folder; if stat fails, the entry counts as a file.
        if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
            struct stat info;
            const std::string path = base + "/" + e->d_name;
            isFolder = ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        }
        entries.push_back({e->d_name, isFolder});
    }
    ::closedir(dir);
    // readdir promises no order of its own.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return listingOrder(a.name, b.name); });
    return true;
}

// '*' stands for any run of characters, even none, and '?' for exactly one; letter case is ignored
// and the whole name must match. For "a.tga.tga" with "*.tga", the first ".tga" uses up the
// pattern too early, so the star takes in more characters until the last ".tga" ends both.
bool matchFrom(const char* name, const char* pattern) {
    // Iterative wildcard match with one back-track point for the last '*'.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == '?' || (*pattern && fold(*pattern) == fold(*name))) {
            ++pattern;
            ++name;
        } else if (star) {
            // On a mismatch the last '*' takes one more character of the name and the rest of the
            // pattern is tried again from there.
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    // Stars left at the end match the empty rest of the name.
    while (*pattern == '*')
        ++pattern;
    return *pattern == 0;
}

// Walks one folder and, when recurse is exactly 1, those below it. The filter is plain text to be
// found in the file name, with case respected, not a wildcard; an empty filter takes every file.
void collectInto(const std::string& folder, std::vector<std::string>& list, int recurse,
                 const std::string& filter, std::set<std::pair<dev_t, ino_t>>& visited) {
    std::vector<Entry> entries;
    // An unreadable folder is reported and left out, while the walk goes on with the others.
    if (!readFolder(folder, entries)) {
        std::cout << "error of some kind in directory " << folder << "/*" << std::endl;
        return;
    }
    for (const Entry& e : entries) {
        // Skips hidden entries, and also "." and "..", which would lead the walk back to this
        // folder and up to its parent.
        if (e.name[0] == '.')
            continue;
        const std::string path = folder + "/" + e.name;
        if (!e.folder) {
            if (filter.empty() || e.name.find(filter) != std::string::npos)
                list.push_back(path);
        } else if (recurse == 1) {
            // A folder linked into itself is walked once.
            struct stat info;
            // Device and inode identify a folder whatever path leads to it; insert reports false
            // for one already visited.
            if (::stat(path.c_str(), &info) == 0 && !visited.insert({info.st_dev, info.st_ino}).second)
                continue;
            collectInto(path, list, recurse, filter, visited);
        }
    }
}

} // namespace

bool fileTypePatterns(unsigned type, std::vector<std::string>& patterns,
                      std::vector<std::string>& descriptions) {
    // An unknown number leaves both vectors untouched.
    if (type >= fileTypeCount)
        return false;
    // The combined types give two patterns each, with descriptions at the same index: 2 is tga
    // then pfm, 5 is wav then ogg.
    if (type == 2) {
        appendType(0, patterns, descriptions);
        appendType(1, patterns, descriptions);
    } else if (type == 5) {
        appendType(4, patterns, descriptions);
        appendType(3, patterns, descriptions);
    } else {
        appendType(type, patterns, descriptions);
    }
    return true;
}

bool matchesPattern(const std::string& name, const std::string& pattern) {
    return matchFrom(name.c_str(), pattern.c_str());
}

bool listDirectory(const std::string& folder, std::vector<std::string>& list, const std::string& pattern) {
    const std::string searched = folder + "/" + pattern;
    std::vector<Entry> entries;
    bool found = readFolder(folder, entries);
    if (found) {
        found = false;
        for (const Entry& e : entries) {
            if (!matchesPattern(e.name, pattern))
                continue;
            found = true;
            // Dot names count as found but are not listed. With "*" an empty folder therefore
            // gives true through "." and "..", while with "*.tga" it gives the warning and false.
            // Matching subfolders are listed like files.
            if (e.name[0] != '.')
                list.push_back(folder + "/" + e.name);
        }
    }
    if (!found) {
        warningLog.write("WARNING of some kind listing directory ", searched, "\n",
                         "... or the directory could just be empty, you'll never know.\n");
        return false;
    }
    return true;
}

bool listFilesOfType(const std::string& folder, std::vector<std::string>& list, unsigned type) {
    std::vector<std::string> patterns;
    std::vector<std::string> descriptions;
    // An unknown type lists everything in the folder instead of failing.
    if (!fileTypePatterns(type, patterns, descriptions))
        return listDirectory(folder, list, "*");
    // Results are grouped by pattern: for type 2 all tga names come before the pfm names. The
    // answer is true even when nothing matched.
    for (const std::string& pattern : patterns)
        listDirectory(folder, list, pattern);
    return true;
}

void collectFiles(const std::string& folder, std::vector<std::string>& list, int recurse,
                  const std::string& filter) {
    std::set<std::pair<dev_t, ino_t>> visited;
    struct stat info;
    // The starting folder is marked as visited first, so a link further down that leads back to it
    // is not walked again.
    if (::stat(folder.c_str(), &info) == 0)
        visited.insert({info.st_dev, info.st_ino});
    collectInto(folder, list, recurse, filter, visited);
}

} // namespace zv
