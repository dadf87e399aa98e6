// The NPC's frame: its update (trail, contact damage, weapon, melee strike,
// shell shock, the dead body's moans), how the body follows its agent, and
// its stances and firing origins.
#include "character/NPC.h"

#include <algorithm>
#include <cmath>

#include "ai/AiBrain.h"
#include "ai/AiConfig.h"
#include "character/AnimStateNames.h"
#include "character/RagdollObject.h"
#include "core/Random.h"
#include "effects/Impacts.h"
#include "effects/PSystem.h"
#include "physics/CollisionGroups.h"
#include "physics/PhysicsNode.h"
#include "physics/Raycast.h"
#include "render/RenderGlobals.h"
#include "weapon/NPCWeapon.h"

namespace zv {

namespace {

constexpr float eyeDropStanding = 0.7f;
// Smaller than the standing value because a prone body is a quarter as high; crouching uses the
// standing one.
constexpr float eyeDropProne = 0.35f;
// cos 15 degrees: the steepest ground prone is allowed on.
constexpr float proneGroundNormal = 0.9659f;
// cos 30 degrees: how far the body lags behind its agent when it turns in
// place.
constexpr float turnLagCosine = 0.866f;

Vector4 flat(const Vector4& v) {
    return {v.x, 0.0f, v.z, 0.0f};
}

// The rotation of m made upright: y up, the horizontal part of its forward
// axis as z; no translation.
Matrix4 uprightRotation(const Matrix4& m) {
    // A forward axis that points straight up or down has no horizontal part to normalize, so +z
    // stands in.
    Vector4 f = flat(Vector4(m.M[8], m.M[9], m.M[10], 0.0f));
    if (f.lengthSquared() < 1e-12f)
        f = Vector4(0.0f, 0.0f, 1.0f, 0.0f);
    f.normalize();
    Matrix4 r;
    // The x axis is y cross z, which keeps the matrix a pure rotation: for f = (1, 0, 0) it is (0,
    // 0, -1).
    r.M[0] = f.z, r.M[1] = 0.0f, r.M[2] = -f.x, r.M[3] = 0.0f;
    r.M[4] = 0.0f, r.M[5] = 1.0f, r.M[6] = 0.0f, r.M[7] = 0.0f;
    r.M[8] = f.x, r.M[9] = 0.0f, r.M[10] = f.z, r.M[11] = 0.0f;
    r.M[12] = r.M[13] = r.M[14] = 0.0f;
    r.M[15] = 1.0f;
    return r;
}

// Positive degrees turn +z toward +x: (0, 0, 1) by 90 becomes (1, 0, 0). The callers' signs rely
// on this.
Vector4 rotateY(const Vector4& v, float degrees) {
    const float a = degrees * 3.14159265f / 180.0f;
    const float c = std::cos(a), s = std::sin(a);
    return {c * v.x + s * v.z, v.y, -s * v.x + c * v.z, 0.0f};
}

} // namespace

Vector4 meleeStrikeDirection(const Vector4& npcPosition, const Vector4& enemyPosition) {
    Vector4 d = enemyPosition - npcPosition;
    d.w = 0.0f;
    // Not normalized, so the push grows with distance: two units apart gives a length of 100.
    return d * 50.0f;
}

Vector4 turnBodyTowardAgent(const Vector4& agentForward, const Vector4& bodyForward) {
    Vector4 a = flat(agentForward), b = flat(bodyForward);
    const float agentLength = a.length();
    if (agentLength < 1e-6f)
        return b.lengthSquared() > 1e-12f ? b.normalized() : Vector4(0.0f, 0.0f, 1.0f, 0.0f);
    a = a * (1.0f / agentLength);
    const float bodyLength = b.length();
    if (bodyLength > 1e-6f) {
        b = b * (1.0f / bodyLength);
        if (a.x * b.x + a.z * b.z >= turnLagCosine)
            return b;
    }
    // Thirty degrees off the agent's heading, on the side the body was.
    const bool bodyLeft = b.z * a.x - a.z * b.x > 0.0f;
    return rotateY(a, bodyLeft ? -30.0f : 30.0f);
}

// The base update runs first, and the rest needs an animation logic and a pose. A dead NPC takes
// the branch for bodies and returns, so trail, weapon and strike stop with it.
void NPC::update(float dt) {
    frameSeconds = dt;
    AnimatedCharacter::update(dt);
    if (animLogic.isNull() || getPose().isNull())
        return;
    if (isDead()) {
        if (deathTimer >= nextMoanTime && detailLevel == 0) {
            playVoice("Moan", false, false, 0.0f, false);
            // The next moan comes 10 to 25 seconds after this one.
            nextMoanTime = deathTimer + 10.0f + 15.0f * globalRandom.nextFloat();
        }
        if (deathTimer > 1.5f && !settled)
            settleWounded();
        if (deathTimer > corpseTime) {
            // The body leaves the level either way; a ragdoll takes its place just when a nearby
            // body lies within 60 degrees of the camera's view axis (cosine above 0.5).
            if (detailLevel < 2) {
                if (const Matrix4* camera = getCameraMatrix()) {
                    const Vector4 eye(camera->M[12], camera->M[13], camera->M[14], 1.0f);
                    Vector4 to = getPosition() - eye;
                    to.w = 0.0f;
                    to.normalize();
                    // The camera looks along minus its third axis.
                    if (-(to.x * camera->M[8] + to.y * camera->M[9] + to.z * camera->M[10]) > 0.5f)
                        createRagdoll(Vector4());
                }
            }
            setLifetime(0.0f);
        }
        return;
    }
    if (trailEffect.isValid()) {
        // A loaded system waits inactive; a one-shot one stops when done.
        if (!trailEffect->active || trailEffect->isFinished())
            trailEffect->activate();
        const bool placeable = headBone || getPose().isValid();
        // The first emission comes from the body, not from where the system
        // was made.
        if (placeable && !trailPlaced) {
            trailEffect->setTransform(getModelBase());
            trailPlaced = true;
        }
        if (horizontalSpeed > 15.0f)
            trailEffect->update(dt, true);
        if (placeable)
            trailEffect->moveTo(getModelBase());
    }
    const Ref<AiEntity>& agent = getAiEntity();
    // Contact damage for this frame alone, which getFrameMovement hands out: speed 10,
    // contactDamage 2 and a frame of 0.02 give 0.4.
    frameContactDamage = (agent.isValid() ? agent->getSpeed() : 0.0f) * description.contactDamage * dt;
    // The weapons go with the hands every frame, so that a reload or a cock
    // is heard where the character stands, not where it last fired.
    placeWeapons();
    if (currentWeapon.isValid())
        currentWeapon->update(dt);
    if (deathStepCounter != 0) {
        // Zero means no step is pending. A count set to 1 reaches 4 on the third update, and
        // deathStep is called then.
        ++deathStepCounter;
        if (deathStepCounter > 3)
            deathStep();
    }
    if (meleeArmed && meleeTimer > 0.0f) {
        meleeTimer -= dt;
        if (meleeTimer <= 0.0f) {
            // Timer and flag are put back before the strike lands, so whatever the blow sets off
            // finds no strike pending and one order gives one blow.
            meleeTimer = description.meleeTimeToImpact;
            meleeArmed = false;
            resolveMeleeStrike();
        }
    }
    if (shellShockTimer > 0.0f) {
        shellShockTimer -= dt;
        // The frame that takes the timer below zero drops both weapon props; a timer at its
        // initial -1 does not run.
        if (shellShockTimer < 0.0f) {
            dropProp(primaryProp, Vector4());
            dropProp(secondaryProp, Vector4());
        }
    }
}

// Reach is checked when the timer runs out, not when the strike began, so an enemy who stepped
// away is missed. A MeleeDistance of 1.5 reaches up to 1.8, measured on the ground plane.
void NPC::resolveMeleeStrike() {
    if (brain.isNull() || brain->getCurrentAction().isNull())
        return;
    const Ref<Object> enemy = brain->enemy;
    if (enemy.isNull() || !brain->getConfig().isValid())
        return;
    const float reach = 1.2f * brain->getConfig()->MeleeDistance;
    const Vector4 me = getPosition(), them = enemy->getPosition();
    const float dx = them.x - me.x, dz = them.z - me.z;
    if (std::sqrt(dx * dx + dz * dz) >= reach)
        return;
    DamageInfo strike;
    strike.type = damageMelee;
    strike.amount = description.meleeDamage;
    strike.sourcePosition = me;
    strike.hitPoint = them;
    strike.direction = meleeStrikeDirection(me, them);
    strike.attacker = this;
    std::uint16_t teams = 0;
    getAiTeams(teams);
    strike.attackerTeams = teams;
    DamageResult result;
    enemy->applyDamage(strike, &result);
    pmaterial::playSmack(me);
}

// The agent leads and the body follows: the position is not set here but left in displacement, as
// the gap to the agent plus the clip's root motion. A dead body or an inactive agent keeps its
// last heading.
void NPC::pullTransformFromAgent() {
    const Ref<AiEntity>& agent = getAiEntity();
    if (agent.isNull() || !agent->isActive() || isDead())
        return;
    const Matrix4& a = agent->getTransform();
    agentMatrix = a;
    Matrix4 r = a;
    r.M[12] = r.M[13] = r.M[14] = 0.0f;
    const Vector4 previous = getPosition();
    displacement = Vector4(a.M[12] - previous.x, a.M[13] - previous.y, a.M[14] - previous.z, 0.0f);
    if (turnsInPlace && stance == 0 && !agent->isMoving()) {
        const Vector4 body(orientation.M[8], orientation.M[9], orientation.M[10], 0.0f);
        const Vector4 f = turnInPlace(Vector4(r.M[8], r.M[9], r.M[10], 0.0f), body);
        Matrix4 turned;
        turned.M[0] = f.z, turned.M[1] = 0.0f, turned.M[2] = -f.x;
        turned.M[8] = f.x, turned.M[9] = 0.0f, turned.M[10] = f.z;
        orientation = turned;
    } else {
        orientation = uprightRotation(r);
        // Leaving the standing, unmoving case drops a half-played turn, so it does not resume when
        // the NPC stops again.
        turnInPlaceLeft = 0.0f;
    }
    // The eye's rotation relative to the body.
    Matrix4 bodyT = orientation;
    // For a rotation the transpose is the inverse, so the product is the agent's rotation seen
    // from the body: its pitch, and up to 30 degrees of heading while the body lags.
    bodyT.transpose();
    Matrix4 eye;
    Matrix4::multiply(eye, bodyT, r);
    eye.M[3] = eye.M[7] = eye.M[11] = 0.0f;
    // Only the rotation: the eye keeps its offset in the body, which the
    // stance sets.
    for (int i : {12, 13, 14, 15})
        eye.M[i] = viewSway.eyeMatrix.M[i];
    viewSway.eyeMatrix = eye;
    displacement = displacement + getRootMotionDelta();
    displacement.w = 0.0f;
    if (animLogic.isValid())
        animLogic->setStareTarget(Vector4(eye.M[8], eye.M[9], eye.M[10], 0.0f));
}

Vector4 NPC::turnInPlace(const Vector4& agentForward, const Vector4& bodyForward) {
    Vector4 a = flat(agentForward), b = flat(bodyForward);
    if (a.lengthSquared() < 1e-12f || b.lengthSquared() < 1e-12f)
        return turnBodyTowardAgent(agentForward, bodyForward);
    a.normalize();
    b.normalize();
    // Positive: the agent's heading lies to the body's left.
    const float left = a.x * b.z - a.z * b.x;
    const float angle = std::atan2(left, a.x * b.x + a.z * b.z);
    // A new step starts just when none is playing. If the clip cannot be played the time stays 0,
    // and the final clamp still drags the body along 30 degrees behind.
    if (turnInPlaceLeft <= 0.0f && a.x * b.x + a.z * b.z < turnLagCosine && animLogic.isValid()) {
        AnimState* step =
            animLogic->playState(left > 0.0f ? animstate::turnLeft : animstate::turnRight, false);
        if (step && step->animator.isValid())
            turnInPlaceLeft = std::max(step->animator->getDuration(), 0.05f);
    }
    if (turnInPlaceLeft > 0.0f) {
        // Round onto the agent's heading by the end of the clip.
        const float share = std::min(1.0f, frameSeconds / turnInPlaceLeft);
        turnInPlaceLeft -= frameSeconds;
        if (turnInPlaceLeft <= 0.0f) {
            turnInPlaceLeft = 0.0f;
            b = a;
        } else {
            b = rotateY(b, angle * share * 180.0f / 3.14159265f);
        }
    }
    // The clamp applies during a clip too: if the agent spins 90 degrees at once, the body is 30
    // degrees behind it in the same frame.
    return turnBodyTowardAgent(a, b);
}

bool NPC::hasStanceChanged(std::int32_t* current) const {
    if (current)
        *current = stance;
    return stance != acknowledgedStance;
}

bool NPC::canTakeStance(std::int32_t wanted) const {
    if (wanted == 0)
        return true;
    if (wanted == 1)
        return immersion <= 0.5f && description.ducks;
    if (wanted != 2 || immersion > 0.1f || !description.goesProne || guyDesc.isNull())
        return false;
    Vector4 e = guyDesc->boundsMax - guyDesc->boundsMin;
    const float standingHeight = e.y;
    e.y *= 0.25f;
    e.z *= 4.0f;
    Matrix4 pose = getTransform();
    // Lowers the box so that its underside stays at the feet of a standing body: at height 1.8 it
    // is 0.45 high and drops 0.675, and 0.675 + 0.225 is the old half height 0.9.
    pose.M[13] -= 0.5f * (standingHeight - e.y);
    NxBox box;
    makeOrientedBox(box, e * 0.5f, pose);
    NxShape* shapes[16] = {};
    const std::uint32_t count = overlapBoxShapes(box, shapes, 16, 178u, NX_ALL_SHAPES);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!shapes[i])
            continue;
        const ActorUserData* data = getActorUserData(&shapes[i]->getActor());
        const Object* owner = data ? data->owner.lock().get() : nullptr;
        // Just shapes owned by another object block the stance; the NPC's own and ownerless ones
        // are passed over.
        if (owner && owner != this)
            return false;
    }
    NxRaycastHit hit;
    const Vector4 p = getPosition();
    if (raycastClosestShape(hit, Ray(p, Vector4(0.0f, -1.0f, 0.0f, 0.0f)), 10u, NX_RAYCAST_NORMAL | NX_RAYCAST_IMPACT,
                            NX_STATIC_SHAPES))
        return hit.worldNormal.y >= proneGroundNormal;
    return true;
}

