#pragma once
// Events: the small messages that tell a world object to do something.
//
// Logic-trigger connections, other objects and game code post events to an
// event handler (world/EventHandler.h); the world frame hands each queued
// event to the receiver's handleEvent with its numeric type id. Events are
// shared by counted handle: a trigger connection, several queues and the
// poster may hold the same event, which is never changed by its receivers.
//
// Level files and saved games store an event as its u32 type id followed by
// the class's body (no length prefix), so a reader must know the class to
// get past a body:
//
//     event->writeWithType(out);
//     zv::Ref<zv::Event> e = zv::EventFactory::read(in);   // empty: stop reading
//
// A plain zv::Event (type 0) is the activate event; every other class adds
// its own fields and its own type id (EventType).

#include <cstdint>
#include <string>

#include "core/Ref.h"
#include "core/Vector.h"

namespace zv {

class FileReadStream;
class FileWriteStream;
class Object;

// Every event type id. Ids 100, 106 and 107 are unused; 200 (interact) is
// made only by the player's use action, never from a stream.
enum EventType : std::uint32_t {
    // Generic: any world object decides what start and stop mean for it.
    eventActivate = 0,
    eventDeactivate = 1,
    eventDelete = 2,
    eventReset = 3,
    eventForce = 4,
    eventSoundFade = 5,
    eventDespawn = 6,
    // Character orders.
    eventCharacterSound = 101,
    eventCharacterAttack = 102,
    eventCharacterMove = 103,
    eventCharacterType = 104,
    eventCharacterState = 105,
    eventCharacterJoinFormation = 108,
    eventCharacterAnimation = 109,
    eventCharacterLook = 110,
    eventCharacterDeath = 111,
    eventCharacterShock = 112,
    eventCharacterStance = 113,
    eventCharacterObeyLeader = 114,
    eventCharacterDisobeyLeader = 115,
    eventCharacterLeaveFormation = 116,
    eventCharacterDamage = 117,
    eventCharacterDestiny = 118,
    eventCharacterInvincible = 119,
    eventCharacterTeleport = 120,
    eventCharacterInvisible = 121,
    eventCharacterSetTeam = 122,
    eventCharacterWander = 123,
    eventCharacterMapMarking = 124,
    eventCharacterSilence = 125,
    eventCharacterAllowGrenades = 126,
    eventCharacterHide = 127,
    eventCharacterEffectiveness = 128,
    eventCharacterSpawnAndMove = 129,
    eventAIVisionDistance = 130,
    eventGlance = 131,
    // Interaction.
    eventInteract = 200,
    // Player and level.
    eventNextLevel = 201,
    eventPostEffect = 202,
    eventPlayerMessage = 203,
    eventObjectObjective = 204,
    eventObjectiveCreate = 205,
    eventObjectiveComplete = 206,
    eventObjectiveFail = 207,
    eventPlayerCutScene = 208,
    eventTargetFormation = 209,
    eventAutoSave = 210,
    eventPickupWeapon = 211,
    eventTimeScale = 212,
    eventSoundFilter = 213,
    eventDropWeapon = 214,
    eventUpgrade = 215,
    eventActivateMomMenu = 216,
    eventConditionalActivate = 217,
    eventPlayerBuddhaMode = 218,
    eventPlayerHUDToggle = 219,
    eventCharacterModifySpeed = 220,
    eventPlayerWoundedInBattle = 221,
    eventPlayerViewLock = 222,
    eventPlayerGasMask = 223,
    eventPlayerDoNotPickUp = 224,
    eventPlayerDoNotSprint = 225,
    eventFogChange = 226,
    eventPlayerCarrySniper = 227,
    eventPlayerAgentBattle = 228,
    eventEarthquake = 229,
    eventPlayerGotoCredits = 230,
    eventToggleSavable = 231,
    eventPlayerTutorial = 232,
    // Formations.
    eventFormationMode = 300,
    eventFormationAdvance = 301,
    // Platforms.
    eventPlatformMove = 400,
    eventPlatformHorseMove = 401,
    eventPlatformHealthSetup = 402,
    eventPlatformHealthRegen = 403,
    // Logic triggers.
    eventTriggerRandomActivate = 500,
};

// True for every id of the table above (the interact event included).
bool isEventType(std::uint32_t type);

// The editing front end's view of an event: describe() adds one entry per
// editable field, in the order the editor shows them. Each entry points at
// the event's own field, so the form edits the event in place.
class EventForm {
public:
    virtual ~EventForm() = default;
    virtual void addVector(Vector4* field, const char* label) = 0;
    // flag is 1 only for a player message's text.
    virtual void addString(std::string* field, const char* label, int flag) = 0;
    virtual void addBool(std::uint8_t* field, const char* label) = 0;
    virtual void addInt(std::int32_t* field, const char* label) = 0;
    virtual void addFloat(float* field, const char* label) = 0;
    virtual void addHelp(const char* text) = 0;
    // The string field added last names a world object.
    virtual void markObjectName(std::string* field) = 0;
    // labels ends with an empty entry; codes has one code per label.
    virtual void addChoice(std::int32_t* field, const char* label, const char* const* labels,
                           const std::int32_t* codes) = 0;
};

class Event {
public:
    virtual ~Event() = default;
    virtual std::uint32_t getType() const { return eventActivate; }
    virtual void describe(EventForm& form) { (void)form; }
    // Classes whose main text names the object a character acts towards
    // replace it with the given name; others ignore it.
    virtual void setTargetName(const std::string& name) { (void)name; }
    // The class's body only. False when the stream ran short.
    virtual bool read(FileReadStream& in) {
        (void)in;
        return true;
    }
    virtual bool write(FileWriteStream& out) const {
        (void)out;
        return true;
    }

