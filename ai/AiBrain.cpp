/*
 * Runs the decision tick of each active character brain and keeps the global list of them.
 * updateBrains walks that list; each tick turns heard noise, passing bullets and grenade warnings
 * into glances, engagements or a pushed retreat, and then updates the current action if its
 * randomised interval has passed. Action changes all pass through currentAction and the suspended
 * stack, and since an action's own calls may change both, a local handle keeps the running one
 * alive. setActive ties the active flag to membership of the list, and reportActionTarget tells
 * the sight index when the aimed-at target changes.
 */
#include "ai/AiBrain.h"

#include <algorithm>
#include <cmath>

#include "ai/ActionInits.h"
#include "ai/Actions.h"
#include "anim/AnimLogic.h"
#include "character/AnimatedCharacter.h"
#include "character/NPC.h"
#include "core/Clock.h"
#include "core/ConsoleVariable.h"
#include "core/LogChannel.h"
#include "core/Random.h"
#include "core/Stream.h"
#include "world/Level.h"
#include "world/TriggerObject.h"

namespace zv {

AiBrainSettings aiBrainSettings;

namespace {

// Plain addresses without ownership, so a brain has to leave the list before it is destroyed; the
// destructor sees to that while the active flag is set.
std::vector<AiBrain*> brainList;
// A full list grows by this many places.
constexpr std::size_t brainListGrowth = 64;

constexpr ObjectKind triggerKind = 18;
// Picks among an event's targets before giving up.
constexpr int characterPicks = 30;

// Asks the memory for the bytes ahead of their use, a cache line at a time.
void prefetchBytes(const void* at, std::size_t bytes) {
    constexpr std::size_t cacheLine = 64;
    for (std::size_t offset = 0; offset < bytes; offset += cacheLine)
        __builtin_prefetch(static_cast<const char*>(at) + offset);
}

// The profile a brain without one reads.
const AiConfig& defaultProfile() {
    // Built on first use and kept until the program ends, so callers may hold the returned
    // reference.
    static const AiConfig profile;
    return profile;
}

} // namespace

// The table follows the order of BrainMode, so a new mode needs its name at the same index. Values
// past the last mode, such as 7, read as "Normal".
const char* brainModeName(std::uint16_t mode) {
    static constexpr const char* names[] = {"Normal", "Zombie",    "Strategy",  "Coward",
                                            "Warden", "Defensive", "Aggressive"};
    return mode <= brainAggressive ? names[mode] : names[0];
}

// ---- the list ----

const std::vector<AiBrain*>& getBrainList() {
    return brainList;
}

// Capacity goes 0, 64, 128 and so on instead of by the vector's own growth rule. There is no check
// for duplicates here; setActive avoids them by returning early when the flag already matches.
void registerBrain(AiBrain* brain) {
    if (brainList.size() == brainList.capacity())
        brainList.reserve(brainList.capacity() + brainListGrowth);
    brainList.push_back(brain);
}

// Erasing keeps the order of the remaining brains, which the running pass in updateBrains depends
// on. A brain that is not listed is ignored, and the storage is given back when the last one
// leaves.
void unregisterBrain(AiBrain* brain) {
    auto it = std::find(brainList.begin(), brainList.end(), brain);
    if (it == brainList.end())
        return;
    brainList.erase(it);
    if (brainList.empty())
        std::vector<AiBrain*>().swap(brainList);
}

// Clears each flag directly instead of through setActive, which would erase from the list being
// walked. With the flag off, a later destructor does not look for its brain here.
void freeBrainList() {
    for (AiBrain* brain : brainList)
        brain->active = false;
    std::vector<AiBrain*>().swap(brainList);
}

void updateBrains(float dt) {
    // A brain switched off during the pass leaves the list at once and the
    // later ones move down; the pass never reads past the current end.
    const std::size_t count = brainList.size();
    // Stays in scope until the loop is done, so one pass object spans the ticks of all the brains.
    const SightIndexPass sight;
    // The count is taken before the loop, so growth does not lengthen the pass: with 10 brains at
    // the start and none leaving, one appended at index 10 gets its first tick next frame.
    for (std::size_t i = 0; i < count && i < brainList.size(); ++i) {
        // The record is requested two places ahead because prefetchTick, one place ahead, has to
        // read the action and owner addresses out of it. At i = 0 brain 2's record is requested;
        // at i = 1 that record supplies the addresses to fetch.
        if (i + 2 < brainList.size())
            prefetchBytes(brainList[i + 2], sizeof(AiBrain));
        if (i + 1 < brainList.size())
            brainList[i + 1]->prefetchTick();
        brainList[i]->update(dt);
    }
}

// ---- construction ----

AiBrain::AiBrain(AnimatedCharacter* body) : owner(body), npcBody(dynamic_cast<NPC*>(body)) {
    fear.brain = this;
    vision.setOwner(owner);
    turretSensor.getFilter().center = owner;
    if (owner)
        entity = owner->getAiEntity();
    soundReceiver.owner = owner;
    fireReceiver.owner = owner;
    // The seed joins the upper 16 bits of two generator steps. It is drawn once, so a brain's
    // variant choices stay the same for its lifetime.
    const std::uint32_t high = globalRandom.step() >> 16;
    const std::uint32_t low = globalRandom.step() >> 16;
    variantSeed = (high << 16) | low;
    temperament = globalRandom.nextFloat();
    // The static initialiser makes the binding happen once, with the first brain, however many
    // follow.
    static const bool bound = [] {
        bindConsoleVariable("ai.scheduletime", &aiBrainSettings.scheduleTime);
        return true;
    }();
    (void)bound;
    // Dating the start back by a random part of scheduleTime keeps brains created in the same
    // frame from updating together. With 0.5 s the timer begins up to half a second old.
    updateTimer.startTime =
        static_cast<float>(getGameTime()) - globalRandom.nextFloat() * aiBrainSettings.scheduleTime;
    updateTimer.stopTime = -1.0f;
}

// The list holds a bare address, so an active brain must be taken out here. Reporting null as the
// new target then withdraws what this brain last told the sight index.
AiBrain::~AiBrain() {
    if (active)
        unregisterBrain(this);
    reportAimedTarget(owner, reportedTarget, nullptr);
}

// The actions must exist before setActive, which begins the default one. If one cannot be made,
// the brain is dropped before it ever enters the list.
Ref<AiBrain> AiBrain::create(AnimatedCharacter* owner) {
    Ref<AiBrain> brain(new AiBrain(owner));
    if (!brain->createActions())
        return {};
    brain->resolveFormationTarget();
    brain->setActive(true);
    return brain;
}

// Each action is filed under the kind it reports, not its place in the factory table, so the order
// of the factories does not matter. The range check protects the array index.
bool AiBrain::createActions() {
    for (ActionFactory make : actionFactories) {
        Ref<ActionState> action = make(this);
        if (action.isNull() || action->getKind() >= actionKindCount)
            return false;
        actions[action->getKind()] = action;
    }
    defaultAction = actions[actionGuard];
    // The sensor skips its own body.
    teamSensor.getFilter().center = owner;
    return true;
}

// A null profile is stored as null, yet the sensors and the turn rate still receive the default
// values. These are set here only, so a profile edited later has to be passed in again to reach
// them.
void AiBrain::setConfig(const Ref<AiConfig>& profile) {
    config = profile;
    const AiConfig& p = profile.isValid() ? *profile : defaultProfile();
    attackMemoryTime = p.AttackMemoryTime;
    vision.setFov(p.VisionFOV);
    vision.setDistance(p.VisionDistance);
    vision.setNearDistance(p.VisionNearDistance);
    teamSensor.getFilter().range = p.FriendRadius;
    if (entity.isValid())
        entity->setLookTurnRate(p.MoveTurnSpeed);
}

// Null is a valid answer for waitForAnimation too: update then finds no state to wait for and
// carries on.
AnimState* AiBrain::playActionAnimation(std::uint16_t code) {
    (void)code;
    return nullptr;
}

void AiBrain::setActive(bool on) {
    if (active == on)
        return;
    active = on;
    if (on)
        registerBrain(this);
    else
        unregisterBrain(this);
    // Only a brain without a current action starts the default one; a brain switched off and on
    // again keeps the action it had. No init is passed on this path, just reset and begin.
    if (on && currentAction.isNull() && defaultAction.isValid()) {
        currentAction = defaultAction;
        currentAction->reset();
        currentAction->begin();
    }
    reportActionTarget();
}

// ---- actions ----

Ref<ActionState> AiBrain::getActionState(std::uint32_t kind) const {
    // An unknown kind gives null, which switchAction and interruptAction both ignore, so a bad
    // kind leaves the current action running.
    return kind < actionKindCount ? actions[kind] : Ref<ActionState>();
}

// Does not stop or end the previous action; switchAction and interruptAction do that first. A null
// action leaves the brain with none.
void AiBrain::setAction(const Ref<ActionState>& action, const ActionInit& init) {
    currentAction = action;
    if (currentAction.isNull())
        return;
    // Held for the calls below: they may make another action current.
    const Ref<ActionState> held = currentAction;
    held->reset();
    // An invalid init is logged but still handed to the action, so init must cope with one.
    if (!init.isValid())
        errorLog.write("", "AI ERROR: invalid ActionInit for state ", held->getName(), "\n");
    held->init(init);
    held->begin();
    const float interval = held->getUpdateInterval();
    // The first update comes after a random part of the interval: with 1.5 s and a draw of 0.4 the
    // timer starts 0.6 s old and the update falls due 0.9 s later.
    updateTimer.startTime = static_cast<float>(getGameTime()) - globalRandom.nextFloat() * interval;
    updateTimer.stopTime = -1.0f;
    reportActionTarget();
}

void AiBrain::switchAction(const Ref<ActionState>& action, const ActionInit& init) {
    if (action.isNull() || !active)
        return;
    if (currentAction.isValid()) {
        // The extra handle keeps the action alive through its own stop, which may replace
        // currentAction.
        const Ref<ActionState> old = currentAction;
        old->stop();
    }
    setAction(action, init);
}

void AiBrain::startAction(std::uint32_t kind, const ActionInit& init) {
    switchAction(getActionState(kind), init);
}

// The old action gets end instead of stop because it is to resume later. It goes on top of the
// stack, so nested interruptions unwind last in, first out.
void AiBrain::interruptAction(const Ref<ActionState>& action, const ActionInit& init) {
    if (action.isNull() || !active)
        return;
    if (currentAction.isValid()) {
        const Ref<ActionState> old = currentAction;
        old->end();
        suspendedActions.push_back(old);
    }
    setAction(action, init);
}

void AiBrain::pushAction(std::uint32_t kind, const ActionInit& init) {
    interruptAction(getActionState(kind), init);
}

// With look pushed over guard and retreat over look, the first finish resumes look and the second
// guard. The resumed action gets reset and begin but no init, so whatever it needs from its first
// init must survive reset. The update timer is left running.
void AiBrain::finishAction() {
    if (!active)
        return;
    const Ref<ActionState> old = currentAction;
    if (old.isValid())
        old->stop();
    if (!suspendedActions.empty() && suspendedActions.back().isValid()) {
        currentAction = suspendedActions.back();
        suspendedActions.pop_back();
    } else {
        currentAction = defaultAction;
    }
    if (currentAction.isNull()) {
        reportActionTarget();
        return;
    }
    const Ref<ActionState> resumed = currentAction;
    resumed->reset();
    resumed->begin();
    reportActionTarget();
}

void AiBrain::clearActions() {
    // Stopping may reach back into the brain; the stack is emptied first.
    std::vector<Ref<ActionState>> suspended;
    // After the swap, a stop that calls finishAction finds an empty stack and cannot resume an
    // action being cleared. The local vector holds the handles meanwhile.
    suspended.swap(suspendedActions);
    for (const Ref<ActionState>& action : suspended)
        if (action.isValid())
            action->stop();
    setAction(defaultAction, ActionInit());
}

Ref<Object> AiBrain::getActionTarget() const {
    return currentAction.isValid() ? currentAction->getTarget() : Ref<Object>();
}

void AiBrain::reportActionTarget() {
    const Object* target = getActionTarget().get();
    // Most calls come from ticks where nothing changed, and this comparison makes them cheap.
    if (target == reportedTarget)
        return;
    reportAimedTarget(owner, reportedTarget, target);
    reportedTarget = target;
}

// ---- perception ----

void AiBrain::glance(const Vector4& point, bool force) {
    // A stored point near the origin in x and z counts as none; height is not looked at. A stored
    // (3, 0, 4) gives 25, so an unforced glance is refused and the earlier point stays.
    if (!force && glancePoint.x * glancePoint.x + glancePoint.z * glancePoint.z >= 0.1f)
        return;
    glancePoint = point;
    glanceTimer.start();
}

// The reaction is delayed by up to half a second according to temperament: 0.6 gives 0.3 s. A
// glance nobody took within 5 s is dropped as stale.
bool AiBrain::isGlanceDue() {
    if (!glanceTimer.isRunning())
        return false;
    const float age = glanceTimer.elapsed();
    if (age > 5.0f) {
        glancePoint = Vector4();
        glanceTimer = GameTimer();
        return false;
    }
    return age >= 0.5f * temperament;
}

Vector4 AiBrain::takeGlance() {
    glanceTimer = GameTimer();
    return glancePoint;
}

void AiBrain::alertFollow() {
    if (auto* follow = dynamic_cast<FollowAction*>(actions[actionFollow].get()))
        follow->restartAlarm();
}

void FearModel::update(float dt) {
    static const bool bound = [] {
        bindConsoleVariable("ai.test.deathdecay", &aiBrainSettings.deathDecay);
        bindConsoleVariable("ai.test.c0", &aiBrainSettings.fearC0);
        bindConsoleVariable("ai.test.c1", &aiBrainSettings.fearC1);
        return true;
    }();
    (void)bound;
    // The exponential makes the decay independent of frame rate: two steps of 0.05 s equal one of
    // 0.1 s. At the default -0.1 the sum falls to about 37% in 10 s. With the default factors, a
    // sum of 2 and a gunfire level of 0.4 give a fear of 2.6.
    deathSum *= std::exp(aiBrainSettings.deathDecay * dt);
    const float gunfire = brain ? brain->getFireReceiver().getLevel() : 0.0f;
    fear = deathSum * aiBrainSettings.fearC1 + aiBrainSettings.fearC0 * gunfire;
}

// ---- the tick ----

void AiBrain::prefetchTick() const {
    // The current action's record and the head of the body: the tick reads
    // both whether or not the action is due.
    constexpr std::size_t actionBytes = 256, bodyBytes = 512;
    if (currentAction.isValid())
        prefetchBytes(currentAction.get(), actionBytes);
    if (owner)
        prefetchBytes(owner, bodyBytes);
}

bool AiBrain::update(float dt) {
    if (!active)
        return false;
    // While the awaited state plays, the whole tick is skipped, including the pause countdown, the
    // bark and the body animation. The agent is switched back on only here, once the state has
    // stopped.
    if (waitState) {
        if (isAnimPlaying(waitState)) {
            if (waitStopsAgent && entity.isValid())
                entity->setActive(false);
            return false;
        }
        if (waitStopsAgent && entity.isValid())
            entity->setActive(true);
        waitState = nullptr;
    }
    pauseTime -= dt;
    // A pause holds back the senses, fear and the action, but the bark, the animation and the
    // target report below still run.
    if (pauseTime <= 0.0f) {
        if (mode != brainZombie) {
            const AiConfig& profile = config.isValid() ? *config : defaultProfile();
            Vector4 heardAt;
            bool hostile = false;
            if (soundReceiver.take(heardAt, hostile)) {
                if (hostile) {
                    glance(heardAt, true);
                    if (npcBody)
                        npcBody->activateAlertTarget();
                }
                const Vector4 here = entity.isValid() ? entity->getPosition() : Vector4();
                const Vector4 d = heardAt - here;
                // Squared lengths avoid a root: a FriendRadius of 10 compares against 100. About a
                // third of the noises within it make the brain engage with no target given,
                // whether or not they were hostile.
                if (Vector4::dot(d, d) < profile.FriendRadius * profile.FriendRadius &&
                    globalRandom.nextFloat() < 0.33f) {
                    glance(heardAt, true);
                    engage(Ref<Object>(), 0.0f);
                }
                alertFollow();
            }
            if (fireReceiver.bulletPassed) {
                // Cleared before the reactions so that one passing bullet is answered once.
                fireReceiver.bulletPassed = false;
                glance(fireReceiver.getShotOrigin(), true);
                if (npcBody)
                    npcBody->activateAlertTarget();
                alertFollow();
            }
            const bool minds = currentAction.isValid() && !currentAction->ignoresFire();
            // The order of the tests matters: the warning is taken only when the action minds fire
            // and the mode is not strategy, and the flee chance is drawn only once there is a
            // warning.
            if (minds && mode != brainStrategy && fireReceiver.takeGrenadeWarning() &&
                globalRandom.nextFloat() <= profile.MoveGrenadeFleeChance) {
                // Pushed, not switched, so the interrupted action resumes when the retreat
                // finishes.
                pushAction(actionRetreat, RetreatInit(Ref<Object>(), 3.0f, unlimitedTime, true));
                pendingBark = barkGrenade;
            }
            fear.update(dt);
        }
        if (currentAction.isValid()) {
            const float interval = currentAction->getUpdateInterval();
            if (!updateTimer.isRunning() || updateTimer.elapsed() > interval) {
                // The random back-dating is repeated for every update, so the gaps vary up to the
                // full interval and the brains do not fall into step.
                updateTimer.startTime = static_cast<float>(getGameTime()) - globalRandom.nextScaled(interval);
                updateTimer.stopTime = -1.0f;
                seekFormationTarget();
                // Read after seekFormationTarget, which may have switched from the default action
                // to seeking; the new action is then the one updated. The handle keeps it alive if
                // its update changes the current action.
                const Ref<ActionState> due = currentAction;
                if (due.isValid())
                    due->update();
            }
        }
    }
    speakBark();
    updateAnimation(dt);
    reportActionTarget();
    return true;
}

// ---- body operations ----

void AiBrain::seekTo(const Vector4& point, int allowDirect, float tolerance) {
    if (entity.isValid())
        entity->seekPoint(point, allowDirect, tolerance);
    // Only a stopped body is raised to a run; a walk or jog already chosen is kept.
    if (gait < gaitWalk)
        gait = gaitRun;
}

void AiBrain::moveToObject(const Ref<Object>& target, int allowDirect) {
    if (target.isNull())
        return;
    // Characters are handed to the agent as objects; anything else is approached as the point
    // where it stands now, to within 0.5 units.
    const ObjectKind kind = target->getKind();
    if (kind == npcObjectKind || kind == playerObjectKind) {
        if (entity.isValid())
            entity->seekObject(target, allowDirect);
    } else {
        seekTo(target->getPosition(), allowDirect, 0.5f);
    }
    if (gait < gaitWalk)
        gait = gaitRun;
}

void AiBrain::stopMoving() {
    if (entity.isValid())
        entity->stop();
    gait = gaitStop;
}

void AiBrain::lookAtPoint(const Vector4& point) {
    if (entity.isValid())
        entity->lookAtPoint(point, false);
}

void AiBrain::lookAt(const Ref<Object>& object) {
    if (entity.isValid())
        entity->lookAtObject(object, false);
}

void AiBrain::setTurnRate(float degreesPerSecond) {
    if (entity.isValid())
        entity->setLookTurnRate(degreesPerSecond);
}

void AiBrain::setMaxSpeed(float speed) {
    if (entity.isValid())
        entity->setMaxSpeed(speed);
}

bool AiBrain::isFacing(const Vector4& point) const {
    if (entity.isNull())
        return false;
    Vector4 d = point - entity->getPosition();
    d.w = 0.0f;
    d.normalize();
    // Compares the cosine of the angle to the facing axis, height included. A point 3 ahead and 1
    // to the side gives 0.95 and passes; 2 ahead and 1 to the side gives 0.89 and fails.
    return Vector4::dot(d, entity->getTransform().column(2)) >= 0.9f;
}

bool AiBrain::isFacingTarget(const Ref<Object>& object) const {
    // No object counts as faced, so an action waiting to finish its turn is not held up by a
    // missing target.
    if (object.isNull())
        return true;
    const Ref<AiEntity> agent = object->getAiEntity();
    return isFacing(agent.isValid() ? agent->getPosition() : object->getPosition());
}

void AiBrain::waitForAnimation(AnimState* state, bool stopAgent) {
    waitState = state;
    waitStopsAgent = stopAgent;
}

bool AiBrain::isAnimPlaying(const AnimState* state) const {
    // A body without animation logic counts as not playing, which lets update end a wait instead
    // of blocking the brain.
    if (!state || !owner || owner->getAnimLogic().isNull())
        return false;
    return owner->getAnimLogic()->isStatePlaying(state);
}

std::uint16_t AiBrain::pickVariant(std::uint16_t n) const {
    // No variants to pick from: the first.
    return n == 0 ? 0 : static_cast<std::uint16_t>(variantSeed % n);
}

// ---- formation target ----

void AiBrain::setFormationTarget(const Ref<Object>& object, float radius, int pace) {
    formationTarget = object;
    formationRadius = radius;
    formationPace = pace;
}

// The name is used up whether or not the level has such an object, so a second call returns 0. A
// non-zero result means there was a name, not that the object was found.
std::size_t AiBrain::resolveFormationTarget() {
    if (formationName.empty())
        return 0;
    const std::size_t length = formationName.size();
    Level* level = currentLevelPointer();
    formationTarget = level ? level->findObject(formationName) : Ref<Object>();
    formationName.clear();
    return length;
}

bool AiBrain::seekFormationTarget() {
    // Only a brain on its default action is sent, so other work is not cut short. The target stays
    // set, and the brain seeks it again whenever it falls back to the default action.
    if (formationTarget.isNull() || currentAction.get() != defaultAction.get())
        return false;
    const Ref<ActionState> seek = actions[actionSeek];
    if (seek.isNull()) {
        clearFormationTarget();
        return false;
    }
    switchAction(seek, SeekInit(formationTarget, formationRadius, false, true));
    // The pace is set last because the switch has just reset and initialised the seek action.
    if (auto* seeking = dynamic_cast<SeekAction*>(seek.get()))
        seeking->setPace(formationPace);
    return true;
}

// ---- events ----

Ref<Object> resolveCharacter(const Ref<Object>& object) {
    if (object.isNull())
        return {};
    const ObjectKind kind = object->getKind();
    if (kind == npcObjectKind || kind == playerObjectKind)
        return object;
    std::vector<Ref<Object>> targets;
    if (kind == triggerKind) {
        collectTriggerTargets(object, targets, 0);
    } else {
        const Array<Ref<Object>> listed = object->getTargets();
        for (const Ref<Object>& t : listed)
            targets.push_back(t);
    }
    // Draws may repeat, so the limit ends the search when no target is a character. It can also
    // miss: with one character among four targets, all 30 draws fail about once in 5,600 calls.
    for (int pick = 0; pick < characterPicks && !targets.empty(); ++pick) {
        const std::int32_t i = globalRandom.rangeInt(0, static_cast<std::int32_t>(targets.size()) - 1);
        const Object* candidate = targets[static_cast<std::size_t>(i)].get();
        if (candidate && (candidate->getKind() == npcObjectKind || candidate->getKind() == playerObjectKind))
            return targets[static_cast<std::size_t>(i)];
    }
    return {};
}

} // namespace zv
