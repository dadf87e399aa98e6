#pragma once
// Counts the characters set down (Character::setPosition), the characters
// joining or leaving a room's list, the agents changing teams and the
// objects given another agent: an index of where the characters stand,
// built while it had one value, is out of date once it has another. Main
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
