/*
 * Runs a weapon on one number, energy, which sets its firing rate, bullet count, sounds, beam
 * colour and gauge. update refills the store, runs the base class and then picks hip or focused
 * settings from the aim fraction, so those settings serve the next frame's base update.
 * updateFiring lets the base class fire and then takes the cost from the store, setting off
 * infernoBlast first if a focused shot had enough in it. loadedRounds is only a mirror of energy,
 * rewritten by both methods. The beam node is fed at the end of update and handed to the renderer
 * by addToVisibleSet.
 */
#include "weapon/FaceMeltingGun.h"

#include <algorithm>
#include <cmath>

#include "anim/AnimMixer.h"
#include "anim/ModifyAnimator.h"
#include "anim/Skeleton.h"
#include "anim/SkinnedModel.h"
#include "character/DamageInfo.h"
#include "character/Player.h"
#include "core/ConsoleVariable.h"
#include "core/LogChannel.h"
#include "core/Random.h"
#include "core/Translation.h"
#include "effects/ExplosionBlast.h"
#include "effects/PEffect.h"
#include "gui/Draw2D.h"
#include "gui/HudFade.h"
#include "gui/HudSettings.h"
#include "physics/Raycast.h"
#include "render/GL.h"
#include "render/Texture.h"
#include "render/TextureCache.h"
#include "scene/VisibleSet.h"
#include "sound/SoundEffect.h"

