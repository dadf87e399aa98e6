#pragma once
// AI brains: the decision layer between a character's senses and its body.
//
// A thinking character owns one zv::AiBrain through a counted handle
// (Character::brain). The brain owns one action state of each of the fifteen
// kinds (ai/Actions.h) and runs one of them, the current action, on a
// randomised schedule; interrupted actions wait on a stack and resume when
// the interrupting one finishes. It owns the receivers of what the body
// hears (ai/Receivers.h), a fear value, the glance point, the attacker and
// enemy it remembers, and the body's mode, gait, move style and voice bark.
//
//     zv::Ref<zv::AiBrain> brain = zv::AiBrain::create(character);   // active, guarding
//     brain->setConfig(zv::openAiConfigFile("base/ai/soldier.aiconf", true));
//     brain->pushAction(zv::actionLook, zv::LookInit(...));
//     ...
//     zv::updateBrains(dt);   // the world frame, once per frame
//
// Active brains sit in one global list, which the world frame ticks once
// per frame (not during a time battle). A tick: wait while a blocking
// animation plays, the pause countdown, the heard noise, the passing bullet,
// the grenade warning, fear, the current action's update when due, then the
// bark and the body animation. Brains move bodies only through their agents
// (ai/AiEntity.h). Saved games carry the event queue, the actions and the
// mode (writeState); timers, memories and receivers start fresh.
//
// Main thread only; the list may change during updateBrains (an action that
// kills a character switches its brain off).

#include <cstdint>
#include <string>
#include <vector>

#include "ai/ActionState.h"
#include "ai/AiConfig.h"
#include "ai/AiEntity.h"
#include "ai/ObjectFinder.h"
#include "ai/Receivers.h"
#include "ai/VisionSensor.h"
#include "character/DamageInfo.h"
#include "core/GameTimer.h"
#include "core/Ref.h"
#include "weapon/NPCWeapon.h"
#include "world/EventHandler.h"

namespace zv {

class AnimatedCharacter;
struct AnimState;
class NPC;
class Object;
class PathFinder;
struct SoldierBody;

// Behaviour modes; the names are those of the debug display.
enum BrainMode : std::uint16_t {
    brainNormal = 0,
    brainZombie = 1,   // acts only on orders: no hearing, fear or attacks of its own
    brainStrategy = 2, // stays put: never flees a grenade
    brainCoward = 3,
    brainWarden = 4, // a guard; back to normal when hurt
    brainDefensive = 5,
    brainAggressive = 6,
};
const char* brainModeName(std::uint16_t mode);

// Move styles: the animation family of movement and the debug colour.
enum MoveStyle : std::uint16_t { moveNormal = 0, moveFormation = 1, moveCombat = 2, movePanic = 3 };
enum Gait : std::uint16_t { gaitStop = 0, gaitWalk = 1, gaitJog = 2, gaitRun = 3 };
enum BarkCode : std::uint16_t {
    barkNone = 0,
    barkSighting = 1,
    barkReload = 2,
    barkRetreat = 3,
    barkGrunt = 4,
    barkGrenade = 5,
};
// Action flags.
inline constexpr std::uint16_t actionFlagAiming = 1;
inline constexpr std::uint16_t actionFlagAimLeft = 2;
inline constexpr std::uint16_t actionFlagAimRight = 4;

class AiBrain;

// What a dying character tells its teammates: the killing blow (its kind,
// where it came from, where it struck, the attacker), how much it should
// frighten them (0.3 a body hit, 1 a head shot, 0 a limb), the dead
// character's team mask and whether it was an officer.
struct AlertReport : DamageInfo {
    float weight = 0.0f;
    std::uint16_t team = 0;
    std::uint8_t officer = 0;
};

// How frightened the body is: teammates' deaths and the gunfire level.
struct FearModel {
    // A teammate's death: weighs (weight + 1) by the distance to where it
    // was struck, halved at 20 units.
    void addReport(const AlertReport& report);
    // deathSum decays; fear = deathSum c1 + c0 × the gunfire level.
    void update(float dt);
    AiBrain* brain = nullptr;
    float deathSum = 0.0f;
    std::uint32_t reportCount = 0;
    float fear = 0.0f;
};

// The brain's current action: its handle, and the action's address kept
// beside it. Every tick asks the action about itself; through the address
// it reaches the action without first reading the handle's count block, a
// wait of its own in a crowd whose brains no longer fit the cache. The
// handle keeps the action alive, and no handle of an action deletes it
// from under the others.
class CurrentAction {
public:
    CurrentAction& operator=(const Ref<ActionState>& action) {
        handle = action;
        address = handle.get();
        return *this;
    }
    bool isValid() const { return address != nullptr; }
    bool isNull() const { return address == nullptr; }
    ActionState* get() const { return address; }
    ActionState* operator->() const { return address; }
    operator const Ref<ActionState>&() const { return handle; }

private:
    Ref<ActionState> handle;
    ActionState* address = nullptr;
};

class AiBrain : public EventHandler {
public:
    explicit AiBrain(AnimatedCharacter* owner);
    ~AiBrain() override;

