/*
 * Checks a source tree by its text alone: include lines in .h and .cpp files and library calls in
 * CMakeLists.txt files are matched with regular expressions and held against an order of folders.
 * check() walks the folders named in the rules, hands the files directly inside them to
 * checkSource or checkBuildFile, and then reads a few build files outside the libraries. Both add
 * their messages to one shared vector, so a fault does not stop the run. Folders are compared
 * through the numbers layerOf gives them, where a smaller number is lower in the stack.
 */
#include "LayeringCheck.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

namespace layering {

namespace {

namespace fs = std::filesystem;

// The layer a folder belongs to: engine layers count from 0, the game is
// above them all; -1 for folders that are no library.
int layerOf(const std::string& folder, const Rules& rules) {
    for (std::size_t i = 0; i < rules.engine.size(); ++i)
        if (rules.engine[i] == folder)
            return static_cast<int>(i);
    // Game folders share one number, the count of engine folders: with five engine folders each is
    // 5, so none ranks above another.
    for (const std::string& game : rules.game)
        if (game == folder)
            return static_cast<int>(rules.engine.size());
    return -1;
}

// The library folder an include path names: the longest known folder that
// is a prefix of its directory ("scene/Room.h" is scene, not
// render). Empty for a bare file name.
std::string folderOfInclude(const std::string& include, const Rules& rules) {
    const std::size_t slash = include.rfind('/');
    if (slash == std::string::npos)
        return {};
    const std::string directory = include.substr(0, slash);
    std::string best;
    auto consider = [&](const std::string& folder) {
        // The added slash keeps the match to whole path components: "render" matches "render" and
        // "render/x" but not "renderer". A longer match replaces a shorter one, so the order of
        // the rules does not matter here.
        if ((directory == folder || directory.rfind(folder + "/", 0) == 0) && folder.size() > best.size())
            best = folder;
    };
    for (const std::string& f : rules.engine)
        consider(f);
    for (const std::string& f : rules.game)
        consider(f);
    // With no known folder the first component stands in: "tests/support/Fake.h" gives "tests".
    // Not being empty, it is told apart from a bare file name, and layerOf then answers -1 for it.
    if (best.empty())
        return directory.substr(0, directory.find('/'));
    return best;
}

// Expects a layer of 0 or more, since a negative one would become a huge index; checkSource drops
// targets of -1 before it asks for a name.
std::string layerName(int layer, const Rules& rules) {
    if (layer < static_cast<int>(rules.engine.size()))
        return rules.engine[static_cast<std::size_t>(layer)];
    return "the game";
}

bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// System headers of the libraries that only platform/ may include.
bool isPlatformLibraryHeader(const std::string& header) {
    // These are prefixes, not whole names: "SDL" covers both "SDL.h" and "SDL2/SDL.h".
    for (const char* prefix :
         {"SDL", "AL/", "vorbis/", "ogg/", "bullet/", "btBullet", "BulletCollision/", "BulletDynamics/",
          "LinearMath/", "libavformat/", "libavcodec/", "libavutil/", "libswscale/", "libswresample/"})
        if (startsWith(header, prefix))
            return true;
    return false;
}

bool isGLLoaderHeader(const std::string& header) {
    return startsWith(header, "epoxy/") || startsWith(header, "GL/");
}

// Expects layer to be the number of folder. Includes in angle brackets are judged by the system
// library they name, quoted ones by their layer, and a line gives at most one fault.
void checkSource(const fs::path& root, const fs::path& file, const std::string& folder, int layer,
                 const Rules& rules, std::vector<std::string>& faults) {
    std::ifstream in(file);
    // The generic form has forward slashes on every platform, which the comparison with
    // "render/GL.h" below relies on.
    const std::string relative = fs::relative(file, root).generic_string();
    // Spaces may stand around the #, so "#  include" counts, while a line that begins with // does
    // not match. Group 1 is the opening mark, which tells the two kinds of include apart, and
    // group 2 is the path.
    static const std::regex includeLine(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::string line;
    int number = 0;
    const int gameLayer = static_cast<int>(rules.engine.size());
    while (std::getline(in, line)) {
        ++number;
        std::smatch match;
        if (!std::regex_search(line, match, includeLine))
            continue;
        const std::string header = match[2];
        const std::string where = relative + ":" + std::to_string(number) + ": ";
        if (match[1] == "<") {
            if (isPlatformLibraryHeader(header) && folder != "platform")
                faults.push_back(where + "<" + header + "> belongs behind platform/");
            else if (isGLLoaderHeader(header) && relative != "render/GL.h")
                faults.push_back(where + "<" + header + "> is reached through render/GL.h");
            continue;
        }
        const std::string target = folderOfInclude(header, rules);
        if (target.empty())
            continue; // a header beside the file
        const int targetLayer = layerOf(target, rules);
        if (targetLayer < 0) {
            faults.push_back(where + "\"" + header + "\" is not library code");
            continue;
        }
        // With platform, core, render as 0, 1, 2, a file in core that includes render is a fault
        // (2 > 1), while one in render may include core or render itself.
        if (layer == gameLayer || targetLayer <= layer)
            continue;
        faults.push_back(where + "\"" + header + "\" runs against the order: " + layerName(layer, rules) +
                         " may not use " + layerName(targetLayer, rules));
    }
}

// Whether a folder holds C++ sources anywhere below it.
bool holdsSources(const fs::path& directory) {
    std::error_code error;
    for (fs::recursive_directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        const std::string extension = it->path().extension().string();
        if (it->is_regular_file() && (extension == ".h" || extension == ".cpp"))
            return true;
    }
    return false;
}

// The library name of an engine folder: its last component.
std::string libraryName(const std::string& folder) {
    const std::size_t slash = folder.rfind('/');
    return slash == std::string::npos ? folder : folder.substr(slash + 1);
}

void checkBuildFile(const fs::path& root, const fs::path& file, const Rules& rules,
                    std::vector<std::string>& faults) {
    std::ifstream in(file);
    const std::string relative = fs::relative(file, root).generic_string();
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.find("LINK_GROUP") != std::string::npos)
        faults.push_back(relative + ": links libraries as a group");
    // The arguments run to the first closing parenthesis and may span several lines, which is why
    // the file is read whole and not line by line.
    static const std::regex libraryCall(R"(cindervale_library\(\s*([A-Za-z_]+)([^)]*)\))");
    for (std::sregex_iterator it(text.begin(), text.end(), libraryCall), end; it != end; ++it) {
        const std::string name = (*it)[1];
        int layer = -1;
        for (std::size_t i = 0; i < rules.engine.size(); ++i)
            if (libraryName(rules.engine[i]) == name)
                layer = static_cast<int>(i);
        // The library named first is no engine folder, so its links are not judged; this is how
        // game libraries pass.
        if (layer < 0)
            continue;
        std::istringstream words((*it)[2].str());
        std::string word;
        while (words >> word) {
            // Words that name no engine folder, such as Threads::Threads, match nothing and pass.
            // In cindervale_library(anim render scene core) with anim as 3, render (2) and core
            // (1) pass and scene (4) is reported.
            for (std::size_t i = 0; i < rules.engine.size(); ++i)
                if (libraryName(rules.engine[i]) == word && static_cast<int>(i) >= layer && word != name)
                    faults.push_back(relative + ": " + name + " links " + word + ", which is not below it");
        }
    }
}

} // namespace

std::vector<std::string> check(const fs::path& root, const Rules& rules) {
    std::vector<std::string> faults;
    std::vector<std::string> folders = rules.engine;
    folders.insert(folders.end(), rules.game.begin(), rules.game.end());
    for (const std::string& folder : folders) {
        // Every library is a top-level folder, so that the folders a reader
        // sees are the layers: a library nested in another's folder would
        // stand where its parent's layer is.
        if (folder.find('/') != std::string::npos)
            faults.push_back(folder + ": a library's folder is not top-level");
        const fs::path directory = root / folder;
        // A folder the rules name but the tree lacks is passed over, though its name has already
        // been checked above.
        if (!fs::is_directory(directory))
            continue;
        const int layer = layerOf(folder, rules);
        std::vector<fs::path> files;
        // Only direct entries are read. Sources deeper down are not checked line by line; the
        // subfolder that holds them is itself the fault.
        for (const auto& entry : fs::directory_iterator(directory)) {
            if (entry.is_regular_file())
                files.push_back(entry.path());
            else if (entry.is_directory() && holdsSources(entry.path()))
                faults.push_back(fs::relative(entry.path(), root).generic_string() +
                                 ": sources in a folder nested inside the library " + folder);
        }
        // A directory iterator gives its entries in no fixed order; sorting keeps the faults found
        // in files in the same order from run to run.
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            const std::string extension = file.extension().string();
            if (extension == ".h" || extension == ".cpp")
                checkSource(root, file, folder, layer, rules, faults);
            else if (file.filename() == "CMakeLists.txt")
                checkBuildFile(root, file, rules, faults);
        }
    }
    for (const fs::path& top :
         {root / "CMakeLists.txt", root / "tests" / "CMakeLists.txt", root / "tools" / "CMakeLists.txt",
          root / "app" / "CMakeLists.txt", root / "bench" / "CMakeLists.txt"})
        if (fs::is_regular_file(top))
            checkBuildFile(root, top, rules, faults);
    return faults;
}

} // namespace layering
