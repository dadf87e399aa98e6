// Starts, the update, drawing and the whole-effect operations.

#include "effects/PEffect.h"

#include <cmath>

#include "core/Random.h"
#include "core/LogChannel.h"
#include "core/Settings.h"
#include "effects/ParticleObject.h"
#include "effects/PSystem.h"
#include "effects/PSystemPool.h"
#include "physics/ApexIntegration.h"
#include "scene/VisibleSet.h"
#include "world/ApexImpacts.h"

namespace zv {

PEffect::PEffect() {
    entries.reserve(4);
}

// The copies are released before the pools, because their systems are also members of those pools.
PEffect::~PEffect() {
    instances.free();
    entries.free();
}

Matrix4 PEffect::entryMatrix(const PEffectEntry& entry, const Matrix4& placement) {
    // Works on a copy, so each entry starts from the same placement and offsets do not add up from
    // entry to entry.
    Matrix4 m = placement;
    if (entry.hasOffset)
        m.translate(entry.Offset.x, entry.Offset.y, entry.Offset.z);
    return m;
}

// Call it once per entry and start: it may draw a random number and fire an impact. Both callers
// ask it before they look at the pool, so an entry without a pool can still fire its impact.
bool PEffect::selectEntry(const PEffectEntry& entry, const Matrix4& at, bool placing) const {
    // An entry that always takes part draws nothing, so the random sequence
    // of the rest of the game does not depend on such entries.
    if (entry.Chance < 1.0f) {
        const float r = globalRandom.nextFloat();
        const float drawn = r * 100.0f;
        const float wanted = entry.Chance * 100.0f;
        // With Chance 0.25 a draw of 0.3 is refused (30 > 25), while a draw of exactly 0.25 takes
        // part.
        if (drawn > wanted)
            return false;
    }
    // Placed objects outlive the moment, so they take the destruction
    // layer's variants only where the layer really runs.
    const bool apexPath = apexLevel != 0 && (!placing || apexSdk() != nullptr);
    // Without the layer this one flag decides, and the flags for the high and medium levels are
    // not looked at.
    if (!apexPath)
        return entry.withoutApex;
    // Fired before the level is checked, so an entry refused just below has still set off its
    // impact.
    if (entry.apexImpact != 0) {
        const Vector4 position = at.column(3);
        const Vector4 up = at.column(1);
        // A placed effect sends the impact along its reversed third axis, a running copy along its
        // up axis.
        if (placing)
            spawnApexExplosionImpact(entry.apexImpact, position, at.column(2).negated(), up);
        else
            spawnApexExplosionImpact(entry.apexImpact, position, up, up);
    }
    if (apexLevel == 2)
        return entry.withHighApex;
    if (apexLevel == 1)
        return entry.withMediumApex;
    return true;
}

// The copy is listed at once, which puts it under the care of update from here on.
Ref<PEffectInstance> PEffect::newInstance() {
    Ref<PEffectInstance> instance(new PEffectInstance);
    instances.append(instance);
    return instance;
}

// The handle returned is valid even when no entry took part. Such an empty copy is destroyed by
// the next update.
Ref<PEffectInstance> PEffect::createInstance(const Matrix4& placement) {
    Ref<PEffectInstance> instance = newInstance();
    for (const PEffectEntry& entry : entries) {
        const Matrix4 at = entryMatrix(entry, placement);
        if (!selectEntry(entry, at, false) || !entry.pool.isValid())
            continue;
        Ref<PSystem> system = entry.pool->launch(at);
        // A pool that gives no system costs the effect this entry only; the others still start.
        if (!system.isValid())
            continue;
        // Copied at each start, so a changed CullFactor reaches the copies made afterwards.
        system->CullFactor = CullFactor;
        instance->systems.append(system);
    }
    return instance;
}

// No instance is made here, so update and endInstance never reach these systems; the level object
// drives them.
void PEffect::spawnParticleObjects(const Matrix4& placement, Array<Ref<Object>>* placed) {
    for (const PEffectEntry& entry : entries) {
        const Matrix4 at = entryMatrix(entry, placement);
        if (!selectEntry(entry, at, true) || !entry.pool.isValid())
            continue;
        Ref<PSystem> system = entry.pool->takeIdle();
        if (system.isNull())
            continue;
        // Clears what an earlier use left behind before the object takes the system over.
        system->reset();
        system->CullFactor = CullFactor;
        Ref<ParticleObject> object = ParticleObject::createForSystem(system);
        if (object.isNull()) {
            errorLog.write("PEffect failed to create particle object of system ", entry.systemName, "\n");
            continue;
        }
        // A one-shot burst is over long before anyone reloads the level.
        if (system->isOneShot())
            object->setPersistent(false);
        object->setStartOnAdd(true);
        // Twice: the second places the previous emitter position there too,
        // so the first particles do not trail from wherever it was before.
        object->setTransform(at);
        object->setTransform(at);
        // Comes last, because adding starts the system: the start flag and the transform must be
        // in place by then.
        object->addToLevel();
        if (placed)
            placed->append(Ref<Object>(object));
    }
}

void PEffect::endInstance(const Ref<PEffectInstance>& instance) {
    if (instance.isNull())
        return;
    for (std::uint32_t i = 0; i < instances.count; ++i) {
        // Copies are matched by address, so a handle from another effect finds nothing and changes
        // nothing.
        if (instances[i].get() != instance.get())
            continue;
        // Its systems go back to their pools idle, at once.
        for (const Ref<PSystem>& system : instances[i]->systems) {
            // The systems may still be running here, unlike in removeFinishedInstances, so they
            // are stopped explicitly.
            system->deactivate();
            system->reset();
        }
        instances[i]->started = false;
        instances[i]->systems.free();
        instances[i].deleteObject();
        // The last copy moves into the gap, so the order of the list is not kept.
        instances.removeSwap(i);
        return;
    }
}

void PEffect::update(float dt) {
    for (const Ref<PEffectInstance>& instance : instances)
        if (instance->started)
            for (const Ref<PSystem>& system : instance->systems)
                system->update(dt, true);
    // Runs after the systems have advanced, so one that finishes in this step is also dropped in
    // this step.
    removeFinishedInstances();
}

void PEffect::removeFinishedInstances() {
    for (std::uint32_t i = 0; i < instances.count;) {
        PEffectInstance& instance = *instances[i];
        bool keep = false;
        // A new copy is only marked here. Its systems are not judged until the next update, so it
        // always survives its first one.
        if (!instance.started && instance.systems.count > 0) {
            instance.started = true;
            keep = true;
        } else if (instance.started) {
            for (std::uint32_t j = 0; j < instance.systems.count;) {
                if (instance.systems[j]->active) {
                    keep = true;
                    ++j;
                } else {
                    // The system stays in its pool, idle again.
                    instance.systems.removeSwap(j);
                }
            }
        }
        if (keep) {
            ++i;
            continue;
        }
        // Ending the copy destroys it whoever else holds it: their handles
        // read empty from now on, which is how they see it has ended.
        instance.started = false;
        instance.systems.free();
        instances[i].deleteObject();
        // The same holds for i: the copy moved into the gap is looked at in the next round.
        instances.removeSwap(i);
    }
}

// Builds a box around the spheres of the active systems, then one sphere around that box. Two
// systems of radius 1 at x 0 and 4 give a box of 6 by 2 by 2, so the shared sphere has its centre
// at x 2 and a radius of about 3.32.
void PEffect::mergeInstanceBounds() {
    for (const Ref<PEffectInstance>& instance : instances) {
        if (instance->systems.count == 0)
            continue;
        // The box starts as a point at the first system's centre, which therefore lies inside it
        // even when that system is inactive.
        const Vector4 first = instance->systems[0]->boundsCentre;
        float lo[3] = {first.x, first.y, first.z};
        float hi[3] = {first.x, first.y, first.z};
        for (const Ref<PSystem>& system : instance->systems) {
            if (!system->active)
                continue;
            const Vector4& c = system->boundsCentre;
            const float r = system->boundsRadius;
            const float centre[3] = {c.x, c.y, c.z};
            for (int k = 0; k < 3; ++k) {
                if (centre[k] - r < lo[k])
                    lo[k] = centre[k] - r;
                if (centre[k] + r > hi[k])
                    hi[k] = centre[k] + r;
            }
        }
        const float dx = hi[0] - lo[0], dy = hi[1] - lo[1], dz = hi[2] - lo[2];
        const float radius = 0.5f * std::sqrt(dx * dx + dy * dy + dz * dz);
        // With no real extent each system keeps its own bounds.
        if (radius <= 0.0001f)
            continue;
        const Vector4 centre(0.5f * (lo[0] + hi[0]), 0.5f * (lo[1] + hi[1]), 0.5f * (lo[2] + hi[2]), first.w);
        for (const Ref<PSystem>& system : instance->systems) {
            system->boundsCentre = Vector4(centre.x, centre.y, centre.z, system->boundsCentre.w);
            system->boundsRadius = radius;
        }
    }
}

// The started flag is not asked, so a copy can be drawn before its first update.
void PEffect::collectActiveSystems(Array<PSystem*>& list) {
    mergeInstanceBounds();
    for (const Ref<PEffectInstance>& instance : instances)
        for (const Ref<PSystem>& system : instance->systems)
            if (system->active)
                list.append(system.get());
}

void PEffect::collectActiveSystems(VisibleSet& set) {
    // One scratch list for every effect: the set sorts each system into its
    // normal or blur list.
    static Array<PSystem*> scratch;
    scratch.clear();
    collectActiveSystems(scratch);
    for (PSystem* system : scratch)
        set.addParticleSystem(system);
    // Emptied again so that no pointers to systems stay behind between calls; they hold no
    // reference.
    scratch.clear();
}

void PEffect::clearInstances() {
    // Resetting goes through the pools and so also reaches systems that belong to no copy.
    for (const PEffectEntry& entry : entries)
        if (entry.pool.isValid())
            entry.pool->resetAll();
    instances.clear();
}

void PEffect::setTransform(const Matrix4& matrix) {
    for (const PEffectEntry& entry : entries)
        if (entry.pool.isValid())
            entry.pool->setTransformAll(entryMatrix(entry, matrix));
}

// Changes the place and keeps each pool's rotation. An unturned pool with offset (0, 0.2, 0) moved
// to (5, 1, 0) ends up at (5, 1.2, 0).
void PEffect::setPosition(const Vector4& position) {
    for (const PEffectEntry& entry : entries) {
        if (!entry.pool.isValid())
            continue;
        Matrix4 m = entry.pool->getTransform();
        Vector4 at(position.x, position.y, position.z, 0.0f);
        if (entry.hasOffset) {
            // With w at zero the offset is turned by the matrix but not shifted; otherwise the old
            // position would be added to the new one.
            Vector4 offset(entry.Offset.x, entry.Offset.y, entry.Offset.z, 0.0f);
            offset.transform(m);
            at += offset;
        }
        m.M[12] = at.x;
        m.M[13] = at.y;
        m.M[14] = at.z;
        entry.pool->setTransformAll(m);
    }
}

// Does not touch the list of copies: each one stays until update finds its systems inactive.
void PEffect::stopEmittingAll() {
    for (const PEffectEntry& entry : entries)
        if (entry.pool.isValid())
            entry.pool->stopEmittingAll();
}

void PEffect::setMaxDistance(float distance) {
    for (const PEffectEntry& entry : entries)
        if (entry.pool.isValid())
            entry.pool->setMaxDistanceAll(distance);
}

// Changes the entries alone. Systems already placed stay where they are until the next start or
// move.
void PEffect::clearOffsets(bool x, bool y, bool z) {
    for (PEffectEntry& entry : entries) {
        if (x)
            entry.Offset.x = 0.0f;
        if (y)
            entry.Offset.y = 0.0f;
        if (z)
            entry.Offset.z = 0.0f;
    }
}

} // namespace zv
