#pragma once
// The heights mission: a bare hill north-east of the start, a battery of two
// guns on its crown. The player starts with two riflemen of his own, who
// follow him; coming onto the hill's slope brings the battery's fire down on
// him; on the crown he orders his men to break and take cover on their own,
// and spiking the guns silences the battery and ends the level back at the
// hub.

#include <string>

namespace content {

inline const std::string heightsLevel = "base/level/Antietam/AntietamH/AntietamH.hab";
// The seconds from the guns' spiking to the level's end.
inline constexpr float heightsLeaveSeconds = 4.0f;

// After the demo levels, the soldiers and the squad's characters.
void buildHeights();

} // namespace content
