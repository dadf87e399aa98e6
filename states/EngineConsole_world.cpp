// The engine commands that act on the loaded level and its player: object
// statistics and removal, lethal damage and special marking of NPCs, the
// player's position, health and weapon cheats, upgrade and credits events,
// water height, the frustum freeze, lighting environments, level completion,
// test sounds, the WAV trimmer and the guy-file list.

#include "states/EngineConsole.h"

#include <algorithm>
#include <sstream>
#include <vector>

#include "character/Character.h"
#include "character/DamageInfo.h"
#include "character/GuyDesc.h"
#include "character/Player.h"
#include "core/LogChannel.h"
#include "core/FileList.h"
#include "core/FilePath.h"
#include "core/PerfHUD.h"
#include "core/Random.h"
#include "core/Stream.h"
#include "core/TextTokens.h"
#include "gui/MomMenu.h"
#include "nature/WaterObject.h"
#include "states/GameState.h"
#include "render/ConvexHull.h"
#include "render/Environment.h"
#include "render/RenderGlobals.h"
#include "sound/SoundEffect.h"
#include "sound/WavFile.h"
#include "weapon/GrenadeDesc.h"
#include "weapon/WeaponDesc.h"
#include "weapon/WeaponInventory.h"
#include "weapon/WeaponType.h"
#include "world/Appendix.h"
#include "world/Event.h"
#include "world/Level.h"
#include "world/SoundObject.h"
#include "world/World.h"

