/*
 * Adds up a phase from the walker's speed and, once it exceeds pi, casts down and plays one step
 * from the pool of the material hit. The pools and the rustle loop sit in one shared object,
 * filled by the first constructor and emptied by freeFootstepSounds; after that only constructing
 * another Footsteps loads them again. Horse gaits are held per walker and replace the single
 * steps. Casts and the reactions to them go through footstepGround(), so one override can replace
 * both.
 */
#include "sound/Footsteps.h"

#include "core/ConsoleVariable.h"
#include "core/Matrix.h"
#include "physics/Raycast.h"
#include "sound/SoundPool.h"

#include <algorithm>
#include <string>

namespace zv {

namespace {

// Ground this far below or more does not step.
constexpr float stepReach = 8.0f;
// Collision groups 1, 3 and 6.
constexpr std::uint32_t stepGroups = 74;

float footVolume = 0.25f;

struct SharedSteps {
    SoundPool ground, metal, wood, water, concrete;
    Ref<SoundEffect> rustle;
    bool loaded = false;
};

// A function-local static is built at the first call, so a Footsteps constructed during static
// initialisation still finds it ready.
SharedSteps& shared() {
    static SharedSteps steps;
    return steps;
}

FootstepGround physicsGround;
// Held as a plain pointer: an installed ground must outlive its use or be replaced with null
// first.
FootstepGround* currentGround = nullptr;

// Loads variants 0 to 4, so run_wood gives run_wood0.wav to run_wood4.wav; with copies 2 the pool
// gets up to ten entries. Files that fail to load are skipped and leave the pool smaller.
void loadPool(SoundPool& pool, const char* prefix, int copies) {
    static const char* const suffixes[10] = {"0.wav", "1.wav", "2.wav", "3.wav", "4.wav",
                                             "5.wav", "6.wav", "7.wav", "8.wav", "9.wav"};
    for (int i = 0; i < 5; ++i)
        for (int copy = 0; copy < copies; ++copy) {
            Ref<SoundEffect> effect = loadSoundEffect(std::string(prefix) + suffixes[i], false);
            if (!effect.isValid())
                continue;
            effect->setRadius(50.0f);
            effect->setVolume(footVolume);
            pool.add(effect);
        }
}

void loadShared() {
    SharedSteps& s = shared();
    loadPool(s.wood, "base/sound/player/run_wood", 1);
    loadPool(s.ground, "base/sound/player/run_ground", 1);
    loadPool(s.metal, "base/sound/player/run_metal", 1);
    // Each water step twice: two walkers may splash the same variant at once.
    loadPool(s.water, "base/sound/player/run_water", 2);
    loadPool(s.concrete, "base/sound/player/run_concrete", 1);
    s.rustle = loadSoundEffect("base/sound/unsorted/clothingrustleloop.wav", false);
    if (s.rustle.isValid()) {
        s.rustle->setLoop(true);
        s.rustle->setLoudness(85.0f);
        s.rustle->setPriority(0);
    }
    // Set even when files failed to load, so later walkers do not try them again before
    // freeFootstepSounds.
    s.loaded = true;
}

Ref<SoundEffect> loadGait(const char* name, float loudness) {
    Ref<SoundEffect> gait = loadSoundEffect(name, false);
    if (gait.isValid()) {
        gait->setLoop(true);
        gait->setLoudness(loudness);
        gait->setPriority(0);
    }
    return gait;
}

void playAt(const Ref<SoundEffect>& effect, const Vector4& position) {
    effect->setPosition(position);
    effect->play();
}

} // namespace

// Fills hit only when a shape was found. The direction has unit length, so the distance can be
// compared directly with stepReach.
bool FootstepGround::castDown(const Vector4& from, FootstepHit& hit) {
    NxRaycastHit found;
    Ray ray(from, Vector4(0.0f, -1.0f, 0.0f, 0.0f));
    if (!raycastClosestShape(found, ray, stepGroups, NX_RAYCAST_IMPACT | NX_RAYCAST_MATERIAL,
                             NX_ALL_SHAPES))
        return false;
    hit.point = Vector4(found.worldImpact.x, found.worldImpact.y, found.worldImpact.z, 1.0f);
    hit.normal = Vector4(found.worldNormal.x, found.worldNormal.y, found.worldNormal.z, 0.0f);
    hit.distance = found.distance;
    hit.material = found.materialIndex;
    hit.shape = found.shape;
    return true;
}

void FootstepGround::stepInWater(const Vector4&, const FootstepHit&) {}

void FootstepGround::hoofImpact(const FootstepHit&) {}

void setFootstepGround(FootstepGround* ground) {
    currentGround = ground;
}

FootstepGround& footstepGround() {
    return currentGround ? *currentGround : physicsGround;
}

// Speeds strictly between 0.3 and 10 count as 10, giving 10 / 1.7 = 5.88 radians per second. Speed
// 20 gives 11.76, a step every 0.267 s; speed 0.3 itself gives 0.176, a step about every 17.8 s.
float footstepRate(float speed, float rateFactor) {
    float s = speed > 0.3f && speed < 10.0f ? 10.0f : speed;
    return s * rateFactor / 1.7f;
}

SoundPool* footstepPool(int material) {
    SharedSteps& s = shared();
    switch (material) {
    case 1:
        return &s.ground;
    case 2:
        return &s.metal;
    case 3:
        return &s.wood;
    case 5:
        return &s.water;
    case 6:
        return &s.concrete;
    default:
        return nullptr;
    }
}

const Ref<SoundEffect>& footstepRustle() {
    return shared().rustle;
}

bool footstepSoundsLoaded() {
    return shared().loaded;
}

Footsteps::Footsteps() {
    static auto volumeVar = bindConsoleVariable("player.footvolume", &footVolume);
    (void)volumeVar;
    if (!shared().loaded)
        loadShared();
}

Footsteps::~Footsteps() {
    if (horse && walk.isValid() && trot.isValid() && gallop.isValid()) {
        walk->cancel();
        trot->cancel();
        gallop->cancel();
    }
}

void Footsteps::addHorseGaits(bool on) {
    horse = on;
    if (!on)
        return;
    walk = loadGait("base/sound/horses/horsewalk2.wav", 900.0f);
    trot = loadGait("base/sound/horses/horsetrot2.wav", 1800.0f);
    gallop = loadGait("base/sound/horses/horsegallop2.wav", 2700.0f);
}

// hit may be filled even when this answers false, as for ground beyond reach, so use it only after
// true.
bool Footsteps::castStep(const Vector4& position, FootstepHit& hit) {
    return footstepGround().castDown(position, hit) && hit.distance < stepReach;
}

void Footsteps::update(const Vector4& position, float speed, float dt, bool force) {
    if (horse) {
        updateHorse(position, speed);
        phase += footstepRate(speed, rateFactor) * dt;
        if (phase <= pi && !force)
            return;
        FootstepHit hit;
        if (!castStep(position, hit))
            return;
        phase = 0.0f;
        footstepGround().hoofImpact(hit);
        return;
    }

    // Handled before the phase test so that the loop follows the walker every frame, not only on
    // steps.
    const Ref<SoundEffect>& rustleLoop = shared().rustle;
    if (rustle && rustleLoop.isValid()) {
        if (speed > 10.0f)
            playAt(rustleLoop, Vector4(position.x, position.y - 3.0f, position.z, position.w));
        else
            rustleLoop->cancel();
    }

    phase += footstepRate(speed, rateFactor) * dt;
    // force skips only this test; the ground must still be within reach.
    if (phase <= pi && !force)
        return;
    FootstepHit hit;
    if (!castStep(position, hit))
        return;
    // Restarts from zero instead of subtracting pi, so a long frame gives one step at most: phase
    // 3.1 plus 5.88 * 0.1 makes 3.69, one step, and the excess is dropped.
    phase = 0.0f;
    Ref<SoundEffect> step;
    if (SoundPool* pool = footstepPool(hit.material))
        step = pool->pick();
    // A silent material leaves step invalid, but the phase has already restarted, so the next try
    // waits a full interval.
    if (step.isValid()) {
        if (hit.material == 5)
            step->setPitch(1.0f - std::clamp(wadingDepth, 0.0f, 1.0f) + 0.5f);
        step->setPosition(Vector4(hit.point.x, hit.point.y, hit.point.z, 1.0f));
        // Set on every step because walkers share the pooled effects and a quiet one may have used
        // this effect last. It also picks up console changes: 0.25 becomes 0.1 when quiet.
        step->setVolume(footVolume * (quiet ? 0.4f : 1.0f));
        step->restart();
    }
    // Outside the sound check, so the water is told even when no step sound could be played.
    if (hit.material == 5)
        footstepGround().stepInWater(position, hit);
}

// Needs all three gaits, since the loop below dereferences each. The bounds are exclusive: speed
// 14 still trots, 6 still walks, and at 2 or less playing stays null, matches no gait and all are
// cancelled.
void Footsteps::updateHorse(const Vector4& position, float speed) {
    if (!walk.isValid() || !trot.isValid() || !gallop.isValid())
        return;
    Vector4 hooves(position.x, position.y - 4.0f, position.z, position.w);
    Ref<SoundEffect> playing;
    if (speed > 14.0f)
        playing = gallop;
    else if (speed > 6.0f)
        playing = trot;
    else if (speed > 2.0f)
        playing = walk;
    for (const Ref<SoundEffect>* gait : {&walk, &trot, &gallop}) {
        if (playing.get() == gait->get())
            playAt(*gait, hooves);
        else
            (*gait)->cancel();
    }
}

void preloadFootstepSounds(bool withHorse) {
    // The constructor loads the shared sounds, which outlive this temporary; its gait handles are
    // released with it.
    Footsteps steps;
    if (withHorse)
        steps.addHorseGaits(true);
}

void freeFootstepSounds() {
    SharedSteps& s = shared();
    s.ground = SoundPool();
    s.metal = SoundPool();
    s.wood = SoundPool();
    s.water = SoundPool();
    s.concrete = SoundPool();
    s.rustle = Ref<SoundEffect>();
    s.loaded = false;
}

} // namespace zv
