/*
 * Loads particle systems on a console command and keeps them running in one shared list. execute
 * checks the path, places the system in front of the camera and appends it; the update function
 * advances the listed systems and drops the finished ones, and the collect function offers those
 * left for drawing. The list holds the references, so clearing it gives the systems up.
 */
#include "effects/ConsoleParticles.h"

#include <vector>

#include "core/FilePath.h"
#include "core/Ref.h"
#include "core/TextTokens.h"
#include "effects/PSystem.h"
#include "render/RenderGlobals.h"
#include "scene/VisibleSet.h"
#include "world/Level.h"

namespace zv {

namespace {

// How far ahead of the eye a system is placed.
constexpr float placementDistance = 8.0f;

std::vector<Ref<PSystem>>& placedSystems() {
    static std::vector<Ref<PSystem>> systems;
    return systems;
}

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    // Text of blanks alone has no first character, and substr at npos would throw.
    if (first == std::string::npos)
        return {};
    // Both ends count, hence the + 1: for " a.part " the first is 1 and the last 6, giving 6
    // characters.
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace

std::string ParticleFunction::execute(const std::string& arguments) {
    const std::string path = trimmed(arguments);
    if (path.empty())
        return help();
    if (!currentLevelPointer())
        return "no level.";
    if (!isInsideGameRoot(path))
        return "\"" + path + "\" lies outside the game folder.";
    Ref<PSystem> system = PSystem::load(path, true);
    if (system.isNull())
        return "cannot load \"" + path + "\".";
    // Forward is the camera's -z axis.
    const Matrix4& camera = *getCameraMatrix();
    const Vector4& eye = *getCameraPosition();
    Matrix4 placement;
    placement.setIdentity();
    // M[8] to M[10] hold the camera's z axis, subtracted to go forward. An eye at (0, 2, 0) with z
    // axis (0, 0, 1) places the system at (0, 2, -8).
    placement.setTranslation(Vector3(eye.x - camera.M[8] * placementDistance, eye.y - camera.M[9] * placementDistance,
                                     eye.z - camera.M[10] * placementDistance));
    system->setTransform(placement);
    system->reset();
    system->activate();
    placedSystems().push_back(system);
    return "particle system \"" + path + "\" at [ " + toString(placement.M[12]) + ", " + toString(placement.M[13]) +
           ", " + toString(placement.M[14]) + " ]";
}

std::string ParticleFunction::help() {
    return "particle <file.part>: runs the particle system 8 units ahead of the eye until it finishes.";
}

void updateConsoleParticles(float dt) {
    std::vector<Ref<PSystem>>& systems = placedSystems();
    // The index advances only past a system that stays; after an erase the next one has moved into
    // the same slot and must still be updated.
    for (std::size_t i = 0; i < systems.size();) {
        systems[i]->update(dt, true);
        if (systems[i]->active) {
            ++i;
            continue;
        }
        systems.erase(systems.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void collectConsoleParticles(VisibleSet& set) {
    for (const Ref<PSystem>& system : placedSystems())
        set.addParticleSystem(system.get());
}

void clearConsoleParticles() {
    placedSystems().clear();
}

} // namespace zv
