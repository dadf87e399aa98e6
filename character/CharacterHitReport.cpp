/*
 * Passes the controller's contacts on to the character that owns the report. A dynamic body that
 * was hit is first pushed along the hit direction, unless it belongs to a character.
 */
#include "character/CharacterHitReport.h"

#include "character/Character.h"
#include "physics/PhysicsNode.h"

namespace zv {

NxControllerAction CharacterHitReport::onShapeHit(const NxControllerShapeHit& hit) {
    bindCharacterVariables();
    if (hit.shape && hit.shape->getActor().isDynamic()) {
        NxActor& actor = hit.shape->getActor();
        ActorUserData* data = getActorUserData(&actor);
        // Stays null for an actor without user data or whose owner is gone; such a body is still
        // pushed.
        Object* owner = data && data->owner.isValid() ? data->owner.get() : nullptr;
        // Characters are never pushed, and the character is not told.
        if (owner && (owner->getKind() == playerKind || owner->getKind() == npcKind))
            return NX_ACTION_NONE;
        const float k = characterSettings.pushCoefficient;
        // A velocity change ignores mass, so the coefficient scales light and heavy bodies alike.
        actor.addForceAtPos(NxVec3(hit.dir.x * k, hit.dir.y * k, hit.dir.z * k),
                            NxVec3(static_cast<float>(hit.worldPos.x), static_cast<float>(hit.worldPos.y),
                                   static_cast<float>(hit.worldPos.z)),
                            NX_VELOCITY_CHANGE, true);
    }
    mCharacter->onShapeHit(hit);
    return NX_ACTION_NONE;
}

NxControllerAction CharacterHitReport::onControllerHit(const NxControllersHit& hit) {
    mCharacter->onControllerHit(hit);
    return NX_ACTION_PUSH;
}

} // namespace zv
