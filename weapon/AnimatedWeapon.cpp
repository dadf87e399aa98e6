// The animated weapon's set-up: the view model, its animation logic, bones
// and states, the speed fitting to the gun file's timings, the bone
// transforms and what the weapon adds to the visible set.

#include "weapon/AnimatedWeapon.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "anim/AnimLogic.h"
#include "anim/Mesh.h"
#include "anim/MeshInstance.h"
#include "anim/Pose.h"
#include "anim/Skeleton.h"
#include "anim/SkinnedModel.h"
#include "core/LogChannel.h"
#include "core/Random.h"
#include "effects/PEffect.h"
#include "effects/PSystem.h"
#include "render/ImageResource.h"
#include "scene/VisibleSet.h"
#include "sound/SoundEffect.h"
#include "weapon/SmokeNode.h"

namespace zv {

namespace {

// Loads an animated view model, looks up its bones and named states once, and fits the clips to
// the weapon's timers. setup has to succeed first, because readParameters does only the base's
// part while there is no animation logic. The fitting helpers return the speed they set, or 0, and
// readParameters hands it on to related states and to the pitch of the matching sounds. The found
// bones and states are plain pointers into the pose and the logic, so they are good only as long
// as those live. A null one means the gun lacks it, and the transform getters, enter and leave all
// allow for that.
std::uint16_t toHalf(float value) {
    return floatToHalf(std::bit_cast<std::uint32_t>(value));
}

// A speed worth giving an animator: a clip without length, a state that
// plays nothing (its duration is negative) or a timing of 0 would give a
// speed of 0, a negative one or an infinite one.
bool usableSpeed(float speed) {
    // The finite test also turns away the NaN of 0 / 0, from an empty clip and a timing of 0.
    return std::isfinite(speed) && speed > 0.0f;
}

// Fits the state's current animation to play in `seconds`; the speed set
// (rounded as the state stores it), or 0 when nothing was fitted.
float fitState(AnimState* state, float seconds) {
    if (!state || state->animator.isNull())
        return 0.0f;
    // The length is measured at normal speed, so fitting again does not build on the speed set
    // last time. A clip of 2 s fitted to 0.5 s gets speed 4.
    state->animator->setSpeed(1.0f);
    const float speed = state->animator->getDuration() / seconds;
    if (!usableSpeed(speed))
        return 0.0f;
    // Equal limits leave the state a single speed to pick from.
    state->speedMin = state->speedMax = toHalf(speed);
    state->pickAnimation();
    // Reads the value back from its half-float form, so sounds are pitched to the speed really
    // stored and not to the unrounded one.
    return halfToFloat(state->speedMax);
}

// Fits the animation of the state's first transition to play in `seconds`;
// the speed, or 0 when the state has no animated transition.
float fitTransition(AnimState* state, float seconds) {
    // Only the front transition counts; any further ones keep their speed.
    if (!state || state->transitions.empty() || state->transitions.front().isNull())
        return 0.0f;
    const Ref<Animator>& animator = state->transitions.front()->animator;
    if (animator.isNull())
        return 0.0f;
    animator->setSpeed(1.0f);
    const float speed = animator->getDuration() / seconds;
    if (!usableSpeed(speed))
        return 0.0f;
    animator->setSpeed(speed);
    return speed;
}

void setPitch(const Ref<SoundEffect>& sound, float pitch) {
    if (sound.isValid())
        sound->setPitch(pitch);
}

// A state may lack an animator, or have one that itself holds no clip; both count as missing.
bool unusable(const AnimState* state) {
    return !state || state->animator.isNull() || state->animator->isNull();
}

} // namespace

AnimatedWeapon::AnimatedWeapon() {
    resetFidgetTime();
}

// The logic was loaded with a pointer to the model's mixer, so it is released before mModel, as
// are the effects and the smoke.
AnimatedWeapon::~AnimatedWeapon() {
    mSkeleton = Ref<Pose>();
    mBrassEffectInstance = Ref<PEffectInstance>();
    mBrassEffect = Ref<PEffect>();
    mHammerEffectInstance = Ref<PEffectInstance>();
    mHammerEffect = Ref<PEffect>();
    mSmoke = Ref<SmokeNode>();
    mAnimLogic = Ref<AnimLogic>();
    mModel = Ref<SkinnedModel>();
}

// False means that the model or the logic could not be loaded. Missing bones and states are only
// logged, and the gun goes on with fallbacks. When just the logic fails, the model stays in place
// and can still be shown.
bool AnimatedWeapon::setup(const std::string& meshFile, const std::string& skeletonFile,
                           const std::string& animLogicFile, const std::string& headBone,
                           const std::string& muzzleBone, const std::string& hammerBone,
                           const std::string& brassBone) {
    gunSmokeTiming();
    mSkeleton = getSkeleton(skeletonFile);
    const Ref<Mesh> mesh = Mesh::load(meshFile, true, true, false, 1.0f);
    mModel = SkinnedModel::create(mesh, mSkeleton, Ref<Mesh>());
    if (mModel.isNull() || mModel->instance.isNull()) {
        mModel = Ref<SkinnedModel>();
        mSkeleton = Ref<Pose>();
        return false;
    }
    // From here on mSkeleton is the model's own pose, so the bones looked up next are the ones its
    // animation moves.
    mSkeleton = mModel->getPose();
    viewModel = mModel;
    setMeshAnisotropy(mModel->instance->getMesh(), viewModelAnisotropy);
    mAnimLogic = AnimLogic::load(animLogicFile, &mModel->mixer);
    if (mAnimLogic.isNull())
        return false;

    // An empty name says the gun has no such bone and passes silently. A name that is not in the
    // skeleton is logged, and also gives null.
    const auto findBone = [&](const std::string& name, const char* kind) -> PoseBone* {
        if (name.empty())
            return nullptr;
        const std::int16_t index = findBoneIndex(mSkeleton, name);
        if (index >= 0 && index < mSkeleton->boneCount())
            return &mSkeleton->bone(static_cast<std::uint32_t>(index));
        errorLog.write("no ", kind, " named '", name, "' in skeleton '", skeletonFile, "'\n");
        return nullptr;
    };
    mMuzzleBone = findBone(muzzleBone, "MUZZLE BONE");
    mHeadBone = findBone(headBone, "HEAD BONE");
    mHammerBone = findBone(hammerBone, "HAMMER BONE");
    mBrassBone = findBone(brassBone, "BRASS BONE");

    // An update of zero length works out the bones' world matrices, which the head's rest
    // placement is read from just after.
    mModel->update(0.0f, true);
    if (mHeadBone) {
        mHeadRest = mHeadBone->world;
        mHeadRestInverse = mHeadRest;
        mHeadRestInverse.invertAffine();
    } else {
        // Without a head bone both matrices are the identity, so multiplying by them changes
        // nothing.
        mHeadRest.setIdentity();
        mHeadRestInverse.setIdentity();
    }

    if (mMuzzleBone)
        setUpSmoke();

    AnimLogic& logic = *mAnimLogic;
    mIdleAnim = logic.findState("Idle");
    mFidgetAnim = logic.findState("Fidget");
    mRunAnim = logic.findState("Run");
    mAimAnim = logic.findState("Aim");
    mReadyAnim = logic.findState("Draw");
    mFireAnim = logic.findState("Fire");
    mReloadAnim = logic.findState("Reload");
    mJamAnim = logic.findState("JamReload");
    mMeleeAnim[0] = logic.findState("Melee1");
    mMeleeAnim[1] = logic.findState("Melee2");
    mLoweredAnim = logic.findState("Lowered");
    mAimFireAnim = logic.findState("AimFire");

    // Checked before any fallback is put in, so the log names what the file really lacks.
    // mFidgetAnim is not in the list, so its absence gives no warning.
    const struct {
        AnimState* state;
        const char* name;
    } checked[] = {
        {mIdleAnim, "mIdleAnim"},       {mRunAnim, "mRunAnim"},           {mAimAnim, "mAimAnim"},
        {mReadyAnim, "mReadyAnim"},     {mFireAnim, "mFireAnim"},         {mReloadAnim, "mReloadAnim"},
        {mJamAnim, "mJamAnim"},         {mMeleeAnim[0], "mMeleeAnim[0]"}, {mMeleeAnim[1], "mMeleeAnim[1]"},
        {mLoweredAnim, "mLoweredAnim"}, {mAimFireAnim, "mAimFireAnim"},
    };
    for (const auto& entry : checked)
        if (unusable(entry.state))
            warningLog.write(animLogicFile, " missing animation ", entry.name, "\n");

    // Unusable blows become null, so later code needs only a null test. One usable blow is enough
    // to keep melee enabled.
    for (AnimState*& melee : mMeleeAnim)
        if (unusable(melee))
            melee = nullptr;
    if (!mMeleeAnim[0] && !mMeleeAnim[1])
        meleeEnabled = false;
    // The idle state stands in, and may be null itself.
    if (unusable(mLoweredAnim))
        mLoweredAnim = mIdleAnim;
    // Null makes fireState fall back to the plain fire animation.
    if (mAimFireAnim && unusable(mAimFireAnim))
        mAimFireAnim = nullptr;
    return true;
}

void AnimatedWeapon::setHammerEffect(const std::string& effectFile) {
    mHammerEffect = PEffect::get(effectFile, true);
}

void AnimatedWeapon::setBrassEffect(const std::string& effectFile) {
    mBrassEffect = PEffect::get(effectFile, true);
}

// The base goes first, and the timers and meleeHitTime are then used as it left them. Each fit is
// skipped when its timer has no length, so that clip keeps its speed.
void AnimatedWeapon::readParameters(const Ref<WeaponDesc>& desc) {
    Weapon::readParameters(desc);
    if (mAnimLogic.isNull())
        return;

    const float fireTime = fireTimer.duration;
    if (fireTime > 0.0f) {
        const float speed = fitState(mFireAnim, fireTime);
        if (speed > 0.0f) {
            // Aimed fire takes over the speed of plain fire and is not fitted to the timer by its
            // own length.
            if (mAimFireAnim) {
                mAimFireAnim->speedMin = mFireAnim->speedMin;
                mAimFireAnim->speedMax = mFireAnim->speedMax;
                mAimFireAnim->pickAnimation();
            }
            // The cycling sound is sped up or slowed down with the animation, so the two stay
            // together.
            setPitch(cycleSound, speed);
        }
    }

    const float reloadTime = reloadTimer.duration;
    if (reloadTime > 0.0f) {
        const float speed = fitState(mReloadAnim, reloadTime);
        if (speed > 0.0f) {
            // The jam clip runs at the reload's speed, whatever its own length.
            if (mJamAnim) {
                mJamAnim->speedMin = mReloadAnim->speedMin;
                mJamAnim->speedMax = mReloadAnim->speedMax;
                mJamAnim->pickAnimation();
            }
            setPitch(reloadSound, speed);
            setPitch(jamSound, speed);
        }
        // The jam lasts as long as its animation played at the reload's
        // pace. Without a reload clip of some length there is no pace: the
        // jam keeps the base's time (reloadTime + 3) rather than a division
        // by nothing, which would leave the gun jammed for good.
        if (mJamAnim && mJamAnim->animator.isValid()) {
            mJamAnim->animator->setSpeed(1.0f);
            const float jamLength = mJamAnim->animator->getDuration();
            const float reloadLength =
                speed > 0.0f && mReloadAnim->animator.isValid() ? mReloadAnim->animator->getDuration() : 0.0f;
            // A reloadLength of 0 makes this infinite or NaN, which is harmless as the next test
            // then drops the result.
            const float duration = reloadTime * (jamLength / reloadLength);
            if (reloadLength > 0.0f && jamLength > 0.0f && std::isfinite(duration))
                jamTimer.duration = duration;
        }
    }

    if (readyTimer.duration > 0.0f)
        fitState(mReadyAnim, readyTimer.duration);
    // The raise plays the transition into "Idle1"; a raise without length
    // has nothing to fit.
    if (raiseTimer.duration > 0.0f)
        fitTransition(mAnimLogic->findState("Idle1"), raiseTimer.duration);
    if (lowerTimer.duration > 0.0f)
        fitTransition(mLoweredAnim, lowerTimer.duration);

    const float aimTime = aimInTimer.duration;
    if (aimTime > 0.0f) {
        // One speed serves both ways: the aim-out sound gets the pitch worked out for the aim-in.
        const float speed = fitTransition(mAimAnim, aimTime);
        if (speed > 0.0f) {
            setPitch(aimInSound, speed);
            setPitch(aimOutSound, speed);
        }
    }
    // Done outside the test above, so an aim time of 0 also sets the fade to 0.
    if (mAimAnim)
        mAimAnim->fadeTime = toHalf(aimTime);

    const float meleeTime = meleeTimer.duration;
    if (meleeTime > 0.0f) {
        for (AnimState* melee : mMeleeAnim) {
            if (!melee || melee->animator.isNull())
                continue;
            melee->animator->setSpeed(1.0f);
            // Fits the first 80 percent of the clip into the melee time: a clip of 1 s and a timer
            // of 0.5 s give speed 1.6. A clip of 0.5 s would give 0.8, which is raised to 1.
            float speed = melee->animator->getDuration() * 0.8f / meleeTime;
            // A blow is never played slower than its clip.
            if (!(speed >= 1.0f))
                speed = 1.0f;
            melee->speedMin = melee->speedMax = toHalf(speed);
        }
    }
    // The moment of the hit moves with the first blow's speed, even if the second is the one
    // played. At speed 1.6 a hit time of 0.4 s becomes 0.25 s.
    if (mMeleeAnim[0]) {
        const float speed = halfToFloat(mMeleeAnim[0]->speedMin);
        if (usableSpeed(speed))
            meleeHitTime /= speed;
    }
    // Comes after the speed limits are set, so that the pick is made from the new ones.
    for (AnimState* melee : mMeleeAnim)
        if (melee)
            melee->pickAnimation();
}

// The weapon's placement is combined with the model's own world matrix. Without a model the bare
// placement is returned, so callers need no check.
Matrix4 AnimatedWeapon::getViewModelTransform() const {
    if (viewModel.isNull() || viewModel->instance.isNull())
        return transform;
    Matrix4 out;
    Matrix4::multiply(out, transform, viewModel->instance->world);
    return out;
}

// Without a muzzle bone, flareOffset moves the result within the model's space. The product is
// written into one of its own factors, which Matrix4::multiply has to allow.
Matrix4 AnimatedWeapon::getMuzzleTransform() const {
    Matrix4 out = getViewModelTransform();
    if (mMuzzleBone)
        Matrix4::multiply(out, out, mMuzzleBone->world);
    else
        out.translate(flareOffset);
    return out;
}

// Gives the place alone: the bone's origin is sent through the view transform with w = 1, which
// spares a full matrix product. The fallback is the same as in getMuzzleTransform.
Vector4 AnimatedWeapon::getMuzzlePosition() const {
    const Matrix4 view = getViewModelTransform();
    if (mMuzzleBone) {
        const Matrix4& bone = mMuzzleBone->world;
        return Vector4::transformed(view, Vector4(bone.M[12], bone.M[13], bone.M[14], 1.0f));
    }
    Matrix4 moved = view;
    moved.translate(flareOffset);
    return Vector4(moved.M[12], moved.M[13], moved.M[14], 1.0f);
}

// Without the bone this is the model's own placement, with no offset added; getBrassTransform does
// the same.
Matrix4 AnimatedWeapon::getHammerTransform() const {
    Matrix4 out = getViewModelTransform();
    if (mHammerBone)
        Matrix4::multiply(out, out, mHammerBone->world);
    return out;
}

Matrix4 AnimatedWeapon::getBrassTransform() const {
    Matrix4 out = getViewModelTransform();
    if (mBrassBone)
        Matrix4::multiply(out, out, mBrassBone->world);
    return out;
}

// With smoke switched off the node is never made, and addToVisibleSet tests for that. A smoke time
// of 0 means there is nothing to show yet.
void AnimatedWeapon::setUpSmoke() {
    if (!gunSmokeTiming().enabled)
        return;
    mSmoke.reset(new SmokeNode);
    mSmokeTime = 0.0f;
}

void AnimatedWeapon::addToVisibleSet(VisibleSet& set) {
    // Lowered all but the last moments: out of view.
    if (lowerTimer.active && lowerTimer.elapsed >= 0.95f * lowerTimer.duration)
        return;
    Weapon::addToVisibleSet(set);
    if (mSmoke.isValid() && mSmokeTime > 0.0f)
        set.addRenderNode(mSmoke.get());
}

void AnimatedWeapon::addEffects(VisibleSet& set) {
    Weapon::addEffects(set);
    if (mHammerEffect.isValid())
        mHammerEffect->collectActiveSystems(set);
    if (mBrassEffect.isValid())
        mBrassEffect->collectActiveSystems(set);
}

// A random draw of 0.5 gives 17.5 seconds; the random part keeps the fidgets from coming at a
// regular beat.
void AnimatedWeapon::resetFidgetTime() {
    mFidgetTime = 15.0f + 5.0f * globalRandom.nextFloat();
}

// The switch comes at the middle of the aim: a fraction of exactly 0.5 still fires from the hip.
AnimState* AnimatedWeapon::fireState() const {
    // A logic without a usable "AimFire" fires with the plain animation
    // while aiming.
    if (mAimFireAnim && getAimFraction() > 0.5f)
        return mAimFireAnim;
    return mFireAnim;
}

// Accepts null, so callers can pass on states that setup did not find or cleared, even when no
// logic was loaded. leave keeps the same rule.
void AnimatedWeapon::enter(AnimState* state, bool immediate) {
    if (state && mAnimLogic.isValid())
        mAnimLogic->enterState(state, immediate);
}

void AnimatedWeapon::leave(AnimState* state) {
    if (state && mAnimLogic.isValid())
        mAnimLogic->leaveState(state);
}

} // namespace zv
