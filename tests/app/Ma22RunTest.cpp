// The MA-22 in the player's hands in the running game, read from the
// game's state: its animated model is drawn in the frame's foreground ahead
// of the eye with its muzzle at the front, and a shot's shell leaves from
// that muzzle, ahead of the eye.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "anim/MeshInstance.h"
#include "anim/SkinnedModel.h"
#include "scene/VisibleSet.h"
#include "tests/support/Scenario.h"
#include "tools/content/Units.h"
#include "weapon/ExplosiveObject.h"
#include "weapon/MA22Artillery.h"
#include "weapon/WeaponType.h"

namespace ma22runtest {

using namespace zv::test;

namespace {

using zv::test::distance;

// How far the point lies ahead of the player's eye, along the view.
float aheadOfEye(const zv::Vector4& point) {
    const zv::Vector4 eye = player().getEyePosition();
    zv::Vector4 view = player().getViewDirection();
    view.w = 0.0f;
    view.normalize();
    return (point.x - eye.x) * view.x + (point.y - eye.y) * view.y + (point.z - eye.z) * view.z;
}

zv::MA22Artillery* launcher() {
    return dynamic_cast<zv::MA22Artillery*>(player().mainWeapons.activeWeapon());
}

zv::Vector4 muzzleOf(const zv::MA22Artillery& gun) {
    const zv::Matrix4 m = gun.getMuzzleTransform();
    return zv::Vector4(m.M[12], m.M[13], m.M[14], 1.0f);
}

} // namespace

TEST(Ma22RunTest, TheLauncherInHandFacesAheadAndItsShellLeavesFromItsMuzzle) {
    Scenario fight("ma22run", "base/level/demo/ridge/ridge.hab");
    struct {
        bool held = false;
        bool animated = false;
        bool inForeground = false;
        float modelAhead = -1.0f, muzzleAhead = -1.0f;
        std::size_t shellsBefore = 0;
        bool shellSeen = false;
        zv::Vector4 muzzle, shell;
        float shellAhead = -1.0f;
        float launchSpeed = 0.0f;
    } seen;

    fight.at(0.2, [] { player().mainWeapons.addWeapon(zv::weaponMA22Artillery, 3, 6); });
    // Drawn and at rest on the shoulder.
    fight.at(2.0, [&] {
        zv::MA22Artillery* gun = launcher();
        seen.held = gun != nullptr;
        if (!gun || gun->viewModel.isNull() || gun->viewModel->instance.isNull())
            return;
        zv::MeshInstance* model = gun->viewModel->instance.get();
        seen.animated = gun->mAnimLogic.isValid();
        const zv::Array<zv::MeshInstance*>& foreground = zv::visibleSet.foregroundMeshes;
        seen.inForeground = std::find(foreground.data, foreground.data + foreground.count, model) !=
                            foreground.data + foreground.count;
        // The model in hand is posed relative to the eye; the weapon's
        // placement puts it in the world.
        const zv::Vector4 centre = model->getWorldSphere().centre;
        seen.modelAhead =
            aheadOfEye(zv::Vector4::transformed(gun->transform, zv::Vector4(centre.x, centre.y, centre.z, 1.0f)));
        seen.muzzleAhead = aheadOfEye(muzzleOf(*gun));
        seen.shellsBefore = objectsOf<zv::ExplosiveObject>().size();
    });
    fight.press(2.1, "leftMouse");
    fight.everyFrame([&] {
        zv::MA22Artillery* gun = launcher();
        if (seen.shellSeen || fight.played() < 2.1 || !gun)
            return;
        const std::vector<zv::ExplosiveObject*> shells = objectsOf<zv::ExplosiveObject>();
        if (shells.size() > seen.shellsBefore) {
            seen.shellSeen = true;
            seen.shell = shells.back()->getPosition();
            seen.shellAhead = aheadOfEye(seen.shell);
            seen.launchSpeed = shells.back()->getDesc().throwSpeed;
            seen.muzzle = muzzleOf(*gun);
        }
    });
    EXPECT_EQ(fight.play(3.0), 0);
    EXPECT_EQ(withoutTableNotices(fight.game.errors()), "");

    ASSERT_TRUE(seen.held) << "the MA-22 is not in hand";
    EXPECT_TRUE(seen.animated) << "the MA-22's model has no animation logic";
    EXPECT_TRUE(seen.inForeground) << "the MA-22's model is not among the frame's foreground meshes";
    EXPECT_GT(seen.modelAhead, 0.0f) << "the MA-22's model is not ahead of the eye";
    // Facing ahead: the muzzle is the model's front end.
    EXPECT_GT(seen.muzzleAhead, seen.modelAhead) << "the MA-22's muzzle is not at the front of its model";
    ASSERT_TRUE(seen.shellSeen) << "the MA-22 launched no shell";
    EXPECT_GT(seen.shellAhead, 0.3f) << "the shell starts behind or at the eye";
    // Within one frame's flight of the muzzle at the shell's launch speed
    // and half a metre.
    EXPECT_GT(seen.launchSpeed, 0.0f);
    EXPECT_LT(distance(seen.shell, seen.muzzle), seen.launchSpeed * 0.05f + content::units(0.5f))
        << "the shell does not leave from the muzzle";
}

} // namespace ma22runtest
