#pragma once
// The lakes mission: a road runs north on a causeway between two lakes and
// crosses the channel that joins them on a wooden bridge, held from the far
// shore by three riflemen behind crates. Coming up the road sends them to
// cover; the player crosses, sets a charge on the middle of the bridge and
// gets off it before the fuse burns down: the bridge is blown into its
// flying planks and beams, and reaching the far shore with the bridge down
// ends the level back at the hub.

#include <string>

namespace content {

inline const std::string lakesLevel = "base/level/TannenbergFHI/TannenbergFHI.hab";

// From the charge set to the blast, and from reaching the far shore with
// the bridge down to leaving for the hub.
inline constexpr float lakesFuseSeconds = 6.0f;
inline constexpr float lakesLeaveSeconds = 3.0f;

// After the effect objects and the underbrush files.
void buildLakes();

} // namespace content
