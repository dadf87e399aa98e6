// Particle slots, emission, the update and cloning.

#include "effects/PSystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "anim/Mesh.h"
#include "core/QuaternionMatrix.h"
#include "core/Random.h"
#include "effects/PHabit.h"
#include "render/AnimatedTexture.h"
#include "render/Material.h"
#include "render/Texture.h"

namespace zv {

namespace {


// Carves count elements of T off the block when the array is present.
template <class T> void carve(ParticleArray<T>& array, bool present, std::uint8_t*& cursor, std::uint32_t count) {
    // An absent array leaves the cursor where it is and keeps its null pointer, which is what
    // exists() tests. The next array that is present therefore starts right after the last one
    // carved.
    if (!present)
        return;
    array.data = reinterpret_cast<T*>(cursor);
    array.count = count;
    cursor += sizeof(T) * count;
}

// The views own no memory, so forgetting one frees nothing.
template <class T> void forget(ParticleArray<T>& array) {
    array.data = nullptr;
    array.count = 0;
}

} // namespace

// With the identity as its matrix, the emitter sits at the origin until setTransform or moveTo
// places it.
PSystem::PSystem() {
    localMatrix.setIdentity();
    emitterMatrix.setIdentity();
}

PSystem::~PSystem() {
    releaseArrays();
}

// All the views point into the one block, so they are cleared together and a single delete[] frees
// everything. Clearing children drops this system's references to the per-slot child systems.
// layout() also calls this first, so it can be called again without leaking the old block.
void PSystem::releaseArrays() {
    forget(positions);
    forget(corners);
    forget(texCoords);
    forget(normals);
    forget(tangents);
    forget(binormals);
    forget(velocities);
    forget(sizes);
    forget(colors);
    forget(occlusion);
    forget(ages);
    forget(rotations);
    forget(orientations);
    forget(spins);
    forget(sortOrder);
    forget(flags);
    children.clear();
    delete[] arrayBlock;
    arrayBlock = nullptr;
    arrayBlockBytes = 0;
}

// Reads RotationVariation, drawMode, depthSorted and childSystems, so these must be set before the
// call. Particle data from an earlier layout is lost.
void PSystem::layout(std::uint32_t n, std::uint32_t f) {
    Count = n;
    attributeFlags = f | (RotationVariation > 0.0f ? AttrRotation : 0u);
    releaseArrays();

    const std::uint32_t a = attributeFlags;
    const bool flat = drawMode == DrawFlatSprite;
    auto has = [a](std::uint32_t bit) { return (a & bit) != 0; };
    // Starts at 1 for the flag byte, which every slot has. The default word 0x0B then adds a
    // Vector3 and two structs of four floats to each slot. These terms must match the carve calls
    // below, or the last arrays run past the block.
    std::size_t perSlot = 1;
    // A flat sprite stores four corners in place of a position under the same bit. Its positions
    // array stays absent, so the steps in spawn() and update() that test positions.exists() pass
    // it by.
    if (has(AttrPosition))
        perSlot += flat ? sizeof(ParticleCorners) : sizeof(Vector3);
    perSlot += has(AttrTexCoord) ? sizeof(ParticleTexCoord) : 0;
    perSlot += has(AttrNormal) ? sizeof(Vector3) : 0;
    perSlot += has(AttrTangent) ? sizeof(Vector3) : 0;
    perSlot += has(AttrBinormal) ? sizeof(Vector3) : 0;
    perSlot += has(AttrVelocity) ? sizeof(Vector3) : 0;
    perSlot += has(AttrSize) ? sizeof(ParticleExtents) : 0;
    perSlot += has(AttrColor) ? sizeof(ParticleColor) : 0;
    perSlot += has(AttrOcclusion) ? sizeof(ParticleOcclusion) : 0;
    perSlot += has(AttrAge) ? sizeof(float) : 0;
    perSlot += has(AttrRotation) ? sizeof(float) : 0;
    perSlot += has(AttrOrientation) ? sizeof(Quaternion) : 0;
    perSlot += has(AttrSpin) ? sizeof(float) : 0;
    perSlot += depthSorted ? sizeof(std::uint16_t) : 0;
    const std::size_t bytes = perSlot * n;
    arrayBlockBytes = static_cast<std::uint32_t>(bytes);
    // The trailing parentheses zero the block. With n at 0 there is no block and even flags stays
    // null, so flags may only be indexed below Count.
    arrayBlock = n > 0 ? new std::uint8_t[bytes]() : nullptr;

    std::uint8_t* cursor = arrayBlock;
    if (n > 0) {
        // The carving order keeps the 16-bit sort order and the byte flags last, so their odd
        // lengths cannot push the float arrays off their alignment.
        carve(positions, has(AttrPosition) && !flat, cursor, n);
        carve(corners, has(AttrPosition) && flat, cursor, n);
        carve(texCoords, has(AttrTexCoord), cursor, n);
        carve(normals, has(AttrNormal), cursor, n);
        carve(tangents, has(AttrTangent), cursor, n);
        carve(binormals, has(AttrBinormal), cursor, n);
        carve(velocities, has(AttrVelocity), cursor, n);
        carve(sizes, has(AttrSize), cursor, n);
        carve(colors, has(AttrColor), cursor, n);
        carve(occlusion, has(AttrOcclusion), cursor, n);
        carve(ages, has(AttrAge), cursor, n);
        carve(rotations, has(AttrRotation), cursor, n);
        carve(orientations, has(AttrOrientation), cursor, n);
        carve(spins, has(AttrSpin), cursor, n);
        carve(sortOrder, depthSorted, cursor, n);
        carve(flags, true, cursor, n);
        if (sortOrder.exists())
            for (std::uint32_t i = 0; i < n; ++i)
                sortOrder[i] = static_cast<std::uint16_t>(i);
        std::memset(flags.data, ParticleFree, n);
    }

    // Each slot gets its own clone of each child description: 10 slots and 2 descriptions make 20
    // child systems. Since clone() calls layout() in turn, nested children multiply the same way.
    if (!childSystems.empty()) {
        children.resize(childSystems.size());
        for (std::size_t d = 0; d < childSystems.size(); ++d) {
            children[d].resize(n);
            for (std::uint32_t i = 0; i < n; ++i)
                children[d][i] = childSystems[d]->clone();
        }
    }
}

Ref<PSystem> PSystem::clone() const {
    Ref<PSystem> copy(new PSystem);
    PSystem& c = *copy;
    c.attributeFlags = attributeFlags;
    c.StartDelay = StartDelay;
    c.startDelayLeft = startDelayLeft;
    c.Count = Count;
    c.blend = blend;
    c.drawMode = drawMode;
    c.oneShot = oneShot;
    c.restoreEmission = restoreEmission;
    c.GenerationRate = GenerationRate;
    c.habits.reserve(habits.size());
    // clonePHabit decides for each habit whether the copy shares it or gets its own.
    for (const Ref<PHabit>& habit : habits)
        c.habits.push_back(clonePHabit(habit));
    c.emitterMatrix = emitterMatrix;
    c.texture = texture;
    if (animatedTexture.isValid())
        c.animatedTexture = animatedTexture->clone();
    c.Size = Size;
    c.CrossLength = CrossLength;
    c.SizeVariation = SizeVariation;
    c.SubTextureCount = SubTextureCount;
    c.RotationVariation = RotationVariation;
    c.boundsCentre = boundsCentre;
    c.boundsRadius = boundsRadius;
    c.lit = lit;
    c.depthSorted = depthSorted;
    c.material = material;
    c.CullFactor = CullFactor;
    c.MaxDistance = MaxDistance;
    c.localSpace = localSpace;
    c.localMatrix = localMatrix;
    c.mesh = mesh;
    c.fog = fog;
    c.everywhere = everywhere;
    c.blur = blur;
    c.name = name;
    // Clones of a continuous system start their animation at random points, so that they do not
    // play in step; one-shot systems skip this.
    if (c.animatedTexture.isValid() && !c.oneShot)
        c.animatedTexture->randomizeStart();
    c.childSystems.reserve(childSystems.size());
    for (const Ref<PSystem>& child : childSystems)
        c.childSystems.push_back(child->clone());
    // Comes last because layout() reads the fields copied above and clones the per-slot children
    // from c.childSystems.
    c.layout(Count, attributeFlags);
    return copy;
}

// Starts a particle in the slot, live or not. The fraction places it between the emitter's
// previous position (0) and its current one (1).
void PSystem::spawn(std::uint32_t slot, float age, float fraction) {
    if (slot >= Count)
        return;
    // Only a free slot adds to the live count, so respawning a live slot does not count it twice.
    if (flags[slot] & ParticleFree)
        ++alive;
    flags[slot] = static_cast<std::uint8_t>((flags[slot] & ~(ParticleStuck | ParticleFree)) | ParticleNew);
    if (ages.exists())
        ages[slot] = age;
    if (positions.exists()) {
        const Vector4 e = getEmitterPosition();
        positions[slot] = Vector3(previousPosition.x * (1.0f - fraction) + e.x * fraction,
                                  previousPosition.y * (1.0f - fraction) + e.y * fraction,
                                  previousPosition.z * (1.0f - fraction) + e.z * fraction);
    }
    if (velocities.exists())
        velocities[slot] = Vector3(0.0f, 0.0f, 0.0f);
    if (texCoords.exists()) {
        // Picks one of the side-by-side images in the texture. With 4 images and k = 2, w is 0.25
        // and u runs from 0.5 to 0.75.
        if (SubTextureCount >= 2) {
            const float w = 1.0f / static_cast<float>(SubTextureCount);
            const float k = static_cast<float>(globalRandom.rangeInt(0, static_cast<std::int32_t>(SubTextureCount) - 1));
            texCoords[slot] = {k * w, k * w + w, 1.0f, 0.0f};
        } else {
            texCoords[slot] = {0.0f, 1.0f, 1.0f, 0.0f};
        }
    }
    if (sizes.exists()) {
        // The 0.5 turns a full size into a half extent. With Size 2 and v = 0.5, s is 1.5 and the
        // sprite is 3 units wide.
        const float v = globalRandom.range(-SizeVariation, SizeVariation);
        const float s = (v + 1.0f) * Size * 0.5f;
        sizes[slot] = {-s, s, s, -s};
    }
    if (colors.exists())
        colors[slot] = {255, 255, 255, 255};
    if (occlusion.exists())
        occlusion[slot] = {0.0f, 0.0f};
    if (rotations.exists())
        rotations[slot] = globalRandom.range(-RotationVariation, RotationVariation) * pi;
    if (orientations.exists()) {
        Quaternion q = matrixToQuaternion(emitterMatrix);
        // Normalises the quaternion; the length test avoids a division by zero.
        const float length = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
        if (length > 0.0f)
            q = {q.w / length, q.x / length, q.y / length, q.z / length};
        orientations[slot] = q;
    }
    if (spins.exists())
        spins[slot] = 0.0f;
    // The slot's child may still be marked as stopped by killParticle(). reset() sets its birth
    // count back to 0 and activate() makes a continuous child continuous again; both are needed
    // for it to emit as before.
    for (std::vector<Ref<PSystem>>& perSlot : children) {
        perSlot[slot]->reset();
        perSlot[slot]->activate();
    }
    spawnedThisUpdate = true;
}

// Killing a free slot leaves the live count alone. The children are only told to stop emitting,
// not deactivated, so their remaining particles live out their time after the parent particle is
// gone.
void PSystem::killParticle(std::uint32_t slot) {
    if (slot >= Count)
        return;
    if (!(flags[slot] & ParticleFree))
        --alive;
    flags[slot] = ParticleFree;
    for (std::vector<Ref<PSystem>>& perSlot : children)
        perSlot[slot]->stopEmitting();
}

// Does not reserve the slot: it stays free, and is returned again, until spawn() takes it.
std::int32_t PSystem::findFreeSlot() const {
    for (std::uint32_t i = 0; i < Count; ++i)
        if (flags[i] & ParticleFree)
            return static_cast<std::int32_t>(i);
    return -1;
}

void PSystem::setFlatFace(std::uint32_t slot, const Vector4& centre, const Vector4& u, const Vector4& v) {
    if (!corners.exists())
        return;
    auto point = [](const Vector4& p) { return Vector3(p.x, p.y, p.z); };
    ParticleCorners& c = corners[slot];
    c.corner[0] = point(centre + u + v);
    c.corner[1] = point(centre - u + v);
    c.corner[2] = point(centre - u - v);
    c.corner[3] = point(centre + u - v);
}

void PSystem::update(float dt, bool withBounds) {
    if (!active)
        return;
    // The update in which the delay runs out goes on with the whole dt; the overshoot is not
    // subtracted.
    if (startDelayLeft > 0.0f) {
        startDelayLeft -= dt;
        if (startDelayLeft > 0.0f)
            return;
    }
    if (isFinished()) {
        active = false;
        return;
    }
    emitTime += dt;

    // The burst happens once: emitted becomes Count, which blocks it until reset() sets it back to
    // 0.
    if (GenerationRate == 0.0f && emitted == 0) {
        for (std::uint32_t i = 0; i < Count; ++i)
            spawn(i, 0.0f, 1.0f);
        emitted = Count;
    } else if (dt > 0.0f && GenerationRate > 0.0f) {
        // Births owed in total since the last reset, not just for this step: at rate 10 and
        // emitTime 0.35 the target is 3. The bound keeps the float within the range of a 64-bit
        // integer, since converting a larger one is undefined.
        const float owed = emitTime * GenerationRate;
        // The birth count is kept in 32 bits and wraps.
        const auto target = static_cast<std::uint32_t>(owed < 9.2e18f ? static_cast<std::int64_t>(owed) : 0);
        // A one-shot system never passes Count births in all.
        const std::uint32_t limit = oneShot ? std::min(target, Count) : target;
        if (target > emitted && (!oneShot || emitted < Count)) {
            // Spreads the births evenly along the emitter's way: with 4 owed, the fractions are 0,
            // 0.25, 0.5 and 0.75.
            const float spacing = dt / static_cast<float>(target - emitted);
            float tau = 0.0f;
            // When no slot is free, emitted stays behind the target, and the missing births are
            // made up in later updates as particles die.
            for (std::uint32_t i = 0; i < Count && emitted < limit; ++i) {
                if (!(flags[i] & ParticleFree))
                    continue;
                spawn(i, tau, tau / dt);
                tau += spacing;
                ++emitted;
            }
        }
    }

    // Newborns are skipped because spawn() has just given them their age.
    if (ages.exists())
        for (std::uint32_t i = 0; i < Count; ++i)
            if (!(flags[i] & (ParticleFree | ParticleNew)))
                ages[i] += dt;

    // Habits run while ParticleNew is still set, so isNewborn() can tell them which particles to
    // initialise.
    for (std::size_t h = 0; h < habits.size(); ++h)
        if (visible || !habits[h]->isSkippableWhenHidden())
            habits[h]->update(*this, dt);

    if (spawnedThisUpdate)
        for (std::uint32_t i = 0; i < Count; ++i)
            flags[i] &= static_cast<std::uint8_t>(~ParticleNew);

    if (MaxDistance >= 0.0f && positions.exists()) {
        const Vector4 e = getEmitterPosition();
        for (std::uint32_t j = 0; j < Count; ++j) {
            if (!isLive(j))
                continue;
            const float right = sizes.exists() ? sizes[j].right : 0.0f;
            // Pulls the limit in by the sprite's reach: with MaxDistance 10, right 0.5 and
            // CrossLength 1 a particle dies beyond 9.35.
            const float limit = MaxDistance - std::fabs(right * CrossLength * 1.3f);
            const float dx = e.x - positions[j].x, dy = e.y - positions[j].y, dz = e.z - positions[j].z;
            if (dx * dx + dy * dy + dz * dz > limit * limit)
                killParticle(j);
        }
    }

    // Children of dead slots are updated too, as long as they are active, and stay at the
    // particle's last position.
    for (std::vector<Ref<PSystem>>& perSlot : children) {
        for (std::uint32_t k = 0; k < Count; ++k) {
            PSystem& child = *perSlot[k];
            if (!child.active)
                continue;
            if (positions.exists()) {
                // Only the translation is written, so the child keeps its own rotation.
                child.emitterMatrix.M[12] = positions[k].x;
                child.emitterMatrix.M[13] = positions[k].y;
                child.emitterMatrix.M[14] = positions[k].z;
            }
            // Must follow the move above, so that the child leaves no trail from its old place.
            // Its bounds are computed here as well because its update can return early, for
            // instance during a start delay.
            child.previousPosition = child.getEmitterPosition();
            child.computeBounds();
            child.update(dt, withBounds);
        }
    }

    if (withBounds)
        computeBounds();
    if (depthSorted && visible)
        depthSort();
    // The next update's emission starts from here unless setTransform() or moveTo() sets another
    // position first.
    previousPosition = getEmitterPosition();
    spawnedThisUpdate = false;
}

// Encloses the live particles in a box grown by their extents, then takes the sphere around that
// box. Particles at x = 0 and x = 4 with extent 1 give a 6 by 2 by 2 box and a radius of about
// 3.32. The radius is at least Size.
void PSystem::computeBounds() {
    if (alive == 0) {
        boundsCentre = getEmitterPosition();
        boundsRadius = Size;
        return;
    }
    constexpr float inf = std::numeric_limits<float>::infinity();
    float lo[3] = {inf, inf, inf}, hi[3] = {-inf, -inf, -inf};
    bool found = false;
    for (std::uint32_t i = 0; i < Count; ++i) {
        if (!isLive(i))
            continue;
        Vector3 p;
        if (positions.exists())
            p = positions[i];
        else if (corners.exists())
            p = corners[i].corner[0];
        else
            continue;
        const float e = sizes.exists() ? std::fabs(sizes[i].left) : 0.0f;
        const float c[3] = {p.x, p.y, p.z};
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], c[k] - e);
            hi[k] = std::max(hi[k], c[k] + e);
        }
        found = true;
    }
    // With neither positions nor corners, the earlier bounds stay.
    if (!found)
        return;
    boundsCentre = Vector4((lo[0] + hi[0]) * 0.5f, (lo[1] + hi[1]) * 0.5f, (lo[2] + hi[2]) * 0.5f, 0.0f);
    const float dx = hi[0] - lo[0], dy = hi[1] - lo[1], dz = hi[2] - lo[2];
    boundsRadius = std::max(0.5f * std::sqrt(dx * dx + dy * dy + dz * dz), Size);
}

