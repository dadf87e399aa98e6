#pragma once
// Time portals: the portal's sphere and a portal opened as the level starts.

#include <string>

#include "core/Matrix.h"
#include "tools/content/LevelPlan.h"

namespace content {

void writePortalSphere();
// A time portal that a trigger opens as the level starts by sending it the
// next-level event with its destination; with none it stays closed.
void placeTimePortal(LevelPlan& plan, const std::string& name, const zv::Vector4& at, const std::string& destination);

} // namespace content
