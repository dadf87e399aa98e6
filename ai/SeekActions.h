#pragma once
// The actions that move a body while nothing is being fought.
//
// zv::SeekAction walks or runs to a point or to an object (a point at random
// within a radius of it), choosing the point again when the object moves on,
// and watches for enemies on the way; zv::WanderAction strolls between
// random points around an anchor and waits between them; zv::FollowAction
// keeps the body near a leader (a squad leader or the player), calls out to
// the player and warps the body to the leader when it falls far behind.
// All three break off into an attack when the brain picks an enemy.
//
//     brain.startAction(zv::actionSeek, zv::SeekInit(point, 0.0f, false, true));
//     static_cast<zv::SeekAction&>(*brain.getActionState(zv::actionSeek)).setPace(zv::gaitRun);

#include <cstdint>
#include <string>

#include "ai/ActionFlags.h"
#include "ai/ActionInits.h"
#include "ai/ActionState.h"
#include "core/GameTimer.h"

namespace zv {

class Character;

class SeekAction : public ActionState {
public:
    // A seek starts in its choosing phase.
    SeekAction() { phase = 0; }
    static Ref<ActionState> create(AiBrain* brain) { return makeAction<SeekAction>(brain); }
    std::uint32_t getKind() const override { return actionSeek; }
    void init(const ActionInit& init) override;
    // The body keeps moving.
    void reset() override {}
    void begin() override;
    void update() override;
    void end() override;
    float getUpdateInterval() const override { return 0.2f; }
    bool write(FileWriteStream& out) override;
    bool read(FileReadStream& in) override;
    std::string getDebugText() const override;

    // 0 and 1 walk, 2 jogs, 3 runs, anything else walks.
    void setPace(int value);
    void setReactsToGlances(bool on) { reactsToGlances = flagByte(on); }

    // A point around the target, or the seek's own point; false when the
    // target was lost.
    bool computeDestination();
    // Enemies and glances on the way; true when it started another action
    // (this update then ends).
    bool watch();
    // Knocks over the non-friends right in front of a moving body.
    void trample();
    // The next hint of a hint chain; none when the target is no hint.
    Ref<Object> nextHint();
    bool advanceToNextHint();

    Ref<Object> target;
    Vector4 destination;
    Vector4 offset;
    float radius = 0.0f;
    std::uint16_t pace = 1;
    std::uint8_t hasTarget = 0;
    std::uint8_t hesitate = 1;
    std::uint8_t fireOnTheMove = 0;
    std::uint8_t reactsToGlances = 1;
    GameTimer fireTimer;
    float fireInterval = 0.0f;
    // After a run for cover the seek stands still this long.
    GameTimer holdTimer;
    float holdTime = unlimitedTime;
};

// Console variables of the follow action, bound on first use.
struct SquadSettings {
    float moveThreshold = 15.0f;  // "ai.squad.move-threshold": outer radius of the follow ring
    float regroupRadius = 30.0f;  // "ai.squad.regroup-radius"
    float warpDistance = 125.0f;  // "ai.squad.warp-dist": 0 or less never warps
    float sneakTime = 20.0f;      // "ai.squad.sneaktime": seconds the alarm runs
};
extern SquadSettings squadSettings;
void bindSquadVariables();

class FollowAction : public ActionState {
public:
    static Ref<ActionState> create(AiBrain* brain) { return makeAction<FollowAction>(brain); }
    std::uint32_t getKind() const override { return actionFollow; }
    void init(const ActionInit& init) override;
    void begin() override;
    void update() override;
    void end() override;
    // Ends, and the player no longer counts this body among its followers.
    void stop() override;
    void drawDebug() override;
    // A character follows while its follow action holds a leader.
    Ref<Object> getTarget() const override { return leader; }
    bool write(FileWriteStream& out) override;
    bool read(FileReadStream& in) override;
    std::string getDebugText() const override;

    // A new follow point when the leader left the old one; the warp when
    // the body fell too far behind.
    void keepUp();
    void warpToLeader();
    // Danger reported: the alarm runs (AiBrain::alertFollow).
    void restartAlarm() { alarmTimer.start(); }

    Ref<Object> leader;
    Vector4 followPoint;
    GameTimer callOutTimer;
    GameTimer alarmTimer;
};

class WanderAction : public ActionState {
public:
    static Ref<ActionState> create(AiBrain* brain) { return makeAction<WanderAction>(brain); }
    std::uint32_t getKind() const override { return actionWander; }
    void init(const ActionInit& init) override;
    void begin() override;
    void update() override;
    void end() override;
    void onDamage(const DamageInfo& report) override;
    float getUpdateInterval() const override { return 1.5f; }
    bool write(FileWriteStream& out) override;
    bool read(FileReadStream& in) override;

    // The farthest point the body can walk to toward one of ten points on
    // the wander circle; a random point of the wander disc off the grid.
    Vector4 pickGoal();

    Ref<Object> anchor;
    Vector4 centre;
    Vector4 goal;
    float radius = 5.0f;
    GameTimer waitTimer;
    std::uint16_t gait = 1;
    float minWait = 3.0f;
    float maxWait = 10.0f;
};

// A non-player character whose follow action has a leader.
bool isFollowing(const Object& character);

// A time agent that has arrived: its brain only follows orders and it seeks
// the reference (the player) before the attack order comes.
void sendTimeAgent(Character& agent, Character& reference);

} // namespace zv
