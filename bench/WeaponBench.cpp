// The player's weapons in one frame: WeaponInventory::update advancing ten
// held weapons (none with a view model; the selected one's view-model pose
// is still built, as its muzzle and sway need it), beside the same nine
// timers, two fades and bloom decay of ten weapons stepped by a plain loop
// over plain records. A second run leaves the selected slot empty, so that
// no weapon is posed.
//
// Every weapon reloads, raises and aims in over times far longer than the
// run, so each frame does the same work.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "render/Material.h"
#include "weapon/WeaponInventory.h"

namespace {

constexpr int weaponCount = 10;
constexpr float frameTime = 1.0f / 60.0f;
constexpr float longTime = 1.0e9f;

void keepBusy(zv::Weapon& w) {
    w.loadedAmmo = 6;
    w.carriedAmmo = 36;
    w.loadedRounds = 0;
    w.carriedRounds = 36;
    for (zv::WeaponTimer* t : {&w.fireTimer, &w.reloadTimer, &w.readyTimer, &w.raiseTimer, &w.lowerTimer,
                               &w.meleeTimer, &w.aimInTimer, &w.aimOutTimer, &w.jamTimer})
        t->duration = longTime;
    w.reloadTimer.start();
    w.reloadTimer.elapsed = 1.0f;
    w.raiseTimer.start();
    w.aimInTimer.start();
    w.aiming = true;
}

// Ten busy weapons in the slots from first on; slot 0 is the selected one.
void fillInventory(zv::WeaponInventory& inventory, int first) {
    inventory.slots.resize(static_cast<std::size_t>(weaponCount + first));
    for (int i = 0; i < weaponCount; ++i) {
        zv::Ref<zv::Weapon> weapon(new zv::PlainWeapon(zv::weaponColtNavy));
        keepBusy(*weapon);
        inventory.slots[static_cast<std::size_t>(i + first)] = weapon;
    }
}

void runInventory(benchmark::State& state, int first) {
    zv::WeaponInventory inventory;
    fillInventory(inventory, first);
    zv::Matrix4 view;
    view.M[12] = 3.0f;
    for (auto _ : state) {
        inventory.update(frameTime, view);
        benchmark::DoNotOptimize(inventory.slots[static_cast<std::size_t>(first)]->bloom);
    }
}

void BM_WeaponInventoryUpdate(benchmark::State& state) {
    runInventory(state, 0);
}
BENCHMARK(BM_WeaponInventoryUpdate);

// The same ten weapons with the selected slot empty: none is posed, so this
// is the timers' and the bloom's share alone.
void BM_WeaponInventoryUpdateNonePosed(benchmark::State& state) {
    runInventory(state, 1);
}
BENCHMARK(BM_WeaponInventoryUpdateNonePosed);

// What each weapon keeps per frame, as plain records.
struct PlainTimer {
    float rate = 1.0f;
    bool active = false;
    float elapsed = 0.0f;
    float duration = longTime;
};

struct PlainWeaponRecord {
    PlainTimer timers[9];
    float blockedShotFade = 0.0f;
    float fireStopFade = 0.0f;
    float bloom = 0.1f;
    float restBloom = 0.1f;
    float halfLife = 0.25f;
    float transform[16] = {};
};

void BM_PlainWeaponTimers(benchmark::State& state) {
    std::vector<PlainWeaponRecord> weapons(weaponCount);
    for (PlainWeaponRecord& w : weapons)
        for (int t : {1, 3, 6})
            w.timers[t].active = true;
    float view[16] = {};
    view[12] = 3.0f;
    // The frame's time is known only at run time, as in the game.
    float dt = frameTime;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dt);
        for (PlainWeaponRecord& w : weapons) {
            for (int i = 0; i < 16; ++i)
                w.transform[i] = view[i];
            const float k = std::exp(-2.0f * dt);
            w.blockedShotFade *= k;
            w.fireStopFade *= k;
            for (PlainTimer& t : w.timers) {
                if (!t.active)
                    continue;
                t.elapsed += dt * t.rate;
                if (t.duration <= t.elapsed)
                    t.active = false;
            }
            w.bloom = w.restBloom + (w.bloom - w.restBloom) * std::exp(-0.6931472f * dt / w.halfLife);
        }
        benchmark::DoNotOptimize(weapons.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainWeaponTimers);

} // namespace
