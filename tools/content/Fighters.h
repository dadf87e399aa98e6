#pragma once
// The ridge's two fighters of their own kind: a knife fighter who stalks
// and stabs, and a berserker who charges and fights hand to hand. Both see
// only 20 m, so they wait for the player out of the walk's way.

namespace content {

inline constexpr const char* knifeFighterGuy = "base/character/knife_fighter.guy";
inline constexpr const char* berserkerGuy = "base/character/berserker.guy";

// Writes their descriptions and profiles; after the AI profiles and the
// soldiers.
void buildFighters();

} // namespace content
