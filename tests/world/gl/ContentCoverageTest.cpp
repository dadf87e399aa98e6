// What the shipped levels a player meets carry between them: the levels that
// New game, the chapter list and the hub's mission table open, read back
// through the game's own level reader. Each level keeps the kinds its job
// needs, together they hold every kind a level file stores and the weapons
// they place, and the particle systems they and the shipped explosives
// start show every habit and draw mode, so content that drops a feature
// fails here.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ai/AiConfig.h"
#include "character/Character.h"
#include "character/NPC.h"
#include "core/FilePath.h"
#include "core/Settings.h"
#include "core/Stream.h"
#include "effects/DecalGroup.h"
#include "effects/EffectObject.h"
#include "effects/ExplosionBlast.h"
#include "effects/PEffect.h"
#include "effects/PHabit.h"
#include "effects/PSystem.h"
#include "effects/ParticleObject.h"
#include "effects/ProjectionDecalObject.h"
#include "gui/ChapterList.h"
#include "gui/InstantAction.h"
#include "gui/MenuState.h"
#include "gui/MomMenu.h"
#include "nature/UnderBrushObject.h"
#include "nature/WaterSurface.h"
#include "tests/world/gl/BuiltContentFixture.h"
#include "tools/content/Units.h"
#include "weapon/GrenadeDesc.h"
#include "weapon/GrenadeWeapon.h"
#include "weapon/NPCProjectileWeapon.h"
#include "weapon/NPCWeapon.h"
#include "weapon/Weapon.h"
#include "world/BuildingObject.h"
#include "world/DestructableObject.h"
#include "world/GroupObject.h"
#include "world/AutoTurretObject.h"
#include "world/ItemObject.h"
#include "world/Level.h"
#include "world/PlatformObject.h"
#include "world/PlayerEvents.h"
#include "world/SoundObject.h"
#include "world/Trigger.h"
#include "world/TriggerObject.h"

