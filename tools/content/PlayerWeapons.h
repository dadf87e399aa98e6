#pragma once
// The player's guns beyond the Colt: a view model for every animated gun
// (the Colt's rig renamed and sized per gun, the Henry's with its five
// shell-by-shell reload states), their fire, reload, jam, ready and bolt
// sounds, their muzzle, tracer and brass effects, the static models of the
// MP-34's and the 98k's stand-in and of the mounted guns, and the AMP-60's
// crosshair.

#include <string>

#include "tools/content/ViewModels.h"

namespace content {

// A gun's view model: the Colt's rig with the gun's paths and bone names,
// its gun boxes stretched along the barrel by `length`. An empty hammer or
// brass name leaves that bone as the rig has it (none for the brass).
struct PlayerGunRig {
    std::string folder;   // "base/weapon/luger/"
    std::string mesh;     // file names in the folder and its animation/
    std::string skeleton;
    std::string logic;
    std::string head, muzzle, hammer, brass;
    float length;
};
ViewModel playerGunViewModel(const PlayerGunRig& rig);

// The Henry's view model: the rig with the clips "ReloadStart",
// "ReloadLoop" (one cartridge per cycle), "ReloadReach", "ReloadDone" and
// "ReloadJamDone".
ViewModel henryViewModel();

void buildPlayerWeapons();
// The arrow both bows shoot (the player's and the turrets'), with the
// collision capsule its bounds give; the non-player weapons write it.
void writeArrow();

} // namespace content
