// The engine commands that look after the program's own machinery: the GL
// check, sound filters and post-effect files, the reloads, the master volume,
// statistics files, the quality preset, the pause and screenshot switches,
// the play clock, the script runner and the ways of ending the process.

#include "states/EngineConsole.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>

#include "core/FilePath.h"
#include "core/LogChannel.h"
#include "core/PerfHUD.h"
#include "core/Stream.h"
#include "core/TextTokens.h"
#include "core/Translation.h"
#include "states/GameState.h"
#include "render/GL.h"
#include "nature/TreeModel.h"
#include "render/RenderOptions.h"
#include "render/Texture.h"
#include "render/TextureCache.h"
#include "sound/SoundDevice.h"
#include "sound/SoundFilter.h"

namespace zv {

namespace {

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// Types the line into the console and submits it, as a user would.
void typeLine(const std::string& line) {
    // Going through the input line gives commands the console's own parsing, so callers below can
    // change variables by name without knowing who owns them. No result comes back to the caller.
    Console& console = Console::instance();
    console.setInputLine(line);
    console.submitInput();
}

constexpr const char* soundStatsFile = "engine_soundstats.txt";
constexpr const char* videoStatsFile = "engine_vidstats.txt";

} // namespace

// Drains the pending OpenGL errors, since several can be waiting at once, and returns the last
// one, or 0 for none. With 0x0500 and then 0x0502 pending, both are logged and 0x0502 is returned.
// A code outside the table is returned without a log line.
std::uint32_t reportGLErrors(const std::string& label) {
    static const struct {
        GLenum code;
        const char* text;
    } names[] = {{0x0500, "GL_INVALID_ENUM!"},     {0x0501, "GL_INVALID_VALUE!"},
                 {0x0502, "GL_INVALID_OPERATION!"}, {0x0503, "GL_STACK_OVERFLOW!"},
                 {0x0504, "GL_STACK_UNDERFLOW!"},   {0x0505, "GL_OUT_OF_MEMORY!"},
                 {0x8031, "GL_TABLE_TOO_LARGE!"}};
    std::uint32_t last = 0;
    // A lost context answers every query with an error; the bound keeps the
    // loop finite then.
    for (int i = 0; i < 64; ++i) {
        const GLenum error = glGetError();
        if (error == GL_NO_ERROR)
            break;
        last = error;
        for (const auto& n : names)
            if (n.code == error)
                errorLog.write("OpenGL error ", label, "\n\t", n.text, "\n");
    }
    return last;
}

// Logs the state of the bound framebuffer and returns the raw status, which the caller compares
// with the complete value. Every result goes to the debug log; a failed check and an unsupported
// setup go to the error log as well.
std::uint32_t reportFramebufferStatus() {
    const GLenum status = glCheckFramebufferStatus(0x8D40);
    switch (status) {
    // OpenGL returns 0 when the check itself raised an error, so this is not a framebuffer status.
    case 0:
        errorLog.write("GL_FRAMEBUFFER_STATUS_ERROR\n");
        debugLog.write("GL_FRAMEBUFFER_STATUS_ERROR\n");
        break;
    case 0x8CD5:
        debugLog.write("GL_FRAMEBUFFER_COMPLETE\n");
        break;
    case 0x8CD6:
        debugLog.write("GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT\n");
        break;
    case 0x8CD7:
        debugLog.write("GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT\n");
        break;
    case 0x8CD9:
        debugLog.write("GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT\n");
        break;
    case 0x8CDA:
        debugLog.write("GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT\n");
        break;
    case 0x8CDB:
        debugLog.write("GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT\n");
        break;
    case 0x8CDC:
        debugLog.write("GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT\n");
        break;
    case 0x8CDD:
        errorLog.write("GL_FRAMEBUFFER_UNSUPPORTED\n");
        debugLog.write("GL_FRAMEBUFFER_UNSUPPORTED\n");
        break;
    default:
        debugLog.write("unknown status");
        break;
    }
    return status;
}

float parseFloat(const std::string& text) {
    // Reads a leading number and ignores what follows a space: "0.5 loud" gives 0.5. Empty text or
    // text that is no number gives 0. The decimal mark follows the global C++ locale.
    std::istringstream in(text);
    float value = 0.0f;
    in >> value;
    return value;
}

std::vector<std::string> splitScriptLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t offset = 0;
    while (offset < text.size()) {
        // Either character ends a line, so a Windows line end also yields an empty line: "a\r\nb"
        // becomes "a", "" and "b". A final line end adds nothing, since the offset then equals the
        // size and the loop stops; "a\n" gives just "a".
        const std::size_t end = text.find_first_of("\r\n", offset);
        lines.push_back(text.substr(offset, end == std::string::npos ? std::string::npos : end - offset));
        if (end == std::string::npos)
            break;
        offset = end + 1;
    }
    return lines;
}

