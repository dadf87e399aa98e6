// What the actions ask of the body: its stance, its weapons, the target of
// its next shot and blow, and the grenade in its hand.
//
// The body's stance and weapons belong to the non-player character, which
// also shows and throws the grenade and deals the melee blow. A brain whose
// owner is another kind of character (or none) holds them itself
// (heldStance, bodyWeapons), and its grenade and melee calls do what the
// animated character offers: its grenade prop and its transform.

#include "ai/AiBrain.h"

#include "character/AnimatedCharacter.h"
#include "character/CharacterProp.h"
#include "character/NPC.h"

namespace zv {

void AiBrain::setStance(int stance) {
    // A stance outside stand, crouch and prone is ignored.
    if (stance < 0 || stance > 2)
        return;
    if (NPC* npc = npcBody) {
        npc->setStance(stance);
        return;
    }
    heldStance = stance;
}

int AiBrain::getStance() const {
    if (const NPC* npc = npcBody)
        return npc->getStance();
    return heldStance;
}

void AiBrain::setFireTarget(const Ref<Object>& target) {
    // The next fire gesture hands it to the body, which fires at it.
    fireTarget = target;
}

Ref<NPCWeapon> AiBrain::getWeapon() const {
    if (const NPC* npc = npcBody)
        return npc->getWeapon();
    return bodyWeapons[0];
}

Ref<NPCWeapon> AiBrain::getSecondaryWeapon() const {
    if (const NPC* npc = npcBody)
        return npc->secondaryWeapon;
    return bodyWeapons[1];
}

void AiBrain::showGrenadeProp() {
    if (NPC* npc = npcBody) {
        npc->showGrenadeProp();
        return;
    }
    if (owner && owner->grenadeProp.isValid())
        owner->grenadeProp->visible = true;
}

void AiBrain::throwGrenade(const Ref<Object>& target) {
    if (NPC* npc = npcBody) {
        lookAt(target);
        npc->throwGrenade(target);
        return;
    }
    const Ref<NPCWeapon> weapon = getWeapon();
    if (weapon.isNull())
        return;
    // Thrown from the hand's grenade when the body shows one, else from the
    // body itself.
    Matrix4 placement = owner ? owner->getTransform() : Matrix4();
    if (owner && owner->grenadeProp.isValid()) {
        const Ref<CharacterProp>& prop = owner->grenadeProp;
        if (prop->mesh.isValid())
            placement = prop->mesh->world;
        prop->visible = false;
    }
    lookAt(target);
    weapon->setTarget(target);
    weapon->throwGrenade(placement);
}

void AiBrain::startMeleeStrike() {
    // The animation and weapon side deal the blow when the gesture plays.
    ++meleeStrikes;
    if (NPC* npc = npcBody)
        npc->startMeleeStrike();
}

} // namespace zv
