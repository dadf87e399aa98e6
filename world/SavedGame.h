#pragma once
// Saved games (".sav" under base/save/) and the save switches.
//
// A saved game is a small header followed by the level body written in
// saved-game mode (Level::write with saved set). The level loader reads the
// header to find the level file the save belongs to, loads that level as the
// foundation and then the save's body on top of it (world/LevelLoader.h).
//
// Numbered series: rotating story saves auto0..9, rotating action saves
// action0..4 and restart points restart0..13; each counter starts at 0 with
// the process and is advanced before use, so the first restart point of a run
// is restart1.sav. An action-mode restart point always overwrites
// actionrestart.sav.
//
// A save is written to a temporary file beside its final name and renamed
// into place only when the whole file was written, so a failed write never
// leaves a half save (or a half level file) behind.
//
// Main thread only.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace zv {

class FileReadStream;
class FileWriteStream;

struct SavedGameHeader {
    // The header layout this program writes.
    static constexpr std::uint32_t version = 2;

    // Seconds since 1970-01-01 00:00 UTC.
    std::int64_t saveTime = 0;
    std::int32_t saveType = 1;
    std::string levelName = "Untitled";
    std::string levelPath;
    std::vector<std::string> appendices;

    // False when the header is cut short or its version is unknown.
    bool read(FileReadStream& in);
    void write(FileWriteStream& out) const;
    void stampTime() { saveTime = static_cast<std::int64_t>(std::time(nullptr)); }
    // The save time as the run-time library's local-time text, cut at its
    // first line break.
    std::string timeText() const;
};

// A save requested during a frame, written at its end by postUpdateWorld
// once the player may be saved (mission not failed, not engaged, alive).
struct PendingSave {
    std::string path;
    std::int32_t type = 1;
    bool noticeOff = false;
    bool requested = false;
};
extern PendingSave pendingSave;

// Stores the request while saving is enabled; the last request of a frame
// wins.
void requestSave(const std::string& path, std::int32_t type, bool noticeOff);
// Advances the counter of the current mode and requests the next rotating
// save (the player's checkpoint).
void requestRotatingSave(bool noticeOff);
// Quick save and quick load of "base/save/quicksave.sav".
void requestQuickSave();
// False (and a line on the error and load channels) when the file does not
// open; otherwise the save is loaded as a level change at the end of the
// frame.
bool loadProgress(const std::string& path);

// Saves may be made; cleared for benchmark levels, set again by level unload.
extern bool savingEnabled;
// The game in progress is an action-mode game (saved-game types 3, 4, 5).
extern bool actionMode;

// Reads only the header of a file whose path ends in ".sav"; false for any
// other path (nothing is opened) and for a file that does not open or whose
// header does not read.
bool readSaveHeader(SavedGameHeader& header, const std::string& path);

// Writes the current level as a saved game at path; false (and a line on the
// error and save channels) when the file cannot be written or an object's
// record or state cannot be written whole. The previous file at path is then
// left as it was.
bool saveGame(const std::string& path, std::int32_t type, bool noticeOff);
// The next restart point ("base/save/restart<n>.sav", type 2) or, in action
// mode, "base/save/actionrestart.sav" (type 4). True without writing while
// saving is disabled.
bool saveRestartPoint(bool noticeOff);
// The next rotating save: "base/save/auto<n>.sav" (type 0) or, in action
// mode, "base/save/action<n>.sav" (type 3). True without writing while saving
// is disabled.
bool saveRotating(bool noticeOff);
// The file names the next restart point and rotating save would get; the
// counters are not advanced.
std::string nextRestartPointPath();
std::string nextRotatingSavePath();
// Back to the counters of a fresh process.
void resetSaveCounters();
// The load menu seeds the counters from the newest files it finds; values
// are taken modulo their series. A series without a value (none of its files
// was found) keeps its counter.
void setSaveCounters(std::optional<int> autoSave, std::optional<int> actionSave, std::optional<int> restartPoint);

// Writes bytes to path through a temporary file renamed into place; false
// (nothing at path changed) when any step fails. Parent folders are made.
bool replaceFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Sets the preference "Again" and writes the preferences file
// (base/interface/user.cfg) at once with the current display settings.
void setAgainFlag(bool again);

// The player's state carried from one level to the next through a memory
// buffer: setCarryPlayerState(true) makes a new empty buffer (false drops
// it); storePlayerState writes the player into it before the previous level
// is unloaded; restorePlayerState reads the new level's player from it and
// drops it. Without a buffer, or without a player in the level, both do
// nothing.
void setCarryPlayerState(bool carry);
bool hasCarryPlayerState();
void storePlayerState();
void restorePlayerState();

} // namespace zv
