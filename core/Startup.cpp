/*
 * Turns the command line into process-wide switches, picks the first state from them and finds the
 * folder the game runs in. parseOptions has to run before chooseStartState, which only reads the
 * strings it filled, and initBaseDirectory before enterBaseDirectory, which fails while the folder
 * is empty. The path code converts backslashes first, so its searches need to look for '/' alone.
 */
#include "core/Startup.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "core/InputScript.h"
#include "core/Kernel.h"

namespace zv {

bool lowResTextures = false;
bool textureCacheEnabled = true;
bool autoClose = false;
std::string makeGunName;
bool makeCage = false;
bool buildTranslation = false;
std::string openAutomateInitText;
std::string levelToLoad;
std::string baseDirectory;
// An empty std::function would throw when called; this default lets early callers get a plain
// false.
std::function<bool(const std::string&)> startLevelHook = [](const std::string&) { return false; };

const char* const programArgumentName = "cindervale";

int splitCommandLine(char* text, char* argv[maxArguments]) {
    argv[0] = const_cast<char*>(programArgumentName);
    int count = 1;
    bool afterSeparator = true;
    for (char* p = text; *p; ++p) {
        // The slots point into text, so it must outlive argv. For example, -makegun "a b" fills
        // slots 1 to 3 with -makegun, a and b, and the result is 4.
        if (*p == ' ' || *p == '\t' || *p == '"') {
            *p = '\0';
            afterSeparator = true;
            continue;
        }
        if (afterSeparator && count < maxArguments)
            argv[count++] = p;
        afterSeparator = false;
    }
    return count;
}

namespace {
void setLevelPath(const char* argument) {
    levelToLoad = argument;
    toForwardSlashes(levelToLoad);
    // A path that already holds the folder anywhere, such as an absolute one, is kept; "x/y"
    // becomes "base/level/x/y".
    if (levelToLoad.find("base/level/") == std::string::npos)
        levelToLoad.insert(0, "base/level/");
}
} // namespace

void parseOptions(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        bool hasNext = i + 1 < argc;
        if (std::strcmp(a, "-lowres") == 0) {
            lowResTextures = true;
            textureCacheEnabled = false;
        } else if (std::strcmp(a, "-nocache") == 0) {
            textureCacheEnabled = false;
        } else if (std::strcmp(a, "-autoclose") == 0) {
            autoClose = true;
        } else if (std::strcmp(a, "-makegun") == 0 && hasNext) {
            makeGunName = argv[++i];
        } else if (std::strcmp(a, "-inputscript") == 0 && hasNext) {
            inputScriptPath = argv[++i];
        } else if (std::strcmp(a, "-fixedstep") == 0 && hasNext) {
            // Seconds each frame is given; an unreadable or non-positive
            // value leaves the measured time.
            char* end = nullptr;
            // The value is consumed even when refused, so it is not then read as a level path. The
            // end check refuses trailing text such as "0.02s", and a NaN fails the comparisons.
            const double step = std::strtod(argv[++i], &end);
            if (end && *end == '\0' && step > 0.0 && step <= 1.0)
                velk::Kernel::fixedStep = step;
        } else if (std::strcmp(a, "-makecage") == 0) {
            makeCage = true;
        } else if (std::strcmp(a, "-buildtranslation") == 0) {
            buildTranslation = true;
        } else if (std::strcmp(a, "-openautomate") == 0) {
            // As the last argument it sets nothing.
            if (hasNext)
                openAutomateInitText = argv[++i];
        } else {
            setLevelPath(a);
        }
    }
}

std::string chooseStartState() {
    if (!levelToLoad.empty())
        return "LoadingState";
    if (!openAutomateInitText.empty())
        return "BenchMarkState";
    return "MenuState";
}

void initBaseDirectory(const std::string& executablePath) {
    std::string path = executablePath;
    toForwardSlashes(path);
    auto slash = path.rfind('/');
    if (slash != std::string::npos)
        path.erase(slash);
    baseDirectory = path;
}

void initBaseDirectory() {
    std::error_code error;
    // With the error code a failed read does not throw; the folder becomes empty and
    // enterBaseDirectory then returns false without changing directory.
    auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    initBaseDirectory(error ? std::string() : exe.string());
}

bool enterBaseDirectory() {
    if (baseDirectory.empty())
        return false;
    return ::chdir(baseDirectory.c_str()) == 0;
}

void toForwardSlashes(std::string& text) {
    for (char& c : text)
        if (c == '\\')
            c = '/';
}

void toLowerCase(std::string& text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
}

void toNarrow(std::string& out, const std::u16string& wide) {
    out.clear();
    out.reserve(wide.size());
    // Only the low byte survives: U+0141 becomes 0x41, 'A'.
    for (char16_t c : wide)
        out.push_back(static_cast<char>(c & 0xFF));
}

void toWide(std::u16string& out, const std::string& narrow) {
    out.clear();
    out.reserve(narrow.size());
    // Bytes from 0x80 up are sign-extended on every platform: 0xE9 becomes 0xFFE9, which
    // toNarrow's mask turns back into 0xE9.
    for (char c : narrow)
        out.push_back(static_cast<char16_t>(static_cast<std::int16_t>(static_cast<signed char>(c))));
}

} // namespace zv
