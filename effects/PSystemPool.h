#pragma once
// System pools: ready copies of one particle system, so that an effect can
// be started many times at once without loading or cloning while the game
// runs.
//
// Each entry of a particle effect (effects/PEffect.h) owns one pool. Entry 0
// is the model the other copies are cloned from; a copy is idle while its
// system is not active. Starting a copy takes the first idle one, places,
// resets and activates it; a finished system turns inactive by itself and is
// idle again. The pool never grows while the game runs: when every copy is
// busy the start is dropped and the caller gets an empty handle.
//
//     zv::PSystemPool pool;
//     pool.setSystem(zv::PSystem::load("base/particle/impact/dust.part", true));
//     pool.grow(3);
//     zv::Ref<zv::PSystem> running = pool.launch(matrix);   // empty when all 3 run
//
// An entry whose system could not be loaded holds an empty handle: it is
// never idle, nothing is cloned from it and the whole-pool operations pass
// over it. Main thread only.

#include <cstdint>

#include "core/Array.h"
#include "core/Matrix.h"
#include "core/Ref.h"

namespace zv {

class PSystem;

class PSystemPool {
public:
    // Empties the pool and makes the system (possibly empty) its only entry.
    void setSystem(const Ref<PSystem>& system);
    // n entries (0 counts as 1): new places get clones of entry 0, places
    // beyond n are dropped. Without a system in entry 0 there is nothing to
    // clone and the pool keeps what it has.
    void grow(std::uint32_t n);
    // A new pool holding a clone of every entry, in the same order.
    Ref<PSystemPool> clone() const;
    // The first entry, in order, whose system is not active.
    bool findIdle(Ref<PSystem>& system, std::uint32_t& index) const;
    Ref<PSystem> takeIdle() const;
    // An idle system placed at the matrix, reset and activated; empty when
    // every copy is busy.
    Ref<PSystem> launch(const Matrix4& matrix);
    void setTransformAll(const Matrix4& matrix);
    void stopEmittingAll();
    // Deactivates, then resets, every copy.
    void resetAll();
    // The emitter matrix of entry 0; the identity for an empty pool or an
    // empty entry 0.
    Matrix4 getTransform() const;
    void setMaxDistanceAll(float distance);

    std::uint32_t size() const { return systems.count; }
    const Ref<PSystem>& at(std::uint32_t i) const { return systems[i]; }

private:
    Array<Ref<PSystem>> systems;
};

} // namespace zv
