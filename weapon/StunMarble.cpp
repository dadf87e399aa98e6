// The stun marbles: the marble in flight and the registry of chased
// characters (the weapon holding them is in StunMarbles.cpp).

#include "weapon/StunMarble.h"

#include <cmath>

#include "ai/AiEntity.h"
#include "anim/AnimLogic.h"
#include "character/AnimatedCharacter.h"
#include "character/Character.h"
#include "character/Player.h"
#include "core/ConsoleVariable.h"
#include "core/Random.h"
#include "effects/ExplosionBlast.h"
#include "effects/PEffect.h"
#include "effects/PSystem.h"
#include "physics/PhysicsNode.h"
#include "physics/PhysicsNodeDesc.h"
#include "scene/VisibleSet.h"
#include "sound/SoundEffect.h"
#include "world/World.h"

namespace zv {

std::map<std::uint64_t, MarbleTarget> marbleTargets;

namespace {

constexpr std::uint32_t stunKind = 13;

// The range and recall time are copied into a marble when it is set up. The chaser values are read
// at each guidance step, so changing them also bends marbles already in flight.
struct MarbleVariables {
    float range = 20.0f;  // "marble.range"
    float recall = 5.0f;  // "marble.recall"
    float k = 0.15f;      // "chaser.k"
    float orbit = 12.0f;  // "chaser.orbit"
    float drag = 0.4f;    // "chaser.drag"
};

const MarbleVariables& marbleVariables() {
    static MarbleVariables vars;
    // The initialiser of a static runs once, so the variables are bound on the first call and not
    // again.
    static const bool bound = [] {
        bindConsoleVariable("marble.range", &vars.range);
        bindConsoleVariable("marble.recall", &vars.recall);
        bindConsoleVariable("chaser.k", &vars.k);
        bindConsoleVariable("chaser.orbit", &vars.orbit);
        bindConsoleVariable("chaser.drag", &vars.drag);
        return true;
    }();
    (void)bound;
    return vars;
}

Character* asCharacter(Object* object) {
    return object ? dynamic_cast<Character*>(object) : nullptr;
}

// A null position leaves the sound where it is: the pickup sounds are relative, and explode() has
// already placed its own.
void placeAndPlay(const Ref<SoundEffect>& sound, const Vector4* at) {
    if (sound.isNull())
        return;
    if (at)
        sound->setPosition(*at);
    detachedSounds.append(sound);
    sound->play();
}

} // namespace

void pruneMarbleTargets() {
    // erase() returns the entry after the removed one, so the loop steps forward by itself only
    // when it keeps an entry.
    for (auto it = marbleTargets.begin(); it != marbleTargets.end();) {
        if (it->second.marble.isValid() && it->second.target.isValid())
            ++it;
        else
            it = marbleTargets.erase(it);
    }
}

void clearMarbleTargets() {
    marbleTargets.clear();
}

MarbleObject::MarbleObject() = default;

MarbleObject::~MarbleObject() {
    releaseTarget();
}

Ref<MarbleObject> MarbleObject::create(const Ref<GrenadeDesc>& description) {
    if (description.isNull())
        return {};
    Ref<MarbleObject> marble(new MarbleObject);
    if (!marble->initMarble(*description)) {
        marble.deleteObject();
        return {};
    }
    // The handle is stored because claimTarget() enters getHandle() in the registry. It has to be
    // set before the first update(), where a claim can happen.
    marble->setHandle(marble);
    return marble;
}

// Succeeds when the marble ends up with a physics node. Missing sounds or effects do not fail the
// set-up; they are skipped here and wherever they are used.
bool MarbleObject::initMarble(const GrenadeDesc& description) {
    const MarbleVariables& vars = marbleVariables();
    recallTime = vars.recall;
    ObjectFilter& filter = finder.getFilter();
    filter.range = vars.range;
    filter.kindMask |= 1ull << npcObjectKind;
    filter.collectAll = 1;
    filter.includeSelf = 0;
    filter.center = this;
    finder.setInterval(0.2f);
    // A random starting age within the 0.2 second interval spreads the searches of several marbles
    // over different frames.
    finder.setSearchAge(0.2f * globalRandom.nextFloat());

    Player* player = Player::current();
    init(description, player ? player->getFilteredVelocity() : Vector4());
    // update() writes through targetPoint without checking it, so the point has to exist from here
    // on.
    targetPoint.reset(new Vector4(0.0f, 0.0f, 0.0f, 0.0f));
    damage.alternateKill = 1;
    damage.type = stunKind;
    // A draw between 0 and 1 gives a pitch between 0.8 and 1.2. A missing sound still uses up a
    // draw, so the global random sequence does not depend on which sounds are there.
    for (int i = 0; i < bounceSoundPool.size(); ++i)
        if (bounceSoundPool.at(i).isValid())
            bounceSoundPool.at(i)->setPitch(0.8f + 0.4f * globalRandom.nextFloat());
        else
            globalRandom.nextFloat();

    for (const char* file : {"base/sound/weapons/stunmarble/pickup1.wav", "base/sound/weapons/stunmarble/pickup2.wav",
                             "base/sound/weapons/stunmarble/pickup3.wav"})
        pickupSounds.addFileWith(file, 1000.0f, 1.0f);
    pickupSounds.setRelative(true);
    for (int i = 0; i < pickupSounds.size(); ++i) {
        if (const Ref<SoundEffect>& sound = pickupSounds.at(i); sound.isValid()) {
            sound->setVolume(2.0f);
            sound->setLoudness(1000.0f);
            sound->setPriority(100);
        }
    }
    auraExplosionEffect = PEffect::get("base/particle/auraexplosion/auraexplosion.pfx", true);
    misfireSounds.addFileWith("base/sound/weapons/stunmarble/misfire.wav", 21000.0f, 1.0f);
    for (int i = 0; i < misfireSounds.size(); ++i)
        if (misfireSounds.at(i).isValid())
            misfireSounds.at(i)->setVolume(3.0f);
    const Matrix4 at = getTransform();
    chaserEffect = PEffect::get("base/particle/chaser/chaser.pfx", true);
    if (chaserEffect.isValid())
        chaserInstance = chaserEffect->createInstance(at);
    lockEffect = PEffect::get("base/particle/chaser/chaser_lock.pfx", true);
    if (lockEffect.isValid())
        lockInstance = lockEffect->createInstance(at);
    // The body: one sphere of half a unit at the marble's centre, large
    // enough that a fast marble does not pass through floors and walls.
    if (mNode.isValid()) {
        mNode->setEnabled(true);
        // The new body starts from the settings of the present node; only the pose and the shapes
        // are replaced. If the new node cannot be created, the marble keeps the one it has.
        PhysicsNodeDesc body = mNode->writeToDesc();
        body.setGlobalPose(at);
        body.clearShapes();
        body.addSphere(0.5f, Vector4(0.0f, 0.0f, 0.0f, 1.0f), 0, false);
        if (Ref<PhysicsNode> node = PhysicsNode::create(body); node.isValid()) {
            adoptNode(std::move(node), "marble");
            mNode->setEnabled(true);
        }
    }
    // The homing pull is an acceleration, whatever the marble weighs.
    homingCommand.kind = 0;
    homingCommand.mode = NX_ACCELERATION;
    return mNode.isValid();
}

bool MarbleObject::isTargetTaken(const Ref<Object>& candidate) {
    if (candidate.isNull())
        return false;
    const auto it = marbleTargets.find(candidate->getId());
    return it != marbleTargets.end() && it->second.marble.isValid();
}

// Refuses a null candidate, and any candidate while a target is held, so a change of target needs
// releaseTarget() and an emptied chaseTarget first. It does not ask isTargetTaken();
// pickCandidate() has filtered out taken characters before.
bool MarbleObject::claimTarget(const Ref<Object>& candidate) {
    if (candidate.isNull() || chaseTarget.isValid())
        return false;
    // Entries of marbles or characters gone are dropped here, so the
    // registry holds no more than the marbles in flight.
    pruneMarbleTargets();
    // An existing entry is overwritten. With several marbles on their way back to the player, the
    // last claim therefore owns the player's entry.
    marbleTargets[candidate->getId()] = MarbleTarget{getHandle(), candidate};
    if (candidate->getKind() != playerObjectKind) {
        // The aim is moved sideways by a random share of homingSpread in a random horizontal
        // direction. The player is left out because update() sets that offset anew each time.
        const float spread = desc.homingSpread * globalRandom.nextScaled(1.0f);
        Vector4 w =
            globalRandom.rangeVector(Vector4(-1.0f, 0.0f, -1.0f, 0.0f), Vector4(1.0f, 0.0f, 1.0f, 0.0f)).normalized();
        homingOffset = Vector4(w.x * spread, w.y * spread, w.z * spread, w.w);
    }
    chaseTarget = candidate;
    // The flag records that the target had an aura when it was claimed. It has to be stored,
    // because update() needs it after the character is gone and can no longer be asked.
    auraTarget = false;
    if (candidate->getKind() == npcObjectKind) {
        if (auto* animated = dynamic_cast<AnimatedCharacter*>(candidate.get());
            animated && animated->getAnimLogic().isValid())
            animated->getAnimLogic()->playState("ChaserWince", false);
        if (const Character* character = asCharacter(candidate.get()); character && character->hasAura())
            auraTarget = true;
    }
    return true;
}

// Gives up the registry entry but leaves chaseTarget set; a caller that wants a new target empties
// it afterwards. If the character is already gone there is no id to look up, and the entry waits
// for the next prune.
void MarbleObject::releaseTarget() {
    if (chaseTarget.isNull())
        return;
    const auto it = marbleTargets.find(chaseTarget->getId());
    // Only this marble's own entry.
    if (it != marbleTargets.end() && it->second.marble.get() == static_cast<Object*>(this))
        marbleTargets.erase(it);
}

// recallRequested is used up by the next update(), while recalled stays set, so pressing the
// button again does not lengthen the fuse a second time.
void MarbleObject::recall() {
    if (recalled)
        return;
    recalled = true;
    recallRequested = true;
}

void MarbleObject::returnToHand() {
    placeAndPlay(pickupSounds.pick(), nullptr);
    if (Player* player = Player::current())
        player->mainWeapons.addWeapon(weaponStunMarbles, 1, 0);
}

// Compares squared distances from the given point to the eyes, which gives the same order without
// a square root. At equal distance the earlier result wins.
Ref<Object> MarbleObject::pickCandidate(const Vector4& from) {
    Player* player = Player::current();
    std::uint16_t team = 0;
    if (player && player->getAiEntity().isValid())
        team = player->getAiEntity()->getTeam();
    Ref<Object> best;
    float bestDistance = 0.0f;
    const ObjectFinderResults& found = finder.getResults();
    for (std::uint32_t i = 0; i < found.list.size(); ++i) {
        const Ref<Object>& c = found.list[i];
        Character* character = asCharacter(c.get());
        if (!character || character == static_cast<Object*>(this))
            continue;
        // The shield test uses the maximum armor, not the current one, because a chase sets the
        // current armor to 0.
        if (!(character->hasAura() || character->description.maxArmor > 0.0f) || character->isDead())
            continue;
        // A character without an AI entity has no team to compare and stays a candidate.
        if (character->getAiEntity().isValid() && character->getAiEntity()->isSameTeam(team))
            continue;
        if (isTargetTaken(c))
            continue;
        const Vector4 d = character->getEyePosition() - from;
        const float distance = d.x * d.x + d.y * d.y + d.z * d.z;
        if (best.isNull() || distance < bestDistance) {
            best = c;
            bestDistance = distance;
        }
    }
    return best;
}

// Settles the target first, then the fuse, then the aim, and only then runs the base class step.
// updateGuidance() reads desc.homing, targetPoint and homingOffset, so their values have to be
// current by then.
void MarbleObject::update(float dt) {
    const Vector4 p = getPosition();
    Player* player = Player::current();
    // A target deleted while held counts as none from then on.
    if (chaseTarget.isNull() && chaseTarget.block())
        chaseTarget.release();

    // 81 is 9 squared: a marble without a target that lies 8 units from the player (64) is picked
    // up, one 10 units away (100) is not. The two second wait keeps a fresh throw from returning
    // at once.
    if (chaseTarget.isNull() && fuseClock > 2.0f && player) {
        const Vector4 d = p - player->getPosition();
        if (d.x * d.x + d.y * d.y + d.z * d.z < 81.0f) {
            returnToHand();
            setLifetime(0.0f);
            return;
        }
    }
    if (chaseTarget.isNull() && fuseClock < desc.fuse) {
        bool searched = false;
        finder.update(false, &searched);
        if (searched && finder.getResults().list.size() > 0) {
            const Ref<Object> best = pickCandidate(p);
            if (best.isValid())
                claimTarget(best);
        }
    }
    // The first test holds in the step that crosses the fuse: with a fuse of 3, a clock of 2.99
    // and a dt of 0.02 it is this one. A recall enters the same branch, so a marble already within
    // its radius of the target goes off there instead of flying back.
    if ((fuseClock < desc.fuse && desc.fuse <= fuseClock + dt) || recallRequested) {
        recallRequested = false;
        const Vector4 aim = *targetPoint + homingOffset;
        const Vector4 d = p - aim;
        if (chaseTarget.isValid() && d.x * d.x + d.y * d.y + d.z * d.z <= desc.radius * desc.radius) {
            // At 0 the fuse lies behind the clock, so neither the search nor the expiry test above
            // can pass again.
            desc.fuse = 0.0f;
        } else {
            // A fuse of 3 with a recall time of 5 becomes 8, which leaves time for the flight
            // back. If that runs out away from the player, the time is added again and the claim
            // on the player stays.
            desc.fuse += recallTime;
            // The player becomes the target: the character chased so far is
            // free for other marbles.
            if (player && chaseTarget.get() != static_cast<Object*>(player)) {
                // The order matters: releaseTarget() needs the old target's id to find the entry,
                // and claimTarget() refuses while chaseTarget is still valid.
                releaseTarget();
                chaseTarget.release();
                claimTarget(player->getHandle());
            }
        }
    }
    if (chaseTarget.isValid()) {
        desc.homing = true;
        Character* character = asCharacter(chaseTarget.get());
        if (chaseTarget->getKind() == playerObjectKind && character) {
            const Vector4 view = character->getViewDirection();
            // Aims 1.5 units ahead of the player's eyes and half a unit down: a view of (0, 0, 1)
            // gives the offset (0, -0.5, 1.5).
            homingOffset = Vector4(1.5f * view.x, 1.5f * view.y - 0.5f, 1.5f * view.z, 0.0f);
        } else if (chaseTarget->getKind() == npcObjectKind && character) {
            // Kept down as long as the marble chases it.
            character->description.armor = 0.0f;
        }
        if (character) {
            const Vector4 eye = character->getEyePosition();
            *targetPoint = Vector4(eye.x, eye.y, eye.z, targetPoint->w);
        }
    } else {
        desc.homing = false;
        // Still set without a target, the flag means the aura carrier vanished during the chase.
        // If a new target was claimed earlier in this same update, this branch is not reached and
        // the marble chases on.
        if (auraTarget) {
            DamageInfo blast;
            blast.type = stunKind;
            blast.amount = 300.0f;
            blast.sourcePosition = p;
            blast.attacker = this;
            ExplosionBlast(p, 40.0f, blast, false, 1.5f, false);
            if (auraExplosionEffect.isValid())
                auraExplosionEffect->spawnParticleObjects(getTransform());
            placeAndPlay(misfireSounds.pick(), &p);
            setLifetime(0.0f);
            auraTarget = false;
            return;
        }
    }

    ExplosiveObject::update(dt);

    // Read after the base class step, so the effect sits where the marble is now and not where it
    // was before.
    const Matrix4 at = getTransform();
    const Ref<PEffect>& effect = auraTarget ? lockEffect : chaserEffect;
    const Ref<PEffectInstance>& instance = auraTarget ? lockInstance : chaserInstance;
    if (effect.isValid())
        effect->update(dt);
    if (instance.isValid())
        for (std::uint32_t i = 0; i < instance->systems.size(); ++i)
            if (instance->systems[i].isValid())
                instance->systems[i]->setLocalTransform(at);
}

void MarbleObject::updateGuidance(float dt) {
    if (!desc.homing || targetPoint.isNull() || desc.homingStartTimer > fuseClock)
        return;
    const MarbleVariables& vars = marbleVariables();
    const Vector4 aim = *targetPoint + homingOffset;
    Vector4 d = aim - getPosition();
    d.w = 0.0f;
    const float distanceSquared = d.lengthSquared();
    // Inside the homing radius no force is applied and the marble coasts. If it was flying to the
    // player it has arrived, and explode() puts the round back in the hand. Leaving here also
    // keeps a distance of 0 out of the division below.
    if (distanceSquared <= desc.homingRadius * desc.homingRadius) {
        if (chaseTarget.isValid() && chaseTarget->getKind() == playerObjectKind) {
            explode();
            setLifetime(0.0f);
        }
        return;
    }
    NxActor* actor = mNode.isValid() ? mNode->getActor() : nullptr;
    if (!actor)
        return;
    const float distance = std::sqrt(distanceSquared);
    const Vector4 n = d.normalized();
    // The share k of the pull falls off with distance, the rest is constant. With k = 0.15 the
    // factor is 1.15 at half a unit, 1 at one unit and close to 0.85 far away.
    Vector4 force = n * (desc.homingForce * (vars.k / distance + 1.0f - vars.k));
    if (chaseTarget.isValid() && chaseTarget->getKind() == npcObjectKind) {
        // The cross product with the up axis is horizontal and at right angles to the pull, which
        // makes the marble circle a character. Straight above or below the aim it is zero and has
        // no direction, so the push is left out.
        Vector4 side = Vector4::cross(d, Vector4(0.0f, 1.0f, 0.0f, 0.0f));
        side.w = 0.0f;
        if (side.lengthSquared() > 0.0f)
            force = force + side.normalized() * vars.orbit;
    }
    homingCommand.vector = force;
    mNode->addForce(homingCommand, false);
    // The drag: a half-life of "chaser.drag" seconds on top of the body's
    // own damping; none without a positive half-life.
    if (vars.drag > 0.0f) {
        const NxVec3 velocity = actor->getLinearVelocity();
        const Vector4 v(velocity.x, velocity.y, velocity.z, 0.0f);
        // 0.69314718 is ln 2. With a drag of 0.4 and a dt of 0.4, k is 0.5, so a speed of 10 gets
        // a change of -5. The exponential makes the slowdown independent of how the time is cut
        // into steps.
        const float k = std::exp(-0.69314718f * dt / vars.drag);
        mNode->addForce({v * k - v, Vector4(), 0, NX_SMOOTH_VELOCITY_CHANGE}, false);
    }
}

// Spends the marble on a chased character that has an aura at this moment; in any other case, with
// no target or with the player as target, the round goes back to the hand. It does not end the
// marble's lifetime, which updateGuidance() does after calling it.
void MarbleObject::explode() {
    Character* character = asCharacter(chaseTarget.get());
    if (character && chaseTarget->getKind() == npcObjectKind && character->hasAura()) {
        chaseTarget->applyDamage(damage, nullptr);
        const Vector4 p = getPosition();
        if (explodeEffect.isValid()) {
            Matrix4 at;
            at.M[12] = p.x;
            at.M[13] = p.y;
            at.M[14] = p.z;
            explodeEffect->spawnParticleObjects(at);
            // Each sound is placed beforehand, so whichever one pick() returns plays at the
            // marble.
            for (int i = 0; i < explosionSounds.size(); ++i)
                if (explosionSounds.at(i).isValid())
                    explosionSounds.at(i)->setPosition(p);
            placeAndPlay(explosionSounds.pick(), nullptr);
        }
        if (Player* player = Player::current(); player && desc.radius > 0.0f) {
            const float d = (player->getPosition() - p).length();
            // The rattle fades from 4 at the marble to 1 at three radii: with a radius of 5 and
            // the player 10 units away it is 2. The check for a positive radius guards the
            // division.
            if (d < 3.0f * desc.radius)
                player->viewSway.addRattle(4.0f - d / desc.radius);
        }
        return;
    }
    returnToHand();
}

void MarbleObject::addToVisibleSet(VisibleSet& set) {
    const bool onCharacter = chaseTarget.isValid() && chaseTarget->getKind() == npcObjectKind;
    const Ref<PEffect>& effect = onCharacter ? lockEffect : chaserEffect;
    if (effect.isValid())
        effect->collectActiveSystems(set);
    ExplosiveObject::addToVisibleSet(set);
}

} // namespace zv
