#pragma once
// Start-up: command line, process-wide switches and the base directory.
//
// The platform entry turns the command line into an argument list and calls
// the game's main, which makes the executable's folder the working directory,
// reads the options into the switches below and runs the state machine from
// the start state they choose. The switches are never reset: they survive a
// restart from the console (quit code 2).

#include <functional>
#include <string>

namespace zv {

extern bool lowResTextures;              // "-lowres"
extern bool textureCacheEnabled;         // cleared by "-lowres" and "-nocache"
extern bool autoClose;                   // "-autoclose": quit once the start level loaded
extern std::string makeGunName;          // "-makegun" name
extern bool makeCage;                    // "-makecage": record the level package
extern bool buildTranslation;            // "-buildtranslation"
extern std::string openAutomateInitText; // "-openautomate" text; non-empty = benchmark mode
extern std::string levelToLoad;          // the level-path argument, and later the level chosen anywhere
extern std::string baseDirectory;        // the executable's folder
// "-inputscript" file: core/InputScript.h holds it (inputScriptPath).
// "-fixedstep <seconds>": velk::Kernel::fixedStep (core/Kernel.h).

// Starts a level by path; installed by the entry as the loading state's
// startLevel. Callers only look at the result. Returns false until installed.
extern std::function<bool(const std::string&)> startLevelHook;

constexpr int maxArguments = 32;
extern const char* const programArgumentName;

// Splits a command-line text in place: blank, tab and double quote are
// separators and are overwritten with zero bytes; an argument starts at every
// other character that follows a separator or the start. Quotes never group
// words. Slot 0 receives programArgumentName; arguments fill slots 1 to 31
// (further ones are dropped). Returns the number of slots used.
//
// On Linux the process receives its arguments already split, so the entry
// does not call this; it stays for the callers that split console texts.
int splitCommandLine(char* text, char* argv[maxArguments]);

// Reads the options from argv[1] to argv[argc - 1] into the switches.
void parseOptions(int argc, char* argv[]);

// "LoadingState" with a level path, else "BenchMarkState" in benchmark mode,
// else "MenuState".
std::string chooseStartState();

// Stores the folder of the executable (backslashes turned into '/', cut at the
// last '/') as baseDirectory. A path without '/' stays whole.
void initBaseDirectory(const std::string& executablePath);
// Reads the running executable's path from the system and stores its folder.
void initBaseDirectory();
// Makes baseDirectory the working directory; true on success.
bool enterBaseDirectory();

void toForwardSlashes(std::string& text);
void toLowerCase(std::string& text);
void toNarrow(std::string& out, const std::u16string& wide);
void toWide(std::u16string& out, const std::string& narrow);

} // namespace zv