namespace {

using zv::Ref;

// The stored kinds by their numbers in the level file.
enum Kind : int {
    Tree = 3, Mesh = 4, Water = 5, Player = zv::playerKind, Npc = 7, Sound = 9, Particle = 10, Ragdoll = 12,
    Item = 14, Door = 16, Trigger = 18, AiHint = 19, Group = 20, Effect = 21, Formation = 24, Wall = 25,
    TimePortal = 26, Light = 27, LogicTrigger = 28, Spawn = 29, DecalGroup = 30, UnderBrush = 32, Building = 33,
    Machine = 35, AutoTurret = 36, Glue = 37, VideoCamera = 40, Platform = 41, Destructable = 43,
    ProjectionDecal = 44, Apex = 45,
};

// Every kind a level file stores (kinds 11 and 38 are retired and read past).
const std::set<int> storedKinds = {
    Tree, Mesh, Water, Player, Npc, Sound, Particle, Ragdoll, Item, Door, Trigger, AiHint, Group, Effect,
    Formation, Wall, TimePortal, Light, LogicTrigger, Spawn, DecalGroup, UnderBrush, Building, Machine,
    AutoTurret, Glue, VideoCamera, Platform, Destructable, ProjectionDecal, Apex,
};

// A level with a job of its own, the kinds that job needs and the
// behaviours (as collect names them) its objects must show.
struct LevelJob {
    const char* path;
    std::set<int> kinds;
    std::set<std::string> behaviours = {};
};

const LevelJob levelJobs[] = {
    // New game: the depot, its machines, lift, doors, lights, camera,
    // turret, the lever's followers and the portal to the ridge.
    {zv::newGameLevelPath,
     {Machine, Glue, Platform, Door, Light, VideoCamera, Destructable, Apex, Effect, Particle, Ragdoll,
      AutoTurret, Spawn, LogicTrigger, DecalGroup, TimePortal, Sound, Item, Wall}},
    // The ridge: the guard post's squad, trees, grass and the pond, the
    // hut's portal to the hub.
    {"base/level/demo/ridge/ridge.hab",
     {Water, Tree, UnderBrush, Formation, Npc, AiHint, AutoTurret, Building, ProjectionDecal, Group, Spawn,
      TimePortal}},
    // The village: the marching column, its reserve, the reeds and the wind.
    {"base/level/TannenbergDEF/TannenbergDEF.hab",
     {Formation, Npc, AiHint, Spawn, Water, UnderBrush, Sound, Building, ProjectionDecal}},
    // The farm: the column the player marches with, its lane's hints, the
    // gate and the farmhouse that end the campaign, the enemy in the yard.
    {"base/level/oppfarm2/oppfarm2.hab", {Formation, Npc, AiHint, Trigger, Item, ProjectionDecal}},
    // The ford: the creek, the mill's garrison, the far bank's trigger, the
    // road ribbon, the mud, the stain and the bullet holes.
    {"base/level/Antietam/AntietamI/AntietamI.hab", {Water, Npc, Trigger, Item, ProjectionDecal, DecalGroup}},
    // The cause: the crater's embers, dust and scorch, the barn's debris,
    // the trigger opened by the find, what lies in the crater.
    {"base/level/cause/cause.hab", {Particle, DecalGroup, Trigger, Item, Npc}},
    // The sunken lane: the riflemen behind the wall, the cannon, the
    // grenades laid out by it and the lane's ruts.
    {"base/level/Antietam/AntietamE/AntietamE.hab", {Npc, Item, Trigger, Mesh, ProjectionDecal}},
    // The trestle: the train's three cars, the hints they stop at, the
    // boarding and the coupling pin, the guards at the north halt.
    {"base/level/trestle/trestle.hab", {Platform, AiHint, Trigger, Npc, Item, Mesh}},
    // The heights: the battery's guns and their turrets, the gunners, the
    // player's two riflemen, the howitzer and trench rocket on the meadow.
    {"base/level/Antietam/AntietamH/AntietamH.hab", {AutoTurret, Item, Npc, Trigger, Mesh}},
    // The woods: the trees, the picket and the horseman, the wind in the
    // trees, the cannons and the smoke that marks them.
    {"base/level/Antietam/AntietamBC/AntietamBC.hab", {Group, Tree, Npc, Sound, Item, Effect, Trigger}},
    // The trap: the guard beam, the swinging log, the barricade and the
    // riflemen above it.
    {"base/level/trap/trap.hab", {Effect, Npc, Trigger, Item}},
    // The stairway: the cart's machine, the camera and the gate to break.
    {"base/level/stairway/stairway.hab", {Machine, VideoCamera, Destructable, Trigger, Item}},
    // Been here before: the station house, the soldier in the aura, the
    // logic trigger that watches him and the signals it sets off, the rain.
    {"base/level/trestle/beenhere.hab", {Building, Npc, LogicTrigger, Trigger, Item, Particle}},
    // The forest: the pines, the sentries who raise the alarm on sight or
    // at a shot, the alarm bell, the far edge.
    {"base/level/TannenbergABC/TannenbergABC.hab",
     {Group, Tree, Npc, Sound, Trigger, Item},
     {"spot alarm", "alert alarm"}},
    // The crossing: the river, the riflemen on the far crest and their gun
    // crew, the far bank and their position.
    {"base/level/Antietam/AntietamA2/AntietamA2.hab", {Water, Npc, Trigger, Item}},
    // The bridge: the company and its hints, the sappers' spawn point, the
    // barricade and its charge, the watches on the company and the sappers,
    // the creek.
    {"base/level/Antietam/AntietamFG/AntietamFG.hab",
     {Formation, Npc, AiHint, Spawn, Destructable, Trigger, LogicTrigger, Water, Item}},
    // The lakes: the water and the reeds standing in it, the bridge to blow,
    // its guard, the charge and the far shore, the road, the airship that
    // carries the player over the west lake and the hints of its way.
    {"base/level/TannenbergFHI/TannenbergFHI.hab",
     {Water, UnderBrush, Effect, Npc, Trigger, Item, ProjectionDecal, Platform, AiHint},
     {"underbrush on water", "pieces", "zeppelin platform"}},
};

// The player weapons the shipped levels lay out as items, and the NPC
// weapon classes their characters hold.
const std::set<int> placedItemWeapons = {1, 2, 4, 5, 7, 8, 9, 11, 15, 16, 17, 19, 22, 23, 26, 27, 28};
const std::set<int> heldNpcWeapons = {7, 9, 10};

// The levels ash falls on.
const std::set<std::string> ashLevels = {"base/level/Antietam/AntietamE/AntietamE.hab"};

// What the shipped levels' effect objects and sounds do between them: a
// laser beam, pieces thrown, an animated mesh, a sound that follows the
// wind, a character with the mounted horse's brain, a character in the
// aura whose death starts a time battle, a building lit by its baked
// static colours, characters whose brains raise an alarm when they sight
// an enemy or hear one, a trigger's charge (a damage event sent to a
// destructable), underbrush that stands on water, and a platform a player
// boards that has health for his display and hangs under an airship.
const std::set<std::string> shippedBehaviours = {
    "laser",       "pieces", "animation",           "wind sound",
    "horse",       "aura",   "static colours",      "spot alarm",
    "alert alarm", "charge", "underbrush on water", "zeppelin platform"};

// What the particle systems that shipped content starts show between them:
// every habit a particle file can name (the plain base block aside) and
// every way a system is drawn; and the decals a level lays: a group of
// decals, a decal projected in its box, a chain's ribbon.
const std::set<std::string> particleHabits = [] {
    std::set<std::string> names(zv::pHabitNames().begin(), zv::pHabitNames().end());
    names.erase("Habit");
    return names;
}();
const std::set<int> particleDrawModes = {zv::DrawBillboard, zv::DrawCrossSprite, zv::DrawFlatSprite,
                                         zv::DrawMesh};
const std::set<std::string> decalKinds = {"group", "projected", "chain"};

// The grenades a player or a soldier throws: each kind is laid out as an
// item, handed to the player by a trigger, or carried by some character.
const std::set<int> grenadeTypes = {zv::weaponStickGrenade, zv::weaponStunMarbles, zv::weaponHandBomb};

// The explosive descriptions the game ships: the files under its weapon
// folder, each named as the weapons name it.
const std::vector<std::string>& shippedExplosives() {
    static const std::vector<std::string> files = [] {
        std::vector<std::string> found;
        for (const auto& file : std::filesystem::recursive_directory_iterator("base/weapon"))
            if (file.path().extension() == ".gren" || file.path().extension() == ".expl")
                found.push_back(file.path().generic_string());
        return found;
    }();
    return files;
}

// The shipped description a weapon holds (as the shared cache handed it
// out); "" for none.
std::string explosiveFile(const zv::GrenadeDesc* description) {
    if (!description)
        return {};
    for (const std::string& file : shippedExplosives())
        if (zv::grenadeDescCache.get(file, true).get() == description)
            return file;
    return {};
}

// The description a player weapon of the type throws or fires, as the
// game's own weapon factory makes the weapon; "" for a weapon that fires
// none.
std::string playerWeaponExplosive(int type) {
    static std::map<int, std::string> fired;
    if (const auto known = fired.find(type); known != fired.end())
        return known->second;
    std::string file;
    if (zv::Ref<zv::Weapon> weapon = zv::createWeapon(type); weapon.isValid())
        if (const auto* launcher = dynamic_cast<const zv::GrenadeWeapon*>(weapon.get()))
            file = launcher->getDescPath();
    return fired[type] = file;
}

struct Holdings {
    std::set<int> kinds;
    std::set<std::string> behaviours;
    std::set<int> itemWeapons;
    std::set<int> npcWeapons;
    std::set<std::string> habits;
    std::set<int> drawModes;
    std::set<std::string> decals;
    std::set<int> thrownGrenades;
    std::set<std::string> firedExplosives;
    bool ash = false;
};

std::string listed(const std::set<std::string>& values) {
    std::string out;
    for (const std::string& v : values)
        out += v + "; ";
    return out;
}

std::set<std::string> missingFrom(const std::set<std::string>& wanted, const std::set<std::string>& had) {
    std::set<std::string> missing;
    for (const std::string& v : wanted)
        if (!had.count(v))
            missing.insert(v);
    return missing;
}

// A system with the systems its particles carry along.
void collectSystem(const zv::PSystem* system, Holdings& into) {
    if (!system)
        return;
    into.drawModes.insert(system->drawMode);
    for (const Ref<zv::PHabit>& habit : system->habits)
        if (habit.isValid())
            into.habits.insert(habit->getTypeName());
    for (const Ref<zv::PSystem>& child : system->childSystems)
        collectSystem(child.get(), into);
}

// An effect's systems as the effect reads them, each from its own file.
void collectEffect(const zv::PEffect* effect, Holdings& into) {
    if (!effect)
        return;
    for (const zv::PEffectEntry& entry : effect->entries)
        collectSystem(zv::PSystem::load(entry.systemName, true).get(), into);
}

void collectEffectObject(const zv::EffectObject* effect, Holdings& into) {
    if (!effect)
        return;
    for (const zv::EffectParticle& particle : effect->particles)
        collectSystem(particle.system.get(), into);
    collectEffect(effect->particleEffect.get(), into);
    for (const zv::EffectLaser& laser : effect->lasers) {
        collectEffect(laser.startEffect.get(), into);
        collectEffect(laser.endEffect.get(), into);
    }
}

std::string listed(const std::set<int>& values) {
    std::ostringstream out;
    for (int v : values)
        out << v << ' ';
    return out.str();
}

std::set<int> missingFrom(const std::set<int>& wanted, const std::set<int>& had) {
    std::set<int> missing;
    for (int v : wanted)
        if (!had.count(v))
            missing.insert(v);
    return missing;
}

// What an NPC weapon (a character's or a turret's) launches: its own
// explosive and the hand grenades it carries.
void collectNpcExplosives(const zv::NPCWeapon& weapon, Holdings& into) {
    if (const auto* launcher = dynamic_cast<const zv::NPCGrenadeWeapon*>(&weapon))
        into.firedExplosives.insert(explosiveFile(launcher->description.get()));
    if (weapon.grenades > 0)
        into.firedExplosives.insert(weapon.grenadePath);
}

void collect(zv::Object& object, Holdings& into) {
    into.kinds.insert(object.getKind());
    if (const auto* item = dynamic_cast<const zv::ItemObject*>(&object); item && item->getWeaponType()) {
        into.itemWeapons.insert(item->getWeaponType());
        into.firedExplosives.insert(playerWeaponExplosive(item->getWeaponType()));
    }
    if (const auto* turret = dynamic_cast<const zv::AutoTurretObject*>(&object);
        turret && turret->getWeapon().isValid())
        collectNpcExplosives(*turret->getWeapon(), into);
    if (const auto* npc = dynamic_cast<const zv::NPC*>(&object); npc && npc->getWeapon().isValid()) {
        const zv::NPCWeapon& weapon = *npc->getWeapon();
        into.npcWeapons.insert(static_cast<int>(weapon.getType()));
        collectNpcExplosives(weapon, into);
        for (const zv::PEffect* effect :
             {weapon.muzzleEffect.get(), weapon.brassEffect.get(), weapon.tracerEffect.get()})
            collectEffect(effect, into);
    }
    // Water throws up its splash where something falls in.
    if (object.getKind() == Water)
        collectSystem(zv::PSystem::load(zv::waterSplashSystemFile, true).get(), into);
    if (const auto* npc = dynamic_cast<const zv::NPC*>(&object); npc && npc->getGuyDesc().isValid())
        if (const Ref<zv::AiConfig> profile = npc->getGuyDesc()->getAiConfig();
            profile.isValid() && profile->AiTypeName == "MountedHorse")
            into.behaviours.insert("horse");
    if (const auto* npc = dynamic_cast<const zv::NPC*>(&object); npc && npc->hasAura())
        into.behaviours.insert("aura");
    if (const auto* building = dynamic_cast<const zv::BuildingObject*>(&object))
        for (const auto& floor : building->getLayout())
            for (const zv::BuildingObject::BlockRecord& block : floor)
                for (const std::vector<float>& baked : block.staticColors)
                    if (!baked.empty())
                        into.behaviours.insert("static colours");
    // The object a character's brain activates on sighting an enemy, or on
    // hearing one, is in its level.
    if (const auto* npc = dynamic_cast<const zv::NPC*>(&object)) {
        const zv::Level* level = zv::currentLevelPointer();
        const auto inLevel = [level](const std::string& name) {
            return !name.empty() && level && level->findObject(name).isValid();
        };
        if (inLevel(npc->spotTargetName))
            into.behaviours.insert("spot alarm");
        if (inLevel(npc->alertTargetName))
            into.behaviours.insert("alert alarm");
    }
    if (const auto* sound = dynamic_cast<const zv::SoundObject*>(&object); sound && sound->isFollowWind())
        into.behaviours.insert("wind sound");
    if (const auto* brush = dynamic_cast<const zv::UnderBrushObject*>(&object);
        brush && brush->getField().isValid() && brush->getField()->forWater)
        into.behaviours.insert("underbrush on water");
    const auto effectBehaviours = [&into](const zv::EffectObject* effect) {
        if (!effect)
            return;
        collectEffectObject(effect, into);
        if (effect->lasers.count > 0)
            into.behaviours.insert("laser");
        if (effect->pieces.count > 0)
            into.behaviours.insert("pieces");
        if (effect->skinnedModel.isValid())
            into.behaviours.insert("animation");
    };
    effectBehaviours(dynamic_cast<const zv::EffectObject*>(&object));
    if (const auto* destructable = dynamic_cast<const zv::DestructableObject*>(&object))
        for (int condition : {zv::GOOD, zv::HURT, zv::DEAD})
            effectBehaviours(destructable->getEffect(condition).get());
    if (const auto* particles = dynamic_cast<const zv::ParticleObject*>(&object))
        collectSystem(particles->getSystem().get(), into);
    if (const auto* group = dynamic_cast<const zv::DecalGroup*>(&object);
        group && group->getDecalSet().isValid()) {
        into.decals.insert("group");
        collectSystem(group->getDecalSet().get(), into);
    }
    if (const auto* decal = dynamic_cast<const zv::ProjectionDecalObject*>(&object))
        into.decals.insert(decal->mChain ? "chain" : "projected");
    // A trigger's charge; and a platform a player boards: the boarding
    // trigger sends it its health set-up, and it hangs under a hull (its
    // drawn mesh reaches well over the body a rider stands on).
    const auto hangsUnderHull = [](const zv::PlatformObject& platform) {
        const zv::MeshSet& meshes = platform.getMeshSet();
        return meshes.high.isValid() && meshes.collision.isValid() &&
               meshes.high->getBoundsMax().y - meshes.collision->getBoundsMax().y > content::units(3.0f);
    };
    if (auto* volume = dynamic_cast<zv::TriggerObject*>(&object); volume && volume->getTrigger().isValid()) {
        zv::Trigger& trigger = *volume->getTrigger();
        const zv::Level* level = zv::currentLevelPointer();
        for (std::uint32_t i = 0; level && i < trigger.connectionCount(); ++i) {
            const zv::TriggerConnection& connection = trigger.connection(i);
            if (connection.event.isNull())
                continue;
            const Ref<zv::Object> target = level->findObject(connection.targetName);
            if (const auto* pickup = dynamic_cast<const zv::PickupWeaponEvent*>(connection.event.get());
                pickup && (connection.targetName == "player" || (target.isValid() && target->getKind() == Player))) {
                into.thrownGrenades.insert(pickup->weapon);
                into.firedExplosives.insert(playerWeaponExplosive(pickup->weapon));
            }
            if (connection.event->getType() == zv::eventCharacterDamage &&
                dynamic_cast<const zv::DestructableObject*>(target.get()))
                into.behaviours.insert("charge");
            if (const auto* platform = dynamic_cast<const zv::PlatformObject*>(target.get());
                platform && connection.event->getType() == zv::eventPlatformHealthSetup &&
                trigger.activatorFilter == zv::activatorPlayerOnly && hangsUnderHull(*platform))
                into.behaviours.insert("zeppelin platform");
        }
    }
    // A group's members (the ridge's trees) are its own, not the level's.
    if (const auto* group = dynamic_cast<const zv::GroupObject*>(&object))
        for (zv::Object* member : group->members())
            if (member)
                collect(*member, into);
}

class ContentCoverageTest : public worldtest::BuiltContentFixture<testing::Test> {
protected:
    // Destruction on, as a player's settings may have it: the depot's
    // destruction assets are read rather than passed over.
    void beforePhysics() override {
        savedApexLevel = zv::apexLevel;
        zv::apexLevel = 1;
    }
    void afterPhysics() override { zv::apexLevel = savedApexLevel; }

