// A weapon's aim down the sights with its zoom blur, the aim bloom, the
// recoil kick, and the pose of the first-person view model: aim offset,
// recoil, walk bob, breathing sway, draw, melee, reload and lowering
// motions, look lag, and the placement of the model.

#include <algorithm>
#include <cmath>

#include "anim/MeshInstance.h"
#include "anim/SkinnedModel.h"
#include "character/Player.h"
#include "core/ConsoleVariable.h"
#include "effects/PEffect.h"
#include "gui/Draw2D.h"
#include "gui/Font.h"
#include "physics/Raycast.h"
#include "render/GL.h"
#include "render/OverlayLayer.h"
#include "scene/VisibleSet.h"
#include "sound/SoundEffect.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponViewOffset.h"

namespace zv {

bool gunDebug = false;

namespace {

constexpr float ln2 = 0.6931472f;
constexpr float twoPi = 6.2831853f;
// The walk bob's fixed scales: sideways, up and down, yaw, pitch.
constexpr float bobSideways = 0.3f;
constexpr float bobVertical = 0.5f;
constexpr float bobYaw = 20.0f;
constexpr float bobPitch = 100.0f;
// The reload tilt's axis and angle.
constexpr float reloadTilt = 45.0f;
// What the debug crosshair's distance ray sees.
constexpr std::uint32_t debugRayGroups = 0x816BAu;

// Starting values of the console settings below. The breath value is in cycles per unit of sway
// phase, so 0.5 makes one breath last two units, and bobMax caps the bloom that feeds the sway.
struct AimSettings {
    float lookThreshold = 2.0f;
    float bobSpeed = 0.5f;
    float bobX = 0.3f;
    float bobY = 0.3f;
    float bobMax = 0.2f;
    float breath = 0.5f;
    float swayX = 0.2f;
    float swayY = 0.2f;
};

// The settings are static because the console variables are bound to their addresses, which have
// to stay valid after the call. Binding happens on the first call, and later calls just return the
// values as the console left them.
AimSettings& aimSettings() {
    static AimSettings s;
    static const auto look = bindConsoleVariable("gun.bloom.lookthresh", &s.lookThreshold);
    static const auto speed = bindConsoleVariable("gun.bob.speed", &s.bobSpeed);
    static const auto x = bindConsoleVariable("gun.bob.x", &s.bobX);
    static const auto y = bindConsoleVariable("gun.bob.y", &s.bobY);
    static const auto max = bindConsoleVariable("gun.bob.max", &s.bobMax);
    static const auto breath = bindConsoleVariable("gun.breath", &s.breath);
    static const auto swayX = bindConsoleVariable("gun.sway.x", &s.swayX);
    static const auto swayY = bindConsoleVariable("gun.sway.y", &s.swayY);
    return s;
}

// The share of a gap left after dt at that half-life; a half-life of 0 or
// less closes the gap at once.
float decayFactor(float dt, float halfLife) {
    // With dt equal to the half-life the result is 0.5, with twice that 0.25. Factors of
    // successive steps multiply, so the frame rate does not change the overall decay.
    return halfLife > 0.0f ? std::exp(-ln2 * dt / halfLife) : 0.0f;
}

float fourth(float x) {
    return x * x * x * x;
}

// The share of the reload tilt at progress p: up over the first fifth, held,
// down over the last fifth.
float reloadTiltShare(float p) {
    // At p = 0.1 this gives 0.5 to the fourth power, 0.0625, and the last branch gives the same at
    // p = 0.9.
    if (p < 0.2f)
        return fourth(p / 0.2f);
    if (p < 0.8f)
        return 1.0f;
    return fourth(1.0f - (p - 0.8f) / 0.2f);
}

} // namespace

float WeaponTimer::progress() const {
    // A timer without length counts as finished, which also avoids a division by zero.
    return duration > 0.0f ? std::clamp(elapsed / duration, 0.0f, 1.0f) : 1.0f;
}

// The outgoing ramp is asked first, since it counts the fraction back down. The incoming ramp is
// judged by its elapsed time and not its active flag, so a finished ramp that keeps its time still
// reads 1.
float Weapon::getAimFraction() const {
    if (aimOutTimer.active)
        return 1.0f - aimOutTimer.progress();
    if (aimInTimer.elapsed > 0.0f || (aiming && aimInTimer.duration <= 0.0f))
        return aimInTimer.progress();
    return 0.0f;
}

void Weapon::aimIn(bool cancelReload) {
    if (exclusiveAim && !aiming && fireTimer.active)
        releaseTrigger();
    // Clearing the reload and the ramp's elapsed time lets the call pass the test below, which
    // would otherwise refuse it. A jam or a lowering still blocks the aim.
    if (cancelReload) {
        reloadTimer.elapsed = 0.0f;
        reloadTimer.active = false;
        aimInTimer.elapsed = 0.0f;
    }
    if (lowerTimer.active || reloadTimer.active || jamTimer.active || aimInTimer.elapsed != 0.0f)
        return;
    // A ramp without length is aimed at once; the flag keeps it so.
    if (aiming && aimInTimer.duration <= 0.0f)
        return;
    aimOutTimer.elapsed = 0.0f;
    aimOutTimer.active = false;
    aimInTimer.start();
    aiming = true;
    // An earlier blur layer has to leave the stack before the handle is overwritten, or it could
    // no longer be found for removal.
    dropZoomBlur();
    if (zoomBlurTexture.isValid())
        zoomBlurLayer = pushBlurLayer(zoomBlurTexture, -1.0f);
    if (aimInSound.isValid())
        aimInSound->restart();
}

void Weapon::aimOut(bool immediately) {
    // An ordinary call on a weapon that is not aiming ends here, so repeated calls neither replay
    // the sound nor restart the ramp. An immediate one goes on regardless.
    if (!immediately && !aiming)
        return;
    if (aimOutSound.isValid())
        aimOutSound->restart();
    aimInTimer.elapsed = 0.0f;
    aimInTimer.active = false;
    aimOutTimer.elapsed = 0.0f;
    if (immediately) {
        aimOutTimer.active = false;
        dropZoomBlur();
    } else {
        aimOutTimer.active = true;
        aimOutTimer.rate = 1.0f;
        // The blur is given the length of the ramp instead of being removed at once, so both run
        // out over the same time.
        if (zoomBlurLayer.isValid())
            zoomBlurLayer->setDuration(aimOutTimer.duration);
    }
    if (exclusiveAim && fireTimer.active)
        releaseTrigger();
    aiming = false;
    // An empty magazine that was not reloaded during the aim is reloaded now, after the flag is
    // cleared. An immediate end of the aim skips this.
    if (!immediately && noAutoReloadWhileAiming && loadedRounds == 0)
        reload();
}

void Weapon::dropZoomBlur() {
    if (zoomBlurLayer.isNull())
        return;
    // Off the blur stack; the layer is deleted with its last holder.
    std::erase_if(getBlurLayers(), [this](const Ref<BlurLayer>& entry) { return entry.get() == zoomBlurLayer.get(); });
    zoomBlurLayer = Ref<BlurLayer>();
}

// With the threshold at 2, a turn of 3 and 4 has length 5 and adds 3 times aimBloomLook; turns up
// to the threshold add nothing. The deltas replace the last ones and wait for updateLookLag to
// consume them.
void Weapon::look(float dx, float dy) {
    lookDelta[0] = dx;
    lookDelta[1] = dy;
    const float turn = std::sqrt(dx * dx + dy * dy);
    const float threshold = aimSettings().lookThreshold;
    if (turn > threshold)
        addBloom((turn - threshold) * aimBloomLook);
}

// Moves the bloom towards a resting value chosen by stance, which aiming then overrides. An
// unknown stance keeps the resting value of the last call.
void Weapon::updateBloom(float dt) {
    const bool ducking = stance == 3;
    switch (stance) {
    case 0: restBloom = runAimBloom * 1.2f; break;
    case 1: restBloom = runAimBloom; break;
    case 2: restBloom = standAimBloom; break;
    case 3: restBloom = duckAimBloom; break;
    default: break;
    }
    float halfLife = aimBloomHalfLife;
    if (aiming) {
        restBloom = zoomAimBloom;
        halfLife = zoomAimBloomHalfLife;
    }
    // Ducking also shortens the aimed half-life: 0.2 becomes 0.1, so the bloom settles twice as
    // fast.
    if (ducking)
        halfLife *= 0.5f;
    // The exponential is computed again only when the time step or the half-life changes;
    // otherwise the stored factor is reused.
    if (dt != bloomDecayTime || halfLife != bloomDecayHalfLife) {
        bloomDecayTime = dt;
        bloomDecayHalfLife = halfLife;
        bloomDecayFactor = decayFactor(dt, halfLife);
    }
    bloom = decayTowards(bloom, restBloom, bloomDecayFactor);
}

// A shot during the rise changes nothing, so the kick runs on. During the recovery the rising
// curve 1 - (1 - t/T)^3 is solved for t: an offset at 0.875 of the distance gives a cube root of
// 0.5, so the kick resumes at half of recoilTime. The floor at 0 keeps the power from a negative
// base, and a tiny distance restarts at 0 instead of dividing by it.
void Weapon::startRecoil() {
    if (!recoiling) {
        recoiling = true;
        recoilOffset = 0.0f;
        recoilElapsed = 0.0f;
    } else if (recoilTime < recoilElapsed) {
        // A shot while the kick recovers re-enters the rising curve at the
        // point that has the current offset.
        recoilElapsed = std::fabs(recoilDistance) > 0.00001f
                            ? (1.0f - std::pow(std::max(1.0f - recoilOffset / recoilDistance, 0.0f), 0.333333f)) *
                                  recoilTime
                            : 0.0f;
    }
}

void Weapon::computeRecoil(float t) {
    // Bound for the console; the aim scales the kick by a fixed half.
    static float aimAngle = 0.3f, aimDistance = 0.6f;
    static const auto angleVariable = bindConsoleVariable("recoil.aimangle", &aimAngle);
    static const auto distanceVariable = bindConsoleVariable("recoil.aimdist", &aimDistance);
    float e;
    if (t <= recoilTime) {
        // The rise is fast at first: halfway through recoilTime the kick is already at 1 - 0.125 =
        // 0.875. A rise without length is at its peak at once.
        const float rise = recoilTime > 0.0f ? 1.0f - t / recoilTime : 0.0f;
        e = 1.0f - rise * rise * rise;
    } else {
        // The recovery falls from 1 to 0 by a cube, 0.125 at its midpoint. Past its end the value
        // turns negative, so the caller has to stop the kick there.
        const float fall = recoilRecoverTime > 0.0f ? 1.0f - (t - recoilTime) / recoilRecoverTime : 0.0f;
        e = fall * fall * fall;
    }
    // From the hip the kick has its full size, fully aimed half of it.
    const float scale = 1.0f - getAimFraction() * 0.5f;
    recoilOffset = scale * recoilDistance * e;
    recoilPitch = scale * recoilAngle * e;
}

Weapon::Bob Weapon::computeBob(float phase) const {
    // The bob fades with the aim and is gone at a fraction of 1.
    const float b = (1.0f - getAimFraction()) * bobAmount;
    Bob bob;
    bob.x = (std::cos(phase) - 1.0f) * bobSideways * b;
    // The absolute sine makes the gun dip twice for each sideways swing. At phase 0 the vertical
    // offset is -0.5 times b and the sideways one 0; at a quarter turn they are 0 and -0.3 times
    // b.
    bob.y = (std::fabs(std::sin(phase)) - 1.0f) * bobVertical * b;
    bob.yaw = b * bobYaw * (std::cos(phase) - 1.0f);
    bob.pitch = bob.y * bobPitch;
    return bob;
}

void Weapon::computeSway(float phase) {
    const AimSettings& s = aimSettings();
    // The sway grows with the bloom up to bobMax, so a weapon without bloom is held still.
    const float c = std::clamp(bloom, 0.0f, s.bobMax);
    const float w = s.breath * twoPi;
    const float sx = std::sin(w * 1.7f * phase) + std::cos(w * 0.3f * phase) * s.swayX;
    const float sy = 0.4f - 0.6f * std::cos(w * phase) + std::cos(w * 0.5f * phase) * s.swayY;
    swayX = sx * s.bobX * c;
    swayY = sy * s.bobY * c;
}

void Weapon::updateLookLag(float dt, float& lagX, float& lagY) {
    const float decay = decayFactor(dt, lookLagDecay);
    for (int i = 0; i < 2; ++i) {
        // The waiting turn is added and then cleared, so each look() counts once even if no new
        // one comes before the next frame. Only after that does the lag decay towards 0.
        lookLag[i] += lookDelta[i];
        lookDelta[i] = 0.0f;
        lookLag[i] = decayTowards(lookLag[i], 0.0f, decay);
    }
    // Aiming takes up to a fifth off the sideways lag; the vertical lag is not reduced by it and
    // has its sign reversed.
    lagX = lookLag[0] * lookLagWeight[0] * lookLagScale * (1.0f - getAimFraction() * 0.2f);
    lagY = -(lookLag[1] * lookLagWeight[1]) * lookLagScale;
}

void placeAimAndRecoil(Weapon& w, float aim, float dt) {
    // The offset is rebuilt from nothing each time, so this has to run before other motions are
    // added; they would be lost otherwise.
    w.viewOffset.setIdentity();
    w.currentAimOffset = Vector4(w.aimOffset.x * aim, w.aimOffset.y * aim, w.aimOffset.z * aim, w.aimOffset.w);
    w.viewOffset.translate(w.currentAimOffset);
    if (w.aimAngle[0] != 0.0f)
        w.viewOffset.rotateAboutAxis(aim * w.aimAngle[0], 0);
    if (w.aimAngle[1] != 0.0f)
        w.viewOffset.rotateAboutAxis(aim * w.aimAngle[1], 1);

    if (w.recoiling) {
        w.recoilElapsed += dt;
        w.computeRecoil(w.recoilElapsed);
        // Tested after computeRecoil, so a step past the end has its negative offset zeroed before
        // it reaches the view. The next shot then starts a fresh kick.
        if (w.recoilTime + w.recoilRecoverTime < w.recoilElapsed) {
            w.recoiling = false;
            w.recoilOffset = w.recoilPitch = w.recoilElapsed = 0.0f;
        }
        w.viewOffset.translate(0.0f, 0.0f, w.recoilOffset);
        if (w.recoilPitch != 0.0f) {
            w.viewOffset.rotateAboutAxis(w.recoilPitch, 0);
            w.viewOffset.rotateAboutAxis(w.recoilSecondary * w.recoilPitch, 1);
        }
    }
}

void Weapon::updateBob(float dt, bool visible) {
    // For a weapon out of sight the bob phase, the recoil and the look lag all stand still and go
    // on from there when it is shown again.
    if (!visible)
        return;
    const float aim = getAimFraction();
    placeAimAndRecoil(*this, aim, dt);

    // Fully aimed the walk bob is gone, and the sway runs at the breathing
    // rate.
    bobPhase += dt * (aim * aimSettings().bobSpeed + (1.0f - aim) * bobRate);
    const Bob bob = computeBob(bobPhase);
    // A fifth of the walk bob is mixed into the sway. The sway is computed from the hip too, but
    // turns the model only while aiming.
    if (ironSightBob) {
        computeSway(bobPhase);
        swayX += bob.x * 0.2f;
        swayY += bob.y * 0.2f;
    }
    viewOffset.translate(bob.x, bob.y, 0.0f);
    if (bob.yaw != 0.0f)
        viewOffset.rotateAboutAxis(bob.yaw, 1);
    if (bob.pitch != 0.0f)
        viewOffset.rotateAboutAxis(bob.pitch, 0);
    if (ironSightBob && aiming) {
        viewOffset.rotateAboutAxis(swayX, 1);
        viewOffset.rotateAboutAxis(swayY, 0);
    }

    // The draw goes before melee, melee before the reload.
    if (readyTimer.active) {
        // Most of the draw's motion comes early: halfway through, the share left is 0.0625.
        const float b = fourth(1.0f - readyTimer.progress());
        viewOffset.rotateAboutAxis(readyAngle * b, 1);
        viewOffset.translate(0.0f, -reloadDip * b, 0.0f);
    } else if (meleeTimer.active && meleeViewMotion) {
        const float p = meleeTimer.progress();
        // The strike reaches its full share in the first tenth of the time and then eases back: at
        // p = 0.55 the share is 1 - 0.25 = 0.75. One offset goes before the turn and one after it,
        // so their order matters.
        const float c = p < 0.1f ? p / 0.1f : 1.0f - ((p - 0.1f) / 0.9f) * ((p - 0.1f) / 0.9f);
        viewOffset.translate(meleeOffset.x * c, meleeOffset.y * c, meleeOffset.z * c);
        viewOffset.rotate(meleeAngle * c, meleeAxis);
        viewOffset.translate(meleeOffset2.x * c, meleeOffset2.y * c, meleeOffset2.z * c);
    } else if ((reloadTimer.active || jamTimer.active) && reloadViewMotion) {
        // A jam uses the same tilt as a reload and takes precedence if both timers run.
        const float h = reloadTiltShare(jamTimer.active ? jamTimer.progress() : reloadTimer.progress());
        viewOffset.rotate(reloadTilt * h, Vector4(0.25f, 1.0f, 0.0f, 0.0f));
        viewOffset.translate(0.0f, -reloadDip * h, 0.0f);
    }

    if (raiseTimer.active || lowerTimer.active) {
        // Lowering runs the share from 0 to 1 and raising from 1 to 0, so the two meet at the
        // lowered pose. This test stands apart from the chain above, so the motion adds to a draw,
        // melee or reload.
        const float b = lowerTimer.active ? lowerTimer.progress() : 1.0f - raiseTimer.progress();
        viewOffset.translate(loweredOffset.x * b, loweredOffset.y * b, loweredOffset.z * b);
        viewOffset.rotateAboutAxis(loweredAngle[1] * b, 1);
        viewOffset.rotateAboutAxis(loweredAngle[0] * b, 0);
    }

    // The lag moves the model without turning it.
    float lagX = 0.0f, lagY = 0.0f;
    updateLookLag(dt, lagX, lagY);
    viewOffset.M[12] += lagX;
    viewOffset.M[13] += lagY;
    // The flash of the last shot follows the gun.
    if (muzzleInstance.isValid()) {
        Matrix4 flare;
        // Computed after the lag has gone into the offset, so the flash shifts with the model.
        Matrix4::multiply(flare, transform, viewOffset);
        flare.translate(flareOffset.x, flareOffset.y, flareOffset.z);
        placeEffectSystems(muzzleInstance.get(), flare);
    }
}

void Weapon::placeMesh() {
    if (viewModel.isNull() || viewModel->instance.isNull())
        return;
    // The mesh offset is split so that the view motion sits between its translation and its
    // rotation. Multiplying the whole matrix on one side would make the gun swing about a
    // different point.
    Matrix4 rotation = meshOffsetMatrix;
    rotation.M[12] = rotation.M[13] = rotation.M[14] = 0.0f;
    Matrix4 offset;
    offset.setTranslation(Vector3(meshOffsetMatrix.M[12], meshOffsetMatrix.M[13], meshOffsetMatrix.M[14]));
    Matrix4 local;
    Matrix4::multiply(local, offset, viewOffset);
    Matrix4::multiply(local, local, rotation);
    // The view matrix leads from world to view, so its inverse carries the gun's pose in front of
    // the eye back into the world.
    Matrix4 world = viewMatrix;
    world.invertAffine();
    Matrix4::multiply(world, world, local);
    viewModel->instance->moveTo(world);
}

void Weapon::addToVisibleSet(VisibleSet& set) {
    if (viewModel.isValid() && viewModel->instance.isValid())
        set.foregroundMeshes.append(viewModel->instance.get());
}

void Weapon::drawDebugCrosshair() {
    const Player* player = Player::current();
    // Leaves before begin2D, so that call stays paired with end2D.
    if (!gunDebug || !player)
        return;
    const float aspect = begin2D();
    const float fov = player->getFieldOfView();
    // The circle shows the bloom relative to the field of view: a bloom of 6.5 at a field of 100
    // gives a radius of 0.1. A field of zero gives no circle instead of a division by zero.
    const float r = fov != 0.0f ? bloom / (fov * 0.65f) : 0.0f;
    glPushMatrix();
    glTranslatef(aspect * 0.5f, 0.5f, 0.0f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glDisable(GL_TEXTURE_2D);
    glColor4f(0.3f, 0.0f, 1.0f, 1.0f);
    glBegin(GL_LINES);
    glVertex2f(0.0f, -0.2f);
    glVertex2f(0.0f, 0.2f);
    glVertex2f(0.2f, 0.0f);
    glVertex2f(-0.2f, 0.0f);
    glEnd();
    glBegin(GL_LINE_LOOP);
    for (int i = 0; i < 40; ++i) {
        const float theta = static_cast<float>(i) * twoPi / 40.0f;
        glVertex2f(r * std::cos(theta), r * std::sin(theta));
    }
    glEnd();
    NxRaycastHit hit;
    // When the ray hits nothing the distance is shown as 0.
    const float distance = raycastClosestShape(hit, Ray(player->getEyePosition(), player->getViewDirection()),
                                               debugRayGroups, NX_RAYCAST_DISTANCE, NX_ALL_SHAPES)
                               ? hit.distance
                               : 0.0f;
    glColor4f(0.5f, 0.7f, 1.0f, 1.0f);
    glTranslatef(0.1f, 0.0f, 0.0f);
    glScalef(0.5f, 0.5f, 1.0f);
    // The font is fetched on first use and kept for later frames.
    if (debugFont.isNull())
        debugFont = getFont("base/interface/courier_tiny.tga", false);
    if (debugFont.isValid()) {
        debugFont->resetCursor();
        debugFont->draw(std::to_string(static_cast<long long>(std::floor(distance))) + " ft");
    }
    glPopMatrix();
    end2D();
}

} // namespace zv
