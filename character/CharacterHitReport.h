#pragma once
// The controller's hit callbacks. Each character owns one, made by its
// createHitReport in init: an ordinary character's pushes loose bodies aside
// (by "character.push-coeff") and passes every contact on to the character,
// for riding platforms and contact damage; it never pushes other characters.

#include "platform/PhysicsSdk.h"

namespace zv {

class Character;

class HitReport : public NxUserControllerHitReport {
public:
    ~HitReport() override = default;
};

class CharacterHitReport : public HitReport {
public:
    explicit CharacterHitReport(Character* character) : mCharacter(character) {}
    NxControllerAction onShapeHit(const NxControllerShapeHit& hit) override;
    NxControllerAction onControllerHit(const NxControllersHit& hit) override;

private:
    Character* mCharacter;
};

// The player's callback only passes contacts on (platforms, contact damage):
// the player pushes no loose bodies and never asks to push a controller.
template <class PlayerType> class PlayerHitReport : public HitReport {
public:
    explicit PlayerHitReport(PlayerType* player) : mPlayer(player) {}
    NxControllerAction onShapeHit(const NxControllerShapeHit& hit) override {
        mPlayer->onShapeHit(hit);
        return NX_ACTION_NONE;
    }
    NxControllerAction onControllerHit(const NxControllersHit& hit) override {
        mPlayer->onControllerHit(hit);
        return NX_ACTION_NONE;
    }

private:
    PlayerType* mPlayer;
};

} // namespace zv
