#pragma once
// The texts of underbrush definition files, as the game reads them, and the
// ridge's three fields. The content builder writes the demo's files from
// these; the fuzzing seeds are made from the same writer.

#include <string>
#include <vector>

namespace content {

// One plant type ("Mesh" block). Empty names are left out.
struct UnderbrushPlant {
    std::string mesh;
    std::vector<std::string> alternates;
    std::string diffuseMap;
    std::string normalMap;
    std::string specularMap;
    float specularColor[3] = {1.0f, 1.0f, 1.0f};
    float scale = 1.0f;
    float scaleVariance = 0.0f;
    float density = 0.01f;
    float leafWobble = 0.7f;
    float bumpWobble = 0.1f;
    float idleWobble = 0.018f;
    float stiffness = 0.5f;
    float collisionRadius = 2.5f;
    float collisionHeight = 3.0f;
    std::string particle;
    std::vector<std::string> impactSounds;
    bool noCull = false;
};

struct UnderbrushSettings {
    std::string mask;
    std::string colorMask;
    float clumpSize = 17.0f;
    float scale = 1.0f;
    float scaleVariance = 0.2f;
    bool grid = false;
    float gridDx = 3.0f;
    float gridDz = 3.0f;
    float gridDDx = 0.5f;
    float gridDDz = 0.5f;
    bool infinite = false;
    bool forWater = false;
    float nearDistance = 50.0f;
    float farDistance = 100.0f;
    std::vector<UnderbrushPlant> plants;
};
std::string underbrushFileText(const UnderbrushSettings& settings);

// The ridge's fields: ferns thinned by a mask where the walk starts, a
// grid of bushes that turns into cards in the middle distance, and sparse
// ferns streaming around the player everywhere.
inline const std::string ridgeFernsFile = "base/underbrush/ridge/ferns.ub";
inline const std::string ridgeGridFile = "base/underbrush/ridge/grid.ub";
inline const std::string ridgeMeadowFile = "base/underbrush/ridge/meadow.ub";
UnderbrushSettings ridgeFerns();
UnderbrushSettings ridgeGrid();
UnderbrushSettings ridgeMeadow();

// The village's reeds on its pond ("ForWater": they stand on the water).
inline const std::string villageReedsFile = "base/underbrush/village/reeds.ub";
UnderbrushSettings villageReeds();

} // namespace content
