#pragma once
// The destruction layer's content: a crate cut into chunks, the impact
// emitters and the footstep force field; and its breakable objects in a
// level.

#include "tools/content/LevelPlan.h"

namespace content {

void writeApexContent();
// A crate that breaks into its chunks (only while "UseApex" is on).
void placeApexCrate(LevelPlan& plan, float x, float y, float z);
// A destructable with its three conditions; a shot of 60 hurts it. Its
// end activates the named object (none when empty).
void placeDestructable(LevelPlan& plan, float x, float y, float z, const std::string& hurtEffect = "",
                       const std::string& deadEffect = "", const std::string& goodEffect = "",
                       const std::string& deadTarget = "", const std::string& name = "");

} // namespace content
