#pragma once
// Orders for characters, the player, spawn objects and formations: speak,
// attack, move, look, change stance, behaviour type or team, take damage,
// die, teleport, hide, wander. The receivers (character, AI brain,
// formation, spawn object) decide what each means to them; these classes
// hold the stored content only.

#include <cstdint>
#include <string>

#include "character/DamageInfo.h"
#include "core/Ref.h"
#include "world/EventFields.h"

namespace zv {

class Object;

// Speed modes shared by moves and wanders.
enum CharacterSpeedMode : std::int32_t {
    characterSpeedWalk = 1,
    characterSpeedJog = 2,
    characterSpeedRun = 3,
};

class CharacterSoundEvent : public FieldEvent<CharacterSoundEvent, eventCharacterSound> {
public:
    void describe(EventForm& form) override;
    template <class V> void fields(V& v) {
        v.text(soundName);
        v.flag(useRndOffset, 67, 0);
        v.f32(maxOffsetWait, 67, 0.0f);
    }
    std::string soundName;
    std::uint8_t useRndOffset = 0;
    // Seconds; the cue waits a uniform draw in [0, maxOffsetWait].
    float maxOffsetWait = 0.0f;
};

class CharacterAttackEvent : public FieldEvent<CharacterAttackEvent, eventCharacterAttack> {
public:
    ~CharacterAttackEvent() override;
    void describe(EventForm& form) override;
    void setTargetName(const std::string& name) override { target = name; }
    template <class V> void fields(V& v) {
        v.text(target);
        v.flag(useGrenades, 39, 0);
        v.flag(oneShotOneKill, 42, 0);
    }
    std::string target;
    std::uint8_t useGrenades = 0;
    std::uint8_t oneShotOneKill = 0;
    // The resolved target; neither stored nor edited.
    Ref<Object> targetObject;
};

class CharacterMoveEvent : public FieldEvent<CharacterMoveEvent, eventCharacterMove> {
public:
    void describe(EventForm& form) override;
    void setTargetName(const std::string& name) override { destination = name; }
    template <class V> void fields(V& v) {
        v.text(destination);
        v.i32(speedMode, 10, characterSpeedWalk);
        v.f32(radius, 23, 0.0f);
        v.flag(firePotshots, 83, 0);
    }
    std::string destination;
    std::int32_t speedMode = characterSpeedRun;
    // Stops within this distance of the destination.
    float radius = 0.0f;
    std::uint8_t firePotshots = 0;
    // Set by code that posts a move to a place; neither stored nor edited.
    Vector4 position{0.0f, 0.0f, 0.0f, 0.0f};
};

// A move a spawn object gives to a character it spawns for the purpose.
class CharacterSpawnAndMoveEvent : public CharacterMoveEvent {
public:
    std::uint32_t getType() const override { return eventCharacterSpawnAndMove; }
};

// Bodies of one string, one bool or one float.
template <class Self, std::uint32_t Type> class TextEvent : public FieldEvent<Self, Type> {
public:
    template <class V> void fields(V& v) { v.text(text); }
    std::string text;
};

template <class Self, std::uint32_t Type> class FlagEvent : public FieldEvent<Self, Type> {
public:
    template <class V> void fields(V& v) { v.flag(value); }
    std::uint8_t value = 1;
};

template <class Self, std::uint32_t Type> class FloatEvent : public FieldEvent<Self, Type> {
public:
    template <class V> void fields(V& v) { v.f32(value); }
    float value = 1.0f;
};

template <class Self, std::uint32_t Type> class EmptyEvent : public FieldEvent<Self, Type> {
public:
    template <class V> void fields(V&) {}
};

// A behaviour type for a soldier's AI ("zombie", "coward", ...).
class CharacterTypeEvent : public TextEvent<CharacterTypeEvent, eventCharacterType> {
public:
    void describe(EventForm& form) override;
};

class CharacterStateEvent : public TextEvent<CharacterStateEvent, eventCharacterState> {
public:
    void describe(EventForm& form) override;
};

class CharacterJoinFormationEvent : public FieldEvent<CharacterJoinFormationEvent, eventCharacterJoinFormation> {
public:
    void describe(EventForm& form) override;
    template <class V> void fields(V& v) {
        v.text(formation);
        v.flag(teleportToPosition);
        v.flag(officer, 21, 0);
    }
    std::string formation;
    std::uint8_t teleportToPosition = 0;
    std::uint8_t officer = 0;
    // Neither stored nor edited.
    std::uint8_t thirdFlag = 0;
};

class CharacterAnimationEvent : public FieldEvent<CharacterAnimationEvent, eventCharacterAnimation> {
public:
    void describe(EventForm& form) override;
    template <class V> void fields(V& v) {
        v.text(animation);
        v.flag(toggleOn);
        v.flag(secondFlag, 20, 0);
        v.text(frameOfReference, 40);
    }
    std::string animation;
    std::uint8_t toggleOn = 1;
    // Carried unchanged; no receiver reads it.
    std::uint8_t secondFlag = 1;
    std::string frameOfReference;
};

class CharacterLookEvent : public TextEvent<CharacterLookEvent, eventCharacterLook> {
public:
    void describe(EventForm& form) override;
    void setTargetName(const std::string& name) override { text = name; }
};

class CharacterDeathEvent : public EmptyEvent<CharacterDeathEvent, eventCharacterDeath> {};

class CharacterShockEvent : public FieldEvent<CharacterShockEvent, eventCharacterShock> {
public:
    void describe(EventForm& form) override;
    // Old files hold other byte values here: only 1 turns it on.
    template <class V> void fields(V& v) { v.flagExactlyOne(toggleOn); }
    std::uint8_t toggleOn = 1;
};

class CharacterStanceEvent : public TextEvent<CharacterStanceEvent, eventCharacterStance> {
public:
    void describe(EventForm& form) override;
};

class CharacterObeyLeaderEvent : public EmptyEvent<CharacterObeyLeaderEvent, eventCharacterObeyLeader> {
public:
    void describe(EventForm& form) override;
};

class CharacterDisobeyLeaderEvent : public EmptyEvent<CharacterDisobeyLeaderEvent, eventCharacterDisobeyLeader> {
public:
    void describe(EventForm& form) override;
};

class CharacterLeaveFormationEvent : public EmptyEvent<CharacterLeaveFormationEvent, eventCharacterLeaveFormation> {};

class CharacterDamageEvent : public FieldEvent<CharacterDamageEvent, eventCharacterDamage> {
public:
    void describe(EventForm& form) override;
    template <class V> void fields(V& v) {
        v.text(damageSource);
        v.f32(damageRate);
        v.i32(damageType, 73, damageProjectile);
        v.f32(rateSpread, 80, 0.0f);
    }
    std::string damageSource;
    float damageRate = 1.0f;
    std::int32_t damageType = damageProjectile;
    // The amount is damageRate plus a uniform draw in [-rateSpread, rateSpread].
    float rateSpread = 0.0f;
};

// Carried unchanged for spawn objects; no character gives it a meaning.
class CharacterDestinyEvent : public FieldEvent<CharacterDestinyEvent, eventCharacterDestiny> {
public:
    template <class V> void fields(V& v) {
        v.text(name);
        v.byte(code);
    }
    std::string name;
    std::uint8_t code = 0;
};

class CharacterInvincibleEvent : public FlagEvent<CharacterInvincibleEvent, eventCharacterInvincible> {
public:
    CharacterInvincibleEvent() { value = 0; }
    void describe(EventForm& form) override;
};

class CharacterTeleportEvent : public FieldEvent<CharacterTeleportEvent, eventCharacterTeleport> {
public:
    void describe(EventForm& form) override;
    template <class V> void fields(V& v) {
        v.text(targetDestination);
        v.text(targetSource);
        v.flag(keepVelocity, 64, 1);
    }
    std::string targetDestination;
    // With a source, the character keeps its placement relative to it.
    std::string targetSource;
    std::uint8_t keepVelocity = 1;
};

class CharacterInvisibleEvent : public FlagEvent<CharacterInvisibleEvent, eventCharacterInvisible> {
public:
    void describe(EventForm& form) override;
};

class CharacterSetTeamEvent : public FieldEvent<CharacterSetTeamEvent, eventCharacterSetTeam> {
public:
    void describe(EventForm& form) override;
    template <class V> void fields(V& v) {
        v.flag(primaryTeam);
        v.flag(secondaryTeam);
        v.flag(tertiaryTeam);
    }
    // The team mask the receiver takes.
    std::uint32_t teamMask() const {
        return std::uint32_t(primaryTeam) | std::uint32_t(secondaryTeam) << 1 | std::uint32_t(tertiaryTeam) << 2;
    }
    std::uint8_t primaryTeam = 0;
    std::uint8_t secondaryTeam = 0;
    std::uint8_t tertiaryTeam = 0;
};

class CharacterWanderEvent : public FieldEvent<CharacterWanderEvent, eventCharacterWander> {
public:
    void describe(EventForm& form) override;
    template <class V> void fields(V& v) {
        v.text(centerObject);
        v.i32(speedMode);
        v.f32(radius);
        v.f32(minimumPause);
        v.f32(maximumPause);
    }
    std::string centerObject;
    std::int32_t speedMode = characterSpeedWalk;
    float radius = 20.0f;
    float minimumPause = 3.0f;
    float maximumPause = 10.0f;
};

class CharacterMapMarkingEvent : public FlagEvent<CharacterMapMarkingEvent, eventCharacterMapMarking> {
public:
    void describe(EventForm& form) override;
};

class CharacterSilenceEvent : public FlagEvent<CharacterSilenceEvent, eventCharacterSilence> {
public:
    void describe(EventForm& form) override;
};

class CharacterAllowGrenadesEvent : public FlagEvent<CharacterAllowGrenadesEvent, eventCharacterAllowGrenades> {
public:
    void describe(EventForm& form) override;
};

class CharacterHideEvent : public FieldEvent<CharacterHideEvent, eventCharacterHide> {
public:
    void describe(EventForm& form) override;
    template <class V> void fields(V& v) {
        v.text(hideFrom);
        v.flag(flag);
        v.flag(useTallCover);
    }
    std::string hideFrom;
    // Carried unchanged; no receiver reads it.
    std::uint8_t flag = 0;
    std::uint8_t useTallCover = 1;
};

class CharacterEffectivenessEvent : public FieldEvent<CharacterEffectivenessEvent, eventCharacterEffectiveness> {
public:
    void describe(EventForm& form) override;
    template <class V> void fields(V& v) {
        v.f32(vsNPC);
        v.f32(vsPlayer);
    }
    float vsNPC = 1.0f;
    float vsPlayer = 1.0f;
};

class AIVisionDistanceEvent : public FloatEvent<AIVisionDistanceEvent, eventAIVisionDistance> {
public:
    void describe(EventForm& form) override;
};

// Turns only the head; an empty name stops the glance.
class GlanceEvent : public TextEvent<GlanceEvent, eventGlance> {
public:
    void describe(EventForm& form) override;
};

// The character family's classes by id; empty for an id outside it.
Ref<Event> createCharacterEvent(std::uint32_t type);

} // namespace zv
