#pragma once
// NPC weapons that launch what they shoot instead of tracing bullets: the
// bow (arrows) and the grenade launchers (artillery, trench rockets, heavy
// grenades, lava bombs), whose explosives come from a .gren description.
//
// A shot at a target is a ballistic launch: the horizontal speed is the
// weapon's projectile speed, the vertical speed brings the projectile down
// on the aim point (with a random horizontal spread) under gravity, and the
// target's own motion over the flight time, scaled per axis and at most
// maxLead long, is added as lead. Without a target the projectile leaves
// along the weapon's axis. Turrets give these weapons their target and
// spread.

#include <cstdint>
#include <string>

#include "core/Ref.h"
#include "core/Vector.h"
#include "weapon/GrenadeDesc.h"
#include "weapon/NPCWeapon.h"

namespace zv {

struct DamageInfo;
struct Ray;

class NPCProjectileWeapon : public NPCWeapon {
public:
    // One projectile per trigger pull.
    void fire(bool sureKill, Object* shooter) override;
    void copyFrom(const NPCWeapon& other) override;
    // Creates and sends the projectile.
    virtual void launch(const Ray& ray, float speed, const DamageInfo& record) = 0;

    // The launch velocity towards a point d away (from the weapon) at the
    // horizontal speed, under gravity g, with the lead of a target moving
    // at u. Straight up or down (no horizontal distance) or without gravity
    // it is d's direction at the speed, without lead.
    static Vector4 launchVelocity(const Vector4& d, float speed, float g, const Vector4& u,
                                  const Vector4& leadFactors, float maxLead);

    float aimSpread = 0.0f;
    float projectileSpeed = 80.0f;
    Vector4 leadFactors{0.0f, 0.0f, 0.0f, 0.0f};
    float maxLead = 50.0f;
};

// Arrows, as the player's bow shoots them.
class NPCBow : public NPCProjectileWeapon {
public:
    NPCBow();
    static Ref<NPCWeapon> create();
    WeaponType getType() const override { return weaponBow; }
    Ref<NPCWeapon> clone() const override;
    void launch(const Ray& ray, float speed, const DamageInfo& record) override;
};

class NPCGrenadeWeapon : public NPCProjectileWeapon {
public:
    // A description that does not load is logged; the weapon then launches
    // nothing.
    explicit NPCGrenadeWeapon(const std::string& path);
    ~NPCGrenadeWeapon() override;
    // Speed and lead come from the description.
    void fire(bool sureKill, Object* shooter) override;
    void copyFrom(const NPCWeapon& other) override;
    void launch(const Ray& ray, float speed, const DamageInfo& record) override;

    Ref<GrenadeDesc> description;
};

class NPCMA22Artillery : public NPCGrenadeWeapon {
public:
    NPCMA22Artillery();
    static Ref<NPCWeapon> create();
    WeaponType getType() const override { return weaponMA22Artillery; }
    Ref<NPCWeapon> clone() const override;
};

class NPCWW1Artillery : public NPCGrenadeWeapon {
public:
    NPCWW1Artillery();
    static Ref<NPCWeapon> create();
    WeaponType getType() const override { return weaponArtillery; }
    Ref<NPCWeapon> clone() const override;
};

class NPCTrenchRocket : public NPCGrenadeWeapon {
public:
    NPCTrenchRocket();
    static Ref<NPCWeapon> create();
    WeaponType getType() const override { return weaponTrenchRocket; }
    Ref<NPCWeapon> clone() const override;
};

class NPCHeavyGrenade : public NPCGrenadeWeapon {
public:
    NPCHeavyGrenade();
    static Ref<NPCWeapon> create();
    WeaponType getType() const override { return weaponHeavyGrenade; }
    Ref<NPCWeapon> clone() const override;
};

// Three ranges of lava bomb: 0 near, 1 medium, anything else far.
class NPCLavaBomber : public NPCGrenadeWeapon {
public:
    explicit NPCLavaBomber(std::int32_t range);
    static Ref<NPCWeapon> create(std::int32_t range);
    WeaponType getType() const override;
    Ref<NPCWeapon> clone() const override;

    std::int32_t range = 0;
};

} // namespace zv
