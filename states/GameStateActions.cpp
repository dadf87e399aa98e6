// The developer actions of the play action map: camera tools, quick save and
// load, the time scale and the placement tools.
//
// Soldiers of "ai.guyfile", machines, items, destruction-layer assets, test
// meshes and lava bombs (falling towards the camera from far ahead) are
// placed; the explosion action sets off a blast where the camera looks.

#include <array>
#include <string>
#include <utility>

#include "ai/AiBrain.h"
#include "ai/BrainFactory.h"
#include "character/NPC.h"
#include "character/Player.h"
#include "physics/PhysicsNode.h"
#include "core/Action.h"
#include "core/ConsoleVariable.h"
#include "character/DamageInfo.h"
#include "core/LogChannel.h"
#include "core/Random.h"
#include "effects/ExplosionBlast.h"
#include "physics/Raycast.h"
#include "states/GameState.h"
#include "physics/PhysicsNodeDesc.h"
#include "physics/PhysicsWorld.h"
#include "render/RenderGlobals.h"
#include "weapon/ExplosiveObject.h"
#include "world/ApexObject.h"
#include "world/Camera.h"
#include "world/Event.h"
#include "world/ItemObject.h"
#include "world/Level.h"
#include "world/MachineObject.h"
#include "world/MeshObject.h"
#include "world/SavedGame.h"
#include "world/World.h"

