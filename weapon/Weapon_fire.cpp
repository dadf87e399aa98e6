// A weapon's firing: the trigger, the fire-rate loop, the base discharge,
// the muzzle light and the fire sounds.
//
// A grouped fire sound covers soundGroupSize shots: a hard burst plays one
// pre-mixed burst; an automatic weapon starts a pre-mixed loop start and
// hands over to the seamless loop at the same point of the current shot
// (sample offset p mod the samples of one shot), and a release lets one
// single shot ring out in phase with the cut loop.

#include <algorithm>
#include <cmath>

#include "ai/AiEntity.h"
#include "ai/Receivers.h"
#include "character/Player.h"
#include "core/Random.h"
#include "effects/PEffect.h"
#include "render/RenderOptions.h"
#include "sound/SoundBuffer.h"
#include "sound/SoundEffect.h"
#include "sound/WavFile.h"
#include "weapon/Weapon.h"
#include "world/LightObject.h"
#include "world/Level.h"

namespace zv {

namespace {

// The most shots one update fires, however long the frame: a cycle far
// shorter than the frame must not stall the game.
constexpr int maxShotsPerUpdate = 30;
// The most shots a pre-mixed burst sound holds.
constexpr std::uint32_t maxBurstShots = 1024;

// Samples of one firing cycle at a sound's rate, at least 1.
std::int32_t samplesPerShot(const SoundEffect& sound, float fireTime) {
    const float samples = std::ceil(static_cast<float>(sound.getSampleRate()) * fireTime);
    if (!(samples >= 1.0f))
        return 1;
    return samples < 2147483647.0f ? static_cast<std::int32_t>(samples) : 2147483647;
}

// Continues sound from where source is within the current shot.
void startInPhase(SoundEffect& sound, SoundEffect& source, float fireTime) {
    const std::int32_t offset = source.getSampleOffset();
    sound.restart();
    sound.setSampleOffset(std::max(offset, 0) % samplesPerShot(source, fireTime));
}

// A grouped sound heard as loud as the single shots it stands for.
Ref<SoundEffect> makeGroupSound(const Ref<SoundBuffer>& buffer, const SoundPool& singles, bool looping) {
    Ref<SoundEffect> sound = makeWavSoundEffect(buffer);
    if (sound.isNull())
        return sound;
    sound->setLoop(looping);
    sound->setRelative(true);
    if (singles.size() > 0 && singles.at(0).isValid()) {
        sound->setLoudness(singles.at(0)->getLoudness());
        sound->setVolume(singles.at(0)->getVolume());
        sound->setEcho(singles.at(0)->getEcho());
    }
    return sound;
}

// The AI team of the level's player; 0 without one.
std::uint16_t playerTeam() {
    const Player* player = Player::current();
    if (!player || player->getAiEntity().isNull())
        return 0;
    return player->getAiEntity()->getTeam();
}

} // namespace

bool Weapon::isHardBurstUnfinished() const {
    return burstCount != 0 && burstSize != 0 && burstCount <= burstSize;
}

void Weapon::pullTrigger() {
    // A cycle without length would fire without end.
    const bool canFire = !isHardBurstUnfinished() && !fireTimer.active && !reloadTimer.active &&
                         !jamTimer.active && !aimOutTimer.active && !(exclusiveAim && aimInTimer.active) &&
                         !lowerTimer.active && !meleeTimer.active && stance != 0 && fireTimer.duration > 0.0f;
    if (canFire) {
        fireTimer.start();
        releaseRequested = false;
        return;
    }
    // Fire pressed during a reload is a quick-reload attempt.
    if (!noReserve && !aiming && reloadTimer.active)
        reload();
}

void Weapon::letGoTrigger() {
    if (softBurst) {
        releaseTrigger();
        burstCount = 0;
    } else if (!isHardBurstUnfinished()) {
        releaseTrigger();
    }
    if (readyTimer.active)
        fireTimer.active = false;
}

void Weapon::updateFiring(float dt) {
    const float cycle = fireTimer.duration;
    if (!(cycle > 0.0f)) {
        // The gun file was read again with a cycle without length.
        stopFiring();
        return;
    }
    float& elapsed = fireTimer.elapsed;
    const float step = dt * fireTimer.rate;
    // Shots fall at the shot instant of each cycle: instant, instant + cycle,
    // ... counted from the start of the current cycle. Every one inside this
    // frame is fired, so the rate holds however long the frames are. An
    // instant the cycle has already passed was fired by an earlier frame.
    const float instant = fireDelay * cycle;
    float due = instant;
    if (due < elapsed)
        due += std::ceil((elapsed - due) / cycle) * cycle;
    const float frameEnd = elapsed + step;
    // A cycle that stops at its end (one shot a pull, or the trigger let go)
    // fires nothing of the next.
    const bool lastCycle = semiAutomatic || releaseRequested;
    int shots = 0;
    if (due < frameEnd && !(lastCycle && cycle <= due)) {
        do {
            firedThisFrame = false;
            if (loadedRounds <= 0 && loadedAmmo >= 0) {
                if (noReserve || carriedRounds == 0)
                    playDryFire();
                releaseTrigger();
                break;
            }
            ++shots;
            if (burstSize != 0) {
                ++burstCount;
                if (burstCount <= burstSize)
                    fireShot();
                if (burstCount >= burstSize)
                    releaseTrigger();
            } else {
                fireShot();
                if (semiAutomatic)
                    releaseTrigger();
            }
            due += cycle;
        } while (due < frameEnd && !releaseRequested && !semiAutomatic && shots < maxShotsPerUpdate);

        if (firedThisFrame) {
            if (semiAutomatic || soundGroupSize < 2) {
                playFireSound(1);
            } else {
                // One grouped sound every soundGroupSize shots; the first
                // shot of a pull starts one, as the count starts at 0.
                shotsToSound -= shots;
                if (shotsToSound <= 0) {
                    playFireSound(shotsToSound == 0 && loadedRounds == 1 ? 1 : soundGroupSize);
                    shotsToSound = soundGroupSize;
                }
            }
        }
    }

    elapsed = frameEnd;
    if (cycle <= elapsed) {
        if (semiAutomatic) {
            stopFiring();
        } else if (releaseRequested) {
            playFireTail();
            stopFiring();
        } else {
            // The next cycle goes on from where this frame ended in it.
            elapsed = std::fmod(elapsed, cycle);
        }
    } else if (releaseRequested) {
        playFireTail();
    }
}

void Weapon::stopFiring() {
    shotsToSound = 0;
    burstCount = 0;
    fireTimer.active = false;
    // An emptied magazine reloads by itself.
    if (loadedRounds <= 0 && !noReserve && carriedRounds > 0 && loadedAmmo >= 0 &&
        !(noAutoReloadWhileAiming && aiming))
        reload();
    releaseRequested = false;
}

void Weapon::fireShot() {
    addBloom(aimBloomFire);
    firedThisFrame = true;
    if (!infiniteAmmo && loadedAmmo > 0)
        loadedRounds = std::max(loadedRounds - 1, 0);
    startRecoil();
    if (lastRoundSound.isValid() && loadedRounds == 0)
        lastRoundSound->restart();
    if (muzzleEffect.isValid()) {
        // Started at the origin: the pose of this frame places its systems
        // at the muzzle.
        muzzleInstance = muzzleEffect->createInstance(Matrix4());
        spawnMuzzleFlashLight(Vector4(1.0f, 1.0f, 0.8f, 1.0f), 0.1f, 8.0f);
    }
    broadcastNoise(weaponOrigin(transform), soundRadius, playerTeam());
}

void Weapon::playDryFire() {
    if (dryFireSound.isValid())
        dryFireSound->restart();
}

Vector4 Weapon::muzzlePoint() const {
    // The weapon looks along its negative third axis: the muzzle is that far
    // ahead of its origin.
    const Vector4 origin = weaponOrigin(transform);
    return Vector4(origin.x - transform.M[8] * weaponLength, origin.y - transform.M[9] * weaponLength,
                   origin.z - transform.M[10] * weaponLength, 1.0f);
}

void Weapon::setMuzzleEffect(const std::string& path) {
    Ref<PEffect> effect = PEffect::get(path, true);
    if (effect.get() != muzzleEffect.get())
        muzzleEffect = effect;
}

void Weapon::spawnMuzzleFlashLight(const Vector4& colour, float lifetime, float radius) {
    spawnMuzzleLight(muzzlePoint(), colour, lifetime, radius);
}

Ref<Object> spawnMuzzleLight(const Vector4& position, const Vector4& colour, float lifetime, float radius) {
    if (renderOptions.getQuality() < 1 || !currentLevelPointer())
        return {};
    Ref<LightObject> light = LightObject::create();
    if (light.isNull() || light->getLight().isNull())
        return {};
    light->setPosition(position);
    light->setLifetimeLimit(lifetime);
    Light& l = *light->getLight();
    l.setColor(colour.x, colour.y, colour.z);
    l.setRadius(radius);
    l.setFlickerMode(7);
    if (lifetime > 0.0f)
        l.setFlickerSpeed(1.0f / lifetime);
    light->addToLevel();
    return light;
}

void Weapon::addFireSound(const std::string& path) {
    // Kept for the burst and loop mixes, which read the file again.
    readWavFile(path, true);
    Ref<SoundEffect> sound = loadSoundEffect(path, false);
    if (sound.isNull())
        return;
    sound->setRelative(true);
    fireSounds.add(sound);
}

void Weapon::buildFireSoundBanks() {
    if (soundGroupSize < 2)
        return;
    burstSounds = SoundPool();
    loopStartSounds = SoundPool();
    loopSounds = SoundPool();
    std::vector<std::string> files;
    for (int i = 0; i < fireSounds.size(); ++i)
        if (fireSounds.at(i).isValid())
            files.push_back(fireSounds.at(i)->getName());
    const float cycle = fireTimer.duration;
    if (burstSize != 0 && !softBurst) {
        const std::string name = std::string(getName()) + "_burstsound";
        Ref<SoundBuffer> buffer = findSoundBuffer(name);
        if (buffer.isNull() && !files.empty()) {
            std::vector<std::string> names;
            std::vector<float> times;
            // A burst size read from a bad gun file may be huge: the mix
            // takes a burst's worth of shots at most.
            for (std::uint32_t i = 0; i < burstSize && i < maxBurstShots; ++i) {
                times.push_back(static_cast<float>(i) * cycle);
                names.push_back(files[static_cast<std::size_t>(
                    globalRandom.rangeInt(0, static_cast<std::int32_t>(files.size()) - 1))]);
            }
            buffer = makeCombinedSoundBuffer(names, times, false);
            if (buffer.isValid())
                registerSoundBuffer(name, buffer);
        }
        if (buffer.isValid()) {
            Ref<SoundEffect> burst = makeGroupSound(buffer, fireSounds, false);
            if (burst.isValid())
                burstSounds.add(burst);
        }
    } else if (!files.empty() && !semiAutomatic) {
        const std::string startName = std::string(getName()) + "_loopstart";
        const std::string loopName = std::string(getName()) + "_loop";
        Ref<SoundBuffer> start = findSoundBuffer(startName);
        Ref<SoundBuffer> loop = findSoundBuffer(loopName);
        bool built = start.isValid() && loop.isValid();
        if (!built && loopCombineSounds(start, loop, soundGroupSize, files, cycle)) {
            registerSoundBuffer(startName, start);
            registerSoundBuffer(loopName, loop);
            built = true;
        }
        if (built) {
            Ref<SoundEffect> first = makeGroupSound(start, fireSounds, true);
            Ref<SoundEffect> rest = makeGroupSound(loop, fireSounds, true);
            if (first.isValid() && rest.isValid()) {
                loopStartSounds.add(first);
                loopSounds.add(rest);
            }
        }
    }
    for (const std::string& file : files)
        forgetWavFile(file);
}

void Weapon::playFireSound(int shots) {
    if (shots <= 0)
        return;
    if (shots == 1) {
        fireSounds.restartRandom();
        if (cycleSound.isValid())
            cycleSound->restart();
        return;
    }
    if (burstSize != 0 && !softBurst) {
        burstSounds.restartRandom();
        return;
    }
    // The automatic loop: the loop takes over from the start sound at the
    // same point of the current shot.
    if (Ref<SoundEffect> start = loopStartSounds.firstPlaying(); start.isValid()) {
        Ref<SoundEffect> loop = loopSounds.any();
        if (loop.isNull())
            return;
        startInPhase(*loop, *start, fireTimer.duration);
        loopStartSounds.cancelAll();
    } else if (loopSounds.firstPlaying().isNull()) {
        loopStartSounds.restartRandom();
    }
}

void Weapon::playFireTail() {
    if (shotsToSound == 0)
        return;
    Ref<SoundEffect> source;
    if (burstSize == 0 || softBurst) {
        source = loopSounds.firstPlaying();
        if (source.isNull())
            source = loopStartSounds.firstPlaying();
    } else {
        if (shotsToSound == 1)
            return;
        source = burstSounds.firstPlaying();
    }
    if (source.isNull())
        return;
    if (Ref<SoundEffect> single = fireSounds.pick(); single.isValid())
        startInPhase(*single, *source, fireTimer.duration);
    loopSounds.cancelAll();
    loopStartSounds.cancelAll();
    burstSounds.cancelAll();
    shotsToSound = 0;
}

} // namespace zv
