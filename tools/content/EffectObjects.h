#pragma once
// Effect objects, their files and what they play; placing them in levels.

#include <string>

#include "core/Vector.h"
#include "effects/ParticleObject.h"
#include "tools/content/LevelPlan.h"

namespace content {

// The effect files, their particle systems, the artillery explosion's
// effect and sounds, and the laser speckle texture.
void buildEffectObjects();

// An effect object of the file, named, at the point (not started).
// Turned by yaw degrees about the vertical (90 turns its z axis to +x).
void placeEffectObject(LevelPlan& plan, const std::string& file, const std::string& name, const zv::Vector4& at,
                       float yaw = 0.0f);
// A placed particle emitter of the ".part" file, named, at the point; it
// runs from the level's start (the caller may change that on the object it
// gets back, empty when the file does not load).
zv::Ref<zv::ParticleObject> placeParticleEmitter(LevelPlan& plan, const std::string& file, const std::string& name,
                                                 const zv::Vector4& at);

} // namespace content
