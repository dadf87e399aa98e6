/*
 * Moves a character through the level and keeps its controller, physics node and AI agent in
 * agreement. init() builds a box controller and wraps its actor in a node; the controller owns
 * that actor and the node only borrows it, which decides the order of teardown. Each update()
 * rides the platform, turns gravity and velocity into a displacement, moves the player by the
 * controller and others by rays, then settles ground contact and friction. updateFromPhysics()
 * afterwards measures the velocity really reached. Placement goes through setPosition(), which
 * writes to controller, node and agent together and cancels any step being climbed.
 */
#include "character/Character.h"

#include <algorithm>
#include <cmath>

#include "ai/AiBrain.h"
#include "character/CharacterHitReport.h"
#include "core/ConsoleVariable.h"
#include "core/LogChannel.h"
#include "core/Random.h"
#include "core/Stream.h"
#include "physics/PhysicsNode.h"
#include "physics/PhysicsWorld.h"
#include "physics/Raycast.h"
#include "world/PlayerEvents.h"
#include "world/CharacterPlacements.h"
#include "world/Event.h"
#include "world/Level.h"
#include "world/PlatformObject.h"

namespace zv {

CharacterSettings characterSettings;

namespace {

constexpr float minusInfinity = -std::numeric_limits<float>::infinity();
constexpr std::uint32_t groupBit(int group) {
    return 1u << group;
}

bool stepBound = false;

NxExtendedVec3 extended(const Vector4& p) {
    return {p.x, p.y, p.z};
}

Vector4 yAxisRotated(const Matrix4& orientation, const Vector4& v) {
    // orientation holds the body's side, up and back axes in M[0-2], M[4-6]
    // and M[8-10] (as the transform does): a body-frame vector in world space
    // is those axes weighted by its components.
    return {orientation.M[0] * v.x + orientation.M[4] * v.y + orientation.M[8] * v.z,
            orientation.M[1] * v.x + orientation.M[5] * v.y + orientation.M[9] * v.z,
            orientation.M[2] * v.x + orientation.M[6] * v.y + orientation.M[10] * v.z, 0.0f};
}

} // namespace

void bindCharacterVariables() {
    static bool bound = false;
    if (bound)
        return;
    bound = true;
    static auto skin = bindConsoleVariable("char.skin", &characterSettings.skin);
    static auto move = bindConsoleVariable("character.move", &characterSettings.move);
    static auto playerSmooth = bindConsoleVariable("player.stepsmooth", &characterSettings.playerStepSmooth);
    static auto npcSmooth = bindConsoleVariable("npc.stepsmooth", &characterSettings.npcStepSmooth);
    static auto friction = bindConsoleVariable("player.frictionHL", &characterSettings.frictionHalfLife);
    static auto filter = bindConsoleVariable("character.vel.filter", &characterSettings.velocityFilter);
    static auto debug = bindConsoleVariable("debug.character", &characterSettings.debug);
    static auto push = bindConsoleVariable("character.push-coeff", &characterSettings.pushCoefficient);
}

Character::Character() {
    // Drawn in this order: the moan first, then the corpse time.
    nextMoanTime = 4.0f + 3.0f * globalRandom.nextFloat();
    corpseTime = 30.0f + 20.0f * globalRandom.nextFloat();
    mNode = Ref<PhysicsNode>();
}

Character::~Character() {
    // The node lets go of the actor first, because releasing the controller destroys that actor.
    // The hit report goes last, since the controller holds it as its callback.
    if (mNode.get())
        mNode->detachActor();
    if (controller) {
        if (NxControllerManager* manager = physicsControllerManager())
            manager->releaseController(*controller);
        controller = nullptr;
    }
    delete hitReport;
    hitReport = nullptr;
}

bool Character::handleEvent(Ref<Event> event, std::uint32_t type) {
    if (type == eventCharacterModifySpeed && event.isValid())
        if (auto* change = dynamic_cast<CharacterModifySpeedEvent*>(event.get()))
            speedFactor = change->value;
    // The base class sees the event even when the speed change was taken here.
    return PhysicsObject::handleEvent(event, type);
}

bool Character::init(const CharacterSetup& setup) {
    bindCharacterVariables();
    description = setup.description;
    Vector4 p = setup.placement.column(3);
    p.w = 1.0f;
    centreOffset = Vector4(0.0f, (setup.boundsMax.y - setup.boundsMin.y) * 0.5f - setup.boundsMin.y, 0.0f, 0.0f);
    // May raise p out of the ground, so it has to run before p is used for the controller and the
    // previous position.
    placeOnGround(p);
    orientation.setIdentity();
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 3; ++c)
            orientation.M[4 * row + c] = setup.placement.M[4 * row + c];
    Vector4 size = setup.boundsMax - setup.boundsMin;
    static auto shieldFlash = bindConsoleVariable("npc.shieldflash", &characterSettings.shieldFlash);
    // Characters without armour get no shield node, which is why update() tests for one before
    // running the flash.
    if (description.maxArmor != 0.0f)
        shield = Ref<ShieldNode>(new ShieldNode);
    hitReport = createHitReport();

