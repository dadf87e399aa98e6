// Grenade weapons: the throw, the explosive each throw makes, the view model
// the explosives leave from, and the offhand stick grenade.

#include "weapon/GrenadeWeapon.h"

#include <algorithm>
#include <cmath>

#include "anim/Mesh.h"
#include "anim/MeshInstance.h"
#include "anim/Skeleton.h"
#include "anim/SkinnedModel.h"
#include "character/Player.h"
#include "core/LogChannel.h"
#include "core/Random.h"
#include "physics/PhysicsNode.h"
#include "sound/SoundEffect.h"
#include "weapon/ExplosiveObject.h"
#include "weapon/GrenadeDesc.h"

namespace zv {

namespace {


// Looked up by path at each use instead of being kept in the weapon, so a throw works with
// whatever the cache holds at that moment.
Ref<GrenadeDesc> cachedDesc(const std::string& path) {
    return grenadeDescCache.get(path, true);
}

// A sound that cannot be loaded comes back as an empty Ref, without loudness or relative placement
// being set.
Ref<SoundEffect> relativeSound(const char* path, float loudness) {
    Ref<SoundEffect> sound = loadSoundEffect(path, false);
    if (sound.isValid()) {
        sound->setLoudness(loudness);
        sound->setRelative(true);
    }
    return sound;
}

} // namespace

// Name, type and icon come from the description, so it is fetched before anything else that
// depends on it. A missing description still gives a usable object, but the early return skips the
// preload and the icon.
GrenadeWeapon::GrenadeWeapon(const std::string& path) : descPath(path) {
    quickReloadEnabled = false;
    meleeEnabled = false;
    ironSights = false;
    semiAutomatic = true;
    Ref<GrenadeDesc> desc = cachedDesc(descPath);
    if (desc.isNull()) {
        // Nothing to name, type or preload the weapon by: it keeps a default
        // description's name and type, and its throws fail.
        const GrenadeDesc fallback;
        grenadeName = fallback.name;
        weaponType = fallback.weaponType;
        errorLog.write("grenade weapon without a description: ", descPath, "\n");
        return;
    }
    grenadeName = desc->name;
    weaponType = desc->weaponType;
    // Loads the description's mesh, effects and sounds with the weapon.
    Ref<ExplosiveObject> preload = GrenadeWeapon::spawnExplosive(desc);
    // This explosive was made only for the loading it causes; it is destroyed here without ever
    // being launched.
    if (preload.isValid())
        preload.deleteObject();
    // The icon is registered under the weapon type, so this has to follow the assignment of
    // weaponType.
    if (!desc->icon.empty())
        setWeaponIcon(weaponType, desc->icon, std::string());
}

GrenadeWeapon::~GrenadeWeapon() {
    targetPoint.release();
}

void GrenadeWeapon::setTargetPoint(const Vector4& point) {
    if (targetPoint.isValid())
        *targetPoint = point;
    else
        targetPoint.reset(new Vector4(point));
}

// Without a player the explosive starts with zero inherited velocity and no attacker on its damage
// record. The offhand weapon builds on this result, so changes here reach both kinds of throw.
Ref<ExplosiveObject> GrenadeWeapon::spawnExplosive(const Ref<GrenadeDesc>& desc) {
    if (desc.isNull())
        return {};
    Player* player = Player::current();
    const Vector4 inherited = player ? player->getFilteredVelocity() : Vector4();
    Ref<ExplosiveObject> explosive = ExplosiveObject::create(*desc, inherited);
    if (explosive.isValid() && player)
        explosive->getDamageRecord().attacker = player;
    return explosive;
}

Vector4 GrenadeWeapon::throwDirection(const Matrix4& m, float spread, float verticalThrow, float u1,
                                      float u2) {
    Vector4 dir;
    if (spread > 0.0f) {
        // u1 picks the angle around the forward axis and u2 the lean away from it. The square root
        // spreads throws evenly over the disc instead of crowding them at its centre: with a
        // spread of 10 degrees, u2 = 0.25 gives h = 0.5 * 10 * pi / 180 = 0.087, a lean of about 5
        // degrees.
        const float a = 2.0f * pi * u1;
        // The lean's sine; a spread above about 57.3 degrees would take it
        // past 1 and leave no forward part to take a root of.
        const float h = std::min(std::sqrt(u2) * spread * pi / 180.0f, 1.0f);
        // Pairs with h as cosine to sine, so the direction keeps unit length when the matrix axes
        // are unit length and perpendicular.
        const float forward = std::sqrt(1.0f - h * h);
        const float c = h * std::cos(a), s = h * std::sin(a);
        dir = Vector4(m.M[0] * c + m.M[4] * s - m.M[8] * forward, m.M[1] * c + m.M[5] * s - m.M[9] * forward,
                      m.M[2] * c + m.M[6] * s - m.M[10] * forward, 0.0f);
    } else {
        dir = Vector4(-m.M[8], -m.M[9], -m.M[10], 0.0f);
    }
    // Added before normalising, so it tilts the throw instead of speeding it up: a level direction
    // with verticalThrow 1 leaves at 45 degrees.
    dir.y += verticalThrow;
    dir.normalize();
    return dir;
}

// The transform is read once, so all explosives of a throw share one origin and differ only in
// direction, speed and spin. The loop stops at the loaded rounds: a throwCount of 3 with 2 rounds
// loaded launches two.
void GrenadeWeapon::fireShot() {
    Ref<GrenadeDesc> desc = cachedDesc(descPath);
    if (desc.isNull()) {
        // Returning here skips both useRounds and the base shot, so a failed throw costs no
        // ammunition.
        errorLog.write("BAD DESC!!\n");
        fireStopFade = 1.0f;
        return;
    }
    const Matrix4 m = getFireTransform();
    // Taken again at each throw, because a reload may have given the description another type
    // since construction.
    weaponType = desc->weaponType;
    const Vector4 origin(m.M[12], m.M[13], m.M[14], 1.0f);
    for (std::uint32_t i = 0; i < desc->throwCount && static_cast<std::int64_t>(i) < loadedRounds; ++i) {
        float u1 = 0.0f, u2 = 0.0f;
        // A throw without spread draws no random numbers for its direction; throwDirection ignores
        // u1 and u2 then.
        if (desc->throwSpread > 0.0f) {
            u1 = globalRandom.nextFloat();
            u2 = globalRandom.nextFloat();
        }
        const Vector4 dir = throwDirection(m, desc->throwSpread, desc->verticalThrow, u1, u2);
        Ref<ExplosiveObject> explosive = spawnExplosive(desc);
        // Uniform within throwSpeedVar either side of throwSpeed: 20 with a variation of 2 gives
        // 18 for a random 0, 20 for 0.5 and just under 22 near 1.
        const float speed =
            desc->throwSpeed + (-desc->throwSpeedVar + 2.0f * desc->throwSpeedVar * globalRandom.nextFloat());
        launchExplosive(explosive, Ray(origin, dir), speed, true);
        if (explosive.isNull())
            continue;
        // Passes the shared point rather than its value, which is what lets setTargetPoint steer
        // explosives after the launch.
        if (targetPoint.isValid())
            explosive->setTargetPoint(targetPoint);
        const Ref<PhysicsNode>& node = explosive->getPhysicsNode();
        if (node.isNull())
            continue;
        node->setEnabled(true);
        // The axis is normalised so that only its direction is random and the strength is exactly
        // randomSpin. NX_VELOCITY_CHANGE applies the spin regardless of the explosive's mass.
        if (desc->randomSpin > 0.0f) {
            const Vector4 axis =
                globalRandom.rangeVector(Vector4(-1.0f, -1.0f, -1.0f, 0.0f), Vector4(1.0f, 1.0f, 1.0f, 0.0f))
                    .normalized();
            node->addForce({axis * desc->randomSpin, Vector4(), 3, NX_VELOCITY_CHANGE}, false);
        }
        if (desc->spinTorque.lengthSquared() > 0.0f)
            node->addForce({desc->spinTorque, Vector4(), 7, NX_VELOCITY_CHANGE}, false);
    }
    // One round is left for the base class's shot below, so a throwCount of 3 passes 2 here and a
    // throwCount of 1 passes 0.
    useRounds(static_cast<std::int32_t>(desc->throwCount) - 1);
    AnimatedWeapon::fireShot();
    if (Player* player = Player::current())
        player->hud.flashGrenadeCount();
}

void GrenadeWeapon::update(float dt, bool visible) {
    AnimatedWeapon::update(dt, visible);
    // A posed model without animation logic is not the animated weapon's to
    // update: its pose (and the bones the throw leaves from) follow here.
    if (mModel.isNull() && visible && viewModel.isValid())
        viewModel->update(dt, true);
}

Matrix4 GrenadeWeapon::getViewModelMatrix() const {
    Matrix4 local;
    if (viewModel.isValid() && viewModel->instance.isValid())
        Matrix4::multiply(local, viewMatrix, viewModel->instance->world);
    return local;
}

Matrix4 GrenadeWeapon::getViewModelTransform() const {
    Matrix4 r = transform;
    if (viewModel.isValid() && viewModel->instance.isValid())
        Matrix4::multiply(r, transform, getViewModelMatrix());
    return r;
}

// There are three cases: a muzzle bone gives the whole matrix; without a view model the flare
// offset is placed by the weapon's transform; with a model but no bone, orientation and position
// are worked out separately.
Matrix4 GrenadeWeapon::getMuzzleTransform() const {
    const bool hasModel = viewModel.isValid() && viewModel->instance.isValid();
    Matrix4 r = getViewModelTransform();
    r.translate(meshOffset);
    // The bone's matrix is relative to the model, so it goes on the right of the model's
    // placement. mMuzzleBone points into the skeleton held by mSkeleton and must not outlive it.
    if (mMuzzleBone) {
        Matrix4 out;
        Matrix4::multiply(out, r, mMuzzleBone->world);
        return out;
    }
    if (!hasModel) {
        // The w of 1 makes the matrix's translation apply to the offset. Only the position is
        // replaced; the axes of r stay as the firing direction.
        Vector4 flare(flareOffset.x, flareOffset.y, flareOffset.z, 1.0f);
        flare.transform(r);
        r.M[12] = flare.x, r.M[13] = flare.y, r.M[14] = flare.z;
        return r;
    }
    // The mesh offset matrix turns the axes here, so the result aims the way the corrected mesh
    // does.
    const Matrix4 v = getViewModelMatrix();
    Matrix4 moved = v;
    moved.translate(meshOffset);
    Matrix4 inner;
    Matrix4::multiply(inner, meshOffsetMatrix, moved);
    Matrix4 out;
    Matrix4::multiply(out, transform, inner);
    // The flare point goes through the unmoved view matrix and then the weapon's transform. It
    // overwrites the translation of out, so meshOffset does not shift the muzzle in this case.
    Vector4 flare(flareOffset.x, flareOffset.y, flareOffset.z, 1.0f);
    flare.transform(v);
    flare.transform(transform);
    out.M[12] = flare.x, out.M[13] = flare.y, out.M[14] = flare.z;
    return out;
}

// fireShot takes the origin from this matrix's translation and the direction from its negative
// third axis.
Matrix4 GrenadeWeapon::getFireTransform() const {
    return getMuzzleTransform();
}

bool GrenadeWeapon::setupViewModel(const std::string& mesh, const std::string& skeleton,
                                   const std::string& muzzleBone) {
    // Cleared first, so that a failed setup cannot leave a pointer into the skeleton that is
    // replaced on the next line.
    mMuzzleBone = nullptr;
    mSkeleton = getSkeleton(skeleton);
    Ref<Mesh> model = Mesh::load(mesh);
    if (mSkeleton.isNull() || model.isNull())
        return false;
    viewModel = SkinnedModel::create(model, mSkeleton, Ref<Mesh>());
    if (viewModel.isNull())
        return false;
    // The bones are looked up in the pose the model is drawn with.
    if (viewModel->getPose().isValid())
        mSkeleton = viewModel->getPose();
    // mSkeleton may have been switched to the pose just above, so the bone pointer must be taken
    // after that; one taken earlier would refer to the loaded skeleton instead of the pose.
    if (!muzzleBone.empty()) {
        const std::int16_t index = findBoneIndex(mSkeleton, muzzleBone);
        if (index >= 0)
            mMuzzleBone = &mSkeleton->bone(static_cast<std::uint32_t>(index));
    }
    return true;
}

// The base constructor has already read the description, so grenadeName is ready for the messages
// below. Neither failed animations nor a missing hand bone stops construction; both are only
// logged.
OffhandGrenadeWeapon::OffhandGrenadeWeapon(const std::string& path) : GrenadeWeapon(path) {
    meshOffsetMatrix.rotateAboutAxis(180.0f, 1);
    for (const char* file : {"base/sound/weapons/shared/swish0.wav", "base/sound/weapons/shared/swish1.wav"})
        addFireSound(file);
    // Covers the whole pool after both files are added; an entry that failed to load is skipped.
    for (int i = 0; i < fireSounds.size(); ++i) {
        const Ref<SoundEffect>& sound = fireSounds.at(i);
        if (sound.isNull())
            continue;
        sound->setLoudness(1000.0f);
        sound->setPitch(0.7f);
        sound->setVolume(0.8f);
    }
    dryFireSound = relativeSound("base/sound/weapons/shared/emptyclick.wav", 500.0f);
    exclusiveAim = true;
    weaponLength = 2.2f;
    if (!setup("base/weapon/grenade/player_grenade.mesh", "base/weapon/grenade/animation/player_grenade.skel",
               "base/weapon/grenade/animation/grenade.alogic", "Camera_jt", std::string(), std::string(),
               std::string()))
        errorLog.write("failed to init ", grenadeName, " animations!\n");
    // Has to follow setup, which provides the skeleton. A missing skeleton gives -1 and so takes
    // the same branch as a missing bone.
    const std::int16_t hand = mSkeleton.isValid() ? findBoneIndex(mSkeleton, "lt_prop") : -1;
    if (hand >= 0 && hand < mSkeleton->boneCount()) {
        propBone = &mSkeleton->bone(static_cast<std::uint32_t>(hand));
    } else {
        propBone = nullptr;
        errorLog.write("no GRENADE BONE named 'lt_prop' in grenade weapon '", grenadeName, "'\n");
    }
    mUseWeaponBob = false;
    meleeEnabled = false;
}

OffhandGrenadeWeapon::~OffhandGrenadeWeapon() = default;

// The base makes the explosive with its velocity and attacker, then the hand bone's matrix moves
// it from model space to the weapon's placement. Without a hand bone it keeps the placement the
// base gave it.
Ref<ExplosiveObject> OffhandGrenadeWeapon::spawnExplosive(const Ref<GrenadeDesc>& desc) {
    Ref<ExplosiveObject> explosive = GrenadeWeapon::spawnExplosive(desc);
    if (explosive.isValid() && propBone) {
        Matrix4 hand;
        Matrix4::multiply(hand, getViewModelTransform(), propBone->world);
        explosive->setTransform(hand);
    }
    return explosive;
}

} // namespace zv
