// The player's screen: the base colour grade and its cross-fade, the queue
// of timed effects over it, the per-level effect resources, the gas mask,
// breath under water and the reaction to being killed.
#include <algorithm>
#include <string>

#include "character/Player.h"
#include "character/PlayerResources.h"
#include "character/PlayerUpgrades.h"
#include "character/TimeBattle.h"
#include "core/ConsoleVariable.h"
#include "gui/HudResources.h"
#include "platform/SdlWindow.h"
#include "render/OverlayLayer.h"
#include "render/RenderOptions.h"
#include "render/TextureCache.h"

namespace zv {

namespace {

// Seconds of air a full breath holds, and what surfacing refills per second.
constexpr float fullBreath = 15.0f;
constexpr float breathRefill = 3.0f;
// Seconds between two drowning hits once the air is gone.
constexpr float drownInterval = 3.0f;
constexpr float drownDamage = 50.0f;
// Exhaustion at its top: a player who surfaces gasping pants at once.
constexpr float gaspExhaustion = 35.0f;
// Source factor << 16 | destination factor of the mask and its fades.
constexpr std::uint32_t maskBlend = 0x03020303;
constexpr std::uint32_t clampToEdge = 0x812F;
constexpr unsigned drownedAchievement = 12;
constexpr unsigned ownGoalAchievement = 11;

Ref<SoundEffect> loadEffectSound(const char* name, float loudness) {
    Ref<SoundEffect> s = loadSoundEffect(name, false);
    if (s.isValid()) {
        s->setPriority(100);
        s->setRelative(true);
        s->setLoudness(loudness);
    }
    return s;
}

// Overlay images need the GL context to be uploaded; without one (a server
// or a test) the overlays are left out.
Ref<Texture> loadOverlayImage(const char* name, bool compress) {
    if (!sdlHasCurrentGLContext())
        return Ref<Texture>();
    Ref<Texture> t = getTexture(name, true);
    if (t.isNull())
        return t;
    if (compress)
        t->setCompressed(true, false, true);
    t->setWrap(clampToEdge, clampToEdge, clampToEdge);
    t->contextUpload(false);
    return t;
}

} // namespace

PlayerResources& playerResources() {
    static PlayerResources resources;
    return resources;
}

void loadPortalEffects() {
    PlayerResources& r = playerResources();
    r.teleportIn = loadEffectSound("base/sound/portal/teleportin.wav", 2000.0f);
    r.snapBack = loadEffectSound("base/sound/portal/snapback.wav", 2000.0f);
    r.death = getPostEffectSettings("base/post/death.post", true);
    r.failure = getPostEffectSettings("base/post/failure.post", true);
    r.warp = getPostEffectSettings("base/post/warp.post", true);
    r.paradox = getPostEffectSettings("base/post/paradox.post", true);
    r.overcast = getPostEffectSettings("base/post/overcast.post", true);
    r.agentFight = getPostEffectSettings("base/post/agentfight2.post", true);
    r.underwaterBlur = loadOverlayImage("base/interface/underwaterblur.tga", false);
    r.gasMaskOn = loadEffectSound("base/sound/player/gasmaskon.wav", 1000.0f);
    r.gasMaskOff = loadEffectSound("base/sound/player/gasmaskoff.wav", 1000.0f);
    // Loaded only so that they sit in their caches when a cutscene starts.
    getPostEffectSettings("base/post/cutscene.post", true);
    if (sdlHasCurrentGLContext())
        getTexture("base/texturelib/black.tga", true);
    loadHudResources();
}

void releasePlayerResources() {
    playerResources() = PlayerResources();
    releaseTimeStopSounds();
    clearPlayerUpgradeTexts();
    releaseHudResources();
}


void Player::pushPostEffect(const Ref<PostEffectSettings>& effect, float fade, float duration) {
    postEffects.push(effect, fade, duration);
}

void Player::setBasePostEffect(const Ref<PostEffectSettings>& effect, float seconds) {
    if (effect.isNull())
        return;
    blendPost = basePost;
    basePost = *effect;
    postBlendTime = postBlendDuration = seconds;
}

void Player::playWarpEffect() {
    PlayerResources& r = playerResources();
    pushPostEffect(r.warp, -1.0f, 4.0f);
    if (r.teleportIn.isValid())
        r.teleportIn->restart();
}

void Player::beginWarpOut() {
    pushPostEffect(playerResources().warp, 1.0f, -1.0f);
    postEffects.locked = true;
}

void Player::onKilled(const DamageInfo& kill) {
    bindPlayerVariables();
    if (playerSettings.god) {
        setHealth(description.maxHealth);
        return;
    }
    if (kill.type == damageDrown)
        achievements.unlock(drownedAchievement);
    if (kill.fromPlayer)
        achievements.unlock(ownGoalAchievement);
    hud.showDeathBlur();
    // A crouching player's eye starts lower and so sinks less.
    float depth = 4.0f;
    if (isDucking())
        depth -= (1.0f - playerSettings.duck) * bodySize.y * 0.5f;
    viewSway.startSink(depth);
    description.health = 0.0f;
    pushPostEffect(playerResources().death, 2.5f, -1.0f);
    postEffects.locked = true;
}

void Player::setGasMask(bool on) {
    if (gasMaskLayers[0].isNull()) {
        Ref<Texture> mask = loadOverlayImage("base/interface/gasmask/gasmask.tga", true);
        gasMaskLayers[0] = pushColorLayer(mask, -1.0f, maskBlend);
        if (gasMaskLayers[0].isValid())
            gasMaskLayers[0]->setVisible(false);
    }
    if (gasMaskLayers[1].isNull()) {
        Ref<Texture> blur = loadOverlayImage("base/interface/gasmask/gasmask_blur.tga", true);
        gasMaskLayers[1] = pushBlurLayer(blur, -1.0f);
        if (gasMaskLayers[1].isValid())
            gasMaskLayers[1]->setVisible(false);
    }
    const Ref<SoundEffect>& sound = on ? playerResources().gasMaskOn : playerResources().gasMaskOff;
    if (sound.isValid())
        sound->restart();
    for (const Ref<BlurLayer>& layer : gasMaskLayers)
        if (layer.isValid())
            layer->setVisible(on);
    // Every change of the mask is covered by a one-second fade from black;
    // the overlay stack alone keeps that layer.
    pushColorLayer(loadOverlayImage("base/texturelib/black.tga", false), 1.0f, maskBlend);
}

void Player::drownStep() {
    if (getHealth() <= 0.0f)
        return;
    drownSounds.playRandom();
    DamageInfo d;
    d.type = damageDrown;
    d.amount = drownDamage;
    d.wound = getHealth() - drownDamage > 0.0f ? 1 : 0;
    DamageResult result;
    applyDamage(d, &result);
}

void Player::updateUnderwater(float dt) {
    footsteps.setRateFactor(!headUnderwater && !inFormation ? 1.0f : 0.0f);
    if (immersion >= 1.0f) {
        if (!headUnderwater) {
            headUnderwater = true;
            if (underwaterSound.isValid())
                underwaterSound->play();
            if (underwaterLayer.isValid()) {
                OverlayStack& stack = getBlurLayers();
                stack.erase(std::remove(stack.begin(), stack.end(), underwaterLayer), stack.end());
            }
            underwaterLayer = pushBlurLayer(playerResources().underwaterBlur, -1.0f);
        }
        breath -= dt;
        if (breath <= 0.0f) {
            drownStep();
            breath = drownInterval;
        }
        return;
    }
    if (headUnderwater) {
        headUnderwater = false;
        if (breath < 3.0f)
            exhaustion = gaspExhaustion;
        if (underwaterLayer.isValid())
            underwaterLayer->setDuration(0.5f);
        if (underwaterSound.isValid())
            underwaterSound->cancel();
        if (surfaceSound.isValid())
            surfaceSound->play();
    }
    breath = std::min(breath + breathRefill * dt, fullBreath);
}

bool Player::needsPostEffectUpdate() const {
    return !postEffects.entries.empty() || playerResponseSettings.post != appliedPlayerPostName() ||
           postBlendTime >= 0.0f;
}

void Player::composePostEffect(RenderOptions& out) {
    bindPlayerResponseVariables();
    std::string& applied = appliedPlayerPostName();
    if (playerResponseSettings.post != applied) {
        // Counts as applied even when nothing of that name exists, so it is
        // not looked for again every frame.
        applied = playerResponseSettings.post;
        Ref<PostEffectSettings> settings = getPostEffectSettings(applied, true);
        if (settings.isNull())
            settings = getPostEffectSettings("base/interface/" + applied, true);
        setBasePostEffect(settings, 1.0f);
    }
    PostEffectSettings& screen = out.postEffects;
    if (postBlendTime > 0.0f) {
        screen = blendPost;
        screen.blend(basePost, postBlendDuration > 0.0f ? 1.0f - postBlendTime / postBlendDuration : 1.0f);
    } else {
        screen = basePost;
        postBlendTime = -1.0f;
    }
    screen.name = basePost.name;
    postEffects.apply(screen, screen);
}

} // namespace zv