    if (!stepBound) {
        // The first set-up ever made decides every controller's step offset.
        characterSettings.step = setup.stepHeight;
        static auto step = bindConsoleVariable("char.step", &characterSettings.step);
        stepBound = true;
    }
    NxBoxControllerDesc desc;
    desc.position = extended(p);
    // The controller takes half sizes: bounds 2 units high give an extent of 1.
    desc.extents = NxVec3(size.x * 0.5f, size.y * 0.5f, size.z * 0.5f);
    desc.slopeLimit = 0.5f; // cos 60 degrees
    desc.skinWidth = characterSettings.skin;
    desc.stepOffset = characterSettings.step;
    desc.callback = hitReport;
    desc.interactionFlag = NXIF_INTERACTION_INCLUDE;
    NxControllerManager* manager = physicsControllerManager();
    controller = manager ? manager->createController(physicsScene(), desc) : nullptr;
    // After a failure the controller is null and there is no node. Other methods test both before
    // use, and the destructor still frees the hit report.
    if (!controller || !controller->getActor()) {
        errorLog.write("Character controller failed to be created\n");
        controller = nullptr;
        return false;
    }
    controller->setCollision(true);
    controller->setInteraction(NXIF_INTERACTION_USE_FILTER);
    // Clears the collision groups that controller moves test against. Group 5 is the one this
    // character's own node joins below, so dropping it lets such characters pass through each
    // other.
    if (!description.collideWithCharacters)
        activeGroups &= ~(groupBit(4) | groupBit(5));
    if (!description.collideWithObstacles)
        activeGroups &= ~(groupBit(1) | groupBit(7));
    NxActor* actor = controller->getActor();
    actor->setDominanceGroup(0);
    for (std::uint32_t i = 0; i < actor->getNbShapes(); ++i)
        actor->getShapes()[i]->userData = nullptr;
    Ref<PhysicsNode> node = PhysicsNode::createFromActor(actor);
    if (node.get()) {
        mNode = node;
        mNode->setGroup(5);
        // The handle may not be set yet at this point; addToLevel() sets the owner again once it
        // is.
        if (mSelf.get())
            mNode->setOwner(WeakRef<Object>(mSelf.block()), WeakRef<Object>(mSelf.block()));
        // The body stays suspended until addToLevel() wakes it, so a character that is set up but
        // not placed takes no part in physics.
        mNode->suspend(true);
    }
    viewSway.setEyeOffset(Vector3(setup.eyeOffset.x, setup.eyeOffset.y, setup.eyeOffset.z));
    if (description.horseFeet)
        footsteps.addHorseGaits(true);
    bodySize = size;
    radius = 0.5f * size.length();
    // Without this start value the first velocity measurement would count the distance from the
    // old position as movement.
    mPreviousPosition = p;
    return true;
}

void Character::addToLevel() {
    // Read before the base call changes it, so that adding a character twice does not list it
    // twice in level->characters.
    const bool wasInLevel = isInLevel();
    PhysicsObject::addToLevel();
    if (mNode.get())
        mNode->suspend(false);
    if (mNode.get() && mSelf.get())
        mNode->setOwner(WeakRef<Object>(mSelf.block()), WeakRef<Object>(mSelf.block()));
    Level* level = currentLevelPointer();
    if (level && !wasInLevel && isInLevel() && mSelf.get())
        level->characters.append(mSelf);
}

void Character::removeFromLevel() {
    if (Level* level = currentLevelPointer()) {
        for (std::uint32_t i = 0; i < level->characters.size(); ++i)
            if (level->characters[i].get() == this) {
                level->characters.removeSwap(i);
                // The swap changes the order of the list, so the loop must not go on with the same
                // indices.
                break;
            }
    }
    // The node's actor is the controller's: it is suspended here and goes
    // with the controller, never released through the node.
    onRemovedFromLevel();
    Object::removeFromLevel();
    if (mNode.get())
        mNode->suspend(true);
}

void Character::resetMotion() {
    velocity = displacement = pendingDisplacement = Vector4();
}

