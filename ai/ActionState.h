#pragma once
// Action states: what a brain does at the moment.
//
// A brain (ai/AiBrain.h) owns one action state object per ActionKind and
// runs one of them, the current action, at a time. The brain drives every
// transition; an action changes its own state only by asking the brain:
//
//     brain.startAction(actionLook, LookInit(...));    // stop current, start look
//     brain.pushAction(actionRetreat, RetreatInit(...)); // suspend current
//     brain.finishAction();   // from the action itself: resume or default
//
// Making an action current calls reset, init (with the parameter record),
// begin; resuming a suspended one calls reset and begin only, so it runs on
// with the parameters it had. Suspending calls end, leaving for good stop.
// The brain calls update at random moments within getUpdateInterval.
//
// Parameter records derive from ActionInit; each kind reads its own record
// type and takes its defaults (keeping the target) from a record of another
// type. Actions are written into saved games after their kind word, with the
// encodings of the save helpers below (timers as a running byte and the
// elapsed seconds, object references by name). Main thread only.

#include <cstdint>
#include <string>

#include "core/GameTimer.h"
#include "core/Ref.h"
#include "core/Vector.h"

namespace zv {

class AiBrain;
class FileReadStream;
class FileWriteStream;
class Object;
struct DamageInfo;

// The index of an action in its brain and its number in saved games.
enum ActionKind : std::uint32_t {
    actionGuard = 0,
    actionAttack = 1,
    actionReload = 2,
    actionRetreat = 3,
    actionSeek = 4,
    actionFormation = 5,
    actionFire = 6,
    actionGrenade = 7,
    actionMelee = 8,
    actionLook = 9,
    actionFollow = 10,
    actionWander = 11,
    actionTurret = 12,
    actionHide = 13,
    actionCower = 14,
};
inline constexpr std::uint32_t actionKindCount = 15;
// "guard", "attack", ... "cower"; null for a kind above 14.
const char* actionKindName(std::uint32_t kind);

// The parameters an action starts with. Records are built on the caller's
// stack and only read during init.
struct ActionInit {
    ActionInit() = default;
    explicit ActionInit(const Ref<Object>& t) : target(t) {}
    virtual ~ActionInit() = default;
    virtual bool isValid() const { return true; }
    Ref<Object> target;
};

// The record as the kind's own type, or that type's defaults with the given
// record's target when it is of another type.
template <class Record> Record recordOf(const ActionInit& init) {
    if (const auto* own = dynamic_cast<const Record*>(&init))
        return *own;
    Record fallback;
    fallback.target = init.target;
    return fallback;
}

class ActionState {
public:
    virtual ~ActionState() = default;
    virtual std::uint32_t getKind() const = 0;
    virtual void init(const ActionInit& init) { (void)init; }
    // Stops the body's seek and look (AiBrain::stopMoving).
    virtual void reset();
    virtual void begin() {}
    virtual void update() {}
    virtual void end() {}
    virtual void stop() { end(); }
    virtual float getUpdateInterval() const { return 0.0f; }
    // While an action answers false a grenade warning makes the brain push
    // a retreat.
    virtual bool ignoresFire() const { return true; }
    virtual void onDamage(const DamageInfo& report) { (void)report; }
    virtual void onTeamAlert(const DamageInfo& report) { (void)report; }
    virtual Ref<Object> getTarget() const { return {}; }
    virtual void drawDebug() {}
    virtual bool write(FileWriteStream& out) {
        (void)out;
        return true;
    }
    virtual bool read(FileReadStream& in) {
        (void)in;
        return true;
    }
    virtual std::string getDebugText() const { return {}; }

    const char* getName() const { return actionKindName(getKind()); }
    AiBrain* getBrain() const { return brain; }

    // Where the body's agent stands, and distances from it (flat: x and z).
    Vector4 getBodyPosition() const;
    float distanceSquared(const Vector4& point) const;
    float distance(const Vector4& point) const;
    float flatDistanceSquared(const Vector4& point) const;
    float flatDistance(const Vector4& point) const;
    bool isNear(const Vector4& point, float radius) const;
    // An NPC or the player that is alive.
    static bool isLivingCharacter(const Object* object);
    // Holds an object that is not a dead character.
    static bool isValidTarget(const Ref<Object>& target);
    // Line blocked and obstacle near, on the level's path grid; both false
    // without a grid.
    void testCover(const Vector4& point, bool& lineBlocked, bool& obstacleNear) const;
    // The second of testCover's answers alone.
    bool isObstacleNear(const Vector4& point) const;
    // The brain's vision sees the character (or object) from the body's eye
    // for its current stance.
    bool canSee(const Ref<Object>& character) const;
    // The stance to fire from at the target: 0 stand, 1 crouch, 2 prone, by
    // which stances see it and the profile's odds; -1 when none does.
    std::int32_t chooseFiringStance(const Ref<Object>& target) const;
    // A random point between the radii around the frame's translation, in
    // front of it with frontOnly; the height found again on the ground
    // unless keepHeight.
    Vector4 pickPointNear(const Matrix4& frame, float minRadius, float maxRadius, bool frontOnly,
                          bool keepHeight) const;
    // The reaction of an idle body to a due glance (the caller checked that
    // one is due): it takes the glance, flinches (always, or with odds 0.4),
    // turns to combat moves and a crouch, boosts its sight for 15 s, and
    // either runs for cover from a point beyond its sight (not in Strategy
    // mode) or looks at it for 5 s, the look pushed or started. True after
    // a cover run.
    bool reactToGlance(bool alwaysFlinch, bool push, float rangeBoost = 1.5f);

    // Saved-game encodings shared by every action.
    // A timer running as if started that many seconds ago. Early in a
    // session the start lies below the idle mark -1; the stop mark goes
    // below the start so that the timer still reads as running.
    static void startTimerAt(GameTimer& timer, float elapsed);
    static void writeTimer(FileWriteStream& out, const GameTimer& timer);
    static bool readTimer(FileReadStream& in, GameTimer& timer);
    static void writeVector(FileWriteStream& out, const Vector4& v);
    static bool readVector(FileReadStream& in, Vector4& v);
    // x, y and z only.
    static void writeVector3(FileWriteStream& out, const Vector4& v);
    static bool readVector3(FileReadStream& in, Vector4& v);
    // The object's name, zero-terminated; one zero byte for none. Read back
    // through the current level's names: an unknown name gives none.
    static void writeObjectRef(FileWriteStream& out, const Ref<Object>& object);
    static bool readObjectRef(FileReadStream& in, Ref<Object>& object);

    // Set by the factory; the brain outlives its actions.
    AiBrain* brain = nullptr;
    // Sub-state of actions with phases, and the phase whose entry steps ran.
    std::int16_t phase = -1;
    std::int16_t enteredPhase = -1;
};

// Makes an action of the class for a brain, as every factory does.
template <class Action> Ref<ActionState> makeAction(AiBrain* brain) {
    Ref<ActionState> action(new Action);
    action->brain = brain;
    return action;
}

} // namespace zv
