/*
 * Stores, loads and describes the events that objects send one another, and makes them from their
 * type numbers. Each event class here has a describe, which lists its fields in an editing form,
 * and a read and write pair that must agree on order, sizes and version tests.
 * Event::writeWithType puts the type number before the body; EventFactory::read takes that number,
 * has create make an empty event of the right class and lets it read its own body. Character and
 * player events are passed on to their own creating functions.
 */
#include "world/Event.h"

#include "core/LogChannel.h"
#include "core/Stream.h"
#include "world/Object.h"
#include "world/PlayerEvents.h"

namespace zv {

// Accepts more than EventFactory::create can make: the interact type passes here, but create gives
// an empty reference for it. The numbers 106 and 107 are gaps inside the character range.
bool isEventType(std::uint32_t type) {
    if (type <= eventDespawn)
        return true;
    if (type >= eventCharacterSound && type <= eventGlance)
        return type != 106 && type != 107;
    if (type >= eventInteract && type <= eventPlayerTutorial)
        return true;
    return type == eventFormationMode || type == eventFormationAdvance ||
           (type >= eventPlatformMove && type <= eventPlatformHealthRegen) ||
           type == eventTriggerRandomActivate;
}

// Writes the type number and then the body, the layout EventFactory::read expects. No length is
// stored, so a reader that does not know the type cannot skip the body.
bool Event::writeWithType(FileWriteStream& out) const {
    const std::uint32_t type = getType();
    if (!writeValue(out, type))
        return false;
    return write(out);
}

void DeleteEvent::describe(EventForm& form) {
    form.addFloat(&wait, "Wait");
    form.addHelp("Wait - Wait this long before deleting");
}

bool DeleteEvent::read(FileReadStream& in) {
    return readValue(in, wait);
}

bool DeleteEvent::write(FileWriteStream& out) const {
    return writeValue(out, wait);
}

namespace {

// Bool fields are one byte: 0 or 1 written, any non-zero read as set.
bool readFlag(FileReadStream& in, std::uint8_t& flag) {
    // Read into a local byte, so a failed read leaves the flag as it was.
    std::uint8_t byte = 0;
    if (!readValue(in, byte))
        return false;
    flag = byte != 0 ? 1 : 0;
    return true;
}

bool writeFlag(FileWriteStream& out, std::uint8_t flag) {
    return writeValue(out, std::uint8_t(flag != 0 ? 1 : 0));
}

// The w component is not in the file and is left unchanged, so the caller has to set it. The chain
// reads x, y, z in that order and stops at the first short read.
bool readXYZ(FileReadStream& in, Vector4& v) {
    return readValue(in, v.x) && readValue(in, v.y) && readValue(in, v.z);
}

bool writeXYZ(FileWriteStream& out, const Vector4& v) {
    return writeValue(out, v.x) && writeValue(out, v.y) && writeValue(out, v.z);
}

// The version from which a platform move stores whether it hugs the ground.
constexpr int hugsGroundVersion = 94;

} // namespace

void ForceEvent::describe(EventForm& form) {
    static const char* const frameLabels[] = {"Global",
                                              "Global at Global Position",
                                              "Global at Local Position",
                                              "Local",
                                              "Local at Global Position",
                                              "Local at Local Position",
                                              "Local Spin",
                                              "Global Spin",
                                              ""};
    // Each label goes with the code at the same index, and the code is what the event stores:
    // "Local" at index 3 stores 0, "Global Spin" at index 7 stores 3. A label that is moved or
    // added needs its code moved or added with it.
    static const std::int32_t frameCodes[] = {4, 5, 6, 0, 1, 2, 7, 3};
    static const char* const modeLabels[] = {"Force",          "Impulse",
                                             "Impulse (Smooth)", "Acceleration",
                                             "Velocity Change", "Velocity Change (Smooth)",
                                             ""};
    // Paired in the same way: "Acceleration" at index 3 stores 5, and the two smooth modes store 3
    // and 4.
    static const std::int32_t modeCodes[] = {0, 1, 3, 5, 2, 4};
    form.addChoice(&frame, "Frame of Reference", frameLabels, frameCodes);
    form.addHelp("\nForce:        mass * distance / time / time\n"
                 "Impulse:      mass * distance / time\n"
                 "Acceleration:        distance / time / time\n"
                 "Velocity Change:     distance / time\n"
                 "\n"
                 "Smooth changes are applied every substep of a simulation frame.");
    form.addChoice(&mode, "Mode", modeLabels, modeCodes);
    form.addInt(&subObjectId, "Sub-Object ID");
    form.addFloat(&magnitude, "Magnitude");
    form.addVector(&direction, "Direction");
    form.addVector(&position, "Position");
}

// The file holds frame and mode in one byte each and the sub-object id in two, so they are read at
// those sizes and widened afterwards. On a short file these three keep their old values, though
// magnitude, direction and position may already have changed.
bool ForceEvent::read(FileReadStream& in) {
    std::uint8_t frameCode = 0;
    std::uint8_t modeCode = 0;
    std::int16_t sub = 0;
    if (!readValue(in, magnitude) || !readXYZ(in, direction) || !readXYZ(in, position) ||
        !readValue(in, frameCode) || !readValue(in, modeCode) || !readValue(in, sub))
        return false;
    // With w 0 for a direction and 1 for a point, a 4x4 matrix translates the position but not the
    // direction.
    direction.w = 0.0f;
    position.w = 1.0f;
    frame = frameCode;
    mode = modeCode;
    subObjectId = sub;
    return true;
}

// The casts narrow to the file's sizes: frame and mode must lie in 0 to 255, and the sub-object id
// in -32768 to 32767, to come back unchanged from read.
bool ForceEvent::write(FileWriteStream& out) const {
    return writeValue(out, magnitude) && writeXYZ(out, direction) && writeXYZ(out, position) &&
           writeValue(out, static_cast<std::uint8_t>(frame)) &&
           writeValue(out, static_cast<std::uint8_t>(mode)) &&
           writeValue(out, static_cast<std::int16_t>(subObjectId));
}

void SoundFadeEvent::describe(EventForm& form) {
    form.addFloat(&fadeTime, "Fade Time");
    form.addBool(&fadesOut, "Fades Out");
}

bool SoundFadeEvent::read(FileReadStream& in) {
    return readValue(in, fadeTime) && readFlag(in, fadesOut);
}

bool SoundFadeEvent::write(FileWriteStream& out) const {
    return writeValue(out, fadeTime) && writeFlag(out, fadesOut);
}

InteractEvent::~InteractEvent() = default;

void FormationModeEvent::describe(EventForm& form) {
    form.addString(&mode, "Formation Mode", 0);
    form.addHelp("Formation Modes are:\nvolley\naim\nfire\nreload\nfireatwill\nwalk\njog\nrun\nbreak");
}

// Only A to Z are changed, whatever the locale: "FireAtWill" becomes "fireatwill", the spelling
// the help text lists.
void FormationModeEvent::setMode(const std::string& text) {
    mode = text;
    for (char& c : mode)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
}

bool FormationModeEvent::read(FileReadStream& in) {
    return readStringInto(in, mode);
}

bool FormationModeEvent::write(FileWriteStream& out) const {
    writeString(out, mode);
    return true;
}

void FormationAdvanceEvent::describe(EventForm& form) {
    static const char* const speedLabels[] = {"Walk", "Jog", "Run", ""};
    static const std::int32_t speedCodes[] = {formationSpeedWalk, formationSpeedJog, formationSpeedRun};
    form.addString(&path, "Path", 0);
    form.markObjectName(&path);
    form.addChoice(&speedMode, "Speed Mode", speedLabels, speedCodes);
    form.addFloat(&engageThreshold, "Engage Threshold");
    form.addFloat(&retreatThreshold, "Retreat Threshold");
}

// The speed comes first in the file although the form shows the path first. It waits in a local
// and reaches speedMode only once the whole body has been read.
bool FormationAdvanceEvent::read(FileReadStream& in) {
    std::uint32_t speed = 0;
    if (!readValue(in, speed) || !readStringInto(in, path) || !readValue(in, engageThreshold) ||
        !readValue(in, retreatThreshold))
        return false;
    speedMode = static_cast<std::int32_t>(speed);
    return true;
}

// The cast to unsigned keeps the bits, so a speed of -1 would be stored as 4294967295 and turned
// back into -1 by read.
bool FormationAdvanceEvent::write(FileWriteStream& out) const {
    if (!writeValue(out, static_cast<std::uint32_t>(speedMode)))
        return false;
    writeString(out, path);
    return writeValue(out, engageThreshold) && writeValue(out, retreatThreshold);
}

void PlatformMoveEvent::describe(EventForm& form) {
    form.addHelp("Having no destination will\njust change speed parameters.");
    form.addString(&destination, "Destination", 0);
    form.markObjectName(&destination);
    form.addFloat(&linearSpeed, "Linear Speed");
    form.addFloat(&linearAccel, "Linear Accel");
    form.addFloat(&angularAccel, "Angular Accel");
    form.addBool(&hugsGround, "Hugs Ground");
}

bool PlatformMoveEvent::read(FileReadStream& in) {
    if (!readStringInto(in, destination) || !readValue(in, linearSpeed) || !readValue(in, secondSpeed) ||
        !readValue(in, linearAccel) || !readValue(in, angularAccel))
        return false;
    // Cleared first, so that a file below version 94, which lacks the field, gives 0 and not a
    // value left from before.
    hugsGround = 0;
    if (in.getVersion() >= hugsGroundVersion) {
        float hugs = 0.0f;
        if (!readValue(in, hugs))
            return false;
        // Stored as a float, unlike the one-byte flags of the other events here: 1.0 reads as set,
        // 0.0 and also 0.5 as clear.
        hugsGround = hugs > 0.5f ? 1 : 0;
    }
    return true;
}

bool PlatformMoveEvent::write(FileWriteStream& out) const {
    writeString(out, destination);
    bool ok = writeValue(out, linearSpeed) && writeValue(out, secondSpeed) && writeValue(out, linearAccel) &&
              writeValue(out, angularAccel);
    // Has to be the same version test as in read; otherwise whatever follows this event in the
    // file would be read four bytes out of place.
    if (ok && out.getVersion() >= hugsGroundVersion)
        ok = writeValue(out, hugsGround ? 1.0f : 0.0f);
    return ok;
}

// Replaces the base class's starting speed and acceleration; the values hold until the form or
// read sets others.
PlatformHorseMoveEvent::PlatformHorseMoveEvent() {
    linearSpeed = 28.0f;
    linearAccel = 20.0f;
}

void PlatformHorseMoveEvent::describe(EventForm& form) {
    PlatformMoveEvent::describe(form);
    form.addHelp("Horse movement has been\nfired into the sun.\n\nPlease make a note of it.");
}

// The base record comes first, so from version 94 its extra float stands before the horse values.
// Those follow in array order, then horseValue5 and the text.
bool PlatformHorseMoveEvent::read(FileReadStream& in) {
    if (!PlatformMoveEvent::read(in))
        return false;
    for (float& value : horseValues)
        if (!readValue(in, value))
            return false;
    return readValue(in, horseValue5) && readStringInto(in, horseText);
}

bool PlatformHorseMoveEvent::write(FileWriteStream& out) const {
    bool ok = PlatformMoveEvent::write(out);
    // Testing ok first stops the writing at the first failure, so no later value can land in the
    // place of an earlier one.
    for (float value : horseValues)
        ok = ok && writeValue(out, value);
    ok = ok && writeValue(out, horseValue5);
    if (ok)
        writeString(out, horseText);
    return ok;
}

void PlatformHealthSetupEvent::describe(EventForm& form) {
    form.addFloat(&maxHealth, "Max Health");
    form.addBool(&startFull, "Start w/ Full Health");
    form.addBool(&ignorePlayerDamage, "Ignore Player Damage");
    form.addString(&onDeathTarget, "\"On Death\" Target", 0);
    form.markObjectName(&onDeathTarget);
}

// The two flags take one byte each and must be read in this order, since nothing in the file tells
// them apart.
bool PlatformHealthSetupEvent::read(FileReadStream& in) {
    return readValue(in, maxHealth) && readFlag(in, startFull) && readFlag(in, ignorePlayerDamage) &&
           readStringInto(in, onDeathTarget);
}

bool PlatformHealthSetupEvent::write(FileWriteStream& out) const {
    if (!writeValue(out, maxHealth) || !writeFlag(out, startFull) || !writeFlag(out, ignorePlayerDamage))
        return false;
    writeString(out, onDeathTarget);
    return true;
}

void PlatformHealthRegenEvent::describe(EventForm& form) {
    form.addFloat(&rate, "Health Reneration Rate (pts/sec)");
}

bool PlatformHealthRegenEvent::read(FileReadStream& in) {
    return readValue(in, rate);
}

bool PlatformHealthRegenEvent::write(FileWriteStream& out) const {
    return writeValue(out, rate);
}

void TriggerRandomActivateEvent::describe(EventForm& form) {
    form.addFloat(&chance, "Chance to Fire (0 to 1)");
    form.addString(&missTarget, "Activate On Missed Fire", 0);
}

bool TriggerRandomActivateEvent::read(FileReadStream& in) {
    return readValue(in, chance) && readStringInto(in, missTarget);
}

bool TriggerRandomActivateEvent::write(FileWriteStream& out) const {
    if (!writeValue(out, chance))
        return false;
    writeString(out, missTarget);
    return true;
}

// Makes an event with its class's starting values, which read or the form then fills in. A number
// that has no class gives an empty reference, so a caller with a type from a file must test the
// result, as read does.
Ref<Event> EventFactory::create(std::uint32_t type) {
    // Each event class joins this switch as it is built; the interact event
    // is never made from a number.
    switch (type) {
    case eventActivate:
        return Ref<Event>(new Event);
    case eventDeactivate:
        return Ref<Event>(new DeactivateEvent);
    case eventDelete:
        return Ref<Event>(new DeleteEvent);
    case eventReset:
        return Ref<Event>(new ResetEvent);
    case eventForce:
        return Ref<Event>(new ForceEvent);
    case eventSoundFade:
        return Ref<Event>(new SoundFadeEvent);
    case eventDespawn:
        return Ref<Event>(new DespawnEvent);
    case eventFormationMode:
        return Ref<Event>(new FormationModeEvent);
    case eventFormationAdvance:
        return Ref<Event>(new FormationAdvanceEvent);
    case eventPlatformMove:
        return Ref<Event>(new PlatformMoveEvent);
    case eventPlatformHorseMove:
        return Ref<Event>(new PlatformHorseMoveEvent);
    case eventPlatformHealthSetup:
        return Ref<Event>(new PlatformHealthSetupEvent);
    case eventPlatformHealthRegen:
        return Ref<Event>(new PlatformHealthRegenEvent);
    case eventTriggerRandomActivate:
        return Ref<Event>(new TriggerRandomActivateEvent);
    default:
        break;
    }
    if (type >= eventCharacterSound && type <= eventGlance)
        return createCharacterEvent(type);
    // Strictly above eventInteract, where isEventType includes it: the interact type thus falls
    // through to the empty reference below.
    if (type > eventInteract && type <= eventPlayerTutorial)
        return createPlayerEvent(type);
    return Ref<Event>();
}

// The counterpart of Event::writeWithType. Each failure is logged and gives an empty reference, so
// a valid result is an event whose body was read in full. After a failure the stream does not
// stand at the start of a next event, so the caller cannot simply read on.
Ref<Event> EventFactory::read(FileReadStream& in) {
    std::uint32_t type = 0;
    if (!readValue(in, type)) {
        errorLog.write("Event: ", in.name(), ": file ends before an event's type id\n");
        return Ref<Event>();
    }
    Ref<Event> event = create(type);
    if (event.isNull()) {
        // The body's length is known only to its class: nothing after it can
        // be read.
        errorLog.write("Unknown event type! Type was: ", type, "\n");
        return event;
    }
    if (!event->read(in)) {
        errorLog.write("Event: ", in.name(), ": file ends inside an event of type ", type, "\n");
        return Ref<Event>();
    }
    return event;
}

} // namespace zv
