#pragma once
// The bridge mission: a creek running north to south through meadows, a
// stone bridge over it that the enemy has barricaded, and their company on
// the far bank. The player blows the barricade with a charge, the company
// counter-attacks over the bridge while sappers run out to it, and the
// mission ends once the bridge is clear of them and the player stands on
// its far end.

#include <string>

namespace content {

inline const std::string bridgeLevel = "base/level/Antietam/AntietamFG/AntietamFG.hab";
// The seconds from holding the bridge to the level's end.
inline constexpr float bridgeLeaveSeconds = 4.0f;

// After the demo levels and the village (its column's descriptions), and
// after the battle benchmark that shares the level's folder.
void buildBridge();

} // namespace content
