#pragma once
// Footsteps: a walker's movement as step sounds.
//
// Every character owns a Footsteps. A phase advances with the walker's speed
// and each time it passes pi one ray is cast straight down; the physics
// material of the ground picks the pool of step sounds:
//
//     material 1 ground, 2 metal, 3 wood, 5 water, 6 concrete; anything else
//     (4 included) steps silently
//
// Between speeds 0.3 and 10 a walker steps every pi * 1.7 / 10 = 0.534 s;
// faster walkers step in proportion to their speed, slower ones hardly at
// all. Ground 8 units or more below does not step: the phase stays past pi
// and the cast is tried again each frame until the ground is near. Water
// steps rise in pitch as the water gets shallower and tell the water object
// (through the ground seam) so it can show the splash.
//
// A horse rider plays looping walk, trot and gallop sounds by speed instead
// of single steps and raises a dust impact at each hoof fall.
//
// The five pools and the player's clothing-rustle loop are shared by every
// walker: the first Footsteps built loads them, freeFootstepSounds (at level
// unload) frees them. Step sounds play at "player.footvolume".
//
// The ground is reached through zv::FootstepGround: the physics scene by
// default, with the game supplying what a step does to objects (water) and
// the impact effect. Main thread only.

#include "core/Ref.h"
#include "core/Vector.h"
#include "sound/SoundEffect.h"

#include <cstdint>

namespace zv {

class SoundPool;

struct FootstepHit {
    Vector4 point;  // w 1
    Vector4 normal; // w 0
    float distance = 0.0f;
    int material = 0;
    // The physics shape hit (an NxShape), for the game's water objects.
    const void* shape = nullptr;
};

class FootstepGround {
public:
    virtual ~FootstepGround() = default;
    // The closest shape straight below from (direction (0, -1, 0)); false
    // when nothing is there.
    virtual bool castDown(const Vector4& from, FootstepHit& hit);
    // A step landed on water (material 5): the game passes it to the
    // object that owns the shape, if any.
    virtual void stepInWater(const Vector4& from, const FootstepHit& hit);
    // A hoof fell: the game raises the impact effect there.
    virtual void hoofImpact(const FootstepHit& hit);
};

// The ground every Footsteps casts against; null restores the physics scene.
void setFootstepGround(FootstepGround* ground);
FootstepGround& footstepGround();

// Radians per second of step phase at that speed.
float footstepRate(float speed, float rateFactor);

class Footsteps {
public:
    Footsteps();
    ~Footsteps();
    Footsteps(const Footsteps&) = delete;
    Footsteps& operator=(const Footsteps&) = delete;

    // Once per frame with the walker's position and speed (0 while it must
    // not step); force steps at once (the player landing).
    void update(const Vector4& position, float speed, float dt, bool force);
    void addHorseGaits(bool on);
    void setRateFactor(float factor) { rateFactor = factor; }
    void setRustle(bool on) { rustle = on; }

    float phase = 0.0f;
    float rateFactor = 1.0f;
    // Water depth factor of the walker, written by the owner each frame.
    float wadingDepth = 0.0f;
    // Quiet walking: steps at 0.4 of the volume.
    bool quiet = false;
    bool horse = false;
    bool rustle = false;
    Ref<SoundEffect> walk;
    Ref<SoundEffect> trot;
    Ref<SoundEffect> gallop;

private:
    void updateHorse(const Vector4& position, float speed);
    bool castStep(const Vector4& position, FootstepHit& hit);
};

// Loads the shared sounds (and the horse gaits when asked) so that their
// files are read during level loading.
void preloadFootstepSounds(bool withHorse);
// Empties the pools and drops the rustle loop; the next Footsteps loads them
// again.
void freeFootstepSounds();

// The shared pool of a material, null for a silent one (tests and tools).
SoundPool* footstepPool(int material);
const Ref<SoundEffect>& footstepRustle();
bool footstepSoundsLoaded();

} // namespace zv
