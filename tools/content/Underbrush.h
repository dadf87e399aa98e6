#pragma once
// Underbrush content: the plant meshes (a fern, a bush of crossed leaf
// cards) with their pictures and normal map, the ferns' density mask, the
// rustle sounds, the white picture fields without a colour mask are tinted
// by, the ridge's three underbrush files, and the underbrush objects that
// place them.

#include "tools/content/LevelPlan.h"

namespace content {

// The files; before the levels that use them.
void buildUnderbrush();

// An underbrush object for the file over a width x depth rectangle centred
// at the position and turned by yaw degrees about the vertical.
void placeUnderbrush(LevelPlan& plan, const std::string& name, const std::string& file, const zv::Vector4& position,
                     float yaw, float width, float depth);

} // namespace content
