// The brain's reactions: damage, teammates' deaths, shared enemies and
// glances, the memory and choice of targets, and fear.
//
// Teammates are the team sensor's friends; their brains are called
// directly, so a chain of reactions (damage, engagement, friends joining)
// completes within the call. Engagement spreads one step only: friends are
// engaged with a join chance of 0.
#include <cmath>
#include <limits>

#include "ai/ActionInits.h"
#include "ai/AiBrain.h"
#include "character/AnimatedCharacter.h"
#include "character/Character.h"
#include "character/NPC.h"
#include "core/Random.h"
#include "world/Level.h"

namespace zv {

namespace {

// A melee death is heard only this near (squared).
constexpr float meleeAlertReach = 169.0f;
// A teammate's attacker is remembered only when the blow came from nearer
// than 50 units (squared).
constexpr float alertWitnessReach = 2500.0f;
constexpr float provokedAttackOdds = 0.7f;

// Null gives false, so callers can pass an empty reference's pointer without a test of their own.
bool isCharacterKind(const Object* object) {
    return object && (object->getKind() == npcObjectKind || object->getKind() == playerObjectKind);
}

// Null and objects that are not characters count as not dead.
bool isDeadCharacter(const Object* object) {
    const auto* character = dynamic_cast<const Character*>(object);
    return character && character->isDead();
}

// The brain of a listed friend; null for the player and bodies without one.
AiBrain* brainOf(const Ref<Object>& object) {
    Character* character = object.isValid() ? object->castToCharacter() : nullptr;
    return character ? character->getBrain().get() : nullptr;
}

// Without an agent the result is a default Vector4, and distances are then measured from there.
Vector4 agentPosition(const AiBrain& brain) {
    return brain.getAgent().isValid() ? brain.getAgent()->getPosition() : Vector4();
}

} // namespace

// The static defaults let callers hold the reference and read fields without a null test.
const AiConfig& profileOf(const AiBrain& brain) {
    static const AiConfig defaults;
    return brain.getConfig().isValid() ? *brain.getConfig() : defaults;
}

PathFinder* levelPathFinder() {
    Level* level = currentLevelPointer();
    return level ? level->pathFinder.get() : nullptr;
}

// Starts the brain's answer to a threat: civilians cower, provoked-only profiles attack. The two
// tests are independent. joinChance is rolled once per friend, and friends are called with 0,
// which ends the spread. A joining friend still passes its own tests: with a joinChance of 0.66,
// one with a provoked-only profile attacks with odds of about 0.66 * 0.7 = 0.46.
void AiBrain::engage(const Ref<Object>& given, float joinChance) {
    Ref<Object> target = given;
    // A civilian already cowering is left alone, so repeated hits neither restart the action nor
    // call friends again.
    if (civilian && !(currentAction.isValid() && currentAction->getKind() == actionCower)) {
        if (target.isNull()) {
            teamSensor.update(true, nullptr);
            // With no known source the nearest sensed enemy is taken. If none is listed the target
            // stays null and the brain cowers all the same.
            float best = std::numeric_limits<float>::infinity();
            const Vector4 here = owner ? owner->getPosition() : agentPosition(*this);
            for (const Ref<Object>& enemy : teamSensor.getEnemies()) {
                const float d2 = Vector4::distanceSquared(here, enemy->getPosition());
                if (d2 < best) {
                    best = d2;
                    target = enemy;
                }
            }
        }
        interruptAction(getActionState(actionCower), ActionInit(target));
        if (joinChance > 0.0f)
            for (const Ref<Object>& friendObject : teamSensor.getFriends())
                if (globalRandom.nextFloat() < joinChance)
                    if (AiBrain* other = brainOf(friendObject))
                        other->engage(target, 0.0f);
    }
    if (profileOf(*this).AttackOnlyWhenProvoked && mode != brainZombie &&
        globalRandom.nextFloat() < provokedAttackOdds) {
        // A running attack is kept with its target and delay, yet the friends below are still
        // asked to join.
        if (!(currentAction.isValid() && currentAction->getKind() == actionAttack)) {
            // A reaction delay below one second.
            pauseTime = globalRandom.nextFloat();
            interruptAction(getActionState(actionAttack),
                            AttackInit(target, false, false, true, false, unlimitedTime));
        }
        if (joinChance > 0.0f) {
            // Listed friends can belong to another team, so the number is compared before they are
            // drawn into the fight.
            const std::uint16_t own = entity.isValid() ? entity->getTeam() : 0;
            for (const Ref<Object>& friendObject : teamSensor.getFriends()) {
                if (!(globalRandom.nextFloat() < joinChance))
                    continue;
                AiBrain* other = brainOf(friendObject);
                if (other && other->getAgent().isValid() && other->getAgent()->getTeam() == own)
                    other->engage(target, 0.0f);
            }
        }
    }
}

// The order matters: the source is remembered first, then engage may replace the current action,
// and the action in place after that receives the damage. The target is reported last, when both
// have settled.
void AiBrain::onDamage(const DamageInfo& damage) {
    Ref<Object> source = damage.attacker ? damage.attacker->getHandle() : Ref<Object>();
    // A dead attacker is not remembered as an enemy, though engage below still receives it.
    if (isCharacterKind(source.get()) && !isDeadCharacter(source.get()))
        noteEnemy(source, true);
    if (mode == brainWarden)
        mode = brainNormal;
    engage(source, 0.66f);
    if (currentAction.isValid()) {
        // The local reference keeps the action alive should its handler replace currentAction.
        // onTeamAlert does the same.
        const Ref<ActionState> action = currentAction;
        action->onDamage(damage);
    }
    reportActionTarget();
}

// Passes a report to the non-player friends in reach. Melee carries 13 units (13 * 13 = 169);
// other damage types have no limit. Each friend first reacts, then glances at the source.
void AiBrain::alertTeam(const AlertReport& report) {
    const float reach2 = report.type == damageMelee ? meleeAlertReach : std::numeric_limits<float>::infinity();
    teamSensor.update(false, nullptr);
    if (teamSensor.getResults().nearest.isNull())
        return;
    const Vector4 here = agentPosition(*this);
    for (const Ref<Object>& friendObject : teamSensor.getFriends()) {
        if (friendObject.isNull() || friendObject->getKind() != npcObjectKind)
            continue;
        if (!(Vector4::distanceSquared(here, friendObject->getPosition()) < reach2))
            continue;
        if (AiBrain* other = brainOf(friendObject)) {
            other->onTeamAlert(report);
            other->glance(report.sourcePosition, false);
        }
    }
}

void AiBrain::onTeamAlert(const AlertReport& report) {
    const Ref<Object> source = report.attacker ? report.attacker->getHandle() : Ref<Object>();
    // Measured from this brain to where the blow came from, not to the victim: a source 40 units
    // off gives 1600 and is remembered, one 60 units off gives 3600 and is not.
    if (source.isValid() && Vector4::distanceSquared(agentPosition(*this), report.sourcePosition) < alertWitnessReach)
        noteEnemy(source, true);
    fear.addReport(report);
    if (currentAction.isValid()) {
        const Ref<ActionState> action = currentAction;
        action->onTeamAlert(report);
    }
    // Fear and the current action hear of any report, but only a brain of the reported team
    // engages, and with 0 so that it calls nobody further.
    if (entity.isValid() && entity->getTeam() == report.team)
        engage(source, 0.0f);
    reportActionTarget();
}

// Unlike alertTeam this has no distance limit and leaves memory and fear alone; friends only
// glance.
void AiBrain::glanceTeam(const Vector4& point) {
    teamSensor.update(false, nullptr);
    for (const Ref<Object>& friendObject : teamSensor.getFriends())
        if (friendObject.isValid() && friendObject->getKind() == npcObjectKind)
            if (AiBrain* other = brainOf(friendObject))
                other->glance(point, false);
    alertFollow();
}

void AiBrain::shareEnemy(const Ref<Object>& enemyObject) {
    if (enemyObject.isNull())
        return;
    teamSensor.update(false, nullptr);
    // Passed on as unconfirmed, so in chooseTarget it ranks behind a friend's own remembered
    // attacker.
    for (const Ref<Object>& friendObject : teamSensor.getFriends())
        if (friendObject.isValid() && friendObject->getKind() == npcObjectKind)
            if (AiBrain* other = brainOf(friendObject))
                other->noteEnemy(enemyObject, false);
}

// ---- memory ----

void AiBrain::noteEnemy(const Ref<Object>& object, bool confirmed) {
    // There is one enemy slot: a new entry replaces the old, even a confirmed one by an
    // unconfirmed, and restarts its memory time. Members of the brain's own team are refused.
    if (!isCharacterKind(object.get()))
        return;
    const Ref<AiEntity>& agent = object->getAiEntity();
    if (agent.isValid() && entity.isValid() && agent->isSameTeam(entity->getTeam()))
        return;
    enemy = object;
    enemyTimer.start();
    enemyConfirmed = confirmed;
}

// Returns whether the character was taken. Nothing changes when it is refused, so an older
// attacker stays remembered.
bool AiBrain::noteAttacker(const Ref<Object>& character) {
    if (!isCharacterKind(character.get()) || isDeadCharacter(character.get()))
        return false;
    attacker = character;
    attackerTimer.start();
    return true;
}

// Sightings share the attacker slot, so a character merely seen ranks as an attacker in
// chooseTarget.
bool AiBrain::noteSighting(const Ref<Object>& object) {
    return isCharacterKind(object.get()) && noteAttacker(object);
}

void AiBrain::forgetTargets() {
    enemy.release();
    attacker.release();
    enemyTimer = GameTimer();
    attackerTimer = GameTimer();
}

// Ranks the remembered characters: an attacker within near distance, a confirmed enemy, any other
// attacker, an unconfirmed enemy. Dead or expired ones are dropped on the way, and the result is
// null when nothing is left.
Ref<Object> AiBrain::chooseTarget(float scanArgument) {
    if (civilian)
        return {};
    if (enemy.isValid() && (isDeadCharacter(enemy.get()) || enemyTimer.elapsed() > attackMemoryTime))
        enemy.release();
    if (vision.update(scanArgument != 0.0f, attacker.isValid()) && vision.getSeen().isValid()) {
        // A new attacker sighted also fires the body's sight trigger.
        const bool known = attacker.isValid() && attacker == vision.getSeen();
        if (noteSighting(vision.getSeen()) && !known)
            if (npcBody)
                npcBody->activateSpotTarget();
    }
    // Checked after vision, since a sighting restarts the timer: an attacker still in view does
    // not expire.
    if (attacker.isValid() && (isDeadCharacter(attacker.get()) || attackerTimer.elapsed() > attackMemoryTime))
        attacker.release();
    if (attacker.isValid()) {
        // Height is left out, so an attacker offset by (3, 10, 4) counts as 9 + 16 = 25 squared,
        // however far above it stands.
        const Vector4 d = attacker->getPosition() - agentPosition(*this);
        if (d.x * d.x + d.z * d.z < vision.nearDistanceSquared)
            return attacker;
    }
    if (enemy.isValid() && enemyConfirmed)
        return enemy;
    return attacker.isValid() ? attacker : enemy;
}

// ---- fear ----

void FearModel::addReport(const AlertReport& report) {
    const Vector4 here = brain ? agentPosition(*brain) : Vector4();
    const float d2 = Vector4::distanceSquared(here, report.hitPoint);
    // Fear falls off with distance: the factor is 1 at the spot, 1/2 at 20 units (400 / 400 + 1 =
    // 2) and 1/5 at 40. The added 1 lets a report of weight 0 still count; weight 1 at 20 units
    // adds 0.5 * 2 = 1.
    deathSum += (1.0f / (d2 / 400.0f + 1.0f)) * (report.weight + 1.0f);
    ++reportCount;
}

} // namespace zv
