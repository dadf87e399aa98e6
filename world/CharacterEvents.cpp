/*
 * Lists the editable fields of the character events for an editing form and creates an event
 * object from its type id. Each describe method passes the form labels together with pointers to
 * the event's own members, so those pointers are good only while the event lives. What goes into a
 * file, and in which order, is decided separately by the fields templates in the header; a member
 * can therefore be stored without appearing on the form. createCharacterEvent returns objects
 * holding just their default values.
 */
#include "world/CharacterEvents.h"

#include "world/Object.h"

namespace zv {

namespace {

// Labels and codes pair up by index: "Jog" at index 1 stands for code 2. The empty last label has
// no code and marks the end, so a new speed needs an entry in both arrays, before that label.
const char* const speedLabels[] = {"Walk", "Jog", "Run", ""};
const std::int32_t speedCodes[] = {characterSpeedWalk, characterSpeedJog, characterSpeedRun};

const char* const deprecatedHelp = "This event is deprecated and DOES NOTHING.\nPlease DO NOT USE IT.";

} // namespace

void CharacterSoundEvent::describe(EventForm& form) {
    form.addString(&soundName, "Sound Name", 0);
    form.addBool(&useRndOffset, "Use Rnd Offset");
    form.addFloat(&maxOffsetWait, "Max Offset Wait");
}

// Defined here because the header only forward-declares Object, and releasing the targetObject
// reference can need the complete type.
CharacterAttackEvent::~CharacterAttackEvent() = default;

void CharacterAttackEvent::describe(EventForm& form) {
    form.addString(&target, "Target", 0);
    form.addBool(&useGrenades, "Use Grenades");
    form.addBool(&oneShotOneKill, "One Shot One Kill");
    // The mark refers to the string by the same address that addString was given, so both calls
    // must name the same member.
    form.markObjectName(&target);
}

void CharacterMoveEvent::describe(EventForm& form) {
    form.addString(&destination, "Destination", 0);
    form.markObjectName(&destination);
    // A new move starts at Run, whereas a new wander starts at Walk, although both use this list.
    form.addChoice(&speedMode, "Speed Mode", speedLabels, speedCodes);
    form.addFloat(&radius, "Radius");
    form.addBool(&firePotshots, "Fire Potshots");
}

void CharacterTypeEvent::describe(EventForm& form) {
    // The type is free text and nothing here checks it against the names in the help, so that list
    // has to be kept in step with the names by hand.
    form.addString(&text, "Type", 0);
    form.addHelp("Working Types:\n"
                 "null - default normal behavior\n"
                 "zombie - will act on direct commands\n"
                 "strategy - will remain in place and pick targets\n"
                 "coward - will retreat and disappear\n"
                 "warden - will act like a prison guard\n"
                 "defensive - will not advance, only defend\n"
                 "aggressive - will attack aggressively\n");
}

void CharacterStateEvent::describe(EventForm& form) {
    form.addString(&text, "State", 0);
}

// The form lists officer before teleportToPosition, but fields stores them the other way round.
// Rows can be reordered here without touching the file layout; the order in fields cannot.
void CharacterJoinFormationEvent::describe(EventForm& form) {
    form.addString(&formation, "Formation", 0);
    form.markObjectName(&formation);
    form.addBool(&officer, "Officer");
    form.addBool(&teleportToPosition, "Teleport to Position");
}

// secondFlag is stored but not offered here, so editing an event leaves it at the value it already
// had.
void CharacterAnimationEvent::describe(EventForm& form) {
    form.addString(&animation, "Animation", 0);
    form.addString(&frameOfReference, "Frame Of Reference", 0);
    form.addBool(&toggleOn, "Toggle On");
    form.markObjectName(&frameOfReference);
}

void CharacterLookEvent::describe(EventForm& form) {
    form.addString(&text, "Destination", 0);
    form.markObjectName(&text);
    form.addHelp("Turns the body to face an object.\nWill not necessarily point a character's\n"
                 "head at this object; see also 'Glance'.");
}

void CharacterShockEvent::describe(EventForm& form) {
    form.addBool(&toggleOn, "Toggle On");
}

void CharacterStanceEvent::describe(EventForm& form) {
    form.addString(&text, "Stance Name", 0);
    form.addHelp("Stances: \nstand \nduck \nprone\n");
}

// The event has no content, so the form shows only the notice. Its class and its case in
// createCharacterEvent still matter: without them its id would yield an empty reference.
void CharacterObeyLeaderEvent::describe(EventForm& form) {
    form.addHelp(deprecatedHelp);
}

void CharacterDisobeyLeaderEvent::describe(EventForm& form) {
    form.addHelp(deprecatedHelp);
}

void CharacterDamageEvent::describe(EventForm& form) {
    // Eleven labels run parallel to eleven codes, with the empty label closing the list. Both
    // arrays are static, so their addresses stay valid after describe returns.
    static const char* const typeLabels[] = {"Projectile", "Explosive", "Melee",    "Drown",
                                             "Fall",       "Impact",    "CockPunch", "Stab",
                                             "Gas",        "Small Projectile", "Arrow", ""};
    static const std::int32_t typeCodes[] = {damageProjectile, damageExplosive, damageMelee, damageDrown,
                                             damageFall,       damageImpact,    damageCockPunch, damageStab,
                                             damageGas,        damageSmallProjectile, damageArrow};
    form.addFloat(&damageRate, "Damage Rate");
    // The spread goes both ways: a rate of 10 with a spread of 2 gives amounts from 8 to 12.
    form.addFloat(&rateSpread, "Rate + / -");
    form.addString(&damageSource, "Damage Source", 0);
    form.addChoice(&damageType, "Damage Type", typeLabels, typeCodes);
}

void CharacterInvincibleEvent::describe(EventForm& form) {
    // The constructor resets the flag to 0, so unlike the other single-flag events a new one
    // starts switched off.
    form.addBool(&value, "Invincible");
}

void CharacterTeleportEvent::describe(EventForm& form) {
    form.addString(&targetDestination, "Target Destination", 0);
    form.addString(&targetSource, "Target Source", 0);
    form.addBool(&keepVelocity, "Keep Velocity");
}

void CharacterInvisibleEvent::describe(EventForm& form) {
    // The label runs opposite to the class name: 1, the default, stands for visible and 0 for
    // hidden. Code that posts this event has to set the flag in that sense.
    form.addBool(&value, "Visible");
}

// The three boxes are independent and become bits 0, 1 and 2 of teamMask: primary and tertiary
// together give 1 + 4 = 5, and no box at all gives 0.
void CharacterSetTeamEvent::describe(EventForm& form) {
    form.addBool(&primaryTeam, "Primary Team");
    form.addBool(&secondaryTeam, "Secondary Team");
    form.addBool(&tertiaryTeam, "Tertairy Team");
}

// An untouched wander has a radius of 20 and pauses of 3 to 10. The speed list is shared with the
// move event, so changing it affects both.
void CharacterWanderEvent::describe(EventForm& form) {
    form.addString(&centerObject, "Center Object", 0);
    form.addChoice(&speedMode, "Speed Mode", speedLabels, speedCodes);
    form.addFloat(&radius, "Radius");
    form.addFloat(&minimumPause, "Minimum Pause");
    form.addFloat(&maximumPause, "Maximum Pause");
    form.markObjectName(&centerObject);
}

void CharacterMapMarkingEvent::describe(EventForm& form) {
    // The flag starts at 1, so a newly made event switches marking on; unticking it makes the
    // event that switches it off.
    form.addBool(&value, "On");
    form.addHelp("Marks an NPC on the map explicitly");
}

void CharacterSilenceEvent::describe(EventForm& form) {
    form.addBool(&value, "Silence");
    form.addHelp("Allows you to muffle characters to prevent random chatter");
}

void CharacterAllowGrenadesEvent::describe(EventForm& form) {
    form.addBool(&value, "Allow Grenades");
}

// The member called flag is stored between these two but is not shown, so it passes through an
// edit unchanged.
void CharacterHideEvent::describe(EventForm& form) {
    form.addString(&hideFrom, "Hide From", 0);
    form.addBool(&useTallCover, "Use Tall Cover");
}

void CharacterEffectivenessEvent::describe(EventForm& form) {
    form.addFloat(&vsNPC, "Vs NPC");
    form.addFloat(&vsPlayer, "Vs Player");
}

void AIVisionDistanceEvent::describe(EventForm& form) {
    // Starts at 1, which as a multiplier changes nothing.
    form.addFloat(&value, "Multiplier");
}

void GlanceEvent::describe(EventForm& form) {
    // An empty string is a meaningful value here, the order to stop glancing, and must not be
    // treated as a field left unfilled.
    form.addString(&text, "Object", 0);
    form.addHelp("Turn only their head to look at someone.\nSend empty to stop.");
    form.markObjectName(&text);
}

// A new event class needs a case here as well as its id, or requests for it fall through to the
// default. Death, leave-formation and destiny events define no describe of their own in this
// family.
Ref<Event> createCharacterEvent(std::uint32_t type) {
    switch (type) {
    case eventCharacterSound: return Ref<Event>(new CharacterSoundEvent);
    case eventCharacterAttack: return Ref<Event>(new CharacterAttackEvent);
    case eventCharacterMove: return Ref<Event>(new CharacterMoveEvent);
    case eventCharacterType: return Ref<Event>(new CharacterTypeEvent);
    case eventCharacterState: return Ref<Event>(new CharacterStateEvent);
    case eventCharacterJoinFormation: return Ref<Event>(new CharacterJoinFormationEvent);
    case eventCharacterAnimation: return Ref<Event>(new CharacterAnimationEvent);
    case eventCharacterLook: return Ref<Event>(new CharacterLookEvent);
    case eventCharacterDeath: return Ref<Event>(new CharacterDeathEvent);
    case eventCharacterShock: return Ref<Event>(new CharacterShockEvent);
    case eventCharacterStance: return Ref<Event>(new CharacterStanceEvent);
    case eventCharacterObeyLeader: return Ref<Event>(new CharacterObeyLeaderEvent);
    case eventCharacterDisobeyLeader: return Ref<Event>(new CharacterDisobeyLeaderEvent);
    case eventCharacterLeaveFormation: return Ref<Event>(new CharacterLeaveFormationEvent);
    case eventCharacterDamage: return Ref<Event>(new CharacterDamageEvent);
    case eventCharacterDestiny: return Ref<Event>(new CharacterDestinyEvent);
    case eventCharacterInvincible: return Ref<Event>(new CharacterInvincibleEvent);
    case eventCharacterTeleport: return Ref<Event>(new CharacterTeleportEvent);
    case eventCharacterInvisible: return Ref<Event>(new CharacterInvisibleEvent);
    case eventCharacterSetTeam: return Ref<Event>(new CharacterSetTeamEvent);
    case eventCharacterWander: return Ref<Event>(new CharacterWanderEvent);
    case eventCharacterMapMarking: return Ref<Event>(new CharacterMapMarkingEvent);
    case eventCharacterSilence: return Ref<Event>(new CharacterSilenceEvent);
    case eventCharacterAllowGrenades: return Ref<Event>(new CharacterAllowGrenadesEvent);
    case eventCharacterHide: return Ref<Event>(new CharacterHideEvent);
    case eventCharacterEffectiveness: return Ref<Event>(new CharacterEffectivenessEvent);
    // Inherits the move event's form and stored fields and differs only in the id that getType
    // reports, so a change to the move event's layout changes this one too.
    case eventCharacterSpawnAndMove: return Ref<Event>(new CharacterSpawnAndMoveEvent);
    case eventAIVisionDistance: return Ref<Event>(new AIVisionDistanceEvent);
    case eventGlance: return Ref<Event>(new GlanceEvent);
    // An id outside the family gives an empty reference rather than an error, so the caller must
    // test the result before using it.
    default: return Ref<Event>();
    }
}

} // namespace zv
