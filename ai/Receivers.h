#pragma once
// What a brain has heard: the noise worth reacting to, the last bullet that
// passed, a grenade warning and the gunfire level.
//
// Nobody polls the world for sounds. Whoever makes a noise, fires a bullet
// or throws a grenade pushes a notice into the brains that can perceive it,
// and each brain reads its notices in its own tick:
//
//     zv::broadcastNoise(muzzle, soundRadius, shooterTeam);   // a shot, a blast
//     zv::notifyBulletPass({ray, 600.0f, &damage});           // each traced bullet
//     zv::broadcastGrenadeWarning(grenadePosition, 20.0f);    // a thrown grenade
//
// The gunfire level rises with each pass (more the closer it passed) and
// halves every 5 seconds; it is brought up to date only when read or raised.
// Distances are compared squared. Main thread only.

#include <cstdint>

#include "core/GameTimer.h"
#include "core/Matrix.h"
#include "core/Vector.h"

namespace zv {

class AnimatedCharacter;
struct DamageInfo;

// The base of both receivers; owner is the body the brain drives.
class Receiver {
public:
    virtual ~Receiver() = default;
    AnimatedCharacter* owner = nullptr;
};

class SoundReceiver : public Receiver {
public:
    // A noise of the given team mask at point: a hostile noise always
    // replaces the kept one, a friendly one only a friendly one.
    void hear(const Vector4& where, bool isHostile);
    // Hands over the kept noise and empties the receiver; false when none
    // was waiting.
    bool take(Vector4& where, bool& isHostile);
    bool hasHeard() const { return heard; }

    bool heard = false;
    Vector4 point;
    bool hostile = false;
};

class FireReceiver : public Receiver {
public:
    // A bullet passed at passPoint (the nearest point of its line to the
    // body); the level rises by strength / (d² / 625 + 1), at most to 1.
    void addBulletPass(const Vector4& passPoint, const Ray& shot, float strength);
    // Brings the level up to date and restarts the decay clock.
    void decay();
    float getLevel();
    // 2 above 0.5, 1 above 0.125, else 0.
    int getThreatClass();
    void clearLevel() { level = 0.0f; }
    const Vector4& getLastPassPoint() const { return passPoint; }
    const Vector4& getShotOrigin() const { return shotOrigin; }
    void warnOfGrenade(const Vector4& from);
    // Whether a warning was waiting; it is cleared.
    bool takeGrenadeWarning();
    bool hasGrenadeWarning() const { return grenadeWarning; }

    bool bulletPassed = false;
    GameTimer decayTimer;
    float level = 0.0f;
    float halfLife = 5.0f;
    Vector4 passPoint;
    Vector4 shotOrigin;
    Vector4 warningPoint;
    bool grenadeWarning = false;
};

// The record of a traced bullet: its line, how far it may be heard to pass
// and its damage record, whose attacker team mask decides who minds it.
struct ShotNotice {
    Ray shot;
    float range = 600.0f;
    const DamageInfo* damage = nullptr;
};

// Every listed brain within radius of point hears a noise of that team.
void broadcastNoise(const Vector4& point, float radius, std::uint16_t team);
// Every brain the bullet passes within 25 units of, in front of the muzzle
// and within range, that minds the shooter: civilians every shooter, others
// an enemy. A notice without a damage record counts as a shooter of mask 0.
void notifyBulletPass(const ShotNotice& notice);
// Every character of the current level with a brain closer than radius.
void broadcastGrenadeWarning(const Vector4& point, float radius);

} // namespace zv
