#pragma once
// The files the effect object harnesses serve from memory: the content
// builder's effect files and, for every particle system and effect they
// name, a small burst.

#include "FuzzSupport.h"
#include "tools/content/EffectObjectFiles.h"

namespace fuzz {

inline void serveEffectObjectFiles(MemoryFiles& files) {
    const char* burst = "Count 4\nOneShot\nHabitAlphaFade\n{\nLifeTime 0.2\n}\n";
    for (const char* name : {"base/particle/effects/sparkshower.part", "base/particle/effects/portalflash.part",
                             "base/particle/effects/ventsmoke.part", "base/particle/demo/smoke.part"})
        files.files[name] = burst;
    files.files["base/particle/effects/flash.pfx"] = "System base/particle/effects/portalflash.part\n";
    for (const auto& [path, text] : content::effectObjectTexts())
        files.files[path] = text;
}

} // namespace fuzz
