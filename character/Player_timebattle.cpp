// The player's time battle: agents from the future arrive after an aura
// kill, and when they are all down (or four minutes have passed) a
// five-second countdown ends in the snap-back, which puts the player back
// where and as he was when the battle began.

#include <algorithm>
#include <cmath>
#include <limits>

#include "character/NPC.h"
#include "character/Player.h"
#include "ai/AiBrain.h"
#include "character/PlayerResources.h"
#include "character/TimeBattle.h"
#include "core/ConsoleVariable.h"
#include "core/LogChannel.h"
#include "core/Random.h"
#include "sound/SoundDevice.h"
#include "sound/SoundEffect.h"
#include "world/World.h"

namespace zv {

namespace {

// Light and medium agents by the number of battles before this one.
constexpr std::int32_t agentTable[8][2] = {{0, 0}, {2, 0}, {3, 0}, {2, 1}, {2, 2}, {2, 3}, {0, 5}, {0, 7}};
constexpr float battleTimeLimit = 240.0f;
constexpr float countdownTime = 5.0f;
constexpr float outroTime = 3.0f;
constexpr float loopEndTime = 3.75f;
constexpr float attackDelay = 1.0f;
// Every battle that starts takes this off the display's alarm meter.
constexpr float alarmStep = -0.00001f;
// Agents farther than 150 from the player are replaced.
constexpr float strayDistanceSquared = 22500.0f;

float agentTimeScale = 0.2f;

void restartSound(const Ref<SoundEffect>& sound) {
    if (sound.isValid())
        sound->restart();
}

void playSound(const Ref<SoundEffect>& sound) {
    if (sound.isValid())
        sound->play();
}

void cancelSound(const Ref<SoundEffect>& sound) {
    if (sound.isValid())
        sound->cancel();
}

} // namespace

void Player::startTimeBattle() {
    if (cutsceneActive)
        return;
    // A level with aura characters loaded the sounds with them; any other
    // level loads them with its first battle (once per level).
    loadTimeStopSounds();
    timeBattle.clock.start();
    spawnTimeBattle(mistakes);
    mistakes += 1;
}

void Player::startTimeBattle(std::int32_t punishmentLevel) {
    if (cutsceneActive)
        return;
    loadTimeStopSounds();
    timeBattle.clock.start();
    spawnTimeBattle(punishmentLevel);
}

void Player::spawnTimeBattle(std::int32_t count) {
    const std::int32_t row = std::clamp(count, 0, 7);
    std::int32_t light = agentTable[row][0];
    std::int32_t medium = agentTable[row][1];
    const std::int32_t drawn = light;
    for (std::int32_t i = 0; i < drawn; ++i)
        if (globalRandom.draw() % 3 == 0) {
            --light;
            ++medium;
        }

    if (light + medium == 0) {
        pushPostEffect(playerResources().paradox, 0.1f, 0.5f);
        restartSound(timeStopSounds.firstAuraKill);
        hud.drainMissionMeter(alarmStep);
        return;
    }
    static auto scale = bindConsoleVariable("time.agentScale", &agentTimeScale);
    startSlowMotion(agentTimeScale, 2.0f, 5.0f);

    if (battleAgents.empty()) {
        pushPostEffect(playerResources().agentFight, 0.3f, -1.0f);
        restartSound(timeStopSounds.intro);
        playSound(timeStopSounds.loop);
        timeBattleActive = true;
        timeBattle.savedTransform = getTransform();
        for (int i = 0; i < 4; ++i)
            timeBattle.savedViewAngles[i] = viewAngles[i];
        timeBattle.savedBuddha = description.buddha;
        timeBattle.savedInvincible = description.invincible;
        timeBattle.savedInFormation = inFormation;
        // The music falls silent for the battle; the volume the player chose
        // stays in the preferences, so a save meanwhile keeps it.
        battleMusicMute.engage();
        description.buddha = false;
        description.invincible = false;
        inFormation = false;
        viewSway.clearLookLimit();
    }

    for (const char* guy : {lightAgentGuy, mediumAgentGuy}) {
        const std::int32_t n = guy == lightAgentGuy ? light : medium;
        for (std::int32_t i = 0; i < n; ++i) {
            Ref<Character> agent = spawnTimeAgent(*this, guy);
            if (agent.isValid()) {
                battleAgents.append(agent);
                battleAgentGuys.push_back(guy);
            }
        }
    }
    // Every agent that could not be made leaves the battle without agents:
    // the countdown then starts at once.
    if (battleAgents.empty()) {
        battleAgents.append(Ref<Character>());
        battleAgentGuys.push_back(lightAgentGuy);
    }
    snapBackTimer = attackDelay;
    hud.drainMissionMeter(alarmStep);
}

void Player::updateSnapBack(float dt) {
    if (battleAgents.empty())
        return;
    bool attackOrder = false;
    if (snapBackTimer > 0.0f) {
        snapBackTimer -= dt;
        attackOrder = snapBackTimer <= 0.0f;
    }

    const Vector4 here = getPosition();
    std::int32_t alive = 0;
    for (std::uint32_t i = 0; i < battleAgents.size(); ++i) {
        Ref<Character> agent = battleAgents[i];
        if (agent.isNull() || agent->isDeleteFlagged() || agent->isDead())
            continue;
        if (!timeBattleActive) {
            ++alive;
            continue;
        }
        if (attackOrder)
            orderTimeAgentAttack(*agent, *this);
        // The world frame leaves the AI alone while the battle runs: the
        // battle steps its own agents' brains and navigation.
        if (worldVariables.aiUpdate) {
            if (agent->getBrain().isValid())
                agent->getBrain()->update(dt);
            if (agent->getAiEntity().isValid())
                agent->getAiEntity()->update(dt);
        }
        const Vector4 there = agent->getPosition();
        const Vector4 d(there.x - here.x, there.y - here.y, there.z - here.z, 0.0f);
        if (d.x * d.x + d.y * d.y + d.z * d.z > strayDistanceSquared) {
            agent->setLifetime(0.0f);
            const std::string& guy = i < battleAgentGuys.size() ? battleAgentGuys[i] : std::string(lightAgentGuy);
            battleAgents[i] = spawnTimeAgent(*this, guy);
            snapBackTimer = attackDelay;
            continue;
        }
        ++alive;
    }

    if (!timeBattle.countdown.isRunning()) {
        if (timeBattle.clock.elapsed() > battleTimeLimit || alive == 0) {
            timeBattle.countdown.start();
            debugLog.write("T minus ", 5, " seconds until time battle snap-back!\n");
            pushPostEffect(playerResources().warp, countdownTime, -1.0f);
        }
        return;
    }
    const float t = timeBattle.countdown.elapsed();
    if (t > outroTime)
        playSound(timeStopSounds.outro);
    if (t > loopEndTime)
        cancelSound(timeStopSounds.loop);
    if (t > countdownTime)
        snapBack();
}

void Player::snapBack() {
    timeBattle.countdown.stop();
    for (Ref<Character>& agent : battleAgents)
        if (agent.isValid())
            agent->setLifetime(0.0f);
    battleAgents.clear();
    battleAgentGuys.clear();
    timeScale = 1.0f;
    timeBattleActive = false;
    worldVariables.timeScale = 1.0;
    for (int i = 0; i < 2; ++i) {
        postEffects.locked = false;
        postEffects.popNewest();
        if (postEffects.entries.empty()) {
            postBlendTime = 1.0f;
            postBlendDuration = 1.0f;
        }
    }
    pushPostEffect(playerResources().warp, 0.0f, 1.0f);
    Matrix4 back = timeBattle.savedTransform;
    Vector4 p = back.column(3);
    placeOnGround(p);
    back.M[12] = p.x;
    back.M[13] = p.y;
    back.M[14] = p.z;
    setTransform(back);
    for (int i = 0; i < 4; ++i)
        viewAngles[i] = timeBattle.savedViewAngles[i];
    description.buddha = timeBattle.savedBuddha;
    description.invincible = timeBattle.savedInvincible;
    inFormation = timeBattle.savedInFormation;
    battleMusicMute.release();
}

void BattleMusicMute::engage() {
    engaged = true;
    setMusicMuted(true);
}

void BattleMusicMute::release() {
    if (!engaged)
        return;
    engaged = false;
    setMusicMuted(false);
}

} // namespace zv
