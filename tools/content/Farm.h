#pragma once
// The farm mission, the campaign's last: the player falls in with a column of
// riflemen on his side at the start and marches with them down the lane to
// the farm's gate, where the column halts and lets him go on alone past the
// yard's guards and its three lava bombers; entering the farmhouse ends it,
// and the level's end rolls the credits.

#include <string>

namespace content {

inline const std::string farmLevel = "base/level/oppfarm2/oppfarm2.hab";
// The seconds from entering the farmhouse to the level's end, and from the
// end to the credits.
inline constexpr float farmEndSeconds = 3.0f;
inline constexpr float farmCreditsSeconds = 3.0f;

// After the demo levels and the formations' descriptions.
void buildFarm();

} // namespace content
