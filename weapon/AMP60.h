// The AMP-60 machine pistol: its shots are steered by the hit-scan auto-aim
// and its crosshair shows it. Every visible frame the gun runs the auto-aim
// on its own placement; the crosshair glides towards the direction the
// auto-aim would fire at no more than "autoaim.speed" (a distance of the
// unit direction per second, default 1.0) and snaps back to the barrel's
// line when no enemy is in the cone. The cone is 7 degrees wide from the
// hip and 1 degree aimed, whatever the gun file says.
//
// The crosshair ("base/weapon/shared/auto2_crosshair.tga", additive, in the
// HUD colour) widens with the bloom: a quarter of its full size at bloom 0,
// full size at bloom 5. With iron sights it hides from the first moment of
// an aim-in until the aim-out has ended.
#pragma once

#include "core/Vector.h"
#include "weapon/RaycastWeapon.h"

namespace zv {

class AMP60 : public RaycastWeapon {
public:
    AMP60();
    ~AMP60() override;

    WeaponType getType() const override;
    const char* getName() const override;
    const std::u16string& getDisplayName() override;

    void update(float dt, bool visible) override;
    void drawHud() override;

    // One frame of the crosshair's glide towards the auto-aim direction;
    // found: the auto-aim had a target.
    void steerCrosshair(bool found, float speed, float dt);
    // Half the crosshair's size, as a share of the screen height.
    static float crosshairHalfSize(float overlaySize, float bloom);

    Vector4 autoAimDirection{0.0f, 0.0f, 1.0f, 0.0f};
    Vector4 crosshairDirection{0.0f, 0.0f, 1.0f, 0.0f};
};

} // namespace zv
