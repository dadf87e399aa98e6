// What the player gun classes' constructors fill their bases with: the
// effects, the sounds and the view model of one gun, and the steps that
// load them. Every step tests what it loaded: a file that does not load is
// reported by its loader and left out, never configured.
#pragma once

#include <string>
#include <vector>

#include "core/Ref.h"

namespace zv {

class AnimatedWeapon;
class RaycastWeapon;
class SkinnedModel;
class SoundEffect;
class Weapon;

struct GunEffects {
    const char* muzzle = nullptr;
    const char* hammer = nullptr;
    const char* tracer = nullptr;
    const char* brass = nullptr;
    // Of the fire time; 0: the animated weapon's default.
    float brassDelay = 0.0f;
};

// Every sound but the fire sounds is heard at the listener (relative).
struct GunSounds {
    std::vector<const char*> fire;
    const char* reload = nullptr;
    const char* jam = nullptr;
    const char* ready = nullptr;
    const char* cycle = nullptr;
    const char* lastRound = nullptr;
    float fireLoudness = 3000.0f;
    float otherLoudness = 1000.0f;
    float dryLoudness = 500.0f;
    // 0: the file's own pitch.
    float firePitch = 0.0f;
    bool fireEcho = true;
    // False: the last-round sound keeps the loudness it was loaded with.
    bool lastRoundLoudness = true;
};

struct GunModel {
    std::string mesh, skeleton, logic;
    // An empty name means no bone.
    std::string head, muzzle, hammer, brass;
    // Written to the error channel when the set-up fails.
    const char* failure;
};

// Loads the file into the slot unless it gives the handle held already; a
// null path leaves the slot alone.
void loadWeaponSoundInto(Ref<SoundEffect>& slot, const char* path);
// Loudness (when above 0) and the relative flag of a sound that loaded.
void tuneWeaponSound(const Ref<SoundEffect>& sound, float loudness, bool relative);
void setUpGunEffects(RaycastWeapon& gun, const GunEffects& effects);
// The fire sounds, the others and the shared empty click, then their
// loudness and flags.
void setUpGunSounds(Weapon& gun, const GunSounds& sounds);
// The animated view model; a failure is logged and the gun goes on without.
void setUpGunModel(AnimatedWeapon& gun, const GunModel& model);
// A static model of the mesh, drawn without bones; empty when the mesh does
// not load.
Ref<SkinnedModel> makeStaticViewModel(const std::string& path);

} // namespace zv
