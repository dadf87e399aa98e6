#pragma once
// The face melting gun and the stun marbles: their view models (the gun with
// its two muzzles and its energy cylinder, the hand of ten marbles), the
// gun's gauge and beam pictures, their sounds (the beam's loop as Ogg
// Vorbis), the blast's post effect and the particle effects of the beam's
// fireball and of the marbles.

#include "tools/content/ViewModels.h"

namespace content {

// The gun's view model: bones "root", "Camera_jt", "gun_jt", "muzzle_small",
// "muzzle_large" and "FMG_EnergyCylBase_jt".
ViewModel fmgViewModel();
// The marbles' view model: bones "root", "Camera_jt", "hand_jt" and
// "chaser_jt_01" ... "chaser_jt_10"; states Idle, Idle2 and Idle3 among
// the rest.
ViewModel chasersViewModel();

void buildEnergyGuns();

} // namespace content
