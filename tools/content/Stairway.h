#pragma once
// The stairway mission: a stone stairway climbs a cliff from a supply cart
// at its foot to a walled terrace, watched by a video camera at its head.
// The terrace's gate is barred by a beam: striking it with a rifle butt
// until it gives way (splintered and smoking after the first blows, then
// thrown apart) opens the gate, and the level ends back at the hub.

#include <string>

namespace content {

inline const std::string stairwayLevel = "base/level/stairway/stairway.hab";

// After the demo levels (the cart's machine).
void buildStairway();

} // namespace content