namespace zv {

namespace {

enum DeveloperActionId : int {
    freezeFrustumId = 2,
    changeCameraId = 3,
    saveCamerasId = 4,
    loadCamerasId = 5,
    explosionId = 7,
    badGuyId = 8,
    continueId = 9,
    pickGuyId = 11,
    placeObjectId = 13,
    quickSaveId = 14,
    quickLoadId = 15,
    speedTimeId = 17,
    slowTimeId = 18,
};

const char* const quickSavePath = "base/save/quicksave.sav";

struct DeveloperVariables {
    std::string guyFile = "ww1_german.guy";
    std::string meshPath = "base/prop/detailtest/sphere_tangent_ps.mesh";
    std::string meshShape = "sphere";
    std::string meshSim = "hardware";
    int meshCount = 1;
    bool meshDynamic = true;
    float meshForce = 20.0f;
    float meshDensity = 25.0f;
    float meshSamples = 15.0f;
    float meshScale = 1.0f;
    float meshAngularSleep = 1.0f;
    float meshLinearSleep = 1.0f;
    float meshAngularDamp = 0.1f;
    float meshLinearDamp = 0.1f;
    std::string objectType = "mesh";
    std::string machine = "base/machine/wagon.mach";
    std::string lavaPath = "lavabomb_near.gren";
    std::string item = "coltnavy";
    std::string apexPath = "ground_emitters/grEmit_Antietam.gea";
};
DeveloperVariables vars;

void bindPlacementVariables() {
    static const bool bound = [] {
        bindConsoleVariable("object.type", &vars.objectType);
        bindConsoleVariable("machine", &vars.machine);
        bindConsoleVariable("lava.path", &vars.lavaPath);
        bindConsoleVariable("item", &vars.item);
        bindConsoleVariable("apex.path", &vars.apexPath);
        return true;
    }();
    (void)bound;
}

bool pressed(int id) {
    Ref<Action> action = gameActionMap.action(id);
    return action.isValid() && action->wasPressed();
}

bool released(int id) {
    Ref<Action> action = gameActionMap.action(id);
    return action.isValid() && action->wasReleased();
}

void scaleTime(double factor) {
    worldVariables.timeScale *= factor;
    warningLog.write("Time Scale: ", worldVariables.timeScale, "\n");
}

std::int32_t compartmentFor(const std::string& sim) {
    if (sim == "hardware")
        return 2;
    if (sim == "software")
        return 1;
    return 0;
}

std::uint16_t shapeFor(const std::string& shape) {
    if (shape == "convex")
        return meshShapeConvex;
    if (shape == "sphere")
        return meshShapeSphere;
    if (shape == "mesh")
        return meshShapeTriangleMesh;
    if (shape == "capsule")
        return meshShapeCapsule;
    return meshShapeBox;
}

void placeMeshes(const Vector4& spawn, const Vector4& direction) {
    PhysicsNodeDesc desc(vars.meshDynamic ? 1 : 0);
    Ref<BuoyancyPoints> buoyancy(new BuoyancyPoints);
    buoyancy->sampleDensity = vars.meshSamples;
    buoyancy->massDivisor = vars.meshDensity;
    desc.buoyancy = buoyancy;
    desc.setPosition(spawn);
    desc.setCompartment(compartmentFor(vars.meshSim));
    const std::uint16_t shape = shapeFor(vars.meshShape);

    Vector4 base{0.0f, 0.0f, 0.0f, 0.0f};
    if (Player* player = Player::current()) {
        // The player's position now and at the previous physics step.
        const Vector4 now = player->getPosition();
        const Vector4 previous = now - player->getFilteredVelocity() * getLastPhysicsStep();
        base = launchVelocityBase(now, previous, getLastPhysicsStep(), player->getVelocity());
    }

    if (vars.meshDynamic && desc.body.isValid()) {
        NxBodyDesc& body = *desc.body;
        const Vector4 v = base + direction * vars.meshForce;
        body.linearVelocity = NxVec3(v.x, v.y, v.z);
        body.sleepAngularVelocity = vars.meshAngularSleep;
        body.sleepLinearVelocity = vars.meshLinearSleep;
        body.angularDamping = vars.meshAngularDamp;
        body.linearDamping = vars.meshLinearDamp;
    }
    for (int i = 0; i < vars.meshCount; ++i) {
        Ref<MeshObject> mesh = MeshObject::create(vars.meshPath, shape, desc);
        if (mesh.isNull())
            continue;
        mesh->addToLevel();
        mesh->updateLod();
    }
}

void placeMachine(const Vector4& at) {
    Ref<MachineObject> machine = MachineObject::create(vars.machine);
    if (machine.isNull())
        return; // the machine's loader has reported why
    machine->addToLevel();
    machine->setPosition(at);
    // Switched on at once: its parts leave their frozen rest and move.
    machine->handleEvent(EventFactory::create(eventActivate), eventActivate);
}

// A lava bomb from about 1000 units ahead of the camera, scattered by 50,
// flying back towards it.
void placeLavaBomb() {
    Ref<GrenadeDesc> desc = grenadeDescCache.get("base/weapon/" + vars.lavaPath, true);
    if (desc.isNull())
        return; // the description's reader has reported why
    const Matrix4& m = *getCameraMatrix();
    const Vector4 back(m.M[8], m.M[9], m.M[10], 0.0f);
    const Vector4 ahead(m.M[12] - 1000.0f * back.x, m.M[13] - 1000.0f * back.y, m.M[14] - 1000.0f * back.z, 1.0f);
    Vector4 direction = back + globalRandom.rangeVector(Vector4(-0.3f, -0.3f, -0.3f, 0.0f),
                                                        Vector4(0.3f, 0.3f, 0.3f, 0.0f));
    direction.normalize();
    const Vector4 origin =
        ahead + globalRandom.rangeVector(Vector4(-50.0f, -50.0f, -50.0f, 0.0f), Vector4(50.0f, 50.0f, 50.0f, 0.0f));
    Ref<ExplosiveObject> bomb = ExplosiveObject::create(*desc, back * desc->throwSpeed);
    launchExplosive(bomb, Ray(origin, direction), desc->throwSpeed, false);
}

void placeItem(const Vector4& at) {
    const int type = itemTypeByName(vars.item);
    if (type == 0) {
        errorLog.write("no item of type ", vars.item, " found!\n");
        return;
    }
    Ref<ItemObject> item = ItemObject::create(type);
    if (item.isNull())
        return;
    item->addToLevel();
    item->setPosition(at);
}

// An asset of the destruction layer 30 units ahead of the player's eye, its
// ground materials masked with the speckle.
void placeApexAsset() {
    Player* player = Player::current();
    if (!player)
        return;
    Matrix4 at = player->getEyeMatrix();
    for (int i = 0; i < 3; ++i)
        at.M[12 + i] -= 30.0f * at.M[8 + i];
    Ref<ApexObject> asset = ApexObject::create("base/apex/" + vars.apexPath, at);
    if (asset.isNull())
        return;
    for (int mask = 0; mask < 3; ++mask)
        asset->getGroundMaterialSet().loadMask(mask, "base/texturelib/speckle.tga");
    asset->addToLevel();
}

void placeObject(const Vector4& spawn, const Vector4& direction) {
    const std::string& type = vars.objectType;
    // Machines and items are put well ahead, clear of the camera.
    const Vector4 ahead = spawn + direction * 30.0f;
    if (type == "machine")
        placeMachine(ahead);
    else if (type == "lava")
        placeLavaBomb();
    else if (type == "item")
        placeItem(ahead);
    else if (type == "apex")
        placeApexAsset();
    else if (type == "mesh")
        placeMeshes(spawn, direction);
    // Any other kind places nothing.
}

// A soldier of "ai.guyfile" where the view ray from the spawn point hits
// (5 above it), or 16 ahead of the eye.
void spawnBadGuy(const Vector4& spawn, const Vector4& eye, const Vector4& forward) {
    NxRaycastHit hit;
    Vector4 at = eye + forward * 16.0f;
    if (raycastClosestShapeNormalizing(hit, Ray(spawn, forward), 530106u, NX_RAYCAST_IMPACT, NX_ALL_SHAPES))
        at = Vector4(hit.worldImpact.x, hit.worldImpact.y + 5.0f, hit.worldImpact.z, 1.0f);
    const std::string name = "base/character/" + vars.guyFile;
    // The console's text names a file below the character folder only.
    if (!isSafeGuyName(name)) {
        errorLog.write("badGuy: refused character file \"", printableName(name), "\"\n");
        return;
    }
    Matrix4 placement;
    placement.M[12] = at.x, placement.M[13] = at.y, placement.M[14] = at.z;
    Ref<NPC> soldier = NPC::create(placement, name);
    if (soldier.isValid())
        soldier->addToLevel();
}

// The soldier the view ray hits becomes the AI debug display's selection.
void pickGuy(const Vector4& eye, const Vector4& forward) {
    NxRaycastHit hit;
    if (!raycastClosestShapeNormalizing(hit, Ray(eye, forward), 32u, NX_RAYCAST_SHAPE | NX_RAYCAST_IMPACT,
                                        NX_ALL_SHAPES) ||
        !hit.shape)
        return;
    const ActorUserData* data = getActorUserData(&hit.shape->getActor());
    Ref<Object> owner = data ? data->owner.lock() : Ref<Object>();
    if (owner.isNull() || owner->getKind() != NPC::kind)
        return;
    warningLog.write("Guy ", owner->getName(), " selected!\n");
    auto* npc = static_cast<NPC*>(owner.get());
    selectDebugBrain(npc->getBrain(), npc->getAiEntity());
}

// A blast of radius 30 and damage 200, two units above what the view ray
// from the spawn point hits; nothing without a hit.
void blastWhereLooking(const Vector4& spawn, const Vector4& forward) {
    NxRaycastHit hit;
    if (!raycastClosestShapeNormalizing(hit, Ray(spawn, forward), 0x816BAu, NX_RAYCAST_IMPACT, NX_ALL_SHAPES))
        return;
    DamageInfo damage;
    damage.amount = 200.0f;
    const Vector4 centre(hit.worldImpact.x, hit.worldImpact.y + 2.0f, hit.worldImpact.z, 1.0f);
    ExplosionBlast(centre, 30.0f, damage, true, 1.0f, false);
}

} // namespace

Vector4 launchVelocityBase(const Vector4& now, const Vector4& previous, float lastStep, const Vector4& own) {
    // Before the first physics step, and while paused, the step is zero: the
    // node has not moved and there is nothing to divide by.
    if (!(lastStep > 0.0f))
        return own;
    return (now - previous) / lastStep + own;
}

int itemTypeByName(const std::string& name) {
    static const std::array<std::pair<const char*, int>, 17> items = {{
        {"coltnavy", 1},       {"springfield", 2}, {"morganjames", 6}, {"mp34", 7},    {"ar55", 8},
        {"henry", 9},          {"nagant", 10},     {"gewehr", 11},     {"mauser", 12}, {"luger", 13},
        {"maxim", 14},         {"health", 15},     {"ma22artillery", 16}, {"amp60", 22}, {"ww1artillery", 23},
        {"cannon", 27},        {"faceMeltingGun", 28},
    }};
    for (const auto& [itemName, type] : items)
        if (name == itemName)
            return type;
    return 0;
}

void bindDeveloperVariables() {
    static const bool bound = [] {
        bindConsoleVariable("ai.guyfile", &vars.guyFile);
        bindConsoleVariable("mesh.path", &vars.meshPath);
        bindConsoleVariable("mesh.shape", &vars.meshShape);
        bindConsoleVariable("mesh.sim", &vars.meshSim);
        bindConsoleVariable("mesh.count", &vars.meshCount);
        bindConsoleVariable("mesh.dynamic", &vars.meshDynamic);
        bindConsoleVariable("mesh.force", &vars.meshForce);
        bindConsoleVariable("mesh.density", &vars.meshDensity);
        bindConsoleVariable("mesh.samples", &vars.meshSamples);
        bindConsoleVariable("mesh.scale", &vars.meshScale);
        bindConsoleVariable("mesh.angular.sleep", &vars.meshAngularSleep);
        bindConsoleVariable("mesh.linear.sleep", &vars.meshLinearSleep);
        bindConsoleVariable("mesh.angular.damp", &vars.meshAngularDamp);
        bindConsoleVariable("mesh.linear.damp", &vars.meshLinearDamp);
        return true;
    }();
    (void)bound;
}

void runDeveloperActions() {
    Level* level = currentLevelPointer();
    if (!level || level->camera.isNull())
        return;
    const Matrix4& m = *level->camera->getTransform();
    const Vector4 eye = level->camera->getFrustumEye();
    Vector4 forward{-m.M[8], -m.M[9], -m.M[10], 0.0f};
    const Vector4 spawn = eye + forward * 8.0f;

    if (pressed(freezeFrustumId)) {
        frustumUpdate = !frustumUpdate;
        // After a freeze the orbit camera looks at the frozen place.
        if (level->orbitCamera.isValid()) {
            const Vector4& frozen = cullingFrustum.getEye();
            level->orbitCamera->target = Vector4{frozen.x, frozen.y, frozen.z, level->orbitCamera->target.w};
        }
    }
    if (pressed(changeCameraId))
        toggleCamera();
    if (pressed(saveCamerasId))
        saveCameras();
    if (pressed(loadCamerasId))
        loadCameras();
    if (pressed(continueId)) {
        worldVariables.timeScale = 1.0;
        missionFailed = false;
        if (Player* player = Player::current())
            player->revive();
    }
    if (released(quickSaveId))
        requestQuickSave();
    if (released(quickLoadId))
        loadProgress(quickSavePath); // a missing save is reported by loadProgress
    if (pressed(speedTimeId))
        scaleTime(2.0);
    if (pressed(slowTimeId))
        scaleTime(0.5);
    if (pressed(badGuyId))
        spawnBadGuy(spawn, eye, forward);
    if (pressed(pickGuyId))
        pickGuy(eye, forward);
    bindPlacementVariables();
    if (pressed(placeObjectId))
        placeObject(spawn, forward);
    if (pressed(explosionId))
        blastWhereLooking(spawn, forward);
}

} // namespace zv
