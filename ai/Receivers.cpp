/*
 * Delivers noises, passing bullets and grenade warnings to the brains near them and keeps them
 * there until they are asked for. The broadcast functions choose the brains by distance and team
 * and write into their receivers. A noise or a grenade warning is a note that taking clears. Fire
 * is a level from bullet passes that halves with each half-life; it is brought up to date whenever
 * it is read or raised, so it needs no update of its own.
 */
#include "ai/Receivers.h"

#include <cmath>

#include "ai/AiBrain.h"
#include "character/AnimatedCharacter.h"
#include "character/DamageInfo.h"
#include "core/Clock.h"
#include "world/Level.h"

namespace zv {

namespace {

// A bullet line closer than this to a body passes it (strictly).
constexpr float passDistanceSquared = 625.0f;
constexpr float negativeLn2 = -0.6931472f;

Vector4 agentPosition(const AiBrain& brain) {
    return brain.getAgent().isValid() ? brain.getAgent()->getPosition() : Vector4();
}

} // namespace

// ---- sound ----

void SoundReceiver::hear(const Vector4& where, bool isHostile) {
    // A kept hostile noise gives way only to another hostile one.
    if (!isHostile && hostile)
        return;
    point = where;
    hostile = isHostile;
    heard = true;
}

// Clearing hostile along with the note lets friendly noises in again. When nothing was heard the
// outputs stay as they were.
bool SoundReceiver::take(Vector4& where, bool& isHostile) {
    if (!heard)
        return false;
    where = point;
    isHostile = hostile;
    heard = false;
    hostile = false;
    return true;
}

void broadcastNoise(const Vector4& point, float radius, std::uint16_t team) {
    if (radius <= 0.0f)
        return;
    const float r2 = radius * radius;
    for (AiBrain* brain : getBrainList()) {
        if (Vector4::distanceSquared(point, agentPosition(*brain)) > r2)
            continue;
        const std::uint16_t mine = brain->getAgent().isValid() ? brain->getAgent()->getTeam() : 0;
        // A noise of mask 0 is hostile to everyone.
        brain->getSoundReceiver().hear(point, (team & mine) == 0);
    }
}

// ---- fire ----

void FireReceiver::decay() {
    const float now = static_cast<float>(getGameTime());
    // A stopped timer counts up to its stop time, a running one up to now.
    const float elapsed = (decayTimer.isRunning() ? now : decayTimer.stopTime) - decayTimer.startTime;
    // With a half-life of 10, a level of 0.8 falls to 0.2 after 20.
    level *= std::exp(negativeLn2 / halfLife * elapsed);
    // Restarting here keeps the same stretch of time from being counted twice.
    decayTimer.startTime = now;
    decayTimer.stopTime = -1.0f;
}

float FireReceiver::getLevel() {
    decay();
    return level;
}

// Both limits are strict, so a level of exactly 0.5 is class 1.
int FireReceiver::getThreatClass() {
    decay();
    if (level > 0.5f)
        return 2;
    return level > 0.125f ? 1 : 0;
}

void FireReceiver::addBulletPass(const Vector4& c, const Ray& shot, float strength) {
    bulletPassed = true;
    const float d2 = owner ? Vector4::distanceSquared(c, owner->getPosition()) : 0.0f;
    // Decay comes first, so that the new strength is not reduced for time before the shot.
    decay();
    // Full strength at distance 0 and half at 25: 0.5 adds 0.25 there. Without an owner the
    // distance counts as 0.
    level += strength / (d2 / passDistanceSquared + 1.0f);
    if (level > 1.0f)
        level = 1.0f;
    passPoint = c;
    shotOrigin = shot.origin;
}

void FireReceiver::warnOfGrenade(const Vector4& from) {
    grenadeWarning = true;
    warningPoint = from;
}

bool FireReceiver::takeGrenadeWarning() {
    const bool waiting = grenadeWarning;
    grenadeWarning = false;
    return waiting;
}

void notifyBulletPass(const ShotNotice& notice) {
    const float range2 = notice.range * notice.range;
    const std::uint16_t shooter = notice.damage ? notice.damage->attackerTeams : 0;
    const Ray& shot = notice.shot;
    for (AiBrain* brain : getBrainList()) {
        // Civilians mind every shot, other brains those of an enemy team.
        const bool minds =
            brain->isCivilian() || (brain->getAgent().isValid() && brain->getAgent()->isEnemyTeam(shooter));
        if (!minds)
            continue;
        const Vector4 p = agentPosition(*brain);
        const Vector4 v = p - shot.origin;
        const float along = Vector4::dot(v, shot.direction);
        // The agent is level with or behind the muzzle, so the bullet does not come its way.
        if (along <= 0.0f)
            continue;
        const float v2 = Vector4::dot(v, v);
        // By Pythagoras the difference is the squared distance from the line, given a direction of
        // length 1. An agent 40 along and 30 aside gives 2500 - 1600 = 900 and is skipped; 20
        // aside gives 400 and counts.
        if (v2 > range2 || v2 - along * along >= passDistanceSquared)
            continue;
        Vector4 nearest = shot.origin + shot.direction * along;
        // w is set again because the scaling by along should not enter it.
        nearest.w = shot.origin.w + shot.direction.w;
        brain->getFireReceiver().addBulletPass(nearest, shot, 0.5f);
    }
}

void broadcastGrenadeWarning(const Vector4& point, float radius) {
    Level* level = currentLevelPointer();
    if (!level)
        return;
    const float r2 = radius * radius;
    for (const Ref<Object>& object : level->characters) {
        const Object* character = object.get();
        // Strict, unlike the noise test: a character exactly at the radius is not warned.
        if (!character || Vector4::distanceSquared(character->getPosition(), point) >= r2)
            continue;
        const auto* body = dynamic_cast<const Character*>(character);
        if (body && body->brain.isValid())
            body->brain->getFireReceiver().warnOfGrenade(point);
    }
}

} // namespace zv
