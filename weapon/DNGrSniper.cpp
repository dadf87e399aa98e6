/*
 * Runs a scoped rifle that launches bullets along curves and computes how far the player must aim
 * off. Each visible update advances the wind, recomputes the adjustment for the current aim point
 * and then moves the bullets, dropping those no longer in flight. A shot uses the adjustment left
 * by the latest update to push the curve's end off the aim point, and forgives most of that error
 * when the view is close enough to the corrected point. The wind phases and the smoothed lead are
 * static and so shared between rifles, while the adjustment, target and bullets belong to one
 * rifle.
 */
#include "weapon/DNGrSniper.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "anim/Mesh.h"
#include "anim/MeshInstance.h"
#include "character/AnimatedCharacter.h"
#include "character/Character.h"
#include "character/NPC.h"
#include "character/Player.h"
#include "core/ConsoleVariable.h"
#include "core/Random.h"
#include "core/Settings.h"
#include "core/Translation.h"
#include "anim/Pose.h"
#include "nature/TreeWind.h"
#include "physics/PhysicsWorld.h"
#include "physics/Raycast.h"
#include "render/TextureCache.h"
#include "scene/VisibleSet.h"
#include "sound/SoundEffect.h"
#include "weapon/BulletAim.h"
#include "weapon/RibbonNode.h"

