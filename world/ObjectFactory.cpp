/*
 * Picks the reader for an object record by its kind number and runs it on the stream. The lookup
 * tries rows registered at run time first, then the fixed table; the function found builds an
 * object or, for kinds 11 and 38, reads past the record and returns an empty handle. Two variables
 * outlive each call: the last kind that gave an object, quoted when an unknown kind is logged, and
 * the mark for an unreadable record. Both creation functions clear that mark when they start, so a
 * caller must check it before creating the next object.
 */
#include "world/ObjectFactory.h"
#include "world/SavedObjects.h"

#include <vector>

#include "ai/AiHintObject.h"
#include "ai/FormationObject.h"
#include "character/NPC.h"
#include "character/Player.h"
#include "character/RagdollObject.h"
#include "core/LogChannel.h"
#include "effects/DecalGroup.h"
#include "effects/ProjectionDecalObject.h"
#include "nature/TreeObject.h"
#include "effects/EffectObject.h"
#include "effects/ParticleObject.h"
#include "nature/UnderBrushObject.h"
#include "nature/WaterObject.h"
#include "weapon/ExplosiveObject.h"
#include "world/ApexObject.h"
#include "world/AutoTurretObject.h"
#include "world/BuildingObject.h"
#include "world/DestructableObject.h"
#include "world/DoorObject.h"
#include "world/GlueObject.h"
#include "world/GroupObject.h"
#include "world/ItemObject.h"
#include "world/LightObject.h"
#include "world/LogicTrigger.h"
#include "world/MachineObject.h"
#include "world/MeshObject.h"
#include "world/PlatformObject.h"
#include "world/SoundObject.h"
#include "world/SpawnObject.h"
#include "world/TimePortalObject.h"
#include "world/TriggerObject.h"
#include "world/VideoCameraObject.h"
#include "world/WallObject.h"

