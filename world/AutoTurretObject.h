#pragma once
// Automatic turrets: an unmanned gun placed in a level. It holds one NPC
// weapon made from a weapon type and, while active, fires it on its own at
// the weapon's rate (scaled by its own factor): at its target object when it
// has one (a character is aimed at 1.25 above its feet), otherwise straight
// along its own z axis; with a random spread (a slope: up to that much
// deviation per unit of distance, horizontal on world x and z, vertical on
// y) from a random point of a small box about its position.
//
// Designers switch it on (activate) and off (deactivate) with events and
// give it a target by name; a character attack event names a new target and
// switches the turret on exactly when that target exists. A fire-once
// turret switches itself off after one shot.
//
// Level record (kind 36, "AutoTurret"): unlike the other matrix objects its
// own fields come first: u16 weapon type, u8 active, u8 fire once, f32 rate
// scale, the target's name (zero-terminated), 3 f32 spread (horizontal,
// vertical, unused); from version 62 the weapon's four switches (shot sound,
// muzzle flash, tracers, casings; true before) and u8 exact aim; from 68 the
// box's 3 f32 extents ((0, 0, 0) before); then the matrix-object record. A
// weapon type without an NPC weapon fails the record. Saved state: the
// object state only (the fire timer is not kept).
//
// Main thread only.

#include <cstdint>
#include <string>

#include "core/Ref.h"
#include "weapon/WeaponType.h"
#include "world/MatrixObject.h"

namespace zv {

class NPCWeapon;

// The most shots one update fires, however long the frame.
inline constexpr int turretMaxShotsPerUpdate = 30;
// Characters are aimed at this far above their position.
inline constexpr float turretCharacterAimHeight = 1.25f;

class AutoTurretObject : public MatrixObject {
public:
    static constexpr ObjectKind kind = 36;

    AutoTurretObject();
    ~AutoTurretObject() override;

    static Ref<AutoTurretObject> createFromLevel(FileReadStream& in);

    bool handleEvent(Ref<Event> event, std::uint32_t type) override;
    ObjectKind getKind() const override { return kind; }
    void update(float dt) override;
    void drawDebug() override;
    bool writeLevel(FileWriteStream& out) override;
    bool writeState(FileWriteStream& out) override;
    bool readState(FileReadStream& in) override;
    const char* getTypeName() const override { return "AutoTurret"; }
    void resolveReferences() override;
    bool init(FileReadStream& in) override;
    void rotateAboutAxis(int, float, bool) override {}
    bool isSavable() const override { return true; }

    // Places the turret and makes its weapon; false (logged for a type
    // without an NPC weapon) leaves it without one.
    virtual bool initWeapon(WeaponType type, const Matrix4& placement);

    void setTarget(const Ref<Object>& object);
    // Turns m's axes to look along d, with up to (h, v) of random
    // deviation; three draws are made even without spread.
    static void aimAlong(Matrix4& m, Vector4 d, float horizontal, float vertical);

    const Ref<NPCWeapon>& getWeapon() const { return weapon; }
    const Ref<Object>& getTarget() const { return target; }

    // Fields, in the order the turret keeps them.
    Ref<NPCWeapon> weapon;
    bool active = false;
    bool fireOnce = false;
    std::string targetName;
    float rateScale = 1.0f;
    float fireTimer = 0.0f;
    float spread[3] = {0.0f, 0.0f, 0.0f};
    Vector4 placementBox{0.05f, 0.05f, 0.05f, 1.0f};
    bool exactAim = false;

private:
    Ref<Object> target;
};

} // namespace zv
