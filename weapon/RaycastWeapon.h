#pragma once
// The base of the player's guns whose bullets are traced at once through
// the physics scene: revolvers, rifles, the shotgun, the machine guns and
// the scoped rifles.
//
// A shot takes the fire matrix (the placement, turned by auto-aim, then by
// the bloom or the iron-sight sway), then traces bulletsPerShot bullets from
// the eye, each in its own random cone of bulletSpread degrees with its own
// random damage, and sets a tracer at the muzzle for some of them. The
// bullets carry the player's teams, masked by friendTeamMask, so that they
// stop harmlessly at friends; a shot none of whose bullets got past a friend
// lights the crosshair's blocked-shot tint. The base discharge follows
// (ammunition, recoil, bloom, the flash, the noise the AI hears).
//
// Gun-file keys, each taken only when the file gives it: "range" (0 or
// less: unlimited), "bulletsPerShot" (at most 1024), "bulletSpread"
// (degrees), "autoAimAngle" (degrees) and "tracerChance" (0..1).
//
// Files: RaycastWeapon.cpp. The aiming arithmetic is in weapon/BulletAim.h.

#include <cstdint>
#include <string>

#include "core/Matrix.h"
#include "core/Ref.h"
#include "weapon/AnimatedWeapon.h"
#include "weapon/Weapon.h"

namespace zv {

class PEffect;

class RaycastWeapon : public AnimatedWeapon {
public:
    static constexpr std::uint32_t maxBulletsPerShot = 1024;

    explicit RaycastWeapon(WeaponType type);
    ~RaycastWeapon() override;

    WeaponType getType() const override { return mType; }
    // Named as the id's weapon class is (weapon/WeaponFactory.cpp).
    const char* getName() const override;
    const std::u16string& getDisplayName() override;

    // The tracer's particle effect; a file that does not load leaves none.
    void setTracerEffect(const std::string& path);

    void readParameters(const Ref<WeaponDesc>& desc) override;
    void update(float dt, bool visible) override;
    void addEffects(VisibleSet& set) override;
    void fireShot() override;

    // The matrix the bullets of a shot leave along: auto-aimed, then turned
    // by the bloom (two random numbers) or, aimed through iron sights with
    // their bob, by the sway.
    Matrix4 getFireTransform() const override;
    // One bullet: from the eye (the placement's translation) along the fire
    // matrix's forward, in its random cone.
    Ray getBulletRay(const Matrix4& fire) const;
    // Turns the matrix towards an enemy NPC in the auto-aim cone.
    bool applyAutoAim(Matrix4& m) const;

    Ref<PEffect> tracerEffect;
    float tracerChance = 1.0f;
    std::uint32_t bulletsPerShot = 1;
    float bulletSpread = 0.0f;
    float range = -1.0f;
    std::uint16_t friendTeamMask = 0xFFFF;
    float autoAimAngle = 0.0f;
    std::int32_t damageKind = 0;

private:
    WeaponType mType;
};

} // namespace zv
