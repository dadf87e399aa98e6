#pragma once
// The sunken lane mission: a farm lane worn deep between two fields, ash
// drifting over it from the burning farm. The player comes up from the
// south to the lane and takes the cannon at its head; riflemen behind a
// stone wall across the north field fire on the lane and throw stick
// grenades into it. The lane must be held until the relief comes, when the
// level ends back at the hub.

#include <string>

namespace content {

inline const std::string sunkenLaneLevel = "base/level/Antietam/AntietamE/AntietamE.hab";
// The seconds from entering the lane to its hold's end, then to the relief,
// and from the relief to the level's end.
inline constexpr float laneHoldSeconds = 15.0f;
inline constexpr float laneReliefSeconds = 10.0f;
inline constexpr float laneLeaveSeconds = 4.0f;

// After the soldiers, the prop meshes and the cannon's model.
void buildSunkenLane();

} // namespace content
