// The AMP-60: its assets, the auto-aim the crosshair follows and the
// crosshair itself.

#include "weapon/AMP60.h"

#include "core/ConsoleVariable.h"
#include "gui/Draw2D.h"
#include "gui/HudSettings.h"
#include "gui/PlayerHUD.h"
#include "render/GL.h"
#include "render/RenderGlobals.h"
#include "render/Texture.h"
#include "render/TextureCache.h"
#include "weapon/PlayerWeaponAssets.h"

namespace zv {

namespace {

// Sets up the gun's assets once, then turns the auto-aim's result into a crosshair that trails
// behind it. On each visible update the auto-aim works on a copy of the placement, its direction
// is stored, and steerCrosshair moves crosshairDirection towards it. drawHud only reads that
// direction and projects a point along it onto the screen. The glide speed lives in a file-level
// variable tied to the console, so it is shared by all guns of this type.
float autoAimSpeedValue = 1.0f;

} // namespace

AMP60::AMP60() : RaycastWeapon(weaponAMP60) {
    setUpGunEffects(*this, {"base/particle/muzzle/fpsAMP60.pfx", nullptr, "base/particle/tracer/modernTracer.pfx",
                            nullptr, 0.0f});
    GunSounds sounds{{"base/sound/weapons/amp60/fire1.wav", "base/sound/weapons/amp60/fire2.wav",
                      "base/sound/weapons/amp60/fire3.wav"},
                     "base/sound/weapons/ar55/reload.wav",
                     "base/sound/weapons/ar55/jam.wav",
                     "base/sound/weapons/ar55/ready.wav"};
    sounds.fireEcho = false;
    setUpGunSounds(*this, sounds);
    reloadDip = 3.0f;
    weaponLength = 2.2f;
    // The sights sit 3 units ahead of the model's placement (the identity
    // here).
    aimOffset = Vector4(meshOffsetMatrix.M[12], meshOffsetMatrix.M[13] - 0.04f, meshOffsetMatrix.M[14] + 3.0f,
                        meshOffsetMatrix.M[15]);
    flareOffset = Vector4(-0.35f, -0.15f, 2.0f, 0.0f);
    hudTexture = getTexture("base/weapon/shared/auto2_crosshair.tga", true);
    // A missing texture is no error for the constructor; drawHud then draws nothing.
    if (hudTexture.isValid()) {
        // Only alpha is kept, since the colour comes from glColor4f. The format and the sampling
        // settings are made before the upload.
        hudTexture->setContextFormat(GL_ALPHA);
        hudTexture->setWrap(GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_REPEAT);
        hudTexture->setMipmapFilter(GL_LINEAR);
        hudTexture->contextUpload(true);
    }
    setUpGunModel(*this, {"base/weapon/smg/player_smg.mesh", "base/weapon/smg/animation/player_smg.skel",
                          "base/weapon/smg/animation/smg.alogic", "Camera_jt", "muzzle_jt", "hammer_jt", "",
                          "failed to init AMP 60 animations!"});
}

AMP60::~AMP60() = default;

// With an overlay size of 1 this gives 0.35 at bloom 0, 0.875 at 2.5 and 1.4 at 5. Bloom is not
// clamped, so higher values go on growing at the same rate.
float AMP60::crosshairHalfSize(float overlaySize, float bloom) {
    const float b = bloom / 5.0f;
    return 0.7f * (0.5f * overlaySize * (1.0f - b) + 2.0f * overlaySize * b);
}

// Moves in a straight line between the two directions and normalises afterwards, which keeps the
// result a unit vector. At speed 1 and a frame of 0.02 s the step is 0.02.
void AMP60::steerCrosshair(bool found, float speed, float dt) {
    if (!found) {
        crosshairDirection = autoAimDirection;
        return;
    }
    const Vector4 d(autoAimDirection.x - crosshairDirection.x, autoAimDirection.y - crosshairDirection.y,
                    autoAimDirection.z - crosshairDirection.z, autoAimDirection.w - crosshairDirection.w);
    const float step = speed * dt;
    // Landing exactly on the target avoids overshooting it back and forth. With a positive step it
    // also catches a zero difference, which has no direction to normalise.
    if (d.lengthSquared() < step * step) {
        crosshairDirection = autoAimDirection;
        return;
    }
    const Vector4 n = d.normalized();
    crosshairDirection = Vector4(crosshairDirection.x + n.x * step, crosshairDirection.y + n.y * step,
                                 crosshairDirection.z + n.z * step, crosshairDirection.w + n.w)
                             .normalized();
}

// While the gun is hidden both directions keep their last values.
void AMP60::update(float dt, bool visible) {
    RaycastWeapon::update(dt, visible);
    if (!visible)
        return;
    // Being static, the binding is made once, at the first visible update of any AMP60.
    static const auto speedVariable = bindConsoleVariable("autoaim.speed", &autoAimSpeedValue);
    (void)speedVariable;
    // applyAutoAim changes the matrix it is given, so it gets a copy and the gun's real placement
    // stays as it is.
    Matrix4 m = transform;
    const bool found = applyAutoAim(m);
    // The gun points along its negative z axis, hence the signs.
    autoAimDirection = Vector4(-m.M[8], -m.M[9], -m.M[10], m.M[11]);
    steerCrosshair(found, autoAimSpeedValue, dt);
    // Set after the auto-aim has run, so a change between hip and aimed counts from the next call.
    autoAimAngle = aiming ? 1.0f : 7.0f;
}

void AMP60::drawHud() {
    if (hudTexture.isNull() || (ironSights && aimInTimer.elapsed != 0.0f))
        return;
    const float aspect = begin2D();
    const Vector4& colour = getHudColor();
    glColor4f(colour.x, colour.y, colour.z, colour.w);
    const Vector4 eye(transform.M[12], transform.M[13], transform.M[14], transform.M[15]);
    // Projects a point 100 units ahead of the gun, as a direction alone has no place on the
    // screen.
    const Vector4 p(eye.x + 100.0f * crosshairDirection.x, eye.y + 100.0f * crosshairDirection.y,
                    eye.z + 100.0f * crosshairDirection.z, eye.w + crosshairDirection.w);
    Vector4 q(0.5f, 0.5f, 0.0f, 0.0f);
    Matrix4 m;
    Matrix4::multiply(m, *getProjectionMatrix(), *getViewMatrix());
    projectToScreen(m, p, q, true);
    glPushMatrix();
    // q.x is a share of the width while 2D units are heights, so the centre, 0.5, becomes 0.667 on
    // a 4:3 screen.
    glTranslatef(q.x * aspect, q.y, 0.0f);
    const float e = crosshairHalfSize(overlaySize, bloom);
    glEnable(GL_BLEND);
    // Additive blending: texels with zero alpha leave the picture behind them unchanged.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glEnable(GL_TEXTURE_2D);
    hudTexture->bind();
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 1.0f), glVertex2f(-e, -e);
    glTexCoord2f(1.0f, 1.0f), glVertex2f(e, -e);
    glTexCoord2f(1.0f, 0.0f), glVertex2f(e, e);
    glTexCoord2f(0.0f, 0.0f), glVertex2f(-e, e);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glPopMatrix();
    end2D();
}

} // namespace zv
