#pragma once
// What the fighting brains and actions ask of a soldier's body beyond the
// animated character: its stance and the eye of each stance, its weapons,
// the trigger, the reload and the melee blow.
//
// The brain's body answers each question. A soldier brain keeps a body
// record (SoldierBody) that holds what the character class does not keep
// itself; a brain of another class, or one without a character, answers
// from a standing body without weapons. All calls go through the functions
// below, so the actions never reach into the body themselves:
//
//     if (bodyWeaponEmpty(*brain)) ...
//     setBodyStance(*brain, 1);
//
// Main thread only.

#include <cstdint>

#include "core/Ref.h"
#include "core/Vector.h"
#include "weapon/NPCWeapon.h"
#include "weapon/NPCWeaponSlot.h"

namespace zv {

class AiBrain;
class Object;

// Stances of a soldier's body.
enum BodyStance : std::int32_t { stanceStand = 0, stanceCrouch = 1, stanceProne = 2 };

struct SoldierBody {
    std::int32_t stance = stanceStand;
    std::int32_t acknowledgedStance = stanceStand;
    bool ducks = true;
    bool goesProne = true;
    bool grenadesAllowed = true;
    // The weapon in hand; its slot keeps whether it is empty, which the
    // brain asks every frame.
    NPCWeaponSlot weapon;
    Ref<NPCWeapon> secondaryWeapon;
    // The trigger pulls asked for, for the debug display.
    std::uint32_t shotsFired = 0;
    std::uint32_t meleeBlows = 0;
};

// The record of the brain's body; a shared standing body without weapons
// for a brain that keeps none.
SoldierBody& bodyOf(AiBrain& brain);
const SoldierBody& bodyOf(const AiBrain& brain);

std::int32_t bodyStance(const AiBrain& brain);
// A stance outside 0 to 2, or one the body cannot take, leaves the stance
// as it is (a refused crouch or prone falls back as far as standing).
void setBodyStance(AiBrain& brain, std::int32_t stance);
bool bodyCanTakeStance(const AiBrain& brain, std::int32_t stance);
// The body's eye for the stance; the stance's share of the standing eye
// height above the feet.
Vector4 bodyEyePosition(const AiBrain& brain, std::int32_t stance);
// True once per change: the previous (acknowledged) stance goes to out.
bool bodyStanceChanged(const AiBrain& brain, std::int32_t& previous);
void acknowledgeBodyStance(AiBrain& brain);

NPCWeapon* bodyWeapon(const AiBrain& brain);
NPCWeapon* bodySecondaryWeapon(const AiBrain& brain);
// A weapon whose magazine is empty; false without a weapon.
bool bodyWeaponEmpty(const AiBrain& brain);
// A weapon that is not empty.
bool bodyHasLoadedWeapon(const AiBrain& brain);
bool bodyGrenadesAllowed(const AiBrain& brain);
// Readies a grenade on the weapon: true while grenades remain.
bool bodyPrepareGrenade(AiBrain& brain);
bool bodyUsesTurrets(const AiBrain& brain);
Object* bodyMountedGun(const AiBrain& brain);
bool bodyPlaysScripted(const AiBrain& brain);
// The body is stepping round in place (its turn clip plays).
bool bodyTurnsInPlace(const AiBrain& brain);

// One trigger pull at the target (the flag passes through to the shot).
void bodyFireAt(AiBrain& brain, const Ref<Object>& target, bool flag, bool secondary);
void bodyReload(AiBrain& brain);
void bodyCock(AiBrain& brain);
// The start of a melee blow: the hit lands after the body's time to impact.
void bodyMarkMeleeBlow(AiBrain& brain);

// The body's own speeds (walk, jog, run) and the speed above which a hit
// on the run plays the running wince.
float bodyWalkSpeed(const AiBrain& brain);
float bodyJogSpeed(const AiBrain& brain);
float bodyRunSpeed(const AiBrain& brain);
float bodyWinceSpeed(const AiBrain& brain);
// |the body's current speed|: the agent's speed.
float bodySpeed(const AiBrain& brain);

} // namespace zv
