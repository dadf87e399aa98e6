// A weapon's ammunition: the counts, the reload request and the refill.

#include <algorithm>

#include "sound/SoundEffect.h"
#include "weapon/Weapon.h"
#include "world/Level.h"

namespace zv {

void Weapon::reload() {
    if (noReserve || infiniteAmmo || loadedRounds == loadedAmmo || carriedRounds == 0)
        return;
    aimOut(false);
    releaseTrigger();
    if (aimInTimer.elapsed > 0.0f)
        return;
    // A second press during a reload is the quick reload's, which is not
    // offered yet.
    if (reloadTimer.active || jamTimer.active)
        return;
    quickReloaded = false;
    reloadTimer.start();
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
    // Wide sums: the counts come from pick-ups, saves and the console.
    std::int64_t loaded = std::max(loadedCount, 0);
    std::int64_t carried = carriedCount;
    if (noReserve) {
        loadedRounds = static_cast<std::int32_t>(std::min<std::int64_t>(loaded + carried, loadedAmmo));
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