    // False when the level does not open or load.
    bool read(const std::string& path, Holdings& into) {
        Ref<zv::Level> level = zv::createLevel();
        zv::setCurrentLevel(level);
        bool loaded = false;
        {
            zv::FileReadStream in(path);
            loaded = in.isOpen() && level->load(in, false, nullptr);
        }
        if (loaded)
            into.ash = level->ash;
        if (loaded)
            for (const Ref<zv::Object>& object : level->allObjects)
                if (object.isValid())
                    collect(*object, into);
        zv::unloadLevel(false);
        return loaded;
    }

    std::uint32_t savedApexLevel = 0;
};

TEST_F(ContentCoverageTest, ShippedLevelsCarryEveryStoredKindTheirJobsAndTheirWeapons) {
    // The levels a player can reach: New game, the chapter list, the hub.
    std::vector<std::string> reachable = {zv::newGameLevelPath};
    std::vector<zv::ChapterEntry> chapters;
    ASSERT_TRUE(zv::readChapterList(zv::chapterListPath, chapters));
    for (const zv::ChapterEntry& chapter : chapters)
        reachable.push_back(chapter.levelPath);
    zv::MomMenu hub;
    hub.buildLevelTable();
    ASSERT_EQ(hub.mLevels.size(), 15u);
    for (const zv::MomMenu::LevelInfo& mission : hub.mLevels) {
        const bool exists = std::filesystem::exists(mission.levelPath);
        EXPECT_TRUE(exists) << mission.levelPath << ": the hub offers a mission with no level";
        if (exists)
            reachable.push_back(mission.levelPath);
    }

    Holdings all;
    for (const std::string& path : reachable) {
        Holdings here;
        ASSERT_TRUE(read(path, here)) << path << " does not load";
        all.kinds.insert(here.kinds.begin(), here.kinds.end());
        all.itemWeapons.insert(here.itemWeapons.begin(), here.itemWeapons.end());
        all.npcWeapons.insert(here.npcWeapons.begin(), here.npcWeapons.end());
        all.behaviours.insert(here.behaviours.begin(), here.behaviours.end());
        all.habits.insert(here.habits.begin(), here.habits.end());
        all.drawModes.insert(here.drawModes.begin(), here.drawModes.end());
        all.decals.insert(here.decals.begin(), here.decals.end());
        all.thrownGrenades.insert(here.thrownGrenades.begin(), here.thrownGrenades.end());
        all.thrownGrenades.insert(here.itemWeapons.begin(), here.itemWeapons.end());
        all.firedExplosives.insert(here.firedExplosives.begin(), here.firedExplosives.end());
        for (const LevelJob& job : levelJobs) {
            if (path != job.path)
                continue;
            EXPECT_EQ(listed(missingFrom(job.kinds, here.kinds)), "") << path << " lacks these kinds";
            for (const std::string& behaviour : job.behaviours)
                EXPECT_EQ(here.behaviours.count(behaviour), 1u) << path << " lacks the behaviour " << behaviour;
        }
        if (ashLevels.count(path))
            EXPECT_TRUE(here.ash) << path << " has no ash";
    }
    for (const LevelJob& job : levelJobs)
        EXPECT_NE(std::find(reachable.begin(), reachable.end(), job.path), reachable.end())
            << job.path << " is reached from no menu, chapter or mission";

    EXPECT_EQ(listed(missingFrom(storedKinds, all.kinds)), "") << "stored kinds no shipped level holds";
    std::string missingBehaviours;
    for (const std::string& behaviour : shippedBehaviours)
        if (!all.behaviours.count(behaviour))
            missingBehaviours += behaviour + "; ";
    EXPECT_EQ(missingBehaviours, "") << "behaviours no shipped level's objects show";
    EXPECT_EQ(listed(missingFrom(placedItemWeapons, all.itemWeapons)), "") << "weapons no level lays out";
    EXPECT_EQ(listed(missingFrom(heldNpcWeapons, all.npcWeapons)), "") << "NPC weapons no character holds";
    // Every explosive the game ships is thrown or fired by someone in a
    // level: a laid-out weapon or one a trigger hands the player, a
    // character's or a turret's weapon, or the grenades a soldier carries.
    std::set<std::string> unfired;
    for (const std::string& file : shippedExplosives())
        if (!all.firedExplosives.count(file))
            unfired.insert(file);
    EXPECT_EQ(listed(unfired), "") << "explosives nobody in a shipped level throws or fires";

    // Beside the levels' own systems: the effect every blast starts, and
    // the effects of every explosive the game ships (its trail, its
    // propulsion and its blast), read as the explosive reads them.
    collectEffect(zv::PEffect::get(zv::worldEffectsFile, true).get(), all);
    std::size_t explosives = 0;
    for (const auto& file : std::filesystem::recursive_directory_iterator("base/weapon")) {
        if (file.path().extension() != ".gren")
            continue;
        zv::GrenadeDesc explosive;
        ASSERT_TRUE(explosive.loadFile(file.path().generic_string())) << file.path();
        ++explosives;
        for (const std::string* effect :
             {&explosive.trailEffect, &explosive.propulsionEffect, &explosive.explodeEffect})
            if (!effect->empty())
                collectEffect(zv::PEffect::get(*effect, true).get(), all);
    }
    EXPECT_GT(explosives, 0u);
    EXPECT_EQ(listed(missingFrom(particleHabits, all.habits)), "") << "particle habits no shipped system has";
    EXPECT_EQ(listed(missingFrom(particleDrawModes, all.drawModes)), "")
        << "draw modes no shipped system has";
    EXPECT_EQ(listed(missingFrom(decalKinds, all.decals)), "") << "decals no shipped level lays";
    EXPECT_EQ(listed(missingFrom(grenadeTypes, all.thrownGrenades)), "") << "grenades nobody throws";
}

// Instant action's buttons open levels the game ships: every era's level is
// a built level (found as the game finds files, whatever the letter case).
TEST_F(ContentCoverageTest, EveryInstantActionLevelIsShipped) {
    for (const zv::InstantActionEra& era : zv::instantActionEras) {
        for (const zv::InstantActionLevel& level : era.levels) {
            std::string found;
            EXPECT_TRUE(zv::resolvePathCase(level.levelPath, found))
                << era.titleKey << ": " << level.levelPath << " is no level of the game";
        }
    }
}

} // namespace