namespace zv {

namespace {

// Used for the gun's damageKind and for the blast's record, so bullets and blast deal the same
// kind of damage.
constexpr std::uint32_t burnKind = 11;
// What the blast's aiming ray can stop at.
constexpr std::uint32_t infernoRayGroups = 0x816BAu;
constexpr std::uint32_t infernoRayHints = 0x17u;

struct FmgVariables {
    float hurt = 40.0f;          // "inferno.hurt"
    std::uint32_t samples = 500; // "inferno.samples"
    float radius = 20.0f;        // "inferno.radius"
    float height = 2.0f;         // "inferno.height"
    float force = 10.0f;         // "inferno.force"
    float regen = 32.0f;         // "fmg.regen"
    float barX = 0.91f;          // "fmg.bar.x"
    float barY = 0.865f;         // "fmg.bar.y"
    float barSize = 0.07f;       // "fmg.bar.size"
};

// The console keeps pointers to these fields, so they live in a static that is never moved.
// Initialising bound runs the bindings once, on the first call, which the constructor makes so
// that the variables exist as soon as there is a gun.
FmgVariables& fmgVariables() {
    static FmgVariables vars;
    static const bool bound = [] {
        bindConsoleVariable("inferno.hurt", &vars.hurt);
        bindConsoleVariable("inferno.samples", &vars.samples);
        bindConsoleVariable("inferno.radius", &vars.radius);
        bindConsoleVariable("inferno.height", &vars.height);
        bindConsoleVariable("inferno.force", &vars.force);
        bindConsoleVariable("fmg.regen", &vars.regen);
        bindConsoleVariable("fmg.bar.x", &vars.barX);
        bindConsoleVariable("fmg.bar.y", &vars.barY);
        bindConsoleVariable("fmg.bar.size", &vars.barSize);
        return true;
    }();
    (void)bound;
    return vars;
}

// Loaded with priority 100 and listener-relative; volume only where given.
Ref<SoundEffect> fmgSound(const char* path, float loudness, float volume) {
    Ref<SoundEffect> sound = loadSoundEffect(path, false);
    if (sound.isValid()) {
        sound->setPriority(100);
        sound->setLoudness(loudness);
        if (volume > 0.0f)
            sound->setVolume(volume);
        sound->setRelative(true);
    }
    return sound;
}

Ref<Texture> gaugeTexture(const char* path) {
    Ref<Texture> texture = getTexture(path, true);
    if (texture.isValid()) {
        // Clamping keeps filtering at the picture's border from blending in the opposite edge,
        // since the gauge samples right out to 0 and 1.
        texture->setWrap(GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_REPEAT);
        texture->setCompressed(true, false, true);
        texture->contextUpload(true);
    }
    return texture;
}

} // namespace

FaceMeltingGun::FaceMeltingGun() : RaycastWeapon(weaponFaceMeltingGun) {
    fmgVariables();
    fireballEffect = PEffect::get("base/particle/fmg/fireball.pfx", true);
    aimInSound = fmgSound("base/sound/weapons/fmg/aim.wav", 1000.0f, 0.0f);
    aimOutSound = fmgSound("base/sound/weapons/fmg/unaim.wav", 1000.0f, 0.0f);
    cycleSound = fmgSound("base/sound/weapons/fmg/winddown.wav", 1000.0f, 0.0f);
    windUpSound = fmgSound("base/sound/weapons/fmg/windup.wav", 3000.0f, 2.0f);
    beamSound = fmgSound("base/sound/weapons/fmg/beam.ogg", 3000.0f, 2.0f);
    if (beamSound.isValid())
        beamSound->setLoop(true);
    focusedBeamSound = fmgSound("base/sound/weapons/fmg/focusedbeam.wav", 3000.0f, 0.0f);
    weakFocusedBeamSound = fmgSound("base/sound/weapons/fmg/weakfocusedbeam.wav", 3000.0f, 0.0f);
    readySound = fmgSound("base/sound/weapons/gewehr/ready.wav", 1000.0f, 0.0f);
    chargedSound = fmgSound("base/sound/weapons/fmg/ding.wav", 1000.0f, 0.0f);
    if (chargedSound.isValid())
        chargedSound->setPitch(2.0f);
    energyTexture = gaugeTexture("base/weapon/fmg/energy.tga");
    energyOutlineTexture = gaugeTexture("base/weapon/fmg/energyoutline.tga");
    shotPostEffect = getPostEffectSettings("base/post/fmgshot.post", true);

    reloadDip = 3.0f;
    weaponLength = 2.2f;
    meleeAngle = 80.0f;
    meleeAxis = Vector4(0.0f, 1.0f, 0.0f, 0.0f);
    meleeOffset2 = Vector4(0.0f, 0.0f, 0.5f, 0.0f);
    meleeOffset = Vector4(-2.0f, 0.0f, -0.2f, 0.0f);
    exclusiveAim = true;
    meleeTimer.duration = 0.15f;
    energy = maxEnergy = 100.0f;
    drainRate = 8.0f;
    regenRate = 3.0f;

    if (!setup("base/weapon/fmg/player_fmg.mesh", "base/weapon/fmg/animation/player_fmg.skel",
               "base/weapon/fmg/animation/fmg.alogic", "Camera_jt", "muzzle_small", "", ""))
        errorLog.write("failed to init face melting gun animations!\n");
    // This must follow setup, which is given the name of the small muzzle bone. update later swaps
    // mMuzzleBone between the two pointers, so the original is kept here.
    wideMuzzleBone = mMuzzleBone;
    const std::int16_t large = mSkeleton.isValid() ? findBoneIndex(mSkeleton, "muzzle_large") : -1;
    if (large >= 0 && large < mSkeleton->boneCount()) {
        focusedMuzzleBone = &mSkeleton->bone(static_cast<std::uint32_t>(large));
    } else {
        // With no large muzzle in the skeleton both modes share one bone, and update can switch
        // without a test.
        focusedMuzzleBone = wideMuzzleBone;
        errorLog.write("FMG failed to find focused muzzle bone\n");
    }

    Ref<Animator> modify = ModifyAnimator::create();
    if (mModel.isValid())
        mModel->mixer.addChannel(modify);
    // The gun and the animator share this modifier: update writes a new rotation into it and the
    // animator puts it on the cylinder bone. Without a skeleton the bone index is -1.
    energyModifier.reset(new BoneModifier);
    energyModifier->mode = BoneModifier::translateAlso;
    energyModifier->boneIndex = mSkeleton.isValid() ? findBoneIndex(mSkeleton, "FMG_EnergyCylBase_jt") : -1;
    energyModifier->mode = BoneModifier::replaceRotation;
    static_cast<ModifyAnimator*>(modify.get())->addModifier(energyModifier);

    beamNode.reset(new MeltingBeamNode);
    damageKind = static_cast<std::int32_t>(burnKind);
    droppable = false;
}

FaceMeltingGun::~FaceMeltingGun() {
    energyOutlineTexture.release();
    energyTexture.release();
    shotPostEffect.release();
    fireballEffect.release();
    chargedSound.release();
    beamSound.release();
    weakFocusedBeamSound.release();
    focusedBeamSound.release();
    windUpSound.release();
    beamNode.release();
    energyModifier.release();
}

const std::u16string& FaceMeltingGun::getDisplayName() {
    // Looked up on first use and then kept; an empty translation is asked for again on the next
    // call.
    if (displayName.empty())
        displayName = getTranslation(messageTable, "weapon_name_fmg");
    return displayName;
}

void FaceMeltingGun::aimIn(bool cancelReload) {
    // Starting to aim always ends a running burst.
    releaseTrigger();
    AnimatedWeapon::aimIn(cancelReload);
}

void FaceMeltingGun::updateFiring(float dt) {
    // The base loop never finds the store's magazine empty.
    loadedRounds = 9000;
    AnimatedWeapon::updateFiring(dt);
    // The rattle and the 85 % test need the charge as it was when the shot went off, so both come
    // before the store is emptied. The store is spent even if the blast's ray hits nothing.
    if (isFocused()) {
        rattle = 10.0f * energy / maxEnergy;
        if (energy > 0.85f * maxEnergy)
            infernoBlast();
        energy = 0.0f;
    } else {
        rattle = 0.0f;
        energy -= drainRate * dt;
    }
    // Only hip fire gets here, as a focused shot leaves exactly 0. At 8 a second a full store of
    // 100 lasts 12.5 seconds before the trigger is let go.
    if (energy < 0.0f) {
        energy = 0.0f;
        releaseTrigger();
    }
    // Rounds up only from 0.8, where update rounds from 0.5: an energy of 0.7 gives 0 rounds here
    // but 1 there.
    loadedRounds = static_cast<std::int32_t>(std::floor(energy + 0.2f));
    // Firing resets the refill speed, so the climb in update starts again from nothing after each
    // burst.
    regenRate = 0.0f;
}

bool FaceMeltingGun::infernoBlast() {
    const FmgVariables& vars = fmgVariables();
    const Matrix4 m = getFireTransform();
    // The matrix is stored by columns: elements 8 to 10 are its z axis, negated because the gun
    // points along -z, and 12 to 14 are its position.
    const Vector4 direction(-m.M[8], -m.M[9], -m.M[10], m.M[11]);
    const Ray ray(Vector4(m.M[12], m.M[13], m.M[14], m.M[15]), direction);
    NxRaycastHit hit;
    if (!raycastClosestShapeNormalizing(hit, ray, infernoRayGroups, infernoRayHints, NX_ALL_SHAPES) || !hit.shape)
        return false;
    const Vector4 p(hit.worldImpact.x, hit.worldImpact.y, hit.worldImpact.z, 1.0f);
    DamageInfo record;
    record.type = burnKind;
    record.amount = vars.hurt;
    record.direction = Vector4(direction.x * vars.force, direction.y * vars.force, direction.z * vars.force, m.M[11]);
    record.fromPlayer = 1;
    record.hitShape = hit.shape;
    // The burn rays start above the hit point, by 2 units with the default height, while the
    // fireball is placed on the point itself.
    scatterBurnRays(Vector4(p.x, p.y + vars.height, p.z, 0.0f), vars.radius, record, vars.samples);
    if (fireballEffect.isValid()) {
        Matrix4 at;
        at.M[12] = p.x;
        at.M[13] = p.y;
        at.M[14] = p.z;
        fireballEffect->spawnParticleObjects(at);
    }
    if (Player* player = Player::current(); player && shotPostEffect.isValid())
        player->pushPostEffect(shotPostEffect, 0.1f, 0.7f);
    return true;
}

void FaceMeltingGun::update(float dt, bool visible) {
    const FmgVariables& vars = fmgVariables();
    if (!fireTimer.active && energy < maxEnergy) {
        // The speed itself grows, so from rest the energy follows about 16 t squared: an empty
        // store of 100 is full after some 2.5 seconds.
        regenRate += vars.regen * dt;
        energy += regenRate * dt;
        // Reached only on the frame that fills the store, because the outer test fails once energy
        // equals maxEnergy. That is what keeps the chime from repeating.
        if (energy >= maxEnergy) {
            if (visible && chargedSound.isValid())
                chargedSound->restart();
            energy = maxEnergy;
        }
    }
    // f reaches 1 at a quarter full. With 10 of 100 it is 0.4, and the shot interval becomes 0.005
    // * 0.4 + 0.1 * 0.6 = 0.062 seconds.
    const float f = std::min(4.0f * energy / maxEnergy, 1.0f);
    loadedRounds = static_cast<std::int32_t>(std::floor(energy + 0.5f));
    fireTimer.duration = 0.005f * f + 0.1f * (1.0f - f);
    cylinderAngle += 720.0f * f * dt;
    if (visible && energyModifier.isValid()) {
        // A quaternion takes half the angle, in radians, so 90 degrees gives pi / 4. q turns about
        // x, and r adds a fixed half turn about y.
        const float h = cylinderAngle * pi / 180.0f / 2.0f;
        const Quaternion q{std::cos(h), std::sin(h), 0.0f, 0.0f};
        Quaternion r;
        r.setAxisAngle(pi, Vector4(0.0f, 1.0f, 0.0f, 0.0f));
        Quaternion::multiply(energyModifier->rotation, q, r);
    }
    RaycastWeapon::update(dt, visible);
    // A hidden gun still recharges and runs the base update, but keeps its last muzzle, bullet
    // count and beam values.
    if (!visible)
        return;
    const float a = getAimFraction();
    if (a > 0.5f) {
        mMuzzleBone = focusedMuzzleBone;
        semiAutomatic = true;
        // Rounding up gives even a nearly empty store one bullet: 0.5 of 100 makes 0.75, hence 1.
        // Only an empty store gives 0.
        bulletsPerShot = static_cast<std::uint32_t>(std::max(0.0f, std::ceil(150.0f * energy / maxEnergy)));
        fireTimer.duration = 1.0f;
    } else {
        mMuzzleBone = wideMuzzleBone;
        semiAutomatic = false;
        bulletsPerShot = 1;
    }
    MeltingBeamNode& node = beam();
    node.beamMatrix = getMuzzleTransform();
    node.aimAmount = a;
    // A shot sets full intensity, which then falls to a quarter each second (the constant is the
    // logarithm of 4). Using exp with dt makes the fall independent of the frame rate.
    node.intensity = firedThisFrame ? 1.0f : node.intensity * std::exp(-1.3862944f * dt);
    const float full[3] = {1.0f, 0.85f, 0.4f};
    const float weak[3] = {0.6f, 0.15f, 0.0f};
    for (int i = 0; i < 3; ++i)
        node.beamColour[i] = f * full[i] + (1.0f - f) * weak[i];
    // The beam shows only at the hip or fully aimed. In between its alpha is 0, which hides the
    // jump from one muzzle bone to the other at the halfway point.
    node.beamColour[3] = a <= 0.001f || a >= 0.99f ? 1.0f : 0.0f;
    node.update(dt);
}

void FaceMeltingGun::playFireSound(int shots) {
    if (shots == 0)
        return;
    if (getAimFraction() < 0.99f) {
        // Called again during a burst, this leaves the running loop alone, so the wind-up is heard
        // only at its start.
        if (beamSound.isNull() || beamSound->isPlaying())
            return;
        if (windUpSound.isValid())
            windUpSound->restart();
        beamSound->restart();
        // The loop starts at a random whole multiple of the shot interval, so bursts sound
        // different yet keep in step with the shots. The tests on cycle and duration guard the
        // division and the step count.
        const float cycle = fireTimer.duration;
        if (cycle > 0.0f) {
            const float duration = beamSound->getDuration();
            const std::int32_t steps = duration > 0.0f ? static_cast<std::int32_t>(std::floor(duration / cycle)) : 0;
            beamSound->setTimeOffset(cycle * static_cast<float>(globalRandom.rangeInt(0, steps)));
        }
        return;
    }
    const Ref<SoundEffect>& sound = energy < 0.2f * maxEnergy ? weakFocusedBeamSound : focusedBeamSound;
    if (sound.isValid())
        sound->restart();
}

void FaceMeltingGun::playFireTail() {
    // Stopping the loop also lets the next playFireSound pass its isPlaying test and begin a new
    // burst.
    if (beamSound.isValid())
        beamSound->cancel();
    if (cycleSound.isValid()) {
        cycleSound->setPitch(1.0f);
        cycleSound->restart();
    }
}

void FaceMeltingGun::addToVisibleSet(VisibleSet& set) {
    // For the last 5 % of the lowering movement neither gun nor beam is drawn.
    if (lowerTimer.active && lowerTimer.elapsed >= 0.95f * lowerTimer.duration)
        return;
    // The same node goes into both lists, for its draw and its drawVelocity. The lists get a plain
    // pointer, while the gun holds the reference that keeps the node alive.
    set.renderNodes.append(beamNode.get());
    set.velocityRenderNodes.append(beamNode.get());
    AnimatedWeapon::addToVisibleSet(set);
}

// There is always at least one step: p = 0 gives 1, p = 0.5 gives 11 and a full store 21, where
// the cap also holds for a p above 1.
int FaceMeltingGun::gaugeSteps(float p) {
    // k = 0, 1, ... while k <= 20 p.
    int n = 0;
    while (static_cast<float>(n) <= 20.0f * p && n <= 20)
        ++n;
    return n;
}

// Edges sit on a grid of twentieths, except the last, which is moved to the exact fill. For p =
// 0.52, k = 9 gives 9/20 of a turn, but k = 10 gives 0.52 of a turn.
float FaceMeltingGun::gaugeAngle(int k, float p) {
    if (p < 1.0f && 20.0f * p < static_cast<float>(k + 1))
        return 2.0f * pi * p;
    return 2.0f * pi * static_cast<float>(k) / 20.0f;
}

void FaceMeltingGun::drawHud() {
    const FmgVariables& vars = fmgVariables();
    const float r = begin2D();
    glPushAttrib(GL_ENABLE_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    const Vector4& colour = getHudColor();
    setHudDrawColor(colour.x, colour.y, colour.z, colour.w * getAmmoDisplayAlpha());
    const float x = vars.barX * r, y = vars.barY, s = vars.barSize;
    // A maximum of zero draws as an empty gauge instead of dividing by zero.
    const float p = maxEnergy > 0.0f ? energy / maxEnergy : 0.0f;
    if (energyTexture.isValid())
        energyTexture->bind();
    glBegin(GL_QUADS);
    float c0 = 1.0f, s0 = 0.0f;
    const int steps = gaugeSteps(p);
    for (int k = 0; k < steps; ++k) {
        const float theta = gaugeAngle(k, p);
        const float c1 = std::cos(theta), s1 = std::sin(theta);
        // The centre is sent twice, so each quad collapses into one wedge of the disc, spanning
        // from the previous edge to this one. Once p reaches 0.05 the first wedge has no width,
        // since its edge is at angle 0 where c0 and s0 start.
        glTexCoord2f(0.5f, 0.5f);
        glVertex2f(x, y);
        glTexCoord2f(0.5f, 0.5f);
        glVertex2f(x, y);
        glTexCoord2f(0.5f + 0.5f * c0, 0.5f + 0.5f * s0);
        glVertex2f(x + s * c0, y + s * s0);
        glTexCoord2f(0.5f + 0.5f * c1, 0.5f + 0.5f * s1);
        glVertex2f(x + s * c1, y + s * s1);
        c0 = c1;
        s0 = s1;
    }
    glEnd();
    if (energyOutlineTexture.isValid())
        energyOutlineTexture->bind();
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(x - s, y + s);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(x + s, y + s);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(x + s, y - s);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(x - s, y - s);
    glEnd();
    // The current colour is not among the enable flags that glPopAttrib restores here, so it is
    // set back to white by hand; otherwise later drawing could take on the gauge's tint.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glPopAttrib();
    end2D();
}

} // namespace zv
