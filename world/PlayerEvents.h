/*
 * Holds the data of these events in small classes built on shared templates. A concrete class
 * passes itself and its id to a base such as FieldEvent, FlagEvent, FloatEvent, TextEvent or
 * EmptyEvent, and one that declares its own stored members also has a fields template that visits
 * them in record order. describe walks the members a second time, for the editing form. Member
 * initialisers and constructors set what a new event holds until a read, an edit or code changes
 * it. Choices are kept as plain integers, which makes the numbers in the enumerations part of the
 * stored data.
 */
#pragma once
// Events that drive the level's flow and the player's situation: the next
// level, messages, objectives, cut scenes, saving, weapons, upgrade points,
// fog, time scale, sound filter, HUD, view lock and the player's switches.
// Nearly all are sent to the player; logic-trigger connection holders
// evaluate the conditional activate event themselves.

#include <cstdint>
#include <string>

#include "core/Ref.h"
#include "world/CharacterEvents.h"

namespace zv {

class Object;

class NextLevelEvent : public TextEvent<NextLevelEvent, eventNextLevel> {
public:
    void describe(EventForm& form) override;
};

class PostEffectEvent : public FieldEvent<PostEffectEvent, eventPostEffect> {
public:
    void describe(EventForm& form) override;
    // V is a visitor, so one list of members serves whatever the visitor does with them, and
    // separate lists cannot drift apart. The order of the calls is the order of the record:
    // swapping two of them would make existing levels read one value into the other's member.
    template <class V> void fields(V& v) {
        v.text(effectFile);
        v.f32(blendTime);
    }
    std::string effectFile;
    float blendTime = 1.0f;
};

class PlayerMessageEvent : public TextEvent<PlayerMessageEvent, eventPlayerMessage> {
public:
    void describe(EventForm& form) override;
    // Code that posts a message may hide it; neither stored nor edited.
    std::uint8_t show = 1;
};

class ObjectObjectiveEvent : public FlagEvent<ObjectObjectiveEvent, eventObjectObjective> {
public:
    // Every stored event carries its own value; a new one makes no objective.
    ObjectObjectiveEvent() { value = 0; }
    void describe(EventForm& form) override;
};

// Common base of the create, complete and fail events. The shared objectiveId is what links them:
// a completion or failure refers to the objective that was created with the same number. It has no
// fields template, so each derived event must visit the id itself.
class ObjectiveEvent : public Event {
public:
    std::int32_t objectiveId = 0;
};

// The numbers are written out because missionType goes into the record as a number. Renumbering or
// inserting in the middle would change the meaning of stored objectives; a new type takes an
// unused number.
enum ObjectiveMissionType : std::int32_t {
    missionGeneric = 0,
    missionProtectGoalObject = 1,
    missionKillGoalObject = 2,
};

// The third template argument puts ObjectiveEvent underneath FieldEvent in place of the default
// base, which is how objectiveId is inherited.
class ObjectiveCreateEvent : public FieldEvent<ObjectiveCreateEvent, eventObjectiveCreate, ObjectiveEvent> {
public:
    void describe(EventForm& form) override;
    template <class V> void fields(V& v) {
        v.i32(objectiveId);
        v.i32(missionType);
        v.text(description);
        v.text(goalObject);
        v.text(failureDesc, 15);
        // The last argument equals the initialiser of displayGoalInWorld below; keep the two alike
        // when changing the default.
        v.flag(displayGoalInWorld, 45, 1);
    }
    // Held as a plain integer, not as the enumeration, since both the visitor and the form's
    // choice work on an std::int32_t.
    std::int32_t missionType = missionGeneric;
    std::string description;
    std::string goalObject;
    std::string failureDesc;
    std::uint8_t displayGoalInWorld = 1;
};

class ObjectiveCompleteEvent : public FieldEvent<ObjectiveCompleteEvent, eventObjectiveComplete, ObjectiveEvent> {
public:
    void describe(EventForm& form) override;
    // The inherited id is the whole record.
    template <class V> void fields(V& v) { v.i32(objectiveId); }
};

class ObjectiveFailEvent : public FieldEvent<ObjectiveFailEvent, eventObjectiveFail, ObjectiveEvent> {
public:
    void describe(EventForm& form) override;
    template <class V> void fields(V& v) { v.i32(objectiveId); }
};

class PlayerCutSceneEvent : public FieldEvent<PlayerCutSceneEvent, eventPlayerCutScene> {
public:
    void describe(EventForm& form) override;
    // Each call with three arguments ends with the value its member is initialised to below, for
    // example 1.0 for zoom, 0 for snapTo and 1 for fadeInto. A changed default has to be changed
    // in both places.
    template <class V> void fields(V& v) {
        v.text(tracks);
        v.f32(zoom, 30, 1.0f);
        v.f32(cameraShake, 30, 0.0f);
        v.flag(snapTo, 53, 0);
        v.flag(cutSceneBars, 63, 1);
        v.flag(fadeInto, 97, 1);
    }
    // The object the view tracks; empty ends the cut scene.
    std::string tracks;
    float zoom = 1.0f;
    float cameraShake = 0.0f;
    // Flags are bytes holding 0 or 1, not bool, the type that both the visitor's flag and the
    // form's addBool are given.
    std::uint8_t snapTo = 0;
    std::uint8_t cutSceneBars = 1;
    std::uint8_t fadeInto = 1;
};

class TargetFormationEvent : public FieldEvent<TargetFormationEvent, eventTargetFormation> {
public:
    ~TargetFormationEvent() override;
    void describe(EventForm& form) override;
    template <class V> void fields(V& v) {
        v.text(formation);
        v.f32(deathThreshold);
    }
    std::string formation;
    // Every stored event carries its own threshold.
    float deathThreshold = 0.0f;
    // The resolved formation; neither stored nor edited.
    Ref<Object> formationObject;
};

// Carries no data: the type id is the whole message, so there is neither a form nor a list of
// fields.
class AutoSaveEvent : public EmptyEvent<AutoSaveEvent, eventAutoSave> {};

class PickupWeaponEvent : public FieldEvent<PickupWeaponEvent, eventPickupWeapon> {
public:
    void describe(EventForm& form) override;
    // Also records the weapon type among the level's weapon types.
    bool read(FileReadStream& in) override;
    // Both numbers are visited as 16-bit values although the members are 32 bits wide. The weapon
    // codes, 1 to 28, fit easily; extraRounds has to stay between -32768 and 32767 to pass through
    // unchanged.
    template <class V> void fields(V& v) {
        v.i16(weapon);
        v.i16(extraRounds);
    }
    // Code 1 is the first entry of the source file's weapon table, the Colt Revolver.
    std::int32_t weapon = 1;
    std::int32_t extraRounds = 0;
};

class TimeScaleEvent : public FloatEvent<TimeScaleEvent, eventTimeScale> {
public:
    void describe(EventForm& form) override;
};

class SoundFilterEvent : public FlagEvent<SoundFilterEvent, eventSoundFilter> {
public:
    void describe(EventForm& form) override;
};

class DropWeaponEvent : public FieldEvent<DropWeaponEvent, eventDropWeapon> {
public:
    void describe(EventForm& form) override;
    // The record begins with the weapon and the rounds and ends with the switches, the reverse of
    // the form, which shows the switches first. The numbers are 16 bits wide here as well.
    template <class V> void fields(V& v) {
        v.i16(weapon);
        v.i16(setRoundsTo);
        v.flag(dropWeapon);
        v.flag(dropAllWeapons);
    }
    std::int32_t weapon = 1;
    std::int32_t setRoundsTo = 0;
    std::uint8_t dropWeapon = 1;
    std::uint8_t dropAllWeapons = 0;
};

class UpgradeEvent : public FieldEvent<UpgradeEvent, eventUpgrade> {
public:
    void describe(EventForm& form) override;
    // showUpgradeMenu comes before resetContinuityMistakes here, while the form shows them the
    // other way round. Both are flags, so a swap would go unnoticed when reading and simply
    // exchange their meanings.
    template <class V> void fields(V& v) {
        v.i32(pointsPossible);
        v.flag(subtractContinuityMistakes);
        v.flag(showUpgradeMenu);
        v.flag(resetContinuityMistakes);
        v.text(onDone, 72);
    }
    std::int32_t pointsPossible = 0;
    std::uint8_t subtractContinuityMistakes = 1;
    std::uint8_t showUpgradeMenu = 1;
    std::uint8_t resetContinuityMistakes = 0;
    // Activated when the upgrade menu closes.
    std::string onDone;
};

// Made as a level loads: its making builds the hub's screens and the upgrade
// menu's, so they are ready before the event is sent.
class ActivateMomMenuEvent : public EmptyEvent<ActivateMomMenuEvent, eventActivateMomMenu> {
public:
    // Has a side effect: it builds menus when the process has a GL context, and does nothing
    // otherwise.
    ActivateMomMenuEvent();
};

// The left-hand side of a conditional activation.
enum ConditionalVariable : std::int32_t {
    conditionPreviousLevel = 0,
    conditionPlayerHealth = 1,
    conditionCompletedLevel = 2,
    conditionDemoBuild = 3,
};

// The numbers are stored with the event, so they are fixed once used. conditionNotEqual is 5, away
// from conditionEqual at 0; ranges of these values therefore do not group related comparisons.
enum ConditionExpression : std::int32_t {
    conditionEqual = 0,
    conditionGreaterOrEqual = 1,
    conditionLessOrEqual = 2,
    conditionLess = 3,
    conditionGreater = 4,
    conditionNotEqual = 5,
};

class ConditionalActivateEvent : public FieldEvent<ConditionalActivateEvent, eventConditionalActivate> {
public:
    void describe(EventForm& form) override;
    // The expression is visited before the variable, although the form asks for them the other way
    // round. "Player health at least 50" is visited as 1 (greater or equal), 1 (player health) and
    // the text "50"; two equal numbers in a row make a mix-up of the order easy to miss.
    template <class V> void fields(V& v) {
        v.i32(conditionExpression);
        v.i32(conditionalVariable);
        v.text(testValue);
    }
    std::int32_t conditionExpression = conditionEqual;
    std::int32_t conditionalVariable = conditionPreviousLevel;
    std::string testValue;
};

class PlayerBuddhaModeEvent : public FlagEvent<PlayerBuddhaModeEvent, eventPlayerBuddhaMode> {
public:
    void describe(EventForm& form) override;
};

class PlayerHUDToggleEvent : public FlagEvent<PlayerHUDToggleEvent, eventPlayerHUDToggle> {
public:
    void describe(EventForm& form) override;
};

class CharacterModifySpeedEvent : public FloatEvent<CharacterModifySpeedEvent, eventCharacterModifySpeed> {
public:
    void describe(EventForm& form) override;
};

class PlayerWoundedInBattleEvent : public FieldEvent<PlayerWoundedInBattleEvent, eventPlayerWoundedInBattle> {
public:
    void describe(EventForm& form) override;
    template <class V> void fields(V& v) {
        v.flag(wounded);
        // The last argument matches the initialiser of height, as in the cut scene event.
        v.f32(height, 85, 0.33f);
    }
    std::uint8_t wounded = 1;
    float height = 0.33f;
};

class PlayerViewLockEvent : public FieldEvent<PlayerViewLockEvent, eventPlayerViewLock> {
public:
    void describe(EventForm& form) override;
    template <class V> void fields(V& v) {
        v.flag(lockView);
        v.text(targetOrientation);
        v.f32(horizRestriction);
        v.f32(vertRestriction);
    }
    // Starts at 0, so a newly made event leaves the lock off until it is switched on.
    std::uint8_t lockView = 0;
    std::string targetOrientation;
    // Degrees either side of the target's orientation.
    float horizRestriction = 45.0f;
    float vertRestriction = 45.0f;
};

class PlayerGasMaskEvent : public FlagEvent<PlayerGasMaskEvent, eventPlayerGasMask> {
public:
    void describe(EventForm& form) override;
};

class PlayerDoNotPickUpEvent : public FlagEvent<PlayerDoNotPickUpEvent, eventPlayerDoNotPickUp> {
public:
    void describe(EventForm& form) override;
};

class PlayerDoNotSprintEvent : public FlagEvent<PlayerDoNotSprintEvent, eventPlayerDoNotSprint> {
public:
    void describe(EventForm& form) override;
};

class FogChangeEvent : public FieldEvent<FogChangeEvent, eventFogChange> {
public:
    void describe(EventForm& form) override;
    // A value is visited whether or not its switch is set, so the record has the same layout for
    // every combination of switches. By default just the density change is on.
    template <class V> void fields(V& v) {
        v.f32(fadeTime);
        v.flag(changeDensity);
        v.f32(density);
        v.flag(changeLimit);
        v.f32(limit);
        v.flag(changeColor);
        v.xyz(color);
    }
    float fadeTime = 10.0f;
    std::uint8_t changeDensity = 1;
    float density = 0.01f;
    std::uint8_t changeLimit = 0;
    float limit = 0.7f;
    std::uint8_t changeColor = 0;
    // Visited through xyz, although the vector has four components; the fourth starts at 1.
    Vector4 color{1.0f, 1.0f, 1.0f, 1.0f};
};

class PlayerCarrySniperEvent : public FlagEvent<PlayerCarrySniperEvent, eventPlayerCarrySniper> {
public:
    // value belongs to the FlagEvent base, so it is assigned in the body: a constructor's
    // initialiser list can name only the class's own members and its bases. ToggleSavableEvent
    // does the same.
    PlayerCarrySniperEvent() { value = 0; }
    void describe(EventForm& form) override;
};

class PlayerAgentBattleEvent : public FieldEvent<PlayerAgentBattleEvent, eventPlayerAgentBattle> {
public:
    void describe(EventForm& form) override;
    // Visited as 16 bits though held in 32, so larger numbers would not survive being stored.
    template <class V> void fields(V& v) { v.i16(punishmentLevel); }
    std::int32_t punishmentLevel = 3;
};

class EarthquakeEvent : public FieldEvent<EarthquakeEvent, eventEarthquake> {
public:
    void describe(EventForm& form) override;
    template <class V> void fields(V& v) {
        v.f32(magnitude);
        v.f32(duration);
    }
    float magnitude = 5.0f;
    float duration = 3.0f;
};

class PlayerGotoCreditsEvent : public EmptyEvent<PlayerGotoCreditsEvent, eventPlayerGotoCredits> {};

class ToggleSavableEvent : public FlagEvent<ToggleSavableEvent, eventToggleSavable> {
public:
    ToggleSavableEvent() { value = 0; }
    void describe(EventForm& form) override;
};

// The record gives the tutorial a single byte, so a new kind needs a number no greater than 255 as
// well as one not already used.
enum PlayerTutorialKind : std::int32_t {
    tutorialReloadMiniGame = 0,
    tutorialChasers = 1,
    tutorialIronSights = 2,
};

class PlayerTutorialEvent : public FieldEvent<PlayerTutorialEvent, eventPlayerTutorial> {
public:
    void describe(EventForm& form) override;
    template <class V> void fields(V& v) {
        v.byte(tutorial);
        v.text(activateOnSuccess, 98);
    }
    std::int32_t tutorial = tutorialReloadMiniGame;
    std::string activateOnSuccess;
};

// The player and level family's classes by id; empty for an id outside it.
Ref<Event> createPlayerEvent(std::uint32_t type);

} // namespace zv
