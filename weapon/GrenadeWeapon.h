#pragma once
// Grenade weapons: player weapons that throw or launch explosives described
// by a ".gren" file (weapon/GrenadeDesc.h). One throw launches throwCount
// explosives from the weapon's fire transform, each inheriting the player's
// motion; a throw uses throwCount rounds in all (fewer when fewer are
// loaded).
//
//     zv::Ref<zv::Weapon> bomb(new zv::GrenadeWeapon("base/weapon/handbomb.gren"));
//     zv::Ref<zv::Weapon> stick(new zv::OffhandGrenadeWeapon("base/weapon/stickgrenade.gren"));
//
// The description is taken from the shared cache at construction and again
// at every throw, so "guns.reload" takes effect at the next throw. A file
// that cannot be read leaves the weapon with a default description (name
// "Grenade", type 0): it is built, but every throw fails with "BAD DESC!!"
// and uses nothing.
//
// The offhand stick grenade is thrown with its own key beside the weapon in
// hand: an animated view model (its "Fire" state is the throw) whose
// explosive starts in the hand (bone "lt_prop"). It is updated every frame
// beside the gun in hand, so its camera bone moves the player's view only
// while it throws; otherwise the view follows the gun in hand.
//
// Main thread only.

#include <string>

#include "core/Matrix.h"
#include "core/Ref.h"
#include "core/Vector.h"
#include "weapon/AnimatedWeapon.h"

namespace zv {

class ExplosiveObject;
class GrenadeDesc;
struct PoseBone;

class GrenadeWeapon : public AnimatedWeapon {
public:
    explicit GrenadeWeapon(const std::string& descPath);
    ~GrenadeWeapon() override;

    WeaponType getType() const override { return weaponType; }
    const char* getName() const override { return grenadeName.c_str(); }
    // The throw: see the file comment.
    void fireShot() override;
    void update(float dt, bool visible) override;
    // Where explosives leave from and which way (its negative third axis).
    Matrix4 getFireTransform() const override;
    // A new explosive of the description, not yet in the level, thrown by
    // the level's player with the player's filtered velocity.
    virtual Ref<ExplosiveObject> spawnExplosive(const Ref<GrenadeDesc>& desc);

    // Overwrites the shared point in place, so that explosives in flight
    // follow it; makes it at the first call.
    void setTargetPoint(const Vector4& point);
    const Ref<Vector4>& getTargetPoint() const { return targetPoint; }
    const std::string& getDescPath() const { return descPath; }

    // The direction of one explosive of a throw along the fire transform:
    // straight along its negative third axis without spread, else within
    // spread degrees of it (u1, u2 uniform in [0, 1)); then raised by
    // verticalThrow and normalised. A spread above about 57.3 degrees
    // leans no further than the transform's side plane.
    static Vector4 throwDirection(const Matrix4& m, float spread, float verticalThrow, float u1, float u2);

    std::string grenadeName;
    std::string descPath;
    Ref<Vector4> targetPoint;
    WeaponType weaponType = 0;

    // The view model's placement relative to the view: its instance is
    // placed through the inverse view matrix (Weapon::placeMesh), which this
    // undoes. The identity without a view model.
    Matrix4 getViewModelMatrix() const;
    // The weapon's placement times the view model's matrix relative to the
    // view (the placement alone without a view model): the animated
    // weapon's placement without the view's sway.
    Matrix4 getViewModelTransform() const;
    // The muzzle: the view model's muzzle bone, else its flare offset.
    Matrix4 getMuzzleTransform() const;

protected:
    // A posed view model without animation logic: the mesh posed by the
    // skeleton, with the muzzle bone found in the pose (an empty name or a
    // missing bone: none). False when the mesh or skeleton cannot be
    // loaded. (An animated one is made by AnimatedWeapon::setup.)
    bool setupViewModel(const std::string& mesh, const std::string& skeleton, const std::string& muzzleBone);
};

class OffhandGrenadeWeapon : public GrenadeWeapon {
public:
    explicit OffhandGrenadeWeapon(const std::string& descPath);
    ~OffhandGrenadeWeapon() override;

    Ref<ExplosiveObject> spawnExplosive(const Ref<GrenadeDesc>& desc) override;
    // The camera bone moves the view only during a throw.
    bool movesView() const override { return fireTimer.active; }

    // The hand bone of the view model's pose; null without one.
    PoseBone* propBone = nullptr;
};

} // namespace zv
