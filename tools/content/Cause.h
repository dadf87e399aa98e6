#pragma once
// The cause mission: something came down on the heath in the night. The
// player follows the smoke east to a scorched crater beside a burnt-out
// barn, finds what lies in it, a pouch of stun marbles he takes (the barn's
// last wall gives way as he comes), and brings it back to where he started;
// then the level ends at the hub.

#include <string>

namespace content {

inline const std::string causeLevel = "base/level/cause/cause.hab";
// The embers rising from the crater: cross sprites drawn with a material of
// their own rather than the particle shader.
inline const std::string causeEmbersSystem = "base/particle/cause/embers.part";
inline const std::string causeEmberMaterial = "base/particle/cause/ember.mat";
// The seconds from the return to the level's end.
inline constexpr float causeLeaveSeconds = 4.0f;

// After the demo particle systems and the soldiers.
void buildCause();

} // namespace content
