#pragma once
// The stick grenade in the left hand, as the offhand grenade weapon shows
// it: the hand waits below the view, and the throw ("Fire") swings it up
// and forward across the view and back down with the grenade gone.

#include "tools/content/ViewModels.h"

namespace content {

// At the paths the game loads it from ("base/weapon/grenade/"): bones
// "root", "Camera_jt", "lt_hand" and "lt_prop" (the grenade in the hand);
// a clip for every state the animated weapon asks for, all but the throw
// holding the hand at rest out of sight.
ViewModel stickGrenadeViewModel();

} // namespace content
