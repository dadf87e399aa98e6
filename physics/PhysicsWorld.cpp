/*
 * Starts, steps and shuts down the physics simulation, with its state held in one World object.
 * initPhysics creates the SDK, the controller manager, the scene and the cooking library, in that
 * order, and shutdownPhysics takes them down and resets the state. In between, stepPhysics starts
 * a simulation and fetchPhysicsResults waits for it; the pending flag links the two. The other
 * functions set up materials and collision groups, create and release actors and joints in the
 * scene, or hand out pointers that are null while physics is not running.
 */
#include "physics/PhysicsWorld.h"

#include <algorithm>
#include <memory>
#include <thread>

#include "core/Archiver.h"
#include "core/ConsoleVariable.h"
#include "core/LogChannel.h"
#include "core/Random.h"
#include "anim/Mesh.h"
#include "core/Settings.h"
#include "physics/ApexIntegration.h"
#include "physics/CollisionGroups.h"
#include "physics/FootstepForceFields.h"
#include "physics/NvxAllocator.h"
#include "physics/PhysicsDebug.h"
#include "physics/PhysicsNode.h"
#include "physics/PhysicsReports.h"
#include "physics/PhysicsServices.h"

namespace zv {

PhysicsSettings physicsSettings;
PhysicsServices physicsServices;
// Passed to NxCreatePhysicsSDK as the expected version, and logged when the creation fails. The
// cooking library is asked for with its own variable below.
std::uint32_t physicsSdkHeaderVersion = NX_PHYSICS_SDK_VERSION;
std::uint32_t physicsCookingHeaderVersion = NX_PHYSICS_SDK_VERSION;

namespace {

// The initial values here describe stopped physics. shutdownPhysics assigns a fresh World, so a
// new member needs an initial value that is right for the next start.
struct World {
    NxPhysicsSDK* sdk = nullptr;
    NxScene* scene = nullptr;
    NxControllerManager* controllers = nullptr;
    NxCookingInterface* cooking = nullptr;
    // Set only after the cooking library is initialised and has its parameters. Until then
    // physicsCooking returns null, even if the pointer is already set.
    bool cookingReady = false;
    // Slot 1 is the software and slot 2 the hardware compartment. Slot 0 stays null, which for an
    // actor means the main scene.
    NxCompartment* compartments[3] = {nullptr, nullptr, nullptr};
    NxCompartment* fluidCompartment = nullptr;
    NxCompartment* sphFluidCompartment = nullptr;
    // Slot 0 is the scene's own default material. Slots 1 to 12 hold the materials created from
    // materialTable and are the ones to release.
    NxMaterial* materials[13] = {};
    // True from the start of a simulation until fetchPhysicsResults collects it.
    bool pending = false;
    // The last ten step lengths, with ringIndex at the newest. Unused slots are zero and still
    // count in the average.
    float ring[10] = {};
    std::uint32_t ringIndex = 0;
    float average = 0.0f;
    // The width last noted by stepPhysics. It is compared with the setting so that the SDK
    // parameter is set only on a change.
    float appliedSkinWidth = 0.0f;
    bool skinWidthApplied = false;
    // Flipped by createActor to spread actors over two places in the alternating modes.
    bool alternation = true;
    bool lastDebug = false;
};
World world;

// The report objects live for the whole run; the scene of every start-up
// is handed the same pair.
ContactReport contactReport;
TriggerReport triggerReport;

// The friction and restitution columns go into the SDK's material descriptor. The two damping
// columns do not, and are read through getMaterialLinearDamping and getMaterialAngularDamping.
struct MaterialRow {
    float dynamicFriction, staticFriction, restitution;
    NxCombineMode frictionMode, restitutionMode;
    float linearDamping, angularDamping;
};

// Indexed by physical material type - 1.
const MaterialRow materialTable[12] = {
    {1.0f, 3.0f, 0.15f, NX_CM_MAX, NX_CM_MIN, 0.6f, 8.0f},          // Dirt
    {0.1f, 0.1f, 0.75f, NX_CM_AVERAGE, NX_CM_AVERAGE, 0.0f, 0.01f}, // Metal
    {1.0f, 3.0f, 0.5f, NX_CM_AVERAGE, NX_CM_AVERAGE, 0.3f, 3.0f},   // Wood
    {1.0f, 10.0f, 0.25f, NX_CM_AVERAGE, NX_CM_AVERAGE, 0.3f, 5.0f}, // Flesh
    {1.0f, 20.0f, 0.0f, NX_CM_MAX, NX_CM_MIN, 1.0f, 0.01f},         // Water
    {0.6f, 0.6f, 0.5f, NX_CM_AVERAGE, NX_CM_AVERAGE, 0.0f, 6.0f},   // Concrete
    {0.1f, 0.1f, 0.75f, NX_CM_AVERAGE, NX_CM_AVERAGE, 0.0f, 0.01f}, // Glass
    {1.0f, 6.0f, 0.25f, NX_CM_AVERAGE, NX_CM_AVERAGE, 1.3f, 5.0f},  // Cloth
    {1.0f, 3.0f, 0.15f, NX_CM_MAX, NX_CM_MIN, 0.1f, 0.0f},          // Silent
    {1.0f, 10.0f, 0.25f, NX_CM_AVERAGE, NX_CM_AVERAGE, 0.3f, 5.0f}, // Win
    {1.0f, 8.0f, 0.95f, NX_CM_AVERAGE, NX_CM_MAX, 0.1f, 0.0f},      // Future
    {1.0f, 3.0f, 0.5f, NX_CM_AVERAGE, NX_CM_AVERAGE, 0.3f, 5.0f},   // Head
};

// Pairs of groups that never collide, in the order they are disabled.
struct GroupPairs {
    std::uint16_t group;
    // An initializer_list only refers to its elements, so rows belong in static tables, as in
    // setupCollisionGroups.
    std::initializer_list<std::uint16_t> others;
};

// The static flag outlives a shutdown, so a second start of physics does not bind the names again.
void bindStartupVariables() {
    static bool bound = false;
    if (bound)
        return;
    bound = true;
    bindConsoleVariable("phys.maxIter", &physxOptions.maxIterations);
    bindConsoleVariable("phys.maxFreq", &physxOptions.maxFrequency);
    bindConsoleVariable("phys.ppu", &physxOptions.ppu);
    bindConsoleVariable("phys.ppu.core", &physxOptions.ppuCore);
    bindConsoleVariable("phys.ppu.restricted", &physxOptions.ppuRestricted);
    bindConsoleVariable("phys.threaded", &physxOptions.threaded);
    bindConsoleVariable("phys.cpu.compartment", &physxOptions.cpuCompartment);
    bindConsoleVariable("phys.ppu.compartment", &physxOptions.ppuCompartment);
}

// Bound by the first stepPhysics call with a positive time, not at start-up.
void bindStepVariables() {
    static bool bound = false;
    if (bound)
        return;
    bound = true;
    PhysicsSettings& s = physicsSettings;
    bindConsoleVariable("phys.raytracing", &s.raytracing);
    bindConsoleVariable("phys.min.separation", &s.minSeparation);
    bindConsoleVariable("phys.skin.width", &s.skinWidth);
    bindConsoleVariable("phys.restitution", &s.restitution);
    bindConsoleVariable("phys.static.frict", &s.staticFriction);
    bindConsoleVariable("phys.dynamic.frict", &s.dynamicFriction);
    bindConsoleVariable("phys.update", &s.update);
    bindConsoleVariable("phys.gravity.x", &s.gravityX);
    bindConsoleVariable("phys.gravity.y", &s.gravityY);
    bindConsoleVariable("phys.gravity.z", &s.gravityZ);
    bindConsoleVariable("phys.update.controllers", &s.updateControllers);
    bindConsoleVariable("phys.raytest", &s.rayTest);
}

// The fluid compartments, the destruction layer and the footstep fields,
// with "UseApex" on.
bool startApex() {
    // The scene must already exist, since the compartments are created in it. A false result makes
    // createScene, and with it initPhysics, fail.
    NxCompartmentDesc fluid;
    fluid.type = NX_SCT_FLUID;
    // A hardware version of zero selects the CPU.
    fluid.deviceCode = world.sdk->getHWVersion() != 0 ? NX_DC_PPU_AUTO_ASSIGN : NX_DC_CPU;
    fluid.gridHashCellSize = 100.0f;
    fluid.gridHashTablePower = 8;
    fluid.flags = NX_CF_INHERIT_SETTINGS;
    fluid.threadMask = 0;
    fluid.timeScale = 1.0f;
    world.fluidCompartment = world.scene->createCompartment(fluid);
    if (!world.fluidCompartment) {
        errorLog.write("physics failed to create fluid compartment\n");
        return false;
    }
    world.fluidCompartment->setTiming(1.0f / 30.0f, 1, NX_TIMESTEP_VARIABLE);
    // Only level 1 gets the second fluid compartment, from the same descriptor with one more flag.
    // At other levels physicsSphFluidCompartment returns null.
    if (apexLevel == 1) {
        fluid.flags |= 0x80000000u;
        world.sphFluidCompartment = world.scene->createCompartment(fluid);
        if (!world.sphFluidCompartment) {
            errorLog.write("physics failed to create SPH fluid compartment\n");
            return false;
        }
        world.sphFluidCompartment->setTiming(1.0f / 30.0f, 0, NX_TIMESTEP_FIXED);
    }
    // The layer is initialised before the force fields are loaded. The marker is recorded last, so
    // the files opened by both steps stand before it in a recorded package, where initPhysics
    // expects them.
    initApex();
    loadFootstepForceFields(Vector4(0.0f, 5.0f, 0.0f, 1.0f));
    recordArchiveMarker("APEX_INIT");
    return true;
}

bool createScene() {
    NxSceneDesc desc;
    desc.gravity = NxVec3(physicsSettings.gravityX, physicsSettings.gravityY, physicsSettings.gravityZ);
    desc.userTriggerReport = &triggerReport;
    desc.userContactReport = &contactReport;
    // The names are bound before the first option is read, a few lines before the scene is
    // created.
    bindStartupVariables();
    // With the fixed method, a call to simulate is cut into steps of this length, and maxIter
    // limits their number. A frequency of 60 and 4 iterations cover at most 4/60, about 0.067
    // seconds, per call. The frequency must not be zero.
    desc.maxTimestep = 1.0f / physxOptions.maxFrequency;
    desc.maxIter = physxOptions.maxIterations;
    desc.timeStepMethod = NX_TIMESTEP_FIXED;
    desc.simType = NX_SIMULATION_SW;
    desc.flags = NX_SF_SIMULATE_SEPARATE_THREAD | NX_SF_DISABLE_SCENE_MUTEX;
    desc.simThreadPriority = NX_TP_NORMAL;
    desc.workerThreadPriority = NX_TP_NORMAL;
    desc.upAxis = 0;
    desc.subdivisionLevel = 5;
    desc.staticStructure = NX_PRUNING_STATIC_AABB_TREE;
    desc.dynamicStructure = NX_PRUNING_NONE;
    desc.dynamicTreeRebuildRateHint = 100;
    desc.bpType = NX_BP_TYPE_SAP_SINGLE;
    desc.solverBatchSize = 32;
    if (physxOptions.threaded) {
        desc.flags |= NX_SF_SIMULATE_SEPARATE_THREAD;
        desc.backgroundThreadCount = 1;
    } else {
        // Takes back the flag that the initial set above includes, so without the threaded option
        // the simulation runs on the calling thread.
        desc.flags &= ~static_cast<std::uint32_t>(NX_SF_SIMULATE_SEPARATE_THREAD);
    }
    // The destruction layer runs on the caller's thread: the scene flags and
    // thread counts it would ask for are left alone.

    world.scene = world.sdk->createScene(desc);
    if (!world.scene) {
        errorLog.write("physics SDK failed to create scene\n");
        return false;
    }
    bindPhysicsVisualization();
    // The materials are created through world.scene, so this has to come after the scene is stored
    // there.
    createPhysicsMaterials();
    // The SDK reports contacts only for actor group pairs that ask for them. Without this line,
    // two actors of group 0 would not reach ContactReport.
    world.scene->setActorGroupPairFlags(
        0, 0, NX_NOTIFY_ON_START_TOUCH | NX_NOTIFY_ON_END_TOUCH | NX_NOTIFY_ON_TOUCH);
    setupCollisionGroups(*world.scene, apexLevel);
    world.scene->setDominanceGroupPair(0, 1, 1.0f, 0.0f);

    // Both optional compartments are created from this one descriptor, so the one in the hardware
    // slot also asks for NX_DC_CPU.
    NxCompartmentDesc compartment;
    compartment.type = NX_SCT_RIGIDBODY;
    compartment.deviceCode = NX_DC_CPU;
    compartment.gridHashCellSize = 100.0f;
    compartment.gridHashTablePower = 8;
    compartment.flags = NX_CF_INHERIT_SETTINGS;
    compartment.threadMask = 0;
    compartment.timeScale = 1.0f;
    world.compartments[0] = nullptr;
    world.compartments[1] = nullptr;
    world.compartments[2] = nullptr;
    // A compartment that cannot be created is logged and its slot stays null, but start-up goes
    // on. Actors directed to it then land in the main scene.
    if (physxOptions.cpuCompartment) {
        world.compartments[1] = world.scene->createCompartment(compartment);
        if (!world.compartments[1])
            errorLog.write("failed to create software compartment\n");
    }
    if (physxOptions.ppuCompartment) {
        world.compartments[2] = world.scene->createCompartment(compartment);
        if (!world.compartments[2])
            errorLog.write("failed to create hardware compartment\n");
    }
    if (apexLevel != 0)
        return startApex();
    return true;
}

} // namespace

bool initPhysics() {
    // Only a complete start returns here. Otherwise each part below is created only if it is
    // missing, so a call after a failed cooking start keeps the SDK and the scene and tries the
    // cooking library again.
    if (world.sdk && world.scene && world.controllers && world.cookingReady)
        return true;

    NxPhysicsSDKDesc sdkDesc;
    sdkDesc.hwPageSize = 65536;
    sdkDesc.hwPageMax = 256;
    sdkDesc.hwConvexMax = 2048;
    sdkDesc.cookerThreadMask = 0;
    sdkDesc.flags = 0x80000001u;
    // The heap and mesh cache sizes depend on the APEX level: level 1 gets 64 and 32, level 2 gets
    // 128 and 64. Level 0 has no GPU heap, and levels above 2 share the default row.
    switch (apexLevel) {
    case 0:
        sdkDesc.gpuHeapSize = 0, sdkDesc.meshCacheSize = 0xFFFFFFFFu;
        break;
    case 1:
        sdkDesc.gpuHeapSize = 64, sdkDesc.meshCacheSize = 32;
        break;
    case 2:
        sdkDesc.gpuHeapSize = 128, sdkDesc.meshCacheSize = 64;
        break;
    default:
        sdkDesc.gpuHeapSize = 128, sdkDesc.meshCacheSize = 0xFFFFFFFFu;
        break;
    }
    // The three options are switched off on each start that gets this far, before createScene
    // binds their console variables for the first time.
    physxOptions.ppu = false;
    physxOptions.ppuCore = false;
    physxOptions.ppuRestricted = false;

    if (!world.sdk) {
        NxErrorCode error = NXE_NO_ERROR;
        world.sdk = NxCreatePhysicsSDK(physicsSdkHeaderVersion, &nvxAllocator, &nvxLog, sdkDesc, &error);
        if (!world.sdk) {
            errorLog.write("Physics SDK creation failed, wrong DLL version?\n");
            errorLog.write("Physics SDK version: ", NX_SDK_VERSION_MAJOR, ".", NX_SDK_VERSION_MINOR, ".",
                           NX_SDK_VERSION_BUGFIX, "\n");
            errorLog.write("Physics header version: ", physicsSdkHeaderVersion, "\n");
            return false;
        }
        // The SDK gets its parameters before a scene exists, so the first shapes are already
        // created with this skin width.
        world.sdk->setParameter(NX_SKIN_WIDTH, physicsSettings.skinWidth);
        world.sdk->setParameter(NX_CONTINUOUS_CD, 0.0f);
        world.sdk->setParameter(NX_CCD_EPSILON, 1e-6f);
        // Meshes hand their cooked collision meshes back to this SDK when
        // they are freed.
        Mesh::physicsSdk = &physicsSdk;
    }
    if (!world.controllers)
        world.controllers = NxCreateControllerManager(&nvxAllocator);
    // createScene uses world.sdk, so it can only follow the SDK creation above.
    if (!world.scene && !createScene())
        return false;

    if (!world.cookingReady) {
        world.cooking = NxGetCookingLib(physicsCookingHeaderVersion);
        if (!world.cooking || !world.cooking->NxInitCooking(&nvxAllocator, &nvxLog)) {
            // Cleared so that shutdownPhysics does not close a library that was never initialised.
            world.cooking = nullptr;
            errorLog.write("cooking failed to initialize\n");
            return false;
        }
        NxCookingParams params;
        params.targetPlatform = 0;
        // The skin width for cooking is fixed here and does not follow the phys.skin.width
        // variable.
        params.skinWidth = 0.05f;
        params.hintCollisionSpeed = true;
        world.cooking->NxSetCookingParams(params);
        world.cookingReady = true;
        debugLog.write("Physics SDK created successfuly\n");
    }
    // A package recorded with APEX holds its start-up files before this
    // marker; without APEX they are skipped.
    skipToArchiveMarker("APEX_INIT");
    // Reached only when the cooking library is ready and a scene exists; the failures above have
    // returned false.
    return true;
}

// Works by exception: it switches listed pairs off and leaves the others as the scene has them.
// The order matters only at the end, where a pair switched off by a loop is switched on again.
void setupCollisionGroups(NxScene& scene, std::uint32_t apex) {
    constexpr std::uint16_t object = NVX_OBJECT_GROUP, player = NVX_PLAYER_GROUP, npc = NVX_NPC_GROUP,
                            thrown = NVX_THROWN_OBJECT_GROUP, ragdoll = NVX_RAGDOLL_GROUP,
                            item = NVX_ITEM_GROUP, characterBlocker = NVX_CHARACTER_BLOCKER_GROUP,
                            npcBlocker = NVX_NPC_BLOCKER_GROUP, visBlocker = NVX_VIS_BLOCKER_GROUP,
                            bulletBlocker = NVX_BULLET_BLOCKER_GROUP,
                            playerBlocker = NVX_PLAYER_BLOCKER_GROUP, arrow = NVX_ARROW_GROUP,
                            particle = NVX_PARTICLE_GROUP, ghost = NVX_GHOST_GROUP,
                            emitters = NVX_APEX_EMITTERS_GROUP, weapon = NVX_APEX_WEAPON_GROUP,
                            wind = NVX_APEX_WIND_GROUP, footstep = NVX_FOOTSTEP_FF_GROUP,
                            flutter = NX_APEX_WIND_FLUTTER_GROUP, apexBlocker = NVX_APEX_BLOCKER_GROUP,
                            sphEmitters = NVX_APEX_SPH_EMITTERS_GROUP;
    // Each pair stands once, under just one of its two groups. For example, ragdoll against player
    // is in the ragdoll row only, so look in both rows before adding a pair.
    static const GroupPairs pairs[] = {
        {arrow, {characterBlocker, npcBlocker, arrow, playerBlocker}},
        {thrown, {characterBlocker, npcBlocker, thrown, player, playerBlocker}},
        {object, {characterBlocker, npcBlocker, playerBlocker}},
        {ghost, {characterBlocker, npcBlocker, playerBlocker}},
        {ragdoll, {characterBlocker, npcBlocker, playerBlocker, npc, player, item}},
        {item, {characterBlocker, npcBlocker, playerBlocker}},
        {particle, {particle, arrow, characterBlocker, npcBlocker, thrown, player, playerBlocker}},
        {npc, {item, ghost}},
        {player, {item, ghost}},
    };
    for (const GroupPairs& row : pairs)
        for (std::uint16_t other : row.others)
            scene.setGroupCollisionFlag(row.group, other, false);
    // Without APEX its groups keep the scene's flags, and the second table is not applied.
    if (apex == 0)
        return;
    static const GroupPairs apexPairs[] = {
        {apexBlocker, {arrow, thrown, object, ghost, ragdoll, item, particle}},
        {emitters,
         {emitters, characterBlocker, npcBlocker, playerBlocker, visBlocker, bulletBlocker, player}},
        {sphEmitters,
         {emitters, characterBlocker, npcBlocker, playerBlocker, visBlocker, bulletBlocker, player}},
        {weapon, {weapon, characterBlocker, npcBlocker, playerBlocker, visBlocker, bulletBlocker}},
        {wind,
         {wind, characterBlocker, npcBlocker, playerBlocker, visBlocker, bulletBlocker, player, thrown,
          particle, arrow, ragdoll, object, ghost, item, apexBlocker}},
        {footstep,
         {footstep, characterBlocker, npcBlocker, playerBlocker, visBlocker, bulletBlocker, player, thrown,
          particle, arrow, ragdoll, object, ghost, item}},
    };
    for (const GroupPairs& row : apexPairs)
        for (std::uint16_t other : row.others)
            scene.setGroupCollisionFlag(row.group, other, false);
    // Switches the flutter group off against all 32 shape groups, itself included.
    for (std::uint16_t g = 0; g < 32; ++g)
        scene.setGroupCollisionFlag(flutter, g, false);
    // No row above disables this pair or the two footstep pairs below; they are switched on
    // explicitly.
    scene.setGroupCollisionFlag(wind, emitters, true);
    scene.setGroupCollisionFlag(footstep, emitters, true);
    scene.setGroupCollisionFlag(footstep, weapon, true);
    // Has to come after the loop over the 32 groups, which has just switched this pair off. It is
    // the one pair of the flutter group that stays on.
    scene.setGroupCollisionFlag(flutter, emitters, true);
}

void bindPhysicsVisualization() {
    if (!world.sdk)
        return;
    // The setting applied here is remembered, so fetchPhysicsResults calls this again only after
    // the debug setting changes.
    applyPhysicsVisualization(*world.sdk, physicsSettings.debug);
    world.lastDebug = physicsSettings.debug;
}

void stepPhysics(float dt) {
    // A zero or negative time changes nothing: the step history stays as it is and no simulation
    // is started.
    if (dt <= 0.0f)
        return;
    // The index moves before the write, so it points at the newest length, which
    // getLastPhysicsStep reads. After slot 9 it wraps to 0.
    world.ringIndex = (world.ringIndex + 1) % 10;
    world.ring[world.ringIndex] = dt;
    float sum = 0.0f;
    for (float length : world.ring)
        sum += length;
    // Always a tenth of the sum, even before ten steps were taken: after a first step of 0.02 the
    // average is 0.002. Summing anew each time keeps rounding errors from building up.
    world.average = sum * 0.1f;
    bindStepVariables();

    Vector4 origin;
    // The hook is called only when test rays are wanted. It fills origin, and a false result skips
    // the rays.
    if (physicsSettings.rayTest > 0 && physicsServices.playerPosition &&
        physicsServices.playerPosition(origin)) {
        origin.y += 15.0f;
        for (unsigned i = 0; i < physicsSettings.rayTest; ++i) {
            // Three numbers are drawn before the test below, so the shared random sequence
            // advances equally whether or not a ray is cast.
            float u1 = globalRandom.nextFloat();
            float u2 = globalRandom.nextFloat();
            float u3 = globalRandom.nextFloat();
            if (!world.scene || !physicsSettings.raytracing)
                continue;
            NxRay ray;
            ray.orig = NxVec3(origin.x, origin.y, origin.z);
            // Maps a draw from the range 0 to 1 onto -1 to 1, so 0.75 becomes 0.5. The last draw
            // supplies x and the first supplies z.
            ray.dir = NxVec3(2.0f * u3 - 1.0f, 2.0f * u2 - 1.0f, 2.0f * u1 - 1.0f);
            NxRaycastHit hit;
            // Groups 1, 3, 4, 5, 7, 9, 10, 12 and 19; the hit is not used.
            world.scene->raycastClosestShape(ray, NX_ALL_SHAPES, hit, 0x816BA, 3.4028235e38f, 0x17);
        }
    }
    // The step history and the test rays come before this return, so they go on while phys.update
    // is off. No simulation is started then, and pending is not set.
    if (!physicsSettings.update || !world.scene)
        return;
    // The first step only takes note of the width, since initPhysics handed it to the SDK. Later
    // steps set the parameter once per change.
    if (!world.skinWidthApplied) {
        world.appliedSkinWidth = physicsSettings.skinWidth;
        world.skinWidthApplied = true;
    } else if (physicsSettings.skinWidth != world.appliedSkinWidth) {
        world.appliedSkinWidth = physicsSettings.skinWidth;
        world.sdk->setParameter(NX_SKIN_WIDTH, world.appliedSkinWidth);
    }
    // Set again on each step, so a gravity change from the console acts from the next step on.
    world.scene->setGravity(
        NxVec3(physicsSettings.gravityX, physicsSettings.gravityY, physicsSettings.gravityZ));
    // Only one of the two paths may start the simulation. fetchPhysicsResults makes the same
    // choice, so a step started through APEX is also collected through it.
    if (apexScene()) {
        simulateApex(dt);
        world.pending = true;
    } else {
        world.scene->simulate(dt);
        world.pending = true;
        // Sends the buffered commands off, so that the simulation can run while the caller does
        // other work.
        world.scene->flushStream();
    }
    if (physicsServices.updateWorldEffects)
        physicsServices.updateWorldEffects(dt);
}

void fetchPhysicsResults() {
    if (physicsSettings.update && world.scene) {
        // Without a started simulation there is nothing to fetch, but the controllers and footstep
        // fields below are still updated.
        if (world.pending) {
            // Cleared before the fetch, so contact and trigger handlers called inside it already
            // see no pending simulation.
            world.pending = false;
            std::uint32_t error = 0;
            // The plain scene path blocks until the rigid bodies are finished. An error number is
            // logged, and the rest of the function still runs.
            if (apexScene())
                fetchApexResults(&error);
            else
                world.scene->fetchResults(NX_RIGID_BODY_FINISHED, true, &error);
            if (error != 0)
                errorLog.write("Physics fetchResults error #", error, "\n");
        }
        // Done after the fetch, so the controllers work with the new actor positions.
        if (physicsSettings.updateControllers && world.controllers)
            world.controllers->updateControllers();
        if (apexSdk())
            resetFootstepForceFields();
    }
    // Checked outside the block above, so a change is noticed even while phys.update is off. It
    // also comes after the fetch, when no step started here is still waiting to be collected.
    if (physicsSettings.debug != world.lastDebug) {
        // Stored here too because bindPhysicsVisualization returns early without an SDK, and the
        // change would otherwise be noticed again on each call.
        world.lastDebug = physicsSettings.debug;
        bindPhysicsVisualization();
    }
}

void shutdownPhysics() {
    releasePhysicsDebugData();
    // A scene that is not writable is still simulating, so the results are collected before things
    // are released.
    if (world.scene && !world.scene->isWritable())
        fetchPhysicsResults();
    // From here on, users go before what they use: force fields, then APEX, controllers, scene and
    // finally the SDK.
    releaseFootstepForceFields();
    shutdownApex();
    if (world.controllers) {
        NxReleaseControllerManager(world.controllers);
        world.controllers = nullptr;
    }
    if (world.scene) {
        // Needs the scene, so it has to run before releaseScene.
        releasePhysicsMaterials();
        NxActor** actors = world.scene->getActors();
        std::uint32_t count = world.scene->getNbActors();
        // The scene releases every actor: the nodes forget theirs first.
        for (std::uint32_t i = 0; i < count; ++i) {
            ActorUserData* data = getActorUserData(actors[i]);
            // An actor may have no user data, or its node may already be gone, so both are tested
            // before the node is told.
            if (data && data->node.isValid())
                data->node.get()->detachActor();
        }
        world.scene->shutdownWorkerThreads();
        world.sdk->releaseScene(*world.scene);
        world.scene = nullptr;
    }
    if (world.sdk) {
        // The pointer is non-null only if the library was initialised, because initPhysics clears
        // it on failure.
        if (world.cooking)
            world.cooking->NxCloseCooking();
        world.sdk->release();
        world.sdk = nullptr;
    }
    // Also drops the compartment pointers, which died with the scene, and clears cookingReady, so
    // the next initPhysics builds all parts again.
    world = World();
}

// Returns 0 until the first step with a positive time.
float getLastPhysicsStep() {
    return world.ring[world.ringIndex];
}

float getAveragePhysicsStep() {
    return world.average;
}

// Applies changed frequency and iteration options to the running scene, with the same formula
// createScene uses at the start.
void setPhysicsTiming() {
    if (world.scene)
        world.scene->setTiming(1.0f / physxOptions.maxFrequency, physxOptions.maxIterations,
                               NX_TIMESTEP_FIXED);
}

void createPhysicsMaterials() {
    if (!world.scene)
        return;
    // This material belongs to the scene, so it is changed in place and not created. Actors and
    // shapes that name no other material get its values.
    world.materials[0] = world.scene->getMaterialFromIndex(0);
    world.materials[0]->setRestitution(physicsSettings.restitution);
    world.materials[0]->setStaticFriction(physicsSettings.staticFriction);
    world.materials[0]->setDynamicFriction(physicsSettings.dynamicFriction);
    // Type n uses table row n - 1 and is stored in slot n, so type 5 takes row 4. A second call
    // needs releasePhysicsMaterials first, because it overwrites the twelve pointers.
    for (int type = 1; type <= 12; ++type) {
        const MaterialRow& row = materialTable[type - 1];
        NxMaterialDesc desc;
        desc.dynamicFriction = row.dynamicFriction;
        desc.staticFriction = row.staticFriction;
        desc.restitution = row.restitution;
        desc.dynamicFrictionV = 0.0f;
        desc.staticFrictionV = 0.0f;
        desc.dirOfAnisotropy = NxVec3(1.0f, 0.0f, 0.0f);
        desc.flags = 0;
        desc.frictionCombineMode = row.frictionMode;
        desc.restitutionCombineMode = row.restitutionMode;
        world.materials[type] = world.scene->createMaterial(desc);
    }
}

void releasePhysicsMaterials() {
    // Starts at 1 because material 0 belongs to the scene and must not be released. Its pointer is
    // still cleared below with the others.
    for (int type = 1; type <= 12; ++type)
        if (world.scene && world.materials[type])
            world.scene->releaseMaterial(*world.materials[type]);
    std::fill(std::begin(world.materials), std::end(world.materials), nullptr);
}

// Type 1 gives 0.6 from the first row. Types outside 1 to 12, such as 0 or 13, get 0.1.
float getMaterialLinearDamping(std::int16_t type) {
    return type >= 1 && type <= 12 ? materialTable[type - 1].linearDamping : 0.1f;
}

// Works like the linear lookup, but types outside the table get no angular damping.
float getMaterialAngularDamping(std::int16_t type) {
    return type >= 1 && type <= 12 ? materialTable[type - 1].angularDamping : 0.0f;
}

NxActor* createActor(NxActorDesc& desc) {
    if (!world.scene) {
        errorLog.write("Physics: scene not valid\n");
        return nullptr;
    }
    // Mode 0 leaves the compartment chosen by the caller. Other modes can replace it, but only for
    // actors with a body.
    std::uint32_t mode = physxOptions.dynamicsCompartment;
    if (mode != 0) {
        static bool bound = false;
        if (!bound) {
            bound = true;
            bindConsoleVariable("phys.forceSim", &physxOptions.dynamicsCompartment);
        }
        if (desc.body) {
            bool a = world.alternation;
            NxCompartment* software = world.compartments[1];
            NxCompartment* hardware = world.compartments[2];
            switch (mode) {
            case 1:
                desc.compartment = nullptr;
                break;
            case 2:
                desc.compartment = software;
                break;
            case 3:
                desc.compartment = hardware;
                break;
            case 4:
                // Slot 0 is null, so mode 4 puts actors by turns into the software compartment and
                // the main scene. Mode 5 does the same with the hardware one, and mode 6 switches
                // between the two compartments.
                desc.compartment = a ? software : world.compartments[0];
                break;
            case 5:
                desc.compartment = a ? hardware : world.compartments[0];
                break;
            case 6:
                desc.compartment = a ? software : hardware;
                break;
            default:
                break;
            }
        }
        // Flips on each call in a non-zero mode, with or without a body. In mode 4 a dynamic, a
        // static and another dynamic actor therefore put both dynamic ones into the software
        // compartment.
        world.alternation = !world.alternation;
    }
    // An invalid descriptor is only logged. The creation is still tried, and the SDK's answer
    // decides what is returned, so callers must expect null.
    if (desc.body && !desc.body->isValid())
        errorLog.write(" - body descriptor is invalid\n");
    if (!desc.isValid())
        errorLog.write(" - actor descriptor is invalid\n");
    NxActor* actor = world.scene->createActor(desc);
    if (!actor)
        errorLog.write("Physics: actor creation failed!\n");
    return actor;
}

void releaseActor(NxActor* actor) {
    if (!world.scene || !actor)
        return;
    world.scene->releaseActor(*actor);
    // Controllers cache the geometry around them, so they have to be told once an actor is gone.
    notifyControllersSceneChanged();
}

void notifyControllersSceneChanged() {
    if (!world.controllers)
        return;
    for (std::uint32_t i = 0; i < world.controllers->getNbControllers(); ++i)
        world.controllers->getController(i)->reportSceneChanged();
}

// Returns null when there is no scene or the SDK refuses the descriptor; both cases are logged.
NxJoint* createJoint(const NxJointDesc& desc) {
    if (!world.scene) {
        errorLog.write("Physics: scene not valid\n");
        return nullptr;
    }
    NxJoint* joint = world.scene->createJoint(desc);
    if (!joint)
        errorLog.write("Physics: joint creation failed!\n");
    return joint;
}

void releaseJoint(NxJoint* joint) {
    // Does nothing for a null joint or once the scene is gone, so late releases after a shutdown
    // do no harm.
    if (world.scene && joint)
        world.scene->releaseJoint(*joint);
}

// Meshes keep a pointer to this function and not to the SDK, so they see null after a shutdown.
NxPhysicsSDK* physicsSdk() {
    return world.sdk;
}
NxScene* physicsScene() {
    return world.scene;
}
NxControllerManager* physicsControllerManager() {
    return world.controllers;
}
NxCookingInterface* physicsCooking() {
    return world.cookingReady ? world.cooking : nullptr;
}
NxCompartment* physicsFluidCompartment() {
    return world.fluidCompartment;
}

NxCompartment* physicsSphFluidCompartment() {
    return world.sphFluidCompartment;
}

// Indexes outside 0 to 2 give null, and so does 0, whose slot is never filled.
NxCompartment* physicsCompartment(int index) {
    return index >= 0 && index < 3 ? world.compartments[index] : nullptr;
}
// Accepts 0 for the scene's default material and 1 to 12 for the table types.
NxMaterial* physicsMaterial(int type) {
    return type >= 0 && type < 13 ? world.materials[type] : nullptr;
}
bool isPhysicsSimulationPending() {
    return world.pending;
}

} // namespace zv
