#pragma once
// The texts of the explosive description (".gren") files, as the game reads
// them. The content builder writes the game's fourteen files from these; the
// fuzzing seeds are made from the same texts.

#include <string>
#include <vector>

namespace content {

struct ExplosiveFile {
    std::string path; // base/weapon/<name>.gren
    std::string text;
};

// The player's seven (stick grenade, hand bomb, MA-22 shell, stun marble,
// cannon and howitzer shells, trench rocket) and the non-player characters'
// seven (MA-22 grenade, artillery shell, trench rocket, heavy grenade and the
// three lava bombs).
std::vector<ExplosiveFile> explosiveFiles();

// The meshes and sounds the files name.
inline const std::string explosiveFolder = "base/weapon/explosives/";
inline const std::string explosiveSoundFolder = "base/sound/explosives/";

} // namespace content
