/*
 * Builds and runs the rigid body behind one ragdoll bone. create() makes the object, and init()
 * picks a solver quality, writes it into the body description and only then lets PhysicsObject
 * build the actor. After that, physics and world events drive the bone: updateFromPhysics() moves
 * its bounding centre, applyDamage() turns hits into impulses, onContact() plays fall sounds and
 * the water methods make splashes. The settings and the two fall sounds are shared by all bones,
 * and no fall is heard until loadBodyFallSounds() has run.
 */
#include "character/BoneObject.h"

#include <cmath>

#include "anim/SkinnedModel.h"
#include "character/DamageInfo.h"
#include "character/RagdollObject.h"
#include "core/ConsoleVariable.h"
#include "core/Random.h"
#include "render/RenderGlobals.h"
#include "sound/SoundEffect.h"
#include "world/RoomObject.h"
#include "nature/WaterObject.h"

namespace zv {

RagdollBoneSettings ragdollBoneSettings;

namespace {

Ref<SoundEffect> lightFall;
Ref<SoundEffect> heavyFall;

// Each sound is a single shared instance, so a strike that comes while it still plays is dropped;
// several bones landing together do not restart it.
void playFall(const Ref<SoundEffect>& sound, const Vector4& at) {
    if (sound->isPlaying())
        return;
    sound->setPosition(at);
    sound->setPitch(globalRandom.range(0.5f, 1.0f));
    sound->play();
}

} // namespace

void bindRagdollBoneVariables() {
    // Every bone constructor calls this function, so the flag makes the binding happen once; the
    // static results then live as long as the program.
    static bool bound = false;
    if (bound)
        return;
    bound = true;
    RagdollBoneSettings& s = ragdollBoneSettings;
    static auto a = bindConsoleVariable("ragdoll.sleep.linear-vel", &s.sleepLinearVelocity);
    static auto b = bindConsoleVariable("ragdoll.sleep.angular-vel", &s.sleepAngularVelocity);
    static auto c = bindConsoleVariable("ragdoll.sleep.energy", &s.sleepEnergy);
    static auto d = bindConsoleVariable("ragdoll.sleep.energytest", &s.energySleepTest);
    static auto e = bindConsoleVariable("ragdoll.iter.high", &s.iterationsHigh);
    static auto f = bindConsoleVariable("ragdoll.iter.medium", &s.iterationsMedium);
    static auto g = bindConsoleVariable("ragdoll.iter.low", &s.iterationsLow);
    static auto h = bindConsoleVariable("ragdoll.iter.crap", &s.iterationsCrap);
    static auto i = bindConsoleVariable("ragdoll.physclamp", &s.physicsClamp);
}

// The count sets a base quality and distance can only worsen it. The limits are squares of 40, 70
// and 100 units: with 5 ragdolls the base is 1, and at 80 units d2 is 6400, which raises it to 2.
int ragdollBodyQuality(std::int32_t n, float d2) {
    int q = n <= 2 ? 0 : (n <= 7 ? 1 : (n <= 16 ? 2 : 3));
    if (d2 > 10000.0f)
        q = 3;
    else if (d2 > 4900.0f)
        q = std::max(q, 2);
    else if (d2 > 1600.0f)
        q = std::max(q, 1);
    return q;
}

std::uint32_t ragdollSolverIterations(int quality) {
    const RagdollBoneSettings& s = ragdollBoneSettings;
    const unsigned i = quality == 0 ? s.iterationsHigh
                                    : (quality == 1 ? s.iterationsMedium : (quality == 2 ? s.iterationsLow : s.iterationsCrap));
    return i > 1 ? i : 1;
}

// Poorer quality gives higher sleep thresholds, so distant or crowded bodies come to rest sooner.
// The clamp keeps an out-of-range quality inside the table.
float ragdollSleepFactor(int quality) {
    static constexpr float factors[4] = {1.0f, 1.5f, 2.5f, 5.0f};
    return factors[std::clamp(quality, 0, 3)];
}

Vector4 clampBoneImpulse(const Vector4& direction, float mass) {
    const float m = std::max(mass, 0.01f);
    const float clamp = ragdollBoneSettings.physicsClamp;
    const float length = direction.length();
    // An impulse divided by mass is the velocity change it causes. With mass 2 and a clamp of 120,
    // a length of 300 would give 150, so the impulse is cut to 240; a length of 200 gives 100 and
    // passes unchanged.
    if (length / m <= clamp)
        return direction;
    Vector4 j = direction.normalized() * (m * clamp);
    j.w = direction.w;
    return j;
}

void loadBodyFallSounds() {
    lightFall = loadSoundEffect("base/sound/pain/bodyfall.wav", false);
    // Cleared first, so that a failed load does not leave the heavy sound of an earlier level
    // behind.
    heavyFall.reset();
    if (lightFall.isNull())
        return;
    lightFall->setLoudness(600.0f);
    // The clone lets the heavy fall have its own loudness and play independently of the light one.
    heavyFall = lightFall->clone();
    if (heavyFall.isValid())
        heavyFall->setLoudness(1200.0f);
}

void releaseBodyFallSounds() {
    lightFall.reset();
    heavyFall.reset();
}

BoneObject::BoneObject() {
    bindRagdollBoneVariables();
}

BoneObject::~BoneObject() {
    owner.reset();
}

// A bone whose init() fails is deleted here. The handle is set only after success, so init() must
// not depend on it.
Ref<BoneObject> BoneObject::create(std::uint16_t index, PhysicsNodeDesc& desc, const Vector4& centre, float r) {
    Ref<BoneObject> bone(new BoneObject);
    if (!bone->init(index, desc, centre, r)) {
        bone.deleteObject();
        return {};
    }
    bone->setHandle(bone);
    return bone;
}

bool BoneObject::init(std::uint16_t index, PhysicsNodeDesc& desc, const Vector4& sphereCentre, float sphereRadius) {
    boneIndex = index;
    // Stays set until updateFromPhysics() first sees an actor, so a bone created inside water
    // enters it without a splash.
    splashSuppressed = true;
    radius = sphereRadius;
    localCentre = sphereCentre;
    centre = Vector4::transformed(desc.getGlobalPose(), Vector4(sphereCentre.x, sphereCentre.y, sphereCentre.z, 1.0f));
    centre.w = 1.0f;

    // The solver quality and sleep thresholds are set on the body before
    // the actor is made from it.
    const std::int32_t live = RagdollObject::getLiveCount();
    const Vector4 p = desc.getPosition();
    const Vector4* eye = getCameraPosition();
    const float dx = p.x - eye->x, dy = p.y - eye->y, dz = p.z - eye->z;
    mQuality = ragdollBodyQuality(live, dx * dx + dy * dy + dz * dz);
    const float k = ragdollSleepFactor(mQuality);
    // Only a description with a body has solver and sleep values to tune. At quality 3 the factor
    // is 5, so a linear sleep velocity of 0.5 becomes 2.5.
    if (desc.body.isValid()) {
        NxBodyDesc& body = *desc.body;
        body.linearVelocity = NxVec3(0.0f, 0.0f, 0.0f);
        body.angularVelocity = NxVec3(0.0f, 0.0f, 0.0f);
        if (ragdollBoneSettings.energySleepTest)
            body.flags |= NX_BF_ENERGY_SLEEP_TEST;
        else
            body.flags &= ~NX_BF_ENERGY_SLEEP_TEST;
        body.solverIterationCount = ragdollSolverIterations(mQuality);
        body.sleepLinearVelocity = ragdollBoneSettings.sleepLinearVelocity * k;
        body.sleepAngularVelocity = ragdollBoneSettings.sleepAngularVelocity * k;
        body.sleepEnergyThreshold = ragdollBoneSettings.sleepEnergy * k;
    }
    if (!PhysicsObject::init(desc))
        return false;
    if (NxActor* actor = mNode.isValid() ? mNode->getActor() : nullptr) {
        actor->setLinearVelocity(NxVec3(0.0f, 0.0f, 0.0f));
        actor->setAngularVelocity(NxVec3(0.0f, 0.0f, 0.0f));
    }
    return true;
}

Ref<RagdollObject> BoneObject::getOwner() const {
    return WeakRef<RagdollObject>(owner.block()).lock();
}

void BoneObject::setOwner(const Ref<RagdollObject>& ragdoll) {
    owner = ragdoll;
}

void BoneObject::setLifetime(float seconds) {
    if (owner.isValid())
        owner->setLifetime(seconds);
}

void BoneObject::updateFromPhysics() {
    if (splashSuppressed && mNode.isValid() && mNode->getActor())
        splashSuppressed = false;
    PhysicsObject::updateFromPhysics();
    // A sleeping body has not moved, so its centre still holds and the transform is skipped.
    if (isAwake()) {
        centre = Vector4::transformed(getTransform(), Vector4(localCentre.x, localCentre.y, localCentre.z, 1.0f));
        centre.w = 1.0f;
    }
}

void BoneObject::applyDamage(DamageInfo& r, void* result) {
    (void)result;
    NxActor* actor = mNode.isValid() ? mNode->getActor() : nullptr;
    // Explosions give no impulse to bones with a radius of 0.65 or less; other damage types push
    // bones of any size.
    if (actor && !(r.type == damageExplosive && radius <= 0.65f)) {
        ForceCommand push;
        push.vector = clampBoneImpulse(r.direction, actor->getMass());
        push.position = r.hitPoint;
        push.kind = 1;
        push.mode = NX_IMPULSE;
        mNode->addForce(push, false);
    }
    Ref<RagdollObject> ragdoll = getOwner();
    if (ragdoll.isNull())
        return;
    const bool bullet = r.type <= 2;
    const bool burning = r.type == 11;
    if ((bullet || burning) && ragdoll->skinnedModel.isValid()) {
        Vector4 d = r.direction.normalized();
        d.w = 0.0f;
        Vector4 from = r.hitPoint;
        from.w = 1.0f;
        // Looks for skin vertices near the line of the hit, with a wider radius for burning. The
        // ragdoll is marked only if at least one is found, and nothing here clears the mark.
        if (ragdoll->skinnedModel->findVerticesInRadius(Ray(from, d), burning ? 0.45f : 0.26f) > 0)
            ragdoll->bloodPainted = true;
    }
}

void BoneObject::onContact(NxContactPair& pair, std::uint32_t events) {
    // Only the start of a touch counts, so a bone lying on the ground stays silent, as do small
    // bones.
    if (radius <= 0.4f || !(events & NX_NOTIFY_ON_START_TOUCH))
        return;
    NxActor* mine = mNode.isValid() ? mNode->getActor() : nullptr;
    // The pair may list the two actors in either order, so the other one is found by comparing
    // with this bone's own.
    const int other = pair.actors[0] == mine ? 1 : 0;
    if (pair.isDeletedActor[other])
        return;
    ActorUserData* data = getActorUserData(pair.actors[other]);
    Object* object = data ? data->owner.get() : nullptr;
    // Contacts with other bones are ignored, so a ragdoll knocking against itself makes no fall
    // sound.
    if (!object || object->getKind() == kind)
        return;
    const NxVec3& f = pair.sumNormalForce;
    const float f2 = f.x * f.x + f.y * f.y + f.z * f.z;
    const Vector4 at = getPosition();
    // The limits are squared forces, 4000 for heavy and 2000 for light: a force of 3000 gives 9e6
    // and plays the light sound. If the heavy sound is missing, a hard strike falls through to the
    // light one.
    if (f2 > 1.6e7f && heavyFall.isValid())
        playFall(heavyFall, at);
    else if (f2 > 4e6f && lightFall.isValid())
        playFall(lightFall, at);
}

void BoneObject::enterWater(Ref<Object> water) {
    if (mInWater || mRooms.size() == 0 || radius <= 0.4f)
        return;
    // Set even when no splash follows, so repeated calls do nothing until leaveWater() and the
    // later exit can still splash.
    mInWater = true;
    NxActor* actor = mNode.isValid() ? mNode->getActor() : nullptr;
    float speed = 0.0f;
    Vector4 c = getPosition();
    if (actor) {
        const NxVec3 v = actor->getLinearVelocity();
        speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        const NxVec3 t = actor->getGlobalPose().t;
        c = Vector4(t.x, t.y, t.z, 1.0f);
    }
    WaterSurface* surface = water.isValid() ? waterSurfaceOf(*water) : nullptr;
    if (!splashSuppressed && surface)
        surface->addSplash(c.x, c.z, 3.0f, speed, radius > 0.6f);
}

void BoneObject::leaveWater(Ref<Object> water) {
    if (!mInWater)
        return;
    WaterSurface* surface = water.isValid() ? waterSurfaceOf(*water) : nullptr;
    if (radius > 0.4f && surface) {
        const Vector4 c = getPosition();
        surface->addSplash(c.x, c.z, 3.0f, 0.0f, false);
    }
    // Cleared whether or not a surface was found, so the bone can enter water again.
    mInWater = false;
}

} // namespace zv
