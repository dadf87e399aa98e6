// The ragdoll side of an animated character's death.

#include "character/AnimatedCharacter.h"
#include "character/RagdollObject.h"

namespace zv {

std::int32_t AnimatedCharacter::liveRagdollCount() {
    return RagdollObject::getLiveCount();
}

Ref<RagdollObject> AnimatedCharacter::getRagdoll() const {
    return WeakRef<RagdollObject>(ragdollObject.block()).lock();
}

// Gives an empty reference when the ragdoll setting is off, the bodies are not ready, or the mesh
// or skinned model is missing, so callers have to test the result. The new ragdoll enters the
// level before it gets its velocity and any stuck arrow.
Ref<RagdollObject> AnimatedCharacter::createRagdoll(const Vector4& startVelocity) {
    bindAnimatedCharacterVariables();
    if (!animatedCharacterSettings.ragdoll || !ragdollBodiesReady || meshInstance.isNull() || skinnedModel.isNull())
        return {};
    Ref<AnimatedCharacter> self = WeakRef<AnimatedCharacter>(mSelf.block()).lock();
    Ref<RagdollObject> ragdoll = RagdollObject::createFromCharacter(self);
    if (ragdoll.isNull())
        return {};
    ragdoll->addToLevel();
    ragdoll->updateRooms();
    ragdoll->setVelocity(startVelocity);
    if (stuckArrow.isValid())
        ragdoll->setStuckArrow(stuckArrow);
    return ragdoll;
}

void AnimatedCharacter::startRagdollDeath(const DamageInfo& kill, const Vector4& startVelocity) {
    Ref<RagdollObject> ragdoll = createRagdoll(startVelocity);
    // Stored before the null test, so a failed creation also drops any earlier ragdoll and
    // getRagdoll() then gives nothing.
    ragdollObject = ragdoll;
    if (ragdoll.isNull())
        return;
    ragdoll->setDamage(kill);
    ragdoll->setEffect(secondEffect, 0.4f);
    if (deathStepCounter != 0)
        ragdoll->startDead = true;
}

} // namespace zv
