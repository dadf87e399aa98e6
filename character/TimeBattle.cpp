/*
 * Brings agents into the level near a reference character and keeps the sounds of stopped time.
 * spawnTimeAgent drives an arrival: it takes a place from findTimeAgentPlacement, builds a soldier
 * or else a plain character, lowers it to the ground, adds it to the level, sends it toward the
 * reference and opens a portal where it stands. orderTimeAgentAttack later switches such an agent
 * from following orders to attacking. The sounds and the battle state are program-wide globals.
 */
#include "character/TimeBattle.h"

#include <cmath>

#include "ai/ActionInits.h"
#include "ai/AiBrain.h"
#include "ai/AiEntity.h"
#include "ai/SeekActions.h"
#include "character/NPC.h"
#include "character/Character.h"
#include "character/GuyDesc.h"
#include "core/Random.h"
#include "physics/Raycast.h"
#include "sound/SoundEffect.h"
#include "world/Level.h"
#include "world/TimePortalObject.h"

namespace zv {

TimeStopSounds timeStopSounds;
TimeBattleState timeBattle;

namespace {

// What the ground ray and the sight ray may hit.
constexpr std::uint32_t groundGroups = 0x0008168Au;
constexpr std::uint32_t sightGroups = 0x1004E008u;
constexpr float sightLift = 4.0f;
constexpr float agentPortalTime = 2.0f;
// Armour of agents in levels whose fourth flag is set.
constexpr float hardLevelArmourFactor = 3.0f;

// A character of the agents' .guy files while the non-player characters do
// not exist: it stands, can be hurt and dies.
class TimeAgent final : public Character {
public:
    ObjectKind getKind() const override { return npcKind; }
};

// The description is copied into a setup, so the placement is set for this agent and the
// description stays as it was. A missing description gives an empty reference; a failed init
// deletes the half-made character first.
Ref<Character> makePlainAgent(const std::string& guy, const Matrix4& at) {
    Ref<GuyDesc> desc = getGuyDesc(guy);
    if (desc.isNull())
        return {};
    CharacterSetup setup = *desc;
    setup.placement = at;
    Ref<Character> agent(new TimeAgent);
    if (!agent->init(setup)) {
        agent.deleteObject();
        return {};
    }
    agent->setHandle(agent);
    // Like every character, an agent walks through its navigation agent.
    Ref<AiEntity> navigation = createAiEntity();
    navigation->setSolid(true);
    navigation->addTeam(desc->teamMask);
    // The transform is read back from the agent after init, so both start from the same place.
    navigation->setTransform(agent->getTransform());
    agent->setAiEntity(navigation);
    return agent;
}

// Adds x, y and z along the matrix's own axes, its first three columns, to the translation in
// elements 12 to 14. The columns are only read, so repeated moves follow the same axes. With a
// first column of (0, 0, -1), x = 10 moves the place by -10 in world z.
void translateInFrame(Matrix4& m, float x, float y, float z) {
    for (int row = 0; row < 3; ++row)
        m.M[12 + row] += m.M[row] * x + m.M[4 + row] * y + m.M[8 + row] * z;
}

Ref<SoundEffect> loadTimeStopSound(const char* file, bool loop) {
    Ref<SoundEffect> sound = loadSoundEffect(file, false);
    if (sound.isNull())
        return sound;
    sound->setRelative(true);
    sound->setPriority(100);
    sound->setLoudness(2000.0f);
    if (loop)
        sound->setLoop(true);
    return sound;
}

} // namespace

void loadTimeStopSounds() {
    TimeStopSounds& s = timeStopSounds;
    // The intro stands for all four sounds: after it fails to load, the next call loads the whole
    // set again.
    if (s.intro.isValid())
        return;
    s.intro = loadTimeStopSound("base/sound/weapons/time_stop/time_stop_intro.ogg", false);
    s.outro = loadTimeStopSound("base/sound/weapons/time_stop/time_stop_outro.ogg", false);
    s.loop = loadTimeStopSound("base/sound/weapons/time_stop/time_stop_loop.ogg", true);
    s.firstAuraKill = loadTimeStopSound("base/sound/weapons/time_stop/first_aura_kill.wav", false);
}

void releaseTimeStopSounds() {
    TimeStopSounds& s = timeStopSounds;
    for (Ref<SoundEffect>* sound : {&s.intro, &s.outro, &s.loop, &s.firstAuraKill}) {
        // A loaded sound is stopped before its reference is dropped; the emptied intro lets
        // loadTimeStopSounds load again.
        if (sound->isValid())
            (*sound)->cancel();
        sound->release();
    }
}

Matrix4 findTimeAgentPlacement(const Character& reference) {
    Matrix4 m = reference.getTransform();
    const float u1 = globalRandom.nextFloat();
    const float u2 = globalRandom.nextFloat();
    // For draws from 0 to 1, b runs from -60 to -15, which is in front of the reference. Two draws
    // of 0.5 give b = -37.5 and a first move of (0, 100, -37.5).
    const float b = 45.0f * u2 - 60.0f;
    translateInFrame(m, 60.0f * u1 - 30.0f, 100.0f, b);
    // The shifts walk round a square. With b = -37.5 and x starting at 0, the (x, z) offsets go
    // from (0, -37.5) to (75, -37.5), (75, 37.5), (0, 37.5) and back to (0, -37.5), so four
    // blocked tests end at the first candidate.
    const Vector4 shifts[4] = {{-2.0f * b, 0.0f, 0.0f, 0.0f},
                               {0.0f, 0.0f, -2.0f * b, 0.0f},
                               {2.0f * b, 0.0f, 0.0f, 0.0f},
                               {0.0f, 0.0f, 2.0f * b, 0.0f}};
    const Vector4 eye = reference.getEyePosition();
    for (int blocked = 0; blocked < 4; ++blocked) {
        NxRaycastHit hit;
        const Vector4 from(m.M[12], m.M[13], m.M[14], 1.0f);
        if (raycastClosestShape(hit, Ray(from, Vector4(0.0f, -1.0f, 0.0f, 0.0f)), groundGroups, NX_RAYCAST_IMPACT,
                                NX_ALL_SHAPES)) {
            const Vector4 ground(hit.worldImpact.x, hit.worldImpact.y, hit.worldImpact.z, 1.0f);
            const Vector4 start(ground.x, ground.y + sightLift, ground.z, 1.0f);
            const Vector4 toEye(eye.x - start.x, eye.y - start.y, eye.z - start.z, 0.0f);
            const Vector4 groundToEye(eye.x - ground.x, eye.y - ground.y, eye.z - ground.z, 0.0f);
            NxRaycastHit sight;
            // No hit means a clear line to the eye. The candidate is returned at its raised
            // height, not at the ground point, so the caller has to lower it.
            if (!raycastClosestShapeWithinNormalizing(sight, Ray(start, toEye), groundToEye.length(), sightGroups,
                                                      NX_RAYCAST_IMPACT, NX_ALL_SHAPES))
                return m;
        }
        const Vector4& s = shifts[blocked];
        translateInFrame(m, s.x, s.y, s.z);
    }
    return m;
}

void sendTimeAgentToward(Character& agent, Character& reference) {
    // A plain agent is not an NPC and skips this switch, but is still sent.
    if (auto* npc = dynamic_cast<NPC*>(&agent))
        npc->setActsInStoppedTime(true);
    sendTimeAgent(agent, reference);
}

void orderTimeAgentAttack(Character& agent, Character& target) {
    const Ref<AiBrain>& brain = agent.getBrain();
    // Leaving zombie mode here makes a repeated order do nothing while the agent stays in normal
    // mode, so its attack is not started afresh.
    if (brain.isNull() || brain->getMode() != brainZombie)
        return;
    brain->setMode(brainNormal);
    brain->startAction(actionAttack, AttackInit(target.getHandle(), false, true, true, false, unlimitedTime));
}

Ref<Character> spawnTimeAgent(Character& reference, const std::string& guy) {
    const Matrix4 at = findTimeAgentPlacement(reference);
    Ref<Character> agent;
    // A soldier with its body and brain; a description without a body still
    // gives a character that stands and can be hurt.
    Ref<NPC> soldier = NPC::create(at, guy);
    // A soldier without animation logic is deleted before the plain character takes its place.
    if (soldier.isValid() && soldier->getAnimLogic().isValid())
        agent = soldier;
    else if (soldier.isValid())
        soldier.deleteObject();
    if (agent.isNull())
        agent = makePlainAgent(guy, at);
    if (agent.isNull())
        return {};
    Vector4 p = agent->getPosition();
    // The agent is lowered before it enters the level and before the portal takes over its
    // position.
    agent->dropToGround(p);
    agent->setPosition(p);
    agent->addToLevel();
    sendTimeAgentToward(*agent, reference);
    if (const Level* level = currentLevelPointer(); level && level->levelFlag4)
        agent->description.maxArmor *= hardLevelArmourFactor;

    Ref<TimePortalObject> portal = TimePortalObject::create();
    // The agent is returned even when no portal could be made.
    if (portal.isValid()) {
        portal->setEnemy(true);
        portal->setPosition(agent->getPosition());
        portal->addToLevel();
        portal->setDeleteWhenClosed(true);
        portal->openFor(agentPortalTime);
    }
    return agent;
}

} // namespace zv