Vector4 Character::getControllerExtents() const {
    if (!controller)
        return {};
    const NxVec3& e = controller->getExtents();
    return {e.x, e.y, e.z, 0.0f};
}

bool Character::setControllerExtents(const Vector3& extents) {
    return controller && controller->setExtents(NxVec3(extents.x, extents.y, extents.z));
}

void Character::refreshController() {
    if (!controller)
        return;
    std::uint32_t flags = 0;
    // The mask of 0 names no groups to collide with, so this is a nudge and not a real move.
    // Reporting a scene change then makes the controller look up its surroundings afresh.
    controller->move(NxVec3(0.0f, 0.1f, 0.0f), 0, 0.0f, flags, 1.0f);
    controller->reportSceneChanged();
}

// Raises a point that has sunk into the ground and leaves others alone. If a ray down from the
// feet hits something, ground lies below and the point is kept, even in mid-air. Otherwise a
// second ray starts above the point, and a hit puts the centre one offset over the surface; with
// no hit the point stays as it was.
void Character::placeOnGround(Vector4& point) const {
    NxRaycastHit hit;
    Vector4 down(0.0f, -1.0f, 0.0f, 0.0f);
    if (raycastClosestShape(hit, Ray(point - centreOffset, down), 0x100CF68Au, NX_RAYCAST_IMPACT, NX_ALL_SHAPES))
        return;
    if (raycastClosestShape(hit, Ray(point + centreOffset, down), 0x100CF68Au, NX_RAYCAST_IMPACT, NX_ALL_SHAPES)) {
        point = Vector4(hit.worldImpact.x, hit.worldImpact.y, hit.worldImpact.z, 1.0f) + centreOffset;
        point.w = 1.0f;
    }
}

// Unlike placeOnGround(), this sets the point on the surface whether it was above or below it. The
// ray starts two offsets up, so ground slightly higher than the point is found too; without a hit
// nothing changes.
void Character::dropToGround(Vector4& point) const {
    NxRaycastHit hit;
    Vector4 down(0.0f, -1.0f, 0.0f, 0.0f);
    if (raycastClosestShape(hit, Ray(point + centreOffset * 2.0f, down), 0x8168Au, NX_RAYCAST_IMPACT,
                            NX_ALL_SHAPES)) {
        point = Vector4(hit.worldImpact.x, hit.worldImpact.y, hit.worldImpact.z, 1.0f) + centreOffset;
        point.w = 1.0f;
    }
}

void Character::setPosition(const Vector4& position) {
    // The eyes' index keeps flat positions: a character only raised or
    // lowered (as one standing is set on the ground every frame) leaves it
    // as it is. One without a body has no place to compare with.
    bool moved = true;
    if (mNode.get()) {
        // The old position has to be read before the controller and node are written below.
        const Vector4 before = getPosition();
        moved = position.x != before.x || position.z != before.z;
    }
    if (moved)
        ++characterPlacements;
    if (controller)
        controller->setPosition(extended(position));
    if (mNode.get())
        mNode->setPosition(position);
    if (getAiEntity().isValid())
        getAiEntity()->setPosition(position.x, position.y, position.z);
    setAwake(true);
    lastSetPosition = position;
    // Any placement ends a step climb. Code that wants the climb to go on, as moveByRays() and
    // update() do, must set the target again after this call.
    stepTargetHeight = minusInfinity;
}

// Returns false with a team mask of 0 when there is no agent, so callers can tell that apart from
// an agent without a team.
bool Character::getAiTeams(std::uint16_t& teams) const {
    const Ref<AiEntity>& agent = getAiEntity();
    teams = agent.isValid() ? agent->getTeam() : 0;
    return agent.isValid();
}

// Only the translation is refreshed here; the rotation in agentMatrix is whatever setTransform()
// or rotateAboutAxis() last stored.
void Character::pushTransformToAgent() {
    if (!active || isDead() || getAiEntity().isNull())
        return;
    const Vector4 p = getPosition();
    agentMatrix.M[12] = p.x;
    agentMatrix.M[13] = p.y;
    agentMatrix.M[14] = p.z;
    getAiEntity()->setTransform(agentMatrix);
    lastSetPosition = p;
}

void Character::setAgentActive(bool on) {
    if (!isDead() && getAiEntity().isValid())
        getAiEntity()->setActive(on);
    // Recorded even for a dead character or one without an agent, because update() reads it to
    // decide whether to stop early.
    active = on;
}

