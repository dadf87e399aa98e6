/*
 * Builds effect text by appending to one stream, `mText`; the key methods return the writer so
 * that calls chain, and `text()` copies out what has gathered. Nothing is checked or reordered, so
 * call order is file order: `PEffect` gives an entry key to the latest System and drops one that
 * comes before the first. `effect()` drives the same methods from a loaded effect.
 */
#include "effects/PEffectFileWriter.h"

#include <cmath>

#include "core/TextTokens.h"
#include "effects/PEffect.h"
#include "effects/PSystemPool.h"
#include "world/ApexImpacts.h"

namespace zv {

PEffectFileWriter& PEffectFileWriter::cullFactor(float factor) {
    mText << "CullFactor " << exactText(factor) << '\n';
    return *this;
}

PEffectFileWriter& PEffectFileWriter::system(const std::string& partFile) {
    mText << "System " << partFile << '\n';
    return *this;
}

PEffectFileWriter& PEffectFileWriter::offset(float x, float y, float z) {
    mText << "\tOffset " << exactText(x) << ' ' << exactText(y) << ' ' << exactText(z) << '\n';
    return *this;
}

PEffectFileWriter& PEffectFileWriter::chance(float chance) {
    mText << "\tChance " << exactText(chance) << '\n';
    return *this;
}

PEffectFileWriter& PEffectFileWriter::cacheSize(std::uint32_t copies) {
    mText << "\tCacheSize " << copies << '\n';
    return *this;
}

PEffectFileWriter& PEffectFileWriter::apexSystem(const std::string& impactName) {
    mText << "\tApexSystem " << impactName << '\n';
    return *this;
}

PEffectFileWriter& PEffectFileWriter::variant(const char* key, bool on) {
    mText << '\t' << key << ' ' << (on ? 1 : 0) << '\n';
    return *this;
}

PEffectFileWriter& PEffectFileWriter::effect(const PEffect& effect) {
    if (effect.CullFactor != 1.0f || std::signbit(effect.CullFactor))
        cullFactor(effect.CullFactor);
    for (const PEffectEntry& entry : effect.entries) {
        system(entry.systemName);
        // The flag decides, not the value, so an explicit offset of 0 0 0 is kept.
        if (entry.hasOffset)
            offset(entry.Offset.x, entry.Offset.y, entry.Offset.z);
        if (entry.Chance != 1.0f || std::signbit(entry.Chance))
            chance(entry.Chance);
        if (entry.pool.isValid() && entry.pool->size() > 1)
            cacheSize(entry.pool->size());
        if (entry.apexImpact != apexImpactNone)
            apexSystem(getApexImpactName(entry.apexImpact));
        // High and medium go out separately because WithApex sets both: "WithApex 0" comes back as
        // two lines, WithHighApex 0 and WithMediumApex 0.
        if (!entry.withHighApex)
            variant("WithHighApex", false);
        if (!entry.withMediumApex)
            variant("WithMediumApex", false);
        if (!entry.withoutApex)
            variant("WithoutApex", false);
    }
    return *this;
}

PEffectFileWriter& PEffectFileWriter::comment(const std::string& text) {
    // The text must be a single line, since only its start gets the slashes.
    mText << "// " << text << '\n';
    return *this;
}

} // namespace zv
