#include "weapon/Weapon.h"

#include <algorithm>
#include <cmath>

#include "anim/Mesh.h"
#include "anim/MeshInstance.h"
#include "anim/SkinnedModel.h"
#include "core/ConsoleVariable.h"
#include "effects/PEffect.h"
#include "effects/PSystem.h"
#include "gui/Font.h"
#include "render/GL.h"
#include "render/Material.h"
#include "render/OverlayLayer.h"
#include "render/TextureCache.h"
#include "scene/VisibleSet.h"
#include "sound/SoundEffect.h"
#include "world/Object.h"

namespace zv {

bool playerFriendlyFire = false;

namespace {

Ref<Texture> weaponIcons[weaponTypeCount];

// The shared sounds every weapon has: loudness 1000, heard from the
// listener's place.
void makeShared(const Ref<SoundEffect>& sound) {
    if (sound.isNull())
        return;
    sound->setLoudness(1000.0f);
    sound->setRelative(true);
}

Ref<Texture> loadZoomBlurTexture(const std::string& path) {
    Ref<Texture> texture = getTexture(path, true);
    if (texture.isNull())
        return {};
    // Every weapon shares the cached texture: it is set up and uploaded by
    // the first, not compressed and uploaded again for each weapon made.
    if (texture->getTextureID() != 0)
        return texture;
    texture->setCompressed(true, true, false);
    texture->setWrap(GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_REPEAT);
    texture->contextUpload(false);
    return texture;
}

} // namespace

Weapon::Weapon() {
    static const auto friendlyFireVariable = bindConsoleVariable("player.friendlyfire", &playerFriendlyFire);
    jamNotifySound = loadSoundEffect("base/sound/weapons/shared/jamNotify.wav", false);
    quickReloadSound = loadSoundEffect("base/sound/weapons/shared/fastreload2.wav", false);
    swishSounds.addFileWith("base/sound/weapons/shared/swish0.wav", 1200.0f, 0.3f);
    swishSounds.addFileWith("base/sound/weapons/shared/swish1.wav", 1200.0f, 0.3f);
    for (int i = 0; i < swishSounds.size(); ++i)
        makeShared(swishSounds.at(i));
    makeShared(jamNotifySound);
    makeShared(quickReloadSound);
    for (const Ref<SoundEffect>& sound : {jamNotifySound, quickReloadSound})
        if (sound.isValid())
            sound->setEcho(false);
    zoomBlurTexture = loadZoomBlurTexture("base/weapon/shared/zoomblur.tga");
    meleeDamage.amount = 100.0f;
}

Weapon::~Weapon() {
    // The blur of an aim the weapon is destroyed in leaves the view with it.
    dropZoomBlur();
}

namespace {

// The fades' factor e^(-2 dt): every weapon of a frame takes the same dt.
float fadeFactor(float dt) {
    static float lastTime = 0.0f, lastFactor = 1.0f;
    if (dt != lastTime) {
        lastTime = dt;
        lastFactor = std::exp(-2.0f * dt);
    }
    return lastFactor;
}

} // namespace

void Weapon::advance(float dt, bool visible) {
    const float k = fadeFactor(dt);
    firedThisFrame = false;
    blockedShotFade = decayTowards(blockedShotFade, 0.0f, k);
    fireStopFade = decayTowards(fireStopFade, 0.0f, k);

    // A lowered weapon stays down until it is raised.
    if (lowerTimer.active)
        lowerTimer.advance(dt);
    if (raiseTimer.active) {
        raiseTimer.advance(dt);
        if (raiseTimer.hasEnded())
            raiseTimer.active = false;
    }
    if (jamTimer.active) {
        jamTimer.advance(dt);
        if (jamTimer.hasEnded()) {
            jamTimer.active = false;
            quickReloadTried = false;
            finishReload();
        }
    }

    if (meleeTimer.active) {
        stepMelee(dt);
    } else if (reloadTimer.active) {
        if (reloadTimer.elapsed == 0.0f) {
            // A reload that has nothing to do is called off before it shows.
            if (noReserve || carriedRounds <= 0 || loadedRounds >= loadedAmmo) {
                reloadTimer.active = false;
                quickReloadTried = false;
                return;
            }
            aimOut(false);
            startReload();
        }
        reloadTimer.advance(dt * (quickReloaded ? quickReloadSpeed : 1.0f));
        // A reload without length is done in its first frame.
        if (reloadTimer.hasEnded()) {
            quickReloadTried = false;
            reloadTimer.active = false;
            finishReload();
        }
    } else if (readyTimer.active) {
        if (readyTimer.elapsed == 0.0f)
            ready();
        readyTimer.advance(dt);
        if (readyTimer.hasEnded())
            readyTimer.active = false;
    }

    if (fireTimer.active && !readyTimer.active)
        updateFiring(dt);
    if (!fireTimer.active)
        releaseRequested = false;

    if (!fireTimer.active || !exclusiveAim) {
        if (aimInTimer.active) {
            aimInTimer.advance(dt);
            if (aimInTimer.hasEnded()) {
                aimInTimer.active = false;
                aimInTimer.elapsed = aimInTimer.duration;
            }
        }
        if (aimOutTimer.active) {
            aimOutTimer.advance(dt);
            if (aimOutTimer.hasEnded()) {
                aimInTimer.elapsed = 0.0f;
                aimOutTimer.active = false;
            }
        }
    }

    updateBob(dt, visible);
    update(dt, visible);
}

void Weapon::update(float dt, bool visible) {
    if (visible)
        placeMesh();
    if (muzzleEffect.isValid())
        muzzleEffect->update(dt);
    if (!reloadTimer.active && !jamTimer.active)
        quickReloadTried = false;
    updateBloom(dt);
    if (zoomBlurLayer.isValid()) {
        const float aim = getAimFraction();
        zoomBlurLayer->setAlpha(aim * aim);
    }
}

void Weapon::addEffects(VisibleSet& set) {
    if (muzzleEffect.isValid())
        muzzleEffect->collectActiveSystems(set);
}

void placeEffectSystems(PEffectInstance* instance, const Matrix4& m) {
    if (!instance)
        return;
    for (std::uint32_t i = 0; i < instance->systems.count; ++i) {
        PSystem* system = instance->systems[i].get();
        if (!system)
            continue;
        if (system->localSpace)
            system->setLocalTransform(m);
        else
            system->setTransform(m);
    }
}

void Weapon::ready() {
    if (readySound.isValid())
        readySound->restart();
    addBloom(aimBloomReady);
}

namespace {

// The point of the opposite motion that mirrors a timer's progress, so the
// model does not jump: no further than the whole motion, never before its
// start (a lowering keeps counting while the weapon stays down).
float mirroredProgress(const WeaponTimer& timer) {
    return std::max(0.0f, timer.duration - std::clamp(timer.elapsed, 0.0f, std::max(timer.duration, 0.0f)));
}

} // namespace

void Weapon::lower() {
    if (lowerTimer.active)
        return;
    // A weapon whose raise is over is all the way up: it lowers from the
    // start.
    lowerTimer.elapsed = raiseTimer.active ? mirroredProgress(raiseTimer) : 0.0f;
    lowerTimer.active = true;
    lowerTimer.rate = 1.0f;
    raiseTimer.active = false;
}

void Weapon::raise() {
    if (!lowerTimer.active)
        return;
    raiseTimer.elapsed = mirroredProgress(lowerTimer);
    raiseTimer.active = true;
    raiseTimer.rate = 1.0f;
    lowerTimer.active = false;
    burstCount = 0;
}

void Weapon::startDraw() {
    burstCount = 0;
    readyTimer.start();
    aimOut(true);
}

void Weapon::resetAndRaise() {
    burstCount = 0;
    letGoTrigger();
    raise();
}

Vector4 Weapon::getDropPoint() const {
    const Vector4 point(meshOffsetMatrix.M[12], meshOffsetMatrix.M[13] + 0.15f, meshOffsetMatrix.M[14], 1.0f);
    return Vector4::transformed(transform, point);
}

void Weapon::setArmMaterial(const Ref<Material>& material) {
    if (material.isNull() || viewModel.isNull())
        return;
    // The arms are filtered as the rest of the view model. The arms share
    // their textures with every gun, and a gun loaded later sets its own
    // chunks' filtering on them: set here, it is the same from the first
    // gun on, and the start frames, which draw every gun in the level's
    // arms, draw them as they will be held.
    material->setAnisotropy(viewModelAnisotropy);
    const auto replaceIn = [&material](const Ref<Mesh>& mesh) {
        if (mesh.isNull())
            return;
        for (std::uint32_t i = 0; i < mesh->getChunkCount(); ++i)
            if (mesh->chunk(i).name.find("player_arm") != std::string::npos)
                mesh->chunk(i).material = material;
    };
    replaceIn(viewModel->source);
    if (viewModel->instance.isValid())
        replaceIn(viewModel->instance->getMesh());
}

void setMeshAnisotropy(const Ref<Mesh>& mesh, float value) {
    if (mesh.isNull())
        return;
    for (std::uint32_t i = 0; i < mesh->getChunkCount(); ++i)
        if (mesh->chunk(i).material.isValid())
            mesh->chunk(i).material->setAnisotropy(value);
}

void setWeaponIcon(WeaponType type, const std::string& path, const std::string& secondPath) {
    if (!isValidWeaponType(type))
        return;
    const auto load = [](const std::string& name) {
        Ref<Texture> texture = getTexture(name, true);
        if (texture.isValid())
            texture->contextUpload(false);
        return texture;
    };
    Ref<Texture> icon = load(path);
    if (!secondPath.empty())
        load(secondPath);
    weaponIcons[type] = icon;
}

Ref<Texture> getWeaponIcon(WeaponType type) {
    return isValidWeaponType(type) ? weaponIcons[type] : Ref<Texture>();
}

void clearWeaponIcons() {
    for (Ref<Texture>& icon : weaponIcons)
        icon = Ref<Texture>();
}

} // namespace zv
