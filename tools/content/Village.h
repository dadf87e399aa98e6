#pragma once
// The village mission: open farmland with a pond, a hamlet held by two
// sentries and a church on a rise east of it. The player makes for the
// church; entering the hamlet sends a column of riflemen under their officer
// marching down from the north, and the church must be held until the relief
// comes, when the level ends back at the hub.

#include <string>

namespace content {

inline const std::string villageLevel = "base/level/TannenbergDEF/TannenbergDEF.hab";
// The seconds from entering the church to the relief, and from the relief
// to the level's end.
inline constexpr float villageHoldSeconds = 30.0f;
inline constexpr float villageLeaveSeconds = 4.0f;

// After the demo levels and the formations' descriptions.
void buildVillage();

} // namespace content
