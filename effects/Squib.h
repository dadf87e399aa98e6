#pragma once
// Squibs: the impact effect of one entry of the bullet-impact table
// (effects/Impacts.h). A squib starts its particle effect at each hit,
// oriented so the effect's y axis runs along a direction (the surface
// normal or the bullet's), optionally following the object that was hit,
// and plays one sound of its pool there.
//
//     zv::Ref<zv::Squib> dust = zv::Squib::create(zv::PEffect::get(file, true), dirtSounds);
//     dust->spawn(hitPoint, normal, Ref<Object>());
//     dust->update(dt);          // every frame
//     dust->collect(visibleSet); // with the frame's particle systems
//
// A copy that follows an object keeps its matrix in the object's frame and
// is moved with it every update; a character that has become a ragdoll is
// followed through the ragdoll. The attachment ends once the copy has
// finished or nobody else holds the object any more.
//
// One squib serves every hit of its material and damage kind for the whole
// level; several squibs share a sound pool. A squib with nothing running
// (no copy of its effect, nothing followed) has nothing to update: spawn
// lists it as running, and dropFinished takes it off once its copies have
// ended, so the impacts' frame step can pass over a quiet table at once.
// Main thread only.

#include <vector>

#include "core/Matrix.h"
#include "core/Ref.h"
#include "core/Vector.h"
#include "sound/SoundPool.h"
#include "world/Object.h"

namespace zv {

class PEffect;
struct PEffectInstance;
struct VisibleSet;

struct SquibAttachment {
    Ref<PEffectInstance> instance;
    Ref<Object> target;
    // The spawn matrix in the target's frame.
    Matrix4 local;
};

class Squib {
public:
    Squib() = default;
    Squib(const Squib&) = delete;
    Squib& operator=(const Squib&) = delete;
    virtual ~Squib();

    static Ref<Squib> create(Ref<PEffect> effect, Ref<SoundPool> sounds);
    void spawn(const Vector4& position, const Vector4& direction, Ref<Object> target);
    void update(float dt);
    void collect(VisibleSet& set);

    const Ref<PEffect>& getEffect() const { return effect; }
    const Ref<SoundPool>& getSounds() const { return sounds; }
    std::size_t attachmentCount() const { return attachments.size(); }

    // Copies of the effect or followed objects remain.
    bool isRunning() const;
    // Some squib has spawned an effect that has not been seen to end.
    static bool anyRunning();
    // Takes every listed squib that no longer runs off the list.
    static void dropFinished();

private:
    void attach(const Ref<PEffectInstance>& instance, Ref<Object> target, const Matrix4& spawnMatrix);
    void listRunning();
    void unlistRunning();

    bool listed = false;

    Ref<SoundPool> sounds;
    Ref<PEffect> effect;
    std::vector<Ref<SquibAttachment>> attachments;
};

} // namespace zv
