#pragma once
// A ragdoll made from a posed mesh without bodies, for the programs that
// place bodies in levels (the content builder) or write sample records: its
// level record stores the pose as it is given. Kept apart from
// RagdollObject.h, which brings the character's damage record along.

#include <string>

#include "anim/MeshInstance.h"
#include "anim/Pose.h"
#include "core/Ref.h"
#include "core/Vector.h"
#include "world/Object.h"

namespace zv {

// The pose's world matrices are the bones' places in the world; corpse
// marks a body placed dead (never removed by the ragdoll's own timeline).
Ref<Object> createPosedRagdoll(const Ref<MeshInstance>& mesh, const Ref<Pose>& pose, const std::string& skeletonName,
                               const Vector4& centre, float radius, bool corpse);

} // namespace zv
