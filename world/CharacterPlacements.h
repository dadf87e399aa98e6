#pragma once
// Counts the characters moved on the ground's plane (set down elsewhere by
// Character::setPosition, or found elsewhere when the frame reads the
// bodies back from the physics, Character::updateFromPhysics), the
// characters joining or leaving a room's list, the agents changing teams
// and the objects given another agent: an index of where the characters
// stand on the ground, built while it had one value, is out of date once it
// has another. A character only raised or lowered leaves it as it is. Main
// thread only.

#include <cstdint>

namespace zv {

inline std::uint64_t characterPlacements = 0;

// Counts the characters joining or leaving a room's list, the agents
// changing teams and the objects given another agent: what an index keeps of
// the characters themselves (their teams, which is a player), kept while it
// has one value, is out of date once it has another.
inline std::uint64_t characterRosters = 0;

} // namespace zv
