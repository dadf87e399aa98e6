#pragma once
// The preferences file and the settings it holds.
//
// The player's settings (window, display, texture quality, sound volumes,
// difficulty, language, heads-up display, physics options) live in one text
// file, base/interface/user.cfg. loadPreferences reads it into the window
// settings and the settings globals of their owners; savePreferences writes
// the current values back in a fixed order. The boot state reads it before the
// window exists and writes a fresh one when it is missing; the options menu,
// the benchmark and the again flag write it after a change.
//
// The file is 8-bit text, one setting a line: the key padded with blanks to
// a fixed column (mostly 16), the value or two values separated by a tab,
// CR LF. Flag keys stand alone and are written only while their flag is on;
// reading a flag key only ever moves its setting one way. The reader takes
// any blanks between words and skips comments; a word that is no key is
// skipped, and a value that does not parse ends the reading there (what came
// before stays applied).
//
// This header also holds the settings globals that have no other owner and
// the physics options record the file feeds. They start with the values
// below before any console variable is bound, so values read from the file
// become the defaults of the console variables bound to them afterwards.
//
// Main thread only.

#include <cstdint>
#include <istream>
#include <string>

#include "core/AppSettings.h"

namespace zv {

// 0, 1 or 2.
extern std::uint32_t difficulty;
// Listener gain, fed to the sound system every frame.
extern float masterVolume;
extern float soundVolume;
extern float musicVolume;
// 0: no APEX features; 1 or 2 (highest).
extern std::uint32_t apexLevel;
// Developer entries in the menus.
extern bool developerMode;
// Chooses between two entries of the main menu; set after the player handled
// one level-script event.
extern bool againFlag;

// What the physics start-up reads; most fields are bound as "phys.*"
// console variables there.
struct PhysxOptions {
    bool threaded = true;
    std::uint32_t maxIterations = 2;
    float maxFrequency = 35.0f;
    bool ppu = false;
    bool ppuCore = false;
    bool ppuRestricted = false;
    bool cpuCompartment = false;
    bool ppuCompartment = false;
    std::uint32_t dynamicsCompartment = 0;
};
extern PhysxOptions physxOptions;

// Reads the file into the settings record and the globals; false when it
// cannot be opened (the record then gets full screen at 0, 0, 1024 x 768 and
// nothing else changes).
bool loadPreferences(AppSettings& settings, const std::string& path);
// Writes the file from the record and the globals; false, with a line on the
// error and save channels, when it cannot be written. The text goes to a
// temporary file first, which then replaces the old file, so a failed write
// leaves the old file as it was.
bool savePreferences(const AppSettings& settings, const std::string& path);

// Skip blanks and comments, then read one value of the type. On failure the
// stream is left failed and the destination keeps its value. The unsigned
// readers refuse a minus sign rather than wrapping it round.
std::istream& readInt(std::istream& in, std::int32_t& value);
std::istream& readBool(std::istream& in, bool& value);
std::istream& readFloat(std::istream& in, float& value);
std::istream& readUnsigned(std::istream& in, std::uint32_t& value);
std::istream& readUnsigned(std::istream& in, std::uint16_t& value);

} // namespace zv
