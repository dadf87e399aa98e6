#pragma once
// The level-select hub's and the upgrade menu's content: the screens'
// pictures, every mission's thumbnails and briefing slide show, the
// character upgrade files the menu reads. placeHubObjects puts the hut's
// volumes, its portal and its way back into a level.

#include "core/Matrix.h"
#include "tools/content/LevelPlan.h"

namespace content {

// After the mission levels.
void buildHub();

// The hut's objects: at the door a volume whose use awards upgrade points
// and opens the upgrade menu, whose closing opens the mission grid; the
// portal "MomsPortal" that Accept opens towards the chosen mission, closed
// until then; "MomMenuDeactivate", which the hub activates on leaving. A
// second volume where the player stands offers the same use while the
// player looks straight down at his feet.
void placeHubObjects(LevelPlan& plan, const zv::Vector4& door, const zv::Vector4& portal,
                     const zv::Vector4& standing);

} // namespace content
