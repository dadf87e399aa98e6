#pragma once
// Counts the characters set down (Character::setPosition), the characters
// joining or leaving a room's list and the agents changing teams: an index
// of where the characters stand, built while it had one value, is out of
// date once it has another. Main thread only.

#include <cstdint>

namespace zv {

inline std::uint64_t characterPlacements = 0;

} // namespace zv
