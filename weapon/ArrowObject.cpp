// Arrows: flight, contact, sticking and riding along, bouncing.

#include "weapon/ArrowObject.h"

#include <cmath>
#include <limits>

#include "anim/MeshInstance.h"
#include "character/AnimatedCharacter.h"
#include "character/Character.h"
#include "character/Player.h"
#include "core/ConsoleVariable.h"
#include "core/LogChannel.h"
#include "core/Random.h"
#include "effects/Impacts.h"
#include "physics/PhysicsNode.h"
#include "physics/PhysicsNodeDesc.h"

namespace zv {

namespace {

// Flies an arrow as a physics body, then either bounces it or leaves it stuck, riding with what it
// hit. In flight update and updateFromPhysics point localMatrix along the body's velocity and draw
// it with spin and wobble added. The first handled contact goes from onContact to handleContact,
// which sets bounced or a resting place, deals damage and clears armed. The next updateFromPhysics
// acts on that: it gives the bounce push, or disables the body and moves localMatrix into the
// target's frame. So localMatrix is a world matrix until attachTo runs and relative to the target
// afterwards.
float arrowSpin = 400.0f;
float arrowSpinPeriod = 5.0f;
float arrowSpinVariation = 0.35f;
float arrowWobble = 8.0f;
float arrowLife = 20.0f;
float arrowBounce = 0.5f;
// Used twice in handleContact: as the strength of the push given to the victim, and as the
// distance the damage source is set back along the flight.
float arrowMomentum = 10.0f;
// Scales the depth in stickInto alone; arrows that hit the world take theirs from the table in
// bouncesOff.
float arrowFleshPenetration = 1.5f;

void bindArrowVariables() {
    // Function statics bind each variable once, at the first arrow's construction, however many
    // follow. The values are shared by all arrows, so a console change also reaches those in
    // flight.
    static const auto spin = bindConsoleVariable("arrow.spin", &arrowSpin);
    static const auto period = bindConsoleVariable("arrow.spin.period", &arrowSpinPeriod);
    static const auto variation = bindConsoleVariable("arrow.spin.var", &arrowSpinVariation);
    static const auto wobble = bindConsoleVariable("arrow.wobble", &arrowWobble);
    static const auto life = bindConsoleVariable("arrow.life", &arrowLife);
    static const auto bounce = bindConsoleVariable("arrow.bounce", &arrowBounce);
    static const auto momentum = bindConsoleVariable("arrow.momentum", &arrowMomentum);
    static const auto flesh = bindConsoleVariable("arrow.penetration.flesh", &arrowFleshPenetration);
}

// Shape groups of arrows: the player's and everybody else's.
constexpr std::uint32_t playerArrowGroup = 9;
constexpr std::uint32_t otherArrowGroup = 19;
constexpr float arrowDensity = 20.0f;
constexpr std::uint32_t arrowSolverIterations = 32;
// The arrow mesh's collision shape.
constexpr std::uint16_t arrowShapeKind = 4;
constexpr std::uint16_t impactFlesh = 4;
constexpr std::uint16_t impactWin = 10;
// An arrow in the player sits this share of the way down towards his feet.
constexpr float playerStickDrop = 0.65f;

Vector4 toVector(const NxVec3& v, float w) {
    return Vector4(v.x, v.y, v.z, w);
}

// The frame of an object an arrow rides with: the view for the player.
Matrix4 frameOf(Object& object) {
    // attachTo inverts this frame and updateFromPhysics multiplies by it again. Both must get the
    // same one for a target, or the arrow would jump when it starts to ride.
    if (object.getKind() == playerObjectKind)
        if (const Character* character = dynamic_cast<const Character*>(&object))
            return character->getEyeMatrix();
    return object.getTransform();
}

// The flight direction: against the arrow's y axis.
Vector4 flightOf(const Matrix4& m) {
    return Vector4(-m.M[4], -m.M[5], -m.M[6], -m.M[7]);
}

} // namespace

ArrowObject::ArrowObject() {
    bindArrowVariables();
    damage.type = damageArrow;
}

ArrowObject::~ArrowObject() {
    attachedTo.release();
}

Ref<ArrowObject> ArrowObject::create(const DamageInfo& record) {
    Ref<ArrowObject> arrow(new ArrowObject);
    // A failed init deletes the half-made arrow and returns an empty reference, so callers must
    // test the result. The handle is set after success; handleContact later passes it to the
    // character that was hit.
    if (!arrow->init(record)) {
        arrow.deleteObject();
        return {};
    }
    arrow->setHandle(arrow);
    return arrow;
}

bool ArrowObject::init(const DamageInfo& record) {
    damage = record;
    // The record is copied whole, so its own damage type has to be overwritten again after the
    // constructor set it.
    damage.type = damageArrow;
    PhysicsNodeDesc body(1);
    body.shapeGroup = record.fromPlayer ? playerArrowGroup : otherArrowGroup;
    if (NxBodyDesc* dynamics = body.setBodyKind(1)) {
        dynamics->linearDamping = 0.0f;
        dynamics->solverIterationCount = arrowSolverIterations;
    }
    body.setDensity(arrowDensity);
    spinPhase = 0.0f;
    // A random starting angle keeps arrows shot together from turning in step.
    spinAngle = globalRandom.nextFloat() * 360.0f;
    const bool made = MeshObject::init(arrowMeshFile, arrowShapeKind, body);
    if (made && mNode.isValid()) {
        mNode->setMaterial(pmaterial::Wood);
        // Bullets and traces pass through arrows.
        mNode->setRaycastEnabled(false);
        setDistanceCulling(false);
        if (mInstance.isValid()) {
            const Matrix4 pose = mNode->getGlobalPose();
            mInstance->moveTo(pose);
            // With the previous matrix equal to the current one, the new arrow shows no movement
            // from wherever the instance stood before.
            mInstance->previousWorld = pose;
        }
    }
    setLifetime(arrowFlightLifetime);
    return made;
}

bool ArrowObject::bouncesOff(std::uint16_t material, float& depth) {
    // Depth by material: dirt, -, wood, flesh, -, -, glass, cloth, silent,
    // win, -, head.
    static const float depths[13] = {0.0f, 0.8f, 0.0f, 1.0f, 1.6f, 0.0f, 0.0f, 1.6f, 2.0f, 0.5f, 1.6f, 0.0f, 1.6f};
    depth = 0.0f;
    // A depth of zero means the arrow bounces, and so does a material past the table's end.
    // Material 3, for instance, returns false with depth 1.0, and material 0 returns true with
    // depth 0.
    if (material > 12 || depths[material] == 0.0f)
        return true;
    depth = depths[material];
    return false;
}

Vector4 ArrowObject::bouncePush(const Vector4& velocity, const Vector4& normal, float bounce) {
    const float nn = normal.x * normal.x + normal.y * normal.y + normal.z * normal.z;
    // A contact without a normal has nothing to push along.
    if (!(nn > 0.0f))
        return {};
    // Dividing by the squared length lets the normal have any length. With bounce 0.5, velocity
    // (3, -10, 0) and normal (0, 1, 0), along is -10 and the push (0, 10, 0), which just cancels
    // the motion into the surface. A bounce of 1 would mirror it.
    const float along = (velocity.x * normal.x + velocity.y * normal.y + velocity.z * normal.z) / nn;
    const float s = -2.0f * bounce * along;
    return Vector4(normal.x * s, normal.y * s, normal.z * s, 0.0f);
}

void ArrowObject::orient(const Vector4& d) {
    // Below a speed of about 0.03 the old orientation stands, since the direction of so small a
    // vector means little.
    if (d.lengthSquared() <= 0.001f)
        return;
    // The y axis points against the flight. Crossing the old x axis with it gives z, and crossing
    // back gives an x as near the old one as possible, so the arrow does not roll suddenly when
    // its course bends. The translation in M[12] to M[14] is left alone.
    const Vector4 a = Vector4(-d.x, -d.y, -d.z, -d.w).normalized();
    const Vector4 oldX = localMatrix.column(0);
    Vector4 n = Vector4::cross(oldX, a).normalized();
    // Flying along the old x axis: any axis across the flight serves.
    if (n.lengthSquared() == 0.0f)
        n = Vector4::cross(std::fabs(a.y) < 0.9f ? Vector4(0.0f, 1.0f, 0.0f, 0.0f) : Vector4(1.0f, 0.0f, 0.0f, 0.0f), a)
                .normalized();
    const Vector4 x = Vector4::cross(a, n);
    const float axes[3][4] = {{x.x, x.y, x.z, 0.0f}, {a.x, a.y, a.z, a.w}, {n.x, n.y, n.z, n.w}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            localMatrix.M[4 * r + c] = axes[r][c];
}

void ArrowObject::alignToVelocity() {
    if (mNode.isNull() || !mNode->getActor())
        return;
    orient(toVector(mNode->getActor()->getLinearVelocity(), 0.0f));
    const Vector4 at = mNode->getPosition();
    localMatrix.M[12] = at.x;
    localMatrix.M[13] = at.y;
    localMatrix.M[14] = at.z;
}

void ArrowObject::attachTo(const Ref<Object>& target) {
    attached = true;
    attachedTo = target;
    // Without a target the arrow counts as attached but localMatrix stays a world matrix.
    if (target.isNull())
        return;
    Matrix4 inverse = frameOf(*target);
    inverse.invertAffine();
    Matrix4 relative;
    // Turns a world placement into one relative to the target, so localMatrix must be in world
    // space on entry. A second call for the same hit would apply the inverse twice.
    Matrix4::multiply(relative, inverse, localMatrix);
    localMatrix = relative;
}

void ArrowObject::stickInto(const Ref<Object>& target, const Vector4& point, const Vector4& direction) {
    setLifetime(arrowLife);
    const float m = globalRandom.nextFloat() + 0.5f;
    const float depth = m * arrowFleshPenetration;
    // Here direction points back out of the target, against the flight, so subtracting it sinks
    // the arrow in. With the default penetration of 1.5 and a random factor from 0.5 to 1.5, the
    // depth lies between 0.75 and 2.25.
    localMatrix.M[12] = point.x - direction.x * depth;
    localMatrix.M[13] = point.y - direction.y * depth;
    localMatrix.M[14] = point.z - direction.z * depth;
    orient(Vector4(-direction.x, -direction.y, -direction.z, -direction.w));
    attachTo(target);
}

Ref<ArrowObject> ArrowObject::createStuck(const Ref<Object>& target, const Matrix4& placement, float lifetime) {
    Ref<ArrowObject> arrow = create(DamageInfo());
    if (arrow.isNull())
        return {};
    arrow->armed = false;
    arrow->bounced = false;
    arrow->localMatrix = placement;
    // Without a body it stays where it is drawn, as one whose body has gone.
    arrow->attached = true;
    arrow->attachedTo = target;
    Matrix4 world = placement;
    // The placement is relative to the target, or already a world matrix when there is none.
    if (target.isValid())
        Matrix4::multiply(world, frameOf(*target), placement);
    if (arrow->mInstance.isValid()) {
        arrow->mInstance->moveTo(world);
        arrow->mInstance->previousWorld = world;
    }
    arrow->contactPoint = world.column(3);
    arrow->addToLevel();
    // Replaces the flight lifetime that create has set through init.
    arrow->setLifetime(lifetime);
    arrow->setAwake(true);
    return arrow;
}

Matrix4 ArrowObject::drawnMatrix() const {
    // The instance has the spin, the wobble and the target's movement in its matrix; localMatrix
    // has none of them.
    if (mInstance.isValid())
        return mInstance->world;
    return localMatrix;
}

void ArrowObject::update(float dt) {
    MeshObject::update(dt);
    if (bounced)
        return;
    spinPhase += arrowSpinPeriod * dt;
    // With the defaults the rate swings between 120 and 400 degrees per second: (-0.35 + 0.65) *
    // 400 and (0.35 + 0.65) * 400.
    const float rate = (std::sin(spinPhase) * arrowSpinVariation + (1.0f - arrowSpinVariation)) * arrowSpin;
    spinAngle += dt * rate;
    if (spinAngle > 360.0f)
        spinAngle -= 360.0f;
    else if (spinAngle < -360.0f)
        spinAngle += 360.0f;
    // The shift of three quarters of a turn makes the wobble start at 0 when spinPhase is 0 and
    // reach its full 8 degrees half a cycle later.
    wobble = (std::sin(spinPhase + 4.712389f) * 0.5f + 0.5f) * arrowWobble;
    alignToVelocity();
}

void ArrowObject::updateFromPhysics() {
    ++physicsSyncs;
    if (bounced) {
        // On a bounced arrow a cleared armed flag means the push is still due. Setting it again
        // gives the push once, and onContact ignores the arrow from then on because bounced stays
        // set.
        if (!armed) {
            armed = true;
            if (mNode.isValid() && mNode->getActor()) {
                const Vector4 v = toVector(mNode->getActor()->getLinearVelocity(), 0.0f);
                // A velocity change acts regardless of the arrow's mass, so bouncePush can work in
                // plain velocities.
                mNode->addForce({bouncePush(v, contactNormal, arrowBounce), contactPoint, 1, NX_VELOCITY_CHANGE},
                                false);
            }
        }
        MeshObject::updateFromPhysics();
        return;
    }
    if (mNode.isNull())
        return;
    mNode->trackMovement();
    setAwake(isAwake() || mNode->movedThisFrame());
    if (mNode->getActor()) {
        if (armed) {
            alignToVelocity();
        } else {
            // Stuck: the body is done with; the arrow sits at its contact.
            mNode->setEnabled(false);
            localMatrix.M[12] = contactPoint.x;
            localMatrix.M[13] = contactPoint.y;
            localMatrix.M[14] = contactPoint.z;
            if (attached && attachedTo.isValid()) {
                if (attachedTo->getKind() == playerObjectKind) {
                    const Character* player = dynamic_cast<const Character*>(attachedTo.get());
                    if (player && player->isInvincible())
                        return;
                }
                attachTo(attachedTo);
            }
        }
    }
    // Spin and wobble go into a copy. In localMatrix they would add up frame after frame and bend
    // the direction that flightOf reads at impact.
    Matrix4 r = localMatrix;
    if (armed) {
        r.rotateAboutAxis(spinAngle, 1);
        r.rotateAboutAxis(wobble, 0);
    } else if (attached) {
        if (attachedTo.isValid()) {
            Matrix4::multiply(r, frameOf(*attachedTo), localMatrix);
            // A disabled body reports no movement of its own, yet the arrow must be placed again
            // each frame to follow its target.
            setAwake(true);
        } else {
            // What it rode on is gone: it stays where it was last drawn.
            if (mInstance.isValid())
                localMatrix = mInstance->world;
            return;
        }
    }
    if (!isAwake())
        return;
    // The spun pose does not feed back into the flight, because alignToVelocity takes just the
    // position and the velocity from the body.
    mNode->setGlobalPose(r);
    if (mInstance.isValid()) {
        // The old matrix must be saved before moveTo replaces it.
        mInstance->previousWorld = mInstance->world;
        mInstance->moveTo(r);
        const MeshInstance::WorldSphere& sphere = mInstance->getWorldSphere();
        centre = sphere.centre;
        radius = sphere.radius;
    } else {
        centre = getPosition();
    }
}

void ArrowObject::onContact(NxContactPair& pair, std::uint32_t events) {
    (void)events;
    // The first handled contact decides the arrow's fate; later ones find it disarmed or bounced
    // and are dropped.
    if (pair.isDeletedActor[0] || pair.isDeletedActor[1] || !armed || bounced)
        return;
    if (!pair.actors[0] || !pair.actors[1])
        return;
    const ActorUserData* firstData = getActorUserData(pair.actors[0]);
    const int self = firstData && firstData->owner.get() == this ? 0
                     : (mNode.isValid() && mNode->getActor() == pair.actors[0]) ? 0
                                                                                : 1;
    NxActor& own = *pair.actors[self];
    NxActor& other = *pair.actors[1 - self];
    const Vector4 p = toVector(own.getGlobalPosition(), 1.0f);
    float nearest = std::numeric_limits<float>::infinity();
    // Starts out of range, so a pair without points is caught by the test after the loop and ends
    // the arrow's lifetime. Otherwise the nearest of the first four points to the arrow's origin
    // wins: squared distances 9, 4 and 16 choose index 1.
    std::uint32_t chosen = pair.pointCount;
    const std::uint32_t count = pair.pointCount < 4 ? pair.pointCount : 4;
    for (std::uint32_t i = 0; i < count; ++i) {
        const Vector4 d = p - toVector(pair.points[i].position, 1.0f);
        const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
        if (i == 0 || d2 < nearest) {
            nearest = d2;
            chosen = i;
        }
    }
    if (chosen >= count) {
        setLifetime(0.0f);
        return;
    }
    const Vector4 point = toVector(pair.points[chosen].position, 1.0f);
    const Vector4 normal = toVector(pair.points[chosen].normal, 0.0f);
    contactPoint = point;
    contactNormal = normal;
    const ActorUserData* ownData = getActorUserData(&own);
    const ActorUserData* otherData = getActorUserData(&other);
    // The object that takes the hit: a character for the actors of its
    // bones, else the body's own object.
    Object* owner = otherData ? otherData->hitReceiver.get() : nullptr;
    if (otherData && !owner)
        if (const Object* body = otherData->owner.get())
            debugLog.write("poisoned object class: ", body->getKind(), "\tname: ", body->getName(), "\n");
    // Without an owner the contact stays unhandled: the next one counts.
    if (!ownData || !otherData || !owner)
        return;
    // The material comes from the actor's first shape, whichever shape was touched. An actor
    // without shapes counts as material 0, which bounces.
    NxShape* shape = other.getNbShapes() > 0 ? other.getShapes()[0] : nullptr;
    handleContact(point, normal, other, shape, *owner);
}

void ArrowObject::handleContact(const Vector4& point, const Vector4& normal, NxActor& otherActor, NxShape* otherShape,
                                Object& owner) {
    contactPoint = Vector4(point.x, point.y, point.z, 1.0f);
    contactNormal = Vector4(normal.x, normal.y, normal.z, 0.0f);
    // Taken from the last alignment and not from the body, whose velocity the collision may
    // already have changed.
    const Vector4 flight = flightOf(localMatrix);
    float life = arrowLife;
    std::uint16_t material = 0;
    Ref<Object> ownerHandle = owner.getHandle();
    const ObjectKind kind = owner.getKind();
    if (kind == npcObjectKind) {
        // The character is handed the arrow, and attachedTo is not set in this branch.
        if (auto* character = dynamic_cast<AnimatedCharacter*>(&owner))
            character->setStuckArrow(getHandle());
        contactPoint = contactPoint + flight * 2.0f;
        contactPoint.w = 1.0f;
        life = arrowInCharacterLifetime;
        material = impactFlesh;
        bounced = false;
    } else if (kind == playerObjectKind) {
        const Player* player = dynamic_cast<const Player*>(&owner);
        if (player && player->woundedInBattle) {
            bounced = true;
        } else {
            bounced = false;
            attached = true;
            attachedTo = ownerHandle;
        }
        // A hit 60 above the player's position ends up 21 above it: 60 - 0.65 * 60.
        contactPoint.y -= playerStickDrop * (contactPoint.y - owner.getPosition().y);
        material = impactWin;
    } else {
        material = otherShape ? otherShape->getMaterial() : 0;
        float depth = 0.0f;
        bounced = bouncesOff(material, depth);
        if (!bounced) {
            const float r = globalRandom.range(0.75f, 1.25f);
            // A table depth of 1.6 sinks the point between 1.2 and 2.0 along the flight. The arrow
            // is moved there by the next updateFromPhysics.
            contactPoint = contactPoint + flight * (r * depth);
            contactPoint.w = 1.0f;
            // In a static body the arrow needs no target, as its world placement stays right.
            if (otherActor.isDynamic()) {
                attached = true;
                attachedTo = ownerHandle;
            }
        }
    }
    const bool dynamicHit = otherActor.isDynamic();
    pmaterial::handleBulletHit(damage, attached ? attachedTo : Ref<Object>(), material, flight, contactPoint,
                               contactNormal, dynamicHit);
    // A bounced arrow does no damage and keeps its velocity, which the push in updateFromPhysics
    // is worked out from.
    if (bounced) {
        setLifetime(arrowBounceLifetime);
    } else {
        if (mNode.isValid()) {
            mNode->clearQueuedForces();
            mNode->stopMotion();
        }
        const Vector4 impulse = flight * arrowMomentum;
        damage.push = Vector4(impulse.x, impulse.y, impulse.z, 0.0f);
        damage.direction = flight;
        damage.hitPoint = localMatrix.column(3);
        // The source lies 10 units back along the flight with the default momentum, so a victim
        // can tell where the shot came from.
        damage.sourcePosition = damage.hitPoint - impulse;
        setLifetime(life);
        owner.applyDamage(damage, nullptr);
    }
    // Cleared last on both paths; this is what makes the next updateFromPhysics push the arrow off
    // or settle it.
    armed = false;
}

} // namespace zv
