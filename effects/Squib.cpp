/*
 * Starts copies of a particle effect at hit points and keeps those with a target moving with it.
 * spawn builds the matrix, asks the effect for a copy and passes it to attach, which stores the
 * matrix relative to the target; update turns it back into world space before stepping the effect.
 * Squibs with an effect enter a shared list of raw pointers at spawn, and leave it through
 * dropFinished or the destructor.
 */
#include "effects/Squib.h"

#include <algorithm>

#include "character/AnimatedCharacter.h"
#include "character/Character.h"
#include "character/RagdollObject.h"
#include "effects/PEffect.h"
#include "effects/PSystem.h"
#include "sound/SoundPool.h"
#include "world/Object.h"

namespace zv {

namespace {

// The squibs spawn has listed; never destroyed, as a squib held by some
// other global may go while the program exits.
std::vector<Squib*>& runningSquibs() {
    static std::vector<Squib*>& list = *new std::vector<Squib*>;
    return list;
}

// A hit character that has died is followed through its ragdoll.
Ref<Object> followedBody(const Ref<Object>& target) {
    // Called at attach and again on each update, so a character that gains a ragdoll in between is
    // switched over then. Without one, the target itself is returned.
    if (target.isValid() && target->getKind() == npcKind)
        if (auto* character = dynamic_cast<AnimatedCharacter*>(target.get()))
            if (Ref<RagdollObject> ragdoll = character->getRagdoll(); ragdoll.isValid())
                return ragdoll;
    return target;
}

} // namespace

Squib::~Squib() {
    // The list holds raw pointers, so a squib left in it would be read after its end by the next
    // dropFinished.
    unlistRunning();
    attachments.clear();
    effect.release();
    sounds.release();
}

Ref<Squib> Squib::create(Ref<PEffect> effect, Ref<SoundPool> sounds) {
    Ref<Squib> squib(new Squib);
    squib->effect = std::move(effect);
    squib->sounds = std::move(sounds);
    return squib;
}

bool Squib::isRunning() const {
    return !attachments.empty() || (effect.isValid() && effect->instances.count > 0);
}

bool Squib::anyRunning() {
    return !runningSquibs().empty();
}

void Squib::dropFinished() {
    std::vector<Squib*>& list = runningSquibs();
    for (std::size_t i = 0; i < list.size();) {
        if (list[i]->isRunning()) {
            ++i;
            continue;
        }
        // Cleared while the slot still points at this squib; otherwise its next spawn would skip
        // listing. The last entry then fills the slot and i stays put to test it: with A finished
        // in [A, B, C], the list becomes [C, B] and C is tested next.
        list[i]->listed = false;
        list[i] = list.back();
        list.pop_back();
    }
}

void Squib::listRunning() {
    if (listed)
        return;
    listed = true;
    runningSquibs().push_back(this);
}

void Squib::unlistRunning() {
    if (!listed)
        return;
    listed = false;
    std::vector<Squib*>& list = runningSquibs();
    auto it = std::find(list.begin(), list.end(), this);
    if (it != list.end()) {
        *it = list.back();
        list.pop_back();
    }
}

void Squib::spawn(const Vector4& position, const Vector4& direction, Ref<Object> target) {
    if (effect.isValid()) {
        // Listed even if no copy comes back; dropFinished then removes it again.
        listRunning();
        const Vector4 x = direction.perpendicular();
        const Vector4 z = Vector4::cross(direction, x);
        Matrix4 at;
        at.setAxes(x, direction, z, Vector3(position.x, position.y, position.z));
        Ref<PEffectInstance> instance = effect->createInstance(at);
        if (target.isValid() && instance.isValid())
            attach(instance, std::move(target), at);
    }
    // Three of the pool already sounding is enough for any burst of hits.
    if (sounds.isValid() && sounds->countPlaying() <= 2) {
        Ref<SoundEffect> sound = sounds->pick();
        if (sound.isValid()) {
            sound->setPosition(position);
            sound->play();
        }
    }
}

// Both references must be valid, which spawn checks beforehand.
void Squib::attach(const Ref<PEffectInstance>& instance, Ref<Object> target, const Matrix4& spawnMatrix) {
    target = followedBody(target);
    const Matrix4 frame = target->getTransform();
    Matrix4 inverse = frame;
    inverse.invertAffine();
    for (const Ref<PSystem>& system : instance->systems)
        if (system->localSpace) {
            // A local-space system gets two matrices: its emitter relative to the target, set once
            // here, and the target's frame, which update renews.
            Matrix4 local;
            Matrix4::multiply(local, inverse, system->emitterMatrix);
            system->setTransform(local);
            system->setLocalTransform(frame);
        }
    if (instance->systems.count == 0)
        return;
    Ref<SquibAttachment> record(new SquibAttachment);
    record->instance = instance;
    record->target = std::move(target);
    // With an unrotated target at (10, 0, 0) and a hit at (12, 1, 0), local holds the offset (2,
    // 1, 0). Once the target is at (11, 0, 0), update places the copy at (13, 1, 0).
    Matrix4::multiply(record->local, inverse, spawnMatrix);
    attachments.push_back(record);
}

void Squib::update(float dt) {
    if (!effect.isValid())
        return;
    for (std::size_t i = 0; i < attachments.size();) {
        SquibAttachment& r = *attachments[i];
        // Held only here: the effect has ended the copy, or the world has
        // let the object go.
        const bool stays = r.instance.isValid() && r.target.isValid() && r.instance.useCount() > 1 &&
                           r.target.useCount() > 1;
        if (!stays) {
            attachments[i] = attachments.back();
            attachments.pop_back();
            continue;
        }
        r.target = followedBody(r.target);
        const Matrix4 frame = r.target->getTransform();
        Matrix4 moved;
        Matrix4::multiply(moved, frame, r.local);
        for (const Ref<PSystem>& system : r.instance->systems) {
            if (system->localSpace)
                system->setLocalTransform(frame);
            else
                system->setTransform(moved);
        }
        ++i;
    }
    // Stepped after the attachments have moved, so the copies advance from this frame's matrices.
    effect->update(dt);
}

void Squib::collect(VisibleSet& set) {
    if (effect.isValid())
        effect->collectActiveSystems(set);
}

} // namespace zv
