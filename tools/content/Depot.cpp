#include "tools/content/Depot.h"
#include "tools/content/FutureGuns.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tools/content/ContentWriters.h"
#include "tools/content/Decals.h"
#include "tools/content/Destruction.h"
#include "tools/content/EffectObjectFiles.h"
#include "tools/content/EffectObjects.h"
#include "tools/content/Explosives.h"
#include "tools/content/Geometry.h"
#include "tools/content/LevelPlan.h"
#include "tools/content/Maxim.h"
#include "tools/content/Objectives.h"
#include "tools/content/Objects.h"
#include "tools/content/PathGrid.h"
#include "tools/content/Squad.h"
#include "tools/content/Props.h"
#include "tools/content/TimePortals.h"
#include "tools/content/Units.h"
#include "world/LogicTrigger.h"
#include "world/CharacterEvents.h"
#include "world/PlayerEvents.h"
#include "world/PlatformObject.h"
#include "world/TriggerObject.h"

namespace content {

namespace {

// ---- The first level: the depot, indoors

constexpr float depotCell = 12.0f;  // each room is a 12 m square
constexpr float depotHeight = 4.0f; // floor to ceiling
constexpr float doorFrom = 5.0f;    // doorways in the shared walls, along z
constexpr float liftTop = 0.4f;     // the lift's platform, a 0.4 m slab on the floor
constexpr float doorTo = 7.0f;
constexpr float doorTop = 2.6f;

// One room of the row: x from x0, z from 0, doorways on the sides named.
std::vector<Part> depotRoom(float x0, bool doorWest, bool doorEast, const std::string& walls,
                            const std::function<void(Geometry& fixtures)>& furnish) {
    const float x1 = x0 + depotCell, z1 = depotCell;
    Part floor{"floor", floorMaterial, {}}, wallPart{"walls", walls, {}},
        ceiling{"ceiling", wallMaterial, {}};
    const float fo[3] = {x0, 0, z1}, fu[3] = {depotCell, 0, 0}, fv[3] = {0, 0, -depotCell};
    floor.geometry.quad(fo, fu, fv, 2.0f);
    const float co[3] = {x0, depotHeight, 0}, cu[3] = {depotCell, 0, 0}, cv[3] = {0, 0, depotCell};
    ceiling.geometry.quad(co, cu, cv, 3.0f);
    Geometry& g = wallPart.geometry;
    // Walking each wall with the room on the right.
    wall(g, x0, z1, x0, 0, depotHeight,
         doorWest ? std::vector<Opening>{{z1 - doorTo, z1 - doorFrom, doorTop}} : std::vector<Opening>{},
         3.0f);
    wall(g, x1, 0, x1, z1, depotHeight,
         doorEast ? std::vector<Opening>{{doorFrom, doorTo, doorTop}} : std::vector<Opening>{}, 3.0f);
    wall(g, x0, 0, x1, 0, depotHeight, {}, 3.0f);
    wall(g, x1, z1, x0, z1, depotHeight, {}, 3.0f);
    Part fixtures{"fixtures", crateMaterial, {}};
    furnish(fixtures.geometry);
    return {floor, wallPart, ceiling, fixtures};
}

void depotRooms(LevelPlan& plan) {
    // The entry hall: bare; its crates are movable (depotProps).
    addRoom(plan, "hall", depotRoom(0, false, true, wallMaterial, [](Geometry&) {}));
    // The store: two rows of pillars and a loading platform.
    addRoom(plan, "store", depotRoom(depotCell, true, true, wallMaterial, [](Geometry& g) {
                for (float x : {depotCell + 3.0f, depotCell + 8.4f})
                    for (float z : {2.5f, 9.0f})
                        g.box(x, 0, z, x + 0.6f, depotHeight, z + 0.6f, 1.0f);
                g.box(depotCell + 4.0f, 0, 10.0f, depotCell + 8.0f, 0.8f, 11.8f, 1.2f);
            }));
    // The control room: panelled walls and a console.
    addRoom(plan, "control", depotRoom(2 * depotCell, true, false, panelMaterial, [](Geometry& g) {
                g.box(2 * depotCell + 9.0f, 0, 3.0f, 2 * depotCell + 10.0f, 1.1f, 9.0f, 1.0f);
                g.box(2 * depotCell + 10.0f, 0, 3.0f, 2 * depotCell + 10.4f, 2.0f, 9.0f, 1.0f);
            }));
    portalAcrossX(plan, 0, 1, depotCell, doorFrom, doorTo, 0, doorTop);
    portalAcrossX(plan, 1, 2, 2 * depotCell, doorFrom, doorTo, 0, doorTop);
}

// Crates stacked by the hall's walls, drums in the store and one beside the
// control room's console.
void depotProps(LevelPlan& plan) {
    const float h = crateSize * 0.5f;
    placeCrate(plan, 1.0f + h, 0, 1.0f + h);
    placeCrate(plan, 2.2f + h, 0, 1.1f + h, 8.0f);
    // The top crate rests on the first one alone: across the gap between
    // the two it would balance on their edges and slide off.
    placeCrate(plan, 1.05f + h, crateSize, 1.0f + h, -5.0f);
    placeCrate(plan, 10.0f, 0, 10.0f, 30.0f);
    for (const float z : {1.0f, 1.7f})
        placeBarrel(plan, depotCell + 1.0f, 0, z);
    placeBarrel(plan, depotCell + 1.7f, 0, 1.0f);
    placeCrate(plan, depotCell + 10.5f, 0, 10.5f, 15.0f);
    placeBarrel(plan, 2 * depotCell + 8.2f, 0, 9.6f);
    // An empty crate a few steps into the control room, straight ahead of
    // the doorway: light enough for a rifle butt to shove. It stands on the
    // lift's platform (its top is 0.4 m up); set on the floor under it, the
    // first physics step would throw it up through the platform.
    placeCrate(plan, 2 * depotCell + 5.0f, liftTop, 6.1f, 0.0f, 20.0f);
}

// The depot's lever: the player inside is offered a use prompt; pulling it
// switches the store's light on, swings the door to the store open a moment
// later (its body wakes, then turns about the hinge) and sends an activate
// event to the alarm two seconds later, and the alarm shows the player a
// message.
void depotTriggers(LevelPlan& plan) {
    zv::Ref<zv::TriggerObject> lever =
        addTriggerVolume(plan, "depot_lever", depotCell * 0.5f, 1.0f, depotCell * 0.5f, 1.5f, 1.0f, 1.5f);
    zv::Ref<zv::TriggerObject> alarm =
        addTriggerVolume(plan, "depot_alarm", depotCell * 1.5f, 1.0f, depotCell * 0.5f, 0.5f, 0.5f, 0.5f);
    if (lever.isNull() || alarm.isNull())
        return;
    zv::Trigger& pull = *lever->getTrigger();
    pull.activation = zv::triggerPromptOnce;
    pull.usePrompt = "Pull the lever";
    pull.useTime = 0.5f;
    pull.addConnection("depot_alarm", zv::EventFactory::create(zv::eventActivate), 2.0f);
    pull.addConnection("depot_store_light", zv::EventFactory::create(zv::eventActivate), 0.2f);
    pull.addConnection("depot_door", zv::EventFactory::create(zv::eventActivate), 0.5f);
    pull.addConnection("depot_turret", zv::EventFactory::create(zv::eventActivate), 0.3f);
    zv::Ref<zv::Event> swing = zv::EventFactory::create(zv::eventForce);
    auto& turn = static_cast<zv::ForceEvent&>(*swing);
    // A turn about the world's up axis, given as a change of spin: the
    // leaf swings into the store, away from the hall, and the body's damping
    // brings it to rest about a right angle open.
    turn.frame = 3;
    turn.mode = 2;
    turn.direction = zv::Vector4(0.0f, 1.0f, 0.0f, 0.0f);
    turn.magnitude = 8.0f;
    pull.addConnection("depot_door", swing, 0.6f);
    // A cable by the store's door showers sparks a moment after the pull.
    pull.addConnection("depot_sparks", zv::EventFactory::create(zv::eventActivate), 0.3f);
    // The pull announces the objective of reaching the control room's portal.
    placeDepotObjective(plan, pull, zv::Vector4(2 * depotCell + 5.5f, 2.0f, 9.8f, 1.0f));
    // The store's spawn point for friendly soldiers, and the lift's
    // two-hint chain.
    placeDepotSquad(plan, zv::Vector4(depotCell + 6.5f, 0.0f, 0.9f, 1.0f),
                    zv::Vector4(2 * depotCell + 4.0f, 0.2f, 6.0f, 1.0f));
    // Twenty seconds after the pull, when the player has long crossed the
    // store, the spawn point makes two soldiers, and a moment later has them
    // join the player's squad: they follow him until he breaks it up. A
    // follower holds the place where he joined until his leader comes within
    // 4 m of it: by the store's south wall, more than 5 m from the way
    // through the store, the two stand clear of the walk.
    for (const float delay : {19.5f, 19.6f})
        pull.addConnection("depot_store_spawn", zv::EventFactory::create(zv::eventActivate), delay);
    zv::Ref<zv::Event> join = zv::EventFactory::create(zv::eventCharacterJoinFormation);
    static_cast<zv::CharacterJoinFormationEvent&>(*join).formation = "player";
    pull.addConnection("depot_store_spawn", join, 19.9f);
    zv::Trigger& ring = *alarm->getTrigger();
    ring.activatorFilter = zv::activatorNobody;
    zv::Ref<zv::Event> message = zv::EventFactory::create(zv::eventPlayerMessage);
    static_cast<zv::PlayerMessageEvent&>(*message).text = "The alarm sounds.";
    ring.addConnection("player", message, 0.0f);
    // The alarm's blast stings the player (one frame of 100 a second) ...
    zv::Ref<zv::Event> sting = zv::EventFactory::create(zv::eventCharacterDamage);
    static_cast<zv::CharacterDamageEvent&>(*sting).damageRate = 100.0f;
    ring.addConnection("player", sting, 0.0f);
    // ... and a watch on the player's health starts the lift once it falls.
    placeLogicTrigger(plan, "depot_health", zv::Vector4(depotCell * 0.5f, 2.0f, depotCell * 0.5f, 1.0f),
                      zv::logicAverageHealth, 0.99f, {"player"}, "depot_lift");
    // Once every character the alarm addresses is down, the lever is
    // offered again.
    placeLogicTrigger(plan, "depot_watch", zv::Vector4(depotCell * 1.5f, 2.0f, depotCell * 0.5f, 1.0f),
                      zv::logicDecidedShare, 1.0f, {"depot_alarm"}, "depot_lever");
}

} // namespace

void buildDepot() {
    LevelPlan plan;
    plan.name = "depot";
    plan.folder = "base/level/demo/depot";
    plan.title = "The Depot";
    plan.briefing = "Find the way through the depot to the control room.";
    plan.level->environmentName = "base/sky/dusk/environment.env";
    depotRooms(plan);
    // Props read their meshes back as the loader does.
    startPhysics();
    depotProps(plan);
    // The control room's turret, under the ceiling behind the console's
    // panel, fires an MP-34 down at a barrel there once the hall's lever is
    // pulled, pressing it into the far wall: the panel hides both from the
    // doorway and the way to the portal.
    placeBarrel(plan, 2 * depotCell + 11.5f, 0, 6.0f);
    plan.bodies.back()->setName("depot_turret_barrel");
    placeTurret(plan, "depot_turret", zv::weaponMP34, zv::Vector4(2 * depotCell + 10.6f, 3.6f, 6.0f, 1.0f),
                "depot_turret_barrel");
    depotTriggers(plan);
    placePlayerStart(plan, zv::Vector4(0.3f * depotCell, 1.0f, 0.7f * depotCell, 1.0f), -90.0f);
    writeCartMachine();
    placeMachine(plan, cartMachine, 6.0f, 0.0f, 5.0f);
    // The store's guns on its floor, either side of the way through from the
    // hall's door: the Colt Navy before the loading platform, the
    // Springfield by the near pillars; the Henry rifle lies by the far wall,
    // reached when both slots are full, so it is offered as a swap. A gun is
    // taken within 9 units, so the walk through takes the first two well
    // before the Henry.
    placeItem(plan, 1, "base/weapon/coltnavy/colt_npc.mesh", depotCell + 5.0f, 0.01f, 8.2f);
    placeItem(plan, 2, "base/weapon/springfield/springfieldLOW.mesh", depotCell + 4.5f, 0.01f, 3.8f);
    placeItem(plan, 9, "base/weapon/henryrifle/henryLOW.mesh", 2 * depotCell - 1.0f, 0.01f, 8.0f);
    // An automatic shotgun in the store's far corner, away from the way
    // through: a weapon of the kinds the display makes glow.
    placeItem(plan, 17, "base/weapon/shotgun/shotgun_npc.mesh", 2 * depotCell - 1.2f, 0.01f, 1.0f);
    // A DNGr pistol in the control room's far corner behind the console,
    // more than 9 m from the way from the doorway to the portal. It lies on
    // its side, its grip away from the MP-34 beside it: stood on its narrow
    // edge it would topple onto that gun.
    if (zv::Ref<zv::ItemObject> pistol =
            placeFutureGun(plan, 26, "depot_dngr_pistol", zv::Vector4(2 * depotCell + 11.0f, 0.0f, 0.8f, 1.0f));
        pistol.isValid()) {
        zv::Matrix4 onItsSide;
        onItsSide.rotate(-90.0f, 0.0f, 0.0f, 1.0f);
        const zv::Vector4 at = pistol->getPosition();
        onItsSide.M[12] = at.x, onItsSide.M[13] = at.y, onItsSide.M[14] = at.z;
        pistol->setTransform(onItsSide);
        restItemAt(*pistol, units(0.01f));
    }
    // A mounted Maxim by the control room's near wall, left of the doorway.
    placeDepotMaxim(plan, 2 * depotCell + 2.0f, 0.9f, 2.5f);
    // Stick grenades just inside the control room, straight ahead of the way
    // through the store: the walk takes them into the offhand slot (no
    // prompt) and G throws one. Of the items in reach the player takes only
    // the one most nearly in view, so they lie where no gun that is only
    // offered as a swap (the Henry, the shotgun) or the Maxim comes before
    // them in the view. They lie on the floor short of the lift, whose
    // platform covers the floor from 1.5 m before its middle.
    placeItem(plan, 18, "base/weapon/stickgrenade/stick_grenade.mesh", 2 * depotCell + 1.8f, 0.01f, 6.0f);
    // An MP-34, an AR-55 and an AMP-60 on the floor in the control room's
    // far corner behind the console: more than an item's reach (9 units)
    // from every point of the walk, so the walk takes none of them and is
    // offered none.
    const struct {
        zv::ItemType type;
        const char* mesh;
        float x, z;
        const char* name;
    } wallGuns[] = {{7, "base/weapon/mp34/mp34_npc.mesh", 11.3f, 0.6f, "depot_mp34"},
                    {8, "base/weapon/ar55/ar55.mesh", 11.3f, 1.5f, "depot_ar55"},
                    {22, "base/weapon/smg/smg_npc.mesh", 10.4f, 0.6f, "depot_amp60"}};
    for (const auto& gun : wallGuns) {
        const std::uint32_t before = plan.level->allObjects.count;
        placeItem(plan, gun.type, gun.mesh, 2 * depotCell + gun.x, 0.01f, gun.z);
        if (plan.level->allObjects.count > before)
            plan.level->allObjects[plan.level->allObjects.count - 1]->setName(gun.name);
    }
    if (zv::Ref<zv::PlatformObject> lift = placePlatform(plan, "base/level/demo/depot/lift.mesh", 2 * depotCell + 4.0f,
                                                         liftTop * 0.5f, 6.0f);
        lift.isValid()) {
        // A warning lamp rides the lift.
        lift->setName("depot_lift");
        placeLight(plan, zv::Vector4(2 * depotCell + 4.0f, 1.2f, 7.2f, 1.0f), 1.0f, 0.4f, 0.1f)
            ->setName("depot_lift_lamp");
        placeGlue(plan, "depot_lift_lamp", "depot_lift");
    }
    // The store's door hangs clear of the floor, as a door does: a leaf
    // dragging its whole edge over the floor stops its swing a few degrees
    // open, leaving the way into the store shut.
    constexpr float doorClearance = 0.03f;
    placeDoor(plan, "depot_door", zv::Vector4(depotCell, 1.25f + doorClearance, doorFrom + 0.05f, 1.0f));
    placeLight(plan, zv::Vector4(0.5f * depotCell, depotHeight - 0.5f, 0.5f * depotCell, 1.0f), 1.0f, 0.85f, 0.6f);
    placeLight(plan, zv::Vector4(1.5f * depotCell, depotHeight - 0.5f, 0.5f * depotCell, 1.0f), 0.7f, 0.85f, 1.0f, false)
        ->setName("depot_store_light");
    placeSound(plan, "base/sound/ambient/hum.wav",
               zv::Vector4(2.5f * depotCell, 1.0f, 0.5f * depotCell, 1.0f));
    placeVideoCamera(plan, zv::Vector4(0.5f, depotHeight - 0.5f, 0.5f, 1.0f), -135.0f);
    writeWallBlockMesh();
    placeBlockWall(plan, zv::Vector4(2.0f, 0.5f, depotCell - 1.0f, 1.0f), zv::Vector4(1.0f, 0.5f, 0.4f, 0.0f));
    writeApexContent();
    placeApexCrate(plan, 4.0f, 0.0f, 8.0f);
    placeDestructable(plan, 5.0f, 0.0f, 8.5f, crateHurtEffect, crateDeadEffect);
    // Sparks in the hall, started by the lever, and smoke rising from the
    // back of the control room's console, clear of the way to the portal.
    placeEffectObject(plan, hallSparksEffect, "depot_sparks", zv::Vector4(10.0f, 0.0f, 3.5f, 1.0f));
    placeParticleEmitter(plan, controlSmokeSystem, "depot_smoke",
                         zv::Vector4(2 * depotCell + 10.2f, 2.0f, 4.5f, 1.0f));
    placeRagdoll(plan, zv::Vector4(depotCell + 3.0f, 0.0f, 9.0f, 1.0f));
    // Bullet holes on the hall's east wall, right of the door to the store.
    placeBulletHoles(plan, zv::Vector4(depotCell, 1.6f, 8.8f, 1.0f), zv::Vector4(-1.0f, 0.0f, 0.0f, 0.0f));
    // The way on to the ridge: the time portal "depot_portal" in the
    // control room's far corner, (29.5, 2.0, 9.8), open from the start with
    // the destination "base/level/demo/ridge/ridge.hab". The warp begins when
    // the eye is within 5 ft (1.5 m) of the portal's centre and takes 4.6 s,
    // so the hall's lever, the store and the control room's doorway (x up to
    // 24.5 along z 6) stay out of its reach: the player reaches the portal
    // only by making for it.
    writePortalSphere();
    placeTimePortal(plan, "depot_portal", zv::Vector4(2 * depotCell + 5.5f, 2.0f, 9.8f, 1.0f),
                    "base/level/demo/ridge/ridge.hab");
    // Rooms are the only object kind so far. Each kind that lands gets its
    // placing function beside depotRooms (crates and barrels, doors, lights,
    // sound objects, trigger volumes, the player start, the time portal to
    // the ridge ...), called here with its places in the rooms above.
    // A face melting gun on the control room's floor beyond the console,
    // out of the walk's reach. It comes last: an object placed earlier
    // would shift the random draws of those after it.
    placeFutureGun(plan, 28, "depot_fmg", zv::Vector4(2 * depotCell + 9.6f, 0.01f, 1.0f, 1.0f));
    bakePathGrid(plan);
    writeLevel(
        plan,
        [](float u, float v) {
            // A corridor drawn in perspective: lit floor, dark walls.
            const float depth = std::fabs(v - 0.45f) + std::fabs(u - 0.5f) * 0.5f;
            const float g = clamp01(0.15f + depth * 0.8f);
            const bool door = std::fabs(u - 0.5f) < 0.05f && v > 0.35f && v < 0.6f;
            return door ? Colour{0.95f, 0.8f, 0.45f} : Colour{g * 0.7f, g * 0.75f, g * 0.85f};
        },
        [](float u, float v) {
            // The plan from above: three rooms in a row with their doorways.
            const float x = u * 3 * depotCell, z = v * 3 * depotCell - depotCell;
            if (z < 0 || z > depotCell)
                return Colour{0.08f, 0.09f, 0.1f};
            const float cellX = std::fmod(x, depotCell);
            const bool wallLine =
                cellX < 0.25f || cellX > depotCell - 0.25f || z < 0.25f || z > depotCell - 0.25f;
            const bool doorway = z > doorFrom && z < doorTo && x > 1 && x < 3 * depotCell - 1;
            if (wallLine && !doorway)
                return Colour{0.85f, 0.85f, 0.8f};
            return Colour{0.25f, 0.3f, 0.35f};
        });
    endPhysics(plan);
    endBodies(plan);
}

} // namespace content
