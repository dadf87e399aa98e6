#pragma once
// A weapon of the base class that counts what its loop and its buttons call,
// set up as a test needs it: a magazine, a reserve, a cycle, a stance.

#include <vector>

#include "weapon/Weapon.h"

namespace weapontest {

class SpyWeapon : public zv::Weapon {
public:
    SpyWeapon() {
        loadedAmmo = 30;
        loadedRounds = 30;
        carriedAmmo = 90;
        carriedRounds = 60;
        fireTimer.duration = 0.1f;
        reloadTimer.duration = 1.0f;
        jamTimer.duration = 4.0f;
        readyTimer.duration = 0.5f;
    }
    void fireShot() override {
        ++shots;
        Weapon::fireShot();
    }
    void playFireSound(int n) override {
        sounds.push_back(n);
        Weapon::playFireSound(n);
    }
    void playDryFire() override { ++dryFires; }
    void playFireTail() override {
        ++tails;
        Weapon::playFireTail();
    }
    void startReload() override {
        ++reloadStarts;
        Weapon::startReload();
    }
    void jam() override {
        ++jams;
        Weapon::jam();
    }
    bool meleeHit() override {
        hitFrames.push_back(frame);
        return Weapon::meleeHit();
    }

    // Frames of dt each, counted for meleeHit.
    void run(int frames, float dt, bool visible = true) {
        for (int i = 0; i < frames; ++i, ++frame)
            advance(dt, visible);
    }

    int shots = 0;
    int dryFires = 0;
    int tails = 0;
    int reloadStarts = 0;
    int jams = 0;
    int frame = 1;
    std::vector<int> sounds;
    std::vector<int> hitFrames;
};

} // namespace weapontest