// Keeps only the yaw of the given matrix, so the body stays upright. The forward axis is flattened
// and the side is taken at right angles to it: forward (0, 0, 1) gives side (1, 0, 0). The matrix
// therefore needs a forward axis with some horizontal part.
void Character::setTransform(const Matrix4& m) {
    Vector4 p = m.column(3);
    p.w = 1.0f;
    Vector4 forward(m.M[8], 0.0f, m.M[10], 0.0f);
    forward.normalize();
    const Vector4 up(0.0f, 1.0f, 0.0f, 0.0f);
    const Vector4 side(forward.z, 0.0f, -forward.x, 0.0f);
    orientation.setIdentity();
    const Vector4 rows[3] = {side, up, forward};
    for (int r = 0; r < 3; ++r) {
        orientation.M[4 * r] = rows[r].x;
        orientation.M[4 * r + 1] = rows[r].y;
        orientation.M[4 * r + 2] = rows[r].z;
    }
    // Must come before getTransform() below, which reads the position back from the body.
    setPosition(p);
    // The agent takes the same yaw-only placement: now, or from the agent
    // matrix when the body's agent is made later, as it enters the level.
    agentMatrix = getTransform();
    if (getAiEntity().isValid())
        getAiEntity()->setTransform(agentMatrix);
}

Matrix4 Character::getTransform() const {
    Matrix4 m = orientation;
    const Vector4 p = getPosition();
    m.M[12] = p.x;
    m.M[13] = p.y;
    m.M[14] = p.z;
    m.M[15] = 1.0f;
    return m;
}

void Character::rotateAboutAxis(int axis, float angle, bool worldAxes) {
    (void)worldAxes;
    // The body turns about the vertical only; requests for other axes are ignored.
    if (axis != 1)
        return;
    // The angle comes in radians and the matrix takes degrees, so 1.5708 becomes 90.
    // Orthonormalising afterwards keeps rounding errors from building up over many turns.
    orientation.rotateAboutAxis(angle * 57.29577951f, 1);
    orientation.orthonormalize();
    orientation.orthonormalize();
    Matrix4::multiply(agentMatrix, getTransform(), viewSway.getMatrix());
    const Vector4 p = getPosition();
    // The product with the sway matrix may carry its own offset, so the translation is set back to
    // the body's position.
    agentMatrix.M[12] = p.x;
    agentMatrix.M[13] = p.y;
    agentMatrix.M[14] = p.z;
    agentMatrix.orthonormalize();
    agentMatrix.orthonormalize();
    pushTransformToAgent();
}

// Uses the controller's filtered position, which smooths out steps, where getEyeMatrix() uses the
// body's actual position. The two can differ while a step is being climbed.
Matrix4 Character::getViewMatrix() const {
    Matrix4 t = getTransform();
    const Vector4 o = getViewOrigin();
    t.M[12] = o.x;
    t.M[13] = o.y;
    t.M[14] = o.z;
    Matrix4 out;
    Matrix4::multiply(out, t, viewSway.getMatrix());
    return out;
}

Vector4 Character::getViewOrigin() const {
    if (!controller)
        return getPosition();
    const NxExtendedVec3& f = controller->getFilteredPosition();
    return {static_cast<float>(f.x), static_cast<float>(f.y), static_cast<float>(f.z), 1.0f};
}

Vector4 Character::getSwayedViewOrigin() const {
    Vector4 o = getViewOrigin() + viewSway.getEyeOffset();
    o.w = 1.0f;
    return o;
}

Matrix4 Character::getEyeMatrix() const {
    Matrix4 out;
    Matrix4::multiply(out, getTransform(), viewSway.getMatrix());
    return out;
}

Vector4 Character::getEyePosition() const {
    return eyePositionAt(getPosition());
}

Vector4 Character::eyePositionAt(const Vector4& position) const {
    // The eye offset is held in the body's frame, so it is turned by the orientation before being
    // added.
    Vector4 p = position + yAxisRotated(orientation, viewSway.getEyeOffset());
    p.w = 1.0f;
    return p;
}

Vector4 Character::getViewDirection() const {
    return yAxisRotated(orientation, viewSway.getViewDirection());
}

void Character::setPendingPlatform(const WeakRef<Object>& platform) {
    if (platform.get() != pendingPlatform.get())
        pendingPlatform = platform;
}

void Character::onShapeHit(const NxControllerShapeHit& hit) {
    // The first platform touched wins: later hits are ignored while a platform is pending or
    // current. The pending one becomes current in the next followPlatform().
    if (currentPlatform.isValid() || pendingPlatform.isValid() || !hit.shape)
        return;
    ActorUserData* data = getActorUserData(&hit.shape->getActor());
    if (!data)
        return;
    Object* owner = data->owner.get();
    if (owner && data->owner.isValid() && !owner->isDeleteFlagged() && owner->getKind() == platformKind)
        pendingPlatform = data->owner;
}

