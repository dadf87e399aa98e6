#pragma once
// The generated character's ragdoll: its collision mesh, one box chunk per
// bone of tools/CharacterSkeleton.h, and the joint file that holds the bones
// together. Shared by the content builder and the fuzz seeds.

#include <string>

#include "anim/Mesh.h"
#include "core/Ref.h"

namespace content {

inline constexpr const char* characterRagdollMesh = "base/character/ragdoll.mesh";
inline constexpr const char* characterJoints = "base/character/character.joint";

// One chunk per bone, in bone order, every vertex skinned to its bone; null
// when the flesh table misses a bone of the skeleton.
zv::Ref<zv::Mesh> characterRagdoll();
// The joint file's text: a block per bone below the root.
std::string characterJointText();

} // namespace content
