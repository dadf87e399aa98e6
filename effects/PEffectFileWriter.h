#pragma once
// Writes the text of a ".pfx" effect file (effects/PEffect.h), entry by
// entry, in the form PEffect reads. The content builder writes the impact,
// portal and aura effects with it, and the fuzz corpus starts from its
// output:
//
//     zv::PEffectFileWriter pfx;
//     pfx.system("base/particle/impact/sparks.part").cacheSize(4).chance(0.5f);
//     pfx.system("base/particle/impact/dust.part").offset(0.0f, 0.05f, 0.0f);
//     ... pfx.text() ...

#include <cstdint>
#include <sstream>
#include <string>

#include "core/Vector.h"

namespace zv {

class PEffect;

class PEffectFileWriter {
public:
    // Allowed anywhere; applies to every system the effect starts.
    PEffectFileWriter& cullFactor(float factor);
    // Starts an entry; the keys below apply to the latest one.
    PEffectFileWriter& system(const std::string& partFile);
    PEffectFileWriter& offset(float x, float y, float z);
    PEffectFileWriter& chance(float chance);
    PEffectFileWriter& cacheSize(std::uint32_t copies);
    PEffectFileWriter& apexSystem(const std::string& impactName);
    // WithApex, WithHighApex, WithMediumApex or WithoutApex.
    PEffectFileWriter& variant(const char* key, bool on);
    // The whole effect as read: its CullFactor, then each entry with the
    // keys that differ from their defaults.
    PEffectFileWriter& effect(const PEffect& effect);
    // A comment line, for the reader of the file.
    PEffectFileWriter& comment(const std::string& text);
    std::string text() const { return mText.str(); }

private:
    std::ostringstream mText;
};

} // namespace zv
