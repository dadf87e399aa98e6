// How an animated character dies: a wounded fall that stays as a body, or a
// ragdoll that takes the body over; the start-dead death of bodies placed
// dead in a level; laying a wounded body down; and revival.

#include <algorithm>
#include <cmath>

#include "character/AnimatedCharacter.h"
#include "character/Player.h"
#include "ai/AiBrain.h"
#include "character/AnimStateNames.h"
#include "core/Random.h"
#include "physics/Raycast.h"
#include "world/Level.h"

namespace zv {

namespace {

// The wound entry of the animation logic for a hit zone.
int woundEntry(std::int32_t zone) {
    // Zones 3, 4 and 1 have entries of their own; any other zone, including the -1 woundZone
    // starts with, shares entry 3. The result indexes both the wound offsets and the wound scales
    // in flattenForWound.
    switch (zone) {
    case 3:
        return 0;
    case 4:
        return 1;
    case 1:
        return 2;
    default:
        return 3;
    }
}

// Groups the zones as woundEntry does, with the right arm as the fallback, so the fall played and
// the box laid under the body belong to the same wound. A zone added to one switch has to be added
// to the other.
const char* woundedState(std::int32_t zone) {
    switch (zone) {
    case 1:
        return animstate::woundedLeftArm;
    case 3:
        return animstate::woundedLeftLeg;
    case 4:
        return animstate::woundedRightLeg;
    default:
        return animstate::woundedRightArm;
    }
}

} // namespace

Vector4 towardsVictim(const Vector4& direction, const Vector4& source, const Vector4& victim) {
    Vector4 to = victim - source;
    to.w = 0.0f;
    const float length = direction.length();
    // With source and victim at one point there is no direction to normalise, and a zero-length
    // hit has no strength to keep, so both return the input as it came.
    if (to.lengthSquared() <= 1e-12f || length <= 0.0f)
        return direction;
    // A hit (0, 0, -5) from the origin on a victim at (0, 0, 10) becomes (0, 0, 5): the strength
    // stays and only the heading changes.
    Vector4 d = to.normalized() * length;
    d.w = direction.w;
    return d;
}

DeathChoice chooseDeath(const DeathSituation& s) {
    const bool woundedPossible = s.stance <= 1 && s.hasWoundedStates;
    bool ragdollWanted = false;
    if (!s.wound) {
        const int limit = s.countLimit;
        // Both limits are inclusive and the half is an integer division: with a limit of 13, up to
        // 13 live ragdolls still allow another, and up to 19 (13 + 6) do for the player's kills.
        const bool countAllows = s.fromPlayer ? s.liveRagdolls <= limit + limit / 2 : s.liveRagdolls <= limit;
        ragdollWanted = s.aura || (countAllows && s.inPlayerView);
    }
    // The ragdoll is also the fallback: a prone character, or one without wounded states, gets it
    // even for a limb hit, over the limit or out of view.
    return (woundedPossible && !ragdollWanted) ? DeathChoice::wounded : DeathChoice::ragdoll;
}

bool AnimatedCharacter::isInPlayerView() const {
    const Player* player = Player::current();
    if (!player)
        return false;
    const Vector4 eye = player->getEyePosition();
    Vector4 to = getPosition() - eye;
    to.w = 0.0f;
    to.normalize();
    const Vector4 view = player->getViewDirection();
    // A dot product of 0.5 is 60 degrees, so with a unit view direction the body counts within 60
    // degrees of it on any side. Walls between the two are not considered.
    return to.x * view.x + to.y * view.y + to.z * view.z >= 0.5f;
}

void AnimatedCharacter::onKilled(const DamageInfo& kill) {
    if (isDeleteFlagged())
        return;
    DamageInfo r = kill;
    // A melee blow is recorded like every other hit, from the attacker
    // towards the victim, so that the ragdoll's replayed ray finds the body
    // and its impulse pushes the body away from the attacker.
    if (r.type == damageMelee)
        r.direction = towardsVictim(r.direction, r.sourcePosition, getPosition());
    // Booked before the death timers start, so that the team still hears of
    // it; a hit on a body that already died is not another kill.
    reportDeath(r);
    // The body's running velocity: the heading comes from the last displacement with its height
    // removed, the size from horizontalSpeed. A displacement of (3, 9, 4) at speed 10 gives (6, 0,
    // 8).
    Vector4 v(displacement.x, 0.0f, displacement.z, 0.0f);
    v.normalize();
    v = v * horizontalSpeed;
    v.w = 0.0f;
    updateModel(true);

    DeathSituation s;
    s.stance = getStance();
    // The left-leg fall stands for the whole set: an animation logic that has this state is taken
    // to have the other falls too.
    s.hasWoundedStates = animLogic.isValid() && animLogic->findStateIndex(animstate::woundedFallLeftLeg) >= 0;
    s.wound = r.wound != 0;
    s.fromPlayer = r.fromPlayer != 0;
    s.aura = hasAura();
    s.liveRagdolls = liveRagdollCount();
    s.countLimit = animatedCharacterSettings.ragdollCountLimit;
    // The view test is skipped where chooseDeath would not read its result: a wound rules the
    // ragdoll out before the view matters, and the aura grants it without looking.
    s.inPlayerView = !s.wound && !s.aura && isInPlayerView();

    if (chooseDeath(s) == DeathChoice::wounded) {
        voice.setChatter(noChatter);
        deathTimer = 0.0f;
        setAnimState(animstate::idle0, true, false);
        if (r.type == damageMelee && !r.fromPlayer) {
            deathState = animstate::woundedStabbed;
            // The timer starts one second short of corpseTime instead of at 0, so a corpseTime of
            // 10 starts it at 9. The clamp keeps a short corpseTime from giving a negative timer,
            // the value revive uses for a living character.
            deathTimer = std::max(0.0f, corpseTime - 1.0f);
        } else {
            deathState = woundedState(r.zone);
            woundZone = r.zone;
        }
        setAnimState(deathState, true, false);
        if (impostor.isValid())
            impostor->setActive(false);
    } else {
        // The ragdoll starts with the hit's push plus the running velocity, so a body killed on
        // the move keeps its momentum. deathState is not set on this path.
        startRagdollDeath(r, r.push + v);
        setLifetime(0.0f);
    }
    for (const Ref<CharacterProp>& prop : props) {
        // deathStep resets the counter only after its call to onKilled, so while the counter is
        // running the props are taken off without being dropped into the level.
        if (deathStepCounter == 0)
            dropProp(prop, v);
        setPropAside(prop);
    }
    props.clear();
    if (brain.isValid())
        brain->setActive(false);
    if (getAiEntity().isValid()) {
        getAiEntity()->markTrauma();
        getAiEntity()->setActive(false);
    }
    Character::onKilled(r);
}

void AnimatedCharacter::deathStep() {
    if (skinnedModel.isValid()) {
        const Vector4 lo(-1.0f, -1.0f, -1.0f, 0.0f), hi(1.0f, 1.0f, 1.0f, 0.0f);
        for (int i = 0; i < 10; ++i) {
            Vector4 d = Random::pointInBox(lo, hi);
            d.w = 0.0f;
            d.normalize();
            Vector4 j = Random::pointInBox(lo, hi) * 2.0f;
            j.w = 0.0f;
            Vector4 origin = d * -15.0f + Vector4(0.0f, 3.0f, 0.0f, 0.0f) + j;
            origin.w = 1.0f;
            const float u = globalRandom.nextFloat();
            skinnedModel->findVerticesInRadius(Ray(origin, d), 0.3f + 0.4f * u);
        }
    }
    DamageInfo r;
    Vector4 q = Random::pointInBox(Vector4(-1.0f, -1.0f, -1.0f, 0.0f), Vector4(1.0f, 1.0f, 1.0f, 0.0f));
    q.w = 0.0f;
    q.normalize();
    r.hitPoint = getPosition();
    // The source lies one unit from the body, opposite to the random direction, so the made-up hit
    // runs from source to victim like a real one.
    r.sourcePosition = getPosition() - q;
    r.sourcePosition.w = 1.0f;
    r.direction = q * 100.0f;
    r.direction.w = 0.0f;
    // Without a wound the choice rests on aura, ragdoll count and view, so a body placed dead may
    // still end in a wounded fall when no ragdoll is wanted.
    r.wound = 0;
    setAgentActive(false);
    onKilled(r);
    deathStepCounter = 0;
}

Vector4 AnimatedCharacter::flattenForWound(bool moveDown) {
    const int k = woundEntry(woundZone);
    Vector4 offset, scale(1.4f, 0.2f, 3.7f, 0.0f);
    if (animLogic.isValid()) {
        offset = animLogic->getWoundOffsets()[k];
        scale = animLogic->getWoundScales()[k];
    }
    const Vector4 h = getControllerExtents();
    const Vector3 extents(h.x * scale.x, h.y * scale.y, h.z * scale.z);
    // Lowers the centre by the standing extent, corrected by the wound's offset: an extent of 4
    // and an offset of 1 give -3. The rotation then turns this from the body's axes into the
    // world's.
    Vector4 m(offset.x, offset.y - h.y, offset.z, 0.0f);
    m = Vector4::transformed(orientation, m);
    m.w = 0.0f;
    if (controller) {
        controller->setCollision(false);
        controller->setInteraction(NXIF_INTERACTION_EXCLUDE);
        // The move is made with the standing box; the flat extents are set only afterwards.
        if (moveDown) {
            std::uint32_t flags = 0;
            controller->move(NxVec3(m.x, m.y, m.z), 8, minMoveFactor, flags, 1.0f);
        }
        controller->setExtents(NxVec3(extents.x, extents.y, extents.z));
    }
    // The x and z offsets are added to what is there while y is overwritten, so a second call for
    // the same fall would shift the model sideways again.
    centreOffset.x += offset.x;
    centreOffset.z += offset.z;
    centreOffset.y = extents.y * 0.5f;
    return m;
}

bool AnimatedCharacter::settleWounded() {
    const Vector4 m = flattenForWound(true);

    Matrix4 t = getTransform();
    t.M[12] += m.x;
    t.M[13] += m.y;
    t.M[14] += m.z;
    NxRaycastHit hit;
    const Vector4 from(t.M[12], t.M[13] + 3.0f, t.M[14], 1.0f);
    if (raycastClosestShape(hit, Ray(from, Vector4(0.0f, -1.0f, 0.0f, 0.0f)), 0x816BAu,
                            NX_RAYCAST_IMPACT | NX_RAYCAST_NORMAL, NX_STATIC_SHAPES)) {
        const Vector4 n(hit.worldNormal.x, hit.worldNormal.y, hit.worldNormal.z, 0.0f);
        const Vector4 side = t.column(0);
        // Two cross products build axes square to the ground normal while keeping the body's
        // heading. On level ground, side (1, 0, 0) and normal (0, 1, 0) give forward (0, 0, 1) and
        // the same side again.
        const Vector4 forward = Vector4::cross(side, n).normalized();
        const Vector4 newSide = Vector4::cross(n, forward).normalized();
        Matrix4 placed;
        placed.setAxes(newSide, n, forward,
                       Vector3(hit.worldImpact.x, hit.worldImpact.y + 0.5f, hit.worldImpact.z));
        setTransform(placed);
    }
    // Set even when the ray found no ground; the transform is then not replaced here.
    settled = true;
    return true;
}

void AnimatedCharacter::restoreCorpse(const std::string& state, float stateTime, std::int32_t zone,
                                      bool laidDown) {
    voice.setChatter(noChatter);
    // The props fell at the death and are objects of their own in the save.
    for (const Ref<CharacterProp>& prop : props)
        setPropAside(prop);
    props.clear();
    if (impostor.isValid())
        impostor->setActive(false);
    if (brain.isValid())
        brain->setActive(false);
    if (getAiEntity().isValid())
        getAiEntity()->setActive(false);
    // Must be set before flattenForWound below, which picks its offset and scale by this zone.
    woundZone = zone;
    deathState = state;
    if (animLogic.isValid() && !state.empty()) {
        if (AnimState* fall = animLogic->findState(state)) {
            animLogic->enterState(fall, true);
            if (fall->animator.isValid())
                fall->animator->seek(stateTime);
        }
    }
    // The saved placement is already the laid-down one: only the
    // controller's box and the model's centre follow.
    if (laidDown) {
        flattenForWound(false);
        settled = true;
    }
}

float AnimatedCharacter::deathStateTime() const {
    if (animLogic.isNull() || deathState.empty())
        return 0.0f;
    const std::int16_t index = animLogic->findStateIndex(deathState);
    const AnimState* fall = animLogic->getState(index);
    // Each test guards the next: the layer number is checked against the list before it is used as
    // an index. A fall that is not its layer's current state counts as not playing.
    if (!fall || fall->animator.isNull() || fall->getLayer() >= animLogic->layers.size() ||
        animLogic->layers[fall->getLayer()].currentState != index)
        return 0.0f;
    return fall->animator->getTime();
}

void AnimatedCharacter::revive() {
    if (!isDead())
        return;
    deathTimer = -1.0f;
    if (getAiEntity().isValid())
        getAiEntity()->setActive(true);
    if (brain.isValid())
        brain->setActive(true);
    setAnimState(animstate::idle, true, false);
    if (controller) {
        // Undoes the collision and interaction switches flattenForWound made when the body was
        // laid down.
        controller->setCollision(true);
        controller->setInteraction(NXIF_INTERACTION_USE_FILTER);
        const NxVec3& e = controller->getExtents();
        std::uint32_t flags = 0;
        controller->move(NxVec3(0.0f, e.y, 0.0f), 8, minMoveFactor, flags, 1.0f);
    }
    setHealth(description.maxHealth);
    props.push_back(primaryProp);
    settled = false;
    deathState.clear();
}

} // namespace zv