void Character::onControllerHit(const NxControllersHit& hit) {
    const float amount = getFrameMovement();
    if (amount <= 0.0f || !hit.other || !hit.other->getActor())
        return;
    ActorUserData* data = getActorUserData(hit.other->getActor());
    Object* owner = data ? data->owner.get() : nullptr;
    auto* other = dynamic_cast<Character*>(owner);
    if (!other)
        return;
    std::uint16_t mine = 0, theirs = 0;
    // Both characters need an agent, and sharing any team bit prevents the damage: masks 1 and 3
    // share bit 0, while 1 and 2 share none.
    if (!getAiTeams(mine) || !other->getAiTeams(theirs) || (mine & theirs))
        return;
    DamageInfo d;
    d.type = damageImpact;
    d.amount = amount;
    d.sourcePosition = getPosition();
    Vector4 line = other->getPosition() - getPosition();
    line.w = 0.0f;
    line.normalize();
    // The agent is known to exist here, since getAiTeams() returned true above. The push points
    // from this character to the other and grows with the agent's speed.
    d.push = line * getAiEntity()->getSpeed();
    DamageResult result;
    other->applyDamage(d, &result);
}

// Compares the platform touched last with the one being ridden. A change only swaps them and
// records the new platform's matrix; carrying starts on the next call, once there is an earlier
// matrix to compare with. Expired references count as no platform.
void Character::followPlatform() {
    Object* pending = pendingPlatform.isValid() ? pendingPlatform.get() : nullptr;
    Object* current = currentPlatform.isValid() ? currentPlatform.get() : nullptr;
    if (pending != current) {
        if (current) {
            // Leaving keeps the platform's motion.
            velocity.x = filteredVelocity.x;
            velocity.z = filteredVelocity.z;
        }
        currentPlatform = pending ? pendingPlatform : WeakRef<Object>();
        if (pending)
            platformMatrix = pending->getTransform();
    } else if (current) {
        const Matrix4 now = current->getTransform();
        Matrix4 inverse = platformMatrix;
        inverse.invertAffine();
        Matrix4 relative, carried;
        // Takes the character's pose in the platform's old frame and puts it into the new one. If
        // the platform goes from x 10 to 12 with the character at 11, the relative 1 gives 13.
        // Turning platforms also swing the rider's position this way.
        Matrix4::multiply(relative, inverse, getTransform());
        Matrix4::multiply(carried, now, relative);
        if (rotatesWithPlatform()) {
            setTransform(carried);
        } else {
            Vector4 p = carried.column(3);
            p.w = 1.0f;
            setPosition(p);
        }
        platformMatrix = now;
    }
    if (!isOnGround() && pendingPlatform.isValid()) {
        // A character in the air leaves on the next update, unless the
        // platform keeps its riders.
        auto* riding = currentPlatform.isValid() ? dynamic_cast<PlatformObject*>(currentPlatform.get()) : nullptr;
        if (!riding || !riding->keepsRiders())
            pendingPlatform = WeakRef<Object>();
    }
}

