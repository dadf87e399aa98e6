#pragma once
// The guns from the future that the player finds: the DNGr sniper system
// (its rifle in hand, the rifle prop the pistol carries, the tripod item and
// the scope, marker and trail pictures) and the DNGr pistol (its animated
// view model with the laser's light bone and the reload with the rifle on,
// the static pistol and its pick-up), with their sounds.

#include "tools/content/ViewModels.h"

namespace content {

// The pistol's view model at the paths the game loads it from: bones
// "root", "Camera_jt", "gun_jt", "muzzle_jt" and "light_jt"; the Colt's
// clips and "ReloadWithRifle".
ViewModel pistolViewModel();

void buildFutureGuns();

} // namespace content

#include <string>

#include "core/Vector.h"
#include "world/ItemObject.h"

namespace content {

struct LevelPlan;

// A future gun's item at that place, lying on the mesh the content wrote
// for it (the tripod for the sniper system, the pick-up for the pistol, the
// world mesh of buildEnergyGuns for the face melting gun), bearing the name
// given; a loose gun rests its lowest point at the height given.
zv::Ref<zv::ItemObject> placeFutureGun(LevelPlan& plan, zv::ItemType type, const std::string& name,
                                       const zv::Vector4& position);

} // namespace content
