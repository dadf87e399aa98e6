#pragma once
// The tables of the menu's instant-action page: the seven game modes, the
// weapon list both weapon boxes offer ("---" separators stand for no
// weapon) and the five eras with their levels and pictures.

#include <cstdint>
#include <string>
#include <vector>

namespace zv {

class RandomGenerator;

struct InstantActionMode {
    const char* nameKey;
    const char* descriptionKey;
};
extern const InstantActionMode instantActionModes[7];

// One item of the weapon boxes; weaponType 0 for a separator.
struct InstantActionWeapon {
    const char* textKey;
    std::int32_t weaponType;
};
extern const std::vector<InstantActionWeapon> instantActionWeapons;
constexpr char weaponSeparator[] = "---";

struct InstantActionLevel {
    const char* levelPath;
    const char* picture;
};
struct InstantActionEra {
    const char* titleKey;
    const char* years;
    std::vector<InstantActionLevel> levels;
};
extern const std::vector<InstantActionEra> instantActionEras;

// "base/interface/action/<type name>_icon.tga".
std::string weaponPicturePath(std::int32_t weaponType);

// The two weapon boxes' picks on opening: for each box up to 1000 draws of
// an item index; a draw is taken when it is not a separator and differs from
// the other box's pick, or when it is the 1000th.
void pickOpeningWeapons(RandomGenerator& random, std::int32_t picks[2]);

// The level button an era's panel focuses: the middle one, (n + 1) / 2
// counted from 1.
std::size_t defaultLevelButton(std::size_t levelCount);

} // namespace zv
