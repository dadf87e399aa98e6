/*
 * Applies an upgrade table to the player: two weapon inventories receive a copy, and one cell
 * picks a text file whose keys overwrite fields of the player's description. That text comes
 * through a cache keyed by file name, then a token loop hands each key, with the stream behind it,
 * to the description. Lookup and clearing share the one map, so a cleared text is read from its
 * file again at the next request.
 */
#include "character/PlayerUpgrades.h"

#include <map>
#include <sstream>

#include "character/Player.h"
#include "core/LogChannel.h"
#include "core/Stream.h"
#include "core/TextTokens.h"

namespace zv {

namespace {

std::map<std::string, std::string>& upgradeTexts() {
    static std::map<std::string, std::string> texts;
    return texts;
}

// Every one of the four first upgrade levels of the row is the top level.
bool rowFullyUpgraded(const UpgradeTable& table, int row) {
    // Columns from 4 on are not looked at; levels 3, 3, 3, 2 give false.
    for (int column = 0; column < 4; ++column)
        if (table.get(row, column) != 3)
            return false;
    return true;
}

} // namespace

std::string playerUpgradeFileName(std::int32_t n) {
    if (n == 0)
        return Player::guyPath;
    std::string name = "base/character/player";
    name += std::to_string(n);
    name += ".guy";
    return name;
}

std::string getPlayerUpgradeText(const std::string& fileName) {
    auto& texts = upgradeTexts();
    auto found = texts.find(fileName);
    // Presence decides, not content, so a file that opened but held no text is not read twice.
    if (found != texts.end())
        return found->second;
    FileReadStream file(fileName);
    if (!file.isOpen()) {
        errorLog.write("Failed to open player upgrade guy file \"", fileName, "\"\n");
        loadLog.write("Failed to open player upgrade guy file \"", fileName, "\"\n");
        return std::string();
    }
    std::string text;
    readStringInto(file, text);
    file.close();
    texts[fileName] = text;
    return text;
}

void clearPlayerUpgradeTexts() {
    upgradeTexts().clear();
}

void readPlayerUpgrade(const std::string& text, const std::string& fileName, CharacterDesc& description) {
    std::istringstream in(text);
    std::string key;
    for (;;) {
        key.clear();
        skipWhitespaceAndComments(in);
        if (!readToken(in, key) || key.empty())
            break;
        // A word the description does not know reads nothing; the next word
        // is then taken as a key.
        description.readKey(key, in);
        // Text remains after the bad value: the fail state must be cleared or every later read
        // would fail too, and one token is dropped before the next key.
        if (in.fail() && !in.eof()) {
            errorLog.write("Player upgrade file ", fileName, ": bad value for ", key, "\n");
            in.clear();
            std::string skipped;
            readToken(in, skipped);
        } else if (in.fail()) {
            // The text ran out inside a value, as when a key is the last word, so nothing is left
            // to resume from.
            errorLog.write("Player upgrade file ", fileName, ": bad value for ", key, "\n");
            break;
        }
    }
}

void Player::applyUpgrades(const UpgradeTable& table) {
    for (WeaponInventory* inventory : {&mainWeapons, &secondWeapons}) {
        // The table must be stored before applyUpgrades, which takes no argument; thirdWeapons is
        // left out.
        inventory->upgradeTable = table;
        inventory->applyUpgrades();
    }
    const std::string fileName = playerUpgradeFileName(table.get(0, 5));
    // Reported at every application: the table keeps no unlocked state.
    if (rowFullyUpgraded(table, 0))
        achievements.unlock(6);
    if (rowFullyUpgraded(table, 1))
        achievements.unlock(7);
    readPlayerUpgrade(getPlayerUpgradeText(fileName), fileName, description);
}

} // namespace zv
