// The soldier's body as the brains see it (ai/AttackHelpers.h): a
// non-player character answers for itself (stance, weapons, trigger, reload,
// melee blow); another animated character answers from its description and
// the brain's body record.

#include "ai/AttackHelpers.h"

#include "ai/SoldierBrain.h"
#include "character/AnimatedCharacter.h"
#include "character/NPC.h"
#include "weapon/NPCWeapon.h"

namespace zv {

namespace {

// The answers of a brain that keeps no body record: standing, unarmed.
SoldierBody& plainBody() {
    // One shared record serves every such brain. It is reset on each call, so what a caller writes
    // into it is gone at the next call, and a reference kept from an earlier call sees the reset
    // too.
    static SoldierBody body;
    body = SoldierBody();
    return body;
}

NPC* npcOf(const AiBrain& brain) {
    return brain.getNpcBody();
}

// Null when the brain has no animated character; callers then answer with a default of their own.
const CharacterDesc* descriptionOf(const AiBrain& brain) {
    const AnimatedCharacter* body = brain.getNpc();
    return body ? &body->description : nullptr;
}

} // namespace

// Callers may write through the result without a null check. With no record the write lands in the
// shared plain body and does not last.
SoldierBody& bodyOf(AiBrain& brain) {
    if (SoldierBody* record = brain.getBodyRecord())
        return *record;
    return plainBody();
}

const SoldierBody& bodyOf(const AiBrain& brain) {
    if (const SoldierBody* record = brain.getBodyRecord())
        return *record;
    return plainBody();
}

// For an NPC the stance functions here neither read nor write the record's stance, so that field
// says nothing about an NPC.
std::int32_t bodyStance(const AiBrain& brain) {
    if (const NPC* npc = npcOf(brain))
        return npc->getStance();
    return bodyOf(brain).stance;
}

// For a body that is not an NPC, standing is always possible, the two lower stances depend on the
// record's flags, and an unknown value is refused.
bool bodyCanTakeStance(const AiBrain& brain, std::int32_t stance) {
    if (const NPC* npc = npcOf(brain))
        return npc->canTakeStance(stance);
    const SoldierBody& body = bodyOf(brain);
    switch (stance) {
    case stanceStand:
        return true;
    case stanceCrouch:
        return body.ducks;
    case stanceProne:
        return body.goesProne;
    default:
        return false;
    }
}

// A value outside the range from standing to prone is ignored. An NPC gets the request unchanged;
// the step down to a possible stance below is for other bodies.
void setBodyStance(AiBrain& brain, std::int32_t stance) {
    if (stance < stanceStand || stance > stanceProne)
        return;
    if (NPC* npc = npcOf(brain)) {
        npc->setStance(stance);
        return;
    }
    std::int32_t result = stance;
    // The prone test must come first, because its result feeds the crouch test: a body that can
    // neither go prone nor duck falls from prone to crouch and then to standing.
    if (result == stanceProne && !bodyCanTakeStance(brain, stanceProne))
        result = stanceCrouch;
    if (result == stanceCrouch && !bodyCanTakeStance(brain, stanceCrouch))
        result = stanceStand;
    bodyOf(brain).stance = result;
}

// An NPC gives its own firing origin. For others the standing eye height is scaled by stance, with
// the eye taken 5.5 above the agent's position when there is no character.
Vector4 bodyEyePosition(const AiBrain& brain, std::int32_t stance) {
    if (const NPC* npc = npcOf(brain))
        return npc->getFiringOrigin(stance);
    const AnimatedCharacter* body = brain.getNpc();
    Vector4 feet;
    Vector4 eye;
    if (body) {
        feet = body->getPosition();
        eye = body->getEyePosition();
    } else if (brain.getAgent().isValid()) {
        feet = brain.getAgent()->getPosition();
        eye = feet + Vector4(0.0f, 5.5f, 0.0f, 0.0f);
    }
    // Only the height above the feet shrinks. With feet at 10 and eyes at 15.5, crouching gives 10
    // + 5.5 * 0.7 = 13.85 and prone gives 11.375.
    const float share = stance == stanceCrouch ? 0.7f : stance == stanceProne ? 0.25f : 1.0f;
    eye.y = feet.y + (eye.y - feet.y) * share;
    eye.w = 1.0f;
    return eye;
}

// previous is filled in whether or not the stance changed. The change keeps being reported until
// acknowledgeBodyStance copies the current stance over the acknowledged one.
bool bodyStanceChanged(const AiBrain& brain, std::int32_t& previous) {
    if (const NPC* npc = npcOf(brain)) {
        previous = npc->acknowledgedStance;
        return npc->hasStanceChanged();
    }
    const SoldierBody& body = bodyOf(brain);
    previous = body.acknowledgedStance;
    return body.stance != body.acknowledgedStance;
}

void acknowledgeBodyStance(AiBrain& brain) {
    if (NPC* npc = npcOf(brain)) {
        npc->acknowledgeStance();
        return;
    }
    SoldierBody& body = bodyOf(brain);
    body.acknowledgedStance = body.stance;
}

namespace {

// The slot of the weapon in hand: the brain's questions about it read the
// slot, never the weapon.
const NPCWeaponSlot& weaponSlotOf(const AiBrain& brain) {
    if (const NPC* npc = npcOf(brain))
        return npc->getWeaponSlot();
    // Without a record this refers to the shared plain body, so use the slot at once and do not
    // keep the reference.
    return bodyOf(brain).weapon;
}

} // namespace

NPCWeapon* bodyWeapon(const AiBrain& brain) {
    return weaponSlotOf(brain).get();
}

NPCWeapon* bodySecondaryWeapon(const AiBrain& brain) {
    if (const NPC* npc = npcOf(brain))
        return npc->secondaryWeapon.get();
    return bodyOf(brain).secondaryWeapon.get();
}

bool bodyWeaponEmpty(const AiBrain& brain) {
    return weaponSlotOf(brain).isMagazineEmpty();
}

bool bodyHasLoadedWeapon(const AiBrain& brain) {
    return weaponSlotOf(brain).isLoaded();
}

bool bodyGrenadesAllowed(const AiBrain& brain) {
    if (const NPC* npc = npcOf(brain))
        return npc->grenadesAllowed;
    return bodyOf(brain).grenadesAllowed;
}

bool bodyPrepareGrenade(AiBrain& brain) {
    NPCWeapon* weapon = bodyWeapon(brain);
    if (!weapon || weapon->grenades <= 0)
        return false;
    weapon->prepareGrenade();
    // The count is read again because the call may have changed it: true means that grenades are
    // still left afterwards, not merely that there were some before.
    return weapon->grenades > 0;
}

// A brain without a character description is allowed turrets.
bool bodyUsesTurrets(const AiBrain& brain) {
    const CharacterDesc* description = descriptionOf(brain);
    return description ? description->useTurrets : true;
}

Object* bodyMountedGun(const AiBrain& brain) {
    const AnimatedCharacter* body = brain.getNpc();
    return body ? body->mountedGun.get() : nullptr;
}

bool bodyPlaysScripted(const AiBrain& brain) {
    const AnimatedCharacter* body = brain.getNpc();
    return body && body->scriptedState != nullptr;
}

bool bodyTurnsInPlace(const AiBrain& brain) {
    const NPC* npc = npcOf(brain);
    return npc && npc->isTurningInPlace();
}

void bodyFireAt(AiBrain& brain, const Ref<Object>& target, bool flag, bool secondary) {
    SoldierBody& body = bodyOf(brain);
    if (NPC* npc = npcOf(brain)) {
        // The shot is counted in the brain's record on both paths, and further down even when the
        // hand holds no weapon, so the counter tells of attempts rather than bullets.
        ++body.shotsFired;
        npc->fireWeapon(target, flag ? 1 : 0, secondary);
        return;
    }
    NPCWeapon* weapon = secondary ? body.secondaryWeapon.get() : body.weapon.get();
    ++body.shotsFired;
    if (!weapon)
        return;
    weapon->setTarget(target);
    weapon->fire(flag, brain.getNpc());
}

void bodyReload(AiBrain& brain) {
    if (NPC* npc = npcOf(brain)) {
        npc->reloadWeapon();
        return;
    }
    if (NPCWeapon* weapon = bodyWeapon(brain))
        weapon->reload();
}

// Unlike reloading, this goes straight to the weapon for an NPC as well; with empty hands nothing
// happens.
void bodyCock(AiBrain& brain) {
    if (NPCWeapon* weapon = bodyWeapon(brain))
        weapon->cock();
}

// The blow is counted for every kind of body, but only an NPC also starts a strike of its own.
void bodyMarkMeleeBlow(AiBrain& brain) {
    ++bodyOf(brain).meleeBlows;
    if (NPC* npc = npcOf(brain))
        npc->startMeleeStrike();
}

// Without a description, this and the next three speeds come from a freshly built CharacterDesc,
// so its defaults are the fallback.
float bodyWalkSpeed(const AiBrain& brain) {
    const CharacterDesc* description = descriptionOf(brain);
    return description ? description->walkSpeed : CharacterDesc().walkSpeed;
}

float bodyJogSpeed(const AiBrain& brain) {
    const CharacterDesc* description = descriptionOf(brain);
    return description ? description->jogSpeed : CharacterDesc().jogSpeed;
}

float bodyRunSpeed(const AiBrain& brain) {
    const CharacterDesc* description = descriptionOf(brain);
    return description ? description->runSpeed : CharacterDesc().runSpeed;
}

float bodyWinceSpeed(const AiBrain& brain) {
    const CharacterDesc* description = descriptionOf(brain);
    return description ? description->runThreshold : CharacterDesc().runThreshold;
}

// The agent's present speed, unlike the described speeds above; a brain without a valid agent
// counts as standing still.
float bodySpeed(const AiBrain& brain) {
    return brain.getAgent().isValid() ? brain.getAgent()->getSpeed() : 0.0f;
}

} // namespace zv
