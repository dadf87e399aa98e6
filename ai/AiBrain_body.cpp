// What the actions ask of the body: its stance, its weapons, the target of
// its next shot and blow, and the grenade in its hand.
//
// The body's stance and weapons belong to the non-player character. Until a
// brain's owner keeps them, the brain holds them itself (bodyStance,
// bodyWeapons), and the grenade and melee calls do what the animated
// character itself offers: its grenade prop and its transform.

#include "ai/AiBrain.h"

#include "character/AnimatedCharacter.h"
#include "character/CharacterProp.h"

namespace zv {

void AiBrain::setStance(int stance) {
    // A stance outside stand, crouch and prone is ignored.
    if (stance < 0 || stance > 2)
        return;
    bodyStance = stance;
}

int AiBrain::getStance() const {
    return bodyStance;
}

void AiBrain::setFireTarget(const Ref<Object>& target) {
    // The next fire gesture hands it to the body, which fires at it.
    fireTarget = target;
}

Ref<NPCWeapon> AiBrain::getWeapon() const {
    return bodyWeapons[0];
}

Ref<NPCWeapon> AiBrain::getSecondaryWeapon() const {
    return bodyWeapons[1];
}

void AiBrain::showGrenadeProp() {
    if (owner && owner->grenadeProp.isValid())
        owner->grenadeProp->visible = true;
}

void AiBrain::throwGrenade(const Ref<Object>& target) {
    const Ref<NPCWeapon> weapon = getWeapon();
    if (weapon.isNull())
        return;
    // Thrown from the hand's grenade when the body shows one, else from the
    // body itself.
    Matrix4 placement = owner ? owner->getTransform() : Matrix4();
    if (owner && owner->grenadeProp.isValid()) {
        const Ref<CharacterProp>& prop = owner->grenadeProp;
        if (prop->meshInstance.isValid())
            placement = prop->meshInstance->world;
        prop->visible = false;
    }
    lookAt(target);
    weapon->setTarget(target);
    weapon->throwGrenade(placement);
}

void AiBrain::startMeleeStrike() {
    // The animation and weapon side deal the blow when the gesture plays.
    ++meleeStrikes;
}

} // namespace zv
