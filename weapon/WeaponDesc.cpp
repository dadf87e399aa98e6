/*
 * Turns gun file text into weapon descriptions and back. A description is loaded once per path
 * into a shared cache: load sends each key to whichever set the last upgrade line chose, and
 * toText writes the same grammar out again. applyUpgrades is a separate step that must follow
 * load, since until it runs the merged set holds nothing from the file. The upgrade and class name
 * tables serve both reading and writing, so a name's position is its number throughout.
 */
#include "weapon/WeaponDesc.h"

#include <map>
#include <sstream>

#include "core/LogChannel.h"
#include "core/Stream.h"
#include "core/TextTokens.h"
#include "world/UpgradeTable.h"

namespace zv {

namespace {

// Order matters: the position is the upgrade's column in the upgrade table and its block in the
// upgrades array. Entries must be lower case, because words are lowered before they are compared.
const char* const upgradeNames[] = {"firerate", "reload", "clipsize", "accuracy", "melee"};
const char* const classNames[] = {"sidearm", "rifle", "grenade", "uber"};

// Gun-file words are compared in lower case (A-Z only).
void lowerCase(std::string& word) {
    for (char& c : word)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
}

std::map<std::string, Ref<WeaponDesc>>& descCache() {
    // Keyed by the exact path text, so two spellings of one path get separate descriptions.
    static std::map<std::string, Ref<WeaponDesc>> cache;
    return cache;
}

} // namespace

int findWeaponUpgrade(const std::string& name) {
    std::string word = name;
    lowerCase(word);
    for (int i = 0; i < static_cast<int>(std::size(upgradeNames)); ++i)
        if (word == upgradeNames[i])
            return i;
    return -1;
}

const char* getWeaponUpgradeName(int upgrade) {
    // The upper bound matters because upgradeCount is 6 while five names exist: index 5 gives an
    // empty text.
    return upgrade >= 0 && upgrade < static_cast<int>(std::size(upgradeNames)) ? upgradeNames[upgrade] : "";
}

const char* getWeaponClassName(std::int32_t weaponClass) {
    return weaponClass >= 0 && weaponClass < static_cast<int>(std::size(classNames)) ? classNames[weaponClass] : "";
}

// Nothing is reset first, so keys given by an earlier load stay given; getWeaponDesc calls this on
// a new object.
bool WeaponDesc::load(const std::string& path) {
    loadLog.write("loading gun file '", path, "'\n");
    FileReadStream file(path);
    if (!file.isOpen()) {
        warningLog.write("gun file '", path, "' cannot be opened\n");
        return false;
    }
    // The text ends at the end of the file or its first zero byte.
    std::string text;
    readStringInto(file, text);
    std::istringstream in(text);

    // Keys before the first upgrade line go to the base set. A class line does not change the
    // target.
    WeaponDatumSet* target = &base;
    bool hasUpgrades = false;
    std::string word;
    // Comments may stand only before a statement; between a keyword and its
    // arguments there are only blanks, so arguments are read plainly.
    while (readToken(in, word)) {
        lowerCase(word);
        if (word == "upgrade") {
            std::string name;
            if (!(in >> name))
                break;
            lowerCase(name);
            if (name == "base") {
                target = &base;
                continue;
            }
            hasUpgrades = true;
            unsigned int level = 0;
            if (!(in >> level)) {
                warningLog.write("gun file '", path, "': the level of upgrade '", name, "' cannot be read\n");
                break;
            }
            // The level is tested before the name, so an unknown name with level 0 or 9 just
            // returns to the base set, while with level 2 it ends the load. A written -1 wraps to
            // a huge unsigned value and lands here too.
            if (level == 0 || level > static_cast<unsigned int>(levelCount)) {
                target = &base;
                continue;
            }
            const int upgrade = findWeaponUpgrade(name);
            if (upgrade < 0) {
                errorLog.write("Gun File Error: ", name, " is not a recognized weapon upgrade\n");
                return false;
            }
            target = &upgradeSet(upgrade, static_cast<int>(level));
        } else if (word == "class") {
            std::string name;
            if (!(in >> name))
                break;
            lowerCase(name);
            // An unknown class name matches nothing and leaves the class as it was.
            for (int i = 0; i < static_cast<int>(std::size(classNames)); ++i)
                if (name == classNames[i])
                    weaponClass = i;
        } else if (target->parse(in, word)) {
            // The key stays given with the components read before; the rest
            // of the file is not read.
            if (in.fail()) {
                // A number that ends the file sets only the end-of-file state, not failure, so a
                // last line without a newline is accepted.
                warningLog.write("gun file '", path, "': a value of '", word, "' cannot be read\n");
                break;
            }
        } else {
            errorLog.write("WeaponDesc ignored token '", word, "' in gun file\n");
        }
    }
    if (!hasUpgrades)
        warningLog.write("gun file '", path, "' has no upgrade information\n");
    return true;
}

void WeaponDesc::applyUpgrades(const UpgradeTable& table) {
    merged = base;
    for (int upgrade = 0; upgrade < upgradeCount; ++upgrade) {
        const std::int32_t level = table.get(weaponClass, upgrade);
        // Adding differences lets several upgrades change one key: with base fireTime 1.0, levels
        // stating 0.8 and 0.9 add -0.2 and -0.1, giving about 0.7. Bools are not subtracted, so
        // the last owned upgrade that gives one decides it. Level 0 adds nothing.
        if (level >= 1 && level <= levelCount)
            merged = merged + (upgradeSet(upgrade, level) - base);
    }
}

std::string givenKeysText(const WeaponDatumSet& set) {
    std::string text;
    for (const Ref<WeaponDatumBase>& parameter : set.getParameters())
        if (parameter->given)
            text += parameter->name + "\t" + parameter->toText() + "\n";
    return text;
}

std::string WeaponDesc::toText() const {
    std::string text = std::string("class ") + getWeaponClassName(weaponClass) + "\n";
    // The base keys must come before any upgrade line, or load would put them in that upgrade's
    // set.
    text += givenKeysText(base);
    for (int upgrade = 0; upgrade < upgradeCount; ++upgrade)
        for (int level = 1; level <= levelCount; ++level) {
            const std::string keys = givenKeysText(upgrades[3 * upgrade + (level - 1)]);
            if (!keys.empty())
                text += std::string("upgrade ") + getWeaponUpgradeName(upgrade) + " " + std::to_string(level) +
                        "\n" + keys;
        }
    return text;
}

Ref<WeaponDesc> getWeaponDesc(const std::string& path) {
    auto& cache = descCache();
    const auto found = cache.find(path);
    if (found != cache.end())
        return found->second;
    Ref<WeaponDesc> desc(new WeaponDesc);
    desc->weaponClass = weaponClassRifle;
    desc->load(path);
    // Stored whatever load returned, so a bad file is not opened again on each request.
    cache[path] = desc;
    return desc;
}

Ref<WeaponDesc> getWeaponDescForType(WeaponType type) {
    const char* path = getGunFilePath(type);
    return path ? getWeaponDesc(path) : Ref<WeaponDesc>();
}

void clearWeaponDescCache() {
    descCache().clear();
}

} // namespace zv