    // A guarding brain for the character, in the list and thinking; null
    // when its actions cannot be made.
    static Ref<AiBrain> create(AnimatedCharacter* owner);

    // ---- virtual operations ----
    virtual void setConfig(const Ref<AiConfig>& profile);
    // The gesture of an action code; none in the base.
    virtual AnimState* playActionAnimation(std::uint16_t code);
    // A blow the body survived: the attacker becomes the known enemy and
    // the brain engages it.
    virtual void onDamage(const DamageInfo& damage);
    // A civilian cowers (from the nearest enemy when no target is given);
    // a profile that attacks only when provoked attacks with odds 0.7.
    // Friends join with joinChance each.
    virtual void engage(const Ref<Object>& target, float joinChance);
    // The body died: the NPCs of the team sensor's friends hear of it
    // (within 13 units for a melee blow) and glance at its origin.
    virtual void alertTeam(const AlertReport& report);
    // A teammate died: remember the attacker when the blow came from within
    // 50 units, fear, tell the action, and engage when the teams match.
    virtual void onTeamAlert(const AlertReport& report);
    // Every NPC friend learns of the enemy (unconfirmed).
    virtual void shareEnemy(const Ref<Object>& enemy);
    // Every NPC friend glances at the point; then the follow alarm.
    virtual void glanceTeam(const Vector4& point);
    virtual void speakBark() {}
    virtual void updateAnimation(float dt) { (void)dt; }

    // ---- construction, list and frame ----
    bool createActions();
    void setActive(bool on);
    bool isActive() const { return active; }
    // One tick; false when inactive or waiting for an animation.
    bool update(float dt);
    // Asks the memory for what the next tick reads first. In a crowd the
    // brains' records have left the cache by the next frame, and a tick is
    // too short to hide the wait: the pass asks for the brains ahead of the
    // one ticking.
    void prefetchTick() const;

    // ---- actions ----
    Ref<ActionState> getActionState(std::uint32_t kind) const;
    Ref<ActionState> getCurrentAction() const { return currentAction; }
    void setDefaultAction(const Ref<ActionState>& action) { defaultAction = action; }
    // Makes the action current: reset, (validity check), init, begin, a
    // fresh schedule.
    void setAction(const Ref<ActionState>& action, const ActionInit& init);
    // Stops the current action and makes another current.
    void switchAction(const Ref<ActionState>& action, const ActionInit& init);
    void startAction(std::uint32_t kind, const ActionInit& init);
    // Suspends the current action (end) and makes another current.
    void interruptAction(const Ref<ActionState>& action, const ActionInit& init);
    void pushAction(std::uint32_t kind, const ActionInit& init);
    // The current action is done: the last suspended one resumes (reset,
    // begin), else the default action.
    void finishAction();
    // Stops every suspended action and starts the default one; the current
    // action gets no stop.
    void clearActions();
    Ref<Object> getActionTarget() const;
    // Tells the eyes' sight index whom the current action aims at
    // (zv::reportAimedTarget): a change of action, a blow, a teammate's
    // alert, a loaded game and every tick end with it.
    void reportActionTarget();
    const std::vector<Ref<ActionState>>& getSuspendedActions() const { return suspendedActions; }