    // The stored form: u32 type id, then the body.
    bool writeWithType(FileWriteStream& out) const;
};

// Removes its receiver once Wait seconds have passed (at the next lifetime
// pass for 0). Every world object obeys it; the player consumes it unheeded.
class DeleteEvent : public Event {
public:
    std::uint32_t getType() const override { return eventDelete; }
    void describe(EventForm& form) override;
    bool read(FileReadStream& in) override;
    bool write(FileWriteStream& out) const override;

    float wait = 0.0f;
};

// Clears its receiver's transient state (particles, an AI's action, a time
// portal, a trigger's fired mark).
class ResetEvent : public Event {
public:
    std::uint32_t getType() const override { return eventReset; }
};

// Stops what an activate event started.
class DeactivateEvent : public Event {
public:
    std::uint32_t getType() const override { return eventDeactivate; }
};

// A push on a physics body. The codes are the physics engine's own values:
// frame 0 local force, 1 local at a global position, 2 local at a local
// position, 3 torque in global axes, 4 global force, 5 global at a global
// position, 6 global at a local position, 7 torque in local axes; mode 0
// force, 1 impulse, 2 velocity change, 3 smooth impulse, 4 smooth velocity
// change, 5 acceleration. A machine gives it to the part subObjectId names
// (-1: every part).
class ForceEvent : public Event {
public:
    std::uint32_t getType() const override { return eventForce; }
    void describe(EventForm& form) override;
    bool read(FileReadStream& in) override;
    bool write(FileWriteStream& out) const override;

    float magnitude = 0.0f;
    Vector4 direction{0.0f, 0.0f, 1.0f, 0.0f};
    Vector4 position{0.0f, 0.0f, 0.0f, 1.0f};
    std::int32_t frame = 0;
    std::int32_t mode = 0;
    std::int32_t subObjectId = -1;
};

// Fades a sound object out, or in while starting it, over fadeTime seconds.
class SoundFadeEvent : public Event {
public:
    std::uint32_t getType() const override { return eventSoundFade; }
    void describe(EventForm& form) override;
    bool read(FileReadStream& in) override;
    bool write(FileWriteStream& out) const override;

    float fadeTime = 3.0f;
    std::uint8_t fadesOut = 1;
};

// Removes a non-player character at the end of the frame.
class DespawnEvent : public Event {
public:
    std::uint32_t getType() const override { return eventDespawn; }
};

// The player's use action on the object it looks at (nearer than 10 units).
// Never stored: it has no body and the factory never makes one.
class InteractEvent : public Event {
public:
    ~InteractEvent() override;
    std::uint32_t getType() const override { return eventInteract; }

