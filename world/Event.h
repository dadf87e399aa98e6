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
