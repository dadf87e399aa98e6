// The plain weapon's gun smoke: a shot lights the trail at the muzzle, each
// frame feeds it the muzzle's position and the fading intensity, and the
// weapon in hand shows it while it lives.

#include "core/ConsoleVariable.h"
#include "scene/VisibleSet.h"
#include "weapon/SmokeNode.h"
#include "weapon/Weapon.h"

namespace zv {

namespace {

struct SmokeTiming {
    bool enabled = true;     // "smoke"
    float fadeOut = 5.0f;    // "smoke.time"
    float fadeIn = 2.0f;     // "smoke.starttime"
};

const SmokeTiming& smokeTiming() {
    static SmokeTiming timing;
    static const bool bound = [] {
        bindConsoleVariable("smoke", &timing.enabled);
        bindConsoleVariable("smoke.time", &timing.fadeOut);
        bindConsoleVariable("smoke.starttime", &timing.fadeIn);
        return true;
    }();
    (void)bound;
    return timing;
}

} // namespace

PlainWeapon::PlainWeapon(WeaponType type) : mType(type) {}

PlainWeapon::~PlainWeapon() = default;

void PlainWeapon::setUpSmoke() {
    if (!smokeTiming().enabled)
        return;
    mSmoke.reset(new SmokeNode);
    mSmokeTime = 0.0f;
}

void PlainWeapon::fireShot() {
    Weapon::fireShot();
    if (mSmoke.isNull())
        return;
    // A dead trail starts again at the muzzle; a live one goes on from where
    // it is, fading in again.
    if (mSmokeTime <= 0.0f)
        mSmoke->restart(muzzlePoint());
    else
        mSmoke->intensity = 0.0f;
    mSmokeTime = smokeTiming().fadeOut;
    mSmokeStartTime = smokeTiming().fadeIn;
}

void PlainWeapon::updateBob(float dt, bool visible) {
    Weapon::updateBob(dt, visible);
    if (mSmoke.isNull())
        return;
    const SmokeTiming& timing = smokeTiming();
    float intensity = 0.0f;
    if (mSmokeStartTime > 0.0f) {
        mSmokeStartTime -= dt;
        const float f = timing.fadeIn > 0.0f ? mSmokeStartTime / timing.fadeIn : -1.0f;
        intensity = f < 0.0f ? 1.0f : 1.0f - f;
    } else if (mSmokeTime > 0.0f) {
        mSmokeTime -= dt;
        intensity = timing.fadeOut > 0.0f ? mSmokeTime / timing.fadeOut : 0.0f;
    }
    if (intensity <= 0.0f)
        return;
    mSmoke->intensity = intensity;
    mSmoke->trackEmitter(muzzlePoint(), 10.0f * dt);
    mSmoke->update(dt);
}

void PlainWeapon::addToVisibleSet(VisibleSet& set) {
    Weapon::addToVisibleSet(set);
    if (mSmoke.isValid() && mSmokeTime > 0.0f)
        set.addRenderNode(mSmoke.get());
}

} // namespace zv
