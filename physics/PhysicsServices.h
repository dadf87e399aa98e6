#pragma once
// What the physics module uses of subsystems built above it.
//
// The world, the level objects, the effects and the meshes all sit above the
// physics library and link it, so physics reaches them through this table,
// which their start-up fills. A hook left null is skipped (no player to cast
// test rays from, no world effect to advance, no mesh loader: mesh shapes in a
// record are then left out, each with an error line naming its mesh).

#include <cstdint>
#include <string>

#include "anim/PhysicsMesh.h"
#include "core/Ref.h"
#include "core/Vector.h"
#include "platform/PhysicsSdk.h"

namespace zv {

class Object;

struct PhysicsServices {
    // The position of the current level's player (w = 1); false without a
    // level or a player.
    bool (*playerPosition)(Vector4& position) = nullptr;
    // Advances the global world-effects particle effect by the step time.
    void (*updateWorldEffects)(float stepTime) = nullptr;
    // Reloads every cached particle effect from its file.
    void (*reloadParticleEffects)() = nullptr;
    // The mesh of that file from the mesh cache (buffers built, not quiet,
    // scale 1); null when it cannot be loaded.
    Ref<PhysicsMesh> (*loadMesh)(const std::string& name) = nullptr;

    // The level objects behind the actors (ActorUserData, physics/PhysicsNode.h).
    // The object's kind number (zv::ObjectKind).
    int (*objectKind)(Object& object) = nullptr;
    // PhysicsObject::onContact of the object that receives an actor's hits.
    void (*objectContact)(Object& receiver, NxContactPair& pair, std::uint32_t events) = nullptr;
    // TriggerObject::onEnter, onLeave and onStay of a trigger object.
    void (*triggerEnter)(Object& trigger, NxShape& other) = nullptr;
    void (*triggerLeave)(Object& trigger, NxShape& other) = nullptr;
    void (*triggerStay)(Object& trigger, NxShape& other) = nullptr;
};

extern PhysicsServices physicsServices;

} // namespace zv
