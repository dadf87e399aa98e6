// The player's reactions: turning the view, taking damage by difficulty,
// mounting guns, the use action and the gamepad response.
#include <algorithm>
#include <cmath>

#include "character/Player.h"
#include "core/ConsoleVariable.h"
#include "core/Settings.h"

namespace zv {

namespace {

// How hard the difficulty lets hits land: the share of a hit's amount that
// is taken, the near-death protection window and the delay before health
// returns, all in seconds.
struct DifficultyRow {
    float factor;
    float window;
    float delay;
};
constexpr DifficultyRow difficultyRows[3] = {{0.3f, 5.0f, 9.0f}, {0.5f, 4.0f, 9.0f}, {0.7f, 1.0f, 7.0f}};
// A hit that kills at once, whatever the health.
constexpr float killAtOnceDamage = 1000000.0f;
// Health left to a player saved by the near-death protection.
constexpr float nearDeathHealth = 0.01f;
// Buddha mode leaves this share of the maximum health after a lethal hit.
constexpr float buddhaShare = 0.2f;

// Damage types a player may barely survive: gunfire and arrows, and the
// trampling of horses (12).
bool allowsNearDeath(std::uint32_t type) {
    return type == damageProjectile || type == damageSmallProjectile || type == damageArrow || type == 12;
}

const DifficultyRow& difficultyRow() {
    // Values past the hardest setting play as the hardest.
    return difficultyRows[std::min<std::uint32_t>(difficulty, 2)];
}

} // namespace

PlayerResponseSettings playerResponseSettings;

void bindPlayerResponseVariables() {
    static bool bound = false;
    if (bound)
        return;
    bound = true;
    PlayerResponseSettings& s = playerResponseSettings;
    static auto wobble = bindConsoleVariable("player.painwobble", &s.painWobble);
    static auto lag = bindConsoleVariable("mask.lag", &s.maskLag);
    static auto post = bindConsoleVariable("player.post", &s.post);
    static auto noise = bindConsoleVariable("gamepad.noise", &s.padNoise);
    static auto move = bindConsoleVariable("gamepad.moveFilter", &s.padMoveFilter);
    static auto look = bindConsoleVariable("gamepad.lookFilter", &s.padLookFilter);
    static auto aim = bindConsoleVariable("gamepad.aimFilter", &s.padAimFilter);
    static auto lookExponent = bindConsoleVariable("gamepad.lookExponent", &s.padLookExponent);
    static auto aimExponent = bindConsoleVariable("gamepad.aimExponent", &s.padAimExponent);
    static auto hair = bindConsoleVariable("gamepad.hairTrigger", &s.padHairTrigger);
    static auto anisotropy = bindConsoleVariable("gamepad.lookAnisotropy", &s.padLookAnisotropy);
    static auto fire = bindConsoleVariable("gamepad.fireFilter", &s.padFireFilter);
}

std::string& appliedPlayerPostName() {
    static std::string name;
    return name;
}

void Player::applyDamage(DamageInfo& d, void* result) {
    (void)result;
    bindPlayerVariables();
    bindPlayerResponseVariables();
    if (getHealth() <= 0.0f || playerSettings.god || (isInvincible() && !d.killAtOnce))
        return;
    if (d.type == damageFall && (isFreeFlight() || mountedObject.isValid()))
        return;
    if ((d.attackerTeams & teamMask) != 0)
        return;
    hud.showDamage(d.sourcePosition);

    float wobble = d.amount * playerResponseSettings.painWobble;
    if (d.type == damageFall)
        wobble += 4.0f;
    if (d.type == damageMelee || d.type == damageStab)
        wobble *= 4.0f;
    viewSway.addRattle(wobble);

    if (d.type == damageFall)
        fallSounds.playUnlessPlaying();
    else if (d.type != damageDrown)
        painSounds.playUnlessPlaying();

    const DifficultyRow& row = difficultyRow();
    const float damage = d.killAtOnce ? killAtOnceDamage : d.amount * row.factor;
    if (nearDeathCooldown > 0.0f && !d.killAtOnce) {
        // The protection window after a near death: nothing lands.
    } else if (getHealth() < damage && !d.killAtOnce && !d.lethal && allowsNearDeath(d.type) &&
               nearDeathCooldown < row.window - row.delay) {
        description.health = nearDeathHealth;
        nearDeathCooldown = row.window;
    } else {
        setHealth(getHealth() - damage);
    }
    healDelay = row.delay;

    if (getHealth() <= 0.0f) {
        if (isBuddha())
            setHealth(buddhaShare * description.maxHealth);
        else
            onKilled(d);
    }
}

} // namespace zv