namespace zv {

float DNGrSniper::windPhase = 0.0f;
float DNGrSniper::gustPhase = 0.0f;
Vector4 DNGrSniper::leadVelocity;

namespace {

constexpr std::uint32_t aimGroups = 0x816BA;
// What the view ray reports: the distance only.
constexpr std::uint32_t distanceOnly = 0x10;
constexpr float openAirDistance = 1000.0f;
constexpr float subStep = 0.01f;
// Sixteen steps of 0.01 s cover frames of up to 0.16 s at full resolution.
constexpr std::uint32_t fullSubSteps = 16;

constexpr std::int32_t glAlpha = 0x1906;
constexpr std::uint32_t glClampToEdge = 0x812F;
constexpr std::uint32_t glRepeat = 0x2901;
constexpr std::uint32_t glLinear = 0x2601;

// A HUD picture: clamped, linearly mipmapped, alpha only unless the format
// is kept.
Ref<Texture> loadHudPicture(const char* path, bool alphaOnly) {
    // A missing picture is returned as a null Ref, so drawing code tests it. Format, wrap and
    // filter are set before the upload so that the upload can use them.
    Ref<Texture> texture = getTexture(path, true);
    if (texture.isNull())
        return texture;
    if (alphaOnly)
        texture->setContextFormat(glAlpha);
    texture->setWrap(glClampToEdge, glClampToEdge, glRepeat);
    texture->setMipmapFilter(glLinear);
    texture->contextUpload(true);
    return texture;
}

Ref<SoundEffect> sound(const char* path, float loudness, bool relative) {
    Ref<SoundEffect> effect = loadSoundEffect(path, false);
    if (effect.isValid()) {
        effect->setLoudness(loudness);
        if (relative)
            effect->setRelative(true);
    }
    return effect;
}

// The translation sits in elements 12 to 14; w is 1 for this point and 0 for the direction below,
// so adding a multiple of the direction leaves a point.
Vector4 eyeOf(const Matrix4& m) {
    return Vector4(m.M[12], m.M[13], m.M[14], 1.0f);
}

// The view looks down its negative third axis, hence the signs.
Vector4 forwardOf(const Matrix4& m) {
    return Vector4(-m.M[8], -m.M[9], -m.M[10], 0.0f);
}

} // namespace

SniperSettings& sniperSettings() {
    static SniperSettings settings;
    static const auto speed = bindConsoleVariable("sniper.speed", &settings.speed);
    static const auto wind = bindConsoleVariable("sniper.wind", &settings.wind);
    static const auto lead = bindConsoleVariable("sniper.lead", &settings.lead);
    static const auto drop = bindConsoleVariable("sniper.drop", &settings.drop);
    static const auto autoAim = bindConsoleVariable("sniper.autoaim", &settings.autoAim);
    return settings;
}

// A dt of 0.035 gives 0.01 three times and then about 0.005; a dt of 0.5 gives sixteen steps of
// 0.01 and one of about 0.34. Zero or negative dt gives an empty list, so bullets stand still.
std::vector<float> sniperSubSteps(float dt) {
    std::vector<float> steps;
    float r = dt;
    float h = subStep;
    std::uint32_t i = 0;
    while (r > 0.0f) {
        ++i;
        // Taking the whole rest here bounds the work of a very long frame.
        if (i > fullSubSteps)
            h = r;
        else if (r < h)
            h = r;
        steps.push_back(h);
        r -= h;
    }
    return steps;
}

DNGrSniper::DNGrSniper() : ScopeWeapon(weaponSniperRifle) {
    // Both calls are made for their side effect of setting the settings up before the first shot.
    sniperSettings();
    sniperBulletSettings();
    Ref<Mesh> mesh = Mesh::load("base/weapon/sniper/sniper.mesh", true, true, false, 1.0f);
    setMeshAnisotropy(mesh, viewModelAnisotropy);
    staticModel = MeshInstance::create(mesh, Ref<Mesh>());
    setMuzzleEffect("base/particle/muzzle/fpsM7.pfx");
    setTracerEffect("base/particle/tracer/modernTracer.pfx");

    hudTexture = loadHudPicture("base/weapon/shared/auto_crosshair.tga", true);
    adjustmentTexture = loadHudPicture("base/weapon/dngr/adjustment.tga", true);
    // This one keeps its own format; it is handed to the bullets and not drawn by the display.
    tracerTexture = loadHudPicture("base/weapon/dngr/tracer.tga", false);
    noTargetTexture = loadHudPicture("base/weapon/dngr/notarget.tga", true);

    hudTime = 0.0f;
    for (const char* file : {"base/sound/weapons/futuresniper/fire1.wav", "base/sound/weapons/futuresniper/fire2.wav",
                             "base/sound/weapons/futuresniper/fire3.wav"})
        addFireSound(file);
    reloadSound = sound("base/sound/weapons/morganjamesrifle/reload.wav", 1000.0f, true);
    readySound = sound("base/sound/weapons/morganjamesrifle/ready.wav", 1000.0f, true);
    dryFireSound = sound("base/sound/weapons/shared/emptyclick.wav", 500.0f, true);
    zoomSound = sound("base/sound/weapons/dngr/zoom.wav", 1000.0f, true);
    for (int i = 0; i < fireSounds.size(); ++i)
        if (fireSounds.at(i).isValid()) {
            fireSounds.at(i)->setLoudness(6000.0f);
            fireSounds.at(i)->setEcho(false);
        }
    lockSound = sound("base/sound/weapons/ma22artillery/laser.wav", 1000.0f, true);

    reloadDip = 2.0f;
    weaponLength = 2.7f;
    meleeAngle = 80.0f;
    meleeAxis = Vector4(0.0f, 1.0f, 0.0f, 0.0f);
    meleeOffset2 = Vector4(0.0f, 0.0f, 0.5f, 0.0f);
    meleeOffset = Vector4(-2.0f, 0.0f, -0.2f, 0.0f);
    friendTeamMask = 0;
    mounted = true;

    setScopeTextures("base/weapon/dngr/scope.tga", "base/weapon/dngr/scope_lens.tga");
    zoomStepBlurTexture = getTexture("base/weapon/dngr/zoom_blur.tga", true);
    if (zoomStepBlurTexture.isValid()) {
        zoomStepBlurTexture->setCompressed(true, false, true);
        zoomStepBlurTexture->contextUpload(true);
    }
    // Matches zoom step 0 in the formula of update: 1 / (2 * (0 + 1)).
    aimZoom = 0.5f;
    zoomStep = 0;
    meshOffsetMatrix.rotateAboutAxis(180.0f, 1);
    showHelp = true;
    mUseWeaponBob = true;
}

DNGrSniper::~DNGrSniper() {
    bullets.clear();
    lockSound.release();
    zoomSound.release();
    zoomStepBlurTexture.release();
    tracerTexture.release();
    noTargetTexture.release();
    adjustmentTexture.release();
    staticModel.release();
}

const std::u16string& DNGrSniper::getDisplayName() {
    if (displayName.empty())
        displayName = getTranslation(0, "weapon_name_dngrsnipersystem");
    return displayName;
}

// Only the height comes from the head. x and z stay those of the position, so a leaning head does
// not move the aim sideways.
Vector4 DNGrSniper::getTargetAimPoint(const Object& character) {
    Vector4 p = character.getPosition();
    const auto* npc = dynamic_cast<const NPC*>(&character);
    // Standing: the bullet goes for the head; a character without a head
    // bone keeps its position's height.
    if (npc && npc->getStance() == 0 && npc->headBone)
        p.y = npc->getHeadMatrix().M[13];
    return p;
}

// With the default 0.2, difficulty 0 gives 0.6 degrees, difficulty 1 gives 0.4 and the others 0.2.
float DNGrSniper::getAutoAimAngle() {
    const float cone = sniperSettings().autoAim;
    if (difficulty == 0)
        return cone * 3.0f;
    if (difficulty == 1)
        return cone * 2.0f;
    return cone;
}

// A held target is returned without casting a ray, so what stands between it and the rifle does
// not matter here.
Vector4 DNGrSniper::getAimPoint() const {
    if (const Object* followed = target.get())
        return getTargetAimPoint(*followed);
    const Vector4 o = eyeOf(transform);
    const Vector4 f = forwardOf(transform);
    NxRaycastHit hit;
    float s = openAirDistance;
    if (raycastClosestShapeNormalizing(hit, Ray(o, f), aimGroups, distanceOnly, NX_ALL_SHAPES))
        s = hit.distance;
    return o + s * f;
}

// While the rifle is not visible, the display clock, the adjustment and the bullets all stand
// still. The adjustment is refreshed before the bullets move, and aimZoom is derived from zoomStep
// again each time.
void DNGrSniper::update(float dt, bool visible) {
    ScopeWeapon::update(dt, visible);
    if (!visible)
        return;
    hudTime += dt;
    updateAdjustment(dt);
    moveBullets(dt);
    aimZoom = 1.0f / (2.0f * static_cast<float>(zoomStep + 1));
}

void DNGrSniper::updateAdjustment(float dt) {
    const SniperSettings& settings = sniperSettings();
    // The wind phase turns at pi / 10 radians per second, one cycle in 20 s. It also drives the
    // gust phase, whose speed swings between 0 and 0.4 radians per second.
    windPhase += 0.31415927f * dt;
    gustPhase += dt * 0.4f * (0.5f * std::sin(windPhase) + 0.5f);

    const Vector4 o = eyeOf(transform);
    const Vector4 p = getAimPoint();
    Vector4 e = p - o;
    e.w = 0.0f;
    const float d = e.length();

    // Sway grows with distance: at 200 units the default wind setting adds 0.015 * 200 = 3 units
    // to the share from the trees.
    const float w = 0.1f * getTreeWindStrength() + settings.wind * d;
    // The second term lies between -0.2w and 0.5w, so the sway leans to the positive side instead
    // of averaging zero. The z term does the same with other frequencies, which keeps the two axes
    // from moving in step.
    adjustment.x = std::sin(gustPhase) * w + (0.7f * std::cos(3.0f * windPhase) + 0.3f) * 0.5f * w;
    adjustment.y = 0.0f;
    adjustment.z = std::sin(1.2f * gustPhase) * w + (0.75f * std::sin(3.7f * windPhase) + 0.25f) * 0.47f * w;
    adjustment.w = 0.0f;

    // Flight time is distance over speed, 0.5 s for 300 units at 600; a speed of 0 counts as no
    // drop time instead of dividing by zero.
    const float t = settings.speed != 0.0f ? d / settings.speed : 0.0f;
    // Downward gravity is negative, so y comes out positive and asks for a higher aim. With
    // gravity -20, t 0.5 and a level target, y is 2.5 here and 0.75 after the scaling below.
    float y = -0.5f * physicsSettings.gravityY * t * t;
    y += 0.7f * e.y;
    if (y < 0.0f)
        y = 0.0f;
    y *= 0.3f;
    // The upper bound is never below the lower one, as std::clamp requires: a drop of -2 makes
    // both bounds 2.
    adjustment.y = std::clamp(y, -settings.drop, std::max(-settings.drop, settings.drop));

    // A running average of the target's velocity. Under a constant velocity v it settles at 0.05 /
    // 0.04 = 1.25v, so with lead 0.2 a target moving at 4 shifts the aim by 1 unit. Without a
    // target it fades towards zero.
    leadVelocity.x *= 0.96f;
    leadVelocity.y *= 0.96f;
    leadVelocity.z *= 0.96f;
    if (const Object* followed = target.get()) {
        if (const auto* character = dynamic_cast<const Character*>(followed)) {
            const Vector4 v = character->getFilteredVelocity();
            leadVelocity.x += 0.05f * v.x;
            leadVelocity.y += 0.05f * v.y;
            leadVelocity.z += 0.05f * v.z;
            leadVelocity.w += v.w;
        }
    }
    // The lead is added after the clamp, so the final height can exceed the drop limit.
    adjustment.x += settings.lead * leadVelocity.x;
    adjustment.y += settings.lead * leadVelocity.y;
    adjustment.z += settings.lead * leadVelocity.z;
    adjustment.w += leadVelocity.w;
}

// All bullets take one sub-step before any takes the next. The index stays put after a removal
// because another bullet may now be in that slot; empty Refs are removed the same way.
void DNGrSniper::moveBullets(float dt) {
    for (const float h : sniperSubSteps(dt)) {
        std::size_t j = 0;
        while (j < bullets.size()) {
            SniperBullet* bullet = bullets[j].get();
            if (bullet)
                bullet->update(h);
            if (bullet && bullet->inFlight) {
                ++j;
                continue;
            }
            // The last one moves forward and is examined in this place.
            if (j + 1 < bullets.size())
                bullets[j] = bullets.back();
            bullets.pop_back();
        }
    }
}

void DNGrSniper::fireShot() {
    const SniperSettings& settings = sniperSettings();
    const Vector4 o = eyeOf(transform);
    const Vector4 f = forwardOf(transform);
    const Vector4 p = getAimPoint();
    Vector4 toAim = p - o;
    toAim.w = 0.0f;
    const float d = toAim.length();
    Vector4 corrected = toAim + adjustment;
    corrected.w = 0.0f;
    // The difference of the two unit directions is the angular error. If the view points along the
    // corrected line, f - c is the direction to p and the bullet ends at p. If it points straight
    // at p, the end is off by -d * c: about 3 units at distance 100 with a sideways adjustment of
    // 3.
    Vector4 c = corrected.normalized() - toAim.normalized();
    c.w = 0.0f;

    Ref<SniperBullet> bullet(new SniperBullet(tracerTexture));
    DamageInfo& record = bullet->damageRecord;
    record.direction = Vector4(0.0f, 0.0f, damageForce, 0.0f);
    record.type = static_cast<std::uint32_t>(damageKind);
    record.fromPlayer = 1;
    // Only characters stop a guided bullet.
    record.killAtOnce = 1;
    record.scaryness = scaryness;
    record.attacker = Player::current();
    // The constructor sets the mask to 0, and with that value no team bit gets through.
    record.attackerTeams = static_cast<std::uint16_t>(currentPlayerTeams() & friendTeamMask);
    record.amount = damage[0] + (damage[1] - damage[0]) * globalRandom.nextFloat();

    const float u2 = globalRandom.nextFloat();
    const float u3 = globalRandom.nextFloat();
    bullet->start = o;
    // The first control point lies on the line of sight, so the bullet leaves along the view. The
    // second is pushed by up to a quarter of the error and raised by up to 0.3 units at distance
    // 100, which varies the path without moving the end.
    bullet->control1 = o + (0.33f * d) * f;
    bullet->control2 = o + (0.66f * d) * f - (0.25f * u2 * d) * c;
    bullet->control2.y += 0.003f * u3 * d;
    bullet->end = o + d * (f - c);
    bullet->endOffset = bullet->end - p;

    Vector4 toCorrected = p + adjustment - o;
    toCorrected.w = 0.0f;
    // Rounding can push the dot product just past 1, where acos would return NaN.
    const float cosine = std::clamp(Vector4::dot(toCorrected.normalized(), f.normalized()), -1.0f, 1.0f);
    const float angle = std::acos(cosine) * 180.0f / pi;
    // Inside the cone the sideways error goes, an upward one becomes 0 and a downward one is
    // halved: y of -2 becomes -1. Only endOffset changes; the curve's end stays as computed.
    if (getAutoAimAngle() > angle)
        bullet->endOffset = Vector4(0.0f, std::min(0.5f * bullet->endOffset.y, 0.0f), 0.0f, 0.0f);

    bullet->position = o;
    bullet->target = target;
    // A shot at distance 0 arrives in its first step.
    const float rate = d > 0.0f ? settings.speed / d * 1.2f : std::numeric_limits<float>::max();
    // A tiny distance can overflow the division to infinity, which is replaced by the largest
    // finite rate. Normally 300 units at speed 600 give 600 / 300 * 1.2 = 2.4.
    bullet->rate = std::isfinite(rate) ? rate : std::numeric_limits<float>::max();
    bullets.push_back(bullet);
    Weapon::fireShot();
}

Matrix4 staticViewModelMatrix(const Weapon& weapon) {
    // The model offset is split so that the weapon's viewOffset goes between its translation and
    // its rotation; using meshOffsetMatrix whole would give a different placement.
    Matrix4 rotation = weapon.meshOffsetMatrix;
    rotation.M[12] = rotation.M[13] = rotation.M[14] = 0.0f;
    Matrix4 offset;
    offset.setTranslation(
        Vector3(weapon.meshOffsetMatrix.M[12], weapon.meshOffsetMatrix.M[13], weapon.meshOffsetMatrix.M[14]));
    Matrix4 local;
    Matrix4::multiply(local, offset, weapon.viewOffset);
    Matrix4::multiply(local, local, rotation);
    Matrix4 world = weapon.viewMatrix;
    world.invertAffine();
    Matrix4::multiply(world, world, local);
    return world;
}

void DNGrSniper::placeMesh() {
    ScopeWeapon::placeMesh();
    if (staticModel.isValid())
        staticModel->moveTo(staticViewModelMatrix(*this));
}

void DNGrSniper::addToVisibleSet(VisibleSet& set) {
    if (lowerTimer.active && lowerTimer.elapsed >= 0.95f * lowerTimer.duration)
        return;
    ScopeWeapon::addToVisibleSet(set);
    if (showsModel() && staticModel.isValid())
        set.foregroundMeshes.append(staticModel.get());
}

// Aiming suppresses the base weapon's effects, but the trails of flying bullets are added either
// way.
void DNGrSniper::addEffects(VisibleSet& set) {
    if (!aiming)
        RaycastWeapon::addEffects(set);
    for (const Ref<SniperBullet>& bullet : bullets)
        if (bullet.isValid() && bullet->inFlight && bullet->trail.isValid())
            set.addRenderNode(bullet->trail.get());
}

} // namespace zv
