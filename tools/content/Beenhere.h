#pragma once
// The return to the trestle: the line north of the ravine, long dead, runs
// past the burnt-out station the player has stood in before. Walking up the
// line in the rain to the station brings the memory back; a soldier in a blue
// aura waits on its platform, and his death is a paradox: a logic trigger
// that watches him calls the agents out of time on the player. Once the
// battle has snapped back, the mission is over and the level ends at the hub.

#include <string>

namespace content {

inline const std::string beenhereLevel = "base/level/trestle/beenhere.hab";
// The time battle the soldier's death starts: its punishment level (two
// light agents and a medium one, at the least).
inline constexpr int beenhereBattleLevel = 3;
// Seconds of the world's (unfrozen) time from the battle's snap-back to the
// objective's completion, and from there to the level's end.
inline constexpr float beenhereAfterBattle = 2.0f;
inline constexpr float beenhereLeaveSeconds = 4.0f;

// Shares its folder with the trestle: built before it, so the folder's
// loading picture is the trestle's.
void buildBeenhere();

} // namespace content
