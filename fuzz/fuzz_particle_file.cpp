// Particle system files (".part"): parsed into a prototype, cloned, and a
// small system run for a few updates so that the habits meet the values the
// file gave them.
#include <filesystem>

#include "FuzzSupport.h"
#include "effects/PHabit.h"
#include "effects/PSystem.h"
#include "render/Texture.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    // No GL here: nothing a file names may reach the card, and nothing
    // beside the harness may be found by a path the input makes up.
    zv::Texture::suspendUploads();
    std::filesystem::current_path(fuzz::scratchFolder());
    return 0;
}

namespace {

// Updates cost the square of the particles for self-shadowing clouds.
bool quickToRun(const zv::PSystem& system) {
    if (system.Count > 64)
        return false;
    for (const zv::Ref<zv::PHabit>& habit : system.habits)
        if (auto* occlusion = dynamic_cast<const zv::PHabitOcclusion*>(habit.get()); occlusion && occlusion->Passes > 4)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    zv::Ref<zv::PSystem> system = zv::PSystem::parse(text, "input.part", false);
    if (system.isValid() && quickToRun(*system)) {
        system->reset();
        system->activate();
        for (int i = 0; i < 3; ++i)
            system->update(0.1f, true);
    }
    zv::clearParticleCache();
    return 0;
}
