#pragma once
// One hit on a character, and what applyDamage reports back.
//
// Damage types: 0 Projectile, 1 Small Projectile, 2 Arrow, 3 Explosive,
// 4 Melee, 5 Drown, 6 Fall, 7 Impact, 8 CockPunch, 9 Stab, 10 Gas,
// 11 burning, 12 AI seek and horse attacks, 13 stun.
//
// Zones: -1 head, 0 body (0 on entry asks applyDamage to find the zone from
// the hit point), 1 left arm (+x side), 2 right arm, 3 left leg (+x side),
// 4 right leg.

#include <cstdint>

#include "core/Vector.h"

class NxShape;

namespace zv {

class Object;

struct DamageInfo {
    std::uint32_t type = 0;
    std::int32_t zone = 0;
    float amount = 0.0f;
    Vector4 sourcePosition;
    Vector4 hitPoint;
    Vector4 direction{0.0f, 1.0f, 0.0f, 0.0f};
    Vector4 push;
    Vector4 hitNormal;
    Object* attacker = nullptr; // not owned
    float scaryness = 0.0f;
    std::uint16_t attackerTeams = 0;
    std::uint8_t alternateKill = 0;
    std::uint8_t wound = 0;
    std::uint8_t fromPlayer = 0;
    std::uint8_t killAtOnce = 0;
    std::uint8_t lethal = 0;
    std::uint8_t hitsPlatforms = 0;
    std::uint8_t countedKill = 0;
    // The shape a traced bullet hit; only valid during the hit's handling.
    const NxShape* hitShape = nullptr;
    std::uint8_t shrapnelFlag = 0;
};

// Damage type codes, as damage reports and the character damage event
// store them.
enum DamageType : std::uint32_t {
    damageProjectile = 0,
    damageSmallProjectile = 1,
    damageArrow = 2,
    damageExplosive = 3,
    damageMelee = 4,
    damageDrown = 5,
    damageFall = 6,
    damageImpact = 7,
    damageCockPunch = 8,
    damageStab = 9,
    damageGas = 10,
};

struct DamageResult {
    std::uint16_t value = 0;
    std::uint8_t blocked = 0;
};

} // namespace zv
