// A weapon's ammunition: the counts, the reload request, the quick reload
// or jam, and the refill.

#include <algorithm>
#include <cmath>

#include "character/Player.h"
#include "sound/SoundEffect.h"
#include "weapon/Weapon.h"
#include "world/Level.h"

namespace zv {

namespace {

// The eased progress a quick reload may be tried within.
constexpr float quickReloadFrom = 0.1f;
constexpr float quickReloadTo = 0.9f;
// Slack on both sides of the sweet spot.
constexpr float sweetSpotSlack = 0.01f;

// The player's heads-up display shows the quick-reload window. A weapon no
// player holds has no display to hide it.
bool isHudHidden() {
    const Player* player = Player::current();
    return player && !player->hud.isVisible();
}

} // namespace

void Weapon::reload() {
    if (noReserve || infiniteAmmo || loadedRounds == loadedAmmo || carriedRounds == 0)
        return;
    aimOut(false);
    releaseTrigger();
    if (aimInTimer.elapsed > 0.0f)
        return;
    if (reloadTimer.active) {
        // A second press: the quick reload, tried once per reload and only
        // with the window on the display.
        if (!quickReloadEnabled)
            return;
        const float eased = getReloadProgress();
        if (eased < quickReloadFrom || eased > quickReloadTo)
            return;
        if (quickReloadTried || isHudHidden())
            return;
        if (isInQuickReloadWindow()) {
            quickReload();
        } else {
            // The jam takes over where the reload stands and ends 3 s after
            // the reload would have.
            jamTimer.active = true;
            jamTimer.rate = 1.0f;
            jamTimer.elapsed = reloadTimer.elapsed;
            jam();
            reloadTimer.active = false;
        }
        quickReloadTried = true;
        return;
    }
    if (jamTimer.active)
        return;
    quickReloaded = false;
    reloadTimer.start();
}

float Weapon::getReloadProgress() const {
    const float p = reloadTimer.active || jamTimer.active ? reloadTimer.progress() : 0.0f;
    return std::sin(p * 3.1415927f - 1.5707964f) * 0.5f + 0.5f;
}

bool Weapon::isInQuickReloadWindow() const {
    if (quickReloadTried)
        return false;
    const float a = getReloadProgress();
    return a >= sweetSpot[0] - sweetSpotSlack && a <= sweetSpot[1] + sweetSpotSlack;
}

void Weapon::startReload() {
    if (reloadSound.isValid())
        reloadSound->restart();
    if (jamSound.isValid()) {
        // The jam sound runs muted beside every reload, to be heard from
        // where it is should the reload jam.
        jamSound->setVolume(0.0f);
        jamSound->restart();
    }
}

void Weapon::jam() {
    if (reloadSound.isValid())
        reloadSound->cancel();
    if (jamSound.isValid())
        jamSound->setVolume(1.0f);
    if (jamNotifySound.isValid())
        jamNotifySound->restart();
}

void Weapon::quickReload() {
    if (quickReloadSound.isValid())
        quickReloadSound->restart();
    quickReloaded = true;
}

void Weapon::finishReload() {
    if (loadedAmmo <= 0)
        return;
    const std::int32_t missing = loadedAmmo - loadedRounds;
    // A level may give every reload a full magazine without paying for it.
    const Level* level = currentLevelPointer();
    const bool unlimited = level && level->levelFlag1;
    if (carriedRounds >= missing) {
        if (!unlimited)
            carriedRounds -= missing;
        loadedRounds += missing;
    } else {
        loadedRounds += carriedRounds;
        carriedRounds = unlimited ? loadedAmmo : 0;
    }
}

void Weapon::setAmmo(std::int32_t loadedCount, std::int32_t carriedCount) {
    // A weapon without a magazine never runs dry: there is nothing to set.
    if (loadedAmmo < 0)
        return;
    // Wide sums: the counts come from pick-ups, saves and the console.
    std::int64_t loaded = std::max(loadedCount, 0);
    std::int64_t carried = carriedCount;
    if (noReserve) {
        // A negative reserve from a damaged save empties nothing below zero.
        loadedRounds = static_cast<std::int32_t>(std::clamp<std::int64_t>(loaded + carried, 0, loadedAmmo));
        carriedRounds = 0;
    } else {
        if (loaded > loadedAmmo) {
            carried += loaded - loadedAmmo;
            loaded = loadedAmmo;
        }
        loadedRounds = static_cast<std::int32_t>(loaded);
        carriedRounds = static_cast<std::int32_t>(std::clamp<std::int64_t>(carried, 0, std::max(carriedAmmo, 0)));
    }
    if (loadedRounds == 0 && !reloadTimer.active) {
        // An automatic reload, without a quick-reload chance.
        quickReloadTried = true;
        reload();
    }
}

bool Weapon::addAmmo(std::int32_t n) {
    if (n <= 0)
        return false;
    if (noReserve || infiniteAmmo) {
        if (loadedRounds >= loadedAmmo)
            return false;
        loadedRounds = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t(loadedRounds) + n, loadedAmmo));
        return true;
    }
    if (isAmmoFull() || carriedAmmo <= 0)
        return false;
    carriedRounds = static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t(carriedRounds) + n, 0, carriedAmmo));
    if (loadedRounds == 0 && !reloadTimer.active && !jamTimer.active) {
        quickReloadTried = true;
        reload();
    }
    return true;
}

void Weapon::useRounds(std::int32_t n) {
    if (!infiniteAmmo && loadedAmmo > 0)
        loadedRounds = std::max(loadedRounds - n, 0);
}

} // namespace zv
