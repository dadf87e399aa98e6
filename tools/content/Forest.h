#pragma once
// The forest mission: a pine forest on a gentle rise, crossed from its
// southern edge to the road beyond its northern one. A logging track runs
// up its eastern side and three sentries watch the track and the trees
// beside it. A sentry who sights the player, or hears him fire, raises the
// alarm: a bell rings, the crossing fails and the mission is lost. Reaching
// the far edge unseen completes it, and the level ends back at the hub.

#include <string>

namespace content {

inline const std::string forestLevel = "base/level/TannenbergABC/TannenbergABC.hab";
// The seconds from reaching the far edge to the level's end.
inline constexpr float forestLeaveSeconds = 4.0f;

// After the trees and the soldiers.
void buildForest();

} // namespace content
