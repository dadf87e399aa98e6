#pragma once
// The crossing mission: a broad river runs west to east across the level,
// too deep to wade, spanned by a pontoon bridge of boats under a plank
// deck. Riflemen hold a breastwork on the crest of the far bank and fire on
// the bridge. The player crosses under their fire and takes their position,
// which completes the mission; the level ends back at the hub.

#include <string>

namespace content {

inline const std::string crossingLevel = "base/level/Antietam/AntietamA2/AntietamA2.hab";
// The seconds from taking the position to the level's end.
inline constexpr float crossingLeaveSeconds = 4.0f;

// After the soldiers and the trestle (its timber).
void buildCrossing();

} // namespace content
