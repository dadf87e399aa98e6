#pragma once
// The MA-22: the player's laser-designated shell launcher.
//
// Every visible frame its view casts a designation ray along the view; the
// point it hits (or, over open ground, the ground 500 units ahead, or 600
// below that point when there is none) becomes the weapon's target point.
// Every shell it launches shares that point and homes on it, so shells in
// flight follow the designation. A short red beam leaves the muzzle towards
// the point; the HUD marks the point with red lines and the laser sprite.
// Later shells of a burst start homing later and burn longer
// ("ma22.hit-spread"), so their hits spread.
//
// Before the first visible frame there is no target: a shot then throws
// nothing, uses nothing, stays silent and flashes a red light for a second.
//
// Main thread only.

#include "core/Ref.h"
#include "weapon/GrenadeWeapon.h"

namespace zv {

class LaserNode;
class Light;
class Texture;

class MA22Artillery : public GrenadeWeapon {
public:
    MA22Artillery();
    ~MA22Artillery() override;

    void addToVisibleSet(VisibleSet& set) override;
    void drawHud() override;
    WeaponType getType() const override { return weaponMA22Artillery; }
    const char* getName() const override { return "MA22 ARTILLERY LAUNCHER"; }
    void playFireSound(int shots) override;
    void fireShot() override;
    void update(float dt, bool visible) override;
    Ref<ExplosiveObject> spawnExplosive(const Ref<GrenadeDesc>& desc) override;

    // The designation along the view of the weapon's placement: the target
    // point the rays give.
    void designate();
    // The beam's start: the muzzle, 0.2 below along its own axes.
    Matrix4 beamTransform() const;

    Ref<Texture> laserTexture;
    Ref<LaserNode> laser;
    // Seconds left of the red flash of a shot without a target.
    float flashTime = 0.0f;
    Ref<Light> flashLight;
};

} // namespace zv
