/*
 * Keeps clones of one particle system in an array and starts, moves, stops or resets them.
 * setSystem puts the model in entry 0 and grow then clones it, so grow has to come after
 * setSystem. launch gets its system through takeIdle and findIdle, which judge by the active flag
 * of the systems themselves, so no separate list of free copies has to be kept in step.
 */
#include "effects/PSystemPool.h"

#include "effects/PSystem.h"

namespace zv {

void PSystemPool::setSystem(const Ref<PSystem>& system) {
    systems.clear();
    systems.append(system);
}

void PSystemPool::grow(std::uint32_t n) {
    // An entry whose file did not load has nothing to clone; the pool then
    // stays one empty entry rather than many.
    if (systems.count == 0 || !systems[0].isValid())
        return;
    if (n == 0)
        n = 1;
    // Dropping from the end keeps the model in entry 0, since n is at least 1 here: with 5 entries
    // and n = 3, entries 4 and 3 go.
    while (systems.count > n)
        systems.removeSwap(systems.count - 1);
    systems.reserve(n);
    while (systems.count < n)
        systems.append(systems[0]->clone());
}

Ref<PSystemPool> PSystemPool::clone() const {
    Ref<PSystemPool> copy(new PSystemPool);
    copy->systems.reserve(systems.count);
    for (const Ref<PSystem>& system : systems)
        copy->systems.append(system.isValid() ? system->clone() : Ref<PSystem>());
    return copy;
}

bool PSystemPool::findIdle(Ref<PSystem>& system, std::uint32_t& index) const {
    for (std::uint32_t i = 0; i < systems.count; ++i)
        if (systems[i].isValid() && !systems[i]->active) {
            system = systems[i];
            index = i;
            return true;
        }
    return false;
}

Ref<PSystem> PSystemPool::takeIdle() const {
    Ref<PSystem> system;
    std::uint32_t index = 0;
    // The result can be ignored because findIdle leaves its arguments alone when it finds nothing,
    // so the handle stays empty.
    findIdle(system, index);
    return system;
}

Ref<PSystem> PSystemPool::launch(const Matrix4& matrix) {
    Ref<PSystem> system = takeIdle();
    if (system.isValid()) {
        system->setTransform(matrix);
        system->reset();
        system->activate();
    }
    return system;
}

void PSystemPool::setTransformAll(const Matrix4& matrix) {
    for (const Ref<PSystem>& system : systems)
        if (system.isValid())
            system->setTransform(matrix);
}

void PSystemPool::stopEmittingAll() {
    for (const Ref<PSystem>& system : systems)
        if (system.isValid())
            system->stopEmitting();
}

void PSystemPool::resetAll() {
    for (const Ref<PSystem>& system : systems)
        if (system.isValid()) {
            system->deactivate();
            system->reset();
        }
}

Matrix4 PSystemPool::getTransform() const {
    if (systems.count == 0 || !systems[0].isValid())
        return Matrix4();
    return systems[0]->emitterMatrix;
}

void PSystemPool::setMaxDistanceAll(float distance) {
    for (const Ref<PSystem>& system : systems)
        if (system.isValid())
            system->setMaxDistance(distance);
}

} // namespace zv
