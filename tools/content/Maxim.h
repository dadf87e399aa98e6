#pragma once
// The Maxim machine gun's content: its shots, reload, ready and the hiss of
// an overheated barrel, its icon for the weapon panel, the animated model in
// the player's hands, the mounted gun's model, and the mounted gun the
// depot's control room holds.

#include "tools/content/LevelPlan.h"
#include "tools/content/ViewModels.h"

namespace content {

// The model in the player's hands: the gun and both hands on its grips over
// the bones "root", "Camera_jt", "gun_jt" and "MG_Ammo4_jt", with the clips
// Idle, Draw, Fire (one cycle of the lock), Reload and Lowered.
ViewModel maximViewModel();

void buildMaxim();
// The mounted Maxim "depot_maxim", facing +x, at the point given.
void placeDepotMaxim(LevelPlan& plan, float x, float y, float z);

} // namespace content
