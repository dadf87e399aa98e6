#include "gui/PlayerHUD.h"

#include <algorithm>

#include "character/Player.h"
#include "core/LogChannel.h"
#include "core/Stream.h"
#include "gui/HudFade.h"
#include "gui/HudSettings.h"
#include "gui/HudWeapons.h"
#include "world/World.h"

namespace zv {

namespace {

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

} // namespace

PlayerHUD::PlayerHUD() {
    reset();
}

Weapon* PlayerHUD::weaponInHand() const {
    return mPlayer ? hudActiveWeapon(mPlayer->mainWeapons, false) : nullptr;
}

void PlayerHUD::reset() {
    mTitleTime = titleCardSeconds;
    mVisible = true;
    mMissionMeter = 1.0f;
    mPromptKind = usePromptKind;
    mPromptFlag = false;
    mPromptShown = false;
    mRing = RingState();
}

void PlayerHUD::setPrompt(std::int32_t kind, bool flag, const std::u16string& text) {
    if (mPromptShown && mPromptKind == usePromptKind)
        return;
    mPromptKind = kind;
    mPromptFlag = flag;
    mPromptText = text;
    mPromptShown = true;
}

void PlayerHUD::clearPrompt() {
    mPromptShown = false;
    mPromptFlag = false;
    mPromptKind = usePromptKind;
}

void PlayerHUD::showMap() {
    if (!mVisible)
        return;
    // A running compass hint shortens to half a second.
    std::array<HudFade, hudFadeCount>& f = hudFades();
    HudFade& compass = f[hudFadeCompass];
    if (compass.active) {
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
    mMapShown = true;
}

void PlayerHUD::hideMap() {
    mMapShown = false;
    mMapOpen = false;
}

void PlayerHUD::setVisible(bool on) {
    if (!on)
        mMapShown = false;
    mVisible = on;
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
    f[hudFadeWeapon].start(5.5f, noticeFade, marbles ? 0.7f : 0.95f);
    f[hudFadeAlternate].start(3.5f, noticeFade, 0.7f);
    showAmmo();
}

void PlayerHUD::showAmmo() {
    if (mPlayer && mPlayer->rotatesWithPlatform())
        return;
    std::array<HudFade, hudFadeCount>& f = hudFades();
    if (const Weapon* g = activeGrenade(mPlayer)) {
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
    const float peak = low && w->carriedRounds <= 0 ? 0.95f : 0.7f;
    f[hudFadeReserve].start(8.0f, noticeFade, peak, low);
    f[hudFadeLoaded].start(8.0f, noticeFade, 0.95f);
}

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
    ring.cut();
    ring.stage = 0;
}

void PlayerHUD::update(float dt) {
    mTitleTime -= dt;

    bindHudSettingVariables();
    const std::uint32_t reticle = getReticleSetting();
    std::uint32_t colour = getHudColorSetting();
    if (!mSettingsSeen) {
        mSettingsSeen = true;
        mSeenReticle = reticle;
        mSeenHudColor = colour;
    }
    if (reticle != mSeenReticle) {
        setReticle(reticle, true);
        mSeenReticle = getReticleSetting();
    }
    if (colour != mSeenHudColor) {
        colour = std::min(colour, lastHudColor);
        setHudColor(colour);
        mSeenHudColor = getHudColorSetting();
    }

    advanceHudPulse(dt);
    advanceHudFades(dt);

    const Weapon* w = weaponInHand();
    if (isMarbles(w)) {
        const bool few = w->loadedRounds + w->carriedRounds < 2;
        std::array<HudFade, hudFadeCount>& f = hudFades();
        f[hudFadeMarbles].throb = few;
        f[hudFadeMarblesShown].throb = few;
    }
    mClock += dt;
}

bool PlayerHUD::writeSaveState(FileWriteStream& out) const {
    bool ok = writeValue(out, std::uint16_t(0));
    ok = writeValue(out, std::uint16_t(0)) && ok;
    ok = writeValue(out, std::int16_t(-1)) && ok;
    ok = writeValue(out, std::uint8_t(mVisible ? 1 : 0)) && ok;
    return writeValue(out, mTitleTime) && ok;
}

bool PlayerHUD::readSaveState(FileReadStream& in) {
    std::int16_t active = 0, finished = 0, current = 0;
    std::uint8_t visible = 0;
    float titleTime = 0.0f;
    if (!readValue(in, active) || !readValue(in, finished) || !readValue(in, current) ||
        !readValue(in, visible) || !readValue(in, titleTime)) {
        errorLog.write("PlayerHUD: ", in.name(), ": saved objectives cut short\n");
        return false;
    }
    if (active > 0 || finished > 0) {
        errorLog.write("PlayerHUD: ", in.name(), ": saved objectives cannot be read\n");
        return false;
    }
    mVisible = visible != 0;
    mTitleTime = titleTime;
    return true;
}

} // namespace zv
