#pragma once
// The engine's console commands: resource reloads, statistics files,
// rendering and sound switches, cheats on the player, removal of level
// objects, lighting presets, a script runner and the bug report.
//
// Each command is one small zv::Function registered by
// EngineConsole::registerFunctions, which the shared load step of the game
// states runs once per process, before the game console's functions (which
// then replace "exit" and "quit") and the middleware example "apex.foo".
//
// Shared rules. A command that acts on the level takes zv::currentLevel and
// answers "no level." without one; one that acts on the player then answers
// "no player." when the level has none. Commands that flip other settings
// ("pause", "screenshotmode") or run a script ("run") type their lines into
// the console, so those are echoed and answered like typed lines and run in
// the same pass, after the command. Failures are replies; nothing throws.
//
// On a level without the objects a command acts on, it answers as an empty
// search does: the AI commands find no NPCs, the effect reload and the
// vegetation commands find nothing cached.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Console.h"
#include "core/Vector.h"

namespace zv {

class Level;
class Object;

// Reads GL errors until none is left; each named one goes to the error log
// under the label. Returns the last code read, 0 when there was none.
std::uint32_t reportGLErrors(const std::string& label);
// The bound framebuffer's status, written to the debug log (and the error
// log for a failed query or an unsupported format).
std::uint32_t reportFramebufferStatus();
// The float a standard stream extracts from the start of the text; 0 when
// there is none.
float parseFloat(const std::string& text);

// The lines of a console script: each ends at a line feed or a carriage
// return, so a CR LF pair gives an empty line between (the console ignores
// it) and a final line break adds nothing.
std::vector<std::string> splitScriptLines(const std::string& text);

// The level's player: its first object of the player kind, or null.
Object* findLevelPlayer(const Level& level);

// The bug report's header: the four texts it is made of.
struct BugReportHeader {
    std::string date;     // month/day/year, UTC, no leading zeros
    std::string time;     // hour:minute, UTC
    std::string level;    // the level's name
    std::string location; // "<x, y, z>"
};
// The report text, lines 1 to 6, for a clock reading in seconds since the
// epoch (UTC); fills the header on the way.
std::string bugReportHeader(BugReportHeader& header, const std::string& levelName, const Vector4& position,
                            std::int64_t utcSeconds);
// Percent-encodes the text in place for a web address query: a line feed
// becomes "%0D%0A" (the form's line break) and every byte outside
// A-Z a-z 0-9 - . _ ~ becomes "%XX", so nothing in a level name can end the
// field or add another one.
void urlEncodeReport(std::string& text);
// Whether the address is a plain http:// or https:// address with a host
// and no blank or control byte.
bool isWebAddress(const std::string& address);
// The bug tracker's entry form, the console variable "bug.tracker". Only an
// http or https address is opened.
extern std::string bugTrackerAddress;
// The tracker's entry-form address with its query carrying the encoded
// report.
std::string bugTrackerRequest(const std::string& encodedReport);
// Hands the address to the desktop's default browser: "xdg-open" found on
// PATH and started with the address as its only argument, no shell between.
// It does not wait for the browser. False, with an error-log line, when it
// could not be started; a failure it reports later is logged then.
bool openWebAddress(const std::string& address);

namespace EngineConsole {

// Every command, its names in their order, the "screenshotres" variable.
void registerFunctions(Console& console);

// --- rendering, resources, sound and statistics ---

class CheckGLFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
};

class LoadFilterFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
};

class PhysicsVersionFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
};

class ReloadFiltersFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
};

class ReloadTexFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
    std::string help() override;
};

class SoundVolumeFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
    std::string help() override;
};

class ScreenShotModeFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
    bool active = false;
};

class PlayTimeFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
};

class VRDConnectFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
};

class VRDDisconnectFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
};

// Ends the process at once with code 0.
class KillFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
    std::string help() override;
};

class PauseFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
    std::string help() override;
    bool paused = false;
};

class SaveMemStatsFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
};

class CRTDebugFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
};

class ReloadSoundsFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
    std::string help() override;
};

class GraphicsSettingsFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
};

class ComputeLeafOcclusionVolumesFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
};

class PerfHUDReset : public Function {
public:
    std::string execute(const std::string& arguments) override;
};

// "perf.print": the performance display's rows as text, for a benchmark run
// to read: the frame rate, then each shown region's time per frame (the
// display's last average) in milliseconds and its share of the frame.
class PerfHUDPrint : public Function {
public:
    std::string execute(const std::string& arguments) override;
};

class CrashFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
};

class BuildCharacterTable : public Function {
public:
    std::string execute(const std::string& arguments) override;
};

class RunScriptFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
};

// --- debugging, cheats and the world ---

class UpdateLoopStatsFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
};

class RagdollTest : public Function {
public:
    std::string execute(const std::string& arguments) override;
};

class KillClassFunction : public Function {
public:
    explicit KillClassFunction(std::int32_t kind) : kind(kind) {}
    std::string execute(const std::string& arguments) override;
    std::int32_t kind;
};

class RandomSpecialFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
};

class PrintPositionFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
};

class DeleteFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
};

class ClearClassFunction : public Function {
public:
    explicit ClearClassFunction(std::int32_t kind) : kind(kind) {}
    std::string execute(const std::string& arguments) override;
    std::int32_t kind;
};

class ClearDeadFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
    std::string help() override;
};

class ClearGrassFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
};

class ToggleFrustumUpdateFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
    std::string help() override;
};

class AmmoCheatFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
};

class GunsCheatFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
    std::string help() override;
};

class ReloadGunsFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
};

class UpgradeGunsFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
};

class SetUpgradePointsFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
};

class HealthCheatFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
    std::string help() override;
};

class TeleportFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
};

class RollCreditsFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
};

class FloodFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
    std::string help() override;
};

class CheatLevelSelectFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
};

class CheatLevelCompleteFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
};

class EnvironmentFunction : public Function {
public:
    explicit EnvironmentFunction(std::string path) : environmentPath(std::move(path)) {}
    std::string execute(const std::string& arguments) override;
    std::string help() override;
    std::string environmentPath;
};

class SoundFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
};

class PlaySoundFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
    std::string help() override;
};

class SoundTrim : public Function {
public:
    std::string execute(const std::string& arguments) override;
};

class GuyFileFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
};

// --- the bug report ---

class BugReportFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
};

} // namespace EngineConsole

namespace ApexConsole {

// "apex.foo": replies "bar".
class ExampleFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
};

void registerFunctions(Console& console);

} // namespace ApexConsole

} // namespace zv
