#pragma once
// The part of a weapon's view offset that the plain and the animated bob
// share: the aim's offset and angles at the aim fraction, then the recoil.

namespace zv {

class Weapon;

// Starts w's viewOffset afresh with its aim offset and angles at the aim
// fraction, then advances its recoil by dt and applies it.
void placeAimAndRecoil(Weapon& w, float aim, float dt);

} // namespace zv
