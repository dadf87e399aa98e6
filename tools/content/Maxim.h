#pragma once
// The Maxim machine gun's content: its shots, reload, ready and the hiss of
// an overheated barrel, its icon for the weapon panel, the model in the
// player's hands over its skeleton (the ammunition belt's bone
// "MG_Ammo4_jt"), the mounted gun's model, and the mounted gun the depot's
// control room holds.

#include "tools/content/LevelPlan.h"

namespace content {

void buildMaxim();
// The mounted Maxim "depot_maxim", facing +x, at the point given.
void placeDepotMaxim(LevelPlan& plan, float x, float y, float z);

} // namespace content
