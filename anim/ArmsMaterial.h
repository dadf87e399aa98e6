#pragma once
// The first-person arms material: one material for the whole program,
// chosen per level from eight uniforms, that the player's weapons and the
// map view put on the arms they draw. Null until a level sets it and after
// the level is unloaded.
//
// Main thread only.

#include <cstdint>

#include "core/Ref.h"

namespace zv {

class Material;

constexpr int armsMaterialCount = 8;
// The uniform's material file; indices outside 0..7 are clamped.
const char* armsMaterialPath(std::int32_t index);
// Clamps the index, loads the uniform's material through the material cache
// and makes it the arms material (what the loader gives, even null).
void setArmsMaterial(std::int16_t index);
Ref<Material> getArmsMaterial();
void releaseArmsMaterial();

} // namespace zv
