#pragma once
// The lakes mission: a road runs north on a causeway between two lakes and
// crosses the channel that joins them on a wooden bridge, held from the far
// shore by three riflemen behind crates. Coming up the road sends them to
// cover; the player crosses, sets a charge on the middle of the bridge and
// gets off it before the fuse burns down: the bridge is blown into its
// flying planks and beams, and reaching the far shore with the bridge down
// ends the level back at the hub. An airship moored by the start offers the
// way round by air: stepping onto the platform hanging under it casts it
// off, and it carries the player over the west lake to the bridge's near
// end, its health on the player's display while it flies.

#include <string>

namespace content {

inline const std::string lakesLevel = "base/level/TannenbergFHI/TannenbergFHI.hab";

// From the charge set to the blast, and from reaching the far shore with
// the bridge down to leaving for the hub.
inline constexpr float lakesFuseSeconds = 6.0f;
inline constexpr float lakesLeaveSeconds = 3.0f;

// The airship's platform, the volume on its deck that casts it off, and
// its health.
inline constexpr const char* lakesAirshipName = "lakes_airship";
inline constexpr const char* lakesAirshipBoardName = "lakes_airship_board";
inline constexpr const char* lakesAirshipLandingName = "lakes_airship_landing";
inline constexpr float lakesAirshipHealth = 400.0f;

// After the effect objects and the underbrush files.
void buildLakes();

} // namespace content
