#pragma once
// Mission objectives of the demo levels: the events that announce and
// complete them and their texts in the level's message table.

#include "core/Vector.h"
#include "tools/content/LevelPlan.h"
#include "world/Trigger.h"

namespace content {

// The depot's objective, reaching the time portal at the given point: the
// lever's pull announces it (its goal shown on the portal "depot_portal"),
// a volume around the portal completes it.
void placeDepotObjective(LevelPlan& plan, zv::Trigger& lever, const zv::Vector4& portal);

} // namespace content