// Moves a character other than the player by probing for static ground instead of sweeping its
// controller. The slope factor used here comes from the previous call's ground normal and is never
// below 0.4, so steep ground shortens the next move without stopping it.
void Character::moveByRays(std::uint32_t& flags) {
    const Vector4 p = getPosition();
    Vector4 t = p + Vector4(displacement.x * slopeFactor, displacement.y * slopeFactor,
                            displacement.z * slopeFactor, 0.0f);
    const Vector4 f(orientation.M[8], orientation.M[9], orientation.M[10], 0.0f);
    // The probe starts half a unit ahead along the facing direction, so rising ground is noticed
    // before the body reaches it. The same half unit is taken off the hit point below.
    Vector4 start(t.x + 0.5f * f.x, p.y + 0.5f * f.y, t.z + 0.5f * f.z, 1.0f);
    const std::uint32_t groups = activeGroups & ~(groupBit(4) | groupBit(5));
    NxRaycastHit hit;
    bool found = false;
    const float raises[4] = {0.0f, 4.0f, 12.0f, 10000.0f};
    for (float raise : raises) {
        // The raises add up, so the tries start 0, 4, 16 and 10016 units above the first height.
        // The low ones come first so that a floor close by is preferred to a roof overhead.
        start.y += raise;
        if (raycastClosestShape(hit, Ray(start, Vector4(0.0f, -1.0f, 0.0f, 0.0f)), groups,
                                NX_RAYCAST_IMPACT | NX_RAYCAST_NORMAL, NX_STATIC_SHAPES)) {
            found = true;
            break;
        }
    }
    Vector4 r = t;
    if (found) {
        r = Vector4(hit.worldImpact.x - 0.5f * f.x, hit.worldImpact.y - 0.5f * f.y, hit.worldImpact.z - 0.5f * f.z,
                    1.0f);
        slopeFactor = std::max(hit.worldNormal.y, 0.4f);
    }
    // Without ground below, the character falls freely.
    if (found) {
        r = r + centreOffset;
        // Compares the wanted height with the standing height. With ground giving 5, a wanted 5.3
        // stays in the air, while 4.9 is lifted to 5 and reported as ground contact.
        if (t.y > r.y)
            r.y = t.y;
        else
            flags |= NXCC_COLLISION_DOWN;
    }
    r.w = 1.0f;
    // A rise is not taken at once: the character moves sideways at its old height, and update()
    // eases it up to the target. The target is set after setPosition(), which would clear it.
    // Moves down apply directly.
    if (r.y > p.y) {
        setPosition(Vector4(r.x, p.y, r.z, 1.0f));
        stepTargetHeight = r.y;
    } else {
        setPosition(r);
        stepTargetHeight = minusInfinity;
    }
    // The held-back movement is already part of displacement, so it must be cleared or it would be
    // applied twice.
    pendingDisplacement = Vector4();
}

// The order matters: platform motion comes first, then the displacement is built up and spent on a
// move, and only then can the collision flags decide ground contact and friction.
void Character::update(float dt) {
    bindCharacterVariables();
    followPlatform();
    if (invincibleTimer > 0.0f) {
        invincibleTimer -= dt;
        if (invincibleTimer < 0.0f)
            description.invincible = false;
    }
    // An inactive character has already been carried by its platform but does nothing more.
    if (!active)
        return;
    if (ShieldNode* node = shield.get()) {
        node->flashTime = std::max(0.0f, node->flashTime - dt);
        node->flashLevel = node->flashTime / characterSettings.shieldFlash;
    }
    measureImmersion(dt);
    if (rotateShapes || description.rotateBox)
        turnShapes();
    // A dead character still has its shapes turned and its immersion measured, but no longer moves
    // by itself.
    if (isDead())
        return;

    const bool wasGrounded = grounded;
    displacement = Vector4();
    pullTransformFromAgent();
    // Free flyers feel no gravity and lose a tenth of their velocity at each update.
    if (description.freeFlight) {
        velocity.x *= 0.9f;
        velocity.y *= 0.9f;
        velocity.z *= 0.9f;
    } else {
        velocity = velocity + Vector4(physicsSettings.gravityX, physicsSettings.gravityY, physicsSettings.gravityZ,
                                      0.0f) * dt;
    }
    // Added and not assigned, so that any displacement set by pullTransformFromAgent() is kept.
    displacement = displacement + velocity * dt;
    // Measured before the held-back movement is added, so that carried-over distance does not
    // raise the speed. A zero dt leaves the old value.
    if (dt > 0.0f)
        horizontalSpeed = displacement.lengthXZ() / dt;
    displacement = displacement + pendingDisplacement;

    std::uint32_t flags = 0;
    const bool player = getKind() == playerKind;
    bool stays = !characterSettings.move;
    // The threshold is compared with a squared distance. Tiny moves of a grounded character are
    // skipped to save the ray or controller work, but the player always moves unless movement is
    // switched off.
    if (!stays && isOnGround() && displacement.x * displacement.x + displacement.z * displacement.z < motionThreshold &&
        !player)
        stays = true;
    if (stays) {
        // The skipped horizontal movement is saved and added next time, so small steps add up
        // until they pass the threshold. The vertical part is dropped.
        pendingDisplacement.x = displacement.x;
        pendingDisplacement.z = displacement.z;
    } else if (player) {
        if (controller) {
            controller->move(NxVec3(displacement.x, displacement.y, displacement.z), activeGroups,
                             minMoveFactor * dt, flags, characterSettings.playerStepSmooth);
            // The controller may have been stopped or slid along a wall, so the node takes the
            // position actually reached.
            const NxExtendedVec3& c = controller->getPosition();
            if (mNode.get())
                mNode->setPosition(Vector4(static_cast<float>(c.x), static_cast<float>(c.y),
                                           static_cast<float>(c.z), 1.0f));
        }
        pendingDisplacement = Vector4();
    } else {
        moveByRays(flags);
    }
    mCollisionFlags = flags;

    if (!player) {
        Vector4 q = getPosition();
        // Minus infinity means no step is being climbed, which makes this test false.
        if (stepTargetHeight > q.y) {
            // The gap shrinks exponentially, so the pace does not depend on the frame rate. With a
            // rate of 10 and a dt of 0.1, a gap of 1 shrinks to about 0.37.
            const float remaining = (stepTargetHeight - q.y) * std::exp(-characterSettings.npcStepSmooth * dt);
            const float target = stepTargetHeight;
            setPosition(Vector4(q.x, target - remaining, q.z, 1.0f));
            // Restores the target that setPosition() has just cleared, or ends the climb when less
            // than 0.02 is left.
            stepTargetHeight = remaining < 0.02f ? minusInfinity : target;
        }
    }

    if (description.health > 0.0f)
        regenerate(dt);

    if (mNode.get())
        movementSample = movementSample + mNode->getDisplacement();
    movementSampleTime += dt;
    if (movementSampleTime > 0.2f) {
        // Checks about every 0.2 seconds whether the body got anywhere. Moving 0.1 units in 0.25
        // seconds gives 0.04 and counts as stuck; 0.5 units gives 1 and does not. The answer holds
        // until the next check.
        stuck = movementSample.lengthSquared() / movementSampleTime < 0.1f;
        movementSample = Vector4();
        movementSampleTime = 0.0f;
    }
    if (stuck)
        horizontalSpeed = 0.0f;

    // A rising character is not grounded even when it touches the floor, so a jump is not
    // cancelled as it begins.
    grounded = (flags & NXCC_COLLISION_DOWN) && velocity.y <= 0.0f;
    if (isOnGround()) {
        if (velocity.y <= 0.0f) {
            // The constant is ln 2, which makes the setting a half-life: after that many seconds
            // half the horizontal velocity is left, whatever the frame rate.
            const float keep = std::exp(-0.69314718f * dt / characterSettings.frictionHalfLife);
            velocity.x *= keep;
            velocity.z *= keep;
        }
        // Needs real contact in this update; isOnGround() alone is not enough to stop a fall.
        if (grounded)
            velocity.y = 0.0f;
    }
    // The grace time starts whenever contact is lost. That includes an update in which the
    // character stayed put, because the flags are then still 0.
    if (wasGrounded && !grounded)
        groundGraceTimer = groundGraceTime;
    groundGraceTimer -= dt;
    lastDt = dt;
}

