/*
 * Turns a character description and a set of stored settings into characters on request, and then
 * acts as the go-between for those characters. init fills the settings from a level record, spawn
 * copies them onto each new character, and mSpawned keeps the results in order for events,
 * targets, triggers and saving. Logic triggers and characters may arrive in either order: spawn
 * tells the known triggers about a new character, and addLogicTrigger tells a new trigger about
 * the known characters. A saved game is restored in two steps, with readState collecting names and
 * resolveReferences turning them into objects once the level can be searched.
 */
#include "world/SpawnObject.h"

#include <algorithm>
#include <limits>

#include "ai/AiBrain.h"
#include "character/GuyDesc.h"
#include "character/NPC.h"
#include "core/LogChannel.h"
#include "core/Stream.h"
#include "render/DebugDraw.h"
#include "render/GL.h"
#include "world/Event.h"
#include "world/Level.h"
#include "world/LevelLoader.h"
#include "world/LogicTrigger.h"
#include "world/ObjectFactory.h"
#include "world/StoredFlags.h"

namespace zv {

namespace {

// The record's fields and the versions that first hold them.
constexpr int auraVersion = 24;
constexpr int grenadesVersion = 41;
// Higher than the version of the grenades flag, although this field comes first in the record.
// Sorting the reads or writes by version number would break the layout.
constexpr int orangeAuraVersion = 50;
constexpr int mapMarkedVersion = 66;
constexpr int brainModeVersion = 69;
constexpr int targetNamesVersion = 79;

// Shared by init and readState; what names the part being read. It returns false so that a caller
// can log and fail in one statement.
bool spawnFault(FileReadStream& in, const SpawnObject& spawn, const char* what) {
    errorLog.write("SpawnPoint: ", in.name(), ": file ends inside ", what, " of ", spawn.getName(), "\n");
    return false;
}

} // namespace

SpawnObject::SpawnObject() {
    makeUniqueName();
}

SpawnObject::~SpawnObject() {
    mPendingNames.clear();
    mLogicTriggers.clear();
    spotTargetName.clear();
    alertTargetName.clear();
    mSpawned.clear();
    mDescription = Ref<GuyDesc>();
}

Ref<SpawnObject> SpawnObject::createFromLevel(FileReadStream& in) {
    return makeFromLevel<SpawnObject>(in);
}

// Each read runs only while ok holds, so the first failure stops the chain and is reported once.
// Fields newer than the stream keep their member defaults: a version 45 record gives aura,
// invincible and grenades, while orangeAura stays false and brainMode stays 0.
bool SpawnObject::init(FileReadStream& in) {
    const int v = in.getVersion();
    if (!MatrixObject::init(in))
        return false;
    std::string guyName;
    if (!readStringInto(in, guyName))
        return spawnFault(in, *this, "the character file name");
    bool ok = true;
    if (v >= auraVersion)
        ok = readStoredFlag(in, aura) && readStoredFlag(in, invincible);
    if (ok && v >= orangeAuraVersion)
        ok = readStoredFlag(in, orangeAura);
    if (ok && v >= grenadesVersion)
        ok = readStoredFlag(in, grenadesAllowed);
    if (ok && v >= mapMarkedVersion)
        ok = readStoredFlag(in, mapMarked);
    if (ok && v >= brainModeVersion)
        ok = readValue(in, brainMode);
    if (ok && v >= targetNamesVersion)
        ok = readStringInto(in, spotTargetName) && readStringInto(in, alertTargetName);
    if (!ok)
        return spawnFault(in, *this, "the settings");
    // The name comes from the level file, so it is checked before getGuyDesc can use it to open
    // anything, and it is logged only through printableName.
    if (!isSafeGuyName(guyName)) {
        errorLog.write("SpawnPoint: ", in.name(), ": refused character file \"", printableName(guyName), "\" of ",
                       printableName(getName()), "\n");
        return false;
    }
    // The effects are fetched while the level record is read, ahead of the first spawn. The plain
    // aura needs both sets, the orange aura only the second.
    if (aura)
        preloadTimeBattle();
    if (aura || orangeAura)
        preloadAuraEffects();
    Ref<GuyDesc> description = getGuyDesc(guyName);
    if (description.isNull())
        return false;
    setDescription(description);
    return true;
}

// Writes the fields in exactly the order init reads them, under the same version limits. A change
// to one has to be made in the other.
bool SpawnObject::writeLevel(FileWriteStream& out) {
    const int v = out.getVersion();
    const bool written = MatrixObject::writeLevel(out);
    writeString(out, getDescriptionName());
    if (v >= auraVersion) {
        writeStoredFlag(out, aura);
        writeStoredFlag(out, invincible);
    }
    if (v >= orangeAuraVersion)
        writeStoredFlag(out, orangeAura);
    if (v >= grenadesVersion)
        writeStoredFlag(out, grenadesAllowed);
    if (v >= mapMarkedVersion)
        writeStoredFlag(out, mapMarked);
    if (v >= brainModeVersion)
        writeValue(out, brainMode);
    if (v >= targetNamesVersion) {
        writeString(out, spotTargetName);
        writeString(out, alertTargetName);
    }
    return written;
}

// The placement is taken even when the description is null and the call fails.
bool SpawnObject::initSpawn(const Ref<GuyDesc>& description, const Matrix4& placement) {
    setTransform(placement);
    if (description.isNull())
        return false;
    setDescription(description);
    return true;
}

std::string SpawnObject::getDescriptionName() const {
    return mDescription.isValid() ? mDescription->getName() : std::string();
}

// Returns an empty reference when there is no description or the character cannot be made, and
// then neither mSpawned nor the triggers change. The flags are set before the character joins the
// level; the controller is refreshed and the brain mode set after it has joined.
Ref<Object> SpawnObject::spawn() {
    if (mDescription.isNull())
        return {};
    Ref<NPC> npc = NPC::createFromDescription(mTransform, mDescription);
    if (npc.isNull())
        return {};
    // The spawn point's name is put in front, so "gate" and "guard" give "gateguard". Saved games
    // find the character again by this full name.
    npc->setName(getName() + npc->getName());
    npc->setAura(aura);
    npc->setInvincible(invincible);
    npc->setOrangeAura(orangeAura);
    npc->grenadesAllowed = grenadesAllowed;
    npc->setMapMarked(mapMarked);
    npc->addToLevel();
    npc->refreshController();
    // Only the low 16 bits of the stored 32-bit mode reach the brain: 0x10002 becomes 2, and -1
    // becomes 65535.
    if (npc->getBrain().isValid())
        npc->getBrain()->setMode(static_cast<std::uint16_t>(brainMode & 0xFFFF));
    npc->spotTargetName = spotTargetName;
    npc->alertTargetName = alertTargetName;
    Ref<Object> made = npc->getHandle();
    // Recorded before the triggers are told, so a trigger added later still gets this character
    // through addLogicTrigger.
    mSpawned.push_back(made);
    for (const Ref<Object>& watcher : mLogicTriggers)
        if (watcher.isValid())
            static_cast<LogicTrigger&>(*watcher).addObject(made, 0);
    return made;
}

// Objects of any other kind are turned away here, and the unchecked casts to LogicTrigger in this
// method and in spawn depend on that. A trigger already in the list is ignored, so it is not
// handed the same characters twice.
void SpawnObject::addLogicTrigger(const Ref<Object>& logicTrigger) {
    if (logicTrigger.isNull() || logicTrigger->getKind() != LogicTrigger::kind)
        return;
    for (const Ref<Object>& watcher : mLogicTriggers)
        if (watcher.get() == logicTrigger.get())
            return;
    mLogicTriggers.push_back(logicTrigger);
    auto& trigger = static_cast<LogicTrigger&>(*logicTrigger);
    for (const Ref<Object>& made : mSpawned)
        trigger.addObject(made, 0);
}

bool SpawnObject::handleEvent(Ref<Event> event, std::uint32_t type) {
    if (type == eventActivate) {
        spawn();
        return true;
    }
    // Only the last entry is tried: if that character is gone, the event is dropped and does not
    // pass to an older one. With nothing spawned yet, control falls to the loop below, which then
    // has no targets.
    if (type == eventCharacterDestiny && !mSpawned.empty()) {
        if (mSpawned.back().isValid())
            mSpawned.back()->postEvent(event);
        return true;
    }
    // Always makes a new character, and only that one receives the event; earlier ones are left
    // alone.
    if (type == eventCharacterSpawnAndMove) {
        if (const Ref<Object> made = spawn(); made.isValid())
            made->postEvent(event);
        return true;
    }
    // A copy: a posted event may make the list grow.
    const std::vector<Ref<Object>> targets = mSpawned;
    for (const Ref<Object>& made : targets)
        if (made.isValid())
            made->postEvent(event);
    return true;
}

// Callers that ask for this object's handle get a character instead as long as one is left, so the
// result need not be a spawn point.
Ref<Object> SpawnObject::copyHandle() const {
    for (const Ref<Object>& made : mSpawned)
        if (made.isValid())
            return made;
    return Object::copyHandle();
}

Array<Ref<Object>> SpawnObject::getTargets() const {
    Array<Ref<Object>> targets;
    for (const Ref<Object>& made : mSpawned)
        if (made.isValid())
            targets.append(made);
    return targets;
}

bool SpawnObject::writeState(FileWriteStream& out) {
    bool ok = Object::writeState(out);
    // The count has 16 bits: no spawn point makes more characters than it
    // can name again.
    const std::size_t count = std::min<std::size_t>(mSpawned.size(), std::numeric_limits<std::uint16_t>::max());
    // The write stands left of the && so that the count goes out even when the base class reported
    // a failure.
    ok = writeValue(out, static_cast<std::uint16_t>(count)) && ok;
    // A character that is gone is written as an empty name, so the number of names always matches
    // the count. With 70000 entries, the count and the names both stop at 65535.
    for (std::size_t i = 0; i < count; ++i)
        writeString(out, mSpawned[i].isValid() ? mSpawned[i]->getName() : std::string());
    return ok;
}

// Only gathers names: the characters they belong to may not have been read yet, so the lookup
// waits for resolveReferences.
bool SpawnObject::readState(FileReadStream& in) {
    if (!Object::readState(in))
        return false;
    mPendingNames.clear();
    std::uint16_t count = 0;
    if (!readValue(in, count))
        return spawnFault(in, *this, "the saved count");
    // Every name takes at least its terminator: a count the rest of the
    // stream cannot hold is refused before anything is made for it.
    if (count > in.bytesLeft()) {
        errorLog.write("SpawnPoint: ", in.name(), ": ", getName(), " names ", count,
                       " characters but the saved state holds fewer\n");
        return false;
    }
    mPendingNames.reserve(count);
    for (std::uint16_t i = 0; i < count; ++i) {
        std::string name;
        if (!readStringInto(in, name))
            return spawnFault(in, *this, "a spawned character's name");
        mPendingNames.push_back(std::move(name));
    }
    return true;
}

// Appends to mSpawned in saved order. An empty name becomes an empty entry, while a name that is
// not found, or belongs to something other than an NPC, is left out: "a", "", "b" with no "b" in
// the level gives two entries.
void SpawnObject::resolveReferences() {
    Level* level = currentLevelPointer();
    for (const std::string& name : mPendingNames) {
        if (name.empty()) {
            mSpawned.emplace_back();
            continue;
        }
        const Ref<Object> found = level ? level->findObject(name) : Ref<Object>();
        if (found.isValid() && found->getKind() == npcObjectKind)
            mSpawned.push_back(found);
    }
    // Clearing the names makes a second call add nothing.
    mPendingNames.clear();
}

// The attribute push and pop keep the depth test and colour changes from reaching later drawing.
void SpawnObject::drawDebug() {
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
    glEnable(GL_DEPTH_TEST);
    drawMarker(mTransform, Vector3(0.5f, 0.0f, 0.6f), true, true, false);
    glPopAttrib();
}

} // namespace zv