namespace EngineConsole {

// Logs which texture targets are enabled on each image unit, then combines the error and
// framebuffer checks into one of four replies.
std::string CheckGLFunction::execute(const std::string&) {
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    static const struct {
        GLenum target;
        const char* label;
    } targets[] = {{GL_TEXTURE_1D, "\t1d: "},
                   {GL_TEXTURE_2D, "\t2d: "},
                   {GL_TEXTURE_3D, "\t3d: "},
                   {0x84F5, "\trect: "},
                   {0x8513, "\tcube: "}};
    for (GLint i = 0; i < units; ++i) {
        setActiveTextureUnit(GL_TEXTURE0 + static_cast<std::uint32_t>(i));
        debugLog.write("Channel: ", i, "\n");
        for (const auto& t : targets)
            debugLog.write(t.label, glIsEnabled(t.target) ? 1 : 0, "\n");
    }
    // Runs after the unit loop, so errors raised by the loop's own queries count along with those
    // still pending from earlier drawing.
    const std::uint32_t errors = reportGLErrors("check-gl:");
    const std::uint32_t status = reportFramebufferStatus();
    // The same value that reportFramebufferStatus logs as complete; any other status counts as
    // incomplete.
    const bool complete = status == 0x8CD5;
    if (!errors)
        return complete ? "no openGL problems found" : "caught an incomplete framebuffer";
    return complete ? "caught openGL errors" : "caught openGL errors and an incomplete framebuffer";
}

std::string LoadFilterFunction::execute(const std::string& arguments) {
    // The argument is tried as a path first and only on failure as a name in the filter folder, so
    // "cave.txt" can stand for "base/sound/filter/cave.txt".
    if (setSoundFilter(arguments) || setSoundFilter("base/sound/filter/" + arguments))
        return "sound filter loaded";
    return "failed to load sound filter file " + quoted(arguments);
}

std::string PhysicsVersionFunction::execute(const std::string&) {
    return "PhysX version 2.8.1";
}

std::string ReloadFiltersFunction::execute(const std::string&) {
    soundFilterManager.reloadAll();
    return "done.";
}

std::string ReloadTexFunction::execute(const std::string&) {
    reloadAllTextures();
    return "done.";
}

std::string ReloadTexFunction::help() {
    return "Reload all textures from disk";
}

std::string SoundVolumeFunction::execute(const std::string& arguments) {
    // Without an argument the command reports: help here returns the current volume and not a
    // usage text.
    if (arguments.empty())
        return help();
    // Text that is no number parses as 0 and so sets the volume to 0.
    setMasterVolume(parseFloat(arguments));
    return "World Sound Volume Set: " + arguments;
}

std::string SoundVolumeFunction::help() {
    std::ostringstream out;
    out << "World Sound Volume: " << getMasterVolume();
    return out.str();
}

std::string ScreenShotModeFunction::execute(const std::string&) {
    // The switch is kept in the object, so the same command turns the mode on and off.
    active = !active;
    if (active) {
        // The three variables are set to fixed values both ways. Leaving the mode does not bring
        // back what they held before, so a god mode switched on earlier is off afterwards.
        typeLine("set render.gui 0");
        typeLine("set god 1");
        typeLine("set player.ghost 1");
        return "Screenshot mode enabled.\nYour resolution is [" + toString(screenshotWidth) +
               "], you can change it with 'set screenshotres x' (maximum is 4096)";
    }
    typeLine("set render.gui 1");
    typeLine("set god 0");
    typeLine("set player.ghost 0");
    return "\nScreenshot mode disengaged";
}

std::string PlayTimeFunction::execute(const std::string&) {
    // Hours and minutes are taken off in turn and the rest is cut to whole seconds. For 3725.5
    // seconds that is 1 hour, leaving 125.5, then 2 minutes, leaving 5.5, printed as "1:2:5"
    // without leading zeros.
    float t = static_cast<float>(getGameTime());
    const int hours = static_cast<int>(t / 3600.0f);
    t -= 3600.0f * static_cast<float>(hours);
    const int minutes = static_cast<int>(t / 60.0f);
    t -= 60.0f * static_cast<float>(minutes);
    const int seconds = static_cast<int>(t);
    char text[30];
    // The size argument bounds the write: a longer text would be cut off, not run past the buffer.
    std::snprintf(text, sizeof text, "%i:%i:%i", hours, minutes, seconds);
    return std::string("Current Playtime: ") + text;
}

// Our physics layer has no remote debugger to connect; the commands answer
// as they always do.
std::string VRDConnectFunction::execute(const std::string&) {
    return "I'ma gonna connect you to VRD";
}

std::string VRDDisconnectFunction::execute(const std::string&) {
    return "I'ma gonna disconnect you from VRD";
}

namespace {

// Puts out whatever is still buffered: every stream of the log channels, the
// standard streams and C's stdio.
void flushAllOutput() {
    {
        // The log lock is held over the whole walk, so writers that take it cannot get in between
        // the channels.
        std::lock_guard<std::mutex> guard(LogChannel::lock());
        for (LogChannel* channel : {&errorLog, &warningLog, &loadLog, &saveLog, &debugLog})
            for (unsigned i = 0; i < channel->count(); ++i)
                channel->flush(i);
    }
    std::cout.flush();
    std::cerr.flush();
    std::clog.flush();
    // With a null argument C flushes every open output stream, not just stdout.
    std::fflush(nullptr);
}

} // namespace

std::string KillFunction::execute(const std::string&) {
    // A hard stop: no exit handlers and no clean-up, but what the logs and
    // the console output still hold is put out first.
    flushAllOutput();
    std::_Exit(0);
}

std::string KillFunction::help() {
    return "Exits the app, hard! None of this sissy memory clean-up crap.";
}

std::string PauseFunction::execute(const std::string&) {
    paused = !paused;
    // The value for the four running parts, so it is "0" while paused. The sleep variable below
    // goes the other way and is above zero only while paused.
    const char* on = paused ? "0" : "1";
    // Each switch goes through the console as a fixed value. Unpausing therefore turns all four
    // on, including one that was off before the pause.
    typeLine(std::string("set render ") + on);
    typeLine(std::string("set world.update ") + on);
    typeLine(std::string("set phys.update ") + on);
    typeLine(std::string("set ai.update ") + on);
    typeLine(paused ? "set time.sleep 0.1" : "set time.sleep 0");
    return paused ? "Paused" : "Unpaused";
}

std::string PauseFunction::help() {
    return "Pause most of the game's execution so it will play nicer with other processes usage.";
}

std::string SaveMemStatsFunction::execute(const std::string& arguments) {
    static const struct {
        const char* argument;
        const char* reply;
    } replies[] = {{"start", "Memory statistics recording"},
                   {"stop", "Memory statistics recording halted"},
                   {"clear", "Memory statistics reset"},
                   {"filternew", "Now filtering calls to new and malloc"},
                   {"unfilternew", "No longer filtering calls to new and malloc"},
                   {"filterdelete", "Now filtering calls to delete and free"},
                   {"unfilterdelete", "No longer filtering calls to delete and free"}};
    // A listed word returns its reply at once, before either statistics file is touched.
    for (const auto& r : replies)
        if (arguments == r.argument)
            return r.reply;
    // An empty argument means the same as "dump"; both go on to write the files.
    if (!arguments.empty() && arguments != "dump")
        return "unknown argument";

    // The two files are independent: a failure of one neither stops the other nor changes its line
    // in the reply.
    const bool soundWritten = reportSounds(soundStatsFile);
    bool videoWritten = false;
    std::ofstream video(videoStatsFile, std::ios::out | std::ios::trunc);
    if (video.is_open()) {
        reportTextureMemory(video);
        video.close();
        // Tested after the close because buffered text may reach the disk only then, and a full
        // disk would show up as late as that.
        videoWritten = !video.fail();
    }
    // A file that could not be written is named as such, never as printed.
    std::string reply;
    if (videoWritten)
        reply += "VRAM stats printed to " + quoted(videoStatsFile) + "\n";
    else
        reply += "could not write " + std::string(videoStatsFile) + "\n";
    if (soundWritten)
        reply += "OpenAL stats printed to " + quoted(soundStatsFile) + "\n";
    else
        reply += "could not write " + std::string(soundStatsFile) + "\n";
    return reply;
}

std::string CRTDebugFunction::execute(const std::string&) {
    return "No win32 CRT dbg calls available.";
}

std::string ReloadSoundsFunction::execute(const std::string&) {
    return "Sounds reloaded! (hopefully)";
}

std::string ReloadSoundsFunction::help() {
    return "A full sound enema; not sure what will happen to currently playing sounds";
}

std::string GraphicsSettingsFunction::execute(const std::string& arguments) {
    static const struct {
        const char* digits;
        const char* word;
        int level;
        const char* reply;
    } levels[] = {{"-1", "poor", -1, "Graphics quality set to POOR"},
                  {"0", "low", 0, "Graphics quality set to LOW"},
                  {"1", "med", 1, "Graphics quality set to MED"},
                  {"2", "high", 2, "Graphics quality set to HIGH"}};
    // Each level answers to its number or its word, so "2" and "high" both set quality 2. The
    // digits must match exactly, while words go through pathEquals. An unknown setting changes
    // nothing and is quoted back.
    for (const auto& l : levels)
        if (arguments == l.digits || pathEquals(arguments, l.word)) {
            renderOptions.setQuality(l.level);
            return l.reply;
        }
    return "Unknown quality setting " + quoted(arguments) + "!";
}

std::string ComputeLeafOcclusionVolumesFunction::execute(const std::string&) {
    rebuildTreeOcclusion();
    return "Tree occlusion volumes recomputed.";
}

std::string PerfHUDReset::execute(const std::string&) {
    PerfHUD::resetCounters();
    return "PerfHUD stats reset.";
}

std::string PerfHUDPrint::execute(const std::string&) {
    const double rate = PerfHUD::fps();
    // With no frame rate yet the frame time stays 0, and the share printed below becomes 0 instead
    // of a division by zero.
    const double frame = rate > 0.0 ? 1.0 / rate : 0.0;
    std::ostringstream out;
    out << "perf: " << rate << " fps";
    // Every level from 2 up measures every region: the GPU level's printout
    // lists them all, as the detailed level's does.
    const int rows = std::min(PerfHUD::level, 2);
    for (int i = 0; i < PerfHUD::timerCount; ++i) {
        if (!PerfHUD::isShown(i, rows))
            continue;
        const PerfHUD::Timer& t = PerfHUD::timer(i);
        // Times are held in seconds. At 50 fps the frame is 0.02, so a timer showing 0.005 prints
        // as 5 ms and 25 %. Sub-timers are indented by two spaces.
        out << "\nperf: " << (t.sub ? "  " : "") << t.name << '\t' << t.shown * 1000.0 << " ms\t"
            << (frame > 0.0 ? 100.0 * t.shown / frame : 0.0) << " %";
        // The renderer's passes are timed by the GPU where it can tell; a
        // CPU time (the driver has no usable timer queries) is marked. A pass
        // that did not run has no clock.
        if (PerfHUD::level >= 2 && PerfHUD::isQueryTimed(i) && (t.shownOnCpu || t.shown > 0.0))
            out << (t.shownOnCpu ? "\tcpu" : "\tgpu");
    }
    return out.str();
}

std::string CrashFunction::execute(const std::string&) {
    // std::abort does not return, so there is no reply, and no destructors or exit handlers run.
    std::abort();
}

std::string BuildCharacterTable::execute(const std::string& arguments) {
    if (buildSymbolTable(arguments, "base/language/symbols.txt"))
        return "Symbol table written to base/language/symbols.txt";
    return "Failure - cannot open specified file";
}

std::string RunScriptFunction::execute(const std::string& arguments) {
    if (arguments.empty())
        return "Usage: run [path to script file]";
    std::string path = arguments;
    // A path outside "base/" is taken as relative to the script folder, and the extension is added
    // if missing: "intro" becomes "base/scripts/intro.con". Comparing five characters also works
    // for shorter names, which simply do not match.
    if (path.compare(0, 5, "base/") != 0)
        path = "base/scripts/" + path;
    if (path.find(".con") == std::string::npos)
        path += ".con";

    std::string text;
    {
        // The block closes the file before any line runs, so the script works from the text in
        // memory and its commands find the file no longer held open here.
        FileReadStream in(path);
        if (!in.isOpen())
            return "Cannot find script file " + path + "!";
        text = readString(in);
    }
    // Lines are submitted in file order, empty ones included. The reply says "Done." whatever the
    // single commands answered.
    for (const std::string& line : splitScriptLines(text))
        typeLine(line);
    return "Done.";
}

} // namespace EngineConsole

} // namespace zv
