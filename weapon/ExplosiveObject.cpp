// The explosive object: creation, launch, flight, contacts and the
// explosion. Homing and the motor are in ExplosiveObject_guidance.cpp.

#include "weapon/ExplosiveObject.h"

#include <algorithm>
#include <cmath>

#include "ai/Receivers.h"
#include "character/DamageInfo.h"
#include "character/Player.h"
#include "core/Random.h"
#include "effects/ExplosionBlast.h"
#include "effects/PEffect.h"
#include "physics/CollisionGroups.h"
#include "physics/Raycast.h"
#include "scene/VisibleSet.h"
#include "sound/SoundEffect.h"
#include "weapon/BulletTrace.h"
#include "world/GlueObject.h"
#include "world/Level.h"
#include "world/World.h"

namespace zv {

namespace {

// Groups of the room geometry the fall-through check looks for below.
constexpr std::uint32_t floorRayGroups = 8;
// An explosive armed this many updates (or unarmed this many) that finds no
// floor below it has fallen through one.
constexpr std::uint16_t armedFloorCheckFrames = 2;
constexpr std::uint16_t unarmedFloorCheckFrames = 16;
// The second ray of the floor check starts this far above the explosive, so a floor it has sunk
// less than this below can still be found.
constexpr float floorSearchHeight = 1000.0f;
// Length of the look-ahead ray along the flight path, not a height: a static surface of any slope
// within 10 units ahead counts as ground.
constexpr float groundExplodeDistance = 10.0f;
// Grace after ignition before a propelled explosive may go off on contact.
constexpr float launchGrace = 0.2f;
// Compared with a weighted contact speed in which sideways motion counts for a fifth.
constexpr float bounceSpeedThreshold = 5.0f;
constexpr float scareRadius = 20.0f;
constexpr float blastImpulseScale = 0.5f;
constexpr float shrapnelPush = 100.0f;

Vector4 explosiveToVector(const NxVec3& v, float w) {
    return Vector4(v.x, v.y, v.z, w);
}

} // namespace

// Has no lower limit, so it must be called only above the threshold; below it the result is
// negative. A speed of 10 gives 0.5, and 20 gives 1.5, cut to 1.
float bounceVolumeOf(float speed) {
    return std::min(1.0f, (speed - bounceSpeedThreshold) / 10.0f);
}

bool throwSoundDue(std::uint16_t updatesBefore) {
    return updatesBefore == 0;
}

float blastRattleOf(float distance, float radius) {
    // Written as a negated "less than" so that a radius of zero returns here, before the division.
    // With radius 10, a distance of 15 gives 4 - 1.5 = 2.5, and 30 already gives 0.
    if (!(distance < 3.0f * radius))
        return 0.0f;
    return 4.0f - distance / radius;
}

// The glue objects made in spawnGluedParticles are given the explosive's name, so two explosives
// must not share one.
ExplosiveObject::ExplosiveObject() {
    makeUniqueName();
}

ExplosiveObject::~ExplosiveObject() {
    // The emitters are stopped while the handles are still held; after the releases below this
    // object could no longer reach them.
    if (propulsionEffect.isValid())
        propulsionEffect->stopEmittingAll();
    if (trailEffect.isValid())
        trailEffect->stopEmittingAll();
    casingInstances.clear();
    targetPoint.release();
    incomingSound.release();
    explosionSounds = SoundPool();
    throwSoundPool = SoundPool();
    bounceSoundPool = SoundPool();
    propulsionSoundPool = SoundPool();
    explodeEffect.release();
    trailEffect.release();
    propulsionEffect.release();
}

Ref<ExplosiveObject> ExplosiveObject::create(const GrenadeDesc& description, const Vector4& inheritedVelocity) {
    Ref<ExplosiveObject> explosive(new ExplosiveObject);
    if (!explosive->init(description, inheritedVelocity)) {
        explosive.deleteObject();
        return {};
    }
    // Set only once init has succeeded. It is the handle that onContact later passes to the
    // player's display.
    explosive->setHandle(explosive);
    return explosive;
}

// The description is copied into desc because the flight changes it: contacts, bullets, homing and
// nearby ground all cut desc.fuse short, and that must touch this explosive alone. The body is
// built last, from the copy.
bool ExplosiveObject::init(const GrenadeDesc& description, const Vector4& inheritedVelocity) {
    touched = false;
    frameCount = 0;
    targetPoint.release();
    target = WeakRef<Object>();
    // The clock starts off zero by up to fuseVar of the fuse either way. With fuse 4 and fuseVar
    // 0.25 it starts between -1 and 1, so the explosion comes 5 to 3 seconds after creation.
    fuseClock = (-description.fuseVar + 2.0f * description.fuseVar * globalRandom.nextFloat()) * description.fuse;
    desc = description;
    descFile = cachedGrenadeDescFile(description);
    damage.amount = desc.damage;
    damage.type = damageExplosive;
    damage.fromPlayer = 0;
    armed = false;
    if (desc.propelled) {
        const Vector4 thrust = desc.propulsionDir * desc.propulsionForce;
        // Kept in the explosive's own axes; updatePropulsion turns a copy by the current world
        // matrix at each push. As an acceleration it works the same whatever the mass.
        thrustCommand = {Vector4(thrust.x, thrust.y, thrust.z, desc.propulsionDir.w), Vector4(), 0, NX_ACCELERATION};
        // The lift is never turned by the world matrix, so it stays vertical however the explosive
        // is tilted.
        liftCommand = {Vector4(0.0f, desc.propulsionForceVertical, 0.0f, 0.0f), Vector4(), 0, NX_ACCELERATION};
    }
    if (desc.homing) {
        homingCommand.kind = 0;
        homingCommand.mode = NX_ACCELERATION;
        const float spread = desc.homingSpread * globalRandom.nextFloat();
        // A sideways shift of the aim point, drawn once and kept for the whole flight, so
        // explosives sharing a target do not all steer to the same spot. With homingSpread 3 and a
        // draw of 0.5 the aim is 1.5 units off.
        homingOffset =
            globalRandom.rangeVector(Vector4(-1.0f, 0.0f, -1.0f, 0.0f), Vector4(1.0f, 0.0f, 1.0f, 0.0f)).normalized() *
            spread;
    }
    if (!desc.trailEffect.empty())
        trailEffect = PEffect::get(desc.trailEffect, true);
    if (!desc.explodeEffect.empty())
        explodeEffect = PEffect::get(desc.explodeEffect, true);
    if (!desc.propulsionEffect.empty())
        propulsionEffect = PEffect::get(desc.propulsionEffect, true);
    for (const Ref<Mesh>& piece : desc.casingPieces)
        casingInstances.push_back(MeshInstance::create(piece, piece));

    // Each pool starts empty, so a repeated init does not add the same files twice.
    explosionSounds = SoundPool();
    for (const std::string& file : desc.sounds)
        explosionSounds.addFileWith(file, desc.soundVolume, 1.0f);
    if (!desc.incomingSounds.empty()) {
        // Relies on the emptiness test above: a size of zero would wrap to 65535 here. Three files
        // give a last index of 2.
        const std::int32_t last = static_cast<std::int32_t>(static_cast<std::uint16_t>(desc.incomingSounds.size() - 1));
        const std::int32_t index = globalRandom.rangeInt(0, last);
        incomingSound = loadSoundEffect(desc.incomingSounds[static_cast<std::size_t>(index)], false);
        if (incomingSound.isValid())
            incomingSound->setLoudness(desc.incomingVolume);
    }
    throwSoundPool = SoundPool();
    for (const std::string& file : desc.throwSounds)
        throwSoundPool.addFileWith(file, desc.throwVolume, 1.0f);
    bounceSoundPool = SoundPool();
    for (const std::string& file : desc.bounceSounds)
        bounceSoundPool.addFileWith(file, desc.bounceVolume, 1.0f);
    propulsionSoundPool = SoundPool();
    for (const std::string& file : desc.propulsionSounds)
        propulsionSoundPool.addFileWith(file, desc.propulsionVolume, 1.0f);

    PhysicsNodeDesc body(1);
    if (NxBodyDesc* dynamics = body.setBodyKind(1)) {
        dynamics->linearDamping = desc.drag;
        // The launch speed is added to this later as a velocity change: a thrower moving at 3 who
        // throws straight ahead at 20 sends it off at 23.
        dynamics->linearVelocity = NxVec3{inheritedVelocity.x, inheritedVelocity.y, inheritedVelocity.z};
    }
    if (!MeshObject::init(desc.mesh, static_cast<std::uint16_t>(desc.shape), body))
        return false;
    // The mesh's shape gave the body its material's damping; the flight's
    // damping is the description's drag all the same (a grenade with a wooden
    // body flies as far as one of steel).
    if (mNode.isValid()) {
        // The stored description and the live actor each hold a damping value, so both are set.
        if (mNode->getDesc().body.isValid())
            mNode->getDesc().body->linearDamping = desc.drag;
        if (NxActor* actor = mNode->getActor())
            actor->setLinearDamping(desc.drag);
    }
    setDistanceCulling(false);
    updateLod();
    return true;
}

// The effect places its particle objects at the current transform and lists them in the array, so
// the explosive must already be in position. Each object then gets its own glue.
void ExplosiveObject::spawnGluedParticles(PEffect& effect) {
    Array<Ref<Object>> placed;
    effect.spawnParticleObjects(getTransform(), &placed);
    for (std::uint32_t i = 0; i < placed.size(); ++i) {
        if (placed[i].isNull())
            continue;
        Ref<GlueObject> glue = GlueObject::create(placed[i]->getName(), getName());
        if (glue.isNull())
            continue;
        // The glue was created from two names, so these are resolved before it is attached and
        // enters the level.
        glue->resolveReferences();
        glue->setKeepOffset(false);
        glue->setAttached(true);
        glue->addToLevel();
    }
}

void ExplosiveObject::arm(bool on) {
    // Only the change from unarmed to armed spawns the trail; arming twice does not double it, and
    // disarming does not remove it.
    if (!armed && on && trailEffect.isValid())
        spawnGluedParticles(*trailEffect);
    armed = on;
}

void ExplosiveObject::setPlayerThrown(bool on) {
    // explode copies this mark to the shrapnel, so it has to be set before the explosion.
    damage.fromPlayer = on ? 1 : 0;
    if (mNode.isValid())
        mNode->setGroup(on ? NVX_THROWN_OBJECT_GROUP : NVX_OBJECT_GROUP);
}

// Effects, sounds, clock and floor check run whether or not the explosive is armed; motor, homing
// and fuse need it armed. Homing comes before the fuse test, so a fuse it sets to zero takes
// effect in the same update, once the clock is no longer negative.
void ExplosiveObject::update(float dt) {
    PhysicsObject::update(dt);
    if (trailEffect.isValid())
        trailEffect->update(dt);
    if (propulsionEffect.isValid())
        propulsionEffect->update(dt);
    // Must come before the count goes up, as the first update is recognised by a count of zero.
    if (throwSoundDue(frameCount))
        throwSoundPool.restartRandom();
    // Stops at 65535 instead of wrapping to zero, which would play the throw sound again and
    // restart the wait for the floor check.
    if (frameCount < 0xFFFF)
        ++frameCount;
    fuseClock += dt;

    // Repeated in each update once the count is reached. Explosives that go off on impact are left
    // out. A hit straight below means the floor is still there and nothing is moved.
    if (!desc.explodeOnImpact &&
        ((armed && frameCount >= armedFloorCheckFrames) || (!armed && frameCount >= unarmedFloorCheckFrames))) {
        const Vector4 position = getPosition();
        NxRaycastHit hit;
        const Vector4 down(0.0f, -1.0f, 0.0f, 0.0f);
        if (!raycastClosestShape(hit, Ray(position, down), floorRayGroups, NX_RAYCAST_SHAPE, NX_STATIC_SHAPES)) {
            // Looks down from high above and sets the explosive one unit over the first surface
            // met. Sunk to -5 under a floor at 0, it starts the ray at 995, hits 0 and ends up at
            // 1. If this ray misses too, it stays where it is.
            const Vector4 above = position + Vector4(0.0f, floorSearchHeight, 0.0f, 0.0f);
            if (raycastClosestShape(hit, Ray(above, down), floorRayGroups, NX_RAYCAST_SHAPE | NX_RAYCAST_IMPACT,
                                    NX_ALL_SHAPES))
                setPosition(Vector4(hit.worldImpact.x, hit.worldImpact.y + 1.0f, hit.worldImpact.z, 1.0f));
        }
    }

    // Read again, since the floor check may just have moved the explosive.
    const Vector4 position = getPosition();
    if (incomingSound.isValid())
        incomingSound->setPosition(position);
    for (int i = 0; i < throwSoundPool.size(); ++i)
        if (throwSoundPool.at(i).isValid())
            throwSoundPool.at(i)->setPosition(position);

    // The clock has moved on even so: an explosive with fuse 4 that is armed at 6 goes off in its
    // next update.
    if (!armed)
        return;
    updatePropulsion(dt);
    updateGuidance(dt);
    if (fuseClock >= desc.fuse) {
        explode();
        // explode leaves the object in place; the zero lifetime is what ends it.
        setLifetime(0.0f);
    }
}

void ExplosiveObject::updateFromPhysics() {
    MeshObject::updateFromPhysics();
    NxActor* actor = mNode.isValid() ? mNode->getActor() : nullptr;
    if (!actor)
        return;
    const Vector4 v = explosiveToVector(actor->getLinearVelocity(), 0.0f);
    // At a speed of 0.1 or less there is no useful direction to turn to or look along.
    if (v.lengthSquared() <= 0.01f)
        return;
    // Vertical speed is negative in a fall, so with a threshold of -10 the sound starts at -12 but
    // not at -8. The playing test keeps it from restarting at every step.
    if (incomingSound.isValid() && !incomingSound->isPlaying() && v.y < desc.incomingVelThreshold) {
        incomingSound->setPosition(getPosition());
        incomingSound->restart();
    }
    if (desc.velocityAlign)
        alignToVelocity(v);
    if (desc.explodeOnGround) {
        NxRaycastHit hit;
        if (raycastClosestShapeWithin(hit, Ray(getPosition(), v.normalized()), groundExplodeDistance, floorRayGroups,
                                      NX_RAYCAST_SHAPE | NX_RAYCAST_IMPACT, NX_STATIC_SHAPES)) {
            // Moved to the surface so that the blast is centred there. The explosion itself is
            // left to update, which also requires the explosive to be armed.
            setPosition(Vector4(hit.worldImpact.x, hit.worldImpact.y, hit.worldImpact.z, 1.0f));
            desc.fuse = 0.0f;
        }
    }
}

// Builds a rotation from three perpendicular unit rows: n is square to the old axis and the flight
// direction, the first row is square to n and d, and the third is d reversed. Flying along +x
// gives a third row of (-1, 0, 0).
void ExplosiveObject::alignToVelocity(const Vector4& v) {
    if (mInstance.isNull() || v.lengthSquared() <= 0.001f)
        return;
    Vector4 d = v.normalized();
    const Matrix4 old = mInstance->world;
    Vector4 a = old.column(0);
    if (desc.flipMeshZ) {
        // With both vectors negated, n stays the same while the first and third rows change sign.
        // That is a half turn about n, so the matrix remains a rotation and the mesh is not
        // mirrored.
        a = Vector4(-a.x, -a.y, -a.z, a.w);
        d = Vector4(-d.x, -d.y, -d.z, d.w);
    }
    const Vector4 n = Vector4::cross(a, d).normalized();
    const Vector4 row0 = Vector4::cross(n, d);
    Matrix4 m = old;
    const float rows[3][4] = {{row0.x, row0.y, row0.z, 0.0f}, {-n.x, -n.y, -n.z, 0.0f}, {-d.x, -d.y, -d.z, d.w}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            m.M[4 * r + c] = rows[r][c];
    m.M[12] = centre.x;
    m.M[13] = centre.y;
    m.M[14] = centre.z;
    mInstance->previousWorld = old;
    mInstance->moveTo(m);
    // The casing pieces take the same matrix, so they stay on the shell until ejectCasing throws
    // them off.
    for (const Ref<MeshInstance>& casing : casingInstances)
        if (casing.isValid())
            casing->moveTo(m);
}

// Nothing explodes in here: a contact only cuts the fuse to zero, and the next update of an armed
// explosive acts on it.
void ExplosiveObject::onContact(NxContactPair& pair, std::uint32_t events) {
    (void)events;
    // Tested before the user data is read, as a deleted actor can no longer be asked for it.
    if (pair.isDeletedActor[0] || pair.isDeletedActor[1] || !pair.actors[0] || !pair.actors[1])
        return;
    ActorUserData* first = getActorUserData(pair.actors[0]);
    ActorUserData* second = getActorUserData(pair.actors[1]);
    Object* firstOwner = first ? first->owner.get() : nullptr;
    Object* secondOwner = second ? second->owner.get() : nullptr;
    if (!firstOwner || !secondOwner)
        return;
    // With ignition at 0.5, contacts before the clock reaches 0.7 do not set it off, which gives
    // the shell time to get clear.
    const bool early = desc.propelled && fuseClock < desc.propulsionStartTimer + launchGrace;
    // This explosive may be on either side of the pair, so its index is worked out once and used
    // for its velocity and for the other owner.
    const int selfSide = firstOwner == this ? 0 : 1;
    Object* other = selfSide == 0 ? secondOwner : firstOwner;
    const Vector4 v = explosiveToVector(pair.actors[selfSide]->getLinearVelocity(), 0.0f);
    // Sideways speed counts for a fifth, so sliding is quiet and falling is loud. A velocity of
    // (10, 3, 0) becomes (2, 3, 0), about 3.6, which makes no sound.
    const float s = Vector4(0.2f * v.x, v.y, 0.2f * v.z, 0.0f).length();

    // Two explosives touching each other do not set each other off.
    if (!early && armed && desc.explodeOnImpact && !(firstOwner->getKind() == kind && secondOwner->getKind() == kind)) {
        if (mNode.isValid()) {
            // Motion and waiting forces are dropped so that the explosive is still at the point of
            // contact when update explodes it.
            mNode->stopMotion();
            mNode->clearQueuedForces();
        }
        desc.fuse = 0.0f;
    }
    // Guards what is done on first contact. The flag is set only when armed, so an unarmed
    // explosive runs this part again at each contact.
    if (!touched) {
        if (other->getKind() == npcObjectKind) {
            DamageInfo blow;
            blow.amount = 1.0f;
            blow.sourcePosition = getPosition();
            blow.hitPoint = getPosition();
            // The push is a fifth of the velocity: one flying at 10 pushes with 2.
            blow.push = Vector4(0.2f * v.x, 0.2f * v.y, 0.2f * v.z, 0.0f);
            blow.alternateKill = 1;
            blow.fromPlayer = 1;
            other->applyDamage(blow, nullptr);
        }
        if (armed) {
            if (!desc.explodeOnImpact) {
                // A live grenade on the ground: the player's display warns of
                // it until it is gone.
                if (desc.hudIndicator)
                    if (Player* player = Player::current())
                        player->hud.trackExplosive(getHandle());
                NxActor& actor = *pair.actors[selfSide];
                const NxVec3 linear = actor.getLinearVelocity();
                // Takes most of the energy out of the first bounce so the grenade settles near
                // where it lands: a speed of 10 leaves at 4. Since touched is set below, later
                // bounces are not slowed here.
                actor.setLinearVelocity(NxVec3{linear.x * 0.4f, linear.y * 0.4f, linear.z * 0.4f});
                const NxVec3 angular = actor.getAngularVelocity();
                actor.setAngularVelocity(NxVec3{angular.x * 0.25f, angular.y * 0.25f, angular.z * 0.25f});
            }
            touched = true;
            if (desc.scaresAI)
                broadcastGrenadeWarning(getPosition(), scareRadius);
        }
    }
    // Outside the first-contact part, so later bounces are heard too.
    if (armed && s > bounceSpeedThreshold) {
        const Vector4 position = getPosition();
        for (int i = 0; i < bounceSoundPool.size(); ++i)
            if (bounceSoundPool.at(i).isValid())
                bounceSoundPool.at(i)->setPosition(position);
        if (Ref<SoundEffect> bounce = bounceSoundPool.pick(); bounce.isValid()) {
            bounce->setVolume(bounceVolumeOf(s));
            detachedSounds.append(bounce);
            bounce->play();
        }
    }
}

// Does its work each time it is called and does not disarm the explosive; update follows it with a
// zero lifetime.
void ExplosiveObject::explode() {
    const Vector4 position = getPosition();
    ExplosionBlast(position, desc.radius, damage, false, blastImpulseScale, desc.canKillPlayerOutright);

    // The explosion sound belongs to this branch, so an explosive without an explosion effect
    // plays none.
    if (explodeEffect.isValid()) {
        Matrix4 at;
        // Only the position is passed on, so the tilt of the explosive does not turn the effect.
        at.M[12] = position.x;
        at.M[13] = position.y;
        at.M[14] = position.z;
        explodeEffect->spawnParticleObjects(at);
        for (int i = 0; i < explosionSounds.size(); ++i)
            if (explosionSounds.at(i).isValid())
                explosionSounds.at(i)->setPosition(position);
        if (Ref<SoundEffect> bang = explosionSounds.pick(); bang.isValid()) {
            // Handed over because this object's lifetime ends right after the explosion and its
            // destructor empties the pool.
            detachedSounds.append(bang);
            bang->play();
        }
    }

    if (Player* player = Player::current()) {
        const float rattle = blastRattleOf((player->getPosition() - position).length(), desc.radius);
        if (rattle > 0.0f)
            player->viewSway.addRattle(rattle);
    }

    DamageInfo splinter;
    splinter.type = damageProjectile;
    splinter.direction = Vector4(0.0f, 0.0f, shrapnelPush, 0.0f);
    // The shrapnel carries the same marks as the blast, so both count for the same thrower and
    // follow the same kill rules.
    splinter.fromPlayer = damage.fromPlayer;
    splinter.killAtOnce = damage.killAtOnce;
    splinter.hitsPlatforms = damage.hitsPlatforms;
    splinter.attacker = this;
    splinter.shrapnelFlag = 1;
    // Raised by one unit so that the traces of an explosive lying on the floor do not start in it.
    const Vector4 origin = position + Vector4(0.0f, 1.0f, 0.0f, 0.0f);
    splinter.sourcePosition = origin;
    for (int i = 0; i < shrapnelCount; ++i) {
        // Drawn anew for each trace, from 50 up to 150.
        splinter.amount = 50.0f + 100.0f * globalRandom.nextFloat();
        // The height runs from 0 to 0.5 and the sides from -1 to 1, so the shrapnel flies level or
        // upwards and never into the ground below.
        const Vector4 direction =
            Random::pointInBox(Vector4(-1.0f, 0.0f, -1.0f, 0.0f), Vector4(1.0f, 0.5f, 1.0f, 0.0f)).normalized();
        traceBullet(Ray(origin, direction), splinter, shrapnelRange, shrapnelExcludedGroups, true);
    }
    broadcastNoise(position, 2.0f * desc.radius, damage.attackerTeams);
}

void ExplosiveObject::applyDamage(DamageInfo& hit, void* extra) {
    (void)extra;
    // A hit of exactly 20 is still ignored.
    if (!(hit.amount > explosiveBulletThreshold) || (hit.type != damageProjectile && hit.type != damageSmallProjectile))
        return;
    if (!armed && 100.0f * globalRandom.nextFloat() < 1.0f)
        arm(true);
    // Measured on the clock that runs from creation, not from the hit. A clock already past 0.15
    // means the next update; at 0.05 a draw of 0.12 waits until 0.12. An explosive armed by this
    // same hit gets the short fuse too.
    if (armed)
        desc.fuse = globalRandom.range(0.0f, 0.15f);
}

void ExplosiveObject::addToVisibleSet(VisibleSet& set) {
    MeshObject::addToVisibleSet(set);
    if (trailEffect.isValid())
        trailEffect->collectActiveSystems(set);
    if (propulsionEffect.isValid())
        propulsionEffect->collectActiveSystems(set);
    for (const Ref<MeshInstance>& casing : casingInstances)
        if (casing.isValid())
            set.meshes.append(casing.get());
}

Ref<ExplosiveObject> createExplosive(const std::string& descName, const Vector4& inheritedVelocity, bool useCache) {
    Ref<GrenadeDesc> description = grenadeDescCache.get(descName, useCache);
    if (description.isNull())
        return {};
    // The handle to the description need not outlive this call, since init works on its own copy.
    return ExplosiveObject::create(*description, inheritedVelocity);
}

// The order matters: the explosive is placed first because arming spawns the trail at its current
// transform.
bool launchExplosive(const Ref<ExplosiveObject>& explosive, const Ray& ray, float speed, bool playerThrown) {
    if (explosive.isNull())
        return false;
    explosive->setPosition(ray.origin);
    explosive->addToLevel();
    const Vector4 direction = ray.direction.normalized();
    const Ref<PhysicsNode>& node = explosive->getPhysicsNode();
    if (node.isValid())
        node->addForce({direction * speed, Vector4(), 0, NX_VELOCITY_CHANGE}, false);
    explosive->arm(true);
    explosive->setPlayerThrown(playerThrown);
    // init did this before the explosive had its launch position.
    explosive->updateLod();
    return true;
}

} // namespace zv
