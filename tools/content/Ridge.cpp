#include "tools/content/Ridge.h"
#include "tools/content/FutureGuns.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "ai/AiBrain.h"
#include "tools/content/Artillery.h"
#include "tools/content/ContentWriters.h"
#include "tools/content/Decals.h"
#include "tools/content/Fighters.h"
#include "tools/content/Geometry.h"
#include "tools/content/Hub.h"
#include "tools/content/LevelPlan.h"
#include "tools/content/Nature.h"
#include "tools/content/NpcWeapons.h"
#include "tools/content/Objectives.h"
#include "tools/content/Objects.h"
#include "tools/content/PathGrid.h"
#include "tools/content/Props.h"
#include "tools/content/Soldiers.h"
#include "tools/content/Squad.h"
#include "tools/content/Formations.h"
#include "tools/content/Trees.h"
#include "tools/content/Underbrush.h"
#include "tools/content/UnderbrushFiles.h"

namespace content {

namespace {

// ---- The second level: the ridge, outdoors

constexpr float ridgeCell = 32.0f; // a 2 x 2 grid of 32 m squares
static_assert(2 * ridgeCell == ridgeSide);
constexpr int ridgeSteps = 16;     // ground quads along each side of a room
// The pond's surface height; the play test floods it a metre higher.
constexpr float ridgePondLevel = 0.4f;

// The ground height: one rolling function over the whole level, so that the
// rooms' edges meet.
float ridgeHeight(float x, float z) {
    const float u = x / (2 * ridgeCell), v = z / (2 * ridgeCell);
    const float ridge = 3.5f * std::exp(-std::pow((u - 0.7f) * 4.0f, 2.0f));
    return ridge + 1.5f * (fractalNoise(u, v, 3, 3, 121) - 0.5f);
}

// How much rock shows through the grass: the steepness of the ground.
float ridgeRock(float x, float z) {
    const float d = 0.5f;
    const float gx = (ridgeHeight(x + d, z) - ridgeHeight(x - d, z)) / (2 * d);
    const float gz = (ridgeHeight(x, z + d) - ridgeHeight(x, z - d)) / (2 * d);
    return clamp01((std::hypot(gx, gz) - 0.15f) * 3.0f);
}

// A room's boulders: three, scattered by the room's place in the grid.
std::vector<Footprint> roomBoulders(int column, int row) {
    const float x0 = column * ridgeCell, z0 = row * ridgeCell;
    std::vector<Footprint> boulders;
    for (int k = 0; k < 3; ++k) {
        const float bx = x0 + 6 + 20 * latticeValue(column * 7 + k, row, 1 << 20, 131);
        const float bz = z0 + 6 + 20 * latticeValue(column * 7 + k, row + 3, 1 << 20, 131);
        const float size = 0.8f + 1.2f * latticeValue(k, column + 2 * row, 1 << 20, 137);
        boulders.push_back({bx, bz, bx + size, bz + size * 1.3f});
    }
    return boulders;
}

std::vector<Part> ridgeRoom(int column, int row) {
    std::vector<Part> parts = hillRoom(column, row, ridgeCell, ridgeSteps, ridgeHeight, groundMaterial, rockMaterial);
    // A few boulders; the hut stands in the far corner.
    Part props{"props", crateMaterial, {}};
    for (const Footprint& b : roomBoulders(column, row)) {
        const float size = b.x1 - b.x0;
        const float y = ridgeHeight(b.x0, b.z0) - 0.3f;
        parts[1].geometry.box(b.x0, y, b.z0, b.x1, y + size, b.z1, 2.0f);
    }
    if (column == 1 && row == 1) {
        const float h = ridgeHutFrom, y = ridgeHeight(h + 2, h + 2) - 0.5f;
        props.geometry.box(h, y, h, ridgeHutTo, y + 3, ridgeHutTo, 1.5f);
    }
    parts.push_back(props);
    return parts;
}

void ridgeRooms(LevelPlan& plan) {
    // Column by column, as the room grid orders them.
    const char* names[2][2] = {{"southwest", "northwest"}, {"southeast", "northeast"}};
    for (int column = 0; column < 2; ++column)
        for (int row = 0; row < 2; ++row)
            addRoom(plan, names[column][row], ridgeRoom(column, row));
    // Rooms: 0 (0, 0), 1 (0, 1), 2 (1, 0), 3 (1, 1). The portals stand on the
    // shared edges from below the lowest ground to well above it.
    // The south-east slope collides as a height field sampled from its
    // ground.
    if (plan.rooms.size() > 2)
        plan.rooms[2]->flags |= zv::Room::flagHeightField;
    portalAcrossZ(plan, 0, 1, ridgeCell, 0, ridgeCell, -4, 20);
    portalAcrossZ(plan, 2, 3, ridgeCell, ridgeCell, 2 * ridgeCell, -4, 20);
    portalAcrossX(plan, 0, 2, ridgeCell, 0, ridgeCell, -4, 20);
    portalAcrossX(plan, 1, 3, ridgeCell, ridgeCell, 2 * ridgeCell, -4, 20);
}

// Crates where the walk starts, before the post and by the hut, drums beside its door; each
// stands on the ground below its middle.
void ridgeProps(LevelPlan& plan) {
    const auto crate = [&plan](float x, float z, float turn) { placeCrate(plan, x, ridgeHeight(x, z), z, turn); };
    const auto barrel = [&plan](float x, float z) { placeBarrel(plan, x, ridgeHeight(x, z), z); };
    crate(8.0f, 6.0f, 20.0f);
    crate(9.3f, 6.4f, -10.0f);
    // A crate on the open slope some 20 m before the guard post, south of
    // its line to the start: cover within the range its soldiers lob
    // grenades. It stands some 6 m from the sentry on that line: the post's
    // soldiers throw at no one within 15 ft (their profile's buffer) of a
    // friend, and one hiding behind a crate at the sentry's feet would be.
    crate(28.0f, 12.0f, 15.0f);
    crate(ridgeCell + 18.5f, ridgeCell + 19.0f, 5.0f);
    crate(ridgeCell + 18.5f, ridgeCell + 20.2f, -12.0f);
    barrel(ridgeCell + 25.0f, ridgeCell + 19.0f);
    barrel(ridgeCell + 25.7f, ridgeCell + 19.2f);
}

// Mud by the start, a damp stain on the hut's west wall and a road over the
// slope a few steps ahead of the start, crossing the view from left to
// right.
void ridgeDecals(LevelPlan& plan) {
    const auto ground = [](float x, float z) { return zv::Vector4(x, ridgeHeight(x, z), z, 1.0f); };
    placeProjectedDecal(plan, {mudDecal, ground(9.5f, 11.0f), {0, 1, 0, 0}, {1, 0, 0, 0}, false, false});
    const float hutX = ridgeCell + 20, hutZ = ridgeCell + 22;
    const float hutFloor = ridgeHeight(hutX + 2, hutZ) - 0.5f;
    placeProjectedDecal(plan, {stainDecal, zv::Vector4(hutX, hutFloor + 1.9f, hutZ, 1.0f), {1, 0, 0, 0}, {0, 0, -1, 0},
                               true, false});
    placeDecalChain(plan, "ridge_road", roadDecal,
                    {ground(11.0f, 0.8f), ground(10.2f, 4.5f), ground(10.0f, 8.0f), ground(10.4f, 11.5f),
                     ground(11.5f, 15.0f)});
}

// A guard post of three soldiers in the open east of the start, more than 40 m
// from it and facing it: they see 25 m, so the player comes into their view
// only after walking some 20 m toward them. A villager stands near the start.
void ridgeCharacters(LevelPlan& plan) {
    const auto ground = [](float x, float z) { return zv::Vector4(x, ridgeHeight(x, z), z, 1.0f); };
    const zv::Vector4 landing = ground(4.0f, 8.0f);
    const float post[3][2] = {{42.0f, 27.0f}, {45.0f, 25.0f}, {44.0f, 30.0f}};
    // The first of them raises the post's alarm when he hears an enemy or a
    // bullet passes him: a trigger beside him that nothing walks into.
    for (int i = 0; i < 3; ++i)
        placeNPC(plan, "post_soldier_" + std::to_string(i + 1), postSoldierGuy,
                 ground(post[i][0], post[i][1]), landing, 0, i == 0 ? ridgePostAlarmName : "");
    const zv::Vector4 alarm = ground(post[0][0] + 1.0f, post[0][1]);
    if (zv::Ref<zv::TriggerObject> trigger =
            addTriggerVolume(plan, ridgePostAlarmName, alarm.x, alarm.y + 1.0f, alarm.z, 0.25f, 0.25f, 0.25f);
        trigger.isValid()) {
        trigger->getTrigger()->activation = 0;
        trigger->getTrigger()->activatorFilter = zv::activatorNobody;
    }
    placeNPC(plan, "villager", civilianGuy, ground(7.0f, 13.0f), landing);
    // The riflemen drill in the north-west corner, their backs to the start.
    placeFormation(plan, "drill", ground(10.0f, 52.0f), 4, ridgeHeight);
    // A knife fighter and a berserker east of the hut in the far corner,
    // looking south over the open ground before it (east and north the
    // ridge ends a few steps away); the walk passes more than twice their
    // sight away.
    placeNPC(plan, "knife_fighter", knifeFighterGuy, ground(58.0f, 56.0f), ground(58.0f, 40.0f));
    placeNPC(plan, "berserker", berserkerGuy, ground(59.0f, 61.0f), ground(59.0f, 45.0f));
    // A trench soldier standing watch by the north edge beside the sniper
    // tripod, facing out over the edge: a 98k across his chest, a laser
    // sight on his head. He stands more than 15 m from the drill and 20 m
    // from the fighters (the farthest either sees), out of the walk's view,
    // and acts only on orders, so he keeps his place.
    placeNPC(plan, "ridge_trench_soldier", trenchSoldierGuy, ground(27.5f, 57.5f), ground(27.5f, 70.0f),
             zv::brainZombie);
}

// A sentry of the post on the slope north-east of the pond, some 20 m ahead
// of the start and a little right, looking up the slope toward the post.
// Like the trench soldier he acts only on orders, so he stands where he was
// put whatever the fight around him does: a shell fired from the start finds
// him there in every game.
void ridgeSentry(LevelPlan& plan) {
    placeNPC(plan, "ridge_sentry", postSoldierGuy, zv::Vector4(24.0f, ridgeHeight(24.0f, 17.0f), 17.0f, 1.0f),
             zv::Vector4(44.0f, ridgeHeight(44.0f, 27.0f), 27.0f, 1.0f), zv::brainZombie);
}

} // namespace

std::vector<Footprint> ridgeBoulders() {
    std::vector<Footprint> all;
    for (int column = 0; column < 2; ++column)
        for (int row = 0; row < 2; ++row)
            for (const Footprint& b : roomBoulders(column, row))
                all.push_back(b);
    return all;
}

void buildRidge() {
    LevelPlan plan;
    plan.name = "ridge";
    plan.folder = "base/level/demo/ridge";
    plan.title = "The Ridge";
    plan.briefing = "Cross the ridge to the hut.";
    plan.level->environmentName = "base/sky/clear/environment.env";
    ridgeRooms(plan);
    startPhysics();
    ridgeProps(plan);
    // The hut's menus: its door faces the west, the hub's portal waits
    // behind it, out of the walk's view.
    placeHubObjects(plan, zv::Vector4(ridgeCell + 19.0f, ridgeHeight(ridgeCell + 19.0f, ridgeCell + 22.0f) + 1.0f,
                                      ridgeCell + 22.0f, 1.0f),
                    zv::Vector4(ridgeCell + 18.0f, ridgeHeight(ridgeCell + 18.0f, ridgeCell + 28.0f) + 1.5f,
                                ridgeCell + 28.0f, 1.0f),
                    zv::Vector4(4.0f, ridgeHeight(4.0f, 8.0f) + 1.0f, 8.0f, 1.0f));
    // Scouting the guard post, then reporting at the hut, whose menus end
    // the level. The post's field spans its approaches from beyond the pond
    // (x 12 to 60, z 12 to 44): the start, the ferns and the MA-22 lie
    // outside it.
    placeRidgeObjectives(plan, zv::Vector4(36.0f, ridgeHeight(36.0f, 28.0f), 28.0f, 1.0f), 24.0f, 16.0f);
    // Keeps the player from walking off the south edge of the ridge.
    placeWall(plan, zv::Vector4(ridgeCell, 5.0f, -0.5f, 1.0f), zv::Vector4(ridgeCell, 10.0f, 0.5f, 0.0f));
    placePlayerStart(plan, zv::Vector4(4.0f, ridgeHeight(4.0f, 8.0f) + 1.5f, 8.0f, 1.0f), -90.0f);
    // An MA-22 lying a sidestep north of the start, out of an item's reach
    // (9 units) from the start itself; a cannon on its mount beyond the
    // pond, east of the south-west room's boulder north of it (x 13.2 to
    // 14.5, z from 25.1): its barrel and its shells have open ground ahead.
    placeItem(plan, 16, "base/weapon/ma22artillery/npc_artillery.mesh", 4.0f, ridgeHeight(4.0f, 13.5f) + 0.01f,
              13.5f);
    placeItem(plan, 27, "base/weapon/cannon/cannon.mesh", 16.0f, ridgeHeight(16.0f, 24.0f), 24.0f);
    // The cannon shows its own model, not the item's stand-in box.
    writeCannonModel();
    // The DNGr sniper system on its tripod at the north edge, between the
    // drill and the hut, far from the walk.
    placeFutureGun(plan, 25, "ridge_sniper_tripod", zv::Vector4(30.0f, ridgeHeight(30.0f, 60.0f), 60.0f, 1.0f));
    // The ridge's objects go here as their kinds land (see buildDepot).
    writeBuildingBlocks();
    placeBuilding(plan, ridgeCell + 22.0f, ridgeHeight(ridgeCell + 22.0f, 8.0f) - 0.2f, 8.0f);
    placeGroup(plan, zv::Vector4(ridgeCell * 0.5f, ridgeHeight(ridgeCell * 0.5f, ridgeCell * 1.5f),
                                 ridgeCell * 1.5f, 1.0f));
    plantRidgeTrees(plan, ridgeHeight);
    ridgeCharacters(plan);
    placeRidgeSquad(plan, ridgeHeight);
    placeRidgeTurrets(plan, ridgeHeight);
    // Grass over the whole ridge; a pond ahead of the start with a crate
    // falling into it.
    plan.level->grassNames.push_back(ridgeGrassFile);
    placePond(plan, ridgePondX, ridgePondLevel, ridgePondZ, ridgePondWidth, ridgePondDepth, 1.5f);
    ridgeDecals(plan);
    // Ferns between the start and the pond, a grid of bushes across the
    // north-west room, and sparse ferns around the player everywhere.
    placeUnderbrush(plan, "ferns", ridgeFernsFile, zv::Vector4(8.5f, ridgeHeight(8.5f, 8.0f), 8.0f, 1.0f), 15.0f, 7.0f,
                    5.0f);
    placeUnderbrush(plan, "bushes", ridgeGridFile, zv::Vector4(14.0f, ridgeHeight(14.0f, 48.0f), 48.0f, 1.0f), 0.0f,
                    18.0f, 12.0f);
    placeUnderbrush(plan, "meadow", ridgeMeadowFile, zv::Vector4(ridgeCell, 0.0f, ridgeCell, 1.0f), 0.0f,
                    2 * ridgeCell, 2 * ridgeCell);
    // A stick grenade on the ground beside the start, within reach there, so
    // taken on arrival: the bow turret by the south wall is within a throw.
    // Placed last, so that the objects before it draw what they drew before.
    const std::uint32_t beforeGrenades = plan.level->allObjects.count;
    placeItem(plan, 18, "base/weapon/stickgrenade/stick_grenade.mesh", 3.0f, ridgeHeight(3.0f, 6.5f) + 0.01f, 6.5f);
    if (plan.level->allObjects.count > beforeGrenades)
        plan.level->allObjects[plan.level->allObjects.count - 1]->setName("ridge_grenade");
    // Last for the same reason.
    ridgeSentry(plan);
    bakePathGrid(plan);
    writeLevel(
        plan,
        [](float u, float v) {
            const float hill = 0.35f + 0.12f * std::sin(u * 7.0f) + 0.06f * std::sin(u * 17.0f + 1.0f);
            if (v < hill)
                return Colour{0.16f, 0.26f + v * 0.3f, 0.12f};
            return Colour{mix(0.9f, 0.3f, v), mix(0.6f, 0.45f, v), mix(0.4f, 0.75f, v)};
        },
        [](float u, float v) {
            // Height shading of the ground seen from above.
            const float x = u * 2 * ridgeCell, z = v * 2 * ridgeCell;
            const float h = clamp01((ridgeHeight(x, z) + 1.0f) / 5.5f);
            const float rock = ridgeRock(x, z);
            const bool edge =
                std::fabs(std::fmod(x, ridgeCell)) < 0.3f || std::fabs(std::fmod(z, ridgeCell)) < 0.3f;
            const Colour c{mix(0.2f, 0.55f, rock) + 0.3f * h, mix(0.4f, 0.5f, rock) + 0.3f * h,
                           mix(0.15f, 0.45f, rock) + 0.2f * h};
            return edge ? Colour{c.r * 0.7f, c.g * 0.7f, c.b * 0.7f} : c;
        });
    endPhysics(plan);
    endBodies(plan);

    // The mask of the ground material over the whole level.
    const std::string mask = "base/texturelib/demo/ground_mask.tga";
    report(writeImage(mask, 128, 128, false,
                      [](float u, float v) {
                          const float r = ridgeRock(u * 2 * ridgeCell, v * 2 * ridgeCell);
                          return Colour{r, r, r};
                      }),
           mask);
}

} // namespace content
