// The plain weapon's gun smoke: a shot lights the trail at the muzzle, each
// frame feeds it the muzzle's position and the fading intensity, and the
// weapon in hand shows it while it lives.

#include "core/ConsoleVariable.h"
#include "scene/VisibleSet.h"
#include "weapon/SmokeNode.h"
#include "weapon/Weapon.h"

namespace zv {

PlainWeapon::PlainWeapon(WeaponType type) : mType(type) {}

PlainWeapon::~PlainWeapon() = default;

void PlainWeapon::setUpSmoke() {
    if (!gunSmokeTiming().enabled)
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
    mSmokeTime = gunSmokeTiming().fadeOut;
    mSmokeStartTime = gunSmokeTiming().fadeIn;
}

void PlainWeapon::updateBob(float dt, bool visible) {
    Weapon::updateBob(dt, visible);
    if (mSmoke.isNull())
        return;
    const float intensity = stepGunSmoke(mSmokeStartTime, mSmokeTime, dt);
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
