#pragma once
// Particle effects: several particle systems started together under one
// ".pfx" file name.
//
// Each entry of the file names a ".part" system and says where it sits in
// the effect's frame (Offset), how likely it takes part in a start
// (Chance), how many copies may run at once (CacheSize), which destruction-
// layer impact it fires (ApexSystem) and under which "UseApex" setting it
// takes part (WithApex, WithHighApex, WithMediumApex, WithoutApex). Every
// entry's copies come from a pool (effects/PSystemPool.h) filled when the
// file is read, so a start never loads or clones.
//
// Users ask for an effect by file name and use it in one of three ways:
//
//     zv::Ref<zv::PEffect> sparks = zv::PEffect::get("base/particle/impact/metal.pfx", true);
//     // 1. running copies, advanced and drawn by the owner:
//     zv::Ref<zv::PEffectInstance> copy = sparks->createInstance(matrix);
//     sparks->update(dt);                      // every frame
//     sparks->collectActiveSystems(drawList);  // with the visible sets
//     // 2. a movable emitter: setTransform / setPosition / stopEmittingAll
//     // 3. placed into the level: spawnParticleObjects
//
// The effect ends a copy by itself once all of its systems have finished:
// it destroys the instance, and every handle to it then reads empty. A copy
// is started by the first update after its creation, is advanced from the
// second and is drawn from its creation on.
//
// File format: plain text, blank-separated words, // and /* */ comments.
//     CullFactor 0.5            (anywhere)
//     System base/particle/impact/dust.part
//     Offset 0 0.2 0  Chance 0.5  CacheSize 3
//     ApexSystem gunMuzzle  WithApex 1  WithoutApex 0
// Keys other than System and CullFactor before the first System, and
// unknown words, draw a warning each and are dropped alone (their values are
// then read as words of their own). A number that does not parse ends the
// reading; what came before stays.
//
// Effects read with caching stay in one cache by file name until level
// unload: the first request gets the cached effect itself, every later one
// a clone with pools of its own. "reload-effects" reads every cached file
// again.
//
// The effect's files: PEffect.cpp (starts, the update, drawing, the whole-
// effect operations), PEffect_load.cpp (".pfx" files, cloning, the cache).
// Main thread only.

#include <cstdint>
#include <iosfwd>
#include <string>

#include "core/Array.h"
#include "core/Matrix.h"
#include "core/Ref.h"
#include "core/Vector.h"

namespace zv {

class Object;
class PSystem;
class PSystemPool;
struct VisibleSet;

struct PEffectEntry {
    Ref<PSystemPool> pool;
    bool hasOffset = false;
    Vector4 Offset;
    std::string systemName;
    float Chance = 1.0f;
    std::int32_t apexImpact = 0;
    bool withHighApex = true;
    bool withMediumApex = true;
    bool withoutApex = true;
};

// One running copy of an effect: the systems started for it, each also a
// member of its entry's pool.
struct PEffectInstance {
    bool started = false;
    Array<Ref<PSystem>> systems;
};

class PEffect {
public:
    PEffect();
    ~PEffect();
    PEffect(const PEffect&) = delete;
    PEffect& operator=(const PEffect&) = delete;

    // ---- Files, cloning and the cache (PEffect_load.cpp) ----

    // The effect of the file: with caching, the cached one (first request)
    // or a clone of it (later ones); empty when the file cannot be read.
    static Ref<PEffect> get(const std::string& name, bool caching);
    // Reads the file into this new, empty effect; false only when it cannot
    // be opened.
    bool parse(const std::string& name, bool caching);
    // Reads the text of a ".pfx" file; name is used in messages and never
    // opened.
    void parseText(const std::string& text, const std::string& name, bool caching);
    // Same entries and CullFactor, pools of its own, no instances.
    Ref<PEffect> clone() const;
    static void reloadAll();
    static void clearCache();
    static std::size_t cacheSize();

    // ---- Running copies (PEffect.cpp) ----

    Ref<PEffectInstance> createInstance(const Matrix4& placement);
    void update(float dt);
    // Appends every active system of every copy; a copy's systems share one
    // bounding sphere first, so they are culled and sorted together.
    void collectActiveSystems(Array<PSystem*>& list);
    // The same, each system handed to the set's normal or blur list.
    void collectActiveSystems(VisibleSet& set);
    // Each selected entry's idle system goes into the level as a placed
    // particle object (effects/ParticleObject.h) that starts it; the
    // objects' handles are appended to the list when one is given.
    void spawnParticleObjects(const Matrix4& placement, Array<Ref<Object>>* placed = nullptr);
    // Ends one running copy for good: its systems stop, are reset and go
    // back to their pools idle, and every handle to the copy reads empty.
    // A copy of another effect, or one already ended, is left alone.
    void endInstance(const Ref<PEffectInstance>& instance);
    // Deactivates and resets every pooled system, then drops the copies.
    void clearInstances();

    // ---- The whole effect: every pooled system, running or idle ----

    void setTransform(const Matrix4& matrix);
    void setPosition(const Vector4& position);
    void stopEmittingAll();
    void setMaxDistance(float distance);
    void clearOffsets(bool x, bool y, bool z);

    Array<PEffectEntry> entries;
    Array<Ref<PEffectInstance>> instances;
    float CullFactor = 1.0f;

private:
    // Whether the entry takes part in a start (the Chance roll and the
    // "UseApex" filter), firing its destruction-layer impact on the way.
    bool selectEntry(const PEffectEntry& entry, const Matrix4& at, bool placing) const;
    static Matrix4 entryMatrix(const PEffectEntry& entry, const Matrix4& placement);
    Ref<PEffectInstance> newInstance();
    void removeFinishedInstances();
    void mergeInstanceBounds();
    bool parseKey(const std::string& key, std::istream& in, const std::string& name, bool caching);
};

} // namespace zv