// A stance that cannot be taken falls to the next higher one: prone becomes crouching, and
// crouching becomes standing. The return value is the stance actually reached, so callers should
// not assume the one they asked for.
std::int32_t NPC::setStance(std::int32_t requested) {
    if (requested > 2 || requested < 0 || requested == stance)
        return stance;
    if (guyDesc.isNull())
        return stance;
    Vector4 e = guyDesc->boundsMax - guyDesc->boundsMin;
    float eyeDrop = eyeDropStanding;
    std::int32_t result = 0;
    if (requested == 2 && canTakeStance(2)) {
        rotateShapes = true;
        e.y *= 0.25f;
        e.z *= 4.0f;
        eyeDrop = eyeDropProne;
        result = 2;
    } else if (requested >= 1 && canTakeStance(1)) {
        e.y *= 0.7f;
        result = 1;
    }
    if (result != 2)
        rotateShapes = false;
    if (result == stance)
        return stance;
    const Vector4 old = getControllerExtents();
    stance = result;
    setControllerExtents(Vector3(e.x * 0.5f, e.y * 0.5f, e.z * 0.5f));
    if (getController()) {
        Vector4 p = getPosition();
        // The position is the controller's centre, so it moves by the change in half height to
        // keep the feet in place: from 1.8 to 1.26 high it goes down by 0.27.
        p.y += e.y * 0.5f - old.y;
        setPosition(p);
    }
    // Relative to the centre: at height 1.8 the eye stands 0.9 - 0.7 = 0.2 above it, and prone
    // 0.225 - 0.35 = 0.125 below.
    viewSway.setEyeOffset(Vector3(0.0f, e.y * 0.5f - eyeDrop, 0.0f));
    return result;
}

// The stance is a parameter, so a caller can ask where shots would start before the NPC changes
// stance. The factors must match setStance: crouching at height 1.8 with an offset of 0.3 gives
// 1.26 - 0.3 = 0.96 above the model base, along the body's up axis.
Vector4 NPC::getFiringOrigin(std::int32_t index) const {
    float h = guyDesc.isValid() ? guyDesc->boundsMax.y - guyDesc->boundsMin.y : 0.0f;
    float offset = description.firingOffsetStand;
    if (index == 1) {
        h *= 0.7f;
        offset = description.firingOffsetCrouch;
    } else if (index == 2) {
        h *= 0.25f;
        offset = description.firingOffsetProne;
    }
    const Matrix4 base = getModelBase();
    const float up = h - offset;
    return Vector4(base.M[12] + orientation.M[4] * up, base.M[13] + orientation.M[5] * up,
                   base.M[14] + orientation.M[6] * up, 1.0f);
}

} // namespace zv
