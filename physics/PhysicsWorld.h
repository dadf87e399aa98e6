#pragma once
// The physics world.
//
// The program keeps exactly one physics world: the SDK, one scene, the
// character-controller manager, the cooking library, the compartment handles
// and the thirteen scene materials, as module globals behind free functions.
// Every level load starts it (zv::initPhysics), the world update steps it
// once per frame at its end (zv::stepPhysics), the post-frame pass fetches
// the results (zv::fetchPhysicsResults: contacts and triggers are delivered
// then), and level unload shuts it down (zv::shutdownPhysics). Between the
// step and the fetch the scene may be simulating on its own thread, and
// nothing may touch it.
//
// Physical material types double as the scene's material indices: 0 None,
// 1 Dirt, 2 Metal, 3 Wood, 4 Flesh, 5 Water, 6 Concrete, 7 Glass, 8 Cloth,
// 9 Silent, 10 Win, 11 Future, 12 Head.
//
// The "phys." console variables are bound here (see the .cpp); their values
// live in zv::physicsSettings and zv::physxOptions (core/Settings.h).
//
// Main thread only.

#include <cstdint>

#include "platform/PhysicsSdk.h"

namespace zv {

// The values behind the console variables bound at the first step.
struct PhysicsSettings {
    bool raytracing = true;        // "phys.raytracing": off, every ray cast answers false
    float minSeparation = -0.001f; // "phys.min.separation": nothing reads it
    float skinWidth = 0.01f;       // "phys.skin.width"
    float restitution = 0.1f;      // "phys.restitution": material 0, at start-up
    float staticFriction = 0.5f;   // "phys.static.frict": material 0, at start-up
    float dynamicFriction = 0.75f; // "phys.dynamic.frict": material 0, at start-up
    bool update = true;            // "phys.update": off, the step and fetch do nothing
    float gravityX = 0.0f;         // "phys.gravity.x"
    float gravityY = -32.15f;      // "phys.gravity.y"
    float gravityZ = 0.0f;         // "phys.gravity.z"
    bool updateControllers = true; // "phys.update.controllers"
    unsigned int rayTest = 0;      // "phys.raytest": random test rays per step
    bool debug = false;            // "phys.debug": the scene's debug geometry
};
extern PhysicsSettings physicsSettings;

// The header versions start-up asks the SDK and the cooking library for.
extern std::uint32_t physicsSdkHeaderVersion;
extern std::uint32_t physicsCookingHeaderVersion;

// Starts the world. True only when SDK, scene, controller manager and
// cooking are all ready; a start-up that failed part way is continued by the
// next call (what exists already is kept).
bool initPhysics();
void stepPhysics(float frameTime);
void fetchPhysicsResults();
// Releases everything; a later initPhysics starts afresh. Fetches first
// when a step is running.
void shutdownPhysics();

float getLastPhysicsStep();
// The mean of the last ten step lengths (steps not yet made count as 0).
float getAveragePhysicsStep();
// Applies "phys.maxFreq" and "phys.maxIter" to the scene's fixed stepping.
void setPhysicsTiming();

void createPhysicsMaterials();
void releasePhysicsMaterials();
float getMaterialLinearDamping(std::int16_t materialType);
float getMaterialAngularDamping(std::int16_t materialType);

NxActor* createActor(NxActorDesc& desc);
void releaseActor(NxActor* actor);
void notifyControllersSceneChanged();
NxJoint* createJoint(const NxJointDesc& desc);
void releaseJoint(NxJoint* joint);

// Disables the pairs of collision groups that never collide; with an APEX
// level above 0 also the APEX groups' pairs.
void setupCollisionGroups(NxScene& scene, std::uint32_t apexLevel);
// Sets the SDK's visualisation scale from "phys.debug".
void bindPhysicsVisualization();

// The world's objects; null while it is not started.
NxPhysicsSDK* physicsSdk();
NxScene* physicsScene();
NxControllerManager* physicsControllerManager();
NxCookingInterface* physicsCooking();
// Entry 0 is always null (the scene itself), 1 the software and 2 the
// hardware compartment when made; null for any other index.
NxCompartment* physicsCompartment(int index);
NxMaterial* physicsMaterial(int type);
// Made only with "UseApex" on (the SPH one only at level 1); null otherwise.
NxCompartment* physicsFluidCompartment();
NxCompartment* physicsSphFluidCompartment();
// A step was started and its results are not fetched yet.
bool isPhysicsSimulationPending();

} // namespace zv
