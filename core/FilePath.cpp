#include "core/FilePath.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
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

// Resolves components[i..] below the folder prefix (empty or ending in '/').
// The exact spelling is tried first, then the case-insensitive matches in
// byte order, so that a folder written in two spellings on disk still leads
// to the file whichever spelling holds it.
bool resolveFrom(const std::vector<std::string_view>& components, std::size_t i, std::string& prefix) {
    if (i == components.size())
        return exists(prefix.empty() ? std::string(".") : prefix);
    const std::string_view component = components[i];
    const bool last = i + 1 == components.size();
    const std::size_t keep = prefix.size();
    auto descend = [&](std::string_view name) {
        prefix.resize(keep);
        prefix.append(name);
        if (!last)
            prefix += '/';
        if (resolveFrom(components, i + 1, prefix))
            return true;
        prefix.resize(keep);
        return false;
    };
    if (component == "..")
        return descend(component);
    std::string exact = prefix;
    exact.append(component);
    const bool exactExists = exists(exact);
    if (exactExists && descend(component))
        return true;

    DIR* dir = ::opendir(prefix.empty() ? "." : prefix.c_str());
    if (!dir)
        return false;
    std::vector<std::string> matches;
    while (const dirent* e = ::readdir(dir))
        if (componentEquals(component, e->d_name) && !(exactExists && component == e->d_name))
            matches.emplace_back(e->d_name);
    ::closedir(dir);
    std::sort(matches.begin(), matches.end());
    for (const std::string& name : matches)
        if (descend(name))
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
    if (components.empty() || !resolveFrom(components, 0, prefix))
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

} // namespace zv
