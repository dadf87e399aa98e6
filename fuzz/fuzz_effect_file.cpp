// Particle effect files (".pfx"): parsed into an effect whose entries load
// a few small systems from the scratch folder, then started, advanced,
// drawn, moved, cloned and cleared, so that the pools meet every entry the
// file made.
#include <filesystem>
#include <fstream>

#include "FuzzSupport.h"
#include "core/Settings.h"
#include "effects/PEffect.h"
#include "effects/PSystem.h"
#include "render/Texture.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    zv::Texture::suspendUploads();
    std::filesystem::current_path(fuzz::scratchFolder());
    // The systems the content's effects name most, as small bursts; every
    // other name is a file that does not load.
    for (const char* name : {"base/particle/impact/sparks.part", "base/particle/impact/dust_concrete.part",
                             "base/particle/impact/blood.part", "base/particle/portal/openhaze.part"}) {
        std::filesystem::create_directories(std::filesystem::path(name).parent_path());
        std::ofstream(name) << "Count 4\nOneShot\nHabitAlphaFade\n{\nLifeTime 0.2\n}\n";
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = fuzz::textOf(data, size);
    zv::Ref<zv::PEffect> effect(new zv::PEffect);
    effect->parseText(text, "input.pfx", true);
    zv::Matrix4 at;
    at.M[12] = 1.0f;
    for (std::uint32_t useApex : {0u, 2u}) {
        zv::apexLevel = useApex;
        effect->createInstance(at);
    }
    zv::apexLevel = 0;
    zv::Array<zv::PSystem*> drawn;
    for (int i = 0; i < 3; ++i) {
        effect->update(0.1f);
        effect->collectActiveSystems(drawn);
    }
    effect->setPosition(zv::Vector4(2.0f, 0.0f, 0.0f, 1.0f));
    effect->setTransform(at);
    zv::Ref<zv::PEffect> copy = effect->clone();
    copy->createInstance(at);
    copy->update(0.1f);
    effect->stopEmittingAll();
    effect->clearInstances();
    zv::clearParticleCache();
    return 0;
}