namespace zv {

namespace {

constexpr std::int32_t ragdollKind = 12;
// The last kind the histogram has room for. An object of a higher kind is left out of the counts,
// so this must grow along with the kinds.
constexpr std::int32_t highestKind = 45;
// "clear-trees" is registered with this same number; the comparison in ClearClassFunction relies
// on it to take the groups along.
constexpr std::int32_t treeKind = 3;
constexpr std::int32_t treeGroupKind = 20;

constexpr const char* noLevel = "no level.";
constexpr const char* noPlayer = "no player.";

std::string quotedWorld(const std::string& text) {
    return "\"" + text + "\"";
}

// Gives the object a lifetime of 0: the world removes it at the end of the
// frame.
void removeAtFrameEnd(Object& object) {
    // Only the lifetime changes here, not the level's list, so callers may go on walking the list
    // by index after this call.
    object.setLifetime(0.0f);
}

// Damage no character survives ("outright kill").
void applyLethalDamage(Object& object) {
    DamageInfo damage;
    damage.type = 8;
    damage.amount = 1000000000.0f;
    // The call wants a place for its result, but the outcome is not looked at.
    DamageResult result;
    object.applyDamage(damage, &result);
}

// The objects of the level's list whose kind matches, as handles taken
// before any of them is touched.
std::vector<Ref<Object>> objectsOfKind(const Level& level, std::int32_t kind) {
    // The handles in the copy keep their objects alive, and the caller's loop stays valid even if
    // damage or removal changes the level's list meanwhile.
    std::vector<Ref<Object>> found;
    for (std::uint32_t i = 0; i < level.allObjects.size(); ++i)
        if (level.allObjects[i].isValid() && level.allObjects[i]->getKind() == kind)
            found.push_back(level.allObjects[i]);
    return found;
}

void writeKindHistogram(const Array<Object*>& objects) {
    // One slot for each kind from 0 to 45, all starting at zero. A null entry is treated as kind
    // -1 and so falls outside the range, as does a kind above 45; the printed counts can therefore
    // add up to less than the length of the list.
    int counts[highestKind + 1] = {};
    for (std::uint32_t i = 0; i < objects.size(); ++i) {
        const std::int32_t kind = objects[i] ? objects[i]->getKind() : -1;
        if (kind >= 0 && kind <= highestKind)
            ++counts[kind];
    }
    for (int kind = 0; kind <= highestKind; ++kind)
        if (counts[kind] > 0)
            debugLog.write("\t", kind, ": ", counts[kind], "\n");
    debugLog.write("\n");
}

// Posts an event of the type to the level's player.
std::string postToPlayer(std::uint32_t type, const char* reply) {
    Ref<Level> level = currentLevel();
    if (!level.isValid())
        return noLevel;
    Object* player = findLevelPlayer(*level);
    if (!player)
        return noPlayer;
    // The event is only posted; what it does is up to the player object. The reply is the same
    // whether or not the factory delivered an event, so it confirms the command and not its
    // effect.
    Ref<Event> event = EventFactory::create(type);
    if (event.isValid())
        player->postEvent(event);
    return reply;
}

// The reply of a command that needs the level's player and has nothing else
// to do without one.
const char* needPlayer(const Ref<Level>& level) {
    // The level has to be tested first, since the player search dereferences it. A null result
    // means that both are there, which is why callers can write the test and the early return in
    // one condition and use findLevelPlayer afterwards without another null check.
    if (!level.isValid())
        return noLevel;
    if (!findLevelPlayer(*level))
        return noPlayer;
    return nullptr;
}

} // namespace

// Returns the first object of the player kind in list order, or null. The pointer is not a handle
// and keeps nothing alive, so use it at once and do not store it.
Object* findLevelPlayer(const Level& level) {
    for (std::uint32_t i = 0; i < level.allObjects.size(); ++i)
        if (level.allObjects[i].isValid() && level.allObjects[i]->getKind() == playerObjectKind)
            return level.allObjects[i].get();
    return nullptr;
}

namespace EngineConsole {

std::string UpdateLoopStatsFunction::execute(const std::string&) {
    Ref<Level> level = currentLevel();
    if (!level.isValid())
        return noLevel;
    const std::uint32_t total = level->allObjects.size();
    // The level's main list holds handles while the update lists hold plain pointers. Copying it
    // into a pointer array lets one histogram function serve all of them.
    Array<Object*> all;
    for (std::uint32_t i = 0; i < total; ++i)
        all.append(level->allObjects[i].get());
    debugLog.write("-----------\n");
    debugLog.write("Total Objects: ", total, "\n");
    writeKindHistogram(all);
    // The lists are held by reference, so nothing is copied; the level handle above keeps them
    // alive until the loop is done.
    const struct {
        const char* label;
        const Array<Object*>& list;
    } lists[] = {{"Update:       ", level->updateList},
                 {"PostUpdate:   ", level->lateUpdateList},
                 {"UpdateVis:    ", level->visibleUpdateList},
                 {"syncFromPhys: ", level->physicsList}};
    for (const auto& l : lists) {
        // The share is measured against all objects of the level: 50 entries out of 200 objects
        // print as 25 percent.
        const std::uint32_t count = l.list.size();
        // An empty level has no share to show.
        const float share = total ? static_cast<float>(count) / static_cast<float>(total) * 100.0f : 0.0f;
        debugLog.write(l.label, count, "\t(", share, "% of all objects)\n");
        writeKindHistogram(l.list);
    }
    return "Object stats printed. Check your debug log.";
}

std::string DeleteFunction::execute(const std::string& arguments) {
    if (arguments.empty())
        return "use: delete [objectName]";
    Ref<Level> level = currentLevel();
    if (!level.isValid())
        return noLevel;
    // The name must equal the whole argument, case and spaces included. Only the first match goes,
    // so of several objects with one name the others stay, and repeating the command within the
    // same frame may find the same object again.
    for (std::uint32_t i = 0; i < level->allObjects.size(); ++i) {
        const Ref<Object>& object = level->allObjects[i];
        if (object.isValid() && object->getName() == arguments) {
            removeAtFrameEnd(*object);
            return "done.";
        }
    }
    return "no object found by name " + quotedWorld(arguments) + ".";
}

std::string ClearClassFunction::execute(const std::string& arguments) {
    Ref<Level> level = currentLevel();
    if (!level.isValid())
        return noLevel;
    // One copy of the handles serves all the passes below, so the second and third test look at
    // the same objects as the first.
    std::vector<Ref<Object>> objects;
    for (std::uint32_t i = 0; i < level->allObjects.size(); ++i)
        if (level->allObjects[i].isValid())
            objects.push_back(level->allObjects[i]);

    // Marks what the test accepts and returns how many there were. That count also steers the
    // fallback below, where a zero means the next meaning of the argument is tried.
    auto removeWhere = [&objects](auto&& matches) {
        int removed = 0;
        for (const Ref<Object>& object : objects)
            if (object.isValid() && matches(*object)) {
                removeAtFrameEnd(*object);
                ++removed;
            }
        return removed;
    };
    int removed = 0;
    if (arguments.empty()) {
        // Trees also stand gathered in groups, which hold nothing else:
        // clearing the trees takes the groups with them.
        removed = removeWhere([this](const Object& o) {
            return o.getKind() == kind || (kind == treeKind && o.getKind() == treeGroupKind);
        });
    } else {
        // The argument alone decides: a type name, else a kind, else a name.
        removed = removeWhere([&](const Object& o) { return arguments == o.getTypeName(); });
        if (!removed) {
            const int asKind = toInt(arguments);
            removed = removeWhere([asKind](const Object& o) { return o.getKind() == asKind; });
        }
        if (!removed)
            removed = removeWhere([&](const Object& o) { return o.getName() == arguments; });
    }
    return "Deleted " + std::to_string(removed) + " objects";
}

std::string ClearDeadFunction::execute(const std::string&) {
    Ref<Level> level = currentLevel();
    if (!level.isValid())
        return noLevel;
    // Goes by the ragdoll kind, so a character that has not become a ragdoll is not touched.
    for (const Ref<Object>& object : objectsOfKind(*level, ragdollKind))
        removeAtFrameEnd(*object);
    return "bring out your dead!";
}

std::string ClearDeadFunction::help() {
    return "Removes all dead soldiers from the world.";
}

std::string ClearGrassFunction::execute(const std::string&) {
    Ref<Level> level = currentLevel();
    if (!level.isValid())
        return "No level!";
    // The fields go with their names: a level written afterwards has none.
    const std::size_t count = level->grass.size();
    level->grass.clear();
    level->grassNames.clear();
    return std::to_string(count) + " grasses cleared\n";
}

std::string RagdollTest::execute(const std::string&) {
    if (Ref<Level> level = currentLevel(); level.isValid())
        for (const Ref<Object>& object : objectsOfKind(*level, npcObjectKind))
            if (object.isValid())
                applyLethalDamage(*object);
    // The counters start afresh after the damage has been dealt, so the figures that follow cover
    // the ragdolls and not the time before. This happens even when there is no level.
    PerfHUD::resetCounters();
    return "Ragdoll test commencing...";
}

std::string KillClassFunction::execute(const std::string&) {
    Ref<Level> level = currentLevel();
    if (!level.isValid())
        return noLevel;
    for (const Ref<Object>& object : objectsOfKind(*level, kind))
        if (object.isValid())
            applyLethalDamage(*object);
    return "Not like this!";
}

std::string RandomSpecialFunction::execute(const std::string& arguments) {
    // Without an argument the chance is one half.
    const float probability = arguments.empty() ? 0.5f : parseFloat(arguments);
    Ref<Level> level = currentLevel();
    if (!level.isValid())
        return "No level.";
    int count = 0;
    for (const Ref<Object>& object : objectsOfKind(*level, npcObjectKind)) {
        // Each NPC gets its own draw, and the aura is set either way: with a probability of 0.25 a
        // draw of 0.1 turns it on and a draw of 0.6 turns it off. Running the command again thus
        // deals the marks anew and does not add to the earlier ones.
        const float draw = globalRandom.nextFloat();
        if (auto* character = dynamic_cast<Character*>(object.get()))
            character->setAura(probability > draw);
        ++count;
    }
    return std::to_string(count) + " npcs now marked as special.";
}

std::string PrintPositionFunction::execute(const std::string&) {
    Ref<Level> level = currentLevel();
    // A missing level and a missing player end in the same reply, so the two cases are folded into
    // one null pointer.
    Object* player = level.isValid() ? findLevelPlayer(*level) : nullptr;
    if (!player)
        return "Error! Can't seem to find the player!";
    const Vector4 p = player->getPosition();
    // There may be no camera matrix yet; a default matrix then stands in so that the reply can
    // still be built. Elements 8 to 10 are printed as the viewing direction.
    const Matrix4* camera = getCameraMatrix();
    const Matrix4 axes = camera ? *camera : Matrix4();
    return "You are here: [ " + toString(p.x) + ", " + toString(p.y) + ", " + toString(p.z) + " ] (ft)" +
           " looking here: [ " + toString(axes.M[8]) + ", " + toString(axes.M[9]) + ", " + toString(axes.M[10]) +
           " ]";
}

std::string HealthCheatFunction::execute(const std::string&) {
    Ref<Level> level = currentLevel();
    if (const char* missing = needPlayer(level))
        return missing;
    // The search returns a plain Object, and health belongs to Character, hence the cast. If it
    // fails the command changes nothing.
    if (auto* character = dynamic_cast<Character*>(findLevelPlayer(*level)))
        character->setHealth(100.0f);
    return "A full day's supply of vitamin-C";
}

std::string HealthCheatFunction::help() {
    return "cheat for full health";
}

// The weapon cheats reach the player's two weapon inventories; a player
// without them has nothing to fill or give.
std::string AmmoCheatFunction::execute(const std::string&) {
    Ref<Level> level = currentLevel();
    if (const char* missing = needPlayer(level))
        return missing;
    if (auto* player = dynamic_cast<Player*>(findLevelPlayer(*level)))
        for (WeaponInventory* inventory : {&player->mainWeapons, &player->secondWeapons})
            if (Ref<Weapon> weapon = inventory->getActiveWeapon(); weapon.isValid())
                weapon->addAmmo(weapon->carriedAmmo);
    return "I'ma gonna run you over";
}

namespace {

// The weapon sets "guns" hands out by keyword, in order; each weapon comes
// with 500 carried rounds.
struct GunSet {
    // Either word in the argument gives the row.
    std::vector<const char*> keywords;
    std::vector<WeaponType> main;
    std::vector<WeaponType> second;
};

const std::vector<GunSet>& gunSets() {
    // Built on the first call and shared by later ones. The order of the rows is the order in
    // which the weapons are added.
    static const std::vector<GunSet> sets = {
        {{"zuv"}, {weaponBow, weaponHenryRifle}, {}},
        {{"future"}, {weaponM7CombatRifle, weaponShotgun, weaponAR55, weaponAMP60, weaponSniperPistol}, {}},
        {{"uber"}, {weaponMA22Artillery, weaponFaceMeltingGun}, {}},
        {{"ww2"}, {weaponLuger, weaponMP34, weaponGewehr98K}, {}},
        {{"ww1"}, {weaponGewehr98, weaponLuger, weaponMauserC96, weaponNagant}, {weaponStickGrenade}},
        {{"zep"}, {weaponGewehr98K, weaponHandBomb}, {}},
        {{"civilwar", "cw"}, {weaponColtNavy, weaponMorganJames, weaponHenryRifle, weaponSpringfield}, {}},
    };
    return sets;
}

} // namespace

std::string GunsCheatFunction::execute(const std::string& arguments) {
    Ref<Level> level = currentLevel();
    if (const char* missing = needPlayer(level))
        return missing;
    auto* player = dynamic_cast<Player*>(findLevelPlayer(*level));
    if (!player)
        return "The gun is GOOD!";
    // This case comes before the clearing below and returns early, so the player keeps weapons
    // here, whereas every other argument starts from empty inventories.
    if (arguments.find("stun") != std::string::npos) {
        player->mainWeapons.compactSlots(3);
        player->mainWeapons.addWeapon(weaponStunMarbles, 10, 0);
        return "The gun is GOOD!";
    }
    // From here on the old arsenal is gone. An argument that names neither a weapon nor a set
    // therefore leaves the player with nothing.
    player->mainWeapons.clear();
    player->secondWeapons.clear();
    // A weapon named in full comes from its package, which loads its files.
    for (WeaponType type = 0; type < weaponTypeCount; ++type) {
        if (!pathEquals(arguments.c_str(), getWeaponShortName(type)))
            continue;
        // The weapon is given only if its package could be imported. The search ends at the first
        // matching name either way, and the empty weapon type is never handed out.
        if (type != weaponNone && importAppendix("base/weapon/" + arguments + ".cage").isValid())
            player->mainWeapons.addWeapon(type, 1000, 1000);
        break;
    }
    // The keyword is looked for inside the argument, not compared with it, so "ww1 ww2" gives both
    // rows. Without an argument every row is given.
    for (const GunSet& set : gunSets()) {
        const bool named = std::any_of(set.keywords.begin(), set.keywords.end(), [&](const char* keyword) {
            return arguments.find(keyword) != std::string::npos;
        });
        if (!arguments.empty() && !named)
            continue;
        for (WeaponType type : set.main)
            player->mainWeapons.addWeapon(type, 500, 0);
        for (WeaponType type : set.second)
            player->secondWeapons.addWeapon(type, 500, 0);
    }
    return "The gun is GOOD!";
}

std::string GunsCheatFunction::help() {
    return "cheat for full ammo and arsenal\n era set parameters: civilwar, ww1, ww2, future";
}

// Gun files are read again; the player's weapons take their values anew.
std::string ReloadGunsFunction::execute(const std::string&) {
    Ref<Level> level = currentLevel();
    if (const char* missing = needPlayer(level))
        return missing;
    // Both caches must be dropped before the upgrades are applied again; otherwise the weapons
    // would take their values from the descriptions already in memory.
    grenadeDescCache.reloadAll();
    clearWeaponDescCache();
    if (auto* player = dynamic_cast<Player*>(findLevelPlayer(*level))) {
        player->mainWeapons.applyUpgrades();
        player->secondWeapons.applyUpgrades();
    }
    return "done.";
}

std::string SetUpgradePointsFunction::execute(const std::string& arguments) {
    if (arguments.empty())
        return "Sets weapon upgrade points.  usage: guns.points [unsigned int]";
    const int points = toInt(arguments);
    Ref<Level> level = currentLevel();
    // Without a level or a player this does nothing and still answers as usual. The points are set
    // on the main inventory alone.
    if (level.isValid())
        if (auto* player = dynamic_cast<Player*>(findLevelPlayer(*level)))
            player->mainWeapons.setUpgradePoints(points);
    return "done.";
}

std::string UpgradeGunsFunction::execute(const std::string&) {
    return postToPlayer(eventUpgrade, "upgrade!");
}

std::string RollCreditsFunction::execute(const std::string&) {
    return postToPlayer(eventPlayerGotoCredits, "fin");
}

std::string TeleportFunction::execute(const std::string&) {
    // The level's player only decides the reply. The effect is played on Player::current(), which
    // is looked up separately and so gets its own null test.
    if (const char* missing = needPlayer(currentLevel()))
        return missing;
    if (Player* player = Player::current())
        player->playWarpEffect();
    return "voip!";
}

// Every water of the level moves its surface towards the height, a little
// each frame.
std::string FloodFunction::execute(const std::string& arguments) {
    Ref<Level> level = currentLevel();
    if (!level.isValid())
        return noLevel;
    if (arguments.empty())
        return help();
    const float height = parseFloat(arguments);
    // The kind narrows the list and the cast gives access to setTargetLevel, which Object lacks.
    // "flood 12.5" gives every water found the same target of 12.5.
    for (const Ref<Object>& object : objectsOfKind(*level, WaterObject::kind))
        if (auto* water = dynamic_cast<WaterObject*>(object.get()))
            water->setTargetLevel(height);
    return "";
}

std::string FloodFunction::help() {
    return "raises the water level to the specified amount. Usage: flood [float]";
}

std::string ToggleFrustumUpdateFunction::execute(const std::string&) {
    // Flipped before anything else, so the reply names the new state.
    frustumUpdate = !frustumUpdate;
    // The orbit camera looks at the place the frustum was frozen.
    if (Ref<Level> level = currentLevel(); level.isValid() && level->orbitCamera.isValid())
        level->orbitCamera->target = cullingFrustum.getEye();
    return frustumUpdate ? "frustum update turned on" : "frustum update turned off";
}

std::string ToggleFrustumUpdateFunction::help() {
    return "Toggles updating the view frustum. Useful for debugging visibility culling.";
}

std::string EnvironmentFunction::execute(const std::string& arguments) {
    Ref<Level> level = currentLevel();
    if (!level.isValid())
        return noLevel;
    // A path fixed at registration wins over whatever was typed.
    const std::string path = environmentPath.empty() ? arguments : environmentPath;
    // The cache is emptied before loading, so an environment file changed on disk is read again
    // and not answered from memory.
    clearEnvironmentCache();
    Ref<Environment> environment = loadEnvironment(path, false);
    // A short folder name works too: "forest01" fails as a path and is then tried as
    // base/sky/forest01/environment.env. If both fail, the level keeps the environment it has,
    // because it is assigned only after this check.
    if (!environment.isValid())
        environment = loadEnvironment("base/sky/" + path + "/environment.env", false);
    if (!environment.isValid())
        return "failed to load environment " + quotedWorld(path);
    level->environment = environment;
    environment->apply();
    // The grass takes its colours from the new light as it refills.
    level->resetVegetation();
    // The new sun casts the baked shadows anew with the next frame drawn.
    requestStaticShadowBake();
    return "environment loaded";
}

std::string EnvironmentFunction::help() {
    if (environmentPath.empty())
        return "loads a lighting environment from disk";
    return "loads the lighting environment " + environmentPath;
}

// Every level of the hub menu counts as completed.
std::string CheatLevelSelectFunction::execute(const std::string&) {
    momMenu.completeAll();
    return "";
}

std::string CheatLevelCompleteFunction::execute(const std::string& arguments) {
    std::string name = arguments;
    // A level has to be loaded only when no name is given. A typed name is passed on as it stands,
    // so it must have the form of a file path as well.
    if (name.empty()) {
        Ref<Level> level = currentLevel();
        if (!level.isValid())
            return noLevel;
        // The hub's table names levels by file path.
        name = level->filePath;
    }
    momMenu.completeLevel(name, true);
    return "Completed: " + name;
}

std::string SoundFunction::execute(const std::string& arguments) {
    // Static, so the last sound object stays referenced after the command returns. The next call
    // replaces it, even when the new file cannot be loaded.
    static Ref<SoundObject> kept;
    Ref<Level> level = currentLevel();
    if (const char* missing = needPlayer(level))
        return missing;
    kept = SoundObject::createFromFile(arguments);
    if (!kept.isValid() || !kept->getSound().isValid())
        return "silence.";
    // This has to be set before addToLevel, since it is the adding that starts the sound. The
    // position is set beforehand for the same reason, so it starts where the player stands.
    kept->setPlayOnAdd(true);
    kept->setPosition(findLevelPlayer(*level)->getPosition());
    kept->addToLevel();
    if (const Ref<SoundEffect>& sound = kept->getSound(); sound.isValid()) {
        sound->setLoudness(1000.0f);
        sound->setRadius(-1.0f);
    }
    return "playing.";
}

std::string PlaySoundFunction::execute(const std::string& arguments) {
    // Blanks in front of the name are dropped, those behind it are kept. The test for npos
    // matters: substr would throw for an argument of nothing but blanks.
    const std::size_t start = arguments.find_first_not_of(" \t");
    const std::string name = start == std::string::npos ? std::string() : arguments.substr(start);
    Ref<SoundEffect> sound = loadSoundEffect(name, false);
    if (!sound.isValid())
        return "Cannot load sound " + name;
    // Unlike "sound", this one needs neither level nor player, as the sound is not placed in the
    // world.
    sound->setRelative(true);
    sound->play();
    // The local handle ends with this function; the entry in the list keeps the sound alive while
    // it plays.
    detachedSounds.append(sound);
    return "Done";
}

std::string PlaySoundFunction::help() {
    return "Play a sound from disk";
}

std::string SoundTrim::execute(const std::string& arguments) {
    constexpr int threshold = 32;
    if (arguments.empty())
        return "No file or folder specified";
    // An argument containing ".wav" is taken as a single file, and that file is written back
    // whatever was cut. The exclusions below for loops, OGG twins and small savings apply to
    // folders only.
    if (arguments.find(".wav") != std::string::npos) {
        Ref<WavFile> wav = readWavFile(arguments, false);
        if (!wav.isValid())
            return "cannot open " + arguments;
        const int cut = wav->trimTrailingSilence(threshold);
        wav->write(arguments);
        return "shaved " + std::to_string(cut) + " bytes";
    }
    std::vector<std::string> paths;
    // Two passes, because the extension is given in one spelling at a time.
    collectFiles(arguments, paths, 1, ".wav");
    collectFiles(arguments, paths, 1, ".WAV");
    long long total = 0;
    for (const std::string& path : paths) {
        // Loops must keep their length; a file with an OGG twin is not the
        // one the game plays.
        if (path.find("loop") != std::string::npos || path.find("LOOP") != std::string::npos ||
            path.find("Loop") != std::string::npos)
            continue;
        if (path.size() >= 3) {
            // Replaces the last three characters of the path: "a/step.wav" is checked against
            // "a/step.ogg". The test on the length keeps the subtraction from wrapping round.
            FileReadStream twin(path.substr(0, path.size() - 3) + "ogg");
            if (twin.isOpen())
                continue;
        }
        Ref<WavFile> wav = readWavFile(path, false);
        if (!wav.isValid())
            continue;
        const int cut = wav->trimTrailingSilence(threshold);
        // A file is rewritten only if more than 512 bytes were cut, and only such files count
        // towards the total: cuts of 500 and 2000 report 2000.
        if (cut > 512) {
            total += cut;
            wav->write(path);
        }
    }
    return "Saved " + std::to_string(total) + " bytes";
}

std::string GuyFileFunction::execute(const std::string&) {
    std::vector<std::string> names;
    listGuyNames(names);
    std::string reply = "Guy files in use:\n";
    for (const std::string& name : names)
        reply += name + "\n";
    // The list goes to the debug log as well as to the console.
    debugLog.write(reply);
    return reply;
}

} // namespace EngineConsole
} // namespace zv
