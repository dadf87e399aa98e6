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

} // namespace zv
