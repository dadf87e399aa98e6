/*
 * Provides the heap the physics libraries allocate from, and turns scene statistics into a text
 * file on request. The console command checks for a scene, writePhysxStats fetches the statistics,
 * and formatPhysxStats lays them out before the file is opened. The effect reload only forwards to
 * a hook.
 */
#include "physics/PhysicsStats.h"

#include <cstdlib>
#include <cstring>

#include "core/Stream.h"
#include "physics/NvxAllocator.h"
#include "physics/PhysicsServices.h"
#include "physics/PhysicsWorld.h"

namespace zv {

NvxAllocator nvxAllocator;

// The source names and lines are ignored. All forms use the C heap, so a block from one of them
// can be passed to realloc or free below.
void* NvxAllocator::mallocDEBUG(std::size_t size, const char*, int, const char*, int) {
    return std::malloc(size);
}
void* NvxAllocator::mallocDEBUG(std::size_t size, const char*, int) {
    return std::malloc(size);
}
void* NvxAllocator::malloc(std::size_t size, int) {
    return std::malloc(size);
}
void* NvxAllocator::malloc(std::size_t size) {
    return std::malloc(size);
}
// Follows the C rules: null memory acts as a plain allocation, and on failure the result is null
// while the old block stays valid.
void* NvxAllocator::realloc(void* memory, std::size_t size) {
    return std::realloc(memory, size);
}
void NvxAllocator::free(void* memory) {
    std::free(memory);
}

std::string formatPhysxStats(const NxSceneStats2& stats) {
    std::string text;
    for (std::uint32_t i = 0; i < stats.numStats; ++i) {
        const NxSceneStatistic& entry = stats.stats[i];
        // Count the ancestors; a parent index outside the table ends the walk
        // (as does a loop, after as many steps as there are entries).
        int depth = 0;
        // 0xFFFFFFFF marks an entry without a parent, which gives depth 0 and no prefix.
        std::uint32_t parent = entry.parent;
        while (parent != 0xFFFFFFFFu && parent < stats.numStats &&
               depth <= static_cast<int>(stats.numStats)) {
            ++depth;
            parent = stats.stats[parent].parent;
        }
        for (int d = 0; d < depth; ++d)
            text += "- ";
        const char* name = entry.name ? entry.name : "";
        text += name;
        text += ' ';
        // Each level's prefix takes two characters, so the padding shrinks by two per level. At
        // depth 2 the name "Actors" gets 46 - 6 = 40 spaces, and 4 + 6 + 1 + 40 = 51 characters
        // precede the value. A longer name gets no padding and pushes its value to the right.
        int padding = (25 - depth) * 2 - static_cast<int>(std::strlen(name));
        if (padding > 0)
            text.append(static_cast<std::size_t>(padding), ' ');
        text += std::to_string(entry.curValue);
        text += " \tmax: ";
        text += std::to_string(entry.maxValue);
        text += "\r\n";
    }
    return text;
}

bool writePhysxStats(const std::string& fileName) {
    NxScene* scene = physicsScene();
    if (!scene)
        return false;
    std::string text = formatPhysxStats(*scene->getStats2());
    FileWriteStream out(fileName);
    if (!out.isOpen())
        return false;
    // A short write counts as a failure.
    bool written = out.write(text.data(), static_cast<int>(text.size())) == static_cast<int>(text.size());
    // close is called first so that the file is closed even after a failed write, and an error
    // while closing is reported too.
    return out.close() == 0 && written;
}

bool reloadEffects() {
    if (physicsServices.reloadParticleEffects)
        physicsServices.reloadParticleEffects();
    return true;
}

namespace EngineConsole {

std::string SavePhysxStatsFunction::execute(const std::string&) {
    // Tested here as well because writePhysxStats returns the same false for a missing scene and
    // for a file error.
    if (!physicsScene())
        return "PhysX simulation is not running.";
    // A file that cannot be written is a failure, not a success.
    if (!writePhysxStats("engine_physxstats.txt"))
        return "could not write engine_physxstats.txt";
    return "wrote engine_physxstats.txt";
}

std::string ReloadEffectsFunction::execute(const std::string&) {
    if (reloadEffects())
        return "done.";
    return "effect reload is not enabled in this build, consult your friendly neighborhood programmer.";
}

} // namespace EngineConsole
} // namespace zv
