#pragma once
// Input scripts: timed key, mouse and console steps played into the input
// translator as if a person pressed them, for headless play tests and the
// frame-rate walk. "-inputscript <file>" names one; the game state and the
// main menu feed it once per frame right after the translator's pump, so its
// keys reach the action maps (and so the player's bindings and the menu's
// focus) exactly as typed keys do.
//
// The file is plain text, one step a line; '#' starts a comment and blank
// lines are skipped:
//
//     # seconds  step
//     0.5   down w            # key name as in controls.cfg: held from here
//     3.0   up w              # ... released
//     3.0   look 240 0        # one frame of mouse motion, in pixels (x, y)
//     4.0   down f12          # mouse buttons have key names too (leftMouse)
//     4.1   up f12
//     9.0   console quit      # a console line, run at once
//
// Times are seconds of play: the clock runs while the game state runs a
// level and while the main menu is up, by the step the world takes (real
// time, each frame capped at the world's longest step), so a walk covers the
// same ground at any frame rate and loading takes none of it. Steps are played in time order (lines with
// equal times in file order); a key pressed and released within one frame
// would never be seen, so a step for a code that already changed this frame
// waits for the next. While a script runs the loading screen does not wait
// for a key. A line that cannot be read gets an error-log line naming the
// file, the line and the fault and is left out; a file that does not open
// gets one and plays nothing. Main thread only.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

class InputTranslator;

struct InputScriptStep {
    enum Kind : std::uint8_t { Key, Look, Command };
    double time = 0.0;
    Kind kind = Key;
    int inputCode = 0; // Key
    float value = 0.0f; // Key: 1 down, 0 up
    int dx = 0;         // Look
    int dy = 0;
    std::string command; // Command: the console line
};

class InputScript {
public:
    // Reads the steps of a script text; name is what error lines call it.
    // False when a line was left out.
    bool parse(std::string_view text, const std::string& name);
    // Reads the file; false when it does not open or a line was left out.
    bool load(const std::string& path);

    // Advances the clock by seconds, pushes the key and look steps now due
    // into the translator's current events and runs the due console lines.
    void feed(InputTranslator& input, double seconds);

    const std::vector<InputScriptStep>& steps() const { return mSteps; }
    double clock() const { return mClock; }
    // Every step was played.
    bool finished() const { return mNext >= mSteps.size(); }

private:
    std::vector<InputScriptStep> mSteps;
    std::size_t mNext = 0;
    double mClock = 0.0;
};

// The script "-inputscript" named (inputScriptPath), loaded on first use;
// null when none was named.
InputScript* activeInputScript();
// Set by "-inputscript"; empty for none.
extern std::string inputScriptPath;

} // namespace zv
