#pragma once
// Lengths in the content builder. The builders are written in metres, the
// measure their numbers read best in (a door two metres high, a crate half a
// metre wide); the game's world unit is the foot. Every length a builder
// hands to a file goes through units() on its way out: the mesh writer scales
// vertices, the portal and placing functions scale points and sizes, and the
// text writers scale the lengths and speeds they print. A builder never
// multiplies by the factor itself.
//
// unitsPerMetre is the number of feet in a metre.

#include <initializer_list>
#include <string>

#include "core/Matrix.h"
#include "core/TextTokens.h"
#include "core/Vector.h"

namespace content {

inline constexpr float unitsPerMetre = 3.2808399f;

// A length, a height or a speed given in metres (per second), in world units.
constexpr float units(float metres) { return metres * unitsPerMetre; }

// A length read back from the game's own objects (in world units), in the
// builders' metres: for a builder that places one thing where the game put
// another.
constexpr float metresOf(float worldUnits) { return worldUnits / unitsPerMetre; }

// A rate per metre travelled (a fog's density), per world unit.
constexpr float perMetre(float rate) { return rate / unitsPerMetre; }

// A count per square metre (blades, plants), per square world unit.
constexpr float perSquareMetre(float count) { return count / (unitsPerMetre * unitsPerMetre); }

// A density given in kilograms per cubic metre, per cubic world unit: a
// body keeps its weight in kilograms whatever the unit.
constexpr float density(float kilogramsPerCubicMetre) {
    return kilogramsPerCubicMetre / (unitsPerMetre * unitsPerMetre * unitsPerMetre);
}

// A point or an offset given in metres, in world units; w is kept.
inline zv::Vector4 units(const zv::Vector4& metres) {
    return zv::Vector4(units(metres.x), units(metres.y), units(metres.z), metres.w);
}

// A transform placed in metres: its translation in world units, its axes
// as they are.
inline zv::Matrix4 units(const zv::Matrix4& metres) {
    zv::Matrix4 m = metres;
    m.M[12] = units(m.M[12]);
    m.M[13] = units(m.M[13]);
    m.M[14] = units(m.M[14]);
    return m;
}

// Lengths (or speeds) given in metres, as a text file writes them in world
// units: each exactly, separated by single spaces.
inline std::string lengthText(std::initializer_list<float> metres) {
    std::string text;
    for (float m : metres) {
        if (!text.empty())
            text += ' ';
        text += zv::exactText(units(m));
    }
    return text;
}

// A text file's line of a key and its lengths in metres: "Key l1 l2 ...\n".
inline std::string lengthLine(const char* key, std::initializer_list<float> metres) {
    return std::string(key) + " " + lengthText(metres) + "\n";
}

// A key-per-line text written in metres (a character description, an effect
// file), in world units: on each line whose first word is one of the keys,
// every number after it is scaled; all else is kept as it stands.
std::string textInUnits(const std::string& metres, std::initializer_list<const char*> lengthKeys);

// The keys of a character description that hold lengths or speeds.
std::string guyInUnits(const std::string& metres);

// A particle system or list written in metres, in world units: the keys
// that hold lengths, speeds or accelerations.
std::string particleInUnits(const std::string& metres);

} // namespace content