    Ref<Object> user;
    Vector4 hitPoint{0.0f, 0.0f, 0.0f, 1.0f};
    Vector4 hitNormal{0.0f, 0.0f, 0.0f, 0.0f};
};

// Orders a formation into a mode by name. fromFormation marks the changes a
// formation issues itself; it is neither stored nor edited.
class FormationModeEvent : public Event {
public:
    std::uint32_t getType() const override { return eventFormationMode; }
    void describe(EventForm& form) override;
    bool read(FileReadStream& in) override;
    bool write(FileWriteStream& out) const override;
    // Stores the text with the capitals A to Z lower-cased, every other
    // character as it is.
    void setMode(const std::string& text);

    std::string mode;
    std::uint8_t fromFormation = 0;
};

// Speed modes of a formation's advance.
enum FormationSpeedMode : std::uint32_t {
    formationSpeedWalk = 1,
    formationSpeedJog = 2,
    formationSpeedRun = 3,
};

// Sends a formation along a path object.
class FormationAdvanceEvent : public Event {
public:
    std::uint32_t getType() const override { return eventFormationAdvance; }
    void describe(EventForm& form) override;
    bool read(FileReadStream& in) override;
    bool write(FileWriteStream& out) const override;

    // Stored events always carry their own mode; a new one walks.
    std::int32_t speedMode = formationSpeedWalk;
    std::string path;
    float engageThreshold = 0.0f;
    float retreatThreshold = 0.5f;
};

// Moves a platform to a destination object; without one it changes only the
// speed settings. secondSpeed is carried unchanged; nothing uses it.
class PlatformMoveEvent : public Event {
public:
    std::uint32_t getType() const override { return eventPlatformMove; }
    void describe(EventForm& form) override;
    bool read(FileReadStream& in) override;
    bool write(FileWriteStream& out) const override;

    std::string destination;
    float linearSpeed = 10.0f;
    float secondSpeed = 10.0f;
    float linearAccel = 1.0f;
    float angularAccel = 1.0f;
    // Stored as a float, 1 or 0, from version 94 on.
    std::uint8_t hugsGround = 0;
};

// A retired move of horse-drawn platforms: stored and carried, acted on by
// nothing.
class PlatformHorseMoveEvent : public PlatformMoveEvent {
public:
    PlatformHorseMoveEvent();
    std::uint32_t getType() const override { return eventPlatformHorseMove; }
    void describe(EventForm& form) override;
    bool read(FileReadStream& in) override;
    bool write(FileWriteStream& out) const override;

    float horseValues[4] = {1.3f, 0.0f, 0.4f, 8.0f};
    float horseValue5 = 2.5f;
    std::string horseText;
};

class PlatformHealthSetupEvent : public Event {
public:
    std::uint32_t getType() const override { return eventPlatformHealthSetup; }
    void describe(EventForm& form) override;
    bool read(FileReadStream& in) override;
    bool write(FileWriteStream& out) const override;

    float maxHealth = 1.0f;
    std::uint8_t startFull = 1;
    std::uint8_t ignorePlayerDamage = 1;
    std::string onDeathTarget;
};

class PlatformHealthRegenEvent : public Event {
public:
    std::uint32_t getType() const override { return eventPlatformHealthRegen; }
    void describe(EventForm& form) override;
    bool read(FileReadStream& in) override;
    bool write(FileWriteStream& out) const override;

    // Points per second.
    float rate = 0.0f;
};

// Fires a logic trigger with the given chance; on a miss, activates the named
// object at once instead.
class TriggerRandomActivateEvent : public Event {
public:
    std::uint32_t getType() const override { return eventTriggerRandomActivate; }
    void describe(EventForm& form) override;
    bool read(FileReadStream& in) override;
    bool write(FileWriteStream& out) const override;

    float chance = 0.5f;
    std::string missTarget;
    // Whether a draw of uniform [0, 1] fires: chance 1 always does, chance 0
    // only on an exact 0.
    bool firesOn(float draw) const { return chance >= draw; }
};

class EventFactory {
public:
    // A new event of that type with its default fields; empty, silently, for
    // an id without a class.
    static Ref<Event> create(std::uint32_t type);
    // Reads the type id and the event's body. An id without a class logs
    // "Unknown event type! Type was: N" and gives an empty handle with the
    // body left unread, so the caller must stop reading its stream; a short
    // stream logs the fault and gives an empty handle too.
    static Ref<Event> read(FileReadStream& in);
};

} // namespace zv
