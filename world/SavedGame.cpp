/*
 * Builds saved games in memory, swaps them onto disk, and picks the file names they go to. Saving
 * either happens at once, through saveGame and the functions that call it, or is left in
 * pendingSave for other code to carry out. Three rotating counters, shared with the load menu
 * through setSaveCounters, decide which numbered file is overwritten next, and actionMode chooses
 * between the story and action names. Separately, a memory buffer carries the player across a
 * level change: it must be created first, then filled, then read back, which also drops it.
 */
#include "world/SavedGame.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "core/FilePath.h"
#include "core/LogChannel.h"
#include "core/Settings.h"
#include "core/Stream.h"
#include "states/Preferences.h"
#include "render/RenderGlobals.h"
#include "character/Player.h"
#include "world/Appendix.h"
#include "world/Event.h"
#include "world/Level.h"
#include "world/PlayerEvents.h"
#include "world/World.h"

namespace zv {

bool savingEnabled = true;
bool actionMode = false;
PendingSave pendingSave;

namespace {

// A null handle means no carry is wanted, so the handle serves as both the switch and the storage.
Ref<ByteArray> carryBuffer;

// Each counter holds the number used last, not the next one. Code that names a file adds one first
// and wraps at the series length: after auto9 comes (9 + 1) % 10 = 0, so auto0 is overwritten.
int autoCounter = 0;
int actionCounter = 0;
int restartCounter = 0;

constexpr int autoSeries = 10;
constexpr int actionSeries = 5;
constexpr int restartSeries = 14;

// The extension is compared without regard to case or slash kind, as every
// path of the game is.
bool endsWithSav(const std::string& path) {
    // The length test must come first: for a shorter path, size() - 4 would wrap around and substr
    // would throw.
    return path.size() >= 4 && pathEquals(path.substr(path.size() - 4), ".sav");
}

// Flushes a file already written and closed, through a second descriptor. The close stands left of
// the && so that the descriptor is released even when fsync failed.
bool syncFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

std::string restartPath(int n) {
    return "base/save/restart" + std::to_string(n) + ".sav";
}

std::string rotatingPath(int n) {
    return (actionMode ? "base/save/action" : "base/save/auto") + std::to_string(n) + ".sav";
}

} // namespace

bool SavedGameHeader::read(FileReadStream& in) {
    std::uint32_t headerVersion = 0;
    // Versions 1 and 2 are accepted. A refusal here or further down can leave the header partly
    // filled, so callers must not use it after false.
    if (!readValue(in, headerVersion) || headerVersion < 1 || headerVersion > version)
        return false;
    // The stream is told the version before anything else is read from it.
    in.setVersion(static_cast<int>(headerVersion));
    std::uint8_t type = 0;
    if (!readStringInto(in, levelName) || !readStringInto(in, levelPath) || !readValue(in, saveTime) ||
        !readValue(in, type))
        return false;
    saveType = type;
    appendices.clear();
    // Version 1 headers end after the save type, so their appendix list stays empty.
    if (headerVersion >= 2) {
        std::int16_t count = 0;
        if (!readValue(in, count))
            return false;
        std::string name;
        for (std::int16_t i = 0; i < count; ++i) {
            if (!readStringInto(in, name))
                return false;
            appendices.push_back(name);
        }
    }
    return true;
}

void SavedGameHeader::write(FileWriteStream& out) const {
    writeValue(out, version);
    writeString(out, levelName);
    writeString(out, levelPath);
    writeValue(out, saveTime);
    // The type takes a single byte in the file though the field has 32 bits; the types used here,
    // 0 to 5, fit. Order and widths must match what read expects.
    writeValue(out, static_cast<std::uint8_t>(saveType));
    writeValue(out, static_cast<std::uint16_t>(appendices.size()));
    for (const std::string& name : appendices)
        writeString(out, name);
}

bool readSaveHeader(SavedGameHeader& header, const std::string& path) {
    if (!endsWithSav(path))
        return false;
    FileReadStream in(path);
    return in.isOpen() && header.read(in);
}

bool replaceFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::error_code error;
    const std::filesystem::path target(path);
    // A failure to make the folders is not tested here; it shows when the temporary file cannot be
    // opened.
    if (target.has_parent_path())
        std::filesystem::create_directories(target.parent_path(), error);
    const std::string temporary = path + ".tmp";
    FileWriteStream out(temporary);
    if (!out.isOpen())
        return false;
    // Empty input skips the write and counts as 0 bytes written, which matches the size, so an
    // empty file is put in place.
    const int written = bytes.empty() ? 0 : out.write(bytes.data(), static_cast<int>(bytes.size()));
    if (out.close() != 0 || written != static_cast<int>(bytes.size())) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    // The bytes reach the disk before the name moves over the old file, so
    // that not even a crash of the machine can leave a half save in place.
    if (!syncFile(temporary)) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    // The temporary file lies in the same folder as the target, so the rename stays within one
    // file system and replaces the old file in one step.
    std::filesystem::rename(temporary, target, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

bool saveGame(const std::string& path, std::int32_t type, bool noticeOff) {
    Level* level = currentLevelPointer();
    SavedGameHeader header;
    header.saveType = type;
    // Without a level the save is just a header, with the default level name and an empty path,
    // and still counts as written.
    if (level) {
        header.levelPath = level->filePath;
        const std::size_t slash = header.levelPath.find_last_of('/');
        std::string name = slash == std::string::npos ? header.levelPath : header.levelPath.substr(slash + 1);
        // Drops the last four characters as the extension: "levels/dock.lvl" gives "dock.lvl",
        // then "dock". A file name shorter than four characters gives an empty level name.
        header.levelName = name.size() >= 4 ? name.substr(0, name.size() - 4) : std::string();
    }
    header.stampTime();
    for (std::size_t i = 0; i < AppendixRegistry::count(); ++i)
        header.appendices.push_back(AppendixRegistry::entry(i).path);

    // The whole save is built in memory and replaces the file only when every
    // part of it was written.
    ByteArray bytes;
    MemWriteStream out(&bytes);
    header.write(out);
    bool written = true;
    if (level) {
        // A saved game always stores the arrival warp as off.
        const bool warp = level->arrivalWarp;
        level->arrivalWarp = false;
        written = level->write(out, true);
        // Put back whether or not the write succeeded, since the running level still needs its own
        // value; a return before this line would lose it.
        level->arrivalWarp = warp;
    }
    out.close();
    if (!written || !replaceFile(path, bytes)) {
        errorLog.write("failed to write save file \"", path, "\"\n");
        saveLog.write("failed to write save file \"", path, "\"\n");
        return false;
    }
    // A level that shows captions keeps the screen free of the save icon.
    if (level && !level->captions && !noticeOff)
        if (Player* player = Player::current())
            player->hud.showSaveNotice();
    return true;
}

void requestSave(const std::string& path, std::int32_t type, bool noticeOff) {
    if (!savingEnabled)
        return;
    pendingSave.path = path;
    pendingSave.type = type;
    pendingSave.noticeOff = noticeOff;
    pendingSave.requested = true;
}

void requestRotatingSave(bool noticeOff) {
    if (!savingEnabled)
        return;
    if (actionMode) {
        // The counter moves when the request is made, not when the file is written, so a request
        // replaced by a later one still uses up its number.
        actionCounter = (actionCounter + 1) % actionSeries;
        requestSave(rotatingPath(actionCounter), 3, noticeOff);
    } else {
        autoCounter = (autoCounter + 1) % autoSeries;
        requestSave(rotatingPath(autoCounter), 0, noticeOff);
    }
}

void requestQuickSave() {
    requestSave("base/save/quicksave.sav", actionMode ? 5 : 1, false);
}

// Only checks that the file opens; its contents are not read here, so true does not mean that the
// save is valid. The inner block closes the stream before the level change is requested.
bool loadProgress(const std::string& path) {
    {
        FileReadStream in(path);
        if (!in.isOpen()) {
            errorLog.write("failed to open save file \"", path, "\"\n");
            loadLog.write("failed to open save file \"", path, "\"\n");
            return false;
        }
    }
    requestLevelChange(path.c_str());
    if (Player* player = Player::current()) {
        Ref<Event> message = EventFactory::create(eventPlayerMessage);
        static_cast<PlayerMessageEvent&>(*message).text = "progress loaded.";
        player->postEvent(message);
    }
    return true;
}

std::string SavedGameHeader::timeText() const {
    const std::time_t t = static_cast<std::time_t>(saveTime);
    char buffer[64] = {};
    std::tm local{};
    // Both calls return null for a time they cannot express, which gives an empty text. asctime_r
    // ends its text with a line break, hence the cut below.
    if (!localtime_r(&t, &local) || !asctime_r(&local, buffer))
        return std::string();
    std::string text(buffer);
    const std::size_t end = text.find('\n');
    if (end != std::string::npos)
        text.erase(end);
    return text;
}

// Must use the same step and series as saveRestartPoint, or the name announced would differ from
// the file written. With the counter at 13, both give restart0.sav.
std::string nextRestartPointPath() {
    return actionMode ? std::string("base/save/actionrestart.sav") : restartPath((restartCounter + 1) % restartSeries);
}

std::string nextRotatingSavePath() {
    return rotatingPath(((actionMode ? actionCounter : autoCounter) + 1) % (actionMode ? actionSeries : autoSeries));
}

bool saveRestartPoint(bool noticeOff) {
    if (!savingEnabled)
        return true;
    // Action mode has one fixed restart file, so restartCounter is left alone.
    if (actionMode)
        return saveGame("base/save/actionrestart.sav", 4, noticeOff);
    restartCounter = (restartCounter + 1) % restartSeries;
    return saveGame(restartPath(restartCounter), 2, noticeOff);
}

bool saveRotating(bool noticeOff) {
    if (!savingEnabled)
        return true;
    if (actionMode) {
        actionCounter = (actionCounter + 1) % actionSeries;
        return saveGame(rotatingPath(actionCounter), 3, noticeOff);
    }
    autoCounter = (autoCounter + 1) % autoSeries;
    return saveGame(rotatingPath(autoCounter), 0, noticeOff);
}

void resetSaveCounters() {
    autoCounter = actionCounter = restartCounter = 0;
}

void setSaveCounters(std::optional<int> autoSave, std::optional<int> actionSave, std::optional<int> restartPoint) {
    const auto seed = [](int& counter, std::optional<int> value, int series) {
        // The second modulo brings negative values into range: for a series of 10, 23 becomes 3,
        // and -1 becomes (-1 + 10) % 10 = 9.
        if (value)
            counter = ((*value % series) + series) % series;
    };
    seed(autoCounter, autoSave, autoSeries);
    seed(actionCounter, actionSave, actionSeries);
    seed(restartCounter, restartPoint, restartSeries);
}

void setAgainFlag(bool again) {
    againFlag = again;
    savePreferences(getAppSettings(), "base/interface/user.cfg");
}

void setCarryPlayerState(bool carry) {
    // Switching on while a buffer exists replaces it with an empty one, so a state stored earlier
    // is no longer held here.
    carryBuffer = carry ? Ref<ByteArray>(new ByteArray) : Ref<ByteArray>();
}

bool hasCarryPlayerState() {
    return carryBuffer.isValid();
}

void storePlayerState() {
    if (carryBuffer.isNull() || !currentLevelPointer())
        return;
    MemWriteStream out(carryBuffer.get());
    if (Player* player = Player::current())
        player->writeCarryState(out);
    out.close();
}

void restorePlayerState() {
    if (carryBuffer.isNull() || !currentLevelPointer())
        return;
    if (Player* player = Player::current()) {
        MemReadStream in(carryBuffer.get());
        player->readCarryState(in);
    }
    // Released even when the level has no player, so one stored state is used for at most one
    // restore. Without a level the function returns earlier and the buffer is kept.
    carryBuffer.release();
}

} // namespace zv
