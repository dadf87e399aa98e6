/*
 * Turns game events into what the heads-up display shows. Hits, weapon changes, the map and saving
 * start or alter timed fades and overlay layers, and update moves these on by the frame's time.
 * The fades sit in one array reached through hudFades, not in the PlayerHUD object, so every
 * method here works on the same set. Some fades carry a stage number, set by the event and tested
 * in update to decide when the next phase begins.
 */
#include "gui/PlayerHUD.h"

#include <algorithm>
#include <cmath>

#include "anim/ArmsMaterial.h"
#include "character/Player.h"
#include "core/ConsoleVariable.h"
#include "gui/HudFade.h"
#include "gui/HudResources.h"
#include "gui/HudSettings.h"
#include "gui/HudWeapons.h"
#include "render/GL.h"
#include "render/OverlayLayer.h"
#include "world/Object.h"
#include "world/World.h"

namespace zv {

namespace {

// In seconds, so a little under three hours: long enough to count as endless. A fade started with
// it is meant to be ended by a later start.
constexpr float holdForever = 10000.0f;
constexpr float noticeFade = 1.5f;
constexpr std::uint32_t lastHudColor = 4;

// The offhand grenade.
Weapon* activeGrenade(const Player* player) {
    return player ? hudActiveWeapon(player->secondWeapons, false) : nullptr;
}

bool isMarbles(const Weapon* weapon) {
    return weapon && weapon->getType() == weaponStunMarbles;
}

// Seconds the pain blur and the splats last ("ftime").
float painLayerSeconds() {
    static float seconds = 2.0f;
    // Static, so the variable is bound on the first call only. The value is returned afresh each
    // time, so a change from the console applies from the next hit.
    static auto variable = bindConsoleVariable("ftime", &seconds);
    return seconds;
}

// The overlay stack's blend word: source factor above, destination below.
constexpr std::uint32_t blendWord(std::uint32_t source, std::uint32_t destination) {
    // GL_SRC_ALPHA (0x0302) and GL_ONE_MINUS_SRC_ALPHA (0x0303) give 0x03020303. The destination
    // has to fit in 16 bits or it would spill into the source.
    return source << 16 | destination;
}

// Hits with a source to point at: bullets, arrows, blasts, blows and falls.
bool hasDirection(std::uint32_t damageType) {
    // Relies on the order of the damage types: whatever is numbered up to damageMelee gets an
    // arrow.
    return damageType <= damageMelee || damageType == damageFall;
}

} // namespace

PlayerHUD::PlayerHUD() {
    mMap.setActiveObjectives(&mActiveObjectives);
    reset();
}

PlayerHUD::~PlayerHUD() = default;

Weapon* PlayerHUD::weaponInHand() const {
    if (mStandIn)
        return mStandIn;
    return mPlayer ? hudActiveWeapon(mPlayer->mainWeapons, false) : nullptr;
}

// Leaves the shared fades, the map and the damage arrows alone; only the HUD's own state listed
// here starts over.
void PlayerHUD::reset() {
    mTitleTime = titleCardSeconds;
    mVisible = true;
    mDamageFlash = 0.0f;
    mMissionMeter = 1.0f;
    mTypeLine.clear();
    mUpperLine.clear();
    mTypeSource.clear();
    mTypeTimer = 0.0f;
    mLineTimer = 0.0f;
    mTypeIndex = 0;
    mLineTimerStart = 1.0f;
    mPromptKind = usePromptKind;
    mPromptFlag = false;
    mPromptLocked = false;
    mRing = RingState();
}

void PlayerHUD::showMap() {
    if (!mVisible)
        return;
    // A running compass hint shortens to half a second.
    std::array<HudFade, hudFadeCount>& f = hudFades();
    HudFade& compass = f[hudFadeCompass];
    if (compass.active) {
        // The stage is kept across the restart and moved on by one. A compass in stage 1 goes to
        // 2, so update no longer applies its five-second step to it.
        const std::int32_t stage = compass.stage;
        compass.start(0.5f, 0.5f, 0.7f);
        compass.stage = stage + 1;
    }
    HudFade& hint = f[hudFadeMapHint];
    if (hint.active) {
        hint.remaining = hint.hold = 0.5f;
        hint.fadeDuration = 0.5f;
        hint.throb = false;
    }
    mMap.setShown(true);
}

void PlayerHUD::hideMap() {
    mMap.setShown(false);
    mMap.setOpen(false, true);
}

// Hiding the HUD also puts the map away, but showing it again does not bring the map back; that
// takes showMap.
void PlayerHUD::setVisible(bool on) {
    if (!on)
        mMap.setShown(false);
    mVisible = on;
}

void PlayerHUD::loadMapModel() {
    mMap.loadModel(getArmsMaterial());
}

void PlayerHUD::addMapToRenderList(Array<MeshInstance*>& list) {
    if (mVisible)
        mMap.addToRenderList(list);
}

void PlayerHUD::drainMissionMeter(float amount) {
    if (mMissionMeter > 0.0f) {
        mMissionMeter += amount;
        if (mMissionMeter <= 0.0f)
            missionFailed = true;
    } else {
        mMissionMeter += amount;
    }
    mMissionMeter = std::min(mMissionMeter, 1.0f);
}

void PlayerHUD::showWeaponPanels() {
    const bool marbles = isMarbles(weaponInHand());
    // The marble display stays up while the marbles are in hand.
    const float hold = marbles ? holdForever : 3.5f;
    const float marblePeak = marbles ? 0.95f : 0.7f;
    std::array<HudFade, hudFadeCount>& f = hudFades();
    f[hudFadeMarbles].start(hold, noticeFade, marblePeak);
    f[hudFadeMarblesShown].start(hold, noticeFade, marblePeak);
    // The strengths swap: with marbles in hand their display gets 0.95 and the weapon 0.7,
    // otherwise the other way round.
    f[hudFadeWeapon].start(5.5f, noticeFade, marbles ? 0.7f : 0.95f);
    f[hudFadeAlternate].start(3.5f, noticeFade, 0.7f);
    showAmmo();
}

void PlayerHUD::showAmmo() {
    if (mPlayer && mPlayer->rotatesWithPlatform())
        return;
    std::array<HudFade, hudFadeCount>& f = hudFades();
    if (const Weapon* g = activeGrenade(mPlayer)) {
        // Loaded and carried grenades count together. With none left the two fades are not
        // started; one or two left show stronger, and the icon throbs.
        const std::int32_t n = g->loadedRounds + g->carriedRounds;
        if (n != 0) {
            const bool low = n <= 2;
            const float peak = low ? 0.95f : 0.7f;
            f[hudFadeGrenadeIcon].start(8.0f, noticeFade, peak, low);
            f[hudFadeGrenadeDots].start(8.0f, noticeFade, peak);
        }
    }
    const Weapon* w = weaponInHand();
    // Fewer than two magazines left throbs; none left shows at full strength.
    const bool low = w && w->carriedRounds < 2 * w->loadedAmmo;
    // With loadedAmmo at 30, 59 carried rounds throb at 0.7 and 0 carried throb at 0.95. A weapon
    // whose loadedAmmo is 0 does not count as low when it carries nothing, as 0 is not below 0.
    const float peak = low && w->carriedRounds <= 0 ? 0.95f : 0.7f;
    f[hudFadeReserve].start(8.0f, noticeFade, peak, low);
    f[hudFadeLoaded].start(8.0f, noticeFade, 0.95f);
}

// showAmmo comes first because it may start these same two fades; the pulse is then laid on top.
void PlayerHUD::flashGrenadeCount() {
    showAmmo();
    std::array<HudFade, hudFadeCount>& f = hudFades();
    for (const int i : {hudFadeGrenadeIcon, hudFadeGrenadeDots}) {
        HudFade& fade = f[static_cast<std::size_t>(i)];
        fade.pulseRemaining = 3.0f;
        fade.pulseDuration = 1.5f;
        fade.pulseAmount = 0.25f;
    }
}

void PlayerHUD::onWeaponChanged() {
    showWeaponPanels();
    HudFade& ring = hudFades()[hudFadeReloadRing];
    // The ring belongs to the weapon just put away, so it must not linger over the new one.
    ring.cut();
    ring.stage = 0;
}

void PlayerHUD::showSaveNotice() {
    HudFade& notice = hudFades()[hudFadeSaveNotice];
    if (notice.active)
        return;
    notice.start(holdForever, noticeFade, 0.7f);
    // Stage 1 tells update to replace the endless hold by a short one after three seconds. Without
    // it the notice would stay up. A save during a running notice returns above and does not
    // restart it.
    notice.stage = 1;
}

void PlayerHUD::onDamage(const DamageInfo& damage) {
    const HudResources& r = hudResources();
    pushBlurLayer(r.painBlur, painLayerSeconds());
    pushColorLayer(r.painColour, 0.3f, blendWord(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA));
    // The splats darken what lies below them.
    pushColorLayer(r.smallSplats, painLayerSeconds(), blendWord(GL_ZERO, GL_ONE_MINUS_SRC_COLOR));
    if (hasDirection(damage.type)) {
        if (mDamageIndicators.size() >= maxDamageIndicators) {
            // With the list full, the arrow nearest its end makes room. The last one fills the
            // gap, so order is not kept: times 2.0, 0.5, 1.0 become 2.0, 1.0 before the new arrow
            // is added.
            std::size_t least = 0;
            float leastTime = 10000.0f;
            for (std::size_t i = 0; i < mDamageIndicators.size(); ++i) {
                if (mDamageIndicators[i]->timeLeft < leastTime) {
                    leastTime = mDamageIndicators[i]->timeLeft;
                    least = i;
                }
            }
            mDamageIndicators[least] = mDamageIndicators.back();
            mDamageIndicators.pop_back();
        }
        Ref<DamageIndicator> indicator(new DamageIndicator);
        indicator->damage = damage;
        // The attacker may be gone long before the arrow: it is never asked.
        indicator->damage.attacker = nullptr;
        indicator->image = r.damageDirection;
        mDamageIndicators.push_back(indicator);
    }
    // Set for every hit, including those without a direction.
    mDamageFlash = 1.0f;
}

void PlayerHUD::showDeathBlur() {
    pushBlurLayer(hudResources().painBlur, 30.0f);
}

// Directions are worked out anew on each call, so an arrow follows the player's turning and moving
// while it lasts.
void PlayerHUD::updateDamageIndicators(float dt) {
    for (std::size_t i = 0; i < mDamageIndicators.size();) {
        DamageIndicator& d = *mDamageIndicators[i];
        d.timeLeft -= dt;
        if (d.timeLeft <= 0.0f) {
            // The last one takes its place and is looked at next.
            mDamageIndicators[i] = mDamageIndicators.back();
            mDamageIndicators.pop_back();
            continue;
        }
        if (d.damage.type == damageFall) {
            // A fall has no source position to use, so its arrow gets a fixed direction.
            d.direction = Vector4(0.0f, 0.0f, 1.0f, 0.0f);
        } else if (mPlayer) {
            const Vector4 q = mPlayer->getPosition();
            // Height is left out, so only the bearing on the ground counts.
            const float x = d.damage.sourcePosition.x - q.x, z = d.damage.sourcePosition.z - q.z;
            const float lengthSquared = x * x + z * z;
            // A source straight above (or one not yet known) keeps the last
            // direction.
            if (lengthSquared >= 0.00001f) {
                // For x = 3 and z = 4 the squared length is 25 and the inverse 0.2; with an
                // identity orientation the direction is (0.6, 0, 0.8).
                const float inverse = 1.0f / std::sqrt(lengthSquared);
                const float* m = mPlayer->orientation.M;
                // Into the view frame: the transpose of the orientation.
                d.direction = Vector4((m[0] * x + m[2] * z) * inverse, (m[4] * x + m[6] * z) * inverse,
                                      (m[8] * x + m[10] * z) * inverse, 0.0f);
            }
        }
        ++i;
    }
}

void PlayerHUD::update(float dt) {
    mTitleTime -= dt;

    bindHudSettingVariables();
    const std::uint32_t reticle = getReticleSetting();
    std::uint32_t colour = getHudColorSetting();
    // The first frame only notes the settings, so that values already in place are not taken for a
    // change.
    if (!mSettingsSeen) {
        mSettingsSeen = true;
        mSeenReticle = reticle;
        mSeenHudColor = colour;
    }
    if (reticle != mSeenReticle) {
        setReticle(reticle, true);
        // Read back instead of copied, so the next frame compares with what the setting really
        // became.
        mSeenReticle = getReticleSetting();
    }
    if (colour != mSeenHudColor) {
        // A colour of 7 from the console becomes 4.
        colour = std::min(colour, lastHudColor);
        setHudColor(colour);
        mSeenHudColor = getHudColorSetting();
    }

    advanceHudPulse(dt);
    std::array<HudFade, hudFadeCount>& fades = hudFades();
    advanceHudFades(dt, hudFadeUnused);
    // The compass shows strongly for 5 s, then weaker.
    HudFade& compass = fades[hudFadeCompass];
    if (compass.elapsed > 5.0f && compass.stage == 1) {
        compass.stage = 2;
        compass.elapsed = 0.0f;
    }
    HudFade& notice = fades[hudFadeSaveNotice];
    notice.update(dt);
    // The save icon holds 3 s, then 1.5 s more and half a second's fade.
    if (notice.elapsed > 3.0f && notice.stage == 1) {
        notice.start(2.0f, 0.5f, notice.maxAlpha);
        // Moving on to stage 2 keeps the test above from matching again, so the shortened notice
        // can run out.
        notice.stage = 2;
    }

    const Weapon* w = weaponInHand();
    if (isMarbles(w)) {
        // Tested every frame, since the marble fades hold for as long as the marbles are in hand
        // while the count changes. One marble in all throbs, two do not.
        const bool few = w->loadedRounds + w->carriedRounds < 2;
        std::array<HudFade, hudFadeCount>& f = hudFades();
        f[hudFadeMarbles].throb = few;
        f[hudFadeMarblesShown].throb = few;
    }
    pruneExplosives();
    updateDamageIndicators(dt);
    updateTypewriter(dt);
    updateItemHighlight(dt);
    mMap.update(dt);
    updateLowHealth(dt);
    // Moved on last, so the steps above still see the time before this frame.
    mClock += dt;
}

} // namespace zv