    // ---- perception and memory ----
    // A living character that hurt the body; false for anything else.
    bool noteAttacker(const Ref<Object>& character);
    bool noteSighting(const Ref<Object>& object);
    // A character not on the brain's team becomes the known enemy.
    void noteEnemy(const Ref<Object>& object, bool confirmed);
    void forgetTargets();
    // The character to fight: an attacker within the near distance, a
    // confirmed enemy, any attacker, any enemy; null for a civilian. Scans
    // with the vision sensor (scanArgument is its force flag).
    Ref<Object> chooseTarget(float scanArgument);
    // The action states' way to the virtual shareEnemy.
    void shareEnemyWith(const Ref<Object>& enemy) {
        const Ref<Object> copy = enemy;
        shareEnemy(copy);
    }
    void glance(const Vector4& point, bool force);
    bool isGlanceDue();
    Vector4 takeGlance();
    // Danger reported: the follow action's alarm runs.
    void alertFollow();

    // ---- body operations used by the actions ----
    void seekTo(const Vector4& point, int allowDirect, float tolerance);
    void moveToObject(const Ref<Object>& target, int allowDirect);
    void stopMoving();
    void setStance(int stance);
    void setFireTarget(const Ref<Object>& target);
    // The body's stance: 0 stand, 1 crouch, 2 prone.
    int getStance() const;
    // The body's weapons; empty when it holds none.
    Ref<NPCWeapon> getWeapon() const;
    Ref<NPCWeapon> getSecondaryWeapon() const;
    // The character the body is fighting hand to hand (the soldier brain
    // reads it).
    void storeMeleeTarget(const Ref<Object>& target) { meleeTarget = target; }
    const Ref<Object>& getMeleeTarget() const { return meleeTarget; }
    const Ref<Object>& getFireTarget() const { return fireTarget; }
    // The grenade in the hand, its throw at the target and the mark of a
    // melee blow: the body's side of the grenade and melee actions.
    void showGrenadeProp();
    void throwGrenade(const Ref<Object>& target);
    void startMeleeStrike();
    void lookAtPoint(const Vector4& point);
    void lookAt(const Ref<Object>& object);
    void setTurnRate(float degreesPerSecond);
    void setMaxSpeed(float speed);
    // The facing axis within about 25 degrees of the point.
    bool isFacing(const Vector4& point) const;
    bool isFacingTarget(const Ref<Object>& object) const;
    // The brain thinks again once the state has stopped playing.
    void waitForAnimation(AnimState* state, bool stopAgent);
    bool isAnimPlaying(const AnimState* state) const;
    bool isAnimStopped(const AnimState* state) const { return !isAnimPlaying(state); }

    // ---- plain accessors ----
    AnimatedCharacter* getNpc() const { return owner; }
    // The owner as a non-player character; null for another kind of body.
    NPC* getNpcBody() const { return npcBody; }
    // The soldier brain's body record; null for a brain that keeps none.
    SoldierBody* getBodyRecord() const { return bodyRecord; }
    void setPause(float seconds) { pauseTime = seconds; }
    float getPause() const { return pauseTime; }
    const Ref<AiEntity>& getAgent() const { return entity; }
    const Ref<AiConfig>& getConfig() const { return config; }
    std::uint16_t getMode() const { return mode; }
    void setMode(std::uint16_t m) { mode = m; }
    void resetMode() { mode = brainNormal; }
    std::uint16_t getMoveStyle() const { return moveStyle; }
    void setMoveStyle(std::uint16_t style) { moveStyle = style; }
    std::uint16_t getActionFlags() const { return actionFlags; }
    void setActionFlags(std::uint16_t bits) { actionFlags = static_cast<std::uint16_t>(actionFlags | bits); }
    void clearActionFlags(std::uint16_t bits) {
        actionFlags = static_cast<std::uint16_t>(actionFlags & ~bits);
    }
    std::uint16_t getGait() const { return gait; }
    void setGait(std::uint16_t g) { gait = g; }
    std::uint16_t getPendingBark() const { return pendingBark; }
    void setPendingBark(std::uint16_t bark) { pendingBark = bark; }
    void setCivilian(bool on) { civilian = on; }
    bool isCivilian() const { return civilian; }
    float getTemperament() const { return temperament; }
    float lerpByTemperament(float a, float b) const { return a + (b - a) * temperament; }
    // variantSeed mod n; 0 when there are no variants.
    std::uint16_t pickVariant(std::uint16_t n) const;
    SoundReceiver& getSoundReceiver() { return soundReceiver; }
    FireReceiver& getFireReceiver() { return fireReceiver; }
    FearModel& getFear() { return fear; }
    TurretSensor& getTurretSensor() { return turretSensor; }
    TeamSensor& getTeamSensor() { return teamSensor; }
    VisionSensor& getVision() { return vision; }
    float getAttackMemoryTime() const { return attackMemoryTime; }

