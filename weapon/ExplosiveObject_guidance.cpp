// The explosive's homing and motor.
//
// A homing explosive steers towards its target object (leading it by the
// description's per-axis factors of its velocity) or, without one, towards
// the shared target point its weapon may move; it goes off when it comes
// within the homing radius. The target is not owned: one that leaves the
// world leaves the explosive homing on the target point if it has one, or
// flying on ballistically.
//
// A propelled explosive throws off its casing pieces half way to ignition,
// then fires its motor: a thrust along its own axes and a lift, both
// accelerations, until the motor's stop time. Each phase starts only in the
// frame whose clock step crosses it, so an explosive armed late skips it.

#include <cmath>

#include "core/ConsoleVariable.h"
#include "effects/PEffect.h"
#include "physics/CollisionGroups.h"
#include "physics/PhysicsWorld.h"
#include "weapon/ExplosiveObject.h"

namespace zv {

void ExplosiveObject::updateGuidance(float dt) {
    Object* aimed = target.get();
    if (!desc.homing || (targetPoint.isNull() && !aimed) || desc.homingStartTimer > fuseClock)
        return;
    NxActor* actor = mNode.isValid() ? mNode->getActor() : nullptr;
    Vector4 aimPoint;
    if (aimed) {
        aimPoint = aimed->getPosition();
        const float step = getAveragePhysicsStep();
        auto* physical = dynamic_cast<PhysicsObject*>(aimed);
        if (actor && physical && physical->isPhysical() && physical->getPhysicsNode().isValid() && step > 0.001f) {
            Vector4 r = getPosition() - aimPoint;
            const NxVec3 own = actor->getLinearVelocity();
            Vector4 h(own.x, 0.0f, own.z, 0.0f);
            r.y = 0.0f;
            if (h.length() > 0.001f) {
                const float t = r.length() / h.length();
                const Vector4 velocity = physical->getPhysicsNode()->getDisplacement() / step;
                aimPoint.x += desc.targetLead.x * velocity.x * t;
                aimPoint.y += desc.targetLead.y * velocity.y * t;
                aimPoint.z += desc.targetLead.z * velocity.z * t;
            }
        }
    } else {
        aimPoint = *targetPoint;
    }
    const Vector4 d = aimPoint + homingOffset - getPosition();
    if (d.lengthSquared() <= desc.homingRadius * desc.homingRadius) {
        desc.fuse = 0.0f;
        return;
    }
    if (!actor || mNode.isNull())
        return;
    if (desc.drag > 0.0f) {
        const NxVec3 velocity = actor->getLinearVelocity();
        const Vector4 v(velocity.x, velocity.y, velocity.z, 0.0f);
        const float k = std::exp2(-dt / desc.drag);
        mNode->addForce({v * k - v, Vector4(), 0, NX_SMOOTH_VELOCITY_CHANGE}, false);
    }
    const float distance = d.length();
    // Right on the aim point there is no direction to pull in (and the pull
    // would be unbounded).
    if (!(distance > homingMinDistance))
        return;
    homingCommand.vector = d.normalized() * homingPullOf(desc.homingForce, distance);
    mNode->addForce(homingCommand, false);
}

float homingPullOf(float homingForce, float distance) {
    return homingForce * (0.2f / distance + 0.8f);
}

namespace {

float shellForce = 1.6f;

} // namespace

void ExplosiveObject::ejectCasing() {
    static const auto forceVariable = bindConsoleVariable("ma22.shell-force", &shellForce);
    const Vector4 centre = mInstance.isValid() ? mInstance->getWorldSphere().centre : getPosition();
    for (const Ref<MeshInstance>& casing : casingInstances) {
        if (casing.isNull() || casing->getMesh().isNull())
            continue;
        PhysicsNodeDesc body(1);
        body.setBodyKind(1);
        // The pieces start inside the shell (and the burst's other shells):
        // in a group that collides with the level but not with the player's
        // projectiles, the player or each other, nothing is shoved apart out
        // of the overlap and the shells keep their aimed flight.
        body.shapeGroup = NVX_PARTICLE_GROUP;
        Ref<MeshObject> piece = MeshObject::create(casing->getMesh()->getFileName(), 3, body);
        if (piece.isNull())
            continue;
        piece->setTransform(casing->world);
        piece->setLifetime(15.0f);
        piece->addToLevel();
        Vector4 push = casing->getWorldSphere().centre - centre;
        push.w = 0.0f;
        // A piece centred on the shell has no side to fly off to.
        if (push.lengthSquared() <= 1e-12f || piece->getPhysicsNode().isNull())
            continue;
        piece->getPhysicsNode()->addForce(
            {push.normalized() * shellForce, Vector4(0.0f, 1.0f, 0.0f, 0.0f), 2, NX_IMPULSE}, false);
    }
    casingInstances.clear();
}

void ExplosiveObject::updatePropulsion(float dt) {
    if (!desc.propelled)
        return;
    const float c = fuseClock;
    const float start = desc.propulsionStartTimer;
    const Vector4 position = getPosition();
    for (int i = 0; i < propulsionSoundPool.size(); ++i)
        if (propulsionSoundPool.at(i).isValid())
            propulsionSoundPool.at(i)->setPosition(position);
    if (propulsionEffect.isValid() && c - dt < start * 0.5f && start * 0.5f <= c)
        ejectCasing();
    if (propulsionEffect.isValid() && c - dt < start && start <= c) {
        propulsionSoundPool.playRandom();
        if (trailEffect.isValid())
            trailEffect->stopEmittingAll();
        spawnGluedParticles(*propulsionEffect);
    }
    if (start <= c && c <= desc.propulsionStopTimer && mNode.isValid() && mInstance.isValid()) {
        ForceCommand thrust = thrustCommand;
        thrust.vector.transform(mInstance->world);
        mNode->addForce(thrust, false);
        mNode->addForce(liftCommand, false);
    }
}

} // namespace zv
