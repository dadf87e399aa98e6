// The ragdoll side of an animated character's death.

#include "character/AnimatedCharacter.h"

namespace zv {

std::int32_t AnimatedCharacter::liveRagdollCount() {
    return 0;
}

void AnimatedCharacter::startRagdollDeath(const DamageInfo& kill, const Vector4& startVelocity) {
    (void)kill;
    (void)startVelocity;
}

} // namespace zv
