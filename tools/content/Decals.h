#pragma once
// The decals' content: under base/decals/ the textures, materials and decal
// files (".dcl") of mud, a stain and a road, and the bullet-hole decal set
// of the depot hall's wall; and the functions that place decal groups and
// projected decals in a level.
//
// Decals are placed without geometry: the game builds it when it loads the
// level.

#include <string>
#include <vector>

#include "core/Vector.h"
#include "tools/content/DecalFiles.h"
#include "tools/content/LevelPlan.h"

namespace content {

void buildDecals();

// A group of bullet holes on a wall facing along `facing` (a horizontal unit
// direction), spread around the centre.
void placeBulletHoles(LevelPlan& plan, const zv::Vector4& centre, const zv::Vector4& facing);

// A group of marks of the decal set's file (flat sprites: a scorch's)
// lying flat on the ground at the points, each about size across, turned at
// random; as many as the set holds.
void placeScorchMarks(LevelPlan& plan, const std::string& name, const std::string& file,
                      const std::vector<zv::Vector4>& marks, float size);

struct DecalPlacement {
    std::string decal;
    zv::Vector4 at;
    // The projection axis (the decal's up) and the texture's u axis.
    zv::Vector4 up{0.0f, 1.0f, 0.0f, 0.0f};
    zv::Vector4 across{1.0f, 0.0f, 0.0f, 0.0f};
    bool onObjects = false;
    bool alignToGround = false;
    // The texture's v stretched by the box's depth over its width.
    bool aspectCorrect = false;
};
void placeProjectedDecal(LevelPlan& plan, const DecalPlacement& placement);

// A chain of projected decals through the points (named name_0, name_1, ...),
// the first its head: the game drapes one ribbon through them.
void placeDecalChain(LevelPlan& plan, const std::string& name, const std::string& decal,
                     const std::vector<zv::Vector4>& points);

} // namespace content
