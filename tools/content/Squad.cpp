#include "tools/content/Squad.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "ai/AiBrain.h"
#include "ai/AiHintObject.h"
#include "character/GuyDesc.h"
#include "tools/content/ContentWriters.h"
#include "tools/content/LevelPlan.h"
#include "tools/content/Objects.h"
#include "tools/content/Soldiers.h"
#include "tools/content/Units.h"
#include "world/CharacterEvents.h"
#include "world/Event.h"
#include "world/ItemObject.h"
#include "world/SpawnObject.h"
#include "world/Trigger.h"
#include "world/TriggerObject.h"

namespace content {

namespace {

// A placement at the point whose z axis points away from the point looked
// at (characters face along -z).
zv::Matrix4 facing(const zv::Vector4& at, const zv::Vector4& lookAt) {
    zv::Matrix4 m;
    float dx = lookAt.x - at.x, dz = lookAt.z - at.z;
    const float length = std::sqrt(dx * dx + dz * dz);
    if (length > 1e-4f) {
        dx /= length, dz /= length;
        // x axis = up x z axis, z axis = -(look direction).
        m.M[0] = dz, m.M[1] = 0, m.M[2] = -dx;
        m.M[8] = -dx, m.M[9] = 0, m.M[10] = -dz;
    }
    m.M[12] = units(at.x), m.M[13] = units(at.y), m.M[14] = units(at.z);
    return m;
}

} // namespace

void writeSquadCharacters() {
    std::ifstream in(soldierGuy);
    std::stringstream text;
    text << in.rdbuf();
    std::string keys = text.str();
    const std::string enemy = "Team Team2";
    const std::size_t at = keys.find(enemy);
    if (!in || at == std::string::npos) {
        report(false, allySoldierGuy);
        return;
    }
    keys.replace(at, enemy.size(), "Team Team1");
    writeText(allySoldierGuy, "// A rifleman on the player's side, made by the depot's spawn point.\n" + keys);
}

void placeHints(LevelPlan& plan, const std::vector<HintPlace>& hints) {
    std::vector<zv::Ref<zv::AiHintObject>> made;
    for (const HintPlace& place : hints) {
        zv::Ref<zv::AiHintObject> hint(new zv::AiHintObject);
        hint->setHandle(hint);
        hint->setName(place.name);
        zv::Matrix4 m;
        if (place.yaw != 0.0f)
            m.rotate(place.yaw, 0.0f, 1.0f, 0.0f);
        m.M[12] = units(place.at.x), m.M[13] = units(place.at.y), m.M[14] = units(place.at.z);
        hint->setHintType(place.kind, m, 0.0f);
        hint->circleRadius = units(place.radius);
        made.push_back(hint);
    }
    // Links are written by the linked hint's name: the hints link to one
    // another once all exist.
    for (std::size_t i = 0; i < hints.size(); ++i) {
        for (std::size_t k = 0; k < hints[i].links.size() && k < zv::AiHintObject::linkCount; ++k) {
            for (const zv::Ref<zv::AiHintObject>& other : made)
                if (other->getName() == hints[i].links[k].first)
                    made[i]->links[k] = other;
            made[i]->linkChances[k] = hints[i].links[k].second;
        }
        addObject(plan, made[i]);
    }
}

zv::Ref<zv::SpawnObject> placeSpawnPoint(LevelPlan& plan, const std::string& name, const std::string& guy,
                                         const zv::Vector4& at, const zv::Vector4& lookAt) {
    zv::Ref<zv::SpawnObject> spawn(new zv::SpawnObject);
    spawn->setHandle(spawn);
    if (!spawn->initSpawn(zv::getGuyDesc(guy), facing(at, lookAt))) {
        report(false, guy);
        spawn.deleteObject();
        return {};
    }
    spawn->setName(name);
    addObject(plan, spawn);
    return spawn;
}

void placeDepotSquad(LevelPlan& plan, const zv::Vector4& store, const zv::Vector4& lift) {
    // The spawn point waits in the store's quiet south side for an activate
    // event per soldier (the hall's lever sends them); they hold their
    // ground (the strategy mode), and a join-formation event sent to it
    // reaches them all.
    if (zv::Ref<zv::SpawnObject> spawn =
            placeSpawnPoint(plan, "depot_store_spawn", allySoldierGuy, store, zv::Vector4(store.x, 0.0f, 6.0f, 1.0f));
        spawn.isValid())
        spawn->brainMode = zv::brainStrategy;

    // The lift's round trip: two metres toward the console and one aside
    // along the first hint, home at the second, where the chain ends. The
    // lift steers like a cart: a hint straight behind it would never turn
    // it, so neither lies on its line of travel; and each lies more than
    // five of its radii from where the lift sets off toward it, so the lift
    // turning round on its way is not taken for one that passed it. A move
    // event naming "depot_lift_out" sends it; the walk through the control
    // room leaves it standing, so that the views from the doorway hold still.
    placeHints(plan, {{"depot_lift_out", zv::hintStrategic, zv::Vector4(lift.x + 1.0f, lift.y, lift.z - 2.0f, 1.0f),
                       {{"depot_lift_home", 1.0f}}, 0.3f},
                      {"depot_lift_home", zv::hintStrategic, lift, {}, 0.3f}});
}

void placeRidgeSquad(LevelPlan& plan, const std::function<float(float, float)>& groundHeight) {
    const auto ground = [&](float x, float z) { return zv::Vector4(x, groundHeight(x, z), z, 1.0f); };
    // West to east along the north edge; at the second hint half the walks
    // turn south instead.
    placeHints(plan, {{"ridge_seek_1", zv::hintSeek, ground(8.0f, 58.0f), {{"ridge_seek_2", 1.0f}}},
                      {"ridge_seek_2",
                       zv::hintSeek,
                       ground(20.0f, 58.0f),
                       {{"ridge_seek_3", 1.0f}, {"ridge_seek_south", 0.5f}}},
                      {"ridge_seek_3", zv::hintSeek, ground(32.0f, 58.0f), {}},
                      {"ridge_seek_south", zv::hintSeek2, ground(20.0f, 46.0f), {}}});
    placeSpawnPoint(plan, "ridge_reinforcements", soldierGuy, ground(5.0f, 61.0f), ground(20.0f, 58.0f));

    // A second after the level starts, the villager by the start is sent
    // strolling about a spot south of it, between the start and the south
    // wall; the trigger's own box marks the spot. Every walk from the start
    // heads east or north, never there.
    const zv::Vector4 stroll = ground(ridgeStrollX, ridgeStrollZ);
    if (zv::Ref<zv::TriggerObject> trigger =
            addTriggerVolume(plan, ridgeStrollName, stroll.x, stroll.y + 1.0f, stroll.z, 0.5f, 1.0f, 0.5f);
        trigger.isValid()) {
        zv::Trigger& start = *trigger->getTrigger();
        start.activation = zv::triggerAuto;
        start.activatorFilter = zv::activatorNobody;
        zv::Ref<zv::Event> event = zv::EventFactory::create(zv::eventCharacterWander);
        auto& wander = static_cast<zv::CharacterWanderEvent&>(*event);
        wander.centerObject = ridgeStrollName;
        wander.speedMode = zv::characterSpeedWalk;
        wander.radius = units(ridgeStrollRadius);
        wander.minimumPause = 2.0f;
        wander.maximumPause = 6.0f;
        start.addConnection("villager", event, 1.0f);
    }

    // A free mounted Maxim west of the guard post, within a few steps of its
    // nearest soldier only, covering the east (its z axis): away from the
    // walk from the start, so the post takes it only when sent to it or when
    // an enemy comes from the east. The gun's model is the depot's.
    zv::Ref<zv::ItemObject> maxim = zv::ItemObject::create(ridgeMaximItem);
    if (maxim.isValid()) {
        zv::Matrix4 placement;
        placement.M[0] = 0.0f, placement.M[2] = -1.0f;
        placement.M[8] = 1.0f, placement.M[10] = 0.0f;
        const zv::Vector4 at = ground(36.0f, 27.0f);
        placement.M[12] = units(at.x), placement.M[13] = units(at.y + 0.9f), placement.M[14] = units(at.z);
        maxim->setTransform(placement);
        maxim->setName(ridgeMaximName);
        addObject(plan, maxim);
    }
}

} // namespace content
