/*
 * Drives a platform toward a destination object and along a chain of hints, and gives it health, a
 * rider and optional skinned animation. Events set the destination, speeds and health, and
 * update() acts on them: health first, then computeMotion for the new pose, then the physics node,
 * then animation. mTransform is the pose shared by these steps; update() writes it, and
 * updateFromPhysics copies it back from the node. Saved states hold other objects by name, so
 * those objects must be in the level before readState runs. writeState and readState must keep the
 * same field order.
 */
#include "world/PlatformObject.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "ai/AiHintObject.h"
#include "character/DamageInfo.h"
#include "character/Player.h"
#include "anim/AnimLogic.h"
#include "anim/Mesh.h"
#include "anim/Skeleton.h"
#include "anim/SkinnedModel.h"
#include "core/ConsoleVariable.h"
#include "core/LogChannel.h"
#include "core/Stream.h"
#include "physics/PhysicsNode.h"
#include "physics/Raycast.h"
#include "world/Event.h"
#include "world/ItemObject.h"
#include "world/Level.h"
#include "world/ObjectFactory.h"

namespace zv {

namespace {

// One set of values shared by all platforms. With these defaults a call to computeMotion runs at
// most nine steps of 0.02 s, since the tenth pass only stores what is left.
struct PlatformVariables {
    float speed = 1.0f;
    float timestep = 0.02f;
    std::uint32_t maxIterations = 10;
    bool accumRemainder = true;
    float tiltLimit = 0.05f;
    bool filter = false;
} platformVars;

void bindPlatformVariables() {
    // Each constructor calls this, but the variables are bound only once.
    static bool bound = false;
    if (bound)
        return;
    bound = true;
    bindConsoleVariable("platform.speed", &platformVars.speed);
    bindConsoleVariable("platform.timestep", &platformVars.timestep);
    bindConsoleVariable("platform.maxIterations", &platformVars.maxIterations);
    bindConsoleVariable("platform.accumRemainder", &platformVars.accumRemainder);
    bindConsoleVariable("platform.tiltLimit", &platformVars.tiltLimit);
    bindConsoleVariable("platform.filter", &platformVars.filter);
}

Vector4 normalisedXYZ(const Vector4& v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero vector comes back unchanged instead of being divided by zero, so callers must not
    // count on unit length. w passes through as it is.
    if (length <= 0.0f)
        return v;
    return Vector4(v.x / length, v.y / length, v.z / length, v.w);
}

Vector4 cross(const Vector4& a, const Vector4& b) {
    return Vector4(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f);
}

Ref<Object> findInLevel(const std::string& name) {
    // An empty name is how a saved state or an event says "no object".
    if (name.empty())
        return {};
    Level* level = currentLevelPointer();
    return level ? level->findObject(name) : Ref<Object>();
}

bool stateFault(FileReadStream& in) {
    errorLog.write("Platform: ", in.name(), ": file ends inside a platform's saved state\n");
    return false;
}

} // namespace

PlatformObject::PlatformObject() {
    makeUniqueName();
    bindPlatformVariables();
}

PlatformObject::~PlatformObject() {
    mRider = Ref<Object>();
    mOnDeathTarget = Ref<Object>();
    mDestination = Ref<Object>();
    // The logic goes before the skinned model because it was loaded with a pointer to that model's
    // mixer.
    mLogic.release();
    mSkinned.release();
}

// Missing animation is not a failure: the result depends on the mesh object alone, and such a
// platform moves without animating.
bool PlatformObject::init(FileReadStream& in) {
    if (!MeshObject::init(in))
        return false;
    if (mMeshes.high.isValid())
        loadAnimation(mMeshes.high->getName());
    return true;
}

void PlatformObject::loadAnimation(const std::string& meshName) {
    if (meshName.size() < 4)
        return;
    // Only the last four characters are replaced, so the dot stays: "boat.mesh" leads to
    // "boat.skel" and "boat.alogic".
    const std::string stem = meshName.substr(0, meshName.size() - 4);
    const std::string skeletonName = stem + "skel";
    const std::string logicName = stem + "alogic";
    {
        // Both files must open before anything is loaded. Otherwise mSkinned stays null, and
        // update() skips animate.
        FileReadStream probe(skeletonName);
        if (!probe.isOpen())
            return;
        probe.close();
        if (!probe.open(logicName))
            return;
    }
    Ref<Pose> pose = getSkeleton(skeletonName);
    Ref<Mesh> mesh = Mesh::load(meshName, true, true, false, 1.0f);
    if (pose.isNull() || mesh.isNull())
        return;
    mSkinned = SkinnedModel::create(mesh, pose, Ref<Mesh>());
    if (mSkinned.isNull())
        return;
    mInstance = mSkinned->instance;
    mLogic = AnimLogic::load(logicName, &mSkinned->mixer);
    mSkinned->update(0.0f, true);
    if (mLogic.isValid())
        mLogic->playState("Idle", false);
}

namespace {

// Drops the height so that angles are measured in the horizontal plane. A vertical vector becomes
// zero and is returned as zero.
Vector4 flatNormalised(Vector4 v) {
    v.y = 0.0f;
    v.w = 0.0f;
    const float length = v.length();
    return length > 0.0f ? v * (1.0f / length) : v;
}

} // namespace

// Needs a valid mSkinned, which update() checks. The logic may be absent; the model is then still
// advanced at the end.
void PlatformObject::animate(float dt) {
    if (mLogic.isValid()) {
        mLogic->playState(mSpeed >= 20.0f ? "Run" : (mSpeed >= 6.0f ? "Jog" : "Walk"), false);
        // The signed angle from the way the platform faces to the way it
        // steers, smoothed, turns it left or right.
        const Vector4 a = flatNormalised(mTransform.column(2));
        const Vector4 b = flatNormalised(mSteering);
        const float d = a.x * b.x + a.y * b.y + a.z * b.z;
        // q is the part of the steering along the facing and r the part across it. Facing (0, 0,
        // 1) and steering (0.6, 0, 0.8) give q = (0, 0, 0.8), r = (0.6, 0, 0) and an angle of
        // about 36.9 degrees.
        const Vector4 q = a * d;
        const Vector4 r = b - q;
        const float angle = std::atan2(r.length(), q.length()) * (180.0f / 3.1415927f);
        const Vector4 x = mTransform.column(0);
        // The side of the platform's x axis on which r lies gives the sign; the positive side
        // leads to a negative turn rate and so to TurnLeft.
        const float side = x.x * r.x + x.y * r.y + x.z * r.z;
        const float sign = side > 0.0f ? 1.0f : (side < 0.0f ? -1.0f : 0.0f);
        // Each call moves the rate 5 percent of the way to the new angle. From rest, 36.9 degrees
        // on the positive side gives about -1.8, just past the dead band below.
        mTurnRate = 0.05f * (-sign * angle) + 0.95f * mTurnRate;
        const float c = std::clamp(mTurnRate, -90.0f, 90.0f);
        if (c < -1.0f || c > 1.0f) {
            AnimState* turn = mLogic->playState(c < -1.0f ? "TurnLeft" : "TurnRight", false);
            // The weight grows from 0 at one degree to 1 at ninety, on both sides: -45 gives -44 /
            // -89, about 0.49.
            if (turn && turn->animator.isValid())
                turn->animator->setWeight(c < -1.0f ? (c + 1.0f) / (1.0f - 90.0f) : (c - 1.0f) / (90.0f - 1.0f));
        } else {
            mLogic->stopState("TurnLeft");
            mLogic->stopState("TurnRight");
        }
        mLogic->setMoveSpeed(mSpeed);
        mLogic->update(dt, true);
    }
    mSkinned->update(dt, true);
}

Ref<PlatformObject> PlatformObject::createFromLevel(FileReadStream& in) {
    return makeFromLevel<PlatformObject>(in);
}

std::uint16_t PlatformObject::getListFlags() const {
    return usesImpostor() ? listFlagNoLateUpdate : listFlagNoLateUpdate | listFlagNoVisibleUpdate;
}

bool PlatformObject::initPhysics(std::uint16_t shapeKind, PhysicsNodeDesc& desc) {
    // The description must be complete before the base class uses it to set up physics.
    desc.actorDesc.dominanceGroup = 1;
    desc.createActor = true;
    const bool ok = MeshObject::initPhysics(shapeKind, desc);
    if (ok) {
        // A platform keeps its actor at any distance from the camera, since updateLod returns
        // early with culling off. The pose is then copied so that mTransform is right before the
        // first update.
        setDistanceCulling(false);
        mNode->setEnabled(true);
        updateFromPhysics();
    }
    return ok;
}

bool PlatformObject::initFromFile(const std::string& meshName, std::uint16_t shapeKind) {
    PhysicsNodeDesc desc(2);
    const bool ok = MeshObject::init(meshName, shapeKind, desc);
    // The pose is taken whenever a node exists, even if the base init reported failure; the
    // animation is loaded only on success.
    if (mNode.isValid())
        mTransform = PhysicsObject::getTransform();
    if (ok)
        loadAnimation(meshName);
    return ok;
}

void PlatformObject::updateFromPhysics() {
    if (mNode.isValid())
        mTransform = mNode->getGlobalPose();
    MeshObject::updateFromPhysics();
}

void PlatformObject::addToLevel() {
    MeshObject::addToLevel();
    // removeFromLevel disabled the node, and with culling off updateLod would not enable it again.
    if (mNode.isValid())
        mNode->setEnabled(true);
}

bool PlatformObject::handleEvent(Ref<Event> event, std::uint32_t type) {
    switch (type) {
    case eventActivate:
        debugLog.write("platform activate: ", getName(), "\n");
        mActive = true;
        break;
    case eventDeactivate:
        debugLog.write("platform deactivate: ", getName(), "\n");
        setRider(Ref<Object>());
        mActive = false;
        break;
    case eventPlatformMove:
        debugLog.write("platform move: ", getName(), "\n");
        if (const auto* move = dynamic_cast<const PlatformMoveEvent*>(event.get())) {
            // An empty destination keeps the current one, so an event can change speeds alone. A
            // name that is not found clears it, and the platform then stands still.
            if (!move->destination.empty()) {
                mActive = true;
                mDestination = findInLevel(move->destination);
            }
            // Steering is added to the heading, so a heading shorter than unit length, such as
            // zero before the first move, restarts from the way the platform faces.
            if (mHeading.x * mHeading.x + mHeading.y * mHeading.y + mHeading.z * mHeading.z < 1.0f)
                mHeading = normalisedXYZ(mTransform.column(2));
            // Only the size of the accelerations counts: computeMotion takes the sign of the speed
            // change from the gap to the target speed, and a negative turning value would steer
            // away from the destination.
            mAngularAcceleration = std::fabs(move->angularAccel);
            mLinearAcceleration = std::fabs(move->linearAccel);
            mTargetSpeed = move->linearSpeed;
            mHugsGround = move->hugsGround != 0;
        }
        break;
    case eventPlatformHealthSetup:
        debugLog.write("platform health setup: ", getName(), "\n");
        if (const auto* setup = dynamic_cast<const PlatformHealthSetupEvent*>(event.get())) {
            mMaxHealth = setup->maxHealth;
            // A maximum of zero or less switches health off. Without startFull the old health
            // stands, and the next update cuts it to the new maximum.
            mHasHealth = setup->maxHealth > 0.0f;
            if (setup->startFull)
                mHealth = mMaxHealth;
            mIgnorePlayerDamage = setup->ignorePlayerDamage != 0;
            // Cleared first, so an unknown name leaves no target instead of the previous one.
            mOnDeathTarget = Ref<Object>();
            if (Ref<Object> target = findInLevel(setup->onDeathTarget); target.isValid())
                mOnDeathTarget = target->copyHandle();
        }
        break;
    case eventPlatformHealthRegen:
        debugLog.write("platform health regen: ", getName(), "\n");
        if (const auto* regen = dynamic_cast<const PlatformHealthRegenEvent*>(event.get()))
            mRegenerationRate = regen->rate;
        break;
    default:
        break;
    }
    // Calls the Object handler directly, so the freezing, waking and pushing in
    // PhysicsObject::handleEvent do not happen for platforms.
    return Object::handleEvent(std::move(event), type);
}

void PlatformObject::applyDamage(DamageInfo& damage, void* extra) {
    (void)extra;
    takeDamage(damage.amount, damage.hitsPlatforms != 0, damage.fromPlayer != 0);
}

void PlatformObject::takeDamage(float amount, bool harmsPlatforms, bool byPlayer) {
    if (!mHasHealth || !harmsPlatforms || (mIgnorePlayerDamage && byPlayer))
        return;
    // Health may drop below zero here. Death is left to the next update, so several hits in one
    // frame still post one death event.
    mHealth -= amount;
    debugLog.write("platform ", getName(), " took ", amount, " damage\n");
}

void PlatformObject::setRider(const Ref<Object>& rider) {
    // A player who gets off, or on, is told so: while he rides, a new pose
    // leaves his view's yaw alone.
    if (rider.isNull())
        if (auto* player = dynamic_cast<Player*>(mRider.get()))
            player->setRidingPlatform(false);
    // Replaced only after the getting-off notice above, which needs the old rider. The cast below
    // reads the new one and does nothing for null or for a rider who is not a player.
    if (rider != mRider)
        mRider = rider;
    if (auto* player = dynamic_cast<Player*>(mRider.get()))
        player->setRidingPlatform(true);
}

void PlatformObject::update(float dt) {
    if (mNode.isValid())
        mNode->setEnabled(true);
    if (mHasHealth) {
        // Tested before regeneration, so a platform at zero cannot heal its way back. Clearing
        // mHasHealth makes the event go out once and stops further damage.
        if (mHealth <= 0.0f) {
            mHasHealth = false;
            if (mOnDeathTarget.isValid())
                mOnDeathTarget->postEvent(EventFactory::create(eventActivate));
        } else {
            mHealth = std::min(mHealth + mRegenerationRate * dt, mMaxHealth);
        }
        // The display is still refreshed in the frame of death, where the clamp turns a negative
        // health into 0. A zero maximum shows 0 without a division.
        if (Player* player = Player::current())
            player->hud.setZeppelinHealth(mMaxHealth > 0.0f ? std::clamp(mHealth / mMaxHealth, 0.0f, 1.0f)
                                                            : 0.0f);
    }
    Matrix4 m;
    const Vector4 p = getPosition();
    // Without a destination the pose, the actor and the animation are all left as they were.
    if (!computeMotion(m, p.x, p.y, p.z, p.w, dt))
        return;
    mTransform = m;
    if (mNode.isValid()) {
        // The kinematic move is asked for first. With the filter off the whole pose is then set
        // directly; with it on only the orientation is, and the position is left to the move.
        setPhysicsTransform(m);
        if (!platformVars.filter)
            mNode->setGlobalPose(m);
        else
            mNode->setOrientation(m);
    }
    if (mSkinned.isValid())
        animate(dt);
}

// Fills m only when it returns true. It also advances the speed, heading, steering, destination
// and time remainder, so it must run once per frame.
bool PlatformObject::computeMotion(Matrix4& m, float x, float y, float z, float w, float dt) {
    (void)w;
    const float scaled = dt * platformVars.speed;
    Vector4 p(x, y, z, 1.0f);
    if (mDestination.isNull())
        return false;
    Vector4 d = mDestination->getPosition();
    Vector4 delta(d.x - p.x, d.y - p.y, d.z - p.z, d.w - 1.0f);
    // The arrival test then counts horizontal distance alone: a target 3 along and 4 up is 3 away,
    // not 5.
    if (mHugsGround)
        delta.y = 0.0f;
    float distance = std::sqrt(delta.x * delta.x + delta.y * delta.y + delta.z * delta.z);
    // A hint hands over to the next hint of its chain on arrival, within
    // its own radius; the candidate is drawn every frame.
    float radius = arrivalRadius;
    Ref<Object> candidate;
    if (const AiHintObject* hint = asAiHint(mDestination.get())) {
        candidate = hint->pickNext();
        radius = hint->circleRadius;
    }
    // Arrival is being inside the radius, or moving away again within five radii. With radius 2, a
    // distance that grows from 8 to 8.3 counts as arrived, so a platform that turns too widely
    // does not circle its target.
    if (distance < radius || (distance < 5.0f * radius && distance > mLastDistance)) {
        mDestination = candidate;
        // No next hint, or a destination that is not a hint, ends the journey here.
        if (mDestination.isNull())
            return false;
        d = mDestination->getPosition();
        delta = Vector4(d.x - p.x, d.y - p.y, d.z - p.z, d.w - 1.0f);
        distance = std::sqrt(delta.x * delta.x + delta.y * delta.y + delta.z * delta.z);
    }
    // After a handover this is the distance to the new target, so the moving-away test starts
    // afresh.
    mLastDistance = distance;

    float remaining = mTimeRemainder + scaled;
    mTimeRemainder = 0.0f;
    std::uint32_t n = 0;
    // Fixed steps keep the path from depending on the frame rate. With the defaults, 0.05 s runs
    // two steps of 0.02 and carries 0.01 into the next frame; 0.5 s runs nine and carries 0.32.
    while (remaining > 0.0f && n < platformVars.maxIterations) {
        float h = platformVars.timestep;
        ++n;
        if (h > remaining || n >= platformVars.maxIterations) {
            if (platformVars.accumRemainder) {
                mTimeRemainder = remaining;
                break;
            }
            // With accumulation off, the last step takes all the time left and may be longer than
            // the others: 0.5 s ends in one step of 0.32.
            h = remaining;
            remaining = 0.0f;
        } else {
            remaining -= h;
        }
        const float gap = mTargetSpeed - mSpeed;
        // The speed jumps to the target once the gap is smaller than the acceleration value
        // itself, not one step's share. With acceleration 2 and target 10 it climbs by 0.04 a step
        // until it passes 8, then becomes 10.
        if (std::fabs(gap) < mLinearAcceleration)
            mSpeed = mTargetSpeed;
        else
            mSpeed += (gap > 0.0f ? 1.0f : -1.0f) * h * mLinearAcceleration;
        const Vector4 toward = normalisedXYZ(delta);
        mSteering = Vector4(toward.x * mAngularAcceleration, toward.y * mAngularAcceleration,
                            toward.z * mAngularAcceleration, toward.w);
        // The steering bends the heading a little and the result is made unit length again.
        // Heading (0, 0, 1), a target along x, turning value 1 and a step of 0.02 give (0.02, 0,
        // 1), a turn of about 1.1 degrees.
        mHeading = normalisedXYZ(Vector4(mHeading.x + mSteering.x * h, mHeading.y + mSteering.y * h,
                                         mHeading.z + mSteering.z * h, mHeading.w + mSteering.w));
        p = Vector4(p.x + mHeading.x * mSpeed * h, p.y + mHeading.y * mSpeed * h, p.z + mHeading.z * mSpeed * h,
                    p.w + mHeading.w);
        // The target is measured again from the new position, so the next step steers by where the
        // platform is now.
        d = mDestination->getPosition();
        delta = Vector4(d.x - p.x, d.y - p.y, d.z - p.z, d.w - p.w);
    }

    Vector4 up(0.0f, 1.0f, 0.0f, 0.0f);
    if (mHugsGround) {
        NxRaycastHit hit;
        // The ray starts 1000 above the platform, so ground higher than the platform is found too.
        // At height 5 a hit at distance 1003 puts it at 2. With no hit it keeps its height and
        // stays upright.
        const Ray down(Vector4(p.x, p.y + 1000.0f, p.z, 1.0f), Vector4(0.0f, -1.0f, 0.0f, 0.0f));
        if (raycastClosestShape(hit, down, 8, NX_RAYCAST_NORMAL | NX_RAYCAST_DISTANCE, NX_STATIC_SHAPES)) {
            p.y = p.y + 1000.0f - hit.distance;
            up = normalisedXYZ(Vector4(hit.worldNormal.x, hit.worldNormal.y, hit.worldNormal.z, 0.0f));
            // A zero normal passes through normalisedXYZ unchanged; straight up replaces it,
            // because the axes below need a usable up vector.
            if (up.x * up.x + up.y * up.y + up.z * up.z < 0.9f)
                up = Vector4(0.0f, 1.0f, 0.0f, 0.0f);
        }
    }
    if (mSpeed > 0.0f) {
        Vector4 h = mHeading;
        Vector4 xAxis, yAxis, zAxis;
        if (mHugsGround) {
            // The ground normal is kept as the y axis and the heading is bent into the slope. With
            // up (0, 1, 0) and heading (0, 0, 1) this gives x = (1, 0, 0) and z = (0, 0, 1).
            xAxis = normalisedXYZ(cross(up, h));
            zAxis = normalisedXYZ(cross(xAxis, up));
            yAxis = up;
        } else {
            // Only the shown tilt is limited; the position has already moved along the full
            // heading. A climb of (0, 0.6, 0.8) becomes (0, 0.05, 0.8), a pitch of about 3.6
            // degrees.
            h.y = std::clamp(h.y, -platformVars.tiltLimit, platformVars.tiltLimit);
            h = normalisedXYZ(h);
            xAxis = normalisedXYZ(cross(Vector4(0.0f, 1.0f, 0.0f, 0.0f), h));
            yAxis = normalisedXYZ(cross(h, xAxis));
            zAxis = h;
        }
        m.setAxes(xAxis, yAxis, zAxis, Vector3(p.x, p.y, p.z));
    } else {
        // A platform that is not moving forward keeps its orientation and takes only the new
        // position, which may include the ground height.
        m = mTransform;
        m.M[12] = p.x;
        m.M[13] = p.y;
        m.M[14] = p.z;
    }
    return true;
}

bool PlatformObject::writeState(FileWriteStream& out) {
    if (!Object::writeState(out))
        return false;
    bool ok = true;
    // The write stands before "&& ok", so later fields are still written after a failure and the
    // failure is kept.
    auto put = [&ok, &out](float value) { ok = writeValue(out, value) && ok; };
    auto flag = [&ok, &out](bool value) { ok = writeValue(out, std::uint8_t(value ? 1 : 0)) && ok; };
    writeString(out, mDestination.isValid() ? mDestination->getName() : std::string());
    flag(mActive);
    // These eleven values are read back by index into motion[] in readState; a change of order
    // must be made in both places.
    for (float value : {mSpeed, mTargetSpeed, mLinearAcceleration, mAngularAcceleration, mHeading.x, mHeading.y,
                        mHeading.z, mSteering.x, mSteering.y, mSteering.z, mLastDistance})
        put(value);
    flag(mHugsGround);
    for (float value : mReserved)
        put(value);
    put(mTurnRate);
    for (float value : mTransform.M)
        put(value);
    writeString(out, mRider.isValid() ? mRider->getName() : std::string());
    for (float value : {mHealth, mMaxHealth, mRegenerationRate})
        put(value);
    flag(mHasHealth);
    flag(mIgnorePlayerDamage);
    writeString(out, mOnDeathTarget.isValid() ? mOnDeathTarget->getName() : std::string());
    return ok;
}

bool PlatformObject::readState(FileReadStream& in) {
    if (!Object::readState(in))
        return false;
    // Everything is read into locals first, so a file that ends early leaves the platform's own
    // fields untouched; only the base state has been replaced by then.
    std::string destination, rider, target;
    std::uint8_t active = 0, hugs = 0, hasHealth = 0, ignore = 0;
    float motion[11];
    float reserved[5];
    float turnRate = 0.0f;
    Matrix4 transform;
    float health[3];
    if (!readStringInto(in, destination) || !readValue(in, active))
        return stateFault(in);
    for (float& value : motion)
        if (!readValue(in, value))
            return stateFault(in);
    if (!readValue(in, hugs))
        return stateFault(in);
    for (float& value : reserved)
        if (!readValue(in, value))
            return stateFault(in);
    if (!readValue(in, turnRate))
        return stateFault(in);
    for (float& value : transform.M)
        if (!readValue(in, value))
            return stateFault(in);
    if (!readStringInto(in, rider))
        return stateFault(in);
    for (float& value : health)
        if (!readValue(in, value))
            return stateFault(in);
    if (!readValue(in, hasHealth) || !readValue(in, ignore) || !readStringInto(in, target))
        return stateFault(in);
    // A name that is no longer in the level gives null, which computeMotion treats as no
    // destination.
    mDestination = findInLevel(destination);
    mActive = active != 0;
    mSpeed = motion[0];
    mTargetSpeed = motion[1];
    mLinearAcceleration = motion[2];
    mAngularAcceleration = std::fabs(motion[3]);
    // w is not part of the saved state, so the current one stays.
    mHeading = Vector4(motion[4], motion[5], motion[6], mHeading.w);
    mSteering = Vector4(motion[7], motion[8], motion[9], mSteering.w);
    mLastDistance = motion[10];
    mHugsGround = hugs != 0;
    std::copy(std::begin(reserved), std::end(reserved), mReserved);
    mTurnRate = turnRate;
    mTransform = transform;
    // Goes through setRider so that a player is told he is riding; an empty name works as getting
    // off.
    setRider(findInLevel(rider));
    mHealth = health[0];
    mMaxHealth = health[1];
    mRegenerationRate = health[2];
    mHasHealth = hasHealth != 0;
    mIgnorePlayerDamage = ignore != 0;
    mOnDeathTarget = findInLevel(target);
    return true;
}

} // namespace zv
