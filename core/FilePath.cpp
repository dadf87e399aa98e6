#include "core/FilePath.h"

#include <dirent.h>
#include <sys/stat.h>

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace zv {

namespace {

inline char foldPathChar(char c) {
    if (c >= 'A' && c <= 'Z')
        return static_cast<char>(c + 32);
    if (c == '\\')
        return '/';
    return c;
}

bool componentEquals(std::string_view a, const char* b) {
    for (char c : a) {
        if (*b == 0 || foldPathChar(c) != foldPathChar(*b))
            return false;
        ++b;
    }
    return *b == 0;
}

bool exists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

} // namespace

bool pathEquals(const char* a, const char* b) {
    if (!a || !b)
        return false;
    for (; *a && *b; ++a, ++b)
        if (foldPathChar(*a) != foldPathChar(*b))
            return false;
    return *a == *b;
}

bool pathEquals(const std::string& a, const char* b) {
    return pathEquals(a.c_str(), b);
}

bool pathEquals(const std::string& a, const std::string& b) {
    return pathEquals(a.c_str(), b.c_str());
}

namespace {

// Folder listings kept for the run. A missing file (a mesh without its rig
// sidecar, say) otherwise costs a read of every folder on its path, each
// time. A listing is used only while the folder's modification time is the
// one it was read at: creating, renaming or deleting an entry (the game
// writing a cache, a save or its settings) changes that time. A listing read
// within the same clock tick as the folder's last change is not kept, since a
// change later in that tick could leave the time as it was.
struct FolderListing {
    timespec modified{};
    std::vector<std::string> names;
};

// Folders are known by device and inode, so that the same folder reached by
// another path (or relative to another working folder) is one entry.
struct FolderKey {
    dev_t device;
    ino_t inode;
    bool operator==(const FolderKey&) const = default;
};

struct FolderKeyHash {
    std::size_t operator()(const FolderKey& k) const {
        return std::hash<std::uint64_t>()(std::uint64_t(k.inode) * 0x9e3779b97f4a7c15ull ^ std::uint64_t(k.device));
    }
};

struct ListingCache {
    std::mutex mutex;
    std::unordered_map<FolderKey, FolderListing, FolderKeyHash> folders;
};

ListingCache& listingCache() {
    static ListingCache cache;
    return cache;
}

// Plenty for a game's data; past it the cache starts over.
constexpr std::size_t maxCachedFolders = 4096;

bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool earlier(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

void collectMatches(const std::vector<std::string>& names, std::string_view component, bool exactExists,
                    std::vector<std::string>& matches) {
    for (const std::string& name : names)
        if (componentEquals(component, name.c_str()) && !(exactExists && component == name))
            matches.push_back(name);
}

// The names in folder that equal component without regard to case (the exact
// spelling left out when exactExists). False when the folder cannot be read.
// known is the folder's stat when the caller has it already.
bool folderMatches(const std::string& folder, const struct stat* known, std::string_view component,
                   bool exactExists, std::vector<std::string>& matches) {
    struct stat info;
    if (known)
        info = *known;
    else if (::stat(folder.c_str(), &info) != 0)
        return false;
    if (!S_ISDIR(info.st_mode))
        return false;
    const FolderKey key{info.st_dev, info.st_ino};
    ListingCache& cache = listingCache();
    {
        std::lock_guard<std::mutex> lock(cache.mutex);
        const auto found = cache.folders.find(key);
        if (found != cache.folders.end()) {
            if (sameTime(found->second.modified, info.st_mtim)) {
                collectMatches(found->second.names, component, exactExists, matches);
                return true;
            }
            cache.folders.erase(found);
        }
    }
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return false;
    FolderListing listing;
    listing.modified = info.st_mtim;
    while (const dirent* e = ::readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            listing.names.emplace_back(e->d_name);
    ::closedir(dir);
    collectMatches(listing.names, component, exactExists, matches);
    if (earlier(info.st_mtim, now)) {
        std::lock_guard<std::mutex> lock(cache.mutex);
        if (cache.folders.size() >= maxCachedFolders)
            cache.folders.clear();
        cache.folders[key] = std::move(listing);
    }
    return true;
}

// Resolves components[i..] below the folder prefix (empty or ending in '/').
// The exact spelling is tried first, then the case-insensitive matches in
// byte order, so that a folder written in two spellings on disk still leads
// to the file whichever spelling holds it. prefixInfo is the prefix's stat
// when the caller has just made it (each path is asked of the system once).
bool resolveFrom(const std::vector<std::string_view>& components, std::size_t i, std::string& prefix,
                 const struct stat* prefixInfo) {
    if (i == components.size())
        return prefixInfo || exists(prefix.empty() ? std::string(".") : prefix);
    const std::string_view component = components[i];
    const bool last = i + 1 == components.size();
    const std::size_t keep = prefix.size();
    auto descend = [&](std::string_view name, const struct stat* info) {
        prefix.resize(keep);
        prefix.append(name);
        if (!last)
            prefix += '/';
        if (resolveFrom(components, i + 1, prefix, info))
            return true;
        prefix.resize(keep);
        return false;
    };
    if (component == "..")
        return descend(component, nullptr);
    std::string exact = prefix;
    exact.append(component);
    struct stat exactInfo;
    const bool exactExists = ::stat(exact.c_str(), &exactInfo) == 0;
    if (exactExists && descend(component, &exactInfo))
        return true;

    std::vector<std::string> matches;
    if (!folderMatches(prefix.empty() ? std::string(".") : prefix, prefixInfo, component, exactExists, matches))
        return false;
    std::sort(matches.begin(), matches.end());
    for (const std::string& name : matches)
        if (descend(name, nullptr))
            return true;
    return false;
}

} // namespace

bool resolvePathCase(std::string_view path, std::string& resolved) {
    resolved.clear();
    if (path.empty())
        return false;
    std::vector<std::string_view> components;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view component = path.substr(start, end - start);
        // Empty components ("a//b", a trailing slash) and "." change nothing.
        if (!component.empty() && component != ".")
            components.push_back(component);
        start = end + 1;
    }
    std::string prefix = path[0] == '/' || path[0] == '\\' ? "/" : "";
    if (components.empty() || !resolveFrom(components, 0, prefix, nullptr))
        return false;
    resolved = std::move(prefix);
    return true;
}

namespace {

// A folder opens as a file on Linux and then reads nothing; refuse it.
std::FILE* openRegularFile(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return nullptr;
    struct stat info;
    if (::fstat(::fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

} // namespace

std::FILE* openFileForReading(const char* path) {
    if (!path || !*path)
        return nullptr;
    if (std::FILE* file = openRegularFile(path))
        return file;
    std::string resolved;
    if (!resolvePathCase(path, resolved) || resolved == path)
        return nullptr;
    return openRegularFile(resolved.c_str());
}

bool isInsideGameRoot(std::string_view path) {
    if (path.empty() || path[0] == '/' || path[0] == '\\' || (path.size() > 1 && path[1] == ':'))
        return false;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = path.size();
        if (path.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace zv
