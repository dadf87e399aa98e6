// Health, damage and death of the base character.

#include <algorithm>

#include "character/Character.h"
#include "character/Player.h"
#include "ai/AiBrain.h"
#include "ai/AiEntity.h"
#include "core/Random.h"
#include "world/Level.h"
#include "world/World.h"

namespace zv {

// Health is capped at maxHealth but not floored, so an overkill stays negative. A value above zero
// clears both death flags, so a character brought back can be reported and booked as killed once
// more.
void Character::setHealth(float health) {
    description.health = std::min(health, description.maxHealth);
    if (description.health > 0.0f)
        killBooked = deathReported = false;
}

void Character::updateVisible(float dt) {
    if (isDead())
        deathTimer += dt;
}

void Character::regenerate(float dt) {
    setHealth(description.health + description.healthRegen * dt);
    if (armorRegenDelayTimer >= 0.0f) {
        armorRegenDelayTimer -= dt;
    } else if (description.armor < description.maxArmor) {
        description.armor = std::min(description.armor + description.armorRegen * dt, description.maxArmor);
    }
}

void Character::applyDamage(DamageInfo& d, void* resultOut) {
    auto* result = static_cast<DamageResult*>(resultOut);
    // killAtOnce gets past invincibility but not past the playerDamageOnly and friendly-fire
    // checks below. The result is written only for this block; on the other paths the caller's
    // values stay as they were.
    if (description.invincible && !d.killAtOnce) {
        if (result) {
            result->value = 0;
            result->blocked = 1;
        }
        return;
    }
    if (description.playerDamageOnly && !d.fromPlayer)
        return;

    std::uint16_t teams = 0;
    const bool hasAi = getAiTeams(teams);
    // Sharing one team bit is enough: masks 6 and 4 have bit 4 in common, so the hit is dropped.
    // Melee blows and the player's hits still land.
    const bool friendly = hasAi && (teams & d.attackerTeams) && !d.fromPlayer && d.type != damageMelee;

    float amount = d.amount;
    bool wound = false;
    if (d.type == damageMelee || d.type == damageStab) {
        const Matrix4 t = getTransform();
        const Vector4 toSource = d.sourcePosition - getPosition();
        // Struck from the front, the character half parries the blow.
        if (t.M[8] * toSource.x + t.M[9] * toSource.y + t.M[10] * toSource.z > 0.0f)
            amount *= 0.5f;
        if (description.special) {
            if (isDead())
                return;
            wound = true;
        }
    }
    if (friendly)
        return;

    std::int32_t zone = d.zone;
    if (zone == 0 && !isDead() && getKind() != playerKind) {
        Matrix4 inverse = getTransform();
        inverse.invertAffine();
        Vector4 local = d.hitPoint;
        local.w = 1.0f;
        local.transform(inverse);
        const Vector4 extents = getControllerExtents();
        // The zone is judged in the character's own space, taking its origin as mid-height. With
        // extents.y 1 the height is 2.2: local.y below 0 is a leg, from 0 up to 0.484 may be an
        // arm, and above that stays body. A head hit has to arrive as zone -1.
        const float height = 2.2f * extents.y;
        const float width = 3.0f * extents.x;
        const float h = local.y + height * 0.5f;
        if (h < height * 0.5f)
            zone = local.x > 0.0f ? 3 : 4;
        else if (h < 0.72f * height)
            zone = local.x > 0.2f * width ? 1 : (local.x < -0.2f * width ? 2 : 0);
        // For a special character a limb hit by the player is made deadly, health 30 giving amount
        // 31, while hits by others get a random limb, a draw of 0.6 giving zone 3. For the rest an
        // odd draw turns a leg hit into a body hit; arm hits stay.
        if (description.special) {
            if (!d.fromPlayer)
                zone = 1 + static_cast<std::int32_t>(globalRandom.nextFloat() * 4.0f);
            else if (zone > 0)
                amount = description.health + 1.0f;
        } else if (zone != 1 && zone != 2 && (globalRandom.draw() & 1u)) {
            zone = 0;
        }
    }

    damageDirectionSum += d.direction;
    if (d.killAtOnce) {
        setHealth(0.0f);
        DamageInfo k = d;
        k.zone = zone;
        k.direction = damageDirectionSum;
        onKilled(k);
        return;
    }
    wound = wound || zone > 0;
    setHealth(description.health - amount);
    // A killAtOnce hit has returned by now and skips this floor. With health 30, a hit of 50
    // leaves -20, which is raised to 20.
    if (description.buddha && description.health < 20.0f)
        setHealth(20.0f);
    if (description.health > 0.0f)
        return;
    DamageInfo k = d;
    k.zone = zone;
    k.wound = static_cast<std::uint8_t>(d.wound || wound);
    k.direction = damageDirectionSum;
    onKilled(k);
}

void Character::reportDeath(const DamageInfo& k) {
    if (killBooked || deathReported)
        return;
    deathReported = true;
    if (k.fromPlayer) {
        // Logic triggers ask the level whether the player killed someone.
        if (Level* level = currentLevelPointer())
            level->fallen.push_back({getName(), getId()});
    }
    if (deathTimer < 0.0f && deathStepCounter == 0 && brain.isValid()) {
        AlertReport report;
        static_cast<DamageInfo&>(report) = k;
        getAiTeams(report.team);
        // A head shot frightens the team most, a limb wound not at all.
        report.weight = k.zone == 0 ? 0.3f : (k.zone == -1 ? 1.0f : 0.0f);
        report.officer = description.officer ? 1 : 0;
        const Ref<AiBrain> held = brain;
        held->alertTeam(report);
    }
}

void Character::onKilled(const DamageInfo& k) {
    setAgentActive(false);
    // Only the hit that ends a life is booked: further hits on the body still
    // reach the subclasses' body reactions but count nothing again.
    if (killBooked)
        return;
    reportDeath(k);
    // Set after reportDeath, which returns at once when killBooked is true; the other order would
    // lose the player's kill record and the team alert.
    killBooked = true;
    const bool cleanKill = !k.alternateKill && !k.wound;
    // The current level's player books the kills it made.
    Player* player = k.fromPlayer ? Player::current() : nullptr;
    if (player && description.horseFeet && k.type == damageMelee)
        player->achievements.unlock(8);
    if (player && getKind() != playerKind) {
        player->countKill(cleanKill ? 0 : 1);
        if (k.countedKill && player->countKill(2) >= 25)
            player->achievements.unlock(10);
    }
    if (description.special && k.fromPlayer) {
        if (cleanKill) {
            reportKillToPlayer();
        } else {
            // Until this is cleared, applyDamage turns away hits without killAtOnce. A deadly limb
            // hit by the player ends here, since its zone marks the kill as a wound.
            description.invincible = true;
            invincibleTimer = 0.4f;
        }
    }
}

} // namespace zv