// A continuous system is not finished until stopEmitting() makes it one-shot. Child systems must
// be finished too, so a parent stays active while their last particles fade.
bool PSystem::isFinished() const {
    if (!oneShot || emitted < Count || alive != 0)
        return false;
    for (const std::vector<Ref<PSystem>>& perSlot : children)
        for (const Ref<PSystem>& child : perSlot)
            if (!child->isFinished())
                return false;
    return true;
}

void PSystem::reset() {
    emitTime = 0.0f;
    emitted = 0;
    startDelayLeft = StartDelay;
    spawnedThisUpdate = false;
    for (Ref<PHabit>& habit : habits)
        habit->reset();
    // Also stops each slot's children, so those of slots that are not spawned again do not hold up
    // isFinished().
    for (std::uint32_t i = 0; i < Count; ++i)
        killParticle(i);
    previousPosition = getEmitterPosition();
}

// Does not restart the emission count; a system that has run out also needs reset().
void PSystem::activate() {
    active = true;
    if (restoreEmission) {
        oneShot = false;
        restoreEmission = false;
    }
}

// restoreEmission remembers that the system was continuous. A second call finds oneShot already
// set and leaves that mark alone.
void PSystem::stopEmitting() {
    if (!oneShot)
        restoreEmission = true;
    oneShot = true;
    // Raising the count to Count closes both ways of emitting in update() and lets isFinished()
    // turn true once the last particle dies.
    emitted = std::max(emitted, Count);
}

// Orders the habits by phase 1, 0, 2 and keeps the existing order within a phase. A habit with
// another phase is dropped from the list.
void PSystem::sortHabits() {
    const std::vector<Ref<PHabit>> previous = habits;
    habits.clear();
    for (std::int32_t phase : {1, 0, 2})
        for (const Ref<PHabit>& habit : previous)
            if (habit->getPhase() == phase)
                habits.push_back(habit);
}

} // namespace zv
