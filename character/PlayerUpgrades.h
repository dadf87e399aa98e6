#pragma once
// The player's upgrades between levels.
//
// The upgrade menu fills an UpgradeTable; the loading state (after a level
// load) and the menu's confirm button hand it to the current player with
// Player::applyUpgrades. The table goes to the two weapon inventories, whose
// weapons read the row of their own class (0 sidearm, 1 rifle, 2 grenade,
// 3 uber). Row 0 column 5 numbers the player's own character upgrade: a
// ".guy"-style list of description keys that override the player's values,
// "base/character/player.guy" for 0 and "base/character/player<N>.guy" for N.
//
// Upgrade texts are cached by file name until the level is unloaded; the
// upgrade menu reads the same cache to describe a character upgrade. A file
// that does not open is reported on each use and never cached.
//
// Main thread only.

#include <cstdint>
#include <string>

namespace zv {

struct CharacterDesc;

// The character upgrade file of upgrade number n.
std::string playerUpgradeFileName(std::int32_t n);
// The cached text of the file (to its first zero byte), read on first use;
// empty, with a line on the error and load channels, when it does not open.
std::string getPlayerUpgradeText(const std::string& fileName);
// Forgets every cached text (the level unload).
void clearPlayerUpgradeTexts();
// Reads the keys of an upgrade text into the description; keys it does not
// name keep their values. Comments may stand between keys. A value that does
// not parse is reported with the file name and leaves its field unchanged.
void readPlayerUpgrade(const std::string& text, const std::string& fileName, CharacterDesc& description);

} // namespace zv
