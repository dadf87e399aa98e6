#pragma once
// The DNGr pistol: the future sidearm, a hit-scan pistol with a short green
// laser from its light bone and an optional rifle attachment.
//
// The laser leaves the "light_jt" bone every frame and stops at the first
// surface within 2 units. Once the rifle is attached (a player event, or a
// saved game), the sniper-rifle prop is shown before the view, posed by the
// "rifle.pos", "rifle.rot" and "rifle.lower" console vectors; it follows the
// walk bob, dips at the start of a reload and comes back at its end
// ("rifle.reload.blend" is the share of the reload spent moving), dips
// linearly while lowering, and the reload plays "ReloadWithRifle". The
// attachment is one byte of the saved game.
//
// Main thread only.

#include <string>

#include "core/Ref.h"
#include "weapon/RaycastWeapon.h"

namespace zv {

class LaserNode;
class MeshInstance;

class DNGrPistol : public RaycastWeapon {
public:
    DNGrPistol();
    ~DNGrPistol() override;

    void addToVisibleSet(VisibleSet& set) override;
    WeaponType getType() const override { return weaponSniperPistol; }
    const char* getName() const override { return "DNGr Sidearm"; }
    const std::u16string& getDisplayName() override;
    void update(float dt, bool visible) override;
    bool readState(FileReadStream& in) override;
    bool writeState(FileWriteStream& out) override;
    void placeMesh() override;

    // Gives or takes the rifle attachment; the prop is made the first time.
    void setRifleAttached(bool on);
    bool isRifleAttached() const { return rifleAttached; }

    // The prop's dip now: shaped by the reload or jam's progress, linear
    // while lowering or raising, 0 otherwise.
    float rifleDip() const;
    // The dip of a reload at progress p with blend e: the fourth power of
    // the rise, the plateau and the fall.
    static float rifleReloadDip(float p, float e);

    AnimState* rifleReloadAnim = nullptr;
    AnimState* plainReloadAnim = nullptr;
    Ref<MeshInstance> rifleProp;
    bool rifleAttached = false;
    LaserNode* laser = nullptr;
    // The pistol in hand until the animated model replaces it.
    Ref<MeshInstance> staticModel;

private:
    void poseRifle();
    void aimLaser();
};

// The pistol's console variable "rifle.reload.blend".
float& rifleReloadBlend();

} // namespace zv
