#pragma once
// Explosions: one blast applied to the whole current level.
//
// Every object of the level within the radius takes explosive damage that
// falls off with the distance from the centre to its bounding sphere, and is
// pushed away from the centre. The player near a blast is deafened, shaken
// and kicked, and a close blast that nothing shields him from can kill him
// outright. With sound and effect on, one of four artillery sounds plays at
// the centre and the artillery explosion effect starts there:
//
//     zv::DamageInfo damage;
//     damage.amount = 200.0f;                  // the full damage at the centre
//     zv::ExplosionBlast(centre, 30.0f, damage, true, 1.0f, false);
//
// The damage record is rewritten for every object hit; its amount on entry
// is the blast's full damage.
//
// The artillery effect is the world-effects effect: one effect for the
// whole run, advanced by the physics step (zv::updateWorldEffects, through
// the physics services) and drawn by the world frame
// (zv::collectWorldEffectSystems). It is loaded by the first blast that
// asks for sound and effect and kept across level changes.
//
// Main thread only.

#include "core/Vector.h"

namespace zv {

struct DamageInfo;
class PEffect;
class SoundPool;
struct VisibleSet;

// The loaded world-effects effect's file and the explosion sounds' folder.
inline constexpr const char* worldEffectsFile = "base/particle/artilleryexplosion/artillery.pfx";
inline constexpr const char* explosionSoundFolder = "base/sound/ww1/artillery/";

// Does nothing without a current level. killPlayer lets a blast within 15
// units kill the player outright when no shape lies on the line from the
// centre through his eye.
void ExplosionBlast(const Vector4& centre, float radius, DamageInfo& damage, bool soundAndEffect,
                    float impulseScale, bool killPlayer);

// Advances the world-effects effect's copies (when it is loaded).
void updateWorldEffects(float stepTime);
// Hands the world-effects effect's active systems to the visible set.
void collectWorldEffectSystems(VisibleSet& set);
// The effect and the sound pool, for inspection; the effect is null until
// a blast with sound and effect has loaded it.
PEffect* worldEffects();
SoundPool& explosionSounds();
// Drops the effect and empties the pool (when the caches go at the end of
// the run).
void releaseWorldEffects();

} // namespace zv