// Gives the water height over the feet as a share of the eye height, measured every 0.3 seconds.
// With eyes 1.6 above the feet and a hit at 999.2, the water is 0.8 deep and the result is 0.5.
// Values over 1 mean the eyes are under water; no hit counts as 1, and leaving the water resets it
// at once.
void Character::measureImmersion(float dt) {
    if (!isInWater()) {
        immersion = 0.0f;
    } else {
        immersionTimer += dt;
        if (immersionTimer > 0.3f) {
            immersionTimer = 0.0f;
            Vector4 feet = getPosition();
            feet.y -= 0.5f * bodySize.y;
            const float depth = getEyePosition().y - feet.y;
            NxRaycastHit hit;
            // Down from high above the feet onto the water surfaces only.
            const Ray ray(Vector4(feet.x, feet.y + 1000.0f, feet.z, 1.0f), Vector4(0.0f, -1.0f, 0.0f, 0.0f));
            if (raycastClosestShape(hit, ray, groupBit(6), NX_RAYCAST_DISTANCE, NX_STATIC_SHAPES))
                immersion = depth > 0.0f ? std::max(0.0f, (1000.0f - hit.distance) / depth) : 0.0f;
            else
                immersion = 1.0f;
        }
    }
    footsteps.wadingDepth = immersion;
}

void Character::turnShapes() {
    NxActor* actor = controller ? controller->getActor() : nullptr;
    if (!actor)
        return;
    NxMat33 rotation;
    // The orientation stores its axes one after another in memory, while the physics matrix wants
    // them as columns, so the indices are swapped.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            rotation.m[r][c] = orientation.M[4 * c + r];
    if (actor->getNbShapes() == 1) {
        // The controller's lone box sits at its actor's frame: turning the
        // actor turns the box the same way and leaves its position alone.
        actor->setGlobalOrientation(rotation);
        return;
    }
    for (std::uint32_t i = 0; i < actor->getNbShapes(); ++i) {
        NxShape* shape = actor->getShapes()[i];
        NxMat34 pose = shape->getLocalPose();
        // Only the rotation is replaced; each shape keeps its own local offset.
        pose.M = rotation;
        shape->setLocalPose(pose);
    }
}

