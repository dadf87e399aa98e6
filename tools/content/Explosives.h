#pragma once
// The explosives' content: the fourteen explosive description files with the
// meshes and sounds they name, and the placing of automatic turrets.

#include <string>

#include "core/Vector.h"
#include "tools/content/LevelPlan.h"
#include "weapon/WeaponType.h"

namespace content {

void buildExplosives();

// An automatic turret of the weapon type at the point, aimed at the named
// object already placed (its shots start there and go nowhere else),
// inactive until an activate event reaches it by its name.
void placeTurret(LevelPlan& plan, const std::string& name, zv::WeaponType type, const zv::Vector4& at,
                 const std::string& targetName);

} // namespace content
