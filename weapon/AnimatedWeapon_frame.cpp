// The animated weapon while the game runs: the states it asks for as the
// base's timers and the player's stance change, the fire animation, the
// head bone's camera motion, the brass, the smoke trail and the animated
// walk bob.

#include <bit>
#include <cmath>

#include "anim/AnimLogic.h"
#include "anim/Pose.h"
#include "anim/SkinnedModel.h"
#include "character/Player.h"
#include "core/ConsoleVariable.h"
#include "core/Random.h"
#include "effects/PEffect.h"
#include "effects/PSystem.h"
#include "render/ImageResource.h"
#include "weapon/AnimatedWeapon.h"
#include "weapon/WeaponViewOffset.h"
#include "weapon/SmokeNode.h"

namespace zv {

namespace {

struct AnimationSettings {
    bool fireAnimation = true; // "gun.fireanim"
    float brassDelay = 0.41f;  // "brass.delay"
    float bobSpeed = 0.5f;     // "gun.anibob.speed"
};

AnimationSettings& animationSettings() {
    static AnimationSettings s;
    static const bool bound = [] {
        bindConsoleVariable("gun.fireanim", &s.fireAnimation);
        bindConsoleVariable("brass.delay", &s.brassDelay);
        bindConsoleVariable("gun.anibob.speed", &s.bobSpeed);
        return true;
    }();
    (void)bound;
    return s;
}

std::uint16_t frameToHalf(float value) {
    return floatToHalf(std::bit_cast<std::uint32_t>(value));
}

} // namespace

void AnimatedWeapon::stopFireAnimation() {
    mStopFireAnim = true;
    fireStopFade = 1.0f;
}

void AnimatedWeapon::animate(float dt, bool skin) {
    if (mAnimLogic.isValid())
        mAnimLogic->update(dt, true);
    if (mModel.isValid())
        mModel->update(dt, skin);
}

void AnimatedWeapon::update(float dt, bool active) {
    // A quick reload plays the rest of the reload animation faster.
    const float animDt = reloadTimer.active && quickReloaded ? dt * quickReloadSpeed : dt;
    if (mModel.isNull()) {
        Weapon::update(animDt, active);
        return;
    }

    if (active && mAnimLogic.isValid()) {
        const bool busy = fireTimer.active || reloadTimer.active || readyTimer.active || raiseTimer.active ||
                          lowerTimer.active || meleeTimer.active || aimInTimer.active || aimOutTimer.active ||
                          jamTimer.active;
        if (busy || stance == 0 || stance == 1)
            resetFidgetTime();
        mFidgetTime -= dt;
        if (mFidgetTime < 0.0f) {
            resetFidgetTime();
            // Only from the idle (default) state.
            if (mFidgetAnim && mAnimLogic->getCurrentState(0) == mAnimLogic->getDefaultState(0))
                enter(mFidgetAnim, false);
        }
    }

    if (mRunAnim) {
        if (stance == 0)
            enter(mRunAnim, false);
        else if (mRunAnim->getStatus() == AnimState::statusActive)
            leave(mRunAnim);
    }

    animate(animDt, active);

    if (!mHeadBone) {
        meshOffsetMatrix.M[12] = meshOffset.x;
        meshOffsetMatrix.M[13] = meshOffset.y;
        meshOffsetMatrix.M[14] = meshOffset.z;
        Weapon::update(dt, active);
    } else {
        if (active) {
            // How far the animation has moved the head from its rest: the
            // player's view takes that motion and the model the opposite.
            Matrix4 motion;
            Matrix4::multiply(motion, mHeadRestInverse, mHeadBone->world);
            Player* player = Player::current();
            if (player && movesView())
                player->weaponCamera = motion;
            Matrix4 back = motion;
            back.invertAffine();
            Matrix4::multiply(meshOffsetMatrix, mHeadRestInverse, back);
            meshOffsetMatrix.M[12] += meshOffset.x;
            meshOffsetMatrix.M[13] += meshOffset.y;
            meshOffsetMatrix.M[14] += meshOffset.z;
        }
        Weapon::update(dt, active);
        if (reloadTimer.duration >= 0.0f && reloadTimer.duration <= reloadTimer.elapsed) {
            reloadTimer.elapsed = 0.0f;
            leave(mReloadAnim);
        }
    }

    if (mHammerEffect.isValid())
        mHammerEffect->update(dt);
    if (mBrassEffect.isValid())
        mBrassEffect->update(dt);
}

void AnimatedWeapon::updateFiring(float dt) {
    // Off, requests to stop wait until it is switched on again.
    if (animationSettings().fireAnimation) {
        if (mStopFireAnim) {
            leave(fireState());
            mStopFireAnim = false;
            releaseTrigger();
        } else if (fireTimer.elapsed == 0.0f && loadedRounds != 0) {
            // The trigger has just been pulled or a cycle has just ended.
            enter(fireState(), true);
        }
    }
    Weapon::updateFiring(dt);
}

void AnimatedWeapon::fireShot() {
    Weapon::fireShot();
    // A shot that flashed smokes at the muzzle, and its flash starts there.
    if (muzzleInstance.isValid()) {
        const Matrix4 muzzle = getMuzzleTransform();
        if (mSmoke.isValid()) {
            // A dead trail starts again at the muzzle; a live one goes on
            // from where it is, fading in again.
            if (mSmokeTime <= 0.0f)
                mSmoke->restart(Vector4(muzzle.M[12], muzzle.M[13], muzzle.M[14], 1.0f));
            else
                mSmoke->intensity = 0.0f;
            mSmokeTime = gunSmokeTiming().fadeOut;
            mSmokeStartTime = gunSmokeTiming().fadeIn;
        }
        placeEffectSystems(muzzleInstance.get(), muzzle);
    }
    if (mHammerEffect.isValid()) {
        mHammerEffectInstance = mHammerEffect->createInstance(Matrix4());
        placeEffectSystems(mHammerEffectInstance.get(), getHammerTransform());
    }
    if (mBrassEffect.isValid()) {
        // The console's delay is taken once per weapon; a class may preset
        // its own.
        if (mBrassDelay <= 0.0f)
            mBrassDelay = animationSettings().brassDelay;
        mBrassTime = fireTimer.duration * mBrassDelay;
    }
}

void AnimatedWeapon::updateEffects(float dt) {
    const Matrix4 muzzle = getMuzzleTransform();
    // The flash follows the gun.
    if (muzzleInstance.isValid())
        placeEffectSystems(muzzleInstance.get(), muzzle);
    if (mHammerEffectInstance.isValid())
        placeEffectSystems(mHammerEffectInstance.get(), getHammerTransform());
    if (mBrassEffect.isValid()) {
        if (mBrassTime > 0.0f && mBrassTime - dt <= 0.0f)
            mBrassEffectInstance = mBrassEffect->createInstance(Matrix4());
        mBrassTime -= dt;
        if (mBrassEffectInstance.isValid())
            placeEffectSystems(mBrassEffectInstance.get(), getBrassTransform());
    }
    if (mSmoke.isValid()) {
        const float intensity = stepGunSmoke(mSmokeStartTime, mSmokeTime, dt);
        if (intensity > 0.0f) {
            mSmoke->intensity = intensity;
            mSmoke->trackEmitter(Vector4(muzzle.M[12], muzzle.M[13], muzzle.M[14], 1.0f), 10.0f * dt);
            mSmoke->update(dt);
        }
    }
}

void AnimatedWeapon::updateBob(float dt, bool active) {
    if (mModel.isNull()) {
        Weapon::updateBob(dt, active);
        return;
    }
    if (mUseWeaponBob) {
        Weapon::updateBob(dt, active);
        if (active)
            updateEffects(dt);
        return;
    }
    if (!active)
        return;

    const float aim = getAimFraction();
    placeAimAndRecoil(*this, aim, dt);

    // Aimed, the bob runs at a fixed rate; from the hip it follows the
    // player's speed.
    bobPhase += dt * (aim * animationSettings().bobSpeed + (1.0f - aim) * bobRate);
    const Bob bob = computeBob(bobPhase);
    if (ironSightBob) {
        computeSway(bobPhase);
        swayX += 0.2f * bob.x;
        swayY += 0.2f * bob.y;
    }
    viewOffset.translate(bob.x, bob.y, 0.0f);
    if (bob.yaw != 0.0f)
        viewOffset.rotateAboutAxis(bob.yaw, 1);
    if (bob.pitch != 0.0f)
        viewOffset.rotateAboutAxis(bob.pitch, 0);
    if (ironSightBob && aiming) {
        viewOffset.rotateAboutAxis(swayX, 1);
        viewOffset.rotateAboutAxis(swayY, 0);
    }

    float lagX = 0.0f, lagY = 0.0f;
    updateLookLag(dt, lagX, lagY);
    viewOffset.M[12] += lagX;
    viewOffset.M[13] += lagY;
    updateEffects(dt);
}

void AnimatedWeapon::aimIn(bool cancelReload) {
    Weapon::aimIn(cancelReload);
    if (aiming && mAimAnim) {
        readyTimer.active = false;
        leave(mReadyAnim);
        enter(mAimAnim, false);
    }
}

void AnimatedWeapon::aimOut(bool immediately) {
    Weapon::aimOut(immediately);
    if (!aiming && mAimAnim) {
        mAimAnim->pickAnimation();
        leave(mAimAnim);
    }
}

void AnimatedWeapon::startReload() {
    if (mReloadAnim) {
        const Ref<Animator>& animator = mReloadAnim->animator;
        if (animator.isValid() && reloadTimer.duration > 0.0f) {
            const float speed = animator->getDuration() / reloadTimer.duration;
            if (std::isfinite(speed) && speed > 0.0f)
                animator->setSpeed(speed);
        }
        enter(mReloadAnim, false);
    }
    Weapon::startReload();
}

void AnimatedWeapon::jam() {
    Weapon::jam();
    if (mJamAnim && mReloadAnim) {
        // The jam goes on from the point the reload had reached.
        const Ref<Animator>& animator = mReloadAnim->animator;
        if (animator.isValid() && animator->getSpeed() > 0.0f)
            mJamAnim->startOffset = frameToHalf(animator->getTime() / animator->getSpeed());
        leave(mReloadAnim);
        enter(mJamAnim, false);
    }
}

void AnimatedWeapon::ready() {
    enter(mReadyAnim, true);
    Weapon::ready();
}

void AnimatedWeapon::playMeleeAnimation() {
    const float r = globalRandom.nextFloat();
    const int index = r * 1000.0f >= 500.0f ? 1 : 0;
    AnimState* state = mMeleeAnim[index] ? mMeleeAnim[index] : mMeleeAnim[1 - index];
    if (!state)
        return;
    const bool busy = (mReloadAnim && mReloadAnim->getStatus() != AnimState::statusIdle) ||
                      (mReadyAnim && mReadyAnim->getStatus() != AnimState::statusIdle);
    enter(state, !busy);
}

void AnimatedWeapon::raise() {
    leave(mLoweredAnim);
    Weapon::raise();
}

void AnimatedWeapon::lower() {
    if (mLoweredAnim && mAnimLogic.isValid()) {
        readyTimer.active = false;
        if (AnimState* second = mAnimLogic->getDefaultState(1))
            enter(second, true);
        enter(mLoweredAnim, false);
    }
    Weapon::lower();
}

} // namespace zv
