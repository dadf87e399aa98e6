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
// The settings globals it fills live with their owners or, when they have
// none, in core/Settings.h; the value readers are the token readers of
// core/TextTokens.h.
//
// Main thread only.

#include <cstdint>
#include <istream>
#include <string>

#include "core/AppSettings.h"
#include "core/Settings.h"
#include "core/TextTokens.h"

namespace zv {

// Reads the file into the settings record and the globals; false when it
// cannot be opened (the record then gets full screen at 0, 0, 1024 x 768 and
// nothing else changes).
bool loadPreferences(AppSettings& settings, const std::string& path);
// Writes the file from the record and the globals; false, with a line on the
// error and save channels, when it cannot be written. The text goes to a
// temporary file first, which then replaces the old file, so a failed write
// leaves the old file as it was.
bool savePreferences(const AppSettings& settings, const std::string& path);

} // namespace zv