namespace zv {

namespace {

// Survives level loads; never reset.
ObjectKind lastCreatedKind = -1;
// Set while the record createLevelObject last handled was left unread.
bool recordUnreadable = false;

// The count must not exceed the 128 bytes of scratch; the callers here pass 18 and 92. A short
// read is logged with the stream's name and gives false.
bool skipRecordBytes(FileReadStream& in, int count) {
    char scratch[128];
    if (in.read(scratch, count) == count)
        return true;
    errorLog.write("Level: ", in.name(), ": file ends inside a retired object record\n");
    return false;
}

// For text of stored length, where no fixed byte count would do; it logs a short stream just as
// skipRecordBytes does.
bool skipRecordString(FileReadStream& in) {
    if (skipString(in))
        return true;
    errorLog.write("Level: ", in.name(), ": file ends inside a retired object record\n");
    return false;
}

void reportUnknown(ObjectKind kind) {
    // Both channels get the same lines. The second is left out while lastCreatedKind is still -1,
    // before any object has been made.
    for (LogChannel* channel : {&errorLog, &loadLog}) {
        channel->write("Level: dont recognize object of type ", kind, "\n");
        if (lastCreatedKind >= 0)
            channel->write("Level: last successfully loaded type: ", lastCreatedKind, "\n");
    }
}

// Retired kinds: their records are read past and make nothing.
Ref<Object> readPastKind11(FileReadStream& in) {
    // The fixed 18 bytes follow the common record head and are read only if the head was complete.
    if (Object::skipLevelHeader(in))
        skipRecordBytes(in, 18);
    return {};
}

Ref<Object> readPastKind38(FileReadStream& in) {
    // The parts are skipped in stored order, head, 92 bytes, then a string, and the chain stops at
    // the first one that falls short.
    if (Object::skipLevelHeader(in) && skipRecordBytes(in, 92))
        skipRecordString(in);
    return {};
}

// A plain function pointer keeps the row a constant, so the table below can be constexpr.
struct LevelFactory {
    ObjectKind kind;
    Ref<Object> (*create)(FileReadStream& in);
};

// Each stored class adds its row as it is built: {kind, factory}, the factory
// converting Class::createFromLevel(in) to an object handle. A kind without a
// row has no reader, so nothing of its record can be consumed.
Ref<Object> createMeshObject(FileReadStream& in) {
    // The return converts the class's own handle to Ref<Object>. A function pointer cannot do that
    // by itself, as its return type has to match the create field exactly; the wrappers that
    // follow exist for the same reason.
    return MeshObject::createFromLevel(in);
}

Ref<Object> createItemObject(FileReadStream& in) {
    return ItemObject::createFromLevel(in);
}

Ref<Object> createGlueObject(FileReadStream& in) {
    return GlueObject::createFromLevel(in);
}

Ref<Object> createPlatformObject(FileReadStream& in) {
    return PlatformObject::createFromLevel(in);
}

Ref<Object> createMachineObject(FileReadStream& in) {
    return MachineObject::createFromLevel(in);
}

Ref<Object> createDoorObject(FileReadStream& in) {
    return DoorObject::createFromLevel(in);
}

Ref<Object> createSoundObject(FileReadStream& in) {
    return SoundObject::createFromLevel(in);
}

Ref<Object> createWallObject(FileReadStream& in) {
    return WallObject::createFromLevel(in);
}

Ref<Object> createLightObject(FileReadStream& in) {
    return LightObject::createFromLevel(in);
}

Ref<Object> createBuildingObject(FileReadStream& in) {
    return BuildingObject::createFromLevel(in);
}

Ref<Object> createVideoCameraObject(FileReadStream& in) {
    return VideoCameraObject::createFromLevel(in);
}

Ref<Object> createPlayer(FileReadStream& in) {
    return Player::createFromLevel(in);
}

Ref<Object> createNPC(FileReadStream& in) {
    return NPC::createFromLevel(in);
}

Ref<Object> createTimePortalObject(FileReadStream& in) {
    return TimePortalObject::createFromLevel(in);
}

Ref<Object> createApexObject(FileReadStream& in) {
    return ApexObject::createFromLevel(in);
}

Ref<Object> createEffectObject(FileReadStream& in) {
    return EffectObject::createFromLevel(in);
}

Ref<Object> createParticleObject(FileReadStream& in) {
    return ParticleObject::createFromLevel(in);
}

Ref<Object> createAutoTurretObject(FileReadStream& in) {
    return AutoTurretObject::createFromLevel(in);
}

Ref<Object> createDestructableObject(FileReadStream& in) {
    return DestructableObject::createFromLevel(in);
}

Ref<Object> createSpawnObject(FileReadStream& in) {
    return SpawnObject::createFromLevel(in);
}

Ref<Object> createAiHintObject(FileReadStream& in) {
    return AiHintObject::createFromLevel(in);
}

Ref<Object> createDecalGroup(FileReadStream& in) {
    return DecalGroup::createFromLevel(in);
}

Ref<Object> createProjectionDecal(FileReadStream& in) {
    return ProjectionDecalObject::createFromLevel(in);
}

// Rows that name createFromLevel directly already have the exact function type. The search takes
// the first match, so a second row with the same kind would never be reached.
constexpr LevelFactory levelFactories[] = {
    {MeshObject::kind, createMeshObject},
    {WaterObject::kind, WaterObject::createFromLevel},
    {TreeObject::kind, TreeObject::createFromLevel},
    {TriggerObject::kind, TriggerObject::createFromLevel},
    {LogicTrigger::kind, LogicTrigger::createFromLevel},
    {GroupObject::kind, GroupObject::createFromLevel},
    {ItemObject::kind, createItemObject},
    {MachineObject::kind, createMachineObject},
    {GlueObject::kind, createGlueObject},
    {PlatformObject::kind, createPlatformObject},
    {DoorObject::kind, createDoorObject},
    {SoundObject::kind, createSoundObject},
    {WallObject::kind, createWallObject},
    {LightObject::kind, createLightObject},
    {BuildingObject::kind, createBuildingObject},
    {VideoCameraObject::kind, createVideoCameraObject},
    {RagdollObject::kind, RagdollObject::createFromLevel},
    {playerKind, createPlayer},
    {NPC::kind, createNPC},
    {ApexObject::kind, createApexObject},
    {DestructableObject::kind, createDestructableObject},
    {TimePortalObject::kind, createTimePortalObject},
    {DecalGroup::kind, createDecalGroup},
    {ProjectionDecalObject::kind, createProjectionDecal},
    {ParticleObject::kind, createParticleObject},
    {EffectObject::kind, createEffectObject},
    {AutoTurretObject::kind, createAutoTurretObject},
    {UnderBrushObject::kind, UnderBrushObject::createFromLevel},
    {AiHintObject::kind, createAiHintObject},
    {SpawnObject::kind, createSpawnObject},
    {FormationObject::kind, FormationObject::createFromLevel},
    {11, readPastKind11},
    {38, readPastKind38},
};

// A static inside the function is built on first use, so a registration made during another file's
// static initialisation still finds a working vector.
std::vector<LevelFactory>& registeredFactories() {
    static std::vector<LevelFactory> factories;
    return factories;
}

// Registered rows come first and can therefore replace a built-in reader. A pointer into the
// vector is good only until the next registerLevelFactory call, so use it at once and do not store
// it.
const LevelFactory* findLevelFactory(ObjectKind kind) {
    for (const LevelFactory& factory : registeredFactories())
        if (factory.kind == kind)
            return &factory;
    for (const LevelFactory& factory : levelFactories)
        if (factory.kind == kind)
            return &factory;
    return nullptr;
}

} // namespace

void registerLevelFactory(ObjectKind kind, Ref<Object> (*create)(FileReadStream& in)) {
    std::vector<LevelFactory>& factories = registeredFactories();
    // Dropping the old row first keeps one row per kind. Registering a reader for kind 11 hides
    // readPastKind11, and registering null for 11 brings it back.
    std::erase_if(factories, [kind](const LevelFactory& factory) { return factory.kind == kind; });
    if (create)
        factories.push_back({kind, create});
}

ObjectKind lastCreatedObjectKind() {
    return lastCreatedKind;
}

// The mark stays set until the next createLevelObject or createSavedObject call; makeFromLevel
// sets it when an object's init fails.
void markLevelRecordUnreadable() {
    recordUnreadable = true;
}

bool lastLevelRecordUnreadable() {
    return recordUnreadable;
}

Ref<Object> createLevelObject(ObjectKind kind, FileReadStream& in) {
    // Cleared before the lookup, so that the mark speaks of this record alone and not of an
    // earlier failure.
    recordUnreadable = false;
    const LevelFactory* factory = findLevelFactory(kind);
    if (!factory) {
        reportUnknown(kind);
        // Without a reader the length of the record is unknown, and the stream still stands at its
        // first byte, so the caller cannot step over it to the next one.
        recordUnreadable = true;
        return {};
    }
    Ref<Object> made = factory->create(in);
    // An empty handle alone does not mean failure, since the retired kinds give one too. It leaves
    // lastCreatedKind alone, so the log names a kind that really produced an object.
    if (made.isValid())
        lastCreatedKind = kind;
    return made;
}

Ref<Object> createSavedObject(ObjectKind kind, FileReadStream& in) {
    // ExplosiveObject has no row in levelFactories, so a level body holding its kind is reported
    // as unknown unless a reader was registered for it. Here it is read directly, without
    // consulting registered rows.
    if (kind != ExplosiveObject::kind)
        return createLevelObject(kind, in);
    // This path bypasses createLevelObject, so it has to clear the mark and record the kind
    // itself.
    recordUnreadable = false;
    Ref<Object> made = ExplosiveObject::createFromLevel(in);
    if (made.isValid())
        lastCreatedKind = kind;
    return made;
}

// Must name the same kinds that createSavedObject handles itself; a kind added there has to be
// added here as well.
bool isSavedOnlyObjectKind(ObjectKind kind) {
    return kind == ExplosiveObject::kind;
}

} // namespace zv
