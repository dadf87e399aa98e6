/*
 * Describes plant fields and turns each description into the key-per-line text of a definition
 * file. A field function fills an UnderbrushSettings, taking its plants from the shared fern and
 * bush templates and adjusting its own copies, and underbrushFileText prints the result. Metres
 * become world units while the description is built; the writer prints numbers as they stand, so
 * whatever reaches it must already be converted.
 */
#include "tools/content/UnderbrushFiles.h"

#include <sstream>

#include "core/TextTokens.h"
#include "tools/content/Units.h"

namespace content {

namespace {

// Built during static initialisation, so the functions below are to be called once main has begun,
// not from another source file's static initialisers.
const std::string folder = "base/underbrush/ridge/";

// Density stays at the struct's default here, because how thickly ferns grow belongs to the field;
// each caller sets it on its own copy.
UnderbrushPlant fern() {
    UnderbrushPlant p;
    p.mesh = folder + "fern.mesh";
    p.diffuseMap = folder + "fern.tga";
    p.scale = 1.0f;
    p.scaleVariance = 0.3f;
    p.collisionRadius = units(0.8f);
    p.collisionHeight = units(1.2f);
    p.stiffness = 0.8f;
    p.leafWobble = 0.8f;
    p.noCull = true;
    p.impactSounds = {folder + "rustle1.wav", folder + "rustle2.wav"};
    return p;
}

// Leaf wobble is not set, so bushes keep the struct's 0.7 where ferns take 0.8.
UnderbrushPlant bush() {
    UnderbrushPlant p;
    p.mesh = folder + "bush.mesh";
    p.diffuseMap = folder + "bush.tga";
    p.scale = 1.0f;
    p.scaleVariance = 0.2f;
    p.collisionRadius = units(1.2f);
    p.collisionHeight = units(2.6f);
    p.stiffness = 1.2f;
    p.noCull = true;
    p.impactSounds = {folder + "rustle2.wav"};
    return p;
}

} // namespace

// Numbers go through exactText because a stream's own formatting keeps six significant digits:
// 52.49344 would come out as 52.4934.
std::string underbrushFileText(const UnderbrushSettings& s) {
    std::ostringstream out;
    out << "// Underbrush field\n";
    if (!s.mask.empty())
        out << "Mask " << s.mask << "\n";
    if (!s.colorMask.empty())
        out << "ColorMask " << s.colorMask << "\n";
    out << "ClumpSize " << zv::exactText(s.clumpSize) << "\nScale " << zv::exactText(s.scale)
        << "\nScaleVariance " << zv::exactText(s.scaleVariance) << "\n";
    // The four spacing values are printed only with the Grid flag, so setting gridDx without grid
    // changes nothing in the file.
    if (s.grid)
        out << "Grid\nGridDx " << zv::exactText(s.gridDx) << "\nGridDz " << zv::exactText(s.gridDz)
            << "\nGridDDx " << zv::exactText(s.gridDDx) << "\nGridDDz " << zv::exactText(s.gridDDz) << "\n";
    if (s.infinite)
        out << "Infinite\n";
    if (s.forWater)
        out << "ForWater\n";
    out << "Near " << zv::exactText(s.nearDistance) << "\nFar " << zv::exactText(s.farDistance) << "\n";
    for (const UnderbrushPlant& p : s.plants) {
        out << "\nMesh " << p.mesh << " {\n";
        for (const std::string& alternate : p.alternates)
            out << "    Alternate " << alternate << "\n";
        if (!p.diffuseMap.empty())
            out << "    DiffuseMap " << p.diffuseMap << "\n";
        if (!p.normalMap.empty())
            out << "    NormalMap " << p.normalMap << "\n";
        // The colour depends on the map: without a specular map, a changed specularColor is not
        // written.
        if (!p.specularMap.empty())
            out << "    SpecularMap " << p.specularMap << "\n    SpecularColor "
                << zv::exactText(p.specularColor[0]) << ' ' << zv::exactText(p.specularColor[1]) << ' '
                << zv::exactText(p.specularColor[2]) << "\n";
        out << "    Scale " << zv::exactText(p.scale) << "\n    ScaleVariance "
            << zv::exactText(p.scaleVariance) << "\n    Density " << zv::exactText(p.density)
            << "\n    LeafWobble " << zv::exactText(p.leafWobble) << "\n    BumpWobble "
            << zv::exactText(p.bumpWobble) << "\n    IdleWobble " << zv::exactText(p.idleWobble)
            << "\n    Stiffness " << zv::exactText(p.stiffness) << "\n    CollisionRadius "
            << zv::exactText(p.collisionRadius) << "\n    CollisionHeight "
            << zv::exactText(p.collisionHeight) << "\n";
        if (!p.particle.empty())
            out << "    Particle " << p.particle << "\n";
        // One line for each sound, in list order; an empty list writes none.
        for (const std::string& sound : p.impactSounds)
            out << "    ImpactSound " << sound << "\n";
        if (p.noCull)
            out << "    NoCull\n";
        out << "}\n";
    }
    return out.str();
}

// Clump size and distances are lengths and go through units(): 30 m becomes about 98.4.
UnderbrushSettings ridgeFerns() {
    UnderbrushSettings s;
    s.mask = folder + "mask.tga";
    s.clumpSize = units(4.0f);
    s.nearDistance = units(30.0f);
    s.farDistance = units(60.0f);
    UnderbrushPlant ferns = fern();
    // Density counts plants per area, so it is divided by the square of the factor: 1.6 per square
    // metre is about 0.149 per square unit. Using units() here would give about 5.2, some 35 times
    // too many.
    ferns.density = perSquareMetre(1.6f);
    UnderbrushPlant bushes = bush();
    bushes.density = perSquareMetre(0.15f);
    bushes.scale = 0.6f;
    s.plants = {ferns, bushes};
    return s;
}

UnderbrushSettings ridgeGrid() {
    UnderbrushSettings s;
    s.clumpSize = units(6.0f);
    s.grid = true;
    s.gridDx = units(1.5f);
    s.gridDz = units(1.5f);
    // World units like the spacing itself: 0.3 m beside a spacing of 1.5 m, about 0.98 beside
    // 4.92.
    s.gridDDx = units(0.3f);
    s.gridDDz = units(0.3f);
    s.nearDistance = units(14.0f);
    s.farDistance = units(70.0f);
    UnderbrushPlant bushes = bush();
    bushes.normalMap = folder + "bush_normal.tga";
    bushes.density = perSquareMetre(0.4f);
    s.plants = {bushes};
    return s;
}

// Neither mask nor clump size is set, so no Mask line is written and ClumpSize is the struct's 17,
// which is already in world units and must not be scaled again.
UnderbrushSettings ridgeMeadow() {
    UnderbrushSettings s;
    s.infinite = true;
    s.nearDistance = units(16.0f);
    s.farDistance = units(32.0f);
    UnderbrushPlant ferns = fern();
    ferns.density = perSquareMetre(0.06f);
    ferns.scale = 0.7f;
    s.plants = {ferns};
    return s;
}

// Reeds standing in the village pond: ferns drawn tall and narrow, placed
// only where a ray from above meets the water's surface, so the field laid
// over the bank keeps to the water.
UnderbrushSettings villageReeds() {
    UnderbrushSettings s;
    s.forWater = true;
    s.clumpSize = units(3.0f);
    s.nearDistance = units(30.0f);
    s.farDistance = units(60.0f);
    // Starts from the fern and replaces what differs; mesh, texture, sounds, collision radius and
    // NoCull stay the fern's, so a change to fern() shows here too.
    UnderbrushPlant reeds = fern();
    reeds.density = perSquareMetre(1.2f);
    reeds.scale = 0.8f;
    reeds.scaleVariance = 0.4f;
    reeds.stiffness = 0.6f;
    reeds.collisionHeight = units(1.0f);
    s.plants = {reeds};
    return s;
}

} // namespace content