    // ---- formation target ----
    void setFormationTarget(const Ref<Object>& object, float radius, int pace);
    void clearFormationTarget() { formationTarget.release(); }
    // The saved target's name looked up in the level; the name's length.
    std::size_t resolveFormationTarget();
    // An idle brain seeks its formation target again.
    bool seekFormationTarget();

    // ---- saved games and debugging ----
    bool writeState(FileWriteStream& out);
    bool readState(FileReadStream& in);
    void writeAction(FileWriteStream& out, const Ref<ActionState>& action);
    void readAction(FileReadStream& in, Ref<ActionState>& action);
    std::string drawDebugNames() const;
    void drawDebug(bool withAnimation);

    // Fields, in the order the brain keeps them.
    bool active = false;
    AnimatedCharacter* owner = nullptr;
    // What the owner and the brain are, worked out once: a brain keeps its
    // owner for life, and the body questions of every tick ask no object
    // for its type.
    NPC* npcBody = nullptr;
    SoldierBody* bodyRecord = nullptr;
    Ref<AiEntity> entity;
    Ref<AiConfig> config;
    GameTimer updateTimer;
    float pauseTime = -1.0f;
    std::uint16_t mode = brainNormal;
    std::uint16_t moveStyle = moveNormal;
    std::uint16_t actionFlags = 0;
    std::uint16_t gait = gaitStop;
    std::uint16_t pendingBark = barkNone;
    AnimState* waitState = nullptr;
    bool waitStopsAgent = false;
    bool civilian = false;
    Ref<Object> attacker;
    GameTimer attackerTimer;
    float attackMemoryTime = 10.0f;
    Ref<Object> enemy;
    GameTimer enemyTimer;
    bool enemyConfirmed = false;
    Ref<Object> meleeTarget;
    Vector4 glancePoint;
    GameTimer glanceTimer;
    float temperament = 0.0f;
    std::uint32_t variantSeed = 0;
    Ref<Object> fireTarget;
    // Until the non-player character holds them: the body's stance, its
    // two weapons and the count of melee blows it started.
    std::int32_t heldStance = 0;
    Ref<NPCWeapon> bodyWeapons[2];
    std::uint32_t meleeStrikes = 0;
    std::vector<Ref<ActionState>> suspendedActions;
    Ref<ActionState> actions[actionKindCount];
    Ref<ActionState> defaultAction;
    CurrentAction currentAction;
    // The target last reported to the sight index.
    const Object* reportedTarget = nullptr;
    std::string formationName;
    Ref<Object> formationTarget;
    std::int32_t formationPace = 1;
    float formationRadius = 0.0f;
    float animSpeedScale = 1.0f;
    TurretSensor turretSensor;
    TeamSensor teamSensor;
    VisionSensor vision;
    SoundReceiver soundReceiver;
    FireReceiver fireReceiver;
    FearModel fear;
};

// The active brains, in the order they joined; the list does not own them.
const std::vector<AiBrain*>& getBrainList();
void registerBrain(AiBrain* brain);
void unregisterBrain(AiBrain* brain);
// Empties the list (level unload).
void freeBrainList();
// Ticks every listed brain once, in list order.
void updateBrains(float dt);
// The debug text of every brain and the current actions' drawings
// ("ai.debug" with "ai.debug.brain").
void drawBrainsDebug(bool withAnimation);
// The character an event means: an NPC or the player itself, else one of
// the object's targets (a trigger's collected targets) picked at random.
Ref<Object> resolveCharacter(const Ref<Object>& object);

// Console variables of the brains.
struct AiBrainSettings {
    float scheduleTime = 0.5f; // "ai.scheduletime": spread of a new brain's first update
    bool debugNames = true;    // "ai.debug.names"
    float deathDecay = -0.1f;  // "ai.test.deathdecay"
    float fearC0 = 1.5f;       // "ai.test.c0"
    float fearC1 = 1.0f;       // "ai.test.c1"
};
extern AiBrainSettings aiBrainSettings;

// The brain's profile; the defaults for a brain without one.
const AiConfig& profileOf(const AiBrain& brain);
// The current level's path grid; null without a level or a grid.
PathFinder* levelPathFinder();

} // namespace zv
