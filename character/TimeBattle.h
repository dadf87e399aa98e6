#pragma once
// The time battle's shared services: the four time-stop sounds, loaded once
// per level, and the arrival of one agent from the future near a reference
// character (the player), out of an enemy time portal that opens where it
// stands. The battle itself (its counts, countdown and snap-back) is the
// player's (Player_timebattle.cpp).
//
// Agent arrival (spawnTimeAgent): the reference's transform is moved in its
// own frame (x right, y up, z backwards) by (60 u1 - 30, 100, b) with
// b = 45 u2 - 60 from two draws of zv::globalRandom; the ground below the
// candidate is found and the sight line from 4 above it to the reference's
// eye is tested. A blocked line moves the candidate by (-2b, 0, 0), then
// (0, 0, -2b), (2b, 0, 0) and (0, 0, 2b); the last is taken untested. A
// candidate without ground below it counts as blocked.
//
// Agents are soldiers (zv::NPC) of the named .guy file; a description
// without a body gives a plain character that stands and can be hurt. An
// agent with a brain follows orders only and seeks the reference on arrival
// (zv::sendTimeAgent); the battle's attack order is zv::orderTimeAgentAttack.
// While the battle runs the world frame leaves the AI alone and the battle
// steps its agents' brains and navigation itself.
//
// Main thread only.

#include <functional>
#include <string>

#include "core/GameTimer.h"
#include "core/Matrix.h"
#include "core/Ref.h"

namespace zv {

class Character;
class SoundEffect;

struct TimeStopSounds {
    Ref<SoundEffect> intro;
    Ref<SoundEffect> outro;
    Ref<SoundEffect> loop;
    Ref<SoundEffect> firstAuraKill;
};
extern TimeStopSounds timeStopSounds;

// Loads the four sounds unless the intro is already loaded.
void loadTimeStopSounds();
// Level unload and exit.
void releaseTimeStopSounds();

inline constexpr const char* lightAgentGuy = "base/character/future_light.guy";
inline constexpr const char* mediumAgentGuy = "base/character/future_medium.guy";

// Where spawnTimeAgent puts an agent near the reference; the draws are taken
// from zv::globalRandom.
Matrix4 findTimeAgentPlacement(const Character& reference);

// A new agent near the reference, added to the level, with an enemy portal
// open round it for 2 s; empty when none could be made.
Ref<Character> spawnTimeAgent(Character& reference, const std::string& guy);

// The battle's silence of the music: a run-time mute, so the MusicVolume
// preference keeps the player's value. Lifted by the snap-back, or when the
// player goes while a battle runs.
struct BattleMusicMute {
    BattleMusicMute() = default;
    BattleMusicMute(const BattleMusicMute&) = delete;
    BattleMusicMute& operator=(const BattleMusicMute&) = delete;
    ~BattleMusicMute() { release(); }
    void engage();
    void release();
    bool engaged = false;
};

// The program-wide battle state (one player at a time).
struct TimeBattleState {
    // Started by every aura kill; its elapsed time limits the battle.
    GameTimer clock;
    // Runs during the five seconds before the snap-back.
    GameTimer countdown;
    Matrix4 savedTransform;
    float savedViewAngles[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool savedBuddha = false;
    bool savedInvincible = false;
    bool savedInFormation = false;
};
extern TimeBattleState timeBattle;

} // namespace zv
