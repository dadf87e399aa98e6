/*
 * Turns level events into actions and modes for a human body, and on an animation tick picks the
 * animation that fits its stance, gait and aim. Events enter through handleEvent, which starts or
 * clears actions and then hands the event on to the base brain. updateAnimation works the other
 * way, from state to body: it turns the head, plays a pending stance change, then reads gait,
 * moveStyle and actionFlags to choose a movement or an idle. lookTarget links the two sides, since
 * a glance event sets it and the head follows it. The createSoldierBrain functions build the
 * actions before switching the brain on, because an inactive brain ignores events.
 */
#include "ai/SoldierBrain.h"

#include <cmath>

#include "ai/Actions.h"
#include "ai/SpecialAttacks.h"
#include "anim/AnimLogic.h"
#include "character/AnimStateNames.h"
#include "character/AnimatedCharacter.h"
#include "world/CharacterEvents.h"
#include "core/LogChannel.h"
#include "world/Event.h"
#include "world/ItemObject.h"
#include "world/Level.h"
#include "world/TriggerObject.h"

namespace zv {

namespace {

// Movement tables by move style: normal, formation, combat, panic.
constexpr const char* standingIdle[4] = {animstate::idle0, animstate::idleFormation, animstate::idleCombat,
                                         animstate::idlePanic};
// The tables are indexed by moveStyle through styleIndex, so each needs exactly four entries in
// the same order. Panic has no walk or jog of its own and shares the normal ones; only its run
// differs.
constexpr const char* walkNames[4] = {animstate::walk, animstate::walkFormation, animstate::walkCombat,
                                      animstate::walk};
constexpr const char* jogNames[4] = {animstate::jog, animstate::jogFormation, animstate::jogCombat,
                                     animstate::jog};
constexpr const char* runNames[4] = {animstate::run, animstate::runFormation, animstate::runCombat,
                                     animstate::runPanic};
// Tried first when a crouching body runs. Normal and combat share the cover run, while formation
// and panic use the same states as the upright run.
constexpr const char* crouchedRunNames[4] = {animstate::runCover, animstate::runFormation,
                                             animstate::runCover, animstate::runPanic};

// Keeps a style outside the four table entries from reading past their end: 3 stays 3, while 4 or
// more falls back to 0, the normal style.
std::uint16_t styleIndex(std::uint16_t style) {
    return style < 4 ? style : 0;
}

// "IdleX" or "FidgetX": variant 0's name with the variant's digit last.
std::string variantName(const char* stem, std::uint16_t variant) {
    std::string name(stem);
    // Overwrites the last character, so the stem must not be empty and must end in its digit. Only
    // variants 0 to 9 give a digit: 2 gives '2', but 10 would give ':'.
    name.back() = static_cast<char>('0' + variant);
    return name;
}

// The object a level name stands for, as its own handle; none for an empty
// or unknown name.
Ref<Object> lookUp(const std::string& name) {
    // A missing level, an empty name and an unknown name all come back as an invalid handle, so
    // callers test the result before they use it.
    Level* level = currentLevelPointer();
    if (!level || name.empty())
        return {};
    Ref<Object> found = level->findObject(name);
    return found.isValid() ? found->copyHandle() : found;
}

// The character the object stands for when there is one, else the object.
Ref<Object> characterOr(const Ref<Object>& object) {
    Ref<Object> character = resolveCharacter(object);
    return character.isValid() ? character : object;
}

// Dereferences the object without a test, so the caller must pass a valid handle. Anything that is
// not a character is looked at by its position, for want of eyes.
Vector4 eyeOf(const Ref<Object>& object) {
    if (const Character* character = object->castToCharacter())
        return character->getEyePosition();
    return object->getPosition();
}

} // namespace

// The match is exact and case-sensitive, so "heavy" gives the plain soldier just as an unknown
// name does.
std::uint16_t soldierVariantFor(const std::string& aiTypeName) {
    if (aiTypeName == "Berserker")
        return soldierBerserker;
    if (aiTypeName == "Stabby")
        return soldierStabby;
    if (aiTypeName == "Civilian")
        return soldierCivilian;
    if (aiTypeName == "Heavy")
        return soldierHeavy;
    return soldierPlain;
}

SoldierBrain::SoldierBrain(AnimatedCharacter* owner) : AiBrain(owner) {
    // The base brain reaches the body record through this pointer. The record is a member of this
    // object, so the pointer is good only as long as the brain lives.
    bodyRecord = &body;
    if (owner) {
        // Copied once at construction; a later change to the owner's description does not reach
        // the record. Without an owner the record keeps its defaults.
        body.ducks = owner->description.ducks;
        body.goesProne = owner->description.goesProne;
    }
}

SoldierBrain::~SoldierBrain() {
    lookTarget.release();
    glanceBuddy.release();
}

bool SoldierBrain::createActions(std::uint16_t kindOfSoldier) {
    // The base set comes first, because the variant's attack below replaces one of its entries and
    // would otherwise be overwritten or lost.
    if (!AiBrain::createActions())
        return false;
    variant = kindOfSoldier;
    Ref<ActionState> attack;
    switch (kindOfSoldier) {
    case soldierBerserker:
        attack = BerserkAttackAction::create(this);
        break;
    case soldierStabby:
        attack = StabbyAttackAction::create(this);
        break;
    case soldierHeavy:
        attack = HeavyAttackAction::create(this);
        break;
    case soldierCivilian:
        // A civilian gets no attack action of its own; it keeps the base set and is only marked as
        // a civilian.
        setCivilian(true);
        break;
    default:
        break;
    }
    // The action's own kind chooses the slot it takes, and the bound keeps a kind outside the
    // table from writing past it. Plain soldiers and civilians arrive here with no attack and keep
    // the base one.
    if (attack.isValid() && attack->getKind() < actionKindCount)
        actions[attack->getKind()] = attack;
    return true;
}

Ref<AiBrain> createSoldierBrain(AnimatedCharacter* owner, std::uint16_t variant) {
    Ref<SoldierBrain> brain(new SoldierBrain(owner));
    // A brain whose actions cannot be made is dropped here and the caller gets a null handle,
    // before the formation target is resolved or the brain is made active.
    if (!brain->createActions(variant))
        return {};
    brain->resolveFormationTarget();
    brain->setActive(true);
    return Ref<AiBrain>(brain);
}

Ref<AiBrain> createSoldierBrain(AnimatedCharacter* owner) {
    // The plain variant stands whenever the owner, its description or its AI profile is missing.
    std::uint16_t variant = soldierPlain;
    if (owner && owner->getGuyDesc().isValid())
        if (Ref<AiConfig> profile = owner->getGuyDesc()->getAiConfig(); profile.isValid())
            variant = soldierVariantFor(profile->AiTypeName);
    return createSoldierBrain(owner, variant);
}

// ---- events ----

bool SoldierBrain::handleEvent(Ref<Event> event, std::uint32_t type) {
    // An inactive brain reports the event as handled and does not pass it to the base brain
    // either. Past this point the event reaches the base handler in every case, even when an order
    // below could not be carried out.
    if (!active)
        return true;
    Event* e = event.get();
    switch (type) {
    case eventReset:
        clearActions();
        break;
    case eventCharacterAttack:
        if (auto* attack = dynamic_cast<CharacterAttackEvent*>(e)) {
            Ref<Object> target = lookUp(attack->target);
            if (target.isNull()) {
                // An unknown target is logged and leaves the current action running; a look order
                // with an unknown name clears the actions instead.
                errorLog.write("EV_CHARACTER_ATTACK: object ", attack->target, " cannot be resolved to a target!\n");
                break;
            }
            target = characterOr(target);
            if (target->getKind() == TriggerObject::kind)
                target = resolveCharacter(target);
            startAction(actionAttack, AttackInit(target, true, attack->useGrenades != 0, true,
                                                 attack->oneShotOneKill != 0, unlimitedTime));
        }
        break;
    case eventCharacterMove:
    case eventCharacterSpawnAndMove:
        if (e)
            handleMoveOrder(*e);
        break;
    case eventCharacterType:
        if (auto* order = dynamic_cast<CharacterTypeEvent*>(e))
            handleTypeOrder(order->text);
        break;
    case eventCharacterState:
        debugLog.write("Character State Event broked for now.\n");
        break;
    case eventCharacterLook:
        if (auto* look = dynamic_cast<CharacterLookEvent*>(e)) {
            Ref<Object> found = lookUp(look->text);
            if (found.isNull()) {
                clearActions();
                break;
            }
            // A character with an AI entity is handed over as an object. For anything else the
            // position is read once, here, so the body looks at that spot even if the object moves
            // away later.
            Ref<Object> character = resolveCharacter(found);
            if (character.isValid() && character->getAiEntity().isValid())
                startAction(actionLook, LookInit(found, Vector4(), 0, unlimitedTime, unlimitedTime));
            else
                startAction(actionLook, LookInit({}, found->getPosition(), 1, unlimitedTime, unlimitedTime));
        }
        break;
    case eventCharacterObeyLeader:
        debugLog.write("\"Obey Leader\" event does nothing, don't use it!\n");
        break;
    case eventCharacterDisobeyLeader:
        debugLog.write("\"Disobey Leader\" event does nothing, don't use it!\n");
        break;
    case eventCharacterWander:
        if (auto* wander = dynamic_cast<CharacterWanderEvent*>(e)) {
            Ref<Object> anchor = lookUp(wander->centerObject);
            // The formation target and the running actions are cleared before the new action
            // starts, so that an earlier move order, which sets a formation target, does not
            // linger beside the wander. The hide order does the same.
            clearFormationTarget();
            clearActions();
            startAction(actionWander, WanderInit(anchor, wander->radius, static_cast<std::uint16_t>(wander->speedMode),
                                                 wander->minimumPause, wander->maximumPause));
        }
        break;
    case eventCharacterHide:
        if (auto* hide = dynamic_cast<CharacterHideEvent*>(e)) {
            Ref<Object> threat = lookUp(hide->hideFrom);
            clearFormationTarget();
            clearActions();
            startAction(actionHide, HideInit(threat, hide->flag != 0, hide->useTallCover != 0));
        }
        break;
    case eventGlance:
        if (auto* glanceAt = dynamic_cast<GlanceEvent*>(e)) {
            Ref<Object> found = lookUp(glanceAt->text);
            if (found.isValid()) {
                // This target outranks the other things the head could look at in updateHeadLook
                // and stays until another glance event changes it. An empty name is the silent way
                // to clear it; an unknown name clears it too but is logged.
                lookTarget = characterOr(found);
            } else {
                lookTarget.release();
                if (!glanceAt->text.empty())
                    errorLog.write("EV_CHARACTER_GLANCE: object \"", glanceAt->text,
                                   "\" cannot be resolved to a target!\n");
            }
        }
        break;
    default:
        break;
    }
    return AiBrain::handleEvent(std::move(event), type);
}

void SoldierBrain::handleMoveOrder(Event& event) {
    auto* move = dynamic_cast<CharacterMoveEvent*>(&event);
    if (!move)
        return;
    auto* seek = dynamic_cast<SeekAction*>(actions[actionSeek].get());
    Ref<Object> destination = lookUp(move->destination);
    if (destination.isValid()) {
        auto* item = dynamic_cast<ItemObject*>(destination.get());
        // Only an item that nobody is using is taken as a turret. One that already has a user
        // falls to the other branch and becomes an ordinary place to move to.
        if (destination->getKind() == ItemObject::kind && item && item->getUser().isNull()) {
            startAction(actionTurret, TurretInit(destination));
        } else {
            Ref<Object> goal = characterOr(destination);
            setFormationTarget(goal, move->radius, move->speedMode);
            pushAction(actionSeek, SeekInit(goal, move->radius, move->firePotshots != 0, true));
        }
        // SeekInit carries no pace, so it is set on the seek action separately, after the order
        // has been given.
        if (seek)
            seek->setPace(move->speedMode);
        return;
    }
    // With no destination found, the order can still change the pace of a seek that has a target.
    // A speed mode of 0 leaves the pace alone, and an empty name makes this a pure pace order
    // without an error in the log.
    if (seek && seek->hasTarget && move->speedMode != 0)
        seek->setPace(move->speedMode);
    if (!move->destination.empty())
        errorLog.write("EV_CHARACTER_MOVE: target object \"", move->destination, "\" does not exist!\n");
}

void SoldierBrain::handleTypeOrder(const std::string& type) {
    if (type == "zombie") {
        setMode(brainZombie);
        startAction(actionGuard, ActionInit());
    } else if (type == "strategy") {
        setMode(brainStrategy);
    } else if (type == "coward") {
        // A coward retreats with no particular threat and no time limit, and its body is given a
        // lifetime of 20.
        setMode(brainCoward);
        startAction(actionRetreat, RetreatInit({}, unlimitedTime, unlimitedTime, true));
        if (owner)
            owner->setLifetime(20.0f);
    } else if (type == "warden") {
        // The mode changes first, then the running actions and remembered targets go, so nothing
        // from the earlier mode carries over into the warden's first glance.
        setMode(brainWarden);
        clearActions();
        forgetTargets();
        takeGlance();
    } else if (type == "defensive") {
        setMode(brainDefensive);
    } else if (type == "aggressive" || type == "agressive" || type == "aggresive" || type == "agresive") {
        // Four spellings are accepted, so level data with a misspelt word still gets the
        // aggressive mode. Text that matches no branch, an empty one included, sets the normal
        // mode.
        setMode(brainAggressive);
    } else {
        setMode(brainNormal);
    }
}

// ---- damage and voice ----

void SoldierBrain::onDamage(const DamageInfo& damage) {
    if (entity.isValid() && entity->isMoving()) {
        const Vector4 to = entity->getGoal() - entity->getPosition();
        // Squared distance to the goal on the ground plane, with height ignored. The limit of 256
        // is 16 squared: 12 off in x and 12 in z gives 288 and allows the run wince, while 10 and
        // 10 gives 200 and falls to the generic one. This keeps the run wince away from the end of
        // a path.
        const float d2 = to.x * to.x + to.z * to.z;
        AnimState* wince = nullptr;
        if (gait == gaitRun && bodySpeed(*this) > bodyWinceSpeed(*this) && d2 > 256.0f) {
            wince = playAnim(animstate::runWince);
            if (waitsOnRunWince && wince)
                waitForAnimation(wince, false);
        } else {
            // Not waited for, so the movement carries on under it.
            playAnim(animstate::genericWince);
        }
    } else {
        const std::int32_t stance = bodyStance(*this);
        const bool gas = damage.type == damageGas;
        AnimState* wince = nullptr;
        // Standing and crouching winces stop the agent while they play. Any other stance plays the
        // generic wince and does not stop it.
        bool stopAgent = true;
        if (stance == stanceStand) {
            wince = playAnim(gas ? animstate::gasWince : animstate::standWince);
        } else if (stance == stanceCrouch) {
            wince = playAnim(gas ? animstate::gasWince : animstate::crouchWince);
        } else {
            wince = playAnim(animstate::genericWince);
            stopAgent = false;
        }
        if (wince)
            waitForAnimation(wince, stopAgent);
    }
    // Runs last and on every path, so the base brain hears of the hit even when no wince could be
    // played.
    AiBrain::onDamage(damage);
}

void SoldierBrain::speakBark() {
    static constexpr const char* cues[] = {nullptr, "Sighting", "Reload", "Retreat", "Grunt", "Grenade"};
    // The bark code is the index into the cues, and the range test keeps out the null entry at 0
    // and anything past 5. The code is cleared below whether or not it was spoken, so a bark
    // without an owner is dropped rather than kept for later.
    if (pendingBark >= 1 && pendingBark <= 5 && owner)
        owner->playVoice(cues[pendingBark], false, false, 0.0f, false);
    pendingBark = barkNone;
}

// ---- gestures ----

AnimState* SoldierBrain::playAnim(const std::string& name) {
    if (!owner || owner->getAnimLogic().isNull())
        return nullptr;
    return owner->getAnimLogic()->playState(name, false);
}

AnimState* SoldierBrain::playActionAnimation(std::uint16_t code) {
    // Codes outside 1 to 9 do nothing. For the others a null result means that no animation
    // played, not that the gesture had no effect: shots, reloads and cocking happen regardless.
    if (code < gestureFire || code > gestureFlinch)
        return nullptr;
    const std::int32_t stance = bodyStance(*this);
    const bool crouching = stance == stanceCrouch;
    AnimState* state = nullptr;
    switch (code) {
    case gestureFire:
    case gestureFireFlagged: {
        const bool right = (actionFlags & actionFlagAimRight) != 0;
        const bool left = (actionFlags & actionFlagAimLeft) != 0;
        if (stance == stanceCrouch)
            state = playAnim(right  ? animstate::crouchingFireRight
                             : left ? animstate::crouchingFireLeft
                                    : animstate::crouchingFire);
        else if (stance == stanceProne)
            state = playAnim(animstate::proneFire);
        else if (stance == stanceStand)
            state = playAnim(right ? animstate::fireRight : left ? animstate::fireLeft : animstate::fire);
        break;
    }
    case gestureTurretFire:
        if (bodyMountedGun(*this))
            state = playAnim(animstate::turretFire);
        break;
    case gestureFireSecondary:
        state = playAnim(stance == stanceStand    ? animstate::fireSecondary
                         : stance == stanceCrouch ? animstate::crouchingFireSecondary
                                                  : animstate::proneFireSecondary);
        break;
    case gestureReload:
        // The reload is done on the body before the animation is asked for, so a body without the
        // reload state still reloads. Cocking below follows the same order.
        bodyReload(*this);
        state = playAnim(stance == stanceStand ? animstate::standReload
                         : crouching           ? animstate::kneelReload
                                               : animstate::proneReload);
        break;
    case gestureCock:
        bodyCock(*this);
        state = playAnim(stance == stanceStand ? animstate::standCock
                         : crouching           ? animstate::kneelCock
                                               : animstate::proneCock);
        break;
    case gestureMelee:
        state = playAnim(animstate::melee);
        if (!state)
            debugLog.write("Character ", owner ? owner->getName() : std::string(),
                           " seems to have no 'Melee' animation? check alogic file", "\n");
        break;
    case gestureGrenade:
        state =
            playAnim(crouching ? animstate::crouchingIdleGrenadeThrow : animstate::standingAimGrenadeThrow);
        break;
    case gestureFlinch:
        state = playAnim(animstate::flinch);
        if (state)
            waitForAnimation(state, true);
        break;
    default:
        break;
    }
    // Relies on the order of the enum: the four firing gestures are codes 1 to 4, so a new gesture
    // that must not shoot belongs after them. The flagged and secondary codes each set their own
    // argument.
    if (code <= gestureFireSecondary)
        bodyFireAt(*this, fireTarget, code == gestureFireFlagged, code == gestureFireSecondary);
    return state;
}

// ---- the animation tick ----

void SoldierBrain::playStanceChange(std::int32_t from, std::int32_t to) {
    const char* name = nullptr;
    if (to == stanceStand)
        name = from == stanceCrouch  ? animstate::duckingToStanding
               : from == stanceProne ? animstate::proneToStanding
                                     : nullptr;
    else if (to == stanceCrouch)
        name = from == stanceStand   ? animstate::standingToDucking
               : from == stanceProne ? animstate::proneToDucking
                                     : nullptr;
    else if (to == stanceProne)
        name = from == stanceStand    ? animstate::standingToProne
               : from == stanceCrouch ? animstate::duckingToProne
                                      : nullptr;
    // No transition exists for an unchanged or unknown stance. When the body lacks the named state
    // nothing is waited for, and the new stance simply takes effect through the later animation
    // choice.
    if (!name)
        return;
    if (AnimState* state = playAnim(name))
        waitForAnimation(state, true);
}

void SoldierBrain::updateAnimation(float dt) {
    if (!owner || owner->getAnimLogic().isNull())
        return;
    AnimLogic& logic = *owner->getAnimLogic();
    updateHeadLook();

    std::int32_t previous = 0;
    // The previous stance is read out before the change is acknowledged, and acknowledging it
    // makes the transition play once instead of on every tick.
    if (bodyStanceChanged(*this, previous)) {
        acknowledgeBodyStance(*this);
        playStanceChange(previous, bodyStance(*this));
    }

    // Any gait other than stop, walk or jog gets the run speed.
    setMaxSpeed(gait == gaitStop   ? 0.0f
                : gait == gaitWalk ? bodyWalkSpeed(*this)
                : gait == gaitJog  ? bodyJogSpeed(*this)
                                   : bodyRunSpeed(*this));

    // The absolute value lets a backward speed or a negative scale count as movement. Above 0.5
    // the body counts as moving: a speed of 0.4 scaled by 2 gives 0.8 and moves, while unscaled it
    // falls through to the idle.
    const float e = std::fabs(bodySpeed(*this) * animSpeedScale);
    const bool scaled = animSpeedScale != 1.0f;
    const std::uint16_t style = styleIndex(moveStyle);
    const std::int32_t stance = bodyStance(*this);

    // Tried from the most specific state to the most general: crouched run, strafe, then upright
    // run. playAnim returns null for a state the body lacks, so a crouching body without a
    // crouched run falls through to the next choice.
    if ((scaled || gait == gaitRun) && e > 0.5f) {
        bool done = false;
        if (stance == stanceCrouch)
            done = playAnim(crouchedRunNames[style]) != nullptr;
        if (!done && entity.isValid() && entity->isStrafingNegative())
            done = playAnim(animstate::runRight) != nullptr;
        else if (!done && entity.isValid() && entity->isStrafingPositive())
            done = playAnim(animstate::runLeft) != nullptr;
        if (!done) {
            // Grows only in ticks that reach the upright run, and is not cleared when the body
            // stops, so several short runs add up. A stumble also needs the combat or panic style
            // and more than 15 of path left; until all conditions hold, the normal run plays and
            // the time keeps growing.
            stumbleTime += dt;
            if ((moveStyle == moveCombat || moveStyle == movePanic) &&
                stumbleTime > lerpByTemperament(3.0f, 5.0f) && entity.isValid() &&
                entity->getRemainingPathLength() > 15.0f) {
                stumbleTime = 0.0f;
                if (AnimState* stumble = playAnim(animstate::stumble))
                    waitForAnimation(stumble, false);
            } else {
                playAnim(runNames[style]);
            }
        }
        // A fresh timer is not running, which makes updateIdle choose a new idle variant once the
        // body stops. The other gaits do the same.
        fidgetTimer = GameTimer();
    } else if ((scaled || gait == gaitJog) && e > 0.5f) {
        playAnim(jogNames[style]);
        fidgetTimer = GameTimer();
    } else if ((scaled || gait == gaitWalk) && e > 0.5f) {
        playAnim(walkNames[style]);
        fidgetTimer = GameTimer();
    } else {
        updateIdle(stance);
    }

    // Comes after the movement choice so that a side aim is played on top of it; left wins when
    // both flags are set. Without a side aim a moving body leaves the second layer, while a
    // stopped body keeps whatever plays there.
    if (actionFlags & (actionFlagAimLeft | actionFlagAimRight)) {
        const bool standing = stance == stanceStand;
        if (actionFlags & actionFlagAimLeft)
            playAnim(standing ? animstate::aimLeft : animstate::crouchAimLeft);
        else
            playAnim(standing ? animstate::aimRight : animstate::crouchAimRight);
    } else if (gait >= gaitWalk && gait <= gaitRun) {
        logic.leaveSecondLayer();
    }
}

void SoldierBrain::updateIdle(std::int32_t stance) {
    const bool standing = stance == stanceStand;
    if (actionFlags & (actionFlagAimLeft | actionFlagAimRight)) {
        if (actionFlags & actionFlagAimLeft)
            playAnim(standing ? animstate::aimLeft : animstate::crouchAimLeft);
        else
            playAnim(standing ? animstate::aimRight : animstate::crouchAimRight);
        return;
    }
    // A body stepping round in place finishes its step first.
    if (bodyTurnsInPlace(*this))
        return;
    // Tested before the scripted check, so an aiming body takes its aim pose even while a scripted
    // animation plays.
    if (actionFlags & actionFlagAiming) {
        if (bodyMountedGun(*this))
            playAnim(animstate::turretAim);
        else if (stance == stanceCrouch)
            playAnim(animstate::crouchAim);
        else if (standing)
            playAnim(animstate::aim);
        else
            playAnim(animstate::proneIdle);
        return;
    }
    if (bodyPlaysScripted(*this))
        return;
    if (stance == stanceProne || stance == stanceCrouch) {
        playAnim(stance == stanceProne ? animstate::proneIdle : animstate::crouchIdle);
        fidgetTimer = GameTimer();
        return;
    }
    // The other styles have one fixed idle each and never fidget; variants belong to the normal
    // style.
    if (moveStyle != moveNormal) {
        playAnim(standingIdle[styleIndex(moveStyle)]);
        return;
    }
    AnimLogic& logic = *owner->getAnimLogic();
    const std::uint16_t v = pickVariant(logic.getIdleCount());
    // The first idle tick starts the timer and plays a variant, and later ticks play nothing new
    // until the wait, set between 12 and 22 by temperament, is over.
    if (!fidgetTimer.isRunning()) {
        fidgetTimer.start();
        playAnim(variantName(animstate::idle0, v));
    } else if (fidgetTimer.elapsed() > lerpByTemperament(12.0f, 22.0f)) {
        AnimState* upper = logic.getLayerCount() > 1 ? logic.getCurrentState(1) : nullptr;
        // A fidget is played only when the upper layer is at its default state or does not exist,
        // so it does not cut into a gesture. If the layer is busy the fidget is skipped, yet the
        // timer is still cleared, so the next tick picks a new idle and the full wait begins
        // again.
        const bool upperResting = logic.getLayerCount() <= 1 || upper == logic.getDefaultState(1);
        if (!bodyPlaysScripted(*this) && upperResting)
            playAnim(variantName(animstate::fidget0, v));
        fidgetTimer = GameTimer();
    }
}

// ---- the head ----

void SoldierBrain::chooseGlanceBuddy() {
    // Only bodies at detail level 0 look for a buddy; the others keep the one they had.
    if (!owner || owner->detailLevel != 0)
        return;
    bool searched = false;
    teamSensor.update(false, &searched);
    // The sensor does not search on every call. When it did not, its list holds nothing new and
    // the present buddy stays.
    if (!searched)
        return;
    const auto& friends = teamSensor.getFriends();
    if (friends.count == 0) {
        glanceBuddy.release();
        return;
    }
    const Vector4 eye = owner->getEyePosition();
    const Matrix4 frame = owner->getTransform();
    // The third axis of the body's transform is its forward direction, used below to leave out
    // friends behind or exactly beside it.
    const Vector4 facing(frame.M[8], frame.M[9], frame.M[10], 0.0f);
    Ref<Object> best;
    float bestDistance = 0.0f;
    for (std::uint32_t i = 0; i < friends.count; ++i) {
        const Ref<Object>& other = friends[i];
        if (other.isNull() || other.get() == owner)
            continue;
        const ObjectKind kind = other->getKind();
        if (kind != npcKind && kind != playerObjectKind)
            continue;
        Vector4 d = other->getPosition() - eye;
        d.w = 0.0f;
        if (d.x * facing.x + d.y * facing.y + d.z * facing.z <= 0.0f)
            continue;
        float distance = d.length();
        // The player counts at half the distance, so a player 8 away scores 4 and is chosen over a
        // friend 5 away.
        if (kind == playerObjectKind)
            distance *= 0.5f;
        if (best.isNull() || distance < bestDistance) {
            best = other;
            bestDistance = distance;
        }
    }
    // When friends exist but none is in front, the earlier buddy is kept; only an empty friend
    // list releases it.
    if (best.isValid())
        glanceBuddy = best;
}

void SoldierBrain::updateHeadLook() {
    // A dead or prone body leaves its last look direction as it was, rather than returning to
    // straight ahead.
    if (!owner || owner->isDead() || bodyStance(*this) == stanceProne)
        return;
    bool havePoint = false;
    Vector4 point;
    // The first valid source wins: the ordered glance, the entity's own look target, the attacker,
    // the enemy, and last a friend. The friend search runs only when the other four are empty.
    if (lookTarget.isValid()) {
        point = eyeOf(lookTarget);
        havePoint = true;
    } else if (entity.isValid() && entity->getLookTarget().isValid()) {
        point = eyeOf(entity->getLookTarget());
        havePoint = true;
    } else if (attacker.isValid()) {
        point = eyeOf(attacker);
        havePoint = true;
    } else if (enemy.isValid()) {
        point = eyeOf(enemy);
        havePoint = true;
    } else {
        chooseGlanceBuddy();
        if (glanceBuddy.isValid()) {
            point = eyeOf(glanceBuddy);
            havePoint = true;
        }
    }
    if (!havePoint) {
        lookDirection = Vector4(0.0f, 0.0f, 1.0f, 0.0f);
        giveLookDirection();
        return;
    }
    vision.updateEye();
    Vector4 direction = point - vision.getEyePosition();
    direction.w = 0.0f;
    direction.normalize();
    // Into the body's own frame: the transpose of its rotation.
    const Matrix4 frame = owner->getTransform();
    // Each component is the direction's dot product with one body axis. For a body facing along
    // world x, the third axis is (1, 0, 0), so a point straight along x gives a z of 1 and an x
    // and y of 0, which is straight ahead.
    lookDirection = Vector4(direction.x * frame.M[0] + direction.y * frame.M[1] + direction.z * frame.M[2],
                            direction.x * frame.M[4] + direction.y * frame.M[5] + direction.z * frame.M[6],
                            direction.x * frame.M[8] + direction.y * frame.M[9] + direction.z * frame.M[10], 0.0f);
    giveLookDirection();
}

void SoldierBrain::giveLookDirection() {
    if (owner && owner->getAnimLogic().isValid())
        owner->getAnimLogic()->setLookDirection(lookDirection);
}

// ---- the console listing ----

std::string listBrains() {
    std::string text;
    for (AiBrain* brain : getBrainList()) {
        // The line break goes before each entry but the first, so the text has no trailing break
        // and is empty when there are no brains.
        if (!text.empty())
            text += '\n';
        AnimatedCharacter* body = brain->getNpc();
        text += body ? body->getName() : std::string("(no body)");
        text += ' ';
        text += brainModeName(brain->getMode());
        text += ' ';
        const Ref<ActionState> action = brain->getCurrentAction();
        text += action.isValid() ? action->getName() : "none";
    }
    return text;
}

} // namespace zv
