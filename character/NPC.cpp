// The NPC's construction, creation, set-up, level and save records, brain
// choice, weapons, mounted gun, aura and drawing.
#include "character/NPC.h"

#include <algorithm>
#include <cmath>

#include "ai/AiBrain.h"
#include "ai/BrainFactory.h"
#include "character/AnimStateNames.h"
#include "character/TimeBattle.h"
#include "core/ConsoleVariable.h"
#include "core/LogChannel.h"
#include "core/Random.h"
#include "core/Stream.h"
#include "effects/PEffect.h"
#include "effects/PSystem.h"
#include "render/DebugDraw.h"
#include "render/GL.h"
#include "render/Light.h"
#include "render/RenderGlobals.h"
#include "render/RenderOptions.h"
#include "render/Texture.h"
#include "render/TextureCache.h"
#include "scene/VisibleSet.h"
#include "weapon/NPCWeapon.h"
#include "world/CharacterEvents.h"
#include "world/Event.h"
#include "world/ItemObject.h"
#include "world/Level.h"
#include "world/ObjectFactory.h"

namespace zv {

// Builds characters from a description or a level stream, carries them through level and save
// records, and keeps their guns, aura and visible parts in step with the body. The create
// functions all end in init(placement, desc), which makes the weapons, loads the body and picks
// out the props; the level path sets what that needs beforehand and applies its overrides to
// description afterwards. onAddedToLevel makes the brain, which readState needs when the save
// holds brain state. A shot passes from fireWeapon through aimWeapon and placeWeapons, so the gun
// is placed before it fires.
NPCSettings npcSettings;

namespace {

// Record versions that added fields.
constexpr int auraVersion = 9;
constexpr int invincibleVersion = 16;
constexpr int startDeadVersion = 29;
// The value is present only when the aura byte is 1 too: a version 31 record with aura 0 goes
// straight on to the invincible byte.
constexpr int auraValueVersion = 31;
constexpr int grenadesVersion = 41;
constexpr int playerDamageVersion = 42;
constexpr int orangeAuraVersion = 50;
constexpr int mapMarkedVersion = 66;
constexpr int aiModeVersion = 70;
constexpr int targetsVersion = 75;

// One shared handle, filled by loadBurnMap and emptied by releaseBurnMap; null before loading and
// when the texture cannot be had.
Ref<Texture> burnMap;

bool readByte(FileReadStream& in, std::uint8_t& value) {
    return readValue(in, value);
}

// The upright form of a placement: the forward axis (third row) keeps its
// direction, x becomes up × forward, y forward × x; all three normalised.
Matrix4 uprightPlacement(const Matrix4& m) {
    Matrix4 r = m;
    Vector4 f(m.M[8], m.M[9], m.M[10], 0.0f);
    // Up × forward with up as (0, 1, 0), which leaves x level. A forward of (0, 0, 2) gives x (2,
    // 0, 0) and y (0, 4, 0), and normalising makes them unit axes. The cross product for y needs x
    // first.
    Vector4 x(f.z, 0.0f, -f.x, 0.0f);
    Vector4 y = Vector4::cross(f, x);
    x.normalize();
    y.normalize();
    f.normalize();
    r.M[0] = x.x, r.M[1] = x.y, r.M[2] = x.z, r.M[3] = 0.0f;
    r.M[4] = y.x, r.M[5] = y.y, r.M[6] = y.z, r.M[7] = 0.0f;
    // Elements 11 to 15 keep what was copied from m, so the position does not change.
    r.M[8] = f.x, r.M[9] = f.y, r.M[10] = f.z;
    return r;
}

// Gives null for an empty name and for one that createNpcWeaponFromName does not accept. init
// carries on with a null weapon, so the users of a weapon check it first.
Ref<NPCWeapon> makeWeapon(const std::string& name) {
    if (name.empty())
        return {};
    int type = 0;
    bool flag = true;
    if (!createNpcWeaponFromName(name, type, flag))
        return {};
    return NPCWeapon::create(static_cast<WeaponType>(type), flag);
}

// A prop's world matrix: its own instance's, else its bone's in the pose.
Matrix4 propWorld(const AnimatedCharacter& c, const CharacterProp& prop) {
    if (prop.mesh.isValid())
        return prop.mesh->world;
    // A prop with neither a mesh instance nor a bone lies at the model's base.
    Matrix4 m = c.getModelBase();
    if (prop.bone) {
        // The bone's matrix is relative to the model, so the model base is applied to it, and then
        // the prop's own offset on the bone if it has one. The left operand of that second product
        // is a copy because m is also the destination.
        Matrix4::multiply(m, c.getModelBase(), prop.bone->world);
        if (prop.hasTransform)
            Matrix4::multiply(m, Matrix4(m), prop.transform);
    }
    return m;
}

// The name is looked up at the moment of the call, so the target need not exist earlier. An empty
// name, no current level or no object of that name does nothing.
void activateNamed(const std::string& name) {
    if (name.empty())
        return;
    Level* level = currentLevelPointer();
    if (!level)
        return;
    Ref<Object> target = level->findObject(name);
    if (target.isValid())
        target->postEvent(EventFactory::create(eventActivate));
}

} // namespace

// init calls this for every character, and only the first call binds. The bindings are static so
// that they outlive the call.
void bindNPCVariables() {
    static bool bound = false;
    if (bound)
        return;
    bound = true;
    static auto shock = bindConsoleVariable("npc.shell-shock-time", &npcSettings.shellShockTime);
    static auto pushDistance = bindConsoleVariable("aura.pushdist", &npcSettings.auraPushDistance);
    static auto pushScale = bindConsoleVariable("aura.pushscale", &npcSettings.auraPushScale);
}

// Accepts a name only if it starts with "base/", has no control character, colon or backslash, and
// has no ".." between slashes. Two dots inside a longer part are allowed, as in "base/a..b".
bool isSafeGuyName(const std::string& name) {
    if (name.size() < 5 || name.compare(0, 5, "base/") != 0)
        return false;
    // The cast keeps bytes of 128 and above from counting as negative, and so as below 32, where
    // char is signed.
    for (char c : name)
        if (static_cast<unsigned char>(c) < 32 || c == 127 || c == ':' || c == '\\')
            return false;
    std::size_t start = 0;
    // Takes the parts between slashes one by one. For "base/../x" the first part is 0 to 4, the
    // next 5 to 7, which is ".." and refused. After the last part end is the size, so start passes
    // it and the loop ends; a trailing slash gives one empty part, which is allowed.
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        if (name.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

// For names that go into the log: a line break or other control byte in a level's string becomes a
// question mark and cannot break up the log line. The length stays the same.
std::string printableName(const std::string& name) {
    std::string out = name;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 32 || c == 127)
            c = '?';
    return out;
}

// Fields are read in exactly the order writeNPCLevelRecord puts them. After the first failed read
// nothing more is read. A field that the version lacks keeps the value the caller left in r, which
// is how init supplies its own aura value.
bool readNPCLevelRecord(FileReadStream& in, int v, NPCLevelRecord& r) {
    bool ok = true;
    if (v >= auraVersion)
        ok = ok && readByte(in, r.aura);
    // Cleared first, so that it is true only when this record really held a value.
    r.hasAuraValue = false;
    if (ok && v >= auraValueVersion && r.aura == 1) {
        ok = readValue(in, r.auraValue);
        r.hasAuraValue = ok;
    }
    if (v >= invincibleVersion)
        ok = ok && readByte(in, r.invincible);
    if (v >= startDeadVersion)
        ok = ok && readByte(in, r.startDead);
    if (v >= orangeAuraVersion)
        ok = ok && readByte(in, r.orangeAura);
    // The placement and the character's file name have no version test: they are in every record,
    // between the orange aura and the grenade byte.
    for (float& f : r.placement.M)
        ok = ok && readValue(in, f);
    ok = ok && readStringInto(in, r.guyName);
    if (v >= grenadesVersion)
        ok = ok && readByte(in, r.grenadesAllowed);
    if (v >= playerDamageVersion)
        ok = ok && readByte(in, r.playerDamageOnly);
    if (v >= mapMarkedVersion)
        ok = ok && readByte(in, r.mapMarked);
    if (v >= aiModeVersion)
        ok = ok && readValue(in, r.aiMode);
    if (v >= targetsVersion) {
        ok = ok && readStringInto(in, r.spotTarget);
        ok = ok && readStringInto(in, r.alertTarget);
    }
    return ok;
}

// Must stay the mirror of readNPCLevelRecord, with the same order and the same version tests, or
// everything after the first difference is misread. With ok on the right of each &&, later fields
// are still written after a failure.
bool writeNPCLevelRecord(FileWriteStream& out, int v, const NPCLevelRecord& r) {
    bool ok = true;
    if (v >= auraVersion)
        ok = writeValue(out, r.aura) && ok;
    // Written for version 30 with an aura, the record has the byte 1 and no value; from version 31
    // the value follows the byte.
    if (v >= auraValueVersion && r.aura == 1)
        ok = writeValue(out, r.auraValue) && ok;
    if (v >= invincibleVersion)
        ok = writeValue(out, r.invincible) && ok;
    if (v >= startDeadVersion)
        ok = writeValue(out, r.startDead) && ok;
    if (v >= orangeAuraVersion)
        ok = writeValue(out, r.orangeAura) && ok;
    for (float f : r.placement.M)
        ok = writeValue(out, f) && ok;
    writeString(out, r.guyName);
    if (v >= grenadesVersion)
        ok = writeValue(out, r.grenadesAllowed) && ok;
    if (v >= playerDamageVersion)
        ok = writeValue(out, r.playerDamageOnly) && ok;
    if (v >= mapMarkedVersion)
        ok = writeValue(out, r.mapMarked) && ok;
    if (v >= aiModeVersion)
        ok = writeValue(out, r.aiMode) && ok;
    if (v >= targetsVersion) {
        writeString(out, r.spotTarget);
        writeString(out, r.alertTarget);
    }
    return ok;
}

// The fixed fields come first, then up to four optional parts. Which of them follow is told by
// animationPending and by three bits packed into the savedFlag byte, so the flags have to be taken
// apart before the rest is read.
bool readNPCStateRecord(FileReadStream& in, NPCStateRecord& r) {
    bool ok = readValue(in, r.deathTimer) && readValue(in, r.shellShockTimer) && readValue(in, r.stance) &&
              readValue(in, r.savedFlag) && readValue(in, r.effectVsNpc) && readValue(in, r.effectVsPlayer) &&
              readValue(in, r.animationPending);
    r.referenceName.clear();
    r.animationState.clear();
    if (ok && r.animationPending)
        ok = readStringInto(in, r.referenceName) && readStringInto(in, r.animationState);
    r.woundsKept = (r.savedFlag & npcWoundsKeptBit) != 0;
    r.corpseKept = (r.savedFlag & npcCorpseKeptBit) != 0;
    // The corpse time counts only together with the corpse bit, since the writer sets it only
    // along with that one.
    r.corpseTimeKept = r.corpseKept && (r.savedFlag & npcCorpseTimeKeptBit) != 0;
    // With the three bits taken out, savedFlag again holds only the character's own flag, which
    // readState tests against zero.
    r.savedFlag &= static_cast<std::uint8_t>(~(npcWoundsKeptBit | npcCorpseKeptBit | npcCorpseTimeKeptBit));
    // A save without this bit has no health or armour here; readState then leaves the
    // description's values in place.
    if (ok && r.woundsKept)
        ok = readValue(in, r.health) && readValue(in, r.armor);
    r.deathState.clear();
    if (ok && r.corpseKept)
        ok = readStringInto(in, r.deathState) && readValue(in, r.deathStateTime) && readValue(in, r.woundZone) &&
             readValue(in, r.laidDown);
    if (ok && r.corpseTimeKept)
        ok = readValue(in, r.corpseTime);
    return ok;
}

// Writes what readNPCStateRecord takes apart, in the same order. An optional part and the bit that
// announces it must be written together, or the reader loses its place.
bool writeNPCStateRecord(FileWriteStream& out, const NPCStateRecord& r) {
    bool ok = writeValue(out, r.deathTimer);
    ok = writeValue(out, r.shellShockTimer) && ok;
    ok = writeValue(out, r.stance) && ok;
    // savedFlag must come in without the three bits, because they share its byte and would
    // announce parts that are not written.
    std::uint8_t flags = r.woundsKept ? std::uint8_t(r.savedFlag | npcWoundsKeptBit) : r.savedFlag;
    if (r.corpseKept)
        flags |= r.corpseTimeKept ? npcCorpseKeptBit | npcCorpseTimeKeptBit : npcCorpseKeptBit;
    ok = writeValue(out, flags) && ok;
    ok = writeValue(out, r.effectVsNpc) && ok;
    ok = writeValue(out, r.effectVsPlayer) && ok;
    ok = writeValue(out, r.animationPending) && ok;
    if (r.animationPending) {
        writeString(out, r.referenceName);
        writeString(out, r.animationState);
    }
    if (r.woundsKept) {
        ok = writeValue(out, r.health) && ok;
        ok = writeValue(out, r.armor) && ok;
    }
    if (r.corpseKept) {
        writeString(out, r.deathState);
        ok = writeValue(out, r.deathStateTime) && ok;
        ok = writeValue(out, r.woundZone) && ok;
        ok = writeValue(out, r.laidDown) && ok;
        if (r.corpseTimeKept)
            ok = writeValue(out, r.corpseTime) && ok;
    }
    return ok;
}

// Builds one character of each of the two descriptions and deletes it at once, so the loading that
// creation does happens here. create does not pass through the level's init, so that init can call
// this without calling itself. A character that cannot be built is skipped.
void preloadTimeBattle() {
    for (const char* future : {"base/character/future_light.guy", "base/character/future_medium.guy"}) {
        Ref<NPC> made = NPC::create(Matrix4(), future);
        if (made.isValid())
            made.deleteObject();
    }
    loadTimeStopSounds();
}

void loadBurnMap() {
    burnMap = getTexture("base/texturelib/burnmap.tga", true);
    if (burnMap.isNull())
        return;
    // Filter and compression are set before the upload.
    burnMap->setMipmapFilter(GL_LINEAR);
    burnMap->setCompressed(true, false, true);
    burnMap->contextUpload(false);
}

void releaseBurnMap() {
    burnMap.release();
}

// The reference is to the shared handle itself, so a caller that keeps it sees null after
// releaseBurnMap.
const Ref<Texture>& getBurnMap() {
    return burnMap;
}

// ---------------------------------------------------------------------------

NPC::NPC() {
    // Adds bits 13 to 15 to the groups the base class has set.
    activeGroups |= 0xE000u;
    alwaysGrounded = true;
    // Between 4 and 7, drawn separately for each character.
    groundGraceTime = 4.0f + 3.0f * globalRandom.nextFloat();
}

NPC::~NPC() {
    alertTargetName.clear();
    spotTargetName.clear();
    auraLight.release();
    auraEffectInstance.release();
    auraEffect.release();
    trailEffect.release();
    secondaryWeapon.release();
    ownWeapon.release();
    currentWeapon.release();
}

Ref<NPC> NPC::createFromLevel(FileReadStream& in) {
    Ref<NPC> npc(new NPC);
    if (!npc->init(in)) {
        npc.deleteObject();
        return {};
    }
    // The handle is given only once init has succeeded. Code that runs during init should not
    // count on getHandle, which setMountedGun passes to a gun as its user.
    npc->setHandle(npc);
    return npc;
}

Ref<NPC> NPC::create(const Matrix4& placement, const std::string& guyName) {
    Ref<NPC> npc(new NPC);
    if (!npc->loadGuy(placement, guyName)) {
        npc.deleteObject();
        return {};
    }
    npc->setHandle(npc);
    return npc;
}

Ref<NPC> NPC::createFromDescription(const Matrix4& placement, const Ref<GuyDesc>& desc) {
    Ref<NPC> npc(new NPC);
    if (!npc->init(placement, desc)) {
        npc.deleteObject();
        return {};
    }
    npc->setHandle(npc);
    return npc;
}

// A name that yields no description comes back as null, which init turns into false.
bool NPC::loadGuy(const Matrix4& placement, const std::string& guyName) {
    return init(placement, zv::getGuyDesc(guyName));
}

// The order matters: the weapons are made first, load then fills in the body, description and
// props, and accuracy and the hand props are taken from those. A false return leaves the character
// half built, and the create functions delete it.
bool NPC::init(const Matrix4& placement, const Ref<GuyDesc>& desc) {
    const Matrix4 m = uprightPlacement(placement);
    bindNPCVariables();
    if (desc.isNull())
        return false;
    desc->placement = m;
    currentWeapon = makeWeapon(desc->weapon);
    secondaryWeapon = makeWeapon(desc->secondaryWeapon);
    // Remembers the hand weapon, because setWeapon may replace currentWeapon while a mounted gun
    // is worked; setMountedGun puts this one back.
    ownWeapon = currentWeapon.ref();
    // grenadesAllowed must have its final value by now, which is why the level's init sets it
    // before loadGuy.
    if (!grenadesAllowed && currentWeapon.isValid())
        currentWeapon->removeGrenades();
    if (!AnimatedCharacter::load(desc))
        return false;
    // Both turning states are needed; a character with only one of them does not turn in place.
    turnsInPlace = animLogic.isValid() && animLogic->findState(animstate::turnLeft) &&
                   animLogic->findState(animstate::turnRight);
    setTransform(m);
    const float accuracy = std::clamp(description.accuracy, 0.0f, 1.0f);
    if (currentWeapon.isValid())
        currentWeapon->setAccuracy(accuracy);
    if (secondaryWeapon.isValid())
        secondaryWeapon->setAccuracy(accuracy);
    // The weapon props are found by having the same name as the weapon. The tests are separate, so
    // one prop serves both guns when their names are equal. If nothing matches, the prop stays
    // null and placeWeapons uses the eyes.
    for (const Ref<CharacterProp>& prop : props) {
        if (prop.isNull())
            continue;
        if (prop->name == desc->weapon)
            primaryProp = prop;
        if (prop->name == desc->secondaryWeapon)
            secondaryProp = prop;
        if (prop->name == "PotatoMasher")
            grenadeProp = prop;
    }
    if (!desc->particleEffects.empty()) {
        // The first effect is the trail that addToVisibleSet draws at speed; a second one is
        // optional.
        trailEffect = PSystem::load(desc->particleEffects[0], true);
        trailPlaced = false;
        if (desc->particleEffects.size() > 1)
            secondEffect = PSystem::load(desc->particleEffects[1], true);
    }
    // A character that starts dead gets no impostor here, and one that is already there is kept.
    if (impostor.isNull() && deathStepCounter == 0)
        createImpostor();
    updateAuraEffect();
    return true;
}

bool NPC::init(FileReadStream& in) {
    if (!Object::init(in))
        return false;
    NPCLevelRecord r;
    // Stands in for records that have an aura but no stored value: a draw of 0.5 gives 0.55. A
    // stored value overwrites it.
    r.auraValue = 0.1f + 0.9f * globalRandom.nextFloat();
    if (!readNPCLevelRecord(in, in.getVersion(), r)) {
        errorLog.write("NPC: ", in.name(), ": level record cut short\n");
        // Only a record cut short is marked. The failures further down come after the whole record
        // was read, so the stream already stands at its end.
        markLevelRecordUnreadable();
        return false;
    }
    // Set before loadGuy, which reads this counter to decide on the impostor and grenadesAllowed
    // to strip the weapon.
    deathStepCounter = r.startDead != 0 ? 1 : 0;
    grenadesAllowed = r.grenadesAllowed != 0;
    aiMode = r.aiMode;
    spotTargetName = r.spotTarget;
    alertTargetName = r.alertTarget;
    // Checked before the name is used to fetch a description, as it comes straight from the
    // level's data.
    if (!isSafeGuyName(r.guyName)) {
        errorLog.write("NPC: ", in.name(), ": refused character file \"", printableName(r.guyName), "\" of ",
                       printableName(getName()), "\n");
        return false;
    }
    // A placement that places nothing sensibly stands upright where it is.
    repairStoredPose(in, r.placement);
    if (!loadGuy(r.placement, r.guyName)) {
        errorLog.write("NPC: ", in.name(), ": ", printableName(getName()), " could not be built from \"",
                       printableName(r.guyName), "\"\n");
        return false;
    }
    if (r.aura == 1) {
        preloadTimeBattle();
        setAura(true);
    }
    // Has to follow loadGuy, since loading fills description. This covers both a stored value and
    // the random one.
    if (r.hasAuraValue || r.aura == 1)
        description.specialness = r.auraValue;
    // The record can turn this and invincible on but not off: a description that sets them keeps
    // them. mapMarked, in contrast, is simply replaced.
    description.playerDamageOnly = description.playerDamageOnly || r.playerDamageOnly != 0;
    description.mapMarked = r.mapMarked != 0;
    if (r.invincible == 1)
        description.invincible = true;
    // Comes after the plain aura on purpose of order: with both set, updateAuraEffect picks the
    // orange one and drops the light made for the other.
    setOrangeAura(r.orangeAura != 0);
    return true;
}

bool NPC::writeLevel(FileWriteStream& out) {
    bool ok = Object::writeLevel(out);
    NPCLevelRecord r;
    r.aura = hasAura() ? 1 : 0;
    r.auraValue = description.specialness;
    r.invincible = description.invincible ? 1 : 0;
    // Any counter other than zero is written as 1, and init reads it back as 1, so the step
    // reached is not kept.
    r.startDead = deathStepCounter != 0 ? 1 : 0;
    r.orangeAura = hasOrangeAura() ? 1 : 0;
    r.placement = getTransform();
    r.placement.orthonormalize();
    r.placement.orthonormalize();
    r.guyName = guyDesc.isValid() ? guyDesc->getName() : std::string();
    r.grenadesAllowed = grenadesAllowed ? 1 : 0;
    r.playerDamageOnly = description.playerDamageOnly ? 1 : 0;
    r.mapMarked = description.mapMarked ? 1 : 0;
    r.aiMode = aiMode;
    r.spotTarget = spotTargetName;
    r.alertTarget = alertTargetName;
    ok = writeNPCLevelRecord(out, out.getVersion(), r) && ok;
    return ok;
}

bool NPC::writeState(FileWriteStream& out) {
    bool ok = Character::writeState(out);
    NPCStateRecord r;
    r.deathTimer = deathTimer;
    r.shellShockTimer = shellShockTimer;
    r.stance = stance;
    r.savedFlag = savedFlag ? 1 : 0;
    // Without a weapon the factors are written as 1, and readState ignores them if it finds no
    // weapon either.
    r.effectVsNpc = currentWeapon.isValid() ? currentWeapon->npcDamageFactor : 1.0f;
    r.effectVsPlayer = currentWeapon.isValid() ? currentWeapon->playerDamageFactor : 1.0f;
    // Both are needed, because the animation is saved by two names: the object it is anchored to
    // and the state.
    r.animationPending = scriptedState != nullptr && anchorObject.isValid() ? 1 : 0;
    if (r.animationPending) {
        r.referenceName = anchorObject->getName();
        r.animationState = scriptedState->name;
    }
    r.woundsKept = true;
    r.health = description.health;
    r.armor = description.armor;
    r.corpseKept = isDead();
    if (r.corpseKept) {
        r.deathState = deathState;
        r.deathStateTime = deathStateTime();
        r.woundZone = woundZone;
        r.laidDown = settled ? 1 : 0;
        r.corpseTimeKept = true;
        r.corpseTime = corpseTime;
    }
    ok = writeNPCStateRecord(out, r) && ok;
    const Ref<AiEntity>& agent = getAiEntity();
    // A presence byte goes before the agent's part and another before the brain's, so that the
    // reader knows whether they follow.
    const std::uint8_t hasAgent = agent.isValid() ? 1 : 0;
    ok = writeValue(out, hasAgent) && ok;
    if (agent.isValid()) {
        for (float f : agent->getTransform().M)
            ok = writeValue(out, f) && ok;
        ok = agent->writeTeam(out) && ok;
        ok = writeValue(out, static_cast<std::uint8_t>(agent->isVisible() ? 1 : 0)) && ok;
    }
    const std::uint8_t hasBrain = brain.isValid() ? 1 : 0;
    ok = writeValue(out, hasBrain) && ok;
    if (brain.isValid())
        ok = brain->writeState(out) && ok;
    return ok;
}

// The record's own values are held in r and applied only after the whole save has been read. The
// base class, the agent and the brain take theirs while reading, so a failure can leave those
// already changed.
bool NPC::readState(FileReadStream& in) {
    if (!Character::readState(in))
        return false;
    NPCStateRecord r;
    bool ok = readNPCStateRecord(in, r);
    std::uint8_t hasAgent = 0;
    ok = ok && readValue(in, hasAgent);
    Matrix4 t;
    bool agentRead = false;
    if (ok && hasAgent) {
        for (float& f : t.M)
            ok = ok && readValue(in, f);
        std::uint8_t visible = 1;
        const Ref<AiEntity>& agent = getAiEntity();
        if (agent.isValid()) {
            ok = ok && agent->readTeam(in) && readValue(in, visible);
            if (ok) {
                agent->setTransform(t);
                agent->setVisible(visible != 0);
                agentRead = true;
            }
        } else {
            // The save has an agent but this character has none: a temporary one reads the team,
            // so that the stream moves on to the brain's byte.
            AiEntity scratch;
            ok = ok && scratch.readTeam(in) && readValue(in, visible);
        }
    }
    std::uint8_t hasBrain = 0;
    ok = ok && readValue(in, hasBrain);
    if (ok && hasBrain) {
        // Only a brain knows how long its own state is, so without one it cannot be stepped over
        // and the load fails.
        if (brain.isValid()) {
            ok = brain->readState(in);
        } else {
            errorLog.write("NPC: ", in.name(), ": saved brain state for ", printableName(getName()),
                           " which has no brain\n");
            ok = false;
        }
    }
    if (!ok) {
        errorLog.write("NPC: ", in.name(), ": saved state of ", printableName(getName()), " cut short\n");
        return false;
    }
    deathTimer = r.deathTimer;
    shellShockTimer = r.shellShockTimer;
    if (r.woundsKept) {
        // The description gave full health and armour: the save's wounds
        // replace them.
        if (std::isfinite(r.health) && std::isfinite(r.armor)) {
            setHealth(r.health);
            // Saved armour is limited to the description's maximum: 80 saved against a maximum of
            // 50 gives 50.
            description.armor = std::min(r.armor, description.maxArmor);
        } else {
            errorLog.write("NPC: ", in.name(), ": saved health of ", printableName(getName()),
                           " is not a number; kept as the description gives it\n");
        }
    }
    // The saved place is already the saved stance's: taking the stance
    // again must not move the body by the change of height a second time
    // (a crouching soldier would sink with every load), nor its agent,
    // which leads the body, back onto it.
    const Vector4 placed = getPosition();
    const std::int32_t stood = stance;
    if (setStance(r.stance) != stood) {
        setPosition(placed);
        if (agentRead && getAiEntity().isValid())
            getAiEntity()->setTransform(t);
    }
    savedFlag = r.savedFlag != 0;
    if (currentWeapon.isValid()) {
        currentWeapon->npcDamageFactor = r.effectVsNpc;
        currentWeapon->playerDamageFactor = r.effectVsPlayer;
    }
    if (r.animationPending) {
        // The scripted animation is not started here but posted as an event carrying the two saved
        // names, so it begins when the event is handled.
        Ref<Event> e = EventFactory::create(eventCharacterAnimation);
        if (auto* anim = dynamic_cast<CharacterAnimationEvent*>(e.get())) {
            anim->frameOfReference = r.referenceName;
            anim->animation = r.animationState;
            anim->toggleOn = 1;
            postEvent(e);
        }
    }
    // A body saved dead lies on as it lay. One from a save made before
    // bodies were kept is gone by the end of the first frame after the load;
    // its record read through, so the rest of the save still loads.
    if (isDead()) {
        if (r.corpseKept)
            restoreCorpse(r.deathState, r.deathStateTime, r.woundZone, r.laidDown != 0);
        // A time that is no number leaves the one drawn at construction.
        if (r.corpseTimeKept && std::isfinite(r.corpseTime))
            corpseTime = r.corpseTime;
        if (!r.corpseKept)
            setLifetime(0.0f);
    }
    return true;
}

void NPC::onAddedToLevel() {
    AnimatedCharacter::onAddedToLevel();
    const Ref<AiEntity>& agent = getAiEntity();
    // A weapon carries its own copy of the team, so it is set again here and in setWeapon.
    if (agent.isValid() && currentWeapon.isValid())
        currentWeapon->team = agent->getTeam();
    Ref<AiBrain> made = createBrainFor(*this);
    // A brain that is being replaced is switched off first. The factory may also hand back the one
    // already held, which must stay active.
    if (brain.isValid() && brain != made)
        brain->setActive(false);
    brain = made;
    if (brain.isValid()) {
        if (guyDesc.isValid())
            brain->setConfig(guyDesc->getAiConfig());
        // Only the low 16 bits are the mode passed on: 65537 becomes 1.
        brain->setMode(static_cast<std::uint16_t>(aiMode & 0xffff));
    }
}

void NPC::resolveReferences() {
    if (brain.isValid())
        brain->resolveFormationTarget();
}

void NPC::setAura(bool on) {
    Character::setAura(on);
    updateAuraEffect();
}

void NPC::setOrangeAura(bool on) {
    Character::setOrangeAura(on);
    updateAuraEffect();
}

void NPC::onKilled(const DamageInfo& kill) {
    // Leaves the gun before the death is handled, so that it has no dead user and the hand weapon
    // and its props are back.
    setMountedGun(Ref<Object>());
    AnimatedCharacter::onKilled(kill);
}

// Orange wins over the plain aura and has no light. If an effect cannot be had, its instance is
// null, which the drawing code checks for.
void NPC::updateAuraEffect() {
    if (hasOrangeAura()) {
        auraEffect = PEffect::get("base/particle/aura/auraorange.pfx", true);
        auraEffectInstance = auraEffect.isValid() ? auraEffect->createInstance(Matrix4()) : Ref<PEffectInstance>();
        auraLight.release();
    } else if (hasAura()) {
        auraEffect = PEffect::get("base/particle/aura/aura.pfx", true);
        auraEffectInstance = auraEffect.isValid() ? auraEffect->createInstance(Matrix4()) : Ref<PEffectInstance>();
        // The light has no position yet; updateVisible gives it one when the character has been
        // seen.
        auraLight = Ref<Light>(new Light);
        auraLight->setRadius(15.0f);
        auraLight->setColor(19.0f / 255.0f, 100.0f / 255.0f, 198.0f / 255.0f);
        auraLight->setIntensity(2.0f);
        auraLight->setFlickerMode(5);
        auraLight->setFlickerAmount(0.5f);
        auraLight->setFlickerSpeed(0.3f);
    }
}

void NPC::updateVisible(float dt) {
    if (auraEffect.isValid() && wasSeen()) {
        Matrix4 t = getTransform();
        if (const Matrix4* camera = getCameraMatrix()) {
            const Vector4 eye(camera->M[12], camera->M[13], camera->M[14], 1.0f);
            const float d = (Vector4(t.M[12], t.M[13], t.M[14], 1.0f) - eye).length();
            // Guards the division below against a distance of zero or less.
            const float distance = npcSettings.auraPushDistance > 0.0f ? npcSettings.auraPushDistance : 1.0f;
            // The push grows as the camera comes near. At 4 units with a distance of 10 and a
            // scale of 2 it is (1 - 0.4) × 2 = 1.2; from 10 units on it is 0. The aura is moved
            // along the camera's third axis by that much, and the light goes with it.
            const float p = (1.0f - std::clamp(d / distance, 0.0f, 1.0f)) * npcSettings.auraPushScale;
            t.M[12] -= p * camera->M[8];
            t.M[13] -= p * camera->M[9];
            t.M[14] -= p * camera->M[10];
        }
        if (auraEffectInstance.isValid())
            for (const Ref<PSystem>& system : auraEffectInstance->systems)
                if (system.isValid()) {
                    system->setTransform(t);
                    system->setLocalTransform(t);
                }
        auraEffect->update(dt);
        if (auraLight.isValid())
            auraLight->setPosition(Vector4(t.M[12], t.M[13], t.M[14], 1.0f));
    }
    AnimatedCharacter::updateVisible(dt);
    // This frame's animation moved the hands after the brain fired: the
    // guns, and the light of a shot still burning, go with the props drawn.
    if (mountedGun.isNull()) {
        if (currentWeapon.isValid() && primaryProp.isValid())
            currentWeapon->setTransform(propWorld(*this, *primaryProp));
        if (secondaryWeapon.isValid() && secondaryProp.isValid())
            secondaryWeapon->setTransform(propWorld(*this, *secondaryProp));
    }
}

void NPC::addToVisibleSet(VisibleSet& set) {
    AnimatedCharacter::addToVisibleSet(set);
    if (currentWeapon.isValid())
        currentWeapon->addToVisibleSet(set);
    // The trail shows only above a horizontal speed of 15.
    if (trailEffect.isValid() && horizontalSpeed > 15.0f)
        set.addParticleSystem(trailEffect.get());
    // For a far character the body, weapon and trail are already in the set; the aura's particles
    // and light are left out.
    if (farFlag)
        return;
    if (auraEffectInstance.isValid())
        for (const Ref<PSystem>& system : auraEffectInstance->systems)
            if (system.isValid())
                set.addParticleSystem(system.get());
    if (auraLight.isValid() && detailLevel == 0 && renderOptions.getQuality() >= 2)
        set.addLight(auraLight);
}

void NPC::drawDebug() {
    AnimatedCharacter::drawDebug();
    Level* level = currentLevelPointer();
    const Vector4 from = getPosition();
    for (const std::string* name : {&spotTargetName, &alertTargetName}) {
        if (name->empty() || !level)
            continue;
        Ref<Object> target = level->findObject(*name);
        if (target.isNull())
            continue;
        const Vector4 to = target->getPosition();
        glBegin(GL_LINES);
        glVertex3f(from.x, from.y, from.z);
        glVertex3f(to.x, to.y, to.z);
        glEnd();
    }
}

// ---- weapons ----

void NPC::setWeapon(const Ref<NPCWeapon>& weapon) {
    // ownWeapon is left alone, so a weapon set here for a mounted gun can be swapped back later.
    currentWeapon.hold(weapon);
    if (currentWeapon.isValid() && getAiEntity().isValid())
        currentWeapon->team = getAiEntity()->getTeam();
}

void NPC::placeWeapons() {
    if (mountedGun.isValid() && currentWeapon.isValid()) {
        // At a mounted gun the direction comes from the eyes and the position from the gun.
        Matrix4 m = getEyeMatrix();
        const Vector4 gun = mountedGun->getPosition();
        m.M[12] = gun.x, m.M[13] = gun.y, m.M[14] = gun.z;
        currentWeapon->setTransform(m);
        return;
    }
    // A gun with no prop in the hand fires from the eyes: left where it was
    // made it would shoot, and be heard, from the world's origin.
    if (primaryProp.isNull() || secondaryProp.isNull()) {
        const Matrix4 eyes = getEyeMatrix();
        if (currentWeapon.isValid() && primaryProp.isNull())
            currentWeapon->setTransform(eyes);
        if (secondaryWeapon.isValid() && secondaryProp.isNull())
            secondaryWeapon->setTransform(eyes);
        // With neither prop there is no pose to read, so the model update is skipped.
        if (primaryProp.isNull() && secondaryProp.isNull())
            return;
    }
    // The pose is brought up to date before the prop matrices are taken from it.
    updateModel(true);
    if (currentWeapon.isValid() && primaryProp.isValid())
        currentWeapon->setTransform(propWorld(*this, *primaryProp));
    if (secondaryWeapon.isValid() && secondaryProp.isValid())
        secondaryWeapon->setTransform(propWorld(*this, *secondaryProp));
}

void NPC::aimWeapon(const Ref<Object>& target, const Ref<NPCWeapon>& weapon) {
    if (weapon.isNull())
        return;
    // Placed before the target is set, so that the weapon takes its target from where it now
    // stands.
    placeWeapons();
    weapon->setTarget(target);
}

void NPC::fireWeapon(const Ref<Object>& target, std::int32_t mode, bool secondary) {
    // Picks the second gun or the current one, which at a mounted gun is whatever setWeapon last
    // put in. A missing gun means no shot.
    const Ref<NPCWeapon> weapon = secondary ? secondaryWeapon : currentWeapon.ref();
    if (weapon.isNull())
        return;
    aimWeapon(target, weapon);
    weapon->fire(mode != 0, this);
}

void NPC::throwGrenade(const Ref<Object>& target) {
    if (currentWeapon.isNull())
        return;
    Matrix4 placement;
    bool placed = false;
    if (grenadeProp.isValid()) {
        // Taken by value while the grenade is still in the hand. The prop is then hidden until
        // showGrenadeProp, so that it is not seen in the hand and in the air at once.
        placement = propWorld(*this, *grenadeProp);
        grenadeProp->visible = false;
        placed = true;
    }
    aimWeapon(target, currentWeapon.ref());
    // Without the grenade hand the weapon throws from three units up and three
    // ahead of itself, clear of the thrower: of his eyes, not of the gun in
    // his hand, which the throw swings to point anywhere by the time the
    // grenade leaves it. The frame's animation puts the gun back in the hand.
    if (!placed)
        currentWeapon->setTransform(getEyeMatrix());
    // Null tells the weapon to throw from its own transform, which was just set to the eyes.
    // Otherwise the pointer is to a local and holds only for this call.
    currentWeapon->throwGrenadeFrom(placed ? &placement : nullptr);
}

void NPC::showGrenadeProp() {
    if (grenadeProp.isValid())
        grenadeProp->visible = true;
}

void NPC::startMeleeStrike() {
    // The strike is armed with the time left until it lands; cancelMeleeStrike clears the flag and
    // sets the timer to -1.
    meleeArmed = true;
    meleeTimer = description.meleeTimeToImpact;
}

void NPC::cancelMeleeStrike() {
    meleeArmed = false;
    meleeTimer = -1.0f;
}

void NPC::reloadWeapon() {
    if (currentWeapon.isValid())
        currentWeapon->reload();
}

// Takes, changes or, with null, leaves a mounted gun. The old gun is always given up in full
// before the new one is taken, so going straight from one to another restores the hand weapon in
// between. The same item again does nothing.
void NPC::setMountedGun(const Ref<Object>& item) {
    if (item == mountedGun)
        return;
    if (mountedGun.isValid()) {
        // The gun is freed only if this character is still its user, so that someone who has taken
        // it since keeps it.
        if (auto* gun = dynamic_cast<ItemObject*>(mountedGun.get()))
            if (gun->getUser().get() == this)
                gun->setUser(Ref<Object>());
        setWeapon(ownWeapon);
        for (const Ref<CharacterProp>& prop : {primaryProp, secondaryProp})
            if (prop.isValid())
                prop->visible = true;
    }
    mountedGun = item;
    if (mountedGun.isNull())
        return;
    // The gun is worked standing (its aim is a standing one, and the body
    // is held at the standing height behind it): a crouched soldier gets
    // up, so that his body's box reaches his head.
    setStance(0);
    if (auto* gun = dynamic_cast<ItemObject*>(mountedGun.get()))
        gun->setUser(getHandle());
    // The body turns the way the gun faces but stays where it stands. The agent gets the same
    // transform, as it leads the body and would otherwise pull it back.
    Matrix4 t = mountedGun->getTransform();
    const Vector4 p = getPosition();
    t.M[12] = p.x, t.M[13] = p.y, t.M[14] = p.z;
    setTransform(t);
    if (getAiEntity().isValid())
        getAiEntity()->setTransform(t);
    // The hand guns are hidden while the mounted one is worked; leaving it shows them again.
    for (const Ref<CharacterProp>& prop : {primaryProp, secondaryProp})
        if (prop.isValid())
            prop->visible = false;
}

void NPC::activateSpotTarget() {
    activateNamed(spotTargetName);
}

void NPC::activateAlertTarget() {
    activateNamed(alertTargetName);
}

} // namespace zv
