// Effect objects: records, events, the start and stop, and the frame.

#include "effects/EffectObject.h"

#include <algorithm>
#include <utility>

#include "anim/Animator.h"
#include "anim/Pose.h"
#include "anim/Skeleton.h"
#include "anim/SkinnedModel.h"
#include "character/DamageInfo.h"
#include "character/Player.h"
#include "core/LogChannel.h"
#include "core/Random.h"
#include "core/Stream.h"
#include "effects/ExplosionBlast.h"
#include "effects/PEffect.h"
#include "effects/PSystem.h"
#include "effects/ParticleObject.h"
#include "physics/PhysicsNode.h"
#include "physics/Raycast.h"
#include "render/GL.h"
#include "render/Light.h"
#include "render/RenderGlobals.h"
#include "scene/VisibleSet.h"
#include "sound/SoundEffect.h"
#include "weapon/BulletTrace.h"
#include "weapon/LaserNode.h"
#include "world/CharacterEvents.h"
#include "world/Event.h"
#include "world/ObjectFactory.h"
#include "world/SoundObject.h"
#include "world/StoredFlags.h"

namespace zv {

namespace {

// Ground the start point drops onto: the world's static geometry.
constexpr std::uint32_t landingGroups = 8u;
// What a laser beam stops at.
constexpr std::uint32_t laserGroups = 0x816AAu;
// Shrapnel passes through these groups and hits the rest.
constexpr std::uint32_t shrapnelExcludedGroups = 12u;
constexpr float shrapnelRange = 50.0f;
constexpr float maxShake = 4.0f;

// The matrix's translation replaced by the point (x, y, z).
Matrix4 placedAt(Matrix4 m, const Vector4& at) {
    // Elements 12 to 14 hold the translation; at.w is ignored and M[15] stays as it was.
    m.M[12] = at.x;
    m.M[13] = at.y;
    m.M[14] = at.z;
    return m;
}

// The w passed in decides the meaning: 1 transforms a point, translation included, 0 a direction
// or offset that is only turned and scaled. The vector is a copy, so the caller's own w is kept.
Vector4 transformedPoint(const Matrix4& m, Vector4 v, float w) {
    v.w = w;
    return Vector4::transformed(m, v);
}

void postActivate(Object& object) {
    object.postEvent(EventFactory::create(eventActivate));
}

} // namespace

EffectObject::EffectObject() {
    makeUniqueName();
}

EffectObject::~EffectObject() {
    // Looping sounds would play for ever without their effect.
    for (const Ref<SoundObject>& sound : loopingSounds)
        if (sound.isValid())
            sound->setLifetime(0.0f);
    loopingSounds.free();
    // The running copies have to be ended while the lasers still hold their effects; freeing the
    // array first would drop the references needed to end them.
    for (EffectLaser& laser : lasers)
        endLaserCopies(laser);
    lasers.free();
    secondaryAnimations.clear();
    // A piece never thrown is in no level to end it, and holds itself: it
    // goes with its effect. A thrown one lives on in the level.
    for (EffectPiece& piece : pieces)
        if (!piece.launched)
            piece.object.deleteObject();
    pieces.free();
    particles.free();
    sounds.free();
    particleEffect.release();
    skinnedModel.release();
    animator.release();
    skeleton.release();
}

Ref<EffectObject> EffectObject::createFromLevel(FileReadStream& in) {
    Ref<EffectObject> object(new EffectObject);
    // The handle is set only after a successful init(); a failed object is deleted here and the
    // caller gets an empty reference.
    if (!object->init(in)) {
        object.deleteObject();
        return {};
    }
    object->setHandle(object);
    return object;
}

// ---- Level record and saved state ----

bool EffectObject::init(FileReadStream& in) {
    const bool head = Object::init(in);
    Matrix4 m;
    bool ok = head;
    // Once a read fails, the && skips the remaining reads, so the single test below covers the
    // head, the 16 floats and the file name.
    for (float& value : m.M)
        ok = ok && readValue(in, value);
    std::string file;
    ok = ok && readStringInto(in, file);
    if (!ok) {
        errorLog.write("Effect: ", in.name(), ": file ends inside an effect object record\n");
        // Only a record that ends too early gets this mark. The failures further down come after
        // the matrix and the name have been read in full.
        markLevelRecordUnreadable();
        return false;
    }
    if (!checkContentPath(file, "an effect object of " + in.name()))
        return false;
    // Later objects of the same file in this level read the kept text.
    Ref<EffectFileText> text = readText(file);
    if (text.isNull())
        return false;
    if (!parse(text, true)) {
        errorLog.write("Failed to load Effect '", file, "' as referenced in '", in.name(), "'\n");
        return false;
    }
    repairStoredPose(in, m);
    // The pose is applied after parse(), because setTransform() also places the particle systems,
    // particle effect and sounds that the text brings in.
    setTransform(m);
    // The bounding sphere is taken from the instance after it has moved, so that it belongs to the
    // new pose. An effect without a mesh gets its sphere from its beams in updateLasers().
    if (mInstance.isValid()) {
        mInstance->moveTo(getTransform());
        const MeshInstance::WorldSphere& sphere = mInstance->getWorldSphere();
        centre = sphere.centre;
        radius = sphere.radius;
    }
    return true;
}

// The order must match init(): the base record, 16 floats, then the zero-terminated file name.
bool EffectObject::writeLevel(FileWriteStream& out) {
    const bool head = Object::writeLevel(out);
    // An effect that has not moved keeps the pose it was read with.
    for (float value : settledPose(storedPose()).M)
        writeValue(out, value);
    writeString(out, effectFile);
    return head;
}

bool EffectObject::writeState(FileWriteStream& out) {
    bool ok = writeValue(out, std::uint8_t(active ? 1 : 0));
    Ref<Animator> playing = skinnedModel.isValid() ? skinnedModel->mixer.getChannel(0) : Ref<Animator>();
    // The write stands before "&& ok" so that the byte is written even if an earlier write failed.
    ok = writeValue(out, std::uint8_t(playing.isValid() ? 1 : 0)) && ok;
    if (playing.isNull())
        return ok;
    std::string name;
    // The playing animation is looked up by identity, not by name. The main animator is normally
    // not in this map, so its name stays empty, and readState() takes that as "leave the channel
    // alone".
    for (const auto& [entry, animation] : secondaryAnimations) {
        if (animation.get() == playing.get()) {
            name = entry;
            break;
        }
    }
    writeString(out, name);
    return writeValue(out, playing->getTime()) && ok;
}

bool EffectObject::readState(FileReadStream& in) {
    // Only the flag is restored. activate() is not called from here, so reading a state does not
    // itself repeat the blast, sounds or pieces.
    if (!readStoredFlag(in, active))
        return false;
    // States up to version 98 end after the active byte; reading on would take bytes belonging to
    // the next record.
    if (in.getVersion() <= 98)
        return true;
    bool animated = false;
    if (!readStoredFlag(in, animated))
        return false;
    if (!animated)
        return true;
    std::string name;
    float time = 0.0f;
    if (!readStringInto(in, name) || !readValue(in, time))
        return false;
    // This test comes after the name and time have been read, so the stream stands at the end of
    // the state even when the effect has no animated mesh.
    if (skinnedModel.isNull())
        return true;
    if (auto found = secondaryAnimations.find(name); found != secondaryAnimations.end())
        skinnedModel->mixer.setChannel(found->second, 0, 0.0f);
    // The saved time is passed as one step, in the same argument that update() uses for dt.
    skinnedModel->update(time, true);
    return true;
}

// ---- Events, start and stop ----

bool EffectObject::handleEvent(Ref<Event> event, std::uint32_t type) {
    if (type == eventActivate) {
        activate();
    } else if (type == eventDeactivate) {
        deactivate();
    } else if (type == eventCharacterAnimation) {
        // An event that carries this type but is of another class gives a null pointer, which is
        // treated like an unknown animation name and ignored.
        const auto* order = dynamic_cast<const CharacterAnimationEvent*>(event.get());
        auto found = order ? secondaryAnimations.find(order->animation) : secondaryAnimations.end();
        if (found != secondaryAnimations.end()) {
            if (skinnedModel.isValid()) {
                found->second->restart();
                skinnedModel->mixer.setChannel(found->second, 0, 0.0f);
            } else {
                warningLog.write(getName(), ": animation \"", found->first,
                                 "\" asked for, but the effect has no animated mesh\n");
            }
            // This start is smaller than activate(): it restarts the lasers and sets the flag, but
            // places no particles, plays no sounds and sets off no blast. It happens even when
            // there is no mesh to animate.
            restartLasers();
            active = true;
        }
    }
    // The base class sees every event, handled above or not. The event is moved only here because
    // order points into it.
    return PhysicsObject::handleEvent(std::move(event), type);
}

void EffectObject::showMainAnimation() {
    if (skinnedModel.isNull() || animator.isNull())
        return;
    animator->restart();
    skinnedModel->mixer.setChannel(animator, 0, 0.0f);
    // A step of zero works out the pose for the restarted animation at once, so the mesh does not
    // show the old pose until the next update().
    skinnedModel->update(0.0f, true);
    hidden = false;
}

Vector4 EffectObject::startPoint() {
    const float u1 = globalRandom.nextFloat();
    const float u2 = globalRandom.nextFloat();
    const Vector4 position = getPosition();
    // The scatter covers a square, not a circle. With a landingZone of 4 and u2 at 0.75, x moves
    // by (1.5 - 1) * 4 = 2 units.
    Vector4 p(position.x + (2.0f * u2 - 1.0f) * landingZone, position.y, position.z + (2.0f * u1 - 1.0f) * landingZone,
              1.0f);
    NxRaycastHit hit;
    // The ray starts 1000 units above the point, so ground higher than the object is found too,
    // and the highest static surface on the way down wins. This also happens with a landingZone of
    // 0. Without a hit the point keeps the object's height.
    const Ray down(Vector4(p.x, p.y + 1000.0f, p.z, 1.0f), Vector4(0.0f, -1.0f, 0.0f, 0.0f));
    if (raycastClosestShape(hit, down, landingGroups, NX_RAYCAST_IMPACT, NX_STATIC_SHAPES))
        p = Vector4(hit.worldImpact.x, hit.worldImpact.y, hit.worldImpact.z, 1.0f);
    return p;
}

void EffectObject::placeParticles(const Vector4& at) {
    // The translation is cleared because the particles go to the landing point, not to the object;
    // only the object's turn and scale are wanted here.
    const Matrix4 r = placedAt(getTransform(), Vector4(0.0f, 0.0f, 0.0f, 1.0f));
    for (const EffectParticle& entry : particles) {
        entry.system->reset();
        entry.system->setTransform(r);
        Ref<ParticleObject> placed = ParticleObject::createForSystem(entry.system);
        if (placed.isNull())
            continue;
        // The offset is turned with the object and then added to the start point. The position is
        // set before the object joins the level and is told to start.
        placed->setPosition(at + transformedPoint(r, entry.offset, 0.0f));
        placed->addToLevel();
        postActivate(*placed);
    }
}

void EffectObject::playSounds(const Vector4& at) {
    if (sounds.count == 0)
        return;
    std::uint32_t first = 0, last = sounds.count;
    if (!playAllSounds) {
        // The upper bound is the last index, so three sounds give a pick from 0 to 2. The early
        // return for no sounds keeps this bound from becoming -1.
        first = static_cast<std::uint32_t>(globalRandom.rangeInt(0, static_cast<std::int32_t>(sounds.count) - 1));
        last = first + 1;
    }
    for (std::uint32_t i = first; i < last; ++i) {
        Ref<SoundObject> sound = SoundObject::createFromEffect(sounds[i]);
        sound->setPosition(at);
        sound->setDeleteWhenFinished(true);
        sound->addToLevel();
        postActivate(*sound);
        // A looping sound does not finish by itself, so deleting it when finished is not enough;
        // the destructor ends the sounds kept in this list.
        if (sounds[i]->isLooping())
            trackLoopingSound(sound);
    }
}

void EffectObject::shakeView(const Vector4& at) {
    // Written as a negated comparison so that a NaN amount is rejected along with zero and
    // negative ones.
    if (!(shakeAmount > 0.0f))
        return;
    Player* player = Player::current();
    const Vector4* camera = getCameraPosition();
    // A level without a player has no view to shake.
    if (!player || !camera)
        return;
    const Vector4 d = *camera - at;
    // Squared lengths are compared to save a square root. Inside the radius the strength does not
    // depend on distance: an amount of 1.5 gives 3, an amount of 3 would give 6 and is held at 4.
    if (d.lengthSquared() < shakeRadius * shakeRadius)
        player->viewSway.addRattle(std::min(2.0f * shakeAmount, maxShake));
}

void EffectObject::explode(const Vector4& at) {
    // The radius switches the whole explosion: at zero or below, as with the default of -1, there
    // is neither blast nor shrapnel.
    if (!(explosionRadius > 0.0f))
        return;
    DamageInfo blast;
    blast.amount = explosionDamage;
    // The blast is centred 4 units below the start point, while the shrapnel below starts 1 unit
    // above the object's own position, whatever the landing zone did.
    ExplosionBlast(at - Vector4(0.0f, 4.0f, 0.0f, 0.0f), explosionRadius, blast, false, explosionForce, false);

    DamageInfo shrapnel;
    shrapnel.type = damageProjectile;
    shrapnel.shrapnelFlag = 1;
    const Vector4 position = getPosition();
    const Vector4 origin(position.x, position.y + 1.0f, position.z, 1.0f);
    shrapnel.sourcePosition = origin;
    for (int i = 0; i < shrapnelRays; ++i) {
        // One DamageInfo serves all the rays, so direction and amount are written anew for each.
        shrapnel.direction = Vector4(0.0f, 0.0f, 100.0f, 0.0f);
        // Each ray draws its own damage between 75 and 125 percent of shrapnelDamage: with 100 and
        // a random value of 0.1 it is 80.
        shrapnel.amount = (0.75f + 0.5f * globalRandom.nextFloat()) * shrapnelDamage;
        // The box has no negative y, so rays leave level or upwards and not into the ground below.
        // w is cleared before normalising so that it cannot count towards the length.
        Vector4 direction = Random::pointInBox(Vector4(-1.0f, 0.0f, -1.0f, 0.0f), Vector4(1.0f, 0.5f, 1.0f, 0.0f));
        direction.w = 0.0f;
        direction.normalize();
        traceBullet(Ray(origin, direction), shrapnel, shrapnelRange, shrapnelExcludedGroups, true);
    }
}

void EffectObject::launchPieces() {
    if (pieces.count == 0)
        return;
    if (oneShot) {
        // The whole object is replaced by its pieces.
        setLifetime(0.0f);
        // The pieces start at this object's own transform, so its collision and raycast shapes are
        // switched off to keep them out of the way.
        if (mNode.isValid()) {
            mNode->setCollisionEnabled(false);
            mNode->setRaycastEnabled(false);
        }
    }
    const Matrix4 m = getTransform();
    // Every piece is pushed at this same point, the object's position.
    const Vector4 c = placedAt(Matrix4(), getPosition()).column(3);
    const Matrix4 rotation = placedAt(m, Vector4(0.0f, 0.0f, 0.0f, 1.0f));
    for (EffectPiece& piece : pieces) {
        if (piece.object.isNull())
            continue;
        // A piece already thrown stays where it is in the level and only
        // gets the push again.
        if (!piece.launched) {
            piece.launched = true;
            piece.object->setTransform(m);
            piece.object->addToLevel();
        }
        if (!(breakForce > 0.0f) || piece.object->getPhysicsNode().isNull())
            continue;
        // Half the width of the random shift of the push direction. With a breakForce of 4 and a
        // piece radius of 1 it is 1, so each axis shifts by -1 to +1.
        const float f = 0.25f * breakForce * piece.object->radius;
        // The piece's centre, taken as a vector from the origin, is the direction of the push, so
        // a piece lying off to one side is thrown to that side. It is then turned with the object.
        Vector4 q = piece.object->centre;
        q.x += -f + 2.0f * f * globalRandom.nextFloat();
        q.y += -f + 2.0f * f * globalRandom.nextFloat();
        q.z += -f + 2.0f * f * globalRandom.nextFloat();
        Vector4 n = transformedPoint(rotation, q, 0.0f);
        n.w = q.w;
        n = n.normalized();
        ForceCommand push;
        // breakForce counts twice: it widens the scatter above and scales the impulse here, where
        // a value of 5 gives a factor of 50.
        push.vector = Vector4(10.0f * breakForce * n.x, 10.0f * breakForce * n.y, 10.0f * breakForce * n.z, n.w);
        push.position = c;
        push.kind = 2;
        push.mode = NX_IMPULSE;
        piece.object->getPhysicsNode()->addForce(push, false);
    }
}

// Calling this on an active effect runs the whole start again. The start point is drawn once and
// shared, so particles, sounds, shake and blast agree on the place; the particle effect uses the
// object's own transform instead.
void EffectObject::activate() {
    active = true;
    showMainAnimation();
    const Vector4 at = startPoint();
    placeParticles(at);
    if (particleEffect.isValid())
        particleEffect->spawnParticleObjects(getTransform(), nullptr);
    playSounds(at);
    shakeView(at);
    explode(at);
    launchPieces();
    restartLasers();
}

// The effect is asked to end its copy before the reference to that copy is dropped.
void EffectObject::endLaserCopies(EffectLaser& laser) {
    if (laser.startEffect.isValid())
        laser.startEffect->endInstance(laser.startInstance);
    if (laser.endEffect.isValid())
        laser.endEffect->endInstance(laser.endInstance);
    laser.startInstance.release();
    laser.endInstance.release();
}

void EffectObject::restartLasers() {
    for (EffectLaser& laser : lasers) {
        // The old copies are ended first so that repeated starts do not leave several running.
        endLaserCopies(laser);
        if (laser.startEffect.isValid())
            laser.startInstance = laser.startEffect->createInstance(Matrix4());
        if (laser.endEffect.isValid())
            laser.endInstance = laser.endEffect->createInstance(Matrix4());
    }
}

// Clearing the flag freezes the animation in its current pose and leaves the mesh visible, unlike
// a finished animation, which sets hidden. Looping sounds already started are not ended here.
void EffectObject::deactivate() {
    active = false;
    if (particleEffect.isValid())
        particleEffect->stopEmittingAll();
    for (EffectLaser& laser : lasers)
        endLaserCopies(laser);
}

void EffectObject::trackLoopingSound(const Ref<SoundObject>& sound) {
    loopingSounds.append(sound);
}

// ---- The frame ----

void EffectObject::updateLod() {
    if (mInstance.isValid())
        MeshObject::updateLod();
}

void EffectObject::update(float dt) {
    if (mInstance.isValid())
        PhysicsObject::update(dt);
    if (!active)
        return;
    // While the impostor is active the skeleton is not animated, and the test for a finished
    // animation waits with it.
    if (skinnedModel.isValid() && !(mImpostor.isValid() && mImpostor->isActive())) {
        skinnedModel->update(dt, true);
        Ref<Animator> playing = skinnedModel->mixer.getChannel(0);
        if (playing.isValid() && playing->isFinished()) {
            // A finished animation ends the active state and hides the mesh; showMainAnimation()
            // shows it again on the next start. A one-shot effect ends its life here as well.
            active = false;
            hidden = true;
            if (oneShot)
                setLifetime(0.0f);
        }
    }
    updatePieces(dt);
    // Tested again because the animation may have finished a few lines above.
    if (active)
        updateLasers(dt);
}

void EffectObject::updatePieces(float dt) {
    for (std::uint32_t i = 0; i < pieces.count;) {
        EffectPiece& piece = pieces[i];
        // A negative life, the default, means no time limit. A life of 0.02 with a dt of 0.03
        // drops to -0.01 and expires in this frame; one that lands exactly on 0 lasts until the
        // next.
        if (piece.life >= 0.0f) {
            piece.life -= dt;
            if (piece.life < 0.0f) {
                if (piece.object.isValid())
                    piece.object->setLifetime(0.0f);
                piece.object.release();
                // The last entry takes the freed place, so i is not advanced and that entry is
                // handled next. The piece reference must not be used as the old piece after this.
                pieces.removeSwap(i);
                continue;
            }
        }
        ++i;
    }
}

void EffectObject::updateLasers(float dt) {
    for (EffectLaser& laser : lasers) {
        Matrix4 m = getTransform();
        if (laser.boneIndex >= 0 && skinnedModel.isValid()) {
            const Ref<Pose>& pose = skinnedModel->getPose();
            // The index is checked against the current pose; a laser whose bone is not in it falls
            // back to the object's matrix.
            if (pose.isValid() && laser.boneIndex < pose->boneCount()) {
                Matrix4 withBone;
                // The bone's matrix is relative to the model, so the object's matrix is put in
                // front of it to reach the level's space.
                Matrix4::multiply(withBone, m, pose->bone(static_cast<std::uint32_t>(laser.boneIndex)).world);
                m = withBone;
            }
        }
        const Vector4 s = transformedPoint(m, laser.Offset, 1.0f);
        Vector4 d = transformedPoint(m, laser.Dir, 0.0f);
        // The matrix may scale, and the lengths below are measured along d in level units, so d
        // has to be a unit vector.
        d.normalize();
        const float range = laser.beam.range;
        NxRaycastHit hit;
        // A beam that hits nothing runs its full range.
        float length = range;
        if (raycastClosestShapeWithin(hit, Ray(s, d), range, laserGroups, NX_RAYCAST_DISTANCE, NX_ALL_SHAPES))
            length = hit.distance;
        // An effect without a mesh takes its bounding sphere from its beams: a beam 100 units long
        // gives a radius of 50 around its middle. The equal case lets the centre follow a beam
        // that moves without changing length; a shorter beam leaves the sphere alone.
        if (mInstance.isNull() && radius <= 0.5f * length) {
            radius = 0.5f * length;
            centre = s + d * (0.5f * length);
            centre.w = s.w;
        }
        laser.beam.start = s;
        laser.beam.end = s + d * length;
        // The light grows stronger as the beam gets shorter: 0.5 at full range, 0.75 at half, near
        // 1 at the source. A range of zero counts as full, which avoids dividing by it.
        float f = 0.5f + 0.5f * (1.0f - std::clamp(range > 0.0f ? length / range : 1.0f, 0.0f, 1.0f));
        if (laser.startLight.isValid()) {
            laser.startLight->setPosition(s + d * 0.2f);
            laser.startLight->update(dt);
            // The start light is updated first so that its current intensity also scales the end
            // light.
            f *= laser.startLight->getIntensity();
        }
        if (laser.endLight.isValid()) {
            // Moved back 0.2 units along the beam so that the light sits in front of the surface
            // hit, not in it.
            laser.endLight->setPosition(s + d * (length - 0.2f));
            laser.endLight->setIntensity(f);
            laser.endLight->update(dt);
        }
        // Only the translation changes, so the end effect keeps the orientation of the beam's
        // source.
        const Matrix4 atEnd = placedAt(m, laser.beam.end);
        const struct {
            Ref<PEffectInstance>& copy;
            Ref<PEffect>& effect;
            const Matrix4& at;
        } ends[] = {{laser.startInstance, laser.startEffect, m}, {laser.endInstance, laser.endEffect, atEnd}};
        for (const auto& end : ends) {
            if (end.copy.isNull() || end.effect.isNull())
                continue;
            for (const Ref<PSystem>& system : end.copy->systems) {
                if (system->localSpace)
                    system->setLocalTransform(end.at);
                else
                    system->setTransform(end.at);
            }
            // The update comes after the systems have been moved, so the effect runs with this
            // frame's placement.
            end.effect->update(dt);
        }
    }
}

LaserNode* EffectObject::beamNode(EffectLaser& laser) {
    if (laser.node.isNull())
        laser.node.reset(new LaserNode);
    LaserNode& node = *laser.node;
    // The settings are copied on every call, so a change to the beam shows the next time it is
    // drawn, although the node itself is reused.
    const EffectBeam& beam = laser.beam;
    node.start = beam.start;
    node.end = beam.end;
    std::copy(std::begin(beam.color), std::end(beam.color), std::begin(node.color));
    node.width = beam.width;
    node.range = beam.range;
    node.glareRange = beam.flareOverExtend;
    node.speckleWidth = beam.speckleWidth;
    return laser.node.get();
}

void EffectObject::addToVisibleSet(VisibleSet& set) {
    // hidden affects only the mesh. The beams below depend on active instead.
    if (!hidden)
        MeshObject::addToVisibleSet(set);
    if (!active)
        return;
    for (EffectLaser& laser : lasers) {
        set.addRenderNode(beamNode(laser));
        if (laser.startLight.isValid())
            set.addLight(laser.startLight);
        if (laser.endLight.isValid())
            set.addLight(laser.endLight);
        if (laser.startEffect.isValid())
            laser.startEffect->collectActiveSystems(set);
        if (laser.endEffect.isValid())
            laser.endEffect->collectActiveSystems(set);
    }
}

void EffectObject::drawDebug() {
    MeshObject::drawDebug();
    if (skinnedModel.isNull() || skinnedModel->getPose().isNull())
        return;
    const Pose& pose = *skinnedModel->getPose();
    glPushMatrix();
    const Matrix4 m = getTransform();
    // The bone matrices are relative to the model, so everything below is drawn under the object's
    // matrix.
    glMultMatrixf(m.M);
    for (std::uint32_t i = 0; i < pose.boneCount(); ++i) {
        const PoseBone& bone = pose.bone(i);
        const Matrix4& w = bone.world;
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        glBegin(GL_LINES);
        // A bone without a skeleton entry draws no lines to children, but still gets its yellow
        // joint point and its axes, each half a unit long.
        if (const auto* skeletonBone = static_cast<const SkeletonBone*>(bone.skeletonBone))
            for (std::uint32_t c = 0; c < skeletonBone->childCount; ++c) {
                const Matrix4& child = pose.bone(skeletonBone->children[c]).world;
                glVertex3f(w.M[12], w.M[13], w.M[14]);
                glVertex3f(child.M[12], child.M[13], child.M[14]);
            }
        glEnd();
        glPointSize(10.0f);
        glColor4f(1.0f, 1.0f, 0.0f, 1.0f);
        glBegin(GL_POINTS);
        glVertex3f(w.M[12], w.M[13], w.M[14]);
        glEnd();
        glPushMatrix();
        glMultMatrixf(w.M);
        glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
        glBegin(GL_LINES);
        for (int axis = 0; axis < 3; ++axis) {
            glVertex3f(0.0f, 0.0f, 0.0f);
            glVertex3f(axis == 0 ? 0.5f : 0.0f, axis == 1 ? 0.5f : 0.0f, axis == 2 ? 0.5f : 0.0f);
        }
        glEnd();
        glPopMatrix();
    }
    // Point size and colour are not covered by the matrix stack, so they are put back by hand for
    // whatever is drawn next.
    glPointSize(1.0f);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glPopMatrix();
}

// ---- Moving and joining the level ----

void EffectObject::setTransform(const Matrix4& transform) {
    MeshObject::setTransform(transform);
    if (particleEffect.isValid())
        particleEffect->setTransform(transform);
    const Vector4 at = transform.column(3);
    // Each offset is turned with the object, so a system placed to one side stays on that side
    // when the object turns.
    for (const EffectParticle& entry : particles)
        entry.system->setTransform(placedAt(transform, at + transformedPoint(transform, entry.offset, 0.0f)));
    for (const Ref<SoundEffect>& sound : sounds)
        sound->setPosition(at);
}

void EffectObject::setPosition(const Vector4& position) {
    MeshObject::setPosition(position);
    if (particleEffect.isValid())
        particleEffect->setPosition(position);
    for (const EffectParticle& entry : particles) {
        const Matrix4& m = entry.system->emitterMatrix;
        // Each system keeps its own turn and scale here and only its place changes. placedAt()
        // works on a copy, so the new matrix is complete before setTransform() runs.
        entry.system->setTransform(placedAt(m, position + transformedPoint(m, entry.offset, 0.0f)));
    }
    for (const Ref<SoundEffect>& sound : sounds)
        sound->setPosition(position);
}

void EffectObject::addToLevel() {
    MeshObject::addToLevel();
    // Joining comes first, so a start at this point acts on an object already in the level. An
    // effect that is already active is not started a second time.
    if (initiallyActive && !active)
        activate();
    if (mNode.isValid())
        mNode->setEnabled(mInstance.isValid());
}

} // namespace zv
