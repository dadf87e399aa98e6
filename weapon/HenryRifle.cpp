// The Henry rifle: its assets and the shell-by-shell reload.

#include "weapon/HenryRifle.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "anim/AnimLogic.h"
#include "core/LogChannel.h"
#include "render/ImageResource.h"
#include "sound/SoundEffect.h"
#include "weapon/PlayerWeaponAssets.h"
#include "weapon/WeaponDatum.h"
#include "weapon/WeaponDesc.h"

namespace zv {

namespace {

// Animation states store speeds and offsets as 16-bit halves, and floatToHalf takes the float's
// bit pattern, not its value.
std::uint16_t toHalf(float value) {
    return floatToHalf(std::bit_cast<std::uint32_t>(value));
}

// A null state has no status, so callers can ask about states that were not found.
bool isStatus(const AnimState* state, std::uint32_t status) {
    return state && state->getStatus() == status;
}

// The state's length at its current speed; 0 without a state or animation.
float durationOf(const AnimState* state) {
    // Anything that is not a positive finite length counts as 0, which keeps bad values out of the
    // reload timers and lets loadsShellByShell reject the loop.
    if (!state || state->animator.isNull())
        return 0.0f;
    const float duration = state->animator->getDuration();
    return std::isfinite(duration) && duration > 0.0f ? duration : 0.0f;
}

void restart(const Ref<SoundEffect>& sound) {
    if (sound.isValid())
        sound->restart();
}

void pitch(const Ref<SoundEffect>& sound, float value) {
    if (sound.isValid())
        sound->setPitch(value);
}

} // namespace

HenryRifle::HenryRifle() : RaycastWeapon(weaponHenryRifle) {
    setUpGunEffects(*this, {"base/particle/muzzle/fpsHenry.pfx", nullptr, "base/particle/tracer/civilwarTracer.pfx",
                            nullptr, 0.0f});
    GunSounds sounds{{"base/sound/weapons/henryrifle/fire1.wav", "base/sound/weapons/henryrifle/fire2.wav",
                      "base/sound/weapons/henryrifle/fire3.wav", "base/sound/weapons/henryrifle/Fire4.wav"},
                     "base/sound/weapons/henryrifle/reloadstart.wav",
                     nullptr,
                     "base/sound/weapons/henryrifle/ready.wav",
                     "base/sound/weapons/henryrifle/lever.wav"};
    sounds.dryLoudness = 1000.0f;
    setUpGunSounds(*this, sounds);
    loadWeaponSoundInto(reachSound, "base/sound/weapons/henryrifle/reloadreach.wav");
    for (const char* path : {"base/sound/weapons/henryrifle/reloadloop1.wav",
                             "base/sound/weapons/henryrifle/reloadloop2.wav",
                             "base/sound/weapons/henryrifle/reloadloop3.wav"})
        reloadLoopSounds.addFile(path);
    loadWeaponSoundInto(doneSound, "base/sound/weapons/henryrifle/reloaddone.wav");
    loadWeaponSoundInto(jamDoneSound, "base/sound/weapons/henryrifle/jam.wav");
    for (const Ref<SoundEffect>* sound : {&reachSound, &doneSound, &jamDoneSound})
        tuneWeaponSound(*sound, 1000.0f, true);
    // Tunes the pool's entries, so it has to run after the files have been added above.
    for (int i = 0; i < reloadLoopSounds.size(); ++i)
        tuneWeaponSound(reloadLoopSounds.at(i), 1000.0f, true);

    reloadDip = 3.0f;
    weaponLength = 2.7f;
    meleeOffset = Vector4(-2.0f, 0.0f, -0.2f, 0.0f);
    meleeAxis = Vector4(0.0f, 1.0f, 0.0f, 0.0f);
    meleeAngle = 80.0f;
    meleeOffset2 = Vector4(0.0f, 0.0f, 0.5f, 0.0f);
    setUpGunModel(*this, {"base/weapon/henryrifle/player_henry.mesh",
                          "base/weapon/henryrifle/animation/player_henry.skel",
                          "base/weapon/henryrifle/animation/henry.alogic", "nagant_camera:Camera_jt", "muzzle_jt",
                          "hammer_jt", "", "failed to init HENRY RIFLE animations!"});
    // Any of these lookups may fail; loadsShellByShell tests all five before the shell-by-shell
    // path is taken.
    if (mAnimLogic.isValid()) {
        AnimLogic& logic = *mAnimLogic;
        reloadStartState = logic.findState("ReloadStart");
        reloadLoopState = logic.findState("ReloadLoop");
        reloadDoneState = logic.findState("ReloadDone");
        reloadReachState = logic.findState("ReloadReach");
        mJamAnim = logic.findState("ReloadJamDone");
    }
}

HenryRifle::~HenryRifle() {
    jamDoneSound.release();
    doneSound.release();
    reloadLoopSounds = SoundPool();
    reachSound.release();
}

// The gate for the shell-by-shell reload. loadShells divides by loopCycleTime and jam uses
// mJamAnim without a null test, so both rely on this having been true when the reload began.
// Otherwise the rifle uses RaycastWeapon's reload.
bool HenryRifle::loadsShellByShell() const {
    if (mAnimLogic.isNull())
        return false;
    const AnimState* const states[] = {reloadStartState, reloadLoopState, reloadReachState, reloadDoneState,
                                       mJamAnim};
    for (const AnimState* state : states)
        if (!state || state->animator.isNull())
            return false;
    return std::isfinite(loopCycleTime) && loopCycleTime > 0.0f;
}

void HenryRifle::enterState(AnimState* state, bool immediate) {
    if (state && mAnimLogic.isValid())
        mAnimLogic->enterState(state, immediate);
}

void HenryRifle::leaveState(AnimState* state) {
    if (state && mAnimLogic.isValid())
        mAnimLogic->leaveState(state);
}

void HenryRifle::readParameters(const Ref<WeaponDesc>& desc) {
    RaycastWeapon::readParameters(desc);
    // The lever's cycle: the fire animation runs at 0.8 of the fitted pace.
    if (mFireAnim) {
        // Scales the pace that the base call above has fitted, so it must come after that call.
        // Setting both ends of the speed range to one value leaves no variation between shots.
        const std::uint16_t slower = toHalf(0.8f * halfToFloat(mFireAnim->speedMin));
        mFireAnim->speedMin = mFireAnim->speedMax = slower;
        if (mAimFireAnim)
            mAimFireAnim->speedMin = mAimFireAnim->speedMax = slower;
    }
    if (desc.isValid())
        desc->merged.readFloat("reloadTime", reloadRate);
    // A rate that is no speed would stop the animations or run them
    // backwards; the clips then play at their own pace.
    if (!std::isfinite(reloadRate) || reloadRate <= 0.0f)
        reloadRate = 1.0f;
    // One rate drives all five reload states, so the timers, the cartridge count and the visible
    // motion stay in step.
    const std::uint16_t h = toHalf(reloadRate);
    for (AnimState* state : {reloadStartState, reloadReachState, reloadLoopState, reloadDoneState, mJamAnim}) {
        if (!state)
            continue;
        state->speedMin = state->speedMax = h;
        // The animation is picked again after the speed is set, because the durations read later
        // come from the state's animator.
        state->pickAnimation();
    }
    if (reloadLoopState) {
        for (const Ref<AnimTransition>& from : reloadLoopState->transitions)
            if (from.isValid() && from->animator.isValid())
                from->animator->setSpeed(reloadRate);
        // Measured after the new speed is in place: a loop of 0.6 seconds at rate 1.5 takes 0.4
        // seconds per cartridge.
        loopCycleTime = durationOf(reloadLoopState);
    }
    // The sounds are pitched by the same rate, so they shorten or stretch together with the
    // animations.
    pitch(reloadSound, reloadRate);
    pitch(jamDoneSound, reloadRate);
    pitch(reachSound, reloadRate);
    for (int i = 0; i < reloadLoopSounds.size(); ++i)
        pitch(reloadLoopSounds.at(i), reloadRate);
}

// k counts the reaches for more cartridges, one after every six unless the reload ends there, and
// m the loop cycles. The first cartridge after the start and after each reach goes in at once, so
// k + 1 cartridges need no cycle: 8 rounds give k = 1 and m = 6, while 6 rounds give k = 0 and m =
// 5. The closing animation counts for only 0.8 of its length. Zero rounds give no cycles.
float HenryRifle::getReloadDuration(std::int32_t rounds, bool jam) const {
    const float k = std::max(std::floor(static_cast<float>(rounds - 1) / 6.0f), 0.0f);
    const float m = std::max(static_cast<float>(rounds) - k - 1.0f, 0.0f);
    return durationOf(reloadStartState) + m * durationOf(reloadLoopState) + k * durationOf(reloadReachState) +
           0.8f * durationOf(jam ? mJamAnim : reloadDoneState);
}

void HenryRifle::startReload() {
    // Decided once per reload and kept, so that jam and updateBob follow the same path until the
    // next reload starts.
    mShellReload = loadsShellByShell();
    if (!mShellReload) {
        RaycastWeapon::startReload();
        return;
    }
    // Limited by free space and by what is carried: 10 free with 4 carried gives 4. This must
    // match what loadShells will insert, or the timer and the animation end apart.
    const std::int32_t rounds = std::min(loadedAmmo - loadedRounds, carriedRounds);
    jammed = false;
    reloadTimer.duration = getReloadDuration(rounds, false);
    // Both durations are prepared now, because a jam can be declared at any point of the reload
    // and ends with a different animation.
    jamTimer.duration = getReloadDuration(rounds, true);
    debugLog.write("reload time: ", reloadTimer.duration, "\n");
    enterState(reloadLoopState, false);
    Weapon::startReload();
}

void HenryRifle::jam() {
    if (!mShellReload) {
        RaycastWeapon::jam();
        return;
    }
    // While cartridges are still going in, this flag is all that is needed: loadShells reads it
    // after the last one and chooses the jam ending.
    jammed = true;
    Weapon::jam();
    // The loading is already over and the normal ending is playing, so loadShells will not choose
    // again and the switch is made here. Dividing by reloadRate turns the animation's time into
    // time at the current speed: 0.6 at rate 1.5 becomes 0.4.
    if (isStatus(reloadDoneState, AnimState::statusActive) && reloadDoneState->animator.isValid()) {
        // The jam-done animation goes on from where the done one stands.
        mJamAnim->startOffset = toHalf(reloadDoneState->animator->getTime() / reloadRate);
        enterState(mJamAnim, false);
    }
}

void HenryRifle::playMeleeAnimation() {
    // Asks afresh instead of using mShellReload, which only describes the last reload started.
    if (loadsShellByShell()) {
        // A blow ends the loading; the cartridges inserted stay.
        reloadTimer.active = false;
        // With both timers stopped, updateBob no longer calls loadShells, so no further cartridge
        // moves after the blow.
        reloadTimer.elapsed = 0.0f;
        jamTimer.active = false;
        jamTimer.elapsed = 0.0f;
        for (AnimState* state : {reloadStartState, reloadReachState, reloadLoopState, reloadDoneState, mJamAnim})
            leaveState(state);
    }
    RaycastWeapon::playMeleeAnimation();
}

// shellProgress counts cartridges with a fraction, and each whole number it passes moves one from
// carried to loaded. The rounds therefore change during the reload, and an interrupted one keeps
// what has gone in.
void HenryRifle::loadShells(float dt) {
    std::int32_t previous = static_cast<std::int32_t>(std::floor(shellProgress));
    // A newly entered loop starts counting from zero; previous is reset too, or the old count
    // would look like a change.
    if (isStatus(reloadLoopState, AnimState::statusEntering)) {
        shellProgress = 0.0f;
        previous = 0;
        loopStartPending = true;
    }
    // After a reach the loop resumes, and the pending flag gives its first cartridge without
    // waiting a full cycle.
    if (isStatus(reloadReachState, AnimState::statusFinished)) {
        enterState(reloadLoopState, true);
        loopStartPending = true;
    }
    if (isStatus(reloadLoopState, AnimState::statusActive)) {
        // With a cycle of 0.4 seconds, a frame of 0.04 adds 0.1; on a first frame the extra 1
        // below makes that 1.1, so one cartridge goes in.
        shellProgress += dt / loopCycleTime;
        if (loopStartPending) {
            // The first cartridge of a (re)started loop goes in at once.
            reloadLoopSounds.restartRandom();
            shellProgress += 1.0f;
            loopStartPending = false;
        }
    }
    const std::int32_t current = static_cast<std::int32_t>(std::floor(shellProgress));
    if (current == previous)
        return;
    reloadLoopSounds.restartRandom();
    // A long frame can pass several whole numbers: from 1.9 to 4.4 is three cartridges, cut to
    // what is carried and then to the free space.
    std::int32_t moved = std::min(current - previous, carriedRounds);
    if (loadedRounds + moved > loadedAmmo)
        moved = loadedAmmo - loadedRounds;
    // If more rounds are loaded than fit, the free space is negative; without this, rounds would
    // flow back to the carried ones.
    moved = std::max(moved, 0);
    loadedRounds += moved;
    carriedRounds -= moved;
    // Loading goes on only while there is both room and ammunition; otherwise one of the two
    // endings starts.
    if (loadedRounds != loadedAmmo && carriedRounds != 0) {
        // Past a multiple of six: the hand reaches for more cartridges.
        if (previous % 6 >= current % 6) {
            enterState(reloadReachState, true);
            restart(reachSound);
        }
    } else if (jammed) {
        enterState(mJamAnim, true);
        restart(jamDoneSound);
    } else {
        enterState(reloadDoneState, true);
        restart(doneSound);
    }
}

void HenryRifle::updateBob(float dt, bool visible) {
    // With neither timer running the reload is over or was cut short, so the loop is left here or
    // it would keep playing.
    if (!reloadTimer.active && !jamTimer.active) {
        if (reloadLoopState) {
            // The status is read before leaving the state, since leaving can change it.
            const bool looping = isStatus(reloadLoopState, AnimState::statusActive);
            leaveState(reloadLoopState);
            if (looping)
                shellProgress = 0.0f;
        }
    } else if (mShellReload) {
        // A quick reload speeds up the cartridge count by scaling the time step; dt itself is
        // passed on unscaled to the base below.
        loadShells(quickReloaded ? dt * quickReloadSpeed : dt);
    }
    RaycastWeapon::updateBob(dt, visible);
}

} // namespace zv
