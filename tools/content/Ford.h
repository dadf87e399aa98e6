#pragma once
// The ford mission: a creek runs north to south between two banks of
// meadow, waist deep but for a gravel ford in the middle. The player crosses
// at the ford under the eyes of the enemy holding a stone mill on the far
// bank, and must hold the bank until the brigade is across; then the level
// ends back at the hub.

#include <string>

namespace content {

inline const std::string fordLevel = "base/level/Antietam/AntietamI/AntietamI.hab";
// The seconds from reaching the far bank to the brigade's crossing, and
// from then to the level's end.
inline constexpr float fordHoldSeconds = 25.0f;
inline constexpr float fordLeaveSeconds = 4.0f;

// After the demo levels, the decals and the soldiers.
void buildFord();

} // namespace content
