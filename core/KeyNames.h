#pragma once
// Names for input codes.
//
// Every bindable input code (core/InputTranslator.h) has a key name, a short
// case-sensitive word such as lshift, wheelUp or joy0_btn3 that the binding
// files use, and a display text shown in the controls menu and in prompts.
// Display texts are literal (letters, digits, punctuation, f1..f12,
// num0..num9) or come from the message table under "keybindings_key_" plus
// the key name, in the language current when the tables are first built.
//
// Pads have two more sets of texts keyed by input code: generic ones
// ("Gamepad 3", "Axis 1", "D-pad Up") and the Xbox 360 layout's, shown while
// the pad option is on.
//
// Names exist for pads 0..3, pad buttons 0..18 and pad axes 0..7. A code
// without a name is written as "~" and its number, which is not found again
// when read back. Every table is built on first use and kept until exit.
// Main thread only.

#include <map>
#include <string>

namespace zv {

using KeyNameTable = std::map<std::string, int>;
using KeyDisplayTable = std::map<std::string, std::u16string>;

// The key-name table (235 names), built on the first call. A destination,
// when given, is emptied and receives a copy of the display table.
const KeyNameTable& buildKeyNameTables(KeyDisplayTable* destination = nullptr);

// The input code of a key name; -1, with a debug-channel line, for a name
// that is not in the table.
int keyCodeOfName(const std::string& name);
// The first name in name order with that code (enter before return, esc
// before escape); "~" and the code in decimal when none has it.
std::string keyNameOfCode(int inputCode);

// The display text of a key name; empty when it has none.
const std::u16string& keyDisplayText(const std::string& name);
const std::u16string& keyCodeDisplayText(int inputCode);

// The generic pad text of the code, else its display text.
const std::u16string& padButtonName(int inputCode);
// The Xbox 360 pad text of the code, else its generic pad text.
const std::u16string& xboxButtonName(int inputCode);

} // namespace zv