void Character::updateFromPhysics() {
    const Vector4 pending = pendingDisplacement;
    PhysicsObject::updateFromPhysics();
    const Vector4 now = getPosition();
    const float step = getLastPhysicsStep();
    // A step this short would make the division below blow up, so the velocity is taken as zero.
    if (step < 0.0001f) {
        filteredVelocity = Vector4();
    } else {
        // Movement held back by update() is added, so a character making tiny steps does not seem
        // to stand still. The filter then keeps a share k of the old value: with k 0.5, an old 2
        // and a new 4 give 3.
        const Vector4 v = (now - mPreviousPosition + pending) / step;
        const float k = characterSettings.velocityFilter;
        filteredVelocity = Vector4(k * filteredVelocity.x + (1.0f - k) * v.x, k * filteredVelocity.y + (1.0f - k) * v.y,
                                   k * filteredVelocity.z + (1.0f - k) * v.z, 0.0f);
    }
    // Moved over the frame other than by setPosition (the player's own
    // controller, a push): the eyes' index is out of date as well.
    if (now.x != mPreviousPosition.x || now.z != mPreviousPosition.z)
        ++characterPlacements;
    mPreviousPosition = now;
    damageDirectionSum = Vector4();
}

// The order and sizes must match readState() exactly. Platforms are saved by name, with an empty
// string for none, because references mean nothing in a later session.
bool Character::writeState(FileWriteStream& out) {
    bool ok = writeValue(out, speedFactor);
    Object* current = currentPlatform.isValid() ? currentPlatform.get() : nullptr;
    Object* pending = pendingPlatform.isValid() ? pendingPlatform.get() : nullptr;
    writeString(out, current ? current->getName() : std::string());
    writeString(out, pending ? pending->getName() : std::string());
    ok = out.write(platformMatrix.M, 64) == 64 && ok;
    ok = writeValue(out, lastDt) && ok;
    for (const Vector4* v : {&velocity, &displacement, &pendingDisplacement, &filteredVelocity, &movementSample})
        ok = writeValue(out, *v) && ok;
    ok = writeValue(out, movementSampleTime) && ok;
    ok = writeValue(out, std::uint8_t(stuck ? 1 : 0)) && ok;
    Vector4 offset;
    if (current) {
        // Saved relative to the platform, so the character can be put back on it even if the
        // platform has moved by the time of loading.
        offset = getPosition() - current->getPosition();
        offset.w = 0.0f;
    }
    ok = writeValue(out, offset) && ok;
    return Object::writeState(out) && ok;
}

bool Character::readState(FileReadStream& in) {
    std::string current, pending;
    std::uint8_t stuckByte = 0;
    Vector4 offset;
    if (!readValue(in, speedFactor) || !readStringInto(in, current) || !readStringInto(in, pending) ||
        in.read(platformMatrix.M, 64) != 64 || !readValue(in, lastDt) || !readValue(in, velocity) ||
        !readValue(in, displacement) || !readValue(in, pendingDisplacement) || !readValue(in, filteredVelocity) ||
        !readValue(in, movementSample) || !readValue(in, movementSampleTime) || !readValue(in, stuckByte) ||
        !readValue(in, offset)) {
        errorLog.write("Character ", getName(), ": saved state cut short\n");
        return false;
    }
    stuck = stuckByte != 0;
    // Both references are set to the saved current platform, so followPlatform() sees no change
    // and does not treat the character as newly boarding. The platform has to be in the level
    // already, or the character loads without one.
    currentPlatform = pendingPlatform = WeakRef<Object>();
    if (!current.empty()) {
        if (Level* level = currentLevelPointer()) {
            Ref<Object> platform = level->findObject(current);
            if (platform.get())
                currentPlatform = pendingPlatform = platform.weak();
        }
    }
    if (!Object::readState(in))
        return false;
    // Done after the base class has read its state, so the position relative to the platform is
    // the one that stays.
    if (currentPlatform.isValid()) {
        Vector4 p = currentPlatform.get()->getPosition() + offset;
        p.w = 1.0f;
        setPosition(p);
        // Replaces the saved matrix with the platform's present one; otherwise the next
        // followPlatform() would carry the character by the difference between them.
        platformMatrix = currentPlatform.get()->getTransform();
    }
    return true;
}

// The caller takes ownership: init() stores the report as the controller's callback and the
// destructor deletes it.
HitReport* Character::createHitReport() {
    return new CharacterHitReport(this);
}

} // namespace zv
